// INT 10h through the processor: every function of the video service, its registers, the screen
// memory and the messages of its refusals.
#include <gtest/gtest.h>

#include "services/nasm_program.h"

namespace zx::test {
namespace {

using Stop = ServicesMachine::Stop;

// runToEnd uses ASSERT inside a helper, so a failed run ends only the helper and the calling test
// goes on; the stop message is attached to the failure.
class Video : public ServicesProgramTest {
 protected:
  // Runs the program to its end; the run must not stop on the way.
  void runToEnd() { ASSERT_EQ(run(), Stop::Terminated) << lastMessage(); }
};

// BX is preloaded with 1234h so the query's effect shows per half: BH becomes the page (0) while
// BL keeps 34h, and AL reports mode 13h.
TEST_F(Video, ModeSetSwitchesToGraphicsAndModeQueryReportsModeAndPage) {
  ASSERT_TRUE(load("mov ax, 0013h\n int 10h\n mov ah, 0Fh\n mov bx, 1234h\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_TRUE(m.bGRAPHICS_MODE);
  EXPECT_EQ(d.uVIDEO_MODE, 0x13);
  EXPECT_EQ(m.AL, 0x13);
  EXPECT_EQ(m.AH, 0x0F) << "AH keeps its value: no column count";
  EXPECT_EQ(m.BH, 0);
  EXPECT_EQ(m.BL, 0x34);
}

// CX=200Ah asks for start 20h and bottom 0Ah; both are above 7, so both end as 7, and bit 5 of CH
// (20h) turns the blinking off.
TEST_F(Video, CursorShapeClampsTheLinesAndBit5StopsTheBlinking) {
  ASSERT_TRUE(load("mov ah, 1\n mov cx, 200Ah\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(d.uCURSOR_START_LINE, 7);
  EXPECT_EQ(d.uCURSOR_BOTTOM_LINE, 7);
  EXPECT_FALSE(d.bSHOW_BLINKING_CURSOR);

  // 0305h has bit 5 of CH clear, so blinking comes back on, and AH=03h returns the same CX.
  ASSERT_TRUE(load("mov ah, 1\n mov cx, 0305h\n int 10h\n mov ah, 3\n mov bh, 0\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_TRUE(d.bSHOW_BLINKING_CURSOR);
  EXPECT_EQ(cx(), 0x0305) << "AH=03h reads the shape back";
}

// DX is zeroed before the AH=03h query, so the 0A05h read back comes from the service. Each page
// keeps column then row in two bytes from 450h: page 1 is at 452h and 453h.
TEST_F(Video, CursorPositionPerPageIsSetAndReadBack) {
  ASSERT_TRUE(load(
      "mov ah, 2\n mov bh, 1\n mov dx, 0A05h\n int 10h\n"
      "mov dx, 0\n mov ah, 3\n mov bh, 1\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(dx(), 0x0A05);
  EXPECT_EQ(m.MEMORY[0x452], 5) << "column of page 1";
  EXPECT_EQ(m.MEMORY[0x453], 10) << "row of page 1";
  EXPECT_EQ(m.MEMORY[0x450], 0) << "page 0 untouched";
}

// Page 8 is dropped without a message: 462h keeps 2, and the only text shown is the one printed at
// the end.
TEST_F(Video, PageSelectTakesPages0To7AndIgnoresPage8) {
  ASSERT_TRUE(load("mov ax, 0502h\n int 10h\n mov ax, 0508h\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(d.get_current_video_page_number(), 2);
  EXPECT_EQ(m.MEMORY[0x462], 2);
  EXPECT_TRUE(texts().size() == 1) << "only the end text";
}

// cell(r, c) is the character byte; +1 is its attribute. The window is rows 0..4 of column 1
// (CX=0001h, DX=0401h). Scrolling up one line moves 'B' to row 0 and 'E' to row 3, and blanks row
// 4 with BH=1Eh.
TEST_F(Video, ScrollUpAndDownMoveTheWindowAndFillWithTheAttribute) {
  for (int r = 0; r < 5; ++r) m.MEMORY[cell(r, 1)] = static_cast<uint8_t>('A' + r);
  ASSERT_TRUE(load("mov ax, 0601h\n mov bh, 1Eh\n mov cx, 0001h\n mov dx, 0401h\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.MEMORY[cell(0, 1)], 'B');
  EXPECT_EQ(m.MEMORY[cell(3, 1)], 'E');
  EXPECT_EQ(m.MEMORY[cell(4, 1)], ' ');
  EXPECT_EQ(m.MEMORY[cell(4, 1) + 1], 0x1E);

  // Working on the scrolled column, AL=2 scrolls down two lines: rows 0 and 1 are blanked with
  // 70h, and the 'B' of row 0 lands on row 2.
  ASSERT_TRUE(load("mov ax, 0702h\n mov bh, 70h\n mov cx, 0001h\n mov dx, 0401h\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.MEMORY[cell(0, 1)], ' ');
  EXPECT_EQ(m.MEMORY[cell(1, 1) + 1], 0x70);
  EXPECT_EQ(m.MEMORY[cell(2, 1)], 'B');
}

// setCursorPos takes column, row, page, and cell takes row, column, page. AH=08h on page 1 returns
// attribute 4Fh in AH and 'Q' (51h) in AL.
TEST_F(Video, ReadCharacterAndAttributeAtTheCursorOfAPage) {
  d.setCursorPos(3, 2, 1);
  m.MEMORY[cell(2, 3, 1)] = 'Q';
  m.MEMORY[cell(2, 3, 1) + 1] = 0x4F;
  ASSERT_TRUE(load("mov ah, 8\n mov bh, 1\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(ax(), 0x4F51);
}

// Three 'X' starting at column 79 fill row 0 column 79, then row 1 columns 0 and 1, each with
// BL=1Ch. The cursor stays at column 79, row 0.
TEST_F(Video, RepeatedWriteWithAttributeWrapsAndPutsTheCursorBack) {
  d.setCursorPos(79, 0, 0);
  ASSERT_TRUE(load("mov ax, 0958h\n mov bx, 001Ch\n mov cx, 3\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.MEMORY[cell(0, 79)], 'X');
  EXPECT_EQ(m.MEMORY[cell(1, 0)], 'X');
  EXPECT_EQ(m.MEMORY[cell(1, 0) + 1], 0x1C);
  EXPECT_EQ(m.MEMORY[0x450], 79);
  EXPECT_EQ(m.MEMORY[0x451], 0);
}

// A count of zero leaves cell (0, 0) at zero, so not even one character is written.
TEST_F(Video, RepeatedWriteOfCountZeroWritesNothing) {
  ASSERT_TRUE(load("mov ax, 0958h\n mov bx, 001Ch\n mov cx, 0\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.MEMORY[cell(0, 0)], 0);
}

// AH=0Ah ignores BL=FFh, so the two cells keep their own attributes, 12h and 34h.
TEST_F(Video, RepeatedWriteWithoutAttributeKeepsEachCellsAttribute) {
  m.MEMORY[cell(0, 0) + 1] = 0x12;
  m.MEMORY[cell(0, 1) + 1] = 0x34;
  ASSERT_TRUE(load("mov ax, 0A2Ah\n mov bx, 00FFh\n mov cx, 2\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.MEMORY[cell(0, 0)], '*');
  EXPECT_EQ(m.MEMORY[cell(0, 0) + 1], 0x12);
  EXPECT_EQ(m.MEMORY[cell(0, 1) + 1], 0x34);
}

// In mode 13h a pixel is one byte at A0000h + row × 320 + column: 2 × 320 + 10 = 650. AL is zeroed
// before AH=0Dh, so the 2Ah comes from the read.
TEST_F(Video, PixelsAreWrittenAndReadInMode13h) {
  ASSERT_TRUE(load(
      "mov ax, 0013h\n int 10h\n mov ax, 0C2Ah\n mov cx, 10\n mov dx, 2\n int 10h\n"
      "mov al, 0\n mov ah, 0Dh\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.MEMORY[0xA0000 + 650], 0x2A);
  EXPECT_EQ(m.AL, 0x2A);
}

// Without a mode set first, AH=0Ch stops the run with the hint, leaves AL as given, and writes no
// pixel.
TEST_F(Video, PixelsInATextModeAreRefusedWithTheModeHint) {
  ASSERT_TRUE(load("mov ax, 0C2Ah\n mov cx, 10\n mov dx, 2\n int 10h\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(), "not graphical mode!\r\nuse this code to set graphics mode:\r\nmov ah, 0\r\nmov al, 13h\r\nint 10h");
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(m.AL, 0x2A);
  EXPECT_EQ(m.MEMORY[0xA0000 + 650], 0);
}

// CR sends the cursor to column 0 and LF to the next row, so '!' opens row 1 and the cursor ends
// at column 1, row 1.
TEST_F(Video, TeletypeWritesOnTheActivePageWithItsControlCharacters) {
  ASSERT_TRUE(load(
      "mov ah, 0Eh\n mov al, 'H'\n int 10h\n mov al, 'i'\n int 10h\n mov al, 13\n int 10h\n"
      "mov al, 10\n int 10h\n mov al, '!'\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(screenRow(0), "Hi");
  EXPECT_EQ(screenRow(1), "!");
  EXPECT_EQ(m.MEMORY[0x450], 1);
  EXPECT_EQ(m.MEMORY[0x451], 1);
}

TEST_F(Video, Function11hDoesNothing) {
  ASSERT_TRUE(load("mov ax, 1100h\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_EQ(ax(), 0x1100);
}

// With AL=3 the string holds character and attribute pairs, is written at DH=3, DL=4, and moves
// the cursor to column 4 + 2 = 6. With AL=0 every character takes BL=30h and the cursor stays.
TEST_F(Video, StringWithAttributesIsWrittenAtDxAndMovesTheCursorOnlyWhenAsked) {
  ASSERT_TRUE(load(
      "mov ax, 1303h\n mov bx, 0007h\n mov cx, 2\n mov dx, 0304h\n mov bp, s\n int 10h\n int 20h\n"
      "s: db 'O', 1Fh, 'K', 2Eh"));
  runToEnd();
  EXPECT_EQ(screenRow(3, 4, 2), "OK");
  EXPECT_EQ(m.MEMORY[cell(3, 4) + 1], 0x1F);
  EXPECT_EQ(m.MEMORY[cell(3, 5) + 1], 0x2E);
  EXPECT_EQ(m.MEMORY[0x450], 6);

  ASSERT_TRUE(load(
      "mov ax, 1300h\n mov bx, 0030h\n mov cx, 3\n mov dx, 0500h\n mov bp, s\n int 10h\n int 20h\n"
      "s: db 'abc'"));
  runToEnd();
  EXPECT_EQ(screenRow(5, 0, 3), "abc");
  EXPECT_EQ(m.MEMORY[cell(5, 2) + 1], 0x30);
  EXPECT_EQ(m.MEMORY[0x450], 0) << "the cursor stays at DL, DH";
  EXPECT_EQ(m.MEMORY[0x451], 5);
}

// 2000 cells is one 80 × 25 screen. The screen is cleared before the 2001-cell run, so an empty
// row 0 shows that nothing was written before the refusal.
TEST_F(Video, StringOf2000CellsWithAttributesIsAcceptedAnd2001Refused) {
  ASSERT_TRUE(load("mov ax, 1302h\n mov bx, 0007h\n mov cx, 2000\n mov dx, 0\n mov bp, 0\n int 10h\n int 20h"));
  runToEnd();
  ASSERT_TRUE(load("mov ax, 1300h\n mov bx, 0007h\n mov cx, 2001\n mov dx, 0\n mov bp, 0\n int 10h\n int 20h"));
  d.clear_SCREEN();
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(), "CX value (string size) is above the allowed limit!");
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(screenRow(0), "");
}

// ES:BP = FFFFh:FFF0h starts at FFFF0h + FFF0h = 10FFE0h, and 40 bytes from there run past memory,
// so the check comes before any write.
TEST_F(Video, StringRunningPastTheEndOfMemoryIsRefusedWithNothingWritten) {
  ASSERT_TRUE(load("mov ax, 0FFFFh\n mov es, ax\n mov ax, 1300h\n mov bx, 7\n mov cx, 40\n mov dx, 0\n"
                   "mov bp, 0FFF0h\n int 10h\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(), "INT 10h, AH=13h - CX is out of memory");
  EXPECT_EQ(screenRow(0), "");
}

// One refused call: name labels the test, code is assembled ahead of int 20h, and text is the
// expected last message.
struct Refusal {
  const char* name;
  const char* code;
  const char* text;
};

class VideoRefusals : public Video, public ::testing::WithParamInterface<Refusal> {};

TEST_P(VideoRefusals, ShowTheTextStopTheRunAndFlagTheError) {
  ASSERT_TRUE(load(std::string(GetParam().code) + "\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(), GetParam().text);
  EXPECT_TRUE(m.bERROR_REPORTED);
}

// AX=1003h with BL=1 gets a note and BL=2Ah a parameter error, while AH=12h and AH=04h are
// unsupported. All of them stop the run.
INSTANTIATE_TEST_SUITE_P(
    All, VideoRefusals,
    ::testing::Values(
        Refusal{"blink_on", "mov ax, 1003h\n mov bl, 1\n int 10h", "INT 10h, AX=1003h, BL=01  - note: the emulator does not blink."},
        Refusal{"blink_BL_2A", "mov ax, 1003h\n mov bl, 2Ah\n int 10h", "INT 10h, AX=1003h, BL=02Ah  - wrong parameter in BL!"},
        Refusal{"AH_12h", "mov ah, 12h\n int 10h", "INT 10h, AH=012h   - is not supported\r\nrefer to the list of supported interrupts"},
        Refusal{"AH_4h", "mov ah, 4\n int 10h", "INT 10h, AH=04h   - is not supported\r\nrefer to the list of supported interrupts"}),
    [](const auto& info) { return std::string(info.param.name); });

// BL=0 asks for no blinking, which the emulator already has, so no error is flagged.
TEST_F(Video, BlinkOffRequestIsAccepted) {
  ASSERT_TRUE(load("mov ax, 1003h\n mov bl, 0\n int 10h\n int 20h"));
  runToEnd();
  EXPECT_FALSE(m.bERROR_REPORTED);
}

}  // namespace
}  // namespace zx::test
