// The emulator window's core without Qt: memory pane, disassembly pane, register panel, run
// control and the function-key table.
#include <gtest/gtest.h>

#include "cpu/flags_register.h"
#include "foundation/virtual_keys.h"
#include "front_end_fixture.h"

namespace zx {
namespace {

using test::FrontEndFixture;

// Key codes handed to process_HotKey in the hot-key tests.
constexpr int F6 = 117, F7 = 118, F8 = 119;

// Mixing the fixture into the test class lets each TEST_F body reach m, front, view and emu
// directly.
class FrontEnd : public ::testing::Test, public FrontEndFixture {};

// ---- memory pane ------------------------------------------------------------------------------

TEST_F(FrontEnd, MemoryRowsShowAddressHexDecimalAndCharacterName) {
  // With CS at 0100h the address 1000h shows as 0100:0000; each row holds the five-digit address,
  // hex, three-digit decimal and a name, so 0Dh shows as CRET, and 21 rows end at 1000h + 20.
  m.CS = 0x0100;
  m.MEMORY[0x1000] = 0x41;
  m.MEMORY[0x1001] = 0x0D;
  front.memory.show_memory(0x1000);
  EXPECT_EQ(front.memory.rowText(0), " 01000: 41 065 A");
  EXPECT_EQ(front.memory.rowText(1), " 01001: 0D 013 CRET");
  EXPECT_EQ(front.memory.addressText(), "0100:0000");
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x1000);
  EXPECT_EQ(m.lMEM_LAST_ADR, 0x1000 + 20);
}

// 10FFE0h + 20 = 10FFF4h passes the last byte 10FFF1h, so nothing is drawn; 10FFDDh + 20 = 10FFF1h
// just fits.
TEST_F(FrontEnd, MemoryPanePastTheEndOfMemoryShowsOutOfMemory) {
  front.memory.show_memory(0x10FFE0);
  EXPECT_TRUE(front.memory.outOfMemory());
  EXPECT_EQ(front.memory.rowCount(), 0);
  front.memory.show_memory(0x10FFDD);
  EXPECT_FALSE(front.memory.outOfMemory());
  EXPECT_EQ(front.memory.rowAddress(20), 0x10FFF1);
  EXPECT_EQ(front.memory.rowText(20).substr(0, 8), " 10FFF1:");
}

// Hidden, the pane keeps its old first address; a selection at 2005h is still stored because it
// falls in the rows 2000h..2014h already shown.
TEST_F(FrontEnd, MemoryPaneDrawsNothingWhileTheWindowIsHidden) {
  front.memory.show_memory(0x2000);
  view.visible = false;
  front.memory.show_memory(0x3000);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x2000);
  front.memory.select_memory_yellow(0x2005, 0x2006, false);
  EXPECT_EQ(m.lSELECTED_ADR, 0x2005) << "a range is still stored when it lies in the shown rows";
}

// Row n shows 2000h + n: 2002h is only blue, 2004h lies in both ranges, 2005h only yellow and
// 2006h in neither.
TEST_F(FrontEnd, BytesInBothRangesAreGreen) {
  front.memory.show_memory(0x2000);
  front.memory.select_memory_blue(0x2002, 0x2004, true);
  front.memory.select_memory_yellow(0x2004, 0x2005, true);
  EXPECT_EQ(front.memory.rowMark(2), RowMark::Blue);
  EXPECT_EQ(front.memory.rowMark(4), RowMark::Both);
  EXPECT_EQ(front.memory.rowMark(5), RowMark::Yellow);
  EXPECT_EQ(front.memory.rowMark(6), RowMark::None);
  EXPECT_EQ(front.disassembly.addressText(), front.memory.addressText()) << "the disassembly box follows";
}

