// The executor frame: fetch, prefixes, LOCK, WAIT, HLT, 0Fh, unknown opcodes, the flag
// instructions, the common exit, the error path and the processor reset.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "cpu/executor.h"
#include "cpu/flags_register.h"
#include "cpu/op_table.h"
#include "foundation/messages.h"
#include "recording_hooks.h"

namespace zx {
namespace {

using Calls = std::vector<std::string>;

// Recording hooks that can also act inside a step.
class ActingHooks : public test::RecordingHooks {
 public:
  // Runs after the recorded flag write, so a test can change the machine while a step is in
  // progress.
  std::function<void(Machine&, Flag)> onFlag;
  void flagWritten(Machine& m, Flag f) override {
    RecordingHooks::flagWritten(m, f);
    if (onFlag) onFlag(m, f);
  }
};

class ExecutorTest : public ::testing::Test {
 protected:
  // The sink is in place before the reset runs. The reset's hook calls are cleared, so each test
  // sees only its own calls. CS 0050h and IP 0100h put code at linear 0600h.
  ExecutorTest() : sink_(messages) {
    m.setHooks(&hooks);
    Reset_CPU_State(m);
    hooks.clear();
    m.CS = 0x0050;
    m.IP = 0x0100;
  }
  // Places bytes at CS:IP.
  void code(std::initializer_list<uint8_t> bytes) {
    // linear is the segment times 16 plus the offset.
    int32_t a = Machine::linear(m.CS, m.IP);
    for (uint8_t b : bytes) m.MEMORY[a++] = b;
  }
  RecordingMessageSink messages;
  ScopedMessageSink sink_;
  Machine m;
  ActingHooks hooks;
};

// Each override prefix is a step of its own: it advances IP by one and sets the pending segment
// name. A later prefix replaces the name set by an earlier one.
TEST_F(ExecutorTest, SegmentOverridePrefixesAreStepsOfTheirOwn) {
  code({0x26, 0x26, 0x3E, 0xF0, 0xF8});
  doStep(m);
  EXPECT_EQ(m.IP, 0x0101);
  EXPECT_TRUE(m.bSEGMENT_REPLACEMENT);
  EXPECT_EQ(m.sSEGMENT_REPLACEMENT_NAME, SegName::ES);
  doStep(m);
  doStep(m);
  EXPECT_EQ(m.IP, 0x0103);
  EXPECT_EQ(m.sSEGMENT_REPLACEMENT_NAME, SegName::DS) << "the last prefix wins";
  doStep(m);  // LOCK only moves IP
  doStep(m);  // CLC has no memory operand
  EXPECT_EQ(m.IP, 0x0105);
  EXPECT_TRUE(m.bSEGMENT_REPLACEMENT) << "instructions without a memory operand leave it pending";
  EXPECT_TRUE(messages.entries.empty());

  const struct {
    uint8_t byte;
    SegName name;
  } prefixes[] = {{0x26, SegName::ES}, {0x2E, SegName::CS}, {0x36, SegName::SS}, {0x3E, SegName::DS}};
  for (const auto& p : prefixes) {
    m.bSEGMENT_REPLACEMENT = false;
    code({p.byte});
    doStep(m);
    EXPECT_TRUE(m.bSEGMENT_REPLACEMENT);
    EXPECT_EQ(m.sSEGMENT_REPLACEMENT_NAME, p.name);
  }
}

// LOCK (F0h) leaves registers, flags and the override state as they were, and calls no hook.
TEST_F(ExecutorTest, LockChangesOnlyIp) {
  code({0xF0});
  m.set_AX(0x1234);
  const int16_t flags = getFLAGS_REGISTER16(m);
  doStep(m);
  EXPECT_EQ(m.IP, 0x0101);
  EXPECT_EQ(m.get_AX(), 0x1234);
  EXPECT_EQ(getFLAGS_REGISTER16(m), flags);
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
  EXPECT_TRUE(hooks.calls.empty());
}

// HLT sets bTERMINATED without moving IP. It posts the halted message, owned by the emulator, then
// stops auto-step and closes the virtual files, in that order.
TEST_F(ExecutorTest, HaltStaysOnItsByte) {
  code({0xF4});
  doStep(m);
  EXPECT_EQ(m.IP, 0x0100);
  EXPECT_TRUE(m.bTERMINATED);
  ASSERT_EQ(messages.texts(), Calls{"the emulator is halted."});
  EXPECT_EQ(messages.entries[0].owner, MessageOwner::emulator());
  EXPECT_EQ(hooks.calls, (Calls{"stopAutoStep", "CLOSE_ALL_VIRTUAL_FILES"}));
}

// WAIT (9Bh) sets the FPU-initialised flag and takes one byte.
TEST_F(ExecutorTest, WaitInitialisesTheFpuOnce) {
  code({0x9B});
  EXPECT_FALSE(m.bFPU_INITIALIZED);
  doStep(m);
  EXPECT_TRUE(m.bFPU_INITIALIZED);
  EXPECT_EQ(m.IP, 0x0101);
}

// Each of these bytes is skipped alone; the 00h after it is not consumed. The message names the
// byte in two hex digits, and auto-step is stopped.
TEST_F(ExecutorTest, UnknownOpcodesAreSkippedWithAMessage) {
  for (uint8_t b : {0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0xD6, 0xF1}) {
    SCOPED_TRACE(int(b));
    messages.entries.clear();
    hooks.clear();
    m.IP = 0x0100;
    code({b, 0x00});
    doStep(m);
    EXPECT_EQ(m.IP, 0x0101);
    // Room for two hex digits and the terminator.
    char name[3];
    std::snprintf(name, sizeof name, "%02X", b);
    ASSERT_EQ(messages.texts(),
              Calls{std::string("unknown opcode skipped: ") + name + "\r\nnot 8086 instruction - not supported yet."});
    EXPECT_EQ(hooks.calls, Calls{"stopAutoStep"});
  }
}

// A second byte outside 80h to 8Fh is not a jump: both bytes are skipped, and the message names
// the second byte.
TEST_F(ExecutorTest, TwoByteOpcodeOtherThanTheJumps) {
  code({0x0F, 0x05});
  doStep(m);
  EXPECT_EQ(m.IP, 0x0102);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text.substr(0, 26), "unknown opcode skipped: 05");
}

// 0F 84 is JZ with a 16-bit displacement: when ZF is set, 0204h + 0010h = 0214h; otherwise
// execution falls through to 0204h.
TEST_F(ExecutorTest, TwoByteConditionalJump) {
  ASSERT_TRUE(familyHandlers()[0x0F]);
  m.IP = 0x0200;
  code({0x0F, 0x84, 0x10, 0x00});
  m.setFlag(ZF, 1);
  doStep(m);
  EXPECT_EQ(m.IP, 0x0214);
  m.IP = 0x0200;
  m.setFlag(ZF, 0);
  doStep(m);
  EXPECT_EQ(m.IP, 0x0204);
  EXPECT_TRUE(messages.entries.empty());
}

// The override waits for the first instruction with a memory operand, across other steps.
TEST_F(ExecutorTest, OverrideWaitsForTheFirstMemoryOperand) {
  // CS 0050h makes CS:[BX] the linear address 0510h, and DS 1000h makes DS:[BX] 10010h.
  const auto& t = familyHandlers();
  ASSERT_TRUE(t[0x40] && t[0x8B]);
  m.DS = 0x1000;
  m.set_BX(0x0010);
  m.MEMORY[0x0500 + 0x0010] = 0x34;   // CS:[BX] (CS = 0050h)
  m.MEMORY[0x0501 + 0x0010] = 0x12;
  m.MEMORY[0x10000 + 0x0010] = 0x78;  // DS:[BX]
  m.MEMORY[0x10001 + 0x0010] = 0x56;
  code({0x2E, 0x40, 0x8B, 0x07, 0x8B, 0x0F});  // CS: / INC AX / MOV AX,[BX] / MOV CX,[BX]
  doStep(m);
  EXPECT_EQ(m.IP, 0x0101);
  doStep(m);
  EXPECT_EQ(m.get_AX(), 1);
  EXPECT_TRUE(m.bSEGMENT_REPLACEMENT) << "INC AX leaves the override pending";
  doStep(m);
  EXPECT_EQ(m.get_AX(), 0x1234) << "the MOV reads CS:[BX]";
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
  doStep(m);
  EXPECT_EQ(m.get_CX(), 0x5678) << "the next one is back to DS";
  EXPECT_EQ(m.IP, 0x0106);
}

TEST_F(ExecutorTest, LastOfSeveralPrefixesWins) {
  // Of the three prefixes, DS comes last, so the MOV reads 10020h and gets 11h.
  ASSERT_TRUE(familyHandlers()[0x8B]);
  m.DS = 0x1000;
  m.ES = 0x2000;
  m.set_BX(0x0020);
  m.MEMORY[0x10020] = 0x11;
  m.MEMORY[0x20020] = 0x22;
  code({0x26, 0x26, 0x3E, 0x8B, 0x07});
  for (int i = 0; i < 4; ++i) doStep(m);
  EXPECT_EQ(m.AL, 0x11);
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
  EXPECT_EQ(m.IP, 0x0105);
}

TEST_F(ExecutorTest, ShortJumpResyncsTheDisassemblyAtTheNewIp) {
  ASSERT_TRUE(familyHandlers()[0xEB]);
  // 0102h + 10h = 0112h, and linear 0500h + 0112h = 612h is where the disassembly is redrawn and
  // selected.
  code({0xEB, 0x10});
  doStep(m);
  EXPECT_EQ(m.IP, 0x0112);
  EXPECT_EQ(hooks.calls, (Calls{"disasm 612", "select 612 FF0000"}));
}

TEST_F(ExecutorTest, AServiceThatWaitsLeavesIpOnTheTrap) {
  ASSERT_TRUE(familyHandlers()[0xFF]);
  // FF FF is the trap into a service, here INT 16h; while the hook reports Waiting, IP stays on
  // the trap, and once it reports Done the step passes all four bytes.
  code({0xFF, 0xFF, 0xCD, 0x16});
  hooks.serviceResult = ServiceResult::Waiting;
  doStep(m);
  EXPECT_EQ(m.IP, 0x0100);
  EXPECT_EQ(hooks.calls, Calls{"int 16"});
  hooks.serviceResult = ServiceResult::Done;
  doStep(m);
  EXPECT_EQ(m.IP, 0x0104);
}

TEST_F(ExecutorTest, IpWrapsButFetchDoesNot) {
  m.CS = 0x1000;
  m.IP = static_cast<int16_t>(0xFFFF);
  code({0xF8});
  // IP FFFFh + 1 wraps to 0 without carrying into CS.
  doStep(m);
  EXPECT_EQ(m.IP, 0);
  EXPECT_EQ(m.CS, 0x1000);

  // The 0Fh at linear 1FFFFh is followed by 07h at linear 20000h, not by the 84h at 10000h where
  // IP wraps. 07h is not a jump, so it is reported, and IP ends at FFFFh + 2 = 0001h.
  m.IP = static_cast<int16_t>(0xFFFF);
  m.MEMORY[0x1FFFF] = 0x0F;
  m.MEMORY[0x20000] = 0x07;  // the second byte comes from the next linear address
  m.MEMORY[0x10000] = 0x84;
  doStep(m);
  EXPECT_EQ(m.IP, 1);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text.substr(0, 26), "unknown opcode skipped: 07");
}

