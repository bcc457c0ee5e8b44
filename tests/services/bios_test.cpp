// The BIOS interrupts other than video, through the processor: divide error and overflow,
// disk reset, the INT 15h wait, the keyboard, the printer status, the clock, the reboot request,
// undefined interrupts and the refusals of unknown functions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/io_ports.h"
#include "services/devices.h"
#include "services/nasm_program.h"

namespace zx::test {
namespace {

using Stop = ServicesMachine::Stop;

// Each test loads a NASM snippet, runs it until the machine reports a Stop, and then checks
// registers, flags, screen rows, message texts and the hook records (reruns, stops) kept by
// ServicesProgramTest.
class Bios : public ServicesProgramTest {
 protected:
  // The ASSERT inside this void helper aborts only the helper on failure, so a failed run is
  // reported with its last message but the calling test still goes on to its later checks.
  void runToEnd() { ASSERT_EQ(run(), Stop::Terminated) << lastMessage(); }
  // Each interrupt's trap sits in BIOS_SEGMENT, eight bytes apart: INT 15h is at IP A8h and INT
  // 17h at B8h. A program that is waiting stays parked there rather than past its int instruction.
  bool atTrapOf(uint8_t n) const {
    return static_cast<uint16_t>(m.CS) == BIOS_SEGMENT && static_cast<uint16_t>(m.IP) == n * 8;
  }
  // A device program in DEVICES that does nothing.
  void installIdlePrinter() {
    // The directory may not exist yet, so it is created before the script is written.
    std::filesystem::create_directories(folder.devices_dir());
    const auto p = folder.devices_dir() / "printer";
    std::ofstream(p) << "#!/bin/sh\nexit 0\n";
    // owner_all includes the execute bit, which the script needs in order to be started as a
    // program.
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  }
};

// With AX = 5 and BL = 0, div raises INT 0. The run must end as Stopped rather than Terminated,
// and the error flag must be set.
TEST_F(Bios, DivideErrorShowsItsTextAndStops) {
  ASSERT_TRUE(load("mov ax, 5\n mov bl, 0\n div bl\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(),
            " divide error - overflow.\r\n to manually process this error,\r\n change address of INT 0 in interrupt "
            "vector table.");
  EXPECT_TRUE(m.bERROR_REPORTED);
}

TEST_F(Bios, OverflowInterruptWritesItsTextOnTheScreenAndTheRunGoesOn) {
  // 7Fh + 1 = 80h sets OF, so into calls INT 4; its text lands on the screen and the program still
  // reaches int 20h.
  ASSERT_TRUE(load("mov al, 7Fh\n add al, 1\n into\n int 20h"));
  runToEnd();
  EXPECT_EQ(screenRow(0), "overlow");
  EXPECT_EQ(screenRow(1), "INT 4 can be customized in interrupt vector table.");
  EXPECT_EQ(machineHooks.stops, 1) << "only the program end stops";
}

TEST_F(Bios, DiskResetClearsCarry) {
  // Carry is set first, so a clear carry afterwards shows that the reset cleared it.
  ASSERT_TRUE(load("stc\n mov ah, 0\n int 13h\n int 20h"));
  runToEnd();
  EXPECT_FALSE(cf());
}

TEST_F(Bios, WaitBelowHalfAMillisecondFailsAtOnce) {
  // CX:DX = 0:01F4h is 500 microseconds; this request gets CF = 1 and schedules no re-run.
  ASSERT_TRUE(load("clc\n mov ah, 86h\n mov cx, 0\n mov dx, 01F4h\n int 15h\n int 20h"));
  runToEnd();
  EXPECT_TRUE(cf());
  EXPECT_TRUE(hooks.reruns.empty());
}

TEST_F(Bios, WaitHoldsTheProgramAtItsTrapUntilTheTimeHasPassed) {
  // 05DCh is 1500 microseconds. Carry is set beforehand, so the final clear carry shows the wait
  // succeeded. After each 1 ms step the re-run asks only for the time still left.
  ASSERT_TRUE(load("stc\n mov ah, 86h\n mov cx, 0\n mov dx, 05DCh\n int 15h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForTime);
  EXPECT_EQ(hooks.reruns.back(), 2) << "1500 us rounds to 2 ms";
  EXPECT_TRUE(atTrapOf(0x15));
  clockMs += 1;
  EXPECT_EQ(run(), Stop::WaitingForTime) << "an early re-run waits on";
  EXPECT_EQ(hooks.reruns.back(), 1);
  EXPECT_TRUE(atTrapOf(0x15));
  clockMs += 1;
  runToEnd();
  EXPECT_FALSE(cf());
}

TEST_F(Bios, LongestWaitIs65535Milliseconds) {
  // CX:DX = FFFFFFFFh microseconds would be about 4294967 ms, but the requested re-run delay is
  // 65535.
  ASSERT_TRUE(load("mov ah, 86h\n mov cx, 0FFFFh\n mov dx, 0FFFFh\n int 15h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForTime);
  EXPECT_EQ(hooks.reruns.back(), 65535);
}

TEST_F(Bios, StoppedWaitStartsAgainWhenResumed) {
  // 10000 microseconds is 10 ms. cancel_service_waits after 8 ms throws away the progress, so the
  // next run asks for the full 10 ms again.
  ASSERT_TRUE(load("mov ah, 86h\n mov cx, 0\n mov dx, 10000\n int 15h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForTime);
  clockMs += 8;
  cancel_service_waits(s);
  EXPECT_EQ(run(), Stop::WaitingForTime);
  EXPECT_EQ(hooks.reruns.back(), 10) << "the whole wait again";
  clockMs += 10;
  runToEnd();
}

TEST_F(Bios, AProcessorResetDropsAPendingWait) {
  ASSERT_TRUE(load("mov ah, 86h\n mov cx, 0\n mov dx, 10000\n int 15h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForTime);
  ASSERT_NE(s.wait.kind, TimedWait::Kind::None);
  // Resetting the processor must also clear the services' pending wait.
  Reset_CPU_State(m);
  EXPECT_EQ(s.wait.kind, TimedWait::Kind::None);
}

TEST_F(Bios, WaitRequestedWhileTheTimerRunsFailsAtOnce) {
  // The handler of interrupt 60h asks for a wait while the main program's wait is pending and
  // stores the carry it gets at 0700:0090.
  ASSERT_TRUE(load(
      "mov ax, 2560h\n mov dx, handler\n int 21h\n"
      "mov ah, 86h\n mov cx, 0\n mov dx, 5000\n int 15h\n int 20h\n"
      "handler: mov ah, 86h\n mov cx, 0\n mov dx, 5000\n int 15h\n"
      "mov byte [cs:90h], 0\n adc byte [cs:90h], 0\n iret"));
  // The byte is preset to FFh so that a stored 1 shows that the handler actually wrote it.
  m.MEMORY[PROGRAM_SEGMENT * 16 + 0x90] = 0xFF;
  EXPECT_EQ(run(), Stop::WaitingForTime);
  ASSERT_TRUE(do_hardware_interrupt(s, 0x60));
  const size_t waits = hooks.reruns.size();
  EXPECT_EQ(run(12), Stop::WaitingForTime) << "back at the main program's trap";
  // The one extra re-run is the main program's wait resuming; none comes from the handler.
  EXPECT_EQ(hooks.reruns.size(), waits + 1) << "the handler's request did not wait";
  EXPECT_EQ(progByte(0x90), 1) << "the handler got CF = 1";
  EXPECT_TRUE(atTrapOf(0x15));
  clockMs += 5;
  runToEnd();
  EXPECT_FALSE(cf());
}

TEST_F(Bios, KeyboardReadWaitsForAKeyAndTakesIt) {
  // AH = 0 reads a key. Typing 'a' (61h) with scan code 1Eh must give AX = 1E61h and empty the
  // buffer.
  ASSERT_TRUE(load("mov ax, 0\n int 16h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  EXPECT_TRUE(atTrapOf(0x16));
  typeKey('a', 0x1E);
  runToEnd();
  EXPECT_EQ(ax(), 0x1E61);
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
}

TEST_F(Bios, StoppedKeyboardWaitLeavesTheProgramWaitingAtItsInt) {
  ASSERT_TRUE(load("mov ax, 0\n int 16h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  // The stop button is simulated by cancelling the input wait and raising bSTOP_EVERYTHING; AX
  // staying 0 shows no key was delivered.
  d.cancelInputWait();  // the stop button
  m.bSTOP_EVERYTHING = true;
  EXPECT_TRUE(atTrapOf(0x16));
  EXPECT_EQ(run(), Stop::WaitingForKey) << "resumed: it waits again";
  EXPECT_EQ(ax(), 0);
  typeKey('z', 0x2C);
  runToEnd();
  EXPECT_EQ(ax(), 0x2C7A);
}

TEST_F(Bios, KeyboardStatusPeeksAtTheOldestKeyWithZeroFlagClear) {
  // Of the two keys queued, 'q' (71h, scan 10h) is the oldest, so the peek returns AX = 1071h and
  // leaves both keys in the buffer.
  typeKey('q', 0x10);
  typeKey('w', 0x11);
  ASSERT_TRUE(load("mov ah, 1\n int 16h\n jz none\n int 20h\n none: mov ax, 0FFFFh\n int 20h"));
  runToEnd();
  EXPECT_EQ(ax(), 0x1071);
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 2) << "the key stays";

  // Setting the count to zero empties the buffer. The jz path then writes FFFFh into BX, which
  // marks ZF = 1.
  d.iKB_BUFFER_COUNT = 0;
  ASSERT_TRUE(load("mov ax, 0100h\n int 16h\n jz none\n int 20h\n none: mov bx, 0FFFFh\n int 20h"));
  runToEnd();
  EXPECT_EQ(bx(), 0xFFFF) << "ZF = 1";
  EXPECT_EQ(ax(), 0x0100) << "AX unchanged";
}

TEST_F(Bios, PrinterStatusFunctionsReportReady) {
  // BL keeps AH from function 1 so that both it and function 2 can be checked for 50h.
  ASSERT_TRUE(load("mov ah, 1\n int 17h\n mov bl, ah\n mov ah, 2\n int 17h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.BL, 0x50);
  EXPECT_EQ(m.AH, 0x50);
}

TEST_F(Bios, PrinterWithAWrongFunctionStopsWithoutFlaggingAnError) {
  // Function 3 stops the run without setting the error flag; the next run continues to int 20h and
  // terminates.
  ASSERT_TRUE(load("mov ah, 3\n int 17h\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(), "wrong parameter for INT 17h, AH=3h");
  EXPECT_FALSE(m.bERROR_REPORTED);
  runToEnd();
  EXPECT_EQ(lastMessage(), "PROGRAM HAS RETURNED CONTROL\r\nTO THE OPERATING SYSTEM");
}

TEST_F(Bios, PrintWithoutTheDeviceProgramReportsAnIoErrorAndWritesNothing) {
  // AH = 0 prints AL = 'A' (41h). With no device program present, AH comes back 08h, port 82h
  // stays 0 and the only text is the program's end.
  ASSERT_TRUE(load("mov ax, 0041h\n int 17h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.AH, 0x08);
  EXPECT_EQ(READ_IO_BYTE(folder.port_file(), 0x82), 0);
  EXPECT_EQ(texts().size(), 1u) << "no message of its own";
}

TEST_F(Bios, PrintToAReadyPortWritesTheCharacterAndReportsReady) {
  installIdlePrinter();
  ASSERT_TRUE(load("mov ax, 0041h\n int 17h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.AH, 0x50);
  EXPECT_EQ(READ_IO_BYTE(folder.port_file(), 0x82), 'A');
}

TEST_F(Bios, PrintToABusyPortTimesOutAfterSixTenthsOfASecond) {
  installIdlePrinter();
  // A byte already waiting at port 82h makes the printer look busy. Six polls of 100 ms pass, then
  // AH = 01h is returned and the "does not respond" text comes first.
  WRITE_IO_BYTE(folder.port_file(), 0x82, 'x');
  ASSERT_TRUE(load("mov ax, 0041h\n int 17h\n int 20h"));
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(run(), Stop::WaitingForTime) << "poll " << i;
    EXPECT_EQ(hooks.reruns.back(), 100);
    EXPECT_TRUE(atTrapOf(0x17));
    clockMs += 100;
  }
  runToEnd();
  EXPECT_EQ(m.AH, 0x01) << "time-out";
  EXPECT_EQ(READ_IO_BYTE(folder.port_file(), 0x82), 'x') << "nothing written";
  const auto all = texts();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], "virtual printer does not respond.\r\nstart " + (folder.devices_dir() / "printer").string());
}

TEST_F(Bios, ClockTicksSinceMidnight) {
  // At 12:00:00 the count is 43200 s × 18.20648 = 786519.94, which rounds to 786520 = 000C0058h,
  // split as CX:DX. AL comes back 0 although it was FFh before the call.
  s.localTime = [] {
    LocalTime t;
    t.hour = 12;
    return t;
  };
  ASSERT_TRUE(load("mov ax, 0FFh\n int 1Ah\n int 20h"));
  runToEnd();
  EXPECT_EQ(cx(), 0x000C);
  EXPECT_EQ(dx(), 0x0058);
  EXPECT_EQ(m.AL, 0);

  s.localTime = [] {
    LocalTime t;
    t.hour = 23;
    t.minute = 59;
    t.second = 59;
    t.millisecond = 990;
    return t;
  };
  ASSERT_TRUE(load("mov ax, 0\n int 1Ah\n int 20h"));
  runToEnd();
  EXPECT_EQ((cx() << 16) | dx(), 1573040u) << "86399.99 s x 18.20648";
}

TEST_F(Bios, RebootRequestEndsTheProgramWithoutAnError) {
  // INT 19h ends the run as Terminated, unlike the Stopped refusals, with a single stop and no
  // error flag.
  ASSERT_TRUE(load("int 19h\n int 20h"));
  EXPECT_EQ(run(), Stop::Terminated);
  EXPECT_EQ(lastMessage(),
            "program requested reboot. the emulator halted.\r\n\r\nnote: you can overwrite INT 19h in interrupt vector "
            "table\r\nto create custom reboot function. for more information\r\nrefer to custom_interrupt.asm in "
            "examples.");
  EXPECT_EQ(machineHooks.stops, 1);
  EXPECT_FALSE(m.bERROR_REPORTED);
}

// Runs the same test once for each interrupt number listed in the instantiation below.
class UndefinedInterrupts : public Bios, public ::testing::WithParamInterface<int> {};

// These texts go to screen rows, not to the message window, and the run stops with the error flag
// set.
TEST_P(UndefinedInterrupts, WriteTheirTextOnTheScreenStopAndFlag) {
  ASSERT_TRUE(load("int " + std::to_string(GetParam()) + "\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(screenRow(0), "this interrupt is not defined yet, it is availabe for custom functions.");
  EXPECT_EQ(screenRow(1), "you can define this interrupt by modifying interrupt vector table");
  EXPECT_EQ(screenRow(2), "refer to the list of supported interrupts and global memory table.");
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_TRUE(texts().empty()) << "nothing in the message window";
}

INSTANTIATE_TEST_SUITE_P(All, UndefinedInterrupts, ::testing::Values(0x03, 0x22, 0xFF),
                         [](const auto& info) { return "INT_" + std::to_string(info.param); });

// name becomes the test name suffix, code is the snippet before int 20h, and text is the exact
// message expected.
struct Refusal {
  const char* name;
  const char* code;
  const char* text;
};

class BiosRefusals : public Bios, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BiosRefusals, ShowTheTextStopTheRunAndFlagTheError) {
  ASSERT_TRUE(load(std::string(GetParam().code) + "\n int 20h"));
  // Stopped rather than Terminated shows the refusal halted the run before it reached int 20h.
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(), GetParam().text);
  EXPECT_TRUE(m.bERROR_REPORTED);
}

INSTANTIATE_TEST_SUITE_P(
    All, BiosRefusals,
    ::testing::Values(
        Refusal{"INT_13h_AH_05h", "mov ah, 5\n int 13h",
                "INT 13h, AH=05h   - not supported yet.\r\nrefer to the list of supported interrupts"},
        Refusal{"INT_15h_AH_88h", "mov ah, 88h\n int 15h",
                "INT 15h, AH=088h   - not supported yet.\r\nrefer to the list of supported interrupts.\r\n\r\nif you "
                "need int 21h, put h suffix to 21"},
        Refusal{"INT_16h_AH_10h", "mov ah, 10h\n int 16h",
                "INT 16h, AH=010h   - - not supported yet.\r\nrefer to the list of supported interrupts."},
        Refusal{"INT_1Ah_AH_02h", "mov ah, 2\n int 1Ah",
                "INT 1Ah, AH=02h   - not supported yet.\r\nrefer to the list of supported interrupts."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx::test