// The last argument decides whether a range outside the shown rows moves the pane; without it
// neither the pane nor the blue range changes.
TEST_F(FrontEnd, MarkingOutsideThePaneMovesItOnlyWhenAsked) {
  front.memory.show_memory(0x2000);
  front.memory.select_memory_blue(0x9000, 0x9001, false);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x2000);
  EXPECT_EQ(front.memory.blueFirst(), 0) << "range unchanged";
  front.memory.select_memory_blue(0x9000, 0x9001, true);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x9000);
  EXPECT_EQ(front.memory.rowMark(0), RowMark::Blue);
}

struct SplitCase {
  const char* name;
  int32_t address;
  int16_t cs;
  const char* text;
};
class LinearToSegOff : public ::testing::TestWithParam<SplitCase> {};
// Unlike the disassembly box, an offset of FFFFh is refused here: 16FFFh - 7000h = FFFFh, so it
// falls to the normal form 16FFh:000Fh; addresses below the CS base also take the normal form,
// 1234h as 0123:0004.
TEST_P(LinearToSegOff, Splits) {
  EXPECT_EQ(seg_off_text(linear_to_SEG_OFF(GetParam().address, GetParam().cs)), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(
    Addresses, LinearToSegOff,
    ::testing::Values(SplitCase{"offset_FFFF_falls_to_normal_form", 0x16FFF, 0x0700, "16FF:000F"},
                      SplitCase{"offset_FFFE_in_CS", 0x16FFE, 0x0700, "0700:FFFE"},
                      SplitCase{"zero", 0, 0x0700, "0000:0000"},
                      SplitCase{"below_CS", 0x1234, 0x0700, "0123:0004"},
                      SplitCase{"CS_base_itself", 0x7000, 0x0700, "0700:0000"}),
    [](const auto& i) { return std::string(i.param.name); });

// A bar value of 17003 moves the first row down three; a thumb at 0 leaves the pane and answers 2,
// after which 1 moves it up one; key 40 moves down one row, and key 38 at address 0 stays.
TEST_F(FrontEnd, ScrollBarMovesRelativelyAndJumpsBackFromItsEnds) {
  front.memory.show_memory(0x2000);
  EXPECT_EQ(front.memory.scrollChanged(17003), -1);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x2003);
  EXPECT_EQ(front.memory.scrollChanged(0), 2);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x2003) << "the pane stays when the thumb hits the top";
  EXPECT_EQ(front.memory.scrollChanged(1), -1);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x2002);
  front.memory.keyDown(40);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x2003);
  front.memory.show_memory(0);
  front.memory.keyDown(38);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0) << "no row before address 0";
}

// mouseDown takes the button and the row: button 1 on row 3 selects 7103h and the disassembly
// starts there; button 2 and row 21, past rows 0..20, change nothing.
TEST_F(FrontEnd, ClickSelectsTheByteAndFillsTheDisassemblyFromIt) {
  front.memory.show_memory(0x7100);
  front.memory.mouseDown(1, 3);
  EXPECT_EQ(m.lSELECTED_ADR, 0x7103);
  EXPECT_EQ(m.lDIS_FIRST_ADR, 0x7103);
  EXPECT_EQ(front.disassembly.selectedLine(), 0);
  front.memory.mouseDown(2, 5);
  EXPECT_EQ(m.lSELECTED_ADR, 0x7103) << "the right button is ignored";
  front.memory.mouseDown(1, 21);
  EXPECT_EQ(m.lSELECTED_ADR, 0x7103) << "below the last row";
}