// Bit 1 of FLAGS is always set. CMC (F5h) toggles CF, CLC (F8h) clears it and STC (F9h) sets it;
// CLI (FAh) clears IF, 0200h, so 0ED7h becomes 0CD7h, and STI (FBh) sets IF.
TEST_F(ExecutorTest, FlagInstructions) {
  struct Case {
    uint8_t op;
    uint16_t before, after;  // FLAGS words
  } const cases[] = {
      {0xF5, 0x0202, 0x0203}, {0xF5, 0x0203, 0x0202}, {0xF8, 0x0ED7, 0x0ED6}, {0xF9, 0x0002, 0x0003},
      {0xFA, 0x0ED7, 0x0CD7}, {0xFB, 0x0002, 0x0202},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.op));
    m.IP = 0x0100;
    setFLAGS_REGISTER(m, static_cast<int16_t>(c.before));
    m.set_AX(0x5555);
    code({c.op});
    doStep(m);
    EXPECT_EQ(getFLAGS_REGISTER16(m), static_cast<int16_t>(c.after));
    EXPECT_EQ(m.IP, 0x0101);
    EXPECT_EQ(m.get_AX(), 0x5555);
  }
  EXPECT_TRUE(messages.entries.empty());
}

TEST_F(ExecutorTest, LahfAndSahf) {
  // LAHF copies the low FLAGS byte, bit 1 included, into AH: 0001h gives 03h, and ZF with SF
  // (00C0h) gives C2h.
  setFLAGS_REGISTER(m, 0x0001);
  m.AL = 0x77;
  code({0x9F});
  doStep(m);
  EXPECT_EQ(m.AH, 0x03);
  EXPECT_EQ(m.AL, 0x77);
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0003);

  m.IP = 0x0100;
  setFLAGS_REGISTER(m, 0x00C0);
  doStep(m);
  EXPECT_EQ(m.AH, 0xC2);

  // SAHF takes CF PF AF ZF SF from AH and leaves OF, IF and DF.
  m.IP = 0x0100;
  setFLAGS_REGISTER(m, 0x0000);
  m.AH = 0xFF;
  code({0x9E});
  doStep(m);
  // AH FFh sets CF PF AF ZF SF (D5h); with the fixed bit 1 that is 00D7h.
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x00D7);
  EXPECT_EQ(m.IP, 0x0101);

  m.IP = 0x0100;
  setFLAGS_REGISTER(m, 0x0ED7);
  m.AH = 0x00;
  doStep(m);
  // OF, DF, IF and TF (0E00h) are kept, and only bit 1 survives among the low bits.
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0E02);

  m.IP = 0x0100;
  setFLAGS_REGISTER(m, 0x0000);
  m.AH = 0x2A;  // only bits 1, 3 and 5
  doStep(m);
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0002);
}

