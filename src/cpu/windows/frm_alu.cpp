/*
 * Paints the machine's ALU registers A, B and C as rows of sixteen bits under a header of bit
 * numbers, in a fixed-size window. The constructor registers a hub listener that repaints only
 * while the window is visible, and sets bALU_LOADED; the destructor removes that listener and
 * clears both machine flags. showEvent and hideEvent keep bALU_WINDOW_VISIBLE current. A user's
 * close only hides the window; unloadForGood sets unloading_ first so that closeEvent accepts the
 * close.
 */
#include "cpu/windows/frm_alu.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QPainter>

#include "cpu/hook_hub.h"
#include "cpu/windows/key_codes.h"
#include "foundation/lang.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/show_window.h"

namespace zx {

namespace {
// Converts twips to pixels at 15 twips per pixel, dropping any remainder: 6435 gives 429 and 1545
// gives 103.
constexpr int px(int twips) { return twips / 15; }
}  // namespace

frmALU::frmALU(Machine& m, HookHub& hub, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_(m),
      hub_(hub) {
  setObjectName("ALU");
  // A fixed-pitch font keeps every three-character bit column under its header column.
  QFont font("Terminal", 9);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  setFont(font);
  setAutoFillBackground(true);
  setFixedSize(px(6435), px(1545));
  setWindowTitle(QString::fromStdString(cMT("ALU - arithmetic & logic unit")));
  keep_WinState(this);
  placeBesideWhenShown(this);  // the first time, beside the window it is opened from

  // The id is kept so that the destructor can remove this listener before the window goes away.
  listenerId_ = hub_.addAluListener([this](Machine&) {
    if (isVisible()) update();  // repaints coalesce to one per event-loop turn
  });
  m_.bALU_LOADED = true;
  // Stays false until showEvent runs.
  m_.bALU_WINDOW_VISIBLE = false;
  previewHotKeys(this);
}

frmALU::~frmALU() {
  // The listener goes first, so no ALU report can reach a half-destroyed window.
  hub_.removeListener(listenerId_);
  m_.bALU_LOADED = false;
  m_.bALU_WINDOW_VISIBLE = false;
  keep_WinState(this);
}

void frmALU::DoShowMe() { showActivated(this); }

void frmALU::unloadForGood() {
  unloading_ = true;
  close();
}

QString frmALU::headerRow() {
  QString s;
  // Three characters per bit, from bit 15 down to bit 0, 48 characters in all.
  for (int i = 15; i >= 0; --i) {
    s += ' ';
    s += QChar("0123456789ABCDEF"[i]);
    s += ' ';
  }
  return s;
}

QString frmALU::bitsRow(uint16_t value) {
  QString s;
  for (int i = 15; i >= 0; --i) {
    s += ' ';
    // For example, 8001h gives " 1 " first, then fourteen " 0 " and then " 1 " last.
    s += (value >> i) & 1 ? '1' : '0';
    s += ' ';
  }
  return s;
}

void frmALU::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics fm(font());
  const int w = fm.horizontalAdvance(QLatin1Char('0'));
  const int h = fm.height();
  const int ascent = fm.ascent();
  auto row = [&](int line, const QString& text) { p.drawText(w, line * h + ascent, text); };
  row(1, headerRow());
  row(2, bitsRow(m_.alu.A));
  row(3, bitsRow(m_.alu.B));
  row(5, bitsRow(m_.alu.C));
}

void frmALU::showEvent(QShowEvent* event) {
  m_.bALU_WINDOW_VISIBLE = true;
  QWidget::showEvent(event);
}

// Minimised still counts as visible.
void frmALU::hideEvent(QHideEvent* event) {
  // Reads isVisible rather than writing false.
  m_.bALU_WINDOW_VISIBLE = isVisible();
  QWidget::hideEvent(event);
}

void frmALU::closeEvent(QCloseEvent* event) {
  // Without unloading_ the close is refused and the window is only hidden, so it can be shown
  // again with its state.
  if (!unloading_) {
    event->ignore();
    hide();
    return;
  }
  m_.bALU_LOADED = false;
  event->accept();
}

}  // namespace zx
