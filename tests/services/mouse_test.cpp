// INT 33h through the processor, with the mouse events of the screen picture.
#include <gtest/gtest.h>

#include "services/nasm_program.h"

namespace zx::test {
namespace {

using Stop = ServicesMachine::Stop;

class Mouse : public ServicesProgramTest {
 protected:
  // Asserts that the program ended normally, and shows the last message if it did not.
  void runToEnd() { ASSERT_EQ(run(), Stop::Terminated) << lastMessage(); }
  // setMode is nasm source run first, so a test can set a video mode in the same program. BX is
  // preset to FFFFh so that the button state AX=3 returns must overwrite it.
  void position(const char* setMode = "") {
    ASSERT_TRUE(load(std::string(setMode) + "\n mov ax, 3\n mov bx, 0FFFFh\n int 33h\n int 20h"));
    runToEnd();
  }
};

TEST_F(Mouse, ResetReportsTheDriverAndTheButtonsAndTurnsThePointerOff) {
  hooks.buttons = 3;
  // AX=1 shows the pointer first so the reset has a pointer to turn off. BX = 1234h is preset so
  // that the count 3 found in BX must come from the reset.
  ASSERT_TRUE(load("mov ax, 1\n int 33h\n mov ax, 0\n mov bx, 1234h\n int 33h\n int 20h"));
  d.pictureMouse(20, 40, 0, 0);
  runToEnd();
  EXPECT_EQ(ax(), 0xFFFF);
  EXPECT_EQ(bx(), 0x0003);
  EXPECT_FALSE(s.mouse.bMOUSE_POINTER_SHOWN);
  EXPECT_FALSE(d.bMOUSE_BOX_DRAWN);
  d.pictureMouse(30, 50, 0, 0);
  EXPECT_FALSE(d.bMOUSE_BOX_DRAWN) << "no box comes back on the next move";
}

TEST_F(Mouse, ShowDrawsTheBoxInTextModesAndHideErasesIt) {
  d.pictureMouse(20, 40, 0, 0);
  ASSERT_TRUE(load("mov ax, 1\n int 33h\n int 20h"));
  runToEnd();
  EXPECT_TRUE(s.mouse.bMOUSE_POINTER_SHOWN);
  EXPECT_TRUE(d.bMOUSE_BOX_DRAWN);
  ASSERT_TRUE(load("mov ax, 2\n int 33h\n int 20h"));
  runToEnd();
  EXPECT_FALSE(s.mouse.bMOUSE_POINTER_SHOWN);
  EXPECT_FALSE(d.bMOUSE_BOX_DRAWN);
}

TEST_F(Mouse, ShowInAGraphicsModeDrawsNoBox) {
  ASSERT_TRUE(load("mov ax, 13h\n int 10h\n mov ax, 1\n int 33h\n int 20h"));
  runToEnd();
  EXPECT_TRUE(s.mouse.bMOUSE_POINTER_SHOWN);
  EXPECT_FALSE(d.bMOUSE_BOX_DRAWN);
}

TEST_F(Mouse, PositionInAn80ColumnTextModeCountsEightUnitsPerCell) {
  // The centre of the picture maps to 320, 100: the 80 by 25 text screen counts 640 by 200 units,
  // eight per cell each way.
  d.pictureMouse(d.pictureWidth() / 2.0f, d.pictureHeight() / 2.0f, 0, 0);
  position();
  EXPECT_EQ(cx(), 320);
  EXPECT_EQ(dx(), 100);
  EXPECT_EQ(m.BH, 0);
}

TEST_F(Mouse, PositionInA40ColumnTextModeSpans320Units) {
  ASSERT_TRUE(load("mov ax, 1\n int 10h\n int 20h"));
  runToEnd();
  // Half across and a quarter down give 160 and 50, so 40 columns span 320 units across while the
  // 200 units down stay as in 80 columns.
  d.pictureMouse(d.pictureWidth() / 2.0f, d.pictureHeight() / 4.0f, 0, 0);
  position();
  EXPECT_EQ(cx(), 160);
  EXPECT_EQ(dx(), 50);
}

TEST_F(Mouse, PositionInMode13hIsTwiceThePixelAcrossAndThePixelDown) {
  ASSERT_TRUE(load("mov ax, 13h\n int 10h\n int 20h"));
  runToEnd();
  d.pictureMouse(100, 50, 0, 0);
  position();
  EXPECT_EQ(cx(), 200);
  EXPECT_EQ(dx(), 50);

  d.pictureMouse(100, -5, 1, 1);  // dragged above the picture
  position();
  // A y of -5 comes back as FFFBh, the 16-bit two's complement of -5, and is not clamped to 0.
  EXPECT_EQ(dx(), 0xFFFB);
}

TEST_F(Mouse, ButtonsHeldAreReportedUntilReleased) {
  d.pictureMouse(10, 10, 1, 1);
  d.pictureMouse(10, 10, 2, 1);
  position();
  // BX has one bit per held button: 3 while both are down, then 2, then 0 as they are released.
  EXPECT_EQ(bx(), 3);
  d.pictureMouse(10, 10, 1, 2);
  position();
  EXPECT_EQ(bx(), 2);
  d.pictureMouse(12, 10, 2, 0);
  d.pictureMouse(12, 10, 2, 2);
  position();
  EXPECT_EQ(bx(), 0);
}

struct Unsupported {
  const char* name;
  uint16_t ax;
  const char* text;
};

class MouseUnsupported : public Mouse, public ::testing::WithParamInterface<Unsupported> {};

TEST_P(MouseUnsupported, ShowTheMessageLeaveTheRegistersAndKeepRunning) {
  const std::string ax = std::to_string(GetParam().ax);
  ASSERT_TRUE(load("mov ax, " + ax + "\n mov bx, 1111h\n mov cx, 2222h\n mov dx, 3333h\n int 33h\n int 20h"));
  runToEnd();
  EXPECT_EQ(texts().front(), GetParam().text);
  // this-> is needed because the local string ax hides the member function.
  EXPECT_EQ(this->ax(), GetParam().ax);
  EXPECT_EQ(bx(), 0x1111);
  EXPECT_EQ(cx(), 0x2222);
  EXPECT_EQ(dx(), 0x3333);
  // bERROR_REPORTED stays false: an unsupported function only shows its message, and the program
  // runs on to INT 20h.
  EXPECT_FALSE(m.bERROR_REPORTED);
}

INSTANTIATE_TEST_SUITE_P(All, MouseUnsupported,
                         ::testing::Values(Unsupported{"AX_0004h", 0x0004, "int 33h/AX=0004h - not supported yet..."},
                                           Unsupported{"AX_0105h", 0x0105, "int 33h/AX=0105h - not supported yet..."},
                                           Unsupported{"AX_1203h", 0x1203, "int 33h/AX=01203h - not supported yet..."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx::test