// With bFLAGS_OBSERVED set, STC's flag write reaches the hook, which asks to stop while the step
// runs; CF keeps its new value, but IP is not advanced.
TEST_F(ExecutorTest, AStopOrAWaitInsideTheStepLeavesIp) {
  m.bFLAGS_OBSERVED = true;
  hooks.onFlag = [](Machine& mm, Flag) { mm.bSTOP_EVERYTHING = true; };
  code({0xF9});
  doStep(m);
  EXPECT_EQ(m.IP, 0x0100);
  EXPECT_EQ(m.getFlag(CF), 1);

  hooks.onFlag = [](Machine& mm, Flag) { mm.bWAITING_FOR_INPUT = true; };
  doStep(m);
  EXPECT_EQ(m.IP, 0x0100);
  EXPECT_FALSE(m.bSTOP_EVERYTHING) << "each step starts with the stop request cleared";
  EXPECT_TRUE(m.bWAITING_FOR_INPUT) << "the wait's own flag stays for the step driver";

  // The wait is over: the same instruction runs to its end.
  hooks.onFlag = [](Machine& mm, Flag) { mm.bWAITING_FOR_INPUT = false; };
  // A stop request made before the step is cleared when the step starts, so IP advances; the
  // common exit also clears the two standard-device flags.
  m.bSTOP_EVERYTHING = true;
  m.bSTD_DEVICE_HANDLE = m.bSTD_DEVICE_WRITTEN = true;
  doStep(m);
  EXPECT_EQ(m.IP, 0x0101);
  EXPECT_FALSE(m.bSTD_DEVICE_HANDLE);
  EXPECT_FALSE(m.bSTD_DEVICE_WRITTEN);
}