// s, o and x are advanced by reference: 16 bytes from 0100:FFF8 reach linear 11008h, shown as
// 1100:0008, and after 32 bytes x has grown by 32 with s 1100h and o 0018h.
TEST(MemoryDump, RowsOfSixteenFollowTheSegmentAcrossOffsetFFFF) {
  Machine m;
  for (int i = 0; i < 32; ++i) m.MEMORY[0x1000 + 0xFFF8 + i] = static_cast<uint8_t>(0x41 + i % 16);
  int32_t s = 0x0100, o = 0xFFF8, x = 0x1000 + 0xFFF8;
  const std::string t = get_memory_dump_text(m, s, o, x, 32);
  EXPECT_EQ(t.substr(0, 11), "0100:FFF8  ");
  EXPECT_NE(t.find("\r\n1100:0008  "), std::string::npos);
  EXPECT_EQ(x, 0x1000 + 0xFFF8 + 32);
  EXPECT_EQ(s, 0x1100);
  EXPECT_EQ(o, 0x0018);

  for (int i = 0; i < 20; ++i) m.MEMORY[0x2000 + i] = static_cast<uint8_t>(0x41 + i);
  int32_t s2 = 0x0200, o2 = 0, x2 = 0x2000;
  const std::string u = get_memory_dump_text(m, s2, o2, x2, 20);
  // Eleven characters of address, 47 for sixteen bytes with a dash after the eighth, four blanks:
  // the characters start at column 62.
  EXPECT_EQ(u.substr(0, 62 + 16), "0200:0000  41 42 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50    ABCDEFGHIJKLMNOP");
  const size_t second = u.find("\r\n") + 2;
  // The four-byte row ends its bytes before column 59, so blanks fill up to column 62 where QRST
  // stands.
  EXPECT_EQ(u.substr(second + 59, 3 + 4), "   QRST") << "a short row is padded to the same column";
}

// A five-digit text is linear and gives its segment as the value over 16, B8000h to B800h; four
// digits alone, or a segment over 16 bits, give 0.
TEST(MemoryText, SegmentOfAnAddressText) {
  EXPECT_EQ(get_segment_from_text(" B800:0000 "), 0xB800);
  EXPECT_EQ(get_segment_from_text("B8000"), 0xB800);
  EXPECT_EQ(get_segment_from_text("1234"), 0);
  EXPECT_EQ(get_segment_from_text("FFFF:0"), 0xFFFF);
  EXPECT_EQ(get_segment_from_text("10000:0"), 0);
}

// ---- disassembly pane ---------------------------------------------------------------------------

TEST(DisassemblyFix, OnlyASignExtendedJumpTargetLosesItsFourF) {
  EXPECT_EQ(fix_327xo_dis_fix("JMP 0FFFF0123h"), "JMP 00123h");
  EXPECT_EQ(fix_327xo_dis_fix("jmp 0ffff0123h"), "jmp 0ffff0123h");
  EXPECT_EQ(fix_327xo_dis_fix("JMP 0FFFFh"), "JMP 0FFFFh") << "a jump to FFFFh itself keeps its target";
}

TEST_F(FrontEnd, AFillReadsThreeBytesPerRowAndShowsOneLineLessThanItsRows) {
  for (int i = 0; i < 100; ++i) m.MEMORY[0x3000 + i] = 0x90;
  front.disassembly.disassemble_FROM(0x3000);
  EXPECT_EQ(front.disassembly.bytesRead(), 61);
  EXPECT_EQ(m.lDIS_LAST_ADR, 0x3000 + 60);
  EXPECT_EQ(front.disassembly.lastLine(), 19) << "20 lines and the row \" ...\"";
  EXPECT_EQ(front.disassembly.lineText(0), "NOP");
  EXPECT_EQ(front.disassembly.csIpLine(), -1) << "a fresh fill marks nothing";
}

TEST_F(FrontEnd, ATallPaneReadsNoMoreThanTheBuffersHold) {
  view.rows = 300;
  for (int i = 0; i < 1000; ++i) m.MEMORY[0x3000 + i] = 0x90;
  front.disassembly.disassemble_FROM(0x3000);
  EXPECT_EQ(front.disassembly.bytesRead(), 201);
  EXPECT_EQ(m.lDIS_LAST_ADR, 0x3000 + 200) << "the code window names the last byte read";
  EXPECT_EQ(front.disassembly.lastLine(), 199);
  m.mWRITE_BYTE(0x3000 + 200, 0x40);
  EXPECT_EQ(front.disassembly.lineText(199), "NOP");
  m.mWRITE_BYTE(0x3000 + 199, 0x40);
  EXPECT_EQ(front.disassembly.lineText(199), "INC AX") << "a write into the code window refills it";
}

