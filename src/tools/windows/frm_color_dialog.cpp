/*
 * Builds the colour dialog: a grid of 16 labels, each filled with get_ATTRIB_color for its
 * attribute, a preview label, and OK and Cancel. Clicks on the grid labels reach eventFilter,
 * which calls choose to repaint the preview and keep the colour in selected_. showEvent starts the
 * preview from lColor. OK copies selected_ into lColor, while Cancel and closing the dialog set
 * lColor to -1.
 */
#include "tools/windows/frm_color_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "display/palette.h"
#include "foundation/lang.h"
#include "foundation/windows/placement.h"

namespace zx {

namespace {
// A colour value (00BBGGRRh or a system colour code) as the colour it shows.
QColor toQColor(int32_t v) {
  if (v == COLOR_WINDOW_BACKGROUND) return QApplication::palette().color(QPalette::Window);
  if (v == COLOR_WINDOW_TEXT) return QApplication::palette().color(QPalette::WindowText);
  // Any other value is read as 00BBGGRRh with red in the low byte; for example, 0x0000FF gives
  // pure red.
  return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}
}  // namespace

frm16Color_DIALOG::frm16Color_DIALOG(QWidget* parent) : QDialog(parent) {
  setObjectName("frm16Color_DIALOG");
  setWindowTitle(QString::fromStdString(cMT("select color")));
  auto* grid = new QGridLayout;
  for (int i = 0; i < 16; ++i) {
    auto* l = new QLabel(this);
    l->setObjectName(QString("lblCOLOR_%1").arg(i));
    l->setFixedSize(570 / 15, 525 / 15);
    l->setFrameShape(QFrame::Box);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, toQColor(get_ATTRIB_color(i)));
    l->setPalette(p);
    l->installEventFilter(this);
    // Two rows of eight: attribute 9 lands in row 1, column 1.
    grid->addWidget(l, i / 8, i % 8);
    lblCOLOR[i] = l;
  }
  lblSelectedColor = new QLabel(this);
  lblSelectedColor->setObjectName("lblSelectedColor");
  lblSelectedColor->setFixedSize(390 / 15, 390 / 15);
  lblSelectedColor->setFrameShape(QFrame::Box);
  lblSelectedColor->setAutoFillBackground(true);
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromStdString(cMT("selected:")), this));
  row->addWidget(lblSelectedColor);
  row->addStretch();
  row->addWidget(cmdOK);
  row->addWidget(cmdCancel);
  auto* box = new QVBoxLayout(this);
  box->addLayout(grid);
  box->addLayout(row);
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    lColor = selected_;
    accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    lColor = -1;
    reject();
  });
}

void frm16Color_DIALOG::paintSelected(int32_t colour) {
  selected_ = colour;
  QPalette p = lblSelectedColor->palette();
  p.setColor(QPalette::Window, toQColor(colour));
  lblSelectedColor->setPalette(p);
}

void frm16Color_DIALOG::choose(int i) {
  // Indexes outside 0 to 15 are ignored, and the preview stays as it was.
  if (i >= 0 && i < 16) paintSelected(get_ATTRIB_color(i));
}

void frm16Color_DIALOG::showEvent(QShowEvent* e) {
  centreOn(this, parentWidget());
  // The preview starts from whatever lColor the caller set, so OK without a click returns that
  // value unchanged.
  paintSelected(lColor);
  QDialog::showEvent(e);
}

void frm16Color_DIALOG::closeEvent(QCloseEvent* e) {
  // Closing through the close box leaves lColor at -1, the same as Cancel.
  lColor = -1;
  QDialog::closeEvent(e);
}

bool frm16Color_DIALOG::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    for (int i = 0; i < 16; ++i)
      if (o == lblCOLOR[i]) choose(i);
  }
  // The click is not consumed here; it goes on to QDialog's own filter.
  return QDialog::eventFilter(o, e);
}

}  // namespace zx