TEST_F(ExecutorTest, AFaultInsideTheStepIsReportedAndTheStepEnds) {
  // throwIn makes the named hook throw. The unknown-opcode path calls stopAutoStep, whose failure
  // is reported after the skip message, and the error path calls stopAutoStep a second time.
  hooks.throwIn = "stopAutoStep";
  code({0x62});
  doStep(m);
  EXPECT_EQ(m.IP, 0x0101) << "the step still ends through the common exit";
  ASSERT_EQ(messages.entries.size(), 2u);
  EXPECT_EQ(messages.entries[1].text, "error on single step: overflow in stopautostep");
  EXPECT_EQ(messages.entries[1].owner, MessageOwner::emulator());
  EXPECT_EQ(hooks.calls, (Calls{"stopAutoStep", "stopAutoStep"}));

  // A fault in HLT's work: the step still ends early, IP on the HLT byte.
  messages.entries.clear();
  hooks.clear();
  // CLOSE_ALL_VIRTUAL_FILES runs after the halted message, so that message comes first, and IP
  // still stays on the HLT byte.
  hooks.throwIn = "CLOSE_ALL_VIRTUAL_FILES";
  m.IP = 0x0100;
  code({0xF4});
  doStep(m);
  EXPECT_EQ(m.IP, 0x0100);
  EXPECT_TRUE(m.bTERMINATED);
  EXPECT_EQ(messages.texts(),
            (Calls{"the emulator is halted.", "error on single step: overflow in close_all_virtual_files"}));
}