// Here an offset of FFFFh is kept: 16FFFh - 7000h = FFFFh shows as 0700:FFFF; with CS at 2000h,
// whose base lies above 12349h, the normal form 1234:0009 is used.
TEST_F(FrontEnd, DisassemblyBoxTakesCSWhenTheOffsetFitsIncludingFFFF) {
  m.CS = 0x0700;
  front.disassembly.disassemble_FROM(0x16FFF);
  EXPECT_EQ(front.disassembly.addressText(), "0700:FFFF");
  m.CS = 0x2000;
  front.disassembly.disassemble_FROM(0x12349);
  EXPECT_EQ(front.disassembly.addressText(), "1234:0009");
  front.disassembly.disassemble_FROM(0x10FFD0);
  EXPECT_TRUE(front.disassembly.outOfMemory());
  EXPECT_EQ(front.disassembly.lastLine(), 0);
}

TEST_F(FrontEnd, MarkingAnAddressInsideAnInstructionRefillsFromIt) {
  const uint8_t code[] = {0xB8, 0x34, 0x12, 0x90, 0x90, 0x90, 0x90, 0x90};
  for (int i = 0; i < 8; ++i) m.MEMORY[0x4000 + i] = code[i];
  front.disassembly.disassemble_FROM(0x4000);
  front.disassembly.selectDisassembledLine(0x4003, BAR_BLUE, true);
  EXPECT_EQ(m.lDIS_FIRST_ADR, 0x4000) << "a shown line: no refill";
  EXPECT_EQ(front.disassembly.csIpLine(), 1);
  EXPECT_EQ(front.memory.blueFirst(), 0x4003);
  EXPECT_EQ(front.memory.blueLast(), 0x4003);
  front.disassembly.selectDisassembledLine(0x4001, BAR_BLUE, false);
  EXPECT_EQ(m.lDIS_FIRST_ADR, 0x4001);
  EXPECT_EQ(front.disassembly.csIpLine(), 0);
}

TEST_F(FrontEnd, ClickOnALineSelectsItsBytesButNotTheDotsRow) {
  const uint8_t code[] = {0xB8, 0x34, 0x12, 0x90};
  for (int i = 0; i < 4; ++i) m.MEMORY[0x4000 + i] = code[i];
  front.disassembly.disassemble_FROM(0x4000);
  front.disassembly.mouseDown(0);
  EXPECT_EQ(front.disassembly.selectedLine(), 0);
  EXPECT_EQ(m.lSELECTED_ADR, 0x4000);
  EXPECT_EQ(m.lSELECTED_LAST_ADR, 0x4002);
  front.disassembly.mouseDown(front.disassembly.lastLine() + 1);
  EXPECT_EQ(front.disassembly.selectedLine(), 0) << "the \" ...\" row does nothing";
}

// ---- register panel -----------------------------------------------------------------------------

TEST_F(FrontEnd, AStepHighlightsExactlyTheRegistersItChanged) {
  // The first step changes only AL and IP, so only those boxes are lit; the second writes the same
  // 07h to AL, so AL is no longer lit while IP is.
  place({0xB0, 0x07, 0xB0, 0x07});  // MOV AL,7 twice
  front.run.cmdStep_Click();
  for (int b = 0; b < REGISTER_BOX_COUNT; ++b) {
    EXPECT_EQ(front.registers.highlighted(b), b == BOX_AL || b == BOX_IP) << registerBoxInfo(b).label;
  }
  EXPECT_EQ(front.registers.text(BOX_AL), "07");
  front.run.cmdStep_Click();
  EXPECT_FALSE(front.registers.highlighted(BOX_AL)) << "the same value again keeps the normal colours";
  EXPECT_TRUE(front.registers.highlighted(BOX_IP));
}

