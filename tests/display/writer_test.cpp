// The character writer (both scroll styles, control characters, deferred wrap, tabs), the string
// writers and the window scrolls.
#include "display_fixture.h"

namespace zx::test {
namespace {

// Writing character by character leaves the cursor at column 80 after a full row. Row 1 stays
// unwritten until the next character, which is placed at column 0 of row 1.
TEST_F(DisplayTest, BiosStyleDefersTheWrapAndScrollsBelowTheLastRow) {
  for (int i = 0; i < 80; ++i) putc('a' + i % 26);
  EXPECT_EQ(cursor(), std::make_pair(80, 0));
  EXPECT_EQ(chr(1, 0), 0);
  putc('Z');
  EXPECT_EQ(chr(1, 0), 'Z');
  EXPECT_EQ(cursor(), std::make_pair(1, 1));

  // A line feed from row 24 only moves the cursor to row 25. The scroll happens with the next
  // printable character, which is written on row 24.
  d.setCursorPos(3, 24, 0);
  m.mWRITE_WORD(cell(1, 0), 'Q', 0x07);
  putc('\n');
  EXPECT_EQ(cursor(), std::make_pair(3, 25));
  putc('B', false, 0x1E);
  EXPECT_EQ(chr(0, 0), 'Q');  // row 1 moved up
  EXPECT_EQ(chr(24, 0), 'B');
  EXPECT_EQ(att(24, 0), 0x1E);
  EXPECT_EQ(chr(24, 1), 0);
  EXPECT_EQ(att(24, 1), 0x1E);  // vacated row: character 0 with the writer's attribute
  EXPECT_EQ(cursor(), std::make_pair(1, 24));
  EXPECT_EQ(hooks.scrolls, 1);
}

// add_to_SCREEN scrolls as soon as a line feed would reach the last row. Here "top" ends on row 22
// and 'X' on row 23, leaving row 24 empty.
TEST_F(DisplayTest, MsDosStyleKeepsTheLastRowEmpty) {
  d.setCursorPos(0, 23, 0);
  d.add_to_SCREEN("top\r\nX", true);
  EXPECT_EQ(rowText(22, 0, 3), "top");  // scrolled up from row 23
  EXPECT_EQ(chr(23, 0), 'X');
  EXPECT_EQ(chr(24, 0), 0);
  EXPECT_EQ(cursor(), std::make_pair(1, 23));
}

struct ControlCase {
  const char* name;
  int startCol, startRow;
  uint8_t ch;
  int endCol, endRow;
  int blanksFrom, blanksTo;  // cells of the start row that became blanks (from > to: none)
  bool teletype = true;
};

void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class ControlTable : public DisplayTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTable, MovesTheCursorAndWritesOnlyTabs) {
  const ControlCase& c = GetParam();
  // startRow % 25 keeps the dotted row inside the grid. The row-255 case dots row 5, which the
  // line feed leaves alone.
  for (int col = 0; col < 80; ++col) m.MEMORY[cell(c.startRow % 25, col)] = '.';
  d.setCursorPos(static_cast<uint8_t>(c.startCol), static_cast<uint8_t>(c.startRow), 0);
  d.setChar_and_Attribute_at_CurrentPos(c.ch, 0x07, c.teletype, 0, false, false);
  EXPECT_EQ(cursor(), std::make_pair(c.endCol, c.endRow));
  for (int col = 0; col < 80; ++col) {
    // blanksFrom greater than blanksTo (1, 0 in the table) means no cell was blanked.
    const bool blank = col >= c.blanksFrom && col <= c.blanksTo;
    EXPECT_EQ(chr(c.startRow % 25, col), blank ? ' ' : '.') << c.name << " column " << col;
  }
}

// A tab blanks up to the next multiple of 8: from 5 it goes to 8, from 8 to 16, and from 76 to 80.
// Without teletype a tab writes one blank and the cursor stays. The row cell is a byte, so a line
// feed at row 255 gives row 0.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlTable,
    ::testing::Values(ControlCase{"tab at 5", 5, 2, 9, 8, 2, 5, 7}, ControlCase{"tab at 8", 8, 2, 9, 16, 2, 8, 15},
                      ControlCase{"tab at 76", 76, 2, 9, 80, 2, 76, 79},
                      ControlCase{"backspace at 0", 0, 2, 8, 0, 2, 1, 0},
                      ControlCase{"backspace at 9", 9, 2, 8, 8, 2, 1, 0}, ControlCase{"bell", 4, 2, 7, 4, 2, 1, 0},
                      ControlCase{"carriage return", 40, 2, 13, 0, 2, 1, 0},
                      ControlCase{"line feed", 40, 2, 10, 40, 3, 1, 0},
                      ControlCase{"line feed at 255", 7, 255, 10, 7, 0, 1, 0, false},
                      ControlCase{"tab without teletype", 5, 2, 9, 5, 2, 5, 5, false}),
    [](const auto& info) {
      // Turns "tab at 5" into "tab_at_5" for gtest.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(DisplayTest, EchoAtTheEndOfARowWrapsBeforeWritingAndScrollsAtTheBottom) {
  // Echo: teletype without scroll.
  d.setCursorPos(80, 3, 0);
  m.mWRITE_WORD(cell(4, 0), 'K', 0x07);
  d.setChar_and_Attribute_at_CurrentPos('e', 0x07, true, 0, false, false);
  EXPECT_EQ(chr(4, 0), 'e');
  EXPECT_EQ(cursor(), std::make_pair(1, 4));
  d.setChar_and_Attribute_at_CurrentPos('f', 0x07, true, 0, false, false);
  EXPECT_EQ(rowText(4, 0, 2), "ef");  // not overwritten

  d.setCursorPos(80, 24, 0);
  m.mWRITE_WORD(cell(24, 5), 'L', 0x07);
  // Page 0 is 80 * 25 * 2 = 4000 bytes, so this byte is the first one after it. It must not change
  // when the bottom row scrolls.
  const uint8_t nextPage = m.MEMORY[0xB8000 + 4000];
  d.setChar_and_Attribute_at_CurrentPos('g', 0x07, true, 0, false, false);
  EXPECT_EQ(chr(23, 5), 'L');
  EXPECT_EQ(chr(24, 0), 'g');
  EXPECT_EQ(cursor(), std::make_pair(1, 24));
  EXPECT_EQ(m.MEMORY[0xB8000 + 4000], nextPage);
}

TEST_F(DisplayTest, TeletypeToAnInactivePageScrollsThatPage) {
  m.mWRITE_WORD(cell(1, 0, 0), 'A', 0x07);
  m.mWRITE_WORD(cell(1, 0, 2), 'P', 0x07);
  // Page 2's cursor is one row below the grid, so the next character scrolls page 2 alone.
  d.setCursorPos(0, 25, 2);
  putc('n', false, 0x07, 2);
  EXPECT_EQ(chr(0, 0, 2), 'P');
  EXPECT_EQ(chr(24, 0, 2), 'n');
  EXPECT_EQ(chr(1, 0, 0), 'A');  // the active page did not move
}

TEST_F(DisplayTest, StringWriters) {
  // With both flags set, the string alternates character and attribute. 'B' has no attribute byte
  // after it and gets 00h.
  const std::string s = std::string("A") + char(0x1E) + "B";
  d.setCursorPos(2, 2, 1);
  d.add_to_SCREEN_with_attrib(s, 1, true, true, 0x07, true, false);
  EXPECT_EQ(chr(2, 2, 1), 'A');
  EXPECT_EQ(att(2, 2, 1), 0x1E);
  EXPECT_EQ(chr(2, 3, 1), 'B');
  EXPECT_EQ(att(2, 3, 1), 0x00);
  EXPECT_EQ(cursor(1), std::make_pair(4, 2));
  // With both flags clear, the string is plain text in the given attribute and the cursor stays at
  // column 4. So "xyz" fills columns 4 to 6.
  d.add_to_SCREEN_with_attrib("xyz", 1, false, false, 0x2F, true, false);
  EXPECT_EQ(cursor(1), std::make_pair(4, 2));
  EXPECT_EQ(att(2, 6, 1), 0x2F);

  // add_to_SCREEN keeps the colours already on the screen.
  m.mWRITE_WORD(cell(0, 0), 0, 0x4E);
  d.add_to_SCREEN("h", true);
  EXPECT_EQ(chr(0, 0), 'h');
  EXPECT_EQ(att(0, 0), 0x4E);
}

TEST_F(DisplayTest, GraphicsModesWriteGlyphsThroughTheMemoryWriter) {
  d.set_VIDEO_MODE(0x13);
  d.setCursorPos(1, 2, 0);
  putc('A', false, 0x1E);
  // In mode 13h a text row is 8 lines of 320 bytes (2560 = 40 * 64) and a cell is 8 bytes wide.
  // Row 2, column 1 therefore starts at 2 * 2560 + 8. Attribute 1Eh gives ink 0Eh on background
  // 01h.
  const int32_t at = 0xA0000 + 2 * 40 * 64 + 8;
  EXPECT_EQ(m.MEMORY[at + 0], 0x01);
  EXPECT_EQ(m.MEMORY[at + 2], 0x0E);
  EXPECT_EQ(m.MEMORY[at + 3], 0x0E);
  EXPECT_EQ(m.MEMORY[at + 4], 0x01);
  EXPECT_EQ(d.pixel(8 + 2, 16), vgaPixel(0x0E));
  // The attribute is still read from the text page, which the glyph never touched.
  EXPECT_EQ(d.get_ATTRIB_at_CurrentPos(0), 0x07);
  EXPECT_EQ(cursor(), std::make_pair(2, 2));
}

TEST_F(DisplayTest, GraphicsTeletypeScrollsGraphicsMemoryAndTabsDrawBlankGlyphs) {
  d.set_VIDEO_MODE(0x13);
  const int32_t lastRow = 0xA0000 + 24 * 40 * 64;
  d.setCursorPos(0, 24, 0);
  putc('A', false, 0x1E);
  EXPECT_EQ(m.MEMORY[lastRow + 2], 0x0E);
  const std::vector<uint8_t> textPage(m.MEMORY.get() + 0xB8000, m.MEMORY.get() + 0xB9000);
  d.setCursorPos(1, 25, 0);
  putc('B', false, 0x1E);  // below the last row: the picture's rows move up by 8 pixel rows
  // The picture moves up 8 * 320 bytes, and the text page beside it is unchanged.
  EXPECT_EQ(m.MEMORY[lastRow - 8 * 320 + 2], 0x0E);  // the 'A' moved up one text row
  EXPECT_EQ(m.MEMORY[lastRow + 7 * 320 + 7], 0x01);  // 'B' drawn on the bottom row
  EXPECT_EQ(d.pixel(2, 23 * 8), vgaPixel(0x0E));     // and the picture was redrawn
  EXPECT_EQ(std::vector<uint8_t>(m.MEMORY.get() + 0xB8000, m.MEMORY.get() + 0xB9000), textPage);
  EXPECT_EQ(cursor(), std::make_pair(1, 24));

  d.setCursorPos(3, 10, 0);
  putc('\t', false, 0x2F);
  EXPECT_EQ(cursor(), std::make_pair(8, 10));
  // In graphics mode a tab from column 3 draws blank glyphs in background 02h (from attribute 2Fh)
  // on columns 3 to 7. Column 8 is untouched.
  for (int col = 3; col < 8; ++col) EXPECT_EQ(m.MEMORY[0xA0000 + 10 * 40 * 64 + col * 8], 0x02) << col;
  EXPECT_EQ(m.MEMORY[0xA0000 + 10 * 40 * 64 + 8 * 8], 0x00);
}

TEST_F(DisplayTest, WindowScrolls) {
  for (int r = 0; r < 25; ++r) m.mWRITE_WORD(cell(r, 0), static_cast<uint8_t>('a' + r), 0x07);
  // The fill word carries the attribute in the high byte and the character in the low byte. 0720h
  // is a space on 07h.
  d.scroll_WINDOW_UP(0, 0, 24, 79, 0x0720, 1);
  EXPECT_EQ(chr(0, 0), 'b');
  EXPECT_EQ(chr(23, 0), 'y');
  EXPECT_EQ(chr(24, 0), ' ');
  EXPECT_EQ(att(24, 79), 0x07);

  d.scroll_WINDOW_DOWN(0, 0, 24, 0, 0x1E41, 2);
  EXPECT_EQ(chr(0, 0), 'A');
  EXPECT_EQ(att(1, 0), 0x1E);
  EXPECT_EQ(chr(2, 0), 'b');

  // A count of 0 blanks the whole window.
  d.scroll_WINDOW_UP(0, 0, 24, 79, 0x0720, 0);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(rowText(r, 0, 80), std::string(80, ' ')) << r;

  m.mWRITE_WORD(cell(5, 9), 'k', 0x07);
  m.mWRITE_WORD(cell(4, 12), 'u', 0x07);
  // The window is row 5, columns 10 to 20. Column 9 and row 4 lie outside it and stay as they
  // were.
  d.scroll_WINDOW_DOWN(5, 10, 5, 20, 0x0758, 1);
  EXPECT_EQ(rowText(5, 9, 13), "kXXXXXXXXXXX ");
  EXPECT_EQ(chr(4, 12), 'u');
}

TEST_F(DisplayTest, WindowScrollsAreClippedToTheGrid) {
  std::vector<uint8_t> before(m.MEMORY.get() + 0xB8000 + 4000, m.MEMORY.get() + 0xC0000);
  // Corners past the grid are clipped to row 24, column 79. Rows 22 to 24 get 'A' and row 21 takes
  // row 24's empty cell. Nothing after page 0 changes.
  d.scroll_WINDOW_UP(0, 0, 200, 255, 0x1F41, 3);
  d.scroll_WINDOW_DOWN(0, 70, 255, 255, 0x1F42, 0);
  EXPECT_EQ(chr(24, 79), 'B');
  EXPECT_EQ(chr(0, 79), 'B');
  EXPECT_EQ(chr(24, 69), 'A');
  EXPECT_EQ(chr(21, 69), 0);
  std::vector<uint8_t> after(m.MEMORY.get() + 0xB8000 + 4000, m.MEMORY.get() + 0xC0000);
  EXPECT_EQ(before, after);
}

TEST_F(DisplayTest, WindowScrollsOutsideTheGridChangeNothing) {
  struct {
    uint8_t rowUL, colUL, rowLR, colLR;
    bool up, changes;
  } cases[] = {{30, 0, 40, 79, true, false},  {30, 0, 40, 79, false, false}, {0, 85, 24, 90, true, false},
               {0, 80, 24, 200, false, false}, {30, 0, 5, 79, false, false},  {2, 0, 26, 79, true, true}};
  for (int r = 0; r < 25; ++r) m.mWRITE_WORD(cell(r, 0), static_cast<uint8_t>('a' + r), 0x07);
  for (const auto& c : cases) {
    const std::vector<uint8_t> before(m.MEMORY.get() + 0xB8000, m.MEMORY.get() + 0xC0000);
    if (c.up) d.scroll_WINDOW_UP(c.rowUL, c.colUL, c.rowLR, c.colLR, 0x1F41, 1);
    else d.scroll_WINDOW_DOWN(c.rowUL, c.colUL, c.rowLR, c.colLR, 0x1F41, 1);
    const std::vector<uint8_t> after(m.MEMORY.get() + 0xB8000, m.MEMORY.get() + 0xC0000);
    if (c.changes) continue;  // rows 3..24 move up and row 24 is filled: checked below
    EXPECT_EQ(before, after) << int(c.rowUL) << "," << int(c.colUL) << " " << (c.up ? "up" : "down");
  }
  EXPECT_EQ(hooks.scrolls, 1);
  EXPECT_EQ(chr(2, 0), 'd');
  EXPECT_EQ(chr(23, 0), 'y');
  EXPECT_EQ(chr(24, 0), 'A');
  // The lower row above the upper row, going up: only the lower row, inside the grid, is filled.
  d.scroll_WINDOW_UP(30, 0, 5, 79, 0x1F42, 1);
  EXPECT_EQ(rowText(5, 0, 80), std::string(80, 'B'));
  EXPECT_EQ(chr(4, 0), 'f');
  EXPECT_EQ(chr(6, 0), 'h');
}

TEST_F(DisplayTest, GetCharacterReadsTheTextPageInEveryMode) {
  m.mWRITE_WORD(cell(0, 0), 'T', 0x5A);
  EXPECT_EQ(d.get_ASCII_CODE_at_CurrentPos(0), 'T');
  EXPECT_EQ(d.get_ATTRIB_at_CurrentPos(0), 0x5A);
  d.set_VIDEO_MODE(0x12);
  m.mWRITE_WORD(cell(0, 0), 'T', 0x5A);  // the mode set moved nothing
  EXPECT_EQ(d.get_ASCII_CODE_at_CurrentPos(0), 'T');
  // After a mode set, the character still comes from the text page, but the attribute read back is
  // 07h.
  EXPECT_EQ(d.get_ATTRIB_at_CurrentPos(0), 0x07);
}

}  // namespace
}  // namespace zx::test