TEST_F(ExecutorTest, DisassembleAtCsIp) {
  m.CS = 0x1234;
  m.IP = 0x0010;
  // CS 1234h and IP 0010h give the linear address 12350h.
  disassemble_at_CS_IP(m);
  EXPECT_EQ(hooks.calls, (Calls{"disasm 12350", "select 12350 FF0000"}));
}

// From a cold start, before any reset, Ctrl-Break checking is on, as a reset leaves it.
TEST(MachineColdStart, CtrlBreakCheckingIsOnAsAfterAReset) {
  // A Machine fresh from its constructor already has byteBREAK_FLAG at 1, with no reset.
  const auto fresh = std::make_unique<Machine>();
  EXPECT_EQ(fresh->byteBREAK_FLAG, 1);
}

TEST_F(ExecutorTest, ResetValuesAndSideEffects) {
  m.set_AX(1); m.set_BX(2); m.set_CX(3); m.set_DX(4);
  m.SI = m.DI = m.BP = m.SP = m.DS = m.ES = m.SS = 5;
  m.CS = 7;
  m.IP = 9;
  m.bREP_PREFIX = m.bREPNE_PREFIX = m.bSEGMENT_REPLACEMENT = true;
  m.sSEGMENT_REPLACEMENT_NAME = SegName::SS;
  m.curByte = 0x4321;
  setFLAGS_REGISTER(m, 0x0ED7);
  m.bERROR_REPORTED = true;
  m.lMEM_FIRST_ADR = 0x9999;
  m.byteBREAK_FLAG = 0;
  m.lSELECTED_ADR = 10;
  m.lSELECTED_LAST_ADR = 20;
  m.bTERMINATED = true;
  m.bSTOP_EVERYTHING = true;
  m.MEMORY[0x1234] = 0x56;
  m.alu.A = 0x1111;
  m.bWAITING_FOR_INPUT = true;
  hooks.clear();

  // The reset zeroes the general, index, pointer and data-segment registers and IP, and sets CS to
  // 0050h, FLAGS to 0202h and lMEM_FIRST_ADR to 500h. It keeps the override name, curByte, memory,
  // the ALU and the run flags, and calls the hooks in the order checked below.
  Reset_CPU_State(m);
  EXPECT_FALSE(m.bWAITING_FOR_INPUT) << "a reset ends every wait";
  EXPECT_EQ(m.get_AX(), 0);
  EXPECT_EQ(m.get_BX(), 0);
  EXPECT_EQ(m.get_CX(), 0);
  EXPECT_EQ(m.get_DX(), 0);
  for (int16_t r : {m.SI, m.DI, m.BP, m.SP, m.DS, m.ES, m.SS, m.IP}) EXPECT_EQ(r, 0);
  EXPECT_EQ(m.CS, 0x0050);
  EXPECT_FALSE(m.bREP_PREFIX || m.bREPNE_PREFIX || m.bSEGMENT_REPLACEMENT);
  EXPECT_EQ(m.sSEGMENT_REPLACEMENT_NAME, SegName::SS) << "the override name stays";
  EXPECT_EQ(m.curByte, 0x4321) << "curByte stays";
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0202);
  EXPECT_FALSE(m.bERROR_REPORTED);
  EXPECT_EQ(m.lMEM_FIRST_ADR, 0x500);
  EXPECT_EQ(m.byteBREAK_FLAG, 1);
  EXPECT_EQ(m.lSELECTED_ADR, 0);
  EXPECT_EQ(m.lSELECTED_LAST_ADR, 0);
  EXPECT_TRUE(m.bTERMINATED) << "the run state is not the processor's";
  EXPECT_TRUE(m.bSTOP_EVERYTHING);
  EXPECT_EQ(m.MEMORY[0x1234], 0x56) << "memory is not touched";
  EXPECT_EQ(m.alu.A, 0x1111) << "nor the ALU";
  EXPECT_EQ(hooks.calls, (Calls{"cancelInputWait", "hideHardwareInterruptLabel", "ResetStepBackRecording",
                                "clear_disassembly_list", "set_DOS_FILE_SYSTEM_DEFAULTS", "reset_DOS_MEMORY_BLOCKS"}));
  // The step after it moves IP again.
  m.CS = 0x1000;
  // A NOP at the reset IP of 0 shows that stepping resumes normally after the reset.
  m.MEMORY[Machine::linear(m.CS, 0)] = 0x90;
  doStep(m);
  EXPECT_EQ(m.IP, 1);
}

