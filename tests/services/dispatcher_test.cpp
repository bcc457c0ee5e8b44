// The interrupt frame: CF/ZF requests, the stops of the run, undefined interrupts and the
// messages of the BIOS-side interrupts without functions.
#include <gtest/gtest.h>

#include <stdexcept>

#include "services/nasm_program.h"

namespace zx::test {
namespace {

using Stop = ServicesMachine::Stop;

// Adds nothing to ServicesProgramTest; it only gives these tests their own suite name.
class Dispatcher : public ServicesProgramTest {};

// INT 12h overwrites AX, so the equipment word from INT 11h is copied to BX first. The expected
// values are 0021h for the equipment word and 0280h (640) for the memory size.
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

  // INT 03h stops the run with an error reported. The second run() resumes at the AH=4Ch call,
  // which ends with the shorter "program terminated." text and clears the error flag.
  ASSERT_TRUE(load("int 03h\n mov ah, 4Ch\n int 21h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(run(), Stop::Terminated);
  EXPECT_EQ(lastMessage(), "program terminated.");
  EXPECT_FALSE(m.bERROR_REPORTED);
}

// Front-end calls that fail, to reach the failure reports of the services.
struct FailingHooks : RecordingServiceHooks {
  // Each override throws, so the service that calls it takes its failure path. The reports below
  // show the thrown text in lower case.
  void rerunStepAfter(int) override { throw std::runtime_error("Timer Gone"); }
  uint8_t mouseButtonCount() override { throw std::runtime_error("No Mouse"); }
  void ctrlBreak(Services&) override { throw std::runtime_error("No Window"); }
};

TEST_F(Dispatcher, FailingServiceIsReportedAsAnInterruptErrorAndTheProgramGoesOn) {
  FailingHooks failing;
  s.hooks = &failing;
  // The AH=86h wait calls rerunStepAfter, which throws. The MOV BX, 1 after the INT runs only on
  // the second run(), which shows the program continues past the failed service.
  ASSERT_TRUE(load("mov ah, 86h\n mov cx, 0\n mov dx, 3000\n int 15h\n mov bx, 1\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(), "interrupt error: 15h : timer gone");
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(run(), Stop::Terminated);
  EXPECT_EQ(bx(), 1);
}

TEST_F(Dispatcher, FailingMouseServiceHasItsOwnReport) {
  FailingHooks failing;
  s.hooks = &failing;
  ASSERT_TRUE(load("mov ax, 0\n int 33h\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(), "error on interrupt 33h: no mouse : 0");
  EXPECT_TRUE(m.bERROR_REPORTED);
}

TEST_F(Dispatcher, FailingCtrlBreakIsPassedOverInSilence) {
  FailingHooks failing;
  s.hooks = &failing;
  ASSERT_TRUE(load("mov ah, 23h\n int 21h\n int 20h"));
  EXPECT_EQ(run(), Stop::Terminated);
  // The only text shown is the termination message, because the throwing ctrlBreak adds no report
  // and sets no error flag.
  EXPECT_EQ(texts().size(), 1u);
  EXPECT_FALSE(m.bERROR_REPORTED);
}

}  // namespace
}  // namespace zx::test
