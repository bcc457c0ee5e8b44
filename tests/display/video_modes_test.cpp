// Video modes, pages, the grid and the BIOS data area cells kept by the screen.
#include "display_fixture.h"

namespace zx::test {
namespace {

// One row of the mode table. A graphicsSize of 0 makes the check expect the 1234 preset by the
// test to survive, because that mode leaves the graphics memory size alone.
struct ModeCase {
  uint8_t mode;
  int cols, rows;
  bool graphics;
  int32_t graphicsSize;  // 0: unchanged from the previous mode
  const char* caption;
};

// Names a case in gtest output as two upper-case hex digits and "h", so 0x13 prints "mode 13h".
// The high nibble (mode >> 4) cannot pass 15 because mode is a uint8_t.
void PrintTo(const ModeCase& c, std::ostream* os) {
  static const char hex[] = "0123456789ABCDEF";
  *os << "mode " << hex[c.mode >> 4] << hex[c.mode & 15] << "h";
}

class ModeTable : public DisplayTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTable, SetsGridCaptionAndBiosCells) {
  const ModeCase& c = GetParam();
  // This sentinel tells the modes that set the graphics memory size (12h, 13h) apart from those
  // that keep the previous value.
  m.lGRAPHICS_MEMORY_SIZE = 1234;
  d.set_VIDEO_MODE(c.mode);
  EXPECT_EQ(d.uVIDEO_MODE, c.mode);
  EXPECT_EQ(d.iSCREEN_COLS, c.cols);
  EXPECT_EQ(d.iSCREEN_ROWS, c.rows);
  EXPECT_EQ(m.bGRAPHICS_MODE, c.graphics);
  EXPECT_EQ(m.lGRAPHICS_MEMORY_SIZE, c.graphicsSize ? c.graphicsSize : 1234);
  EXPECT_EQ(d.caption, c.caption);
  // The grid is mirrored in the BIOS data area: the column count is the word at 44Ah and the row
  // count minus one is the byte at 484h. For mode 12h these are 80 and 59.
  EXPECT_EQ(m.mREAD_WORD(0x44A), c.cols);
  EXPECT_EQ(m.mREAD_BYTE(0x484), c.rows - 1);
  // Font changes and the blinking cursor are on exactly in the text modes of the table.
  EXPECT_EQ(d.changeFontEnabled, !c.graphics);
  EXPECT_EQ(d.bSHOW_BLINKING_CURSOR, !c.graphics);
  // A supported mode raises no message.
  EXPECT_TRUE(messages.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTable,
    ::testing::Values(ModeCase{0, 40, 25, false, 0, "emulator screen (40x25 chars)"},
                      ModeCase{1, 40, 25, false, 0, "emulator screen (40x25 chars)"},
                      ModeCase{2, 80, 25, false, 0, "emulator screen (80x25 chars)"},
                      ModeCase{3, 80, 25, false, 0, "emulator screen (80x25 chars)"},
                      ModeCase{0x12, 80, 60, true, 307200, "emulator screen (80x60 chars)(640x480 pixels)"},
                      ModeCase{0x13, 40, 25, true, 64000, "emulator screen (40x25 chars)(320x200 pixels)"}),
    [](const auto& info) {
      // Builds test names such as "mode_12h", which use only the letters, digits and underscore
      // that gtest accepts.
      static const char hex[] = "0123456789ABCDEF";
      const int mode = info.param.mode;
      return std::string("mode_") + hex[mode >> 4] + hex[mode & 15] + "h";
    });

// A refused mode still runs the steps every mode set begins with: the picture is blank, the
// graphics flag is down and the cursor of page 0 is home; the mode number stays.
TEST_F(DisplayTest, UnsupportedModeBlanksThePictureAndDropsGraphicsButKeepsTheMode) {
  struct From {
    uint8_t mode;
    bool graphics;
  };
  // Each start mode, one text and one graphics, is paired with both refused modes, giving four
  // runs.
  for (const From from : {From{3, false}, From{0x13, true}}) {
    for (uint8_t mode : {uint8_t(4), uint8_t(0x6A)}) {
      SCOPED_TRACE(testing::Message() << "from mode " << int(from.mode) << " to mode " << int(mode));
      d.set_VIDEO_MODE(from.mode);
      // A filled screen: text cells (or pixels) drawn, the cursor away from home.
      for (int col = 0; col < 10; ++col) m.mWRITE_WORD(cell(0, col), static_cast<uint8_t>('A' + col), 0x1E);
      // 450h and 451h are page 0's cursor column and row. Setting (7, 3) makes the move back to
      // home visible.
      m.MEMORY[0x450] = 7;
      m.MEMORY[0x451] = 3;
      // In mode 13h a pixel byte at A0000h is what colours pixel (0,0). In text mode the 'A' cells
      // already do.
      if (from.graphics) m.mWRITE_BYTE(0xA0000, 0x28);
      ASSERT_NE(d.pixel(0, 0), d.windowBackground);
      // Drops earlier messages so that only the refusal is counted.
      messages.entries.clear();

      d.set_VIDEO_MODE(mode);

      ASSERT_EQ(messages.entries.size(), 1u);
      // The mode is printed in hex without a leading zero: 4 gives "4h" and 0x6A gives "6Ah".
      EXPECT_EQ(messages.entries[0].text,
                std::string("set_VIDEO_MODE: unsupported video mode:  ") + (mode == 4 ? "4h" : "6Ah"));
      EXPECT_EQ(d.uVIDEO_MODE, from.mode);
      EXPECT_FALSE(m.bGRAPHICS_MODE);
      EXPECT_EQ(cursor(), std::make_pair(0, 0));
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(d.pixel(x, y), d.windowBackground) << x << "," << y;
      EXPECT_EQ(d.caption.find("pixels"), std::string::npos) << d.caption;
      EXPECT_EQ(m.MEMORY[0xB8000], 'A') << "video memory is not touched";
    }
  }
}

// A mode set blanks only the picture. Both memories keep their bytes, so VMEM_TO_SCREEN brings
// back the same pixel.
TEST_F(DisplayTest, ModeSetKeepsVideoMemoryAndBlanksThePicture) {
  m.mWRITE_WORD(0xB8000, 'A', 0x1E);
  m.MEMORY[0xA0000] = 0x28;
  const uint32_t navy = d.pixel(0, 0);
  EXPECT_NE(navy, d.windowBackground);
  d.set_VIDEO_MODE(0x13);
  EXPECT_EQ(d.pixel(0, 0), d.windowBackground);
  d.set_VIDEO_MODE(3);
  EXPECT_EQ(d.pixel(0, 0), d.windowBackground);
  EXPECT_EQ(m.MEMORY[0xB8000], 'A');
  EXPECT_EQ(m.MEMORY[0xA0000], 0x28);
  d.VMEM_TO_SCREEN();
  EXPECT_EQ(d.pixel(0, 0), navy);
}

TEST_F(DisplayTest, GridFollowsThePictureAndNeverDividesByZero) {
  // With 8 x 16 cells, 800 / 8 = 100 columns and 480 / 16 = 30 rows.
  d.setPictureSize(800, 480);
  EXPECT_EQ(d.iSCREEN_COLS, 100);
  EXPECT_EQ(d.iSCREEN_ROWS, 30);
  EXPECT_EQ(d.caption, "emulator screen (100x30 chars)");
  EXPECT_EQ(m.mREAD_WORD(0x44A), 100);
  EXPECT_EQ(m.mREAD_BYTE(0x484), 29);
  d.setPictureSize(0, 0);  // minimised: the last size stays
  EXPECT_EQ(d.iSCREEN_COLS, 100);
  // A picture smaller than one cell still gives a grid of at least 1 x 1.
  d.setPictureSize(3, 3);
  EXPECT_EQ(d.iSCREEN_COLS, 1);
  EXPECT_EQ(d.iSCREEN_ROWS, 1);
  // A host font with zero metrics must still give cells of at least 1 pixel, because the grid is
  // computed by dividing by the cell size.
  d.useHostFont(0, 0);
  d.setSCREEN_W_H();
  EXPECT_GE(d.iCELL_WIDTH, 1);
  EXPECT_GE(d.iCELL_HEIGHT, 1);
  // With 1 x 1 cells, 5000 pixels would give 5000 columns. The grid is capped at 255.
  d.useHostFont(1, 1);
  d.setPictureSize(5000, 5000);
  EXPECT_EQ(d.iSCREEN_COLS, 255);
  EXPECT_EQ(d.iSCREEN_ROWS, 255);
}

TEST_F(DisplayTest, NoSysInfoLeavesTheGridCellsAlone) {
  m.MEMORY[0x44A] = 0x11;
  m.MEMORY[0x484] = 0x22;
  d.bNO_SYS_INFO = true;
  d.set_VIDEO_MODE(0x12);
  EXPECT_EQ(m.MEMORY[0x44A], 0x11);
  EXPECT_EQ(m.MEMORY[0x484], 0x22);
}

TEST_F(DisplayTest, PagesAndTheirBiosCells) {
  EXPECT_EQ(d.get_current_video_page_number(), 0);
  d.set_current_video_page_number(7, false);
  // Page 7 starts at B8000h + 7 * 4096 = BF000h. 462h holds the page number and 44Eh its offset
  // 7000h.
  EXPECT_EQ(m.lVIDEO_PAGE_BASE, 0xBF000);
  EXPECT_EQ(m.MEMORY[0x462], 7);
  EXPECT_EQ(static_cast<uint16_t>(m.mREAD_WORD(0x44E)), 0x7000);
  EXPECT_EQ(d.get_current_video_page_number(), 7);
  // Page 8 is refused and leaves the base and the page cell unchanged.
  d.set_current_video_page_number(8, true);  // only eight pages exist
  EXPECT_EQ(m.lVIDEO_PAGE_BASE, 0xBF000);
  EXPECT_EQ(m.MEMORY[0x462], 7);
}

TEST_F(DisplayTest, APageBaseOutsideTheTextPagesIsHarmless) {
  // The page base can come from a saved state: whatever it holds, the screen stays inside memory.
  for (int32_t base : {0xB8000 + 255 * 4096, -3, 0x10FFF0}) {
    m.lVIDEO_PAGE_BASE = base;
    d.scroll_WINDOW_UP(0, 0, 24, 79, 0x0720, 1);
    d.scroll_WINDOW_DOWN(0, 0, 24, 79, 0x0720, 0);
    d.VMEM_TO_SCREEN();
    d.add_to_SCREEN("x\n", true);
    m.mWRITE_BYTE(0, 0x41);
    m.mWRITE_BYTE(0x10FFF1, 0x41);
  }
  d.set_current_video_page_number(0, true);
  EXPECT_EQ(m.lVIDEO_PAGE_BASE, 0xB8000);
}

TEST_F(DisplayTest, CursorCellsPerPage) {
  // Each page has two cursor bytes starting at 450h, column first. For page 3 that is 450h + 2 * 3
  // = 456h and 457h.
  d.setCursorPos(5, 6, 3);
  EXPECT_EQ(m.MEMORY[0x456], 5);
  EXPECT_EQ(m.MEMORY[0x457], 6);
  EXPECT_EQ(d.getCursorPos_COL(3), 5);
  EXPECT_EQ(d.getCursorPos_ROW(3), 6);
  // 460h is where page 8's column cell would be (450h + 16). The write is refused, but the read
  // still returns that byte.
  m.MEMORY[0x460] = 0x99;
  d.setCursorPos(3, 4, 8);  // no page 8: nothing changes
  EXPECT_EQ(m.MEMORY[0x460], 0x99);
  EXPECT_EQ(d.getCursorPos_COL(8), 0x99);
}

TEST_F(DisplayTest, Int10h0FhReportsModeAndPage) {
  d.set_VIDEO_MODE(0x13);
  m.AH = 0x0F;
  d.INT_10h_0Fh();
  // The mode comes back in AL and the active page in BH. AH is left as it was.
  EXPECT_EQ(m.AL, 0x13);
  EXPECT_EQ(m.BH, 0);
  EXPECT_EQ(m.AH, 0x0F);
}

TEST_F(DisplayTest, ClearingPagesAndCursors) {
  // This cell is page 3, row 0, column 5 (offset 10).
  m.mWRITE_WORD(0xB8000 + 3 * 4096 + 10, 'X', 0x4F);
  d.setCursorPos(9, 9, 0);
  d.setCursorPos(4, 4, 5);
  d.set_DEFAULT_ATTRIB(0x1F);
  // clear_SCREEN fills all eight 4096-byte pages, B8000h to BFFFFh, with character 0 and the
  // default attribute. It stops at C0000h, keeps page 0's cursor and fires the cleared hook once.
  // clearScreen also homes all eight cursors.
  d.clear_SCREEN();
  EXPECT_EQ(m.MEMORY[0xB8000 + 3 * 4096 + 10], 0);
  EXPECT_EQ(m.MEMORY[0xB8000 + 3 * 4096 + 11], 0x1F);
  EXPECT_EQ(m.MEMORY[0xBFFFF], 0x1F);
  EXPECT_EQ(m.MEMORY[0xC0000], 0);
  EXPECT_EQ(cursor(0), std::make_pair(9, 9));
  EXPECT_EQ(hooks.cleared, 1);
  d.clearScreen();
  for (int p = 0; p < 8; ++p) EXPECT_EQ(cursor(p), std::make_pair(0, 0)) << p;
}

}  // namespace
}  // namespace zx::test