// A failing step of the reset is passed over; the steps after it still run.
TEST_F(ExecutorTest, ResetGoesOnPastAFailingStep) {
  // Each hook throws in turn; the reset goes on, still resets every field, and posts no message.
  // Both FPU flags are set so that showFPU_STATE is among the calls.
  for (const char* failing : {"cancelInputWait", "hideHardwareInterruptLabel", "ResetStepBackRecording",
                              "clear_disassembly_list", "set_DOS_FILE_SYSTEM_DEFAULTS", "reset_DOS_MEMORY_BLOCKS",
                              "showFPU_STATE"}) {
    SCOPED_TRACE(failing);
    hooks.clear();
    hooks.throwIn = failing;
    m.bFRM_FPU_LOADED = m.bFPU_INITIALIZED = true;
    m.bERROR_REPORTED = true;
    m.lMEM_FIRST_ADR = 0x9999;
    m.byteBREAK_FLAG = 0;
    m.lSELECTED_ADR = m.lSELECTED_LAST_ADR = 10;
    Reset_CPU_State(m);
    EXPECT_EQ(hooks.calls, (Calls{"cancelInputWait", "hideHardwareInterruptLabel", "ResetStepBackRecording",
                                  "clear_disassembly_list", "set_DOS_FILE_SYSTEM_DEFAULTS", "reset_DOS_MEMORY_BLOCKS",
                                  "showFPU_STATE"}));
    EXPECT_FALSE(m.bERROR_REPORTED);
    EXPECT_EQ(m.lMEM_FIRST_ADR, 0x500);
    EXPECT_EQ(m.byteBREAK_FLAG, 1);
    EXPECT_EQ(m.lSELECTED_ADR, 0);
    EXPECT_EQ(m.lSELECTED_LAST_ADR, 0);
  }
  EXPECT_TRUE(messages.entries.empty());
}

// showFPU_STATE is called only when the FPU view is loaded and the FPU is initialised; the reset
// itself never changes bFPU_INITIALIZED.
TEST_F(ExecutorTest, ResetReinitialisesTheFpuOnlyWhenShownAndUsed) {
  const struct {
    bool loaded, initialised, expectShown;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    hooks.clear();
    m.bFRM_FPU_LOADED = c.loaded;
    m.bFPU_INITIALIZED = c.initialised;
    Reset_CPU_State(m);
    const bool shown = std::find(hooks.calls.begin(), hooks.calls.end(), "showFPU_STATE") != hooks.calls.end();
    EXPECT_EQ(shown, c.expectShown) << c.loaded << c.initialised;
    EXPECT_EQ(m.bFPU_INITIALIZED, c.initialised);
  }
}