// Each setText stores into the machine at once: "7" becomes 7 and reads back as 07, FFFE in SP is
// -2 as a signed value, and an empty BL box stores 0 without touching BH.
TEST_F(FrontEnd, TypingIntoABoxStoresAtOnce) {
  front.registers.setText(BOX_AL, "7");
  EXPECT_EQ(m.AL, 7);
  EXPECT_TRUE(front.registers.highlighted(BOX_AL));
  front.registers.show_Registers();
  EXPECT_EQ(front.registers.text(BOX_AL), "07");
  front.registers.setText(BOX_SP, "FFFE");
  EXPECT_EQ(m.SP, -2);
  m.BH = 0x12;
  front.registers.setText(BOX_BL, "");
  EXPECT_EQ(m.BL, 0);
  EXPECT_EQ(m.BH, 0x12);
  front.registers.setText(BOX_DL, "x5");
  EXPECT_EQ(m.DL, 0) << "no leading hexadecimal digit";
}

TEST_F(FrontEnd, TypingCSOrIPMovesTheCurrentInstructionMark) {
  place({0x90, 0x90, 0x90, 0x90});
  EXPECT_EQ(front.disassembly.csIpLine(), 0);
  front.registers.setText(BOX_IP, "0102");
  EXPECT_EQ(front.disassembly.csIpLine(), 2);
  front.registers.setText(BOX_AL, "12");
  EXPECT_EQ(front.disassembly.csIpLine(), 2);
}

// ---- run control -------------------------------------------------------------------------------

TEST_F(FrontEnd, TimerTicksRunOneInstructionEachAndRunUntilStopsAtTheTarget) {
  // Each tick runs one instruction; INC AX is one byte, so three ticks reach 7103h with AX 3, and
  // the limit of 10 only ends a run that never stops.
  place({0x40, 0x40, 0x40, 0x40, 0x40, 0x40});  // INC AX x 6
  m.lSELECTED_ADR = 0x7103;
  front.run.mnuRunUntilSelected_Click();
  EXPECT_TRUE(front.run.timerEnabled());
  for (int i = 0; i < 10 && front.run.timerEnabled(); ++i) front.run.timerStep_Timer();
  EXPECT_EQ(csip(), 0x7103);
  EXPECT_EQ(m.get_AX(), 3);
  EXPECT_FALSE(front.run.runChecked());
  EXPECT_FALSE(emu.bRUN_UNTIL) << "the target is used once";
  front.run.mnuRun_Click();
  front.run.timerStep_Timer();
  EXPECT_EQ(m.get_AX(), 4) << "run again executes the instruction at the target";
}

// With deferTools set, steps check the condition each time but leave the register and variable
// windows behind; one flush shows the state after both steps, and with deferTools cleared a tick
// calls all three in order.
TEST_F(FrontEnd, DuringARunTheToolWindowsFollowAtTheWindowsPaceAndTheStopConditionEveryStep) {
  std::vector<std::string> calls;
  tools.registersShown = [&] { calls.push_back("registers AX=" + std::to_string(m.get_AX())); };
  tools.update_VAR_WINDOW = [&] { calls.push_back("variables"); };
  tools.checkCondition = [&] { calls.push_back("condition"); };
  place({0x40, 0x40, 0x40, 0x40});  // INC AX x 4
  calls.clear();
  view.deferTools = true;
  front.run.mnuRun_Click();
  front.run.timerStep_Timer();
  front.run.timerStep_Timer();
  EXPECT_EQ(calls, (std::vector<std::string>{"condition", "condition"}));
  EXPECT_GT(view.toolsBehind, 0);
  calls.clear();
  front.registers.flushToolWindows();
  EXPECT_EQ(calls, (std::vector<std::string>{"registers AX=2", "variables"})) << "two steps, one refresh";
  front.registers.flushToolWindows();
  EXPECT_EQ(calls.size(), 2u) << "nothing was left behind";
  calls.clear();
  view.deferTools = false;
  front.run.timerStep_Timer();
  EXPECT_EQ(calls, (std::vector<std::string>{"registers AX=3", "variables", "condition"})) << "at once, in the driver's order";
}

