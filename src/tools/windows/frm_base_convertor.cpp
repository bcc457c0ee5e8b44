/*
 * Connects the base convertor's line edits to a tools::BaseConverter model. Typing in a field
 * hands its text to the model, and showModel writes the model's texts back into the other fields.
 * guard_ is set while showModel writes, so the textChanged and toggled handlers ignore the changes
 * the window makes itself. The two character fields pass through cp437Text and cp437Bytes, so the
 * model sees screen bytes rather than Unicode. A key filter on each field turns Enter into a
 * reconversion from hex and drops the printable keys the model refuses.
 */
#include "tools/windows/frm_base_convertor.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "display/cp437.h"
#include "foundation/lang.h"

namespace zx {

using BC = tools::BaseConverter;

// Each byte maps through cp437ToUnicode to one character, so the result has as many characters as
// the input has bytes.
QString cp437Text(const std::string& bytes) {
  QString s;
  for (unsigned char b : bytes) {
    const char32_t u = cp437ToUnicode(b);
    s += QString::fromUcs4(&u, 1);
  }
  return s;
}

// Searches codes 1 to 255 in order for the first one that shows the character; a character that no
// code shows becomes byte 0.
std::string cp437Bytes(const QString& text) {
  std::string out;
  for (char32_t u : text.toUcs4()) {
    unsigned char b = 0;
    for (int i = 1; i < 256; ++i)
      if (cp437ToUnicode(static_cast<uint8_t>(i)) == u) {
        b = static_cast<unsigned char>(i);
        break;
      }
    out += static_cast<char>(b);
  }
  return out;
}

frmBaseConvertor::frmBaseConvertor(QWidget* parent) : ToolWindow(parent) {
  setObjectName("frmBaseConvertor");
  setWindowTitle(QString::fromStdString(cMT("base convertor")));
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  opt8bit = new QRadioButton("8 bit", this);
  opt8bit->setObjectName("opt8bit");
  opt8bit->setChecked(true);
  opt16bit = new QRadioButton("16 bit", this);
  opt16bit->setObjectName("opt16bit");
  const char* names[] = {"txtHEX_8bit", "txtHEX_16bit", "txtDecSigned", "txtDecUnsigned",
                         "txtOCT",      "txtBIN",       "txtASCII_H",   "txtASCII_L"};
  // names and limits are indexed by the BC field value, so their order must follow BC's field
  // order: 2 hex digits for 8 bits, 16 binary digits, 1 character per ascii field.
  const int limits[] = {2, 4, 6, 5, 6, 16, 1, 1};
  for (int i = 0; i < BC::FIELD_COUNT; ++i) {
    auto* f = new QLineEdit(this);
    f->setObjectName(names[i]);
    f->setMaxLength(limits[i]);
    // Fields from ASCII_H on are the character fields and use memoryFont; the others use Arial.
    f->setFont(i >= BC::ASCII_H ? memoryFont() : QFont("Arial", 9));
    f->installEventFilter(this);
    fields[i] = f;
    connect(f, &QLineEdit::textChanged, this, [this, i](const QString& t) {
      if (guard_) return;
      model_.edit(static_cast<BC::Field>(i), i >= BC::ASCII_H ? cp437Bytes(t) : t.toStdString());
      showModel(i);
    });
    selectAllOnFocus(f);
  }
  txtHEX_8bit = fields[BC::HEX_8bit];
  txtHEX_16bit = fields[BC::HEX_16bit];
  txtDecSigned = fields[BC::DecSigned];
  txtDecUnsigned = fields[BC::DecUnsigned];
  txtOCT = fields[BC::OCT];
  txtBIN = fields[BC::BIN];
  txtASCII_H = fields[BC::ASCII_H];
  txtASCII_L = fields[BC::ASCII_L];

  auto* g = new QGridLayout(this);
  g->addWidget(opt8bit, 0, 1);
  g->addWidget(opt16bit, 0, 2);
  g->addWidget(new QLabel("hex:", this), 1, 0);
  // Both hex fields share this cell; applyMode makes only the one that matches the mode visible.
  g->addWidget(txtHEX_8bit, 1, 1, 1, 2);
  g->addWidget(txtHEX_16bit, 1, 1, 1, 2);
  g->addWidget(new QLabel("dec:", this), 2, 0);
  g->addWidget(new QLabel("signed", this), 2, 1);
  g->addWidget(new QLabel("unsigned", this), 2, 2);
  g->addWidget(txtDecSigned, 3, 1);
  g->addWidget(txtDecUnsigned, 3, 2);
  g->addWidget(new QLabel("oct:", this), 4, 0);
  g->addWidget(txtOCT, 4, 1, 1, 2);
  g->addWidget(new QLabel("bin:", this), 5, 0);
  g->addWidget(txtBIN, 5, 1, 1, 2);
  g->addWidget(new QLabel("ascii char:", this), 6, 0);
  g->addWidget(txtASCII_H, 6, 1);
  g->addWidget(txtASCII_L, 6, 2);
  // 3690 x 3360 twips at 15 per pixel gives a fixed size of 246 x 224 pixels.
  setFixedSize(3690 / 15, 3360 / 15);

  connect(opt16bit, &QRadioButton::toggled, this, [this](bool on) {
    if (guard_) return;
    model_.setMode16(on);
    // -1 means no field is being typed in, so every field is rewritten.
    showModel(-1);
  });
  showModel(-1);
  previewKeys();
}

void frmBaseConvertor::applyMode() {
  const bool m16 = model_.mode16();
  txtHEX_8bit->setVisible(!m16);
  txtHEX_16bit->setVisible(m16);
  txtASCII_H->setVisible(m16);
  // Keeps the radio buttons in step with the model's mode; guard_ is set during showModel, so the
  // toggled signal this causes does not feed back into the model.
  if (opt16bit->isChecked() != m16) (m16 ? opt16bit : opt8bit)->setChecked(true);
}

void frmBaseConvertor::showModel(int typedField) {
  guard_ = true;
  applyMode();
  for (int i = 0; i < BC::FIELD_COUNT; ++i) {
    // The field being typed in is skipped here so its caret and partial text survive; it is
    // checked separately below.
    if (i == typedField) continue;
    const std::string& t = model_.text(static_cast<BC::Field>(i));
    const QString q = i >= BC::ASCII_H ? cp437Text(t) : QString::fromStdString(t);
    // Only fields whose text differs are set, which leaves the unchanged fields and their carets
    // alone.
    if (fields[i]->text() != q) fields[i]->setText(q);
  }
  // A switch to 16 bits rewrites the field being typed in too.
  if (typedField >= 0) {
    const std::string& t = model_.text(static_cast<BC::Field>(typedField));
    const QString q = typedField >= BC::ASCII_H ? cp437Text(t) : QString::fromStdString(t);
    const QString now = fields[typedField]->text();
    // Compares in model bytes, so the typed field is rewritten only when the model's text differs
    // from what the field converts to, for example when a switch of mode changes its width.
    const std::string nowBytes = typedField >= BC::ASCII_H ? cp437Bytes(now) : now.toStdString();
    if (nowBytes != t) fields[typedField]->setText(q);
  }
  guard_ = false;
}

bool frmBaseConvertor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    for (int i = 0; i < BC::FIELD_COUNT; ++i) {
      if (watched != fields[i]) continue;
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        // Enter recomputes every field from the hex text and is consumed, so the line edit never
        // sees it.
        model_.Update_from_Hex();
        showModel(-1);
        return true;
      }
      const QString t = k->text();
      // Only printable ASCII keys are checked, so editing keys such as Backspace reach the field.
      if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 127 &&
          BC::refuses(static_cast<BC::Field>(i), static_cast<char>(t[0].unicode())))
        return true;
      return false;
    }
  }
  return ToolWindow::eventFilter(watched, event);
}

}  // namespace zx
