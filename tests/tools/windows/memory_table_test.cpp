// The memory window's table: the bytes are drawn and hit at one cell geometry, so a click
// anywhere on a byte's two digits selects that byte, and the blue box covers its digits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "cpu/executor.h"
#include "cpu/machine.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/tool_window.h"

namespace zx {
namespace {

struct TableFont {
  const char* name;
  double pixelSize;  // 0: the window's own font
};
void PrintTo(const TableFont& f, std::ostream* os) { *os << f.name; }

class MemoryTableCells : public ::testing::TestWithParam<TableFont> {
 protected:
  MemoryTableCells() {
    Reset_CPU_State(m);
    // Row 3 of the table at 0700:0110 holds the bytes 00h, 11h ... FFh.
    for (int j = 0; j < 16; ++j) m.MEMORY[0x7140 + j] = static_cast<uint8_t>(j * 0x11);
  }
  Machine m;
};

// A point's pixel is ink of the table's text (black or grey), not paper, box or box text.
bool ink(QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) < 160; }

TEST_P(MemoryTableCells, AClickOnEachByteOfARowSelectsThatByteAndTheBoxCoversIt) {
  frmMemory w(m);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  MemoryTable* t = w.picMemView;
  if (GetParam().pixelSize > 0) {
    // Unhinted, so that the advance keeps its fraction as it does on many desktops.
    QFont f = ToolWindow::memoryFont();
    f.setPixelSize(static_cast<int>(GetParam().pixelSize));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoAntialias);
    t->setFont(f);
  }
  w.txtMemoryAddr->setText("0700:0110");
  w.EMITATE_ShowMemory_Click();
  w.resize(900, 400);
  w.show();
  QApplication::processEvents();

  // Where the row's text puts each byte, measured with the font as the text is laid out.
  const QFontMetricsF fm(t->font());
  const int h = QFontMetrics(t->font()).height();
  const int row = 3, top = row * h;
  const QString text = frmMemory::tableRowText(w.model().rows()[row]);
  ASSERT_TRUE(text.startsWith("0700:0140  00 11 22")) << text.toStdString();
  for (int j = 0; j < 16; ++j) {
    SCOPED_TRACE("byte " + std::to_string(j));
    const qreal x0 = fm.horizontalAdvance(text.left(11 + 3 * j));
    const qreal x1 = fm.horizontalAdvance(text.left(13 + 3 * j));
    const int left = static_cast<int>(std::ceil(x0)), right = static_cast<int>(std::ceil(x1)) - 1;
    // The cell's origin (its first whole pixel) too, where other tests click a byte.
    const QPoint origin = t->cellOrigin(11 + 3 * j, row);
    EXPECT_EQ(origin.y(), top);
    const auto select = [&](QPoint at) {
      QTest::mouseClick(t, Qt::LeftButton, {}, at);
      return w.model().selected() ? w.model().selAddress() - 0x7140 : -1;
    };
    ASSERT_EQ(select(QPoint((left + right) / 2, top + h / 2)), j);
    const QImage img = t->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The box as drawn: its outermost blue pixels around the byte.
    QRect drawn;
    for (int y = std::max(top - 2, 0); y < top + h + 1; ++y)
      for (int x = std::max(left - 4, 0); x < static_cast<int>(x1) + 4; ++x)
        if (qBlue(img.pixel(x, y)) > 200 && qRed(img.pixel(x, y)) < 60) drawn |= QRect(x, y, 1, 1);
    ASSERT_FALSE(drawn.isEmpty());
    struct Point {
      const char* name;
      QPoint at;
    };
    const Point points[] = {
        {"the first digit's left edge", {left, top + h / 2}},
        {"the second digit's right edge", {right, top + h / 2}},
        {"the cell's origin", {origin.x(), top + h / 2}},
        {"the drawn box's top left pixel", drawn.topLeft()},
        {"the drawn box's bottom right pixel", drawn.bottomRight()},
    };
    for (const Point& p : points)
      EXPECT_EQ(select(p.at), j) << "a click at " << p.name << " (x = " << p.at.x() << ", y = " << p.at.y() << ")";
    // The box: every pixel that the digits' cells touch, two more on the left, one more above.
    const QRectF cells = t->cellRect(11 + 3 * j, row).united(t->cellRect(12 + 3 * j, row));
    EXPECT_EQ(drawn, QRect(QPoint(static_cast<int>(std::floor(cells.left())) - 2, top - 1),
                           QPoint(static_cast<int>(std::ceil(cells.right())) - 1, top + h - 2)));
    // A point given in fractions of a pixel (a scaled screen) in the box's last pixel column,
    // which may lie in the cell after the byte.
    const QPointF inLastColumn(drawn.right() + 0.75, top + h / 2);
    QMouseEvent press(QEvent::MouseButtonPress, inLastColumn, t->mapToGlobal(inLastColumn), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t, &press);
    EXPECT_EQ(w.model().selected() ? w.model().selAddress() - 0x7140 : -1, j) << "a click at x = " << inLastColumn.x();
    // Left and right of the box lies a separator, which selects no byte.
    if (j > 0) {
      EXPECT_EQ(select(QPoint(drawn.left() - 1, top + h / 2)), -1) << "one pixel left of the box";
    }
    if (j < 15) {
      EXPECT_EQ(select(QPoint(drawn.right() + 1, top + h / 2)), -1) << "one pixel right of the box";
    }
    ASSERT_EQ(select(QPoint((left + right) / 2, top + h / 2)), j);
    // The box covers both digits' cells whole (every pixel column of them shows its blue), and
    // two pixels left of them.
    int bare = 0;
    for (int x = static_cast<int>(std::ceil(cells.left())) - 2; x < static_cast<int>(std::floor(cells.right())); ++x) {
      bool blueColumn = false;
      for (int y = top; y < top + h - 1; ++y)
        if (qBlue(img.pixel(x, y)) > 200 && qRed(img.pixel(x, y)) < 60) blueColumn = true;
      if (!blueColumn) ++bare;
    }
    EXPECT_EQ(bare, 0) << "pixel columns of the byte's cells outside the box";
    int uncovered = 0, blue = 0;
    for (int y = top; y < top + h - 1; ++y)
      for (int x = left; x < static_cast<int>(std::floor(x1)); ++x) {
        const QRgb c = img.pixel(x, y);
        if (ink(c)) ++uncovered;
        if (qBlue(c) > 200 && qRed(c) < 60) ++blue;
      }
    EXPECT_EQ(uncovered, 0) << "pixels of the byte's digits outside the box";
    EXPECT_GT(blue, 0) << "the box is drawn on the byte";
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, MemoryTableCells,
                         ::testing::Values(TableFont{"the_windows_own_font", 0},
                                           TableFont{"unhinted_12_pixels", 12}, TableFont{"unhinted_13_pixels", 13},
                                           TableFont{"unhinted_15_pixels", 15}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
