// The memory window's list and table, its selection and its typing.
#include <gtest/gtest.h>

#include "tools/memory_view.h"

namespace zx::tools {
namespace {

struct MemoryFixture : ::testing::Test {
  Machine m;
  MemoryView v{m};
};

TEST_F(MemoryFixture, ListLines) {
  // Segment 0700h and offset 0100h give the linear address 7000h + 100h = 7100h, which is the
  // first byte the list shows.
  m.MEMORY[0x7100] = 0x41;
  v.listMode = true;
  v.addressText = "0700:0100";
  // On the first refresh every line is new, so all 129 lines come back: offsets 0100h through
  // 0180h inclusive.
  EXPECT_EQ(v.refresh().size(), 129u);
  EXPECT_EQ(v.listLines()[0], "0700:0100:  41  065  A");
  EXPECT_EQ(v.listLines()[1], "0700:0101:  00  000  NULL");
  EXPECT_EQ(v.listLines()[128].substr(0, 10), "0700:0180:");
  EXPECT_TRUE(v.refresh().empty()) << "unchanged lines are not rewritten";
}

TEST_F(MemoryFixture, ListStopsAtTheEndOfTheSegment) {
  v.listMode = true;
  v.addressText = "0700:FFF8";
  v.refresh();
  EXPECT_EQ(v.listLines()[7].substr(0, 10), "0700:FFFF:");
  EXPECT_EQ(v.listLines()[8], "");
}

TEST_F(MemoryFixture, EndOfMemoryAndBadAddresses) {
  // Six digits are read as a linear address. The table start 10FF71h is accepted, while 10FF72h,
  // one byte further, is not (see the loop below).
  v.addressText = "10FF71";
  v.refresh();
  EXPECT_FALSE(v.outOfMemory());
  v.listMode = true;
  v.refresh();
  EXPECT_EQ(v.listLines()[128].substr(0, 10), "0FF7:0081:");  // the last byte, 10FFF1h (segment 10FF7h shown by its low 16 bits)
  // The three texts are one byte past the last accepted start, an unreadable segment and a number
  // too large. In both modes each one yields the out-of-memory row and no list lines.
  for (const char* text : {"10FF72", "qq:0000", "FFFFFFFF"}) {
    SCOPED_TRACE(text);
    v.listMode = false;
    v.addressText = text;
    v.refresh();
    EXPECT_TRUE(v.outOfMemory());
    EXPECT_EQ(v.rows()[0], "out of memory");
    v.listMode = true;
    v.refresh();
    EXPECT_EQ(v.listLines()[0], "");
  }
}

TEST_F(MemoryFixture, ClickSelectsAndTypingWrites) {
  v.addressText = "0700:0000";
  v.refresh();
  v.clickCell(12 + 3 * 15, 3);  // the second digit of the last byte of row 3
  ASSERT_TRUE(v.selected());
  // Row 3 begins 3 * 16 = 48 bytes into the table, and byte 15 of that row gives 7000h + 48 + 15 =
  // 703Fh.
  EXPECT_EQ(v.selAddress(), 0x7000 + 63);
  EXPECT_EQ(v.currentAddrCaption(), " 0703F ");
  // Column 13 is 11 + 2, the space after the first byte. Clicking it clears the selection instead
  // of moving it.
  v.clickCell(13, 3);  // a separator column
  EXPECT_FALSE(v.selected());
  v.clickCell(11, 0);
  // The first digit fills the high nibble (4 gives 40h) and the second fills the low nibble (41h).
  // The selection then moves to the next byte's first digit, column 11 + 3 = 14.
  v.typeChar('4');
  EXPECT_EQ(m.MEMORY[0x7000], 0x40);
  v.typeChar('1');
  EXPECT_EQ(m.MEMORY[0x7000], 0x41);
  EXPECT_EQ(v.selAddress(), 0x7001);
  EXPECT_EQ(v.selColumn(), 14);
  v.typeChar('G');  // no hex digit: a high digit of 0
  EXPECT_EQ(m.MEMORY[0x7001], 0x00);
}

TEST_F(MemoryFixture, TypingPastTheLastByteScrolls) {
  v.addressText = "0700:0000";
  v.refresh();
  // Column 56 is the first digit of byte 15 in row 7, the table's last cell: 7000h + 7 * 16 + 15 =
  // 707Fh, which is 127 bytes in.
  v.clickCell(11 + 3 * 15, 7);
  v.typeChar('a');
  v.typeChar('b');
  EXPECT_EQ(m.MEMORY[0x7000 + 127], 0xAB);
  // Completing the last byte moves the table start forward by 128 bytes and puts the selection on
  // the first cell of row 0.
  EXPECT_EQ(v.addressText, "0700:0080");
  EXPECT_EQ(v.selRow(), 0);
  EXPECT_EQ(v.selColumn(), 11);
  EXPECT_EQ(v.selAddress(), 0x7080);
  EXPECT_TRUE(v.selected());
}

TEST_F(MemoryFixture, ArrowsStayInsideTheTable) {
  v.addressText = "0700:0000";
  v.refresh();
  v.clickCell(11, 0);
  // At the first cell, key 37 changes neither column nor address. Key 40 then moves one row (16
  // bytes) and key 39 one byte, giving 7000h + 10h + 1 = 7011h.
  v.arrowKey(37);
  EXPECT_EQ(v.selColumn(), 11);
  EXPECT_EQ(v.selAddress(), 0x7000);
  v.arrowKey(40);
  v.arrowKey(39);
  EXPECT_EQ(v.selAddress(), 0x7011);
  EXPECT_TRUE(v.selected());
}

TEST_F(MemoryFixture, NothingIsWrittenOutsideMemory) {
  v.addressText = "10FF71";
  v.refresh();
  v.clickCell(11 + 3 * 15, 7);
  // The start 10FF71h plus 127 bytes is the last cell's address, 10FFF0h.
  ASSERT_EQ(v.selAddress(), 0x10FFF0);
  v.typeChar('1');
  v.typeChar('2');
  EXPECT_EQ(m.MEMORY[0x10FFF0], 0x12);
  EXPECT_TRUE(v.outOfMemory()) << "the table moved past the end";
  // AX is saved so the check can show that the two later keystrokes change neither a register nor
  // the byte after 10FFF0h.
  const int16_t ax = m.get_AX();
  v.typeChar('7');
  v.typeChar('7');
  EXPECT_EQ(m.get_AX(), ax);
  EXPECT_EQ(m.MEMORY[0x10FFF1], 0);
}

}  // namespace
}  // namespace zx::tools
