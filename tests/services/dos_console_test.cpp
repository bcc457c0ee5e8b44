// INT 21h console, clock, vector, version and break-flag functions and program termination,
// through the processor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/io_ports.h"
#include "services/nasm_program.h"

namespace zx::test {
namespace {

using Stop = ServicesMachine::Stop;

class DosConsole : public ServicesProgramTest {
 protected:
  // Asserts that the run ended by termination and prints the last message if it did not.
  void runToEnd() { ASSERT_EQ(run(), Stop::Terminated) << lastMessage(); }
  // True when CS:IP sits on the trap slot of interrupt n in the BIOS segment. For example, n = 21h
  // gives offset 108h, where a waiting INT 21h is left.
  bool atTrapOf(uint8_t n) const {
    return static_cast<uint16_t>(m.CS) == BIOS_SEGMENT && static_cast<uint16_t>(m.IP) == n * 8;
  }
  // Keys are pressed as upper-case codes and Return ends the line. The services hand them back as
  // lower-case characters, so press('K') yields AL = 'k'.
  void typeLine(const std::string& letters) {
    for (char c : letters) press(std::toupper(static_cast<unsigned char>(c)));
    press(vk::RETURN);
  }
  // Offsets are 16-bit, so a read that starts near FFFFh wraps inside the program segment.
  std::string bytes(uint16_t off, int n) const {
    std::string t;
    for (int i = 0; i < n; ++i) t.push_back(static_cast<char>(progByte(static_cast<uint16_t>(off + i))));
    return t;
  }
};

TEST_F(DosConsole, CharacterInputWaitsEchoesAndReturnsTheCharacter) {
  ASSERT_TRUE(load("mov ah, 1\n int 21h\n int 20h"));
  // The run stops inside the service, waiting; the press lets the next run() finish the same INT
  // 21h.
  EXPECT_EQ(run(), Stop::WaitingForKey);
  EXPECT_TRUE(atTrapOf(0x21));
  press('K');
  runToEnd();
  EXPECT_EQ(m.AL, 'k');
  EXPECT_EQ(screenRow(0), "k");
}

TEST_F(DosConsole, StoppedConsoleWaitLeavesTheProgramWaitingAtItsInt) {
  ASSERT_TRUE(load("mov ax, 0100h\n int 21h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  // Cancelling the wait and stopping everything must not turn into a key: on resume AL is still 0,
  // nothing is echoed, and the service waits again.
  d.cancelInputWait();
  m.bSTOP_EVERYTHING = true;
  EXPECT_EQ(run(), Stop::WaitingForKey) << "resumed, it waits again instead of taking a made-up key";
  EXPECT_EQ(m.AL, 0);
  EXPECT_EQ(screenRow(0), "");
  press('B');
  runToEnd();
  EXPECT_EQ(m.AL, 'b');
}

TEST_F(DosConsole, CharacterOutputWritesDlAndCopiesItToAl) {
  ASSERT_TRUE(load("mov ah, 2\n mov dl, 'Z'\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(screenRow(0), "Z");
  EXPECT_EQ(m.AL, 'Z');
}

TEST_F(DosConsole, PrinterOutputWritesThePortAndCopiesDlToAl) {
  std::filesystem::create_directories(folder.devices_dir());
  const auto p = folder.devices_dir() / "printer";
  std::ofstream(p) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  ASSERT_TRUE(load("mov ah, 5\n mov dl, 'P'\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(READ_IO_BYTE(folder.port_file(), 0x82), 'P');
  EXPECT_EQ(m.AL, 'P');
}

TEST_F(DosConsole, DirectConsoleOutputAndInputWithoutWaiting) {
  ASSERT_TRUE(load("mov ah, 6\n mov dl, '#'\n int 21h\n mov dl, 0FFh\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(screenRow(0), "#");
  EXPECT_EQ(m.AL, 0);
  EXPECT_TRUE(zf());

  typeKey('m', 0x32);
  // XOR CX, CX sets ZF before the INT, so the clear ZF checked below can only come from the
  // service reporting a character.
  ASSERT_TRUE(load("mov ah, 6\n mov dl, 0FFh\n xor cx, cx\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.AL, 'm');
  EXPECT_FALSE(zf());
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
}

class NoEchoInput : public DosConsole, public ::testing::WithParamInterface<int> {};

// Functions 7 and 8 both wait, return the character in AL, keep AH as the function number, and
// echo nothing.
TEST_P(NoEchoInput, WaitsAndReturnsTheAsciiCodeWithoutEcho) {
  ASSERT_TRUE(load("mov ah, " + std::to_string(GetParam()) + "\n int 21h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  typeKey('r', 0x13);
  runToEnd();
  EXPECT_EQ(m.AL, 'r');
  EXPECT_EQ(m.AH, GetParam());
  EXPECT_EQ(screenRow(0), "");
}

INSTANTIATE_TEST_SUITE_P(All, NoEchoInput, ::testing::Values(7, 8),
                         [](const auto& info) { return "AH_0" + std::to_string(info.param) + "h"; });

TEST_F(DosConsole, DollarStringIsPrintedFromDsDx) {
  const char* text = "Hello, world$";
  // The string is written straight into memory at 9000:0010 (linear 90010h) before the program
  // loads.
  for (int i = 0; text[i]; ++i) m.MEMORY[0x90000 + 0x10 + i] = static_cast<uint8_t>(text[i]);
  ASSERT_TRUE(load("mov ax, 9000h\n mov ds, ax\n mov dx, 10h\n mov ah, 9\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(screenRow(0), "Hello, world");
  // AL ends as 24h, the code of the '$' terminator.
  EXPECT_EQ(m.AL, 0x24);
}

TEST_F(DosConsole, DollarStringOf2005CharactersIsPrintedAndOneOf2006IsRefused) {
  for (int i = 0; i < 2005; ++i) m.MEMORY[0x90000 + i] = 'x';
  m.MEMORY[0x90000 + 2005] = '$';
  ASSERT_TRUE(load("mov ax, 9000h\n mov ds, ax\n mov dx, 0\n mov ah, 9\n int 21h\n int 20h"));
  runToEnd();
  // All 2005 characters are accepted; row 0 shows only its first 80 because the output wraps onto
  // the following rows.
  EXPECT_EQ(screenRow(0), std::string(80, 'x'));

  d.clear_SCREEN();
  for (int r = 0; r < 25; ++r) d.setCursorPos(0, 0, 0);
  // Moving the '$' one byte further (2006 characters before it) makes the call refused, with the
  // message below and nothing printed.
  m.MEMORY[0x90000 + 2005] = 'x';
  m.MEMORY[0x90000 + 2006] = '$';
  ASSERT_TRUE(load("mov ax, 9000h\n mov ds, ax\n mov dx, 0\n mov ah, 9\n int 21h\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_EQ(lastMessage(),
            "INT 21h, AH=09h - \r\naddress: 90000\r\nbyte 24h not found after 2000 bytes.\r\n; correct example of "
            "INT 21h/9h:\r\nmov dx, offset msg\r\nmov ah, 9\r\nint 21h\r\nret\r\nmsg db \"Hello$\"");
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(screenRow(0), "") << "nothing printed";
}

TEST_F(DosConsole, DollarStringRunningPastTheEndOfMemoryIsRefused) {
  // FFFF:FFF0 is linear FFFF0h + FFF0h = 10FFE0h. The search for '$' would run past the end of
  // memory, so the call is refused and this address is named in the message.
  ASSERT_TRUE(load("mov ax, 0FFFFh\n mov ds, ax\n mov dx, 0FFF0h\n mov ah, 9\n int 21h\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  EXPECT_NE(lastMessage().find("address: 10FFE0"), std::string::npos) << lastMessage();
}

// Byte 0 is the maximum (5) and byte 1 receives the count. Only 4 characters are stored, followed
// by 0Dh, so the result is 05 04 'abcd' 0D; the 0EEh after it stays and the extra letters are not
// echoed.
TEST_F(DosConsole, BufferedInputFillsCountTextAndCarriageReturn) {
  ASSERT_TRUE(load("mov ah, 0Ah\n mov dx, buf\n int 21h\n int 20h\n buf: db 5, 0FFh, 0FFh, 0FFh, 0FFh, 0FFh, 0FFh, 0EEh"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  typeLine("abcdef");  // only max - 1 = 4 characters fit
  runToEnd();
  const uint16_t buf = static_cast<uint16_t>(m.get_DX());
  EXPECT_EQ(bytes(buf, 8), std::string("\x05\x04" "abcd\x0D\xEE", 8));
  EXPECT_EQ(m.AL, 0x0D);
  EXPECT_EQ(screenRow(0), "abcd");
}

// A maximum of 1 leaves room only for the carriage return, which lands at offset 2 with a count of
// 0.
TEST_F(DosConsole, BufferedInputOfSizeOneTakesNoCharacter) {
  ASSERT_TRUE(load("mov ah, 0Ah\n mov dx, buf\n int 21h\n int 20h\n buf: db 1, 0FFh, 0FFh, 0EEh"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  typeLine("xy");
  runToEnd();
  EXPECT_EQ(bytes(static_cast<uint16_t>(m.get_DX()), 4), std::string("\x01\x00\x0D\xEE", 4));
}

// A maximum of 0 returns at once without waiting for a key. Even the count byte is left unwritten,
// and AL is still 0Dh.
TEST_F(DosConsole, BufferedInputOfSizeZeroWritesNothingPastTheSizeByte) {
  ASSERT_TRUE(load("mov ah, 0Ah\n mov dx, buf\n int 21h\n int 20h\n buf: db 0, 0EEh, 0EEh"));
  runToEnd();
  EXPECT_EQ(bytes(static_cast<uint16_t>(m.get_DX()), 3), std::string("\x00\xEE\xEE", 3));
  EXPECT_EQ(m.AL, 0x0D);
}

// Ctrl+C during the line wait calls the break operation once and ends the wait.
TEST_F(DosConsole, CtrlCDuringALineInputReachesTheBreakOperation) {
  ASSERT_TRUE(load("mov ah, 0Ah\n mov dx, buf\n int 21h\n int 20h\n buf: db 5, 0, 0, 0, 0, 0, 0"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  press('C', CTRL_MASK);
  EXPECT_EQ(hooks.breaks, 1);
  EXPECT_FALSE(m.bWAITING_FOR_INPUT);
}

// The first result is copied to BL before INT 20h. The call gives 00h with an empty buffer and FFh
// once a key is queued.
TEST_F(DosConsole, KeyStatusReportsWhetherAKeyWaits) {
  ASSERT_TRUE(load("mov ah, 0Bh\n int 21h\n mov bl, al\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.BL, 0x00);
  typeKey('a', 0x1E);
  ASSERT_TRUE(load("mov ah, 0Bh\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.AL, 0xFF);
}

// AL = 0Ch is not an input function, so the keyboard buffer is only emptied and AX comes back
// unchanged.
TEST_F(DosConsole, FlushWithoutAnInputFunctionOnlyEmptiesTheBuffer) {
  typeKey('a', 0x1E);
  typeKey('b', 0x30);
  ASSERT_TRUE(load("mov ax, 0C0Ch\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
  EXPECT_EQ(ax(), 0x0C0C);
}

// The flush drops the queued 'a' before the line wait starts, but keys typed during the wait are
// kept. AH stays 0Ah.
TEST_F(DosConsole, FlushThenLineInputKeepsTheKeysTypedDuringTheWait) {
  typeKey('a', 0x1E);
  ASSERT_TRUE(load("mov ax, 0C0Ah\n mov dx, buf\n int 21h\n int 20h\n buf: db 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
  typeLine("hi");
  runToEnd();
  EXPECT_EQ(m.AH, 0x0A);
  EXPECT_EQ(bytes(static_cast<uint16_t>(m.get_DX()), 5), std::string("\x09\x02hi\x0D", 5));
}

TEST_F(DosConsole, FlushThenCharacterInputWaitsForANewKey) {
  typeKey('a', 0x1E);
  ASSERT_TRUE(load("mov ax, 0C01h\n int 21h\n int 20h"));
  EXPECT_EQ(run(), Stop::WaitingForKey);
  press('Q');
  runToEnd();
  // The result is AH = 01h, the function, and AL = 71h, a lower-case 'q' from the new key; the
  // flushed 'a' is gone.
  EXPECT_EQ(ax(), 0x0171);
}

// breaks ends at 1, so in this program only the AH=23h call reaches the break operation.
TEST_F(DosConsole, CtrlCFunctionCallsTheBreakOperation) {
  ASSERT_TRUE(load("mov ah, 23h\n int 21h\n mov ah, 0Dh\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(hooks.breaks, 1);
}

// Vector 60h lives at linear 60h * 4 = 180h: offset low byte first, then the segment. AX=3560h
// reads it back into ES:BX.
TEST_F(DosConsole, VectorsAreSetAndRead) {
  ASSERT_TRUE(load(
      "mov ax, 1234h\n mov ds, ax\n mov dx, 5678h\n mov ax, 2560h\n int 21h\n"
      "mov ax, 3560h\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(m.MEMORY[0x180], 0x78);
  EXPECT_EQ(m.MEMORY[0x181], 0x56);
  EXPECT_EQ(m.MEMORY[0x182], 0x34);
  EXPECT_EQ(m.MEMORY[0x183], 0x12);
  EXPECT_EQ(static_cast<uint16_t>(m.ES), 0x1234);
  EXPECT_EQ(bx(), 0x5678);
}

TEST_F(DosConsole, DateAndTimeComeFromTheHostClock) {
  s.localTime = [] {
    LocalTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 14;
    t.weekday = 1;
    t.hour = 17;
    t.minute = 42;
    t.second = 9;
    t.millisecond = 500;
    return t;
  };
  // The date is copied to SI, DI and BL before AH=2Ch overwrites CX, DX and AL.
  ASSERT_TRUE(load("mov ah, 2Ah\n int 21h\n mov si, cx\n mov di, dx\n mov bl, al\n mov ah, 2Ch\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(static_cast<uint16_t>(m.SI), 2026);
  // DX packs month and day, so month 12 and day 14 give 0C0Eh.
  EXPECT_EQ(static_cast<uint16_t>(m.DI), 0x0C0E);
  EXPECT_EQ(m.BL, 1);
  // CX packs hour and minute, so 17 and 42 give 112Ah. DL is hundredths of a second, so 500 ms
  // gives 50.
  EXPECT_EQ(cx(), 0x112A);
  EXPECT_EQ(m.DH, 9);
  EXPECT_EQ(m.DL, 50);
}

TEST_F(DosConsole, VersionIsFiveAndLeavesBlAndCx) {
  ASSERT_TRUE(load("mov bx, 1234h\n mov cx, 5678h\n mov ah, 30h\n int 21h\n int 20h"));
  runToEnd();
  // AL = 5 and AH = 0. BH becomes FFh while BL (34h) and CX keep their values.
  EXPECT_EQ(ax(), 0x0005);
  EXPECT_EQ(bx(), 0xFF34);
  EXPECT_EQ(cx(), 0x5678);
}

TEST_F(DosConsole, BreakFlagIsReadSetAndBootDriveIsA) {
  ASSERT_TRUE(load(
      "mov ax, 3300h\n int 21h\n mov bl, dl\n mov ax, 3301h\n mov dl, 0\n int 21h\n"
      "mov ax, 3300h\n mov dl, 77h\n int 21h\n mov bh, dl\n mov ax, 3305h\n int 21h\n mov cl, dl\n"
      "mov ax, 3307h\n mov dl, 55h\n int 21h\n int 20h"));
  runToEnd();
  // The reads are 1 after a reset and 0 after AX=3301h with DL = 0. AX=3305h gives drive 1, and
  // AX=3307h leaves DL at 55h.
  EXPECT_EQ(m.BL, 1) << "1 after a reset";
  EXPECT_EQ(m.BH, 0);
  EXPECT_EQ(m.byteBREAK_FLAG, 0);
  EXPECT_EQ(m.CL, 1);
  EXPECT_EQ(m.DL, 0x55) << "other AL values do nothing";
}

TEST_F(DosConsole, DiskSpaceIsFixedForDrivesUpTo26AndRefusedAbove) {
  ASSERT_TRUE(load("mov ah, 36h\n mov dl, 3\n int 21h\n int 20h"));
  runToEnd();
  // For drive 3 the four registers come back as fixed values, whatever the drive holds.
  EXPECT_EQ(ax(), 0x0012);
  EXPECT_EQ(bx(), 0x0200);
  EXPECT_EQ(cx(), 0x0200);
  EXPECT_EQ(dx(), 0xA000);

  // DL = 1Bh is drive 27, which is refused: AX = FFFFh and BX, CX and DX keep what the program put
  // there.
  ASSERT_TRUE(load("mov ah, 36h\n mov bx, 1111h\n mov cx, 2222h\n mov dx, 331Bh\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(ax(), 0xFFFF);
  EXPECT_EQ(bx(), 0x1111);
  EXPECT_EQ(cx(), 0x2222);
  EXPECT_EQ(dx(), 0x331B);
}

TEST_F(DosConsole, ReturnCodeOfTheLastProgramIsAlwaysZero) {
  // AL = FFh on entry, yet AX still comes back 0.
  ASSERT_TRUE(load("mov ax, 4DFFh\n int 21h\n int 20h"));
  runToEnd();
  EXPECT_EQ(ax(), 0);
}

class Terminations : public DosConsole, public ::testing::WithParamInterface<const char*> {};

// Each way of ending (AH=0, AH=4Ch, or a bare RET to the PSP) stops the machine exactly once and
// shows the return text.
TEST_P(Terminations, EndTheProgramAndStopTheRun) {
  ASSERT_TRUE(load(GetParam()));
  runToEnd();
  EXPECT_EQ(machineHooks.stops, 1);
  EXPECT_EQ(lastMessage(), "PROGRAM HAS RETURNED CONTROL\r\nTO THE OPERATING SYSTEM");
}

INSTANTIATE_TEST_SUITE_P(All, Terminations, ::testing::Values("mov ah, 0\n int 21h", "mov ax, 4C01h\n int 21h", "ret"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "AH_00h" : info.index == 1 ? "AH_4Ch" : "RET_to_PSP");
                         });

TEST_F(DosConsole, UnsupportedFunctionShowsItsNumberStopsAndFlags) {
  ASSERT_TRUE(load("mov ah, 4Eh\n int 21h\n int 20h"));
  EXPECT_EQ(run(), Stop::Stopped);
  // The function number is shown with three hex digits, as 04Eh.
  EXPECT_EQ(lastMessage(), "INT 21h, AH=04Eh  - not supported yet.\r\nrefer to the list of supported interrupts.");
  EXPECT_TRUE(m.bERROR_REPORTED);
}

}  // namespace
}  // namespace zx::test