TEST_F(FrontEnd, RunUntilTheCurrentPositionDoesNothing) {
  place({0x40});
  // The target equals CS:IP 7100h, so no run starts and no target is kept.
  m.lSELECTED_ADR = 0x7100;
  front.run.mnuRunUntilSelected_Click();
  EXPECT_FALSE(front.run.runChecked());
  EXPECT_FALSE(emu.bRUN_UNTIL);
}

TEST_F(FrontEnd, SingleStepWhileRunningStopsWithoutStepping) {
  place({0x40, 0x40});
  front.run.mnuRun_Click();
  // Step during a run stops the run without executing, so IP stays at 0100h and Step is enabled
  // again.
  front.run.cmdStep_Click();
  EXPECT_FALSE(front.run.runChecked());
  EXPECT_EQ(m.IP, 0x0100);
  EXPECT_TRUE(front.run.stepEnabled());
}

TEST_F(FrontEnd, AfterHaltSingleStepOffersTheReload) {
  place({0xF4, 0x40});
  front.run.cmdStep_Click();
  EXPECT_TRUE(m.bTERMINATED);
  // The answer false refuses the reload; the halt message then appears once for the first step and
  // once more because the HLT runs again.
  prompter.answers = {false};
  front.run.cmdStep_Click();
  ASSERT_EQ(prompter.asked.size(), 1u);
  EXPECT_EQ(prompter.asked[0], "question: program terminated. reload:\r\n  prog.com ?");
  int halted = 0;
  for (const auto& t : messages.texts()) halted += t == "the emulator is halted.";
  EXPECT_EQ(halted, 2) << "No goes on from where the program stands: the HLT runs again";

  emu.sOpenedExecutable = "";
  m.bTERMINATED = true;
  front.run.cmdStep_Click();
  EXPECT_EQ(prompter.asked.size(), 1u) << "no program loaded: no question";
}

// 250 is taken and restarts the running timer; 0 and 1001 are refused, so 250 remains.
TEST_F(FrontEnd, StepDelayRestartsARunAndRefusesValuesOutOfRange) {
  front.run.mnuRun_Click();
  front.run.set_Step_Delay(250);
  EXPECT_EQ(front.run.stepDelay(), 250);
  EXPECT_TRUE(front.run.timerEnabled());
  EXPECT_EQ(front.run.stepDelayCaption(), "step delay: 250");
  front.run.set_Step_Delay(0);
  front.run.set_Step_Delay(1001);
  EXPECT_EQ(front.run.stepDelay(), 250);
}

TEST_F(FrontEnd, ConsoleInputWaitsWithoutBlockingAndTheKeyFinishesTheSameStep) {
  place({0xB4, 0x01, 0xCD, 0x21, 0x40});  // MOV AH,1 / INT 21h / INC AX
  front.run.cmdStep_Click();
  front.run.cmdStep_Click();
  // The third step runs the FF FF trap in the INT 21h stub at F000:0108h, which waits for a key
  // instead of blocking.
  front.run.cmdStep_Click();  // the BIOS trap: waits for a key
  EXPECT_TRUE(front.run.stepPending());
  EXPECT_TRUE(front.run.waitingForInput());
  EXPECT_FALSE(front.run.stepEnabled());
  const int32_t trap = csip();
  front.run.mnuRun_Click();
  front.run.timerStep_Timer();
  EXPECT_EQ(csip(), trap) << "no step starts while one waits";

  // The key lets the waiting step finish: the resume is scheduled through the view and resumeStep
  // completes it, AL taking 61h ('a') and CS:IP moving four bytes past the trap to the stub's
  // IRET.
  display.Form_KeyDown(KeyEvent{'A', 0, false});
  ASSERT_FALSE(view.resumes.empty());
  front.run.resumeStep();
  EXPECT_FALSE(front.run.stepPending());
  EXPECT_FALSE(front.run.waitingForInput());
  EXPECT_EQ(m.AL, 'a');
  EXPECT_EQ(csip(), trap + 4);
  EXPECT_EQ(front.registers.text(BOX_AL), "61");
}

