// The interrupt frame: CF/ZF requests, the stops of the run, undefined interrupts and the
// messages of the BIOS-side interrupts without functions.
#include <gtest/gtest.h>

#include "services/nasm_program.h"

namespace zx::test {
namespace {

using Stop = ServicesMachine::Stop;

class Dispatcher : public ServicesProgramTest {};

TEST_F(Dispatcher, EquipmentAndMemorySizeComeFromTheBiosDataArea) {
  ASSERT_TRUE(load("int 11h\n mov bx, ax\n int 12h\n int 20h"));
  EXPECT_EQ(run(), Stop::Terminated);
  EXPECT_EQ(bx(), 0x0021);
  EXPECT_EQ(ax(), 0x0280);
}

TEST_F(Dispatcher, ProgramEndShowsTheReturnTextAndAfterAnErrorProgramTerminated) {
  ASSERT_TRUE(load("int 20h"));
  EXPECT_EQ(run(), Stop::Terminated);
  EXPECT_EQ(lastMessage(), "PROGRAM HAS RETURNED CONTROL\r\nTO THE OPERATING SYSTEM");
  EXPECT_FALSE(m.bERROR_REPORTED);

  ASSERT_TRUE(load("int 03h\n mov ah, 4Ch\n int 21h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(run(), Stop::Terminated);
  EXPECT_EQ(lastMessage(), "program terminated.");
  EXPECT_FALSE(m.bERROR_REPORTED);
}

}  // namespace
}  // namespace zx::test
