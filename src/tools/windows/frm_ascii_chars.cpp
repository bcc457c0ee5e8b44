/*
 * Paints the chart of the 256 codes. chartSize measures one cell as the code text's width, plus 8
 * pixels for a glyph, plus four blanks. drawChart places each code at the column and row that
 * tools::asciiEntry gives it, and draws either its name or the bitmap glyph, plotted pixel by
 * pixel from font_. paintEvent and chart() both use drawChart, so the window and the returned
 * image show the same picture. A click flips decimal_ and calls draw_ascii, which can only enlarge
 * the window before it asks for a repaint.
 */
#include "tools/windows/frm_ascii_chars.h"

#include <QImage>
#include <QPainter>

#include "foundation/lang.h"
#include "tools/ascii_chart.h"

namespace zx {

namespace {
// Integer division gives a margin of 6 pixels, taking 15 twips per pixel as the other sizes here
// do.
constexpr int kMargin = 100 / 15;  // 100 twips
}

frmASCII_CHARS::frmASCII_CHARS(QWidget* parent) : ToolWindow(parent) {
  setObjectName("frmASCII_CHARS");
  setWindowTitle(QString::fromStdString(cMT("ascii codes")));
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  setFont(memoryFont());
  setAutoFillBackground(true);
  // 3540 x 2265 twips at 15 per pixel gives a starting size of 236 x 151 pixels; draw_ascii then
  // enlarges it if the chart needs more room.
  resize(3540 / 15, 2265 / 15);
  previewKeys();
  draw_ascii();
}

QSize frmASCII_CHARS::chartSize() const {
  const QFontMetrics fm(font());
  // A line is as tall as the taller of the text font's line and the bitmap glyph, so neither the
  // code text nor the glyph runs into the next row.
  const int lineH = std::max(fm.height(), fontHeight(font_));
  const int w = fm.horizontalAdvance(" 000: ") + 8 + fm.horizontalAdvance("    ");
  // Eight columns of 32 lines hold all 256 codes, with a margin on each side.
  return {kMargin + 8 * w + kMargin, kMargin + 32 * lineH + kMargin};
}

void frmASCII_CHARS::draw_ascii() {
  const QSize need = chartSize();
  // Only grows: a window already larger than the chart keeps its size.
  if (width() < need.width() || height() < need.height())
    resize(std::max(width(), need.width()), std::max(height(), need.height()));
  update();
}

void frmASCII_CHARS::drawChart(QPainter& p) const {
  const QFontMetrics fm(font());
  const int glyphH = fontHeight(font_);
  const int lineH = std::max(fm.height(), glyphH);
  const int w = fm.horizontalAdvance(" 000: ") + 8 + fm.horizontalAdvance("    ");
  p.setFont(font());
  for (int code = 0; code < 256; ++code) {
    const tools::AsciiEntry e = tools::asciiEntry(static_cast<uint8_t>(code), decimal_);
    const int x = kMargin + e.column * w, y = kMargin + e.row * lineH;
    p.setPen(decimal_ ? QColor(117, 117, 117) : QColor(0, 117, 0));
    const QString codeText = QString::fromStdString(e.code);
    p.drawText(x, y + fm.ascent(), codeText);
    const int gx = x + fm.horizontalAdvance(codeText);
    // A code that has a name is drawn as that name in red instead of a glyph.
    if (!e.name.empty()) {
      p.setPen(QColor(255, 0, 0));
      p.drawText(gx, y + fm.ascent(), QString::fromStdString(e.name));
      continue;
    }
    // Centres the glyph vertically when the text line is taller than the glyph; with equal heights
    // gy equals y.
    const int gy = y + (lineH - glyphH) / 2;
    for (int r = 0; r < glyphH; ++r)
      for (int k = 0; k < 8; ++k)
        if (glyphInk(font_, static_cast<uint8_t>(code), r, k)) p.fillRect(gx + k, gy + r, 1, 1, Qt::black);
  }
}

void frmASCII_CHARS::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawChart(p);
}

QImage frmASCII_CHARS::chart() const {
  QImage img(chartSize(), QImage::Format_RGB32);
  img.fill(palette().color(QPalette::Window));
  QPainter p(&img);
  drawChart(p);
  return img;
}

void frmASCII_CHARS::mousePressEvent(QMouseEvent*) {
  decimal_ = !decimal_;
  draw_ascii();
}

}  // namespace zx