TEST_F(FrontEnd, StopDuringAnInputWaitLeavesIPOnTheTrap) {
  place({0xB4, 0x01, 0xCD, 0x21});
  for (int i = 0; i < 3; ++i) front.run.cmdStep_Click();
  const int32_t trap = csip();
  // Stopping cancels the wait and leaves CS:IP on the trap, so the next step starts the same wait
  // again.
  front.run.cmdStopInput_Click();
  EXPECT_FALSE(front.run.stepPending());
  EXPECT_FALSE(front.run.waitingForInput());
  EXPECT_TRUE(front.run.stepEnabled());
  EXPECT_EQ(csip(), trap);
  front.run.cmdStep_Click();
  EXPECT_TRUE(front.run.waitingForInput()) << "the program waits again when resumed";
}

// ---- hot keys and step back ---------------------------------------------------------------------

TEST_F(FrontEnd, FunctionKeysAnswerTrueForTheirKeysWhateverRuns) {
  // process_HotKey answers true for these function keys whatever they do: Shift+F8 does nothing,
  // F8 steps one byte, and Ctrl+Alt+F8 sets a run until the selected 7103h; 'A' is not taken.
  place({0x40, 0x40, 0x40});
  EXPECT_TRUE(front.process_HotKey(F8, SHIFT_MASK));
  EXPECT_EQ(m.IP, 0x0100) << "Shift+F8 runs nothing";
  EXPECT_TRUE(front.process_HotKey(F8, 0));
  EXPECT_EQ(m.IP, 0x0101);
  EXPECT_TRUE(front.process_HotKey(F7, CTRL_MASK));
  m.lSELECTED_ADR = 0x7103;
  EXPECT_TRUE(front.process_HotKey(F8, CTRL_MASK | ALT_MASK));
  EXPECT_TRUE(emu.bRUN_UNTIL);
  // Ends the run just started so the later keys act on a stopped machine.
  front.run.stopAutoStep();
  EXPECT_FALSE(front.process_HotKey('A', 0));
  EXPECT_TRUE(front.process_HotKey(112, 0));
  EXPECT_TRUE(front.process_HotKey(122, 0));
}

TEST_F(FrontEnd, CtrlShiftF7SetsCSIPToTheSelectedPosition) {
  place({0x90, 0x90, 0x90, 0x90});
  m.bTERMINATED = true;
  m.lSELECTED_ADR = 0x7102;
  EXPECT_TRUE(front.process_HotKey(F7, CTRL_MASK | SHIFT_MASK));
  EXPECT_EQ(m.IP, 0x0102);
  EXPECT_EQ(m.CS, 0x0700);
  EXPECT_FALSE(m.bTERMINATED);
  EXPECT_EQ(front.disassembly.csIpLine(), 2);
}

TEST_F(FrontEnd, StepBackRestoresAndHighlightsTheRestoredRegisters) {
  // After MOV AL,5 and INC AX, AX is 6 and IP 0103h; stepping back restores AX 5 and IP 0102h,
  // lights exactly the boxes it changed and marks the line at 7102h.
  place({0xB0, 0x05, 0x40});
  EXPECT_FALSE(front.stepBackAvailable());
  front.run.cmdStep_Click();
  front.run.cmdStep_Click();
  EXPECT_TRUE(front.stepBackAvailable());
  EXPECT_TRUE(view.backEnabled);
  EXPECT_TRUE(front.process_HotKey(F6, 0));
  EXPECT_EQ(m.get_AX(), 5);
  EXPECT_EQ(m.IP, 0x0102);
  EXPECT_EQ(front.registers.text(BOX_AL), "05");
  EXPECT_TRUE(front.registers.highlighted(BOX_AL));
  EXPECT_TRUE(front.registers.highlighted(BOX_IP));
  EXPECT_FALSE(front.registers.highlighted(BOX_BL));
  EXPECT_EQ(front.disassembly.lineAddress(front.disassembly.csIpLine()), 0x7102);
}

}  // namespace
}  // namespace zx
