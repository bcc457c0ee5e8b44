/*
 * Paints the eleven lines from tools::fpuLines directly with a painter, one line per font line
 * spacing. showFPU_STATE fetches the lines, stops when none changed, grows the window if needed
 * and schedules a repaint. The constructor calls it once, so the first paint already has text. The
 * machine's bFRM_FPU_LOADED is true from construction until destruction.
 */
#include "tools/windows/frm_fpu.h"

#include <QPainter>

#include "tools/fpu_view.h"

namespace zx {

frmFPU::frmFPU(Machine& m, QWidget* parent) : ToolWindow(parent), m_(m) {
  setObjectName("frmFPU");
  setWindowTitle("FPU");
  setFont(memoryFont());
  setAutoFillBackground(true);
  resize(2805 / 15, 1680 / 15);
  m_.bFRM_FPU_LOADED = true;
  previewKeys();
  showFPU_STATE();
}

frmFPU::~frmFPU() { m_.bFRM_FPU_LOADED = false; }

void frmFPU::showFPU_STATE() {
  const auto next = tools::fpuLines(m_);
  if (next == lines_) return;
  lines_ = next;
  const QFontMetrics fm(font());
  // Only lines_[1] is measured for the width. The extra 100 / 15 = 6 pixels are a margin, as in
  // the height below.
  const int w = fm.horizontalAdvance(QString::fromStdString(lines_[1])) + 100 / 15;
  const int h = fm.lineSpacing() * 11 + 100 / 15;
  // Each side only grows. A window that is already larger keeps its size.
  if (width() < w || height() < h) resize(std::max(width(), w), std::max(height(), h));
  update();
}

void frmFPU::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics fm(font());
  for (int i = 0; i < 11; ++i)
    p.drawText(0, fm.ascent() + i * fm.lineSpacing(), QString::fromStdString(lines_[i]));
}

}  // namespace zx
