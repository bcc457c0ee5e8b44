// "ascii codes": the 256 character codes in eight columns of 32, each code with the glyph the
// emulated screen draws for it (the CP437 bitmap font) or a red name for the control codes. A
// click switches between decimal and hexadecimal codes. The window grows to fit, never shrinks.
#pragma once

#include "display/fonts.h"
#include "tools/windows/tool_window.h"

namespace zx {

class frmASCII_CHARS : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmASCII_CHARS(QWidget* parent = nullptr);

  // Takes the screen's font again and redraws the chart (after the screen's font changed).
  void draw_ascii();
  void setScreenFont(BitmapFont f) {
    font_ = f;
    draw_ascii();
  }
  bool decimalMode() const { return decimal_; }
  // The chart as drawn, for tests and screenshots.
  QImage chart() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  void drawChart(QPainter& p) const;
  QSize chartSize() const;
  bool decimal_ = true;
  BitmapFont font_ = BitmapFont::Font8x16;
};

}  // namespace zx