// Bytes that two rows of the dispatch could claim go to the first: FCh/FDh are CLD/STD, 90h is
// NOP (not the exchange of AX with itself).
TEST_F(ExecutorTest, OverlappingBytesGoToTheFirstRow) {
  // CLD clears DF (0400h), so 0ED7h becomes 0AD7h, and STD sets it, so 0002h becomes 0402h; NOP
  // changes neither the flags nor AX.
  const struct {
    uint8_t op;
    uint16_t before, after;
  } cases[] = {{0xFC, 0x0ED7, 0x0AD7}, {0xFD, 0x0002, 0x0402}, {0x90, 0x0ED7, 0x0ED7}, {0x90, 0x0002, 0x0002}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.op));
    m.IP = 0x0100;
    setFLAGS_REGISTER(m, static_cast<int16_t>(c.before));
    m.set_AX(0x1234);
    code({c.op});
    doStep(m);
    EXPECT_EQ(getFLAGS_REGISTER16(m), static_cast<int16_t>(c.after));
    EXPECT_EQ(m.get_AX(), 0x1234);
    EXPECT_EQ(m.IP, 0x0101);
  }
  EXPECT_TRUE(messages.entries.empty());
}

// Every first byte, with assorted operand bytes, goes through the executor: no failure escapes a
// handler, no handler walks past the longest instruction, every flag cell holds 0 or 1, and only
// the bytes no 8086/80186 instruction starts with are reported as unknown.
TEST_F(ExecutorTest, EveryOpcodeRunsThroughTheFrame) {
  auto unknown = [](int b, uint8_t second) {
    // This mirrors the earlier tests: 0Fh counts as unknown unless the byte after it is a
    // conditional jump, 80h to 8Fh.
    return (b >= 0x62 && b <= 0x67) || b == 0xD6 || b == 0xF1 || (b == 0x0F && (second & 0xF0) != 0x80);
  };
  // A fixed seed keeps the operand bytes the same on every run.
  std::mt19937 rng(86);
  for (int b = 0; b < 256; ++b) {
    for (int variant = 0; variant < 8; ++variant) {
      SCOPED_TRACE(testing::Message() << "first byte " << std::hex << b << ", variant " << variant);
      Reset_CPU_State(m);
      // An HLT in an earlier variant sets bTERMINATED, and the reset keeps it, so it is cleared
      // here. With CX at 0 to 3, any repeated string instruction runs for only a few elements.
      m.bTERMINATED = false;
      m.SS = 0x2000;
      m.SP = static_cast<int16_t>(0xFFFE);
      m.DS = 0x3000;
      m.ES = 0x4000;
      m.set_CX(static_cast<int16_t>(rng() & 3));
      m.IP = 0x0100;
      const int32_t a = Machine::linear(m.CS, m.IP);
      m.MEMORY[a] = static_cast<uint8_t>(b);
      // Variant 0 has all operand bytes zero; the other variants draw them from the generator.
      for (int i = 1; i < 8; ++i) m.MEMORY[a + i] = variant == 0 ? 0 : static_cast<uint8_t>(rng());
      messages.entries.clear();
      doStep(m);
      EXPECT_GE(m.curByte, a);
      // curByte points at the last byte used, so a + 5 covers six bytes.
      EXPECT_LE(m.curByte, a + 5) << "no instruction is longer than six bytes";
      // Flags are kept as one cell each, and every cell must hold 0 or 1 after the step.
      for (int f = 0; f < FLAG_COUNT; ++f) EXPECT_TRUE(m.flags[f] == 0 || m.flags[f] == 1) << "flag " << f;
      bool reportedUnknown = false;
      for (const auto& e : messages.entries) {
        EXPECT_EQ(e.text.find("error on single step"), std::string::npos) << e.text;
        if (e.text.find("unknown opcode skipped") != std::string::npos) reportedUnknown = true;
      }
      EXPECT_EQ(reportedUnknown, unknown(b, m.MEMORY[a + 1]));
      // A second step runs from wherever the first one left IP, with the state it left.
      doStep(m);  // and whatever follows
    }
  }
}

}  // namespace
}  // namespace zx
