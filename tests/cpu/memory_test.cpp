// Emulated memory: limits, register pseudo-addresses, the write chain and its order, the stack.
#include <gtest/gtest.h>

#include <climits>

#include "cpu/executor.h"
#include "cpu/machine.h"
#include "foundation/messages.h"
#include "recording_hooks.h"

namespace zx {
namespace {

using test::RecordingHooks;
using Calls = std::vector<std::string>;

// sink_ is built from messages, so messages must be declared before it. Every test compares the
// call list of the RecordingHooks attached to m.
class MemoryTest : public ::testing::Test {
 protected:
  MemoryTest() : sink_(messages) { m.setHooks(&hooks); }
  RecordingMessageSink messages;
  ScopedMessageSink sink_;
  Machine m;
  RecordingHooks hooks;
};

// 0x10FFF1 (1114097) is the last byte that can be stored. One byte further the write stores
// nothing, reports the decimal address, stops auto-step and sets bERROR_REPORTED. Reads past the
// end, up to INT32_MAX, give 0.
TEST_F(MemoryTest, ByteLimits) {
  m.mWRITE_BYTE(0x10FFF1, 0xAB);
  EXPECT_EQ(m.MEMORY[0x10FFF1], 0xAB);
  EXPECT_EQ(m.mREAD_BYTE(0x10FFF1), 0xAB);
  EXPECT_TRUE(messages.entries.empty());
  EXPECT_FALSE(m.bERROR_REPORTED);

  m.mWRITE_BYTE(0x10FFF2, 0x11);
  ASSERT_EQ(messages.texts(), Calls{"OUT OF MEMORY: 1114098"});
  EXPECT_EQ(messages.entries[0].owner, MessageOwner::emulator());
  EXPECT_EQ(hooks.calls, Calls{"stopAutoStep"});
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(m.mREAD_BYTE(0x10FFF2), 0);
  EXPECT_EQ(m.mREAD_BYTE(INT32_MAX), 0);
}

// A word needs both of its bytes in range. At 0x10FFF1 the high byte would fall past the end, so
// the whole write is refused and the report names the start address. The byte read at the same
// address still works.
TEST_F(MemoryTest, WordLimits) {
  m.mWRITE_WORD(0x10FFF0, 0x34, 0x12);
  EXPECT_EQ(m.MEMORY[0x10FFF0], 0x34);
  EXPECT_EQ(m.MEMORY[0x10FFF1], 0x12);
  EXPECT_EQ(m.mREAD_WORD(0x10FFF0), 0x1234);
  EXPECT_TRUE(messages.entries.empty());

  m.MEMORY[0x10FFF1] = 0x77;
  m.mWRITE_WORD(0x10FFF1, 0x01, 0x02);
  EXPECT_EQ(messages.texts(), Calls{"OUT OF MEMORY: 1114097"});
  EXPECT_EQ(m.MEMORY[0x10FFF1], 0x77) << "neither byte is stored";
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(m.mREAD_WORD(0x10FFF1), 0) << "a word read at the last byte gives 0";
  EXPECT_EQ(m.mREAD_BYTE(0x10FFF1), 0x77);
}

// Bytes FE FF read little-endian are 0xFFFE, which is -2 as a signed word. -32768 is 0x8000,
// stored as low byte 00 and then high byte 80.
TEST_F(MemoryTest, WordReadIsSignedLittleEndian) {
  m.MEMORY[0x500] = 0xFE;
  m.MEMORY[0x501] = 0xFF;
  EXPECT_EQ(m.mREAD_WORD(0x500), -2);
  m.mWRITE_WORD_VALUE(0x600, -32768);
  EXPECT_EQ(m.MEMORY[0x600], 0x00);
  EXPECT_EQ(m.MEMORY[0x601], 0x80);
}

// Address a in -8..-1 is register number a + 8, but the byte and word tables differ, so -4 is AH
// as a byte and SP as a word. Each case uses a fresh Machine because a word write to AX would
// overwrite AL.
TEST_F(MemoryTest, PseudoAddressesReachTheRegisters) {
  struct Case {
    int32_t address;
    const char* byteReg;  // byte register at that address
    const char* wordReg;
  };
  // Byte registers AL CL DL BL AH CH DH BH, words AX CX DX BX SP BP SI DI at -8..-1.
  const Case cases[] = {{-8, "AL", "AX"}, {-7, "CL", "CX"}, {-6, "DL", "DX"}, {-5, "BL", "BX"},
                        {-4, "AH", "SP"}, {-3, "CH", "BP"}, {-2, "DH", "SI"}, {-1, "BH", "DI"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Machine r;
    r.setHooks(&hooks);
    hooks.clear();
    r.mWRITE_BYTE(c.address, 0x5A);
    EXPECT_EQ(r.get_BYTE_RegValue(c.address + 8), 0x5A);
    EXPECT_EQ(r.mREAD_BYTE(c.address), 0x5A);
    r.mWRITE_WORD(c.address, 0x34, 0x12);
    EXPECT_EQ(r.get_WORD_RegValue(c.address + 8), 0x1234);
    EXPECT_EQ(r.mREAD_WORD(c.address), 0x1234);
    EXPECT_TRUE(hooks.calls.empty()) << "register writes run no hook";
  }
  // The concrete mapping of the edge cases.
  m.mWRITE_WORD_VALUE(-4, 0x0102);
  EXPECT_EQ(m.SP, 0x0102);
  m.mWRITE_BYTE(-4, 0x99);
  EXPECT_EQ(m.AH, 0x99);
  m.BH = 0x42;
  m.DI = -3;
  EXPECT_EQ(m.mREAD_BYTE(-1), 0x42);
  EXPECT_EQ(m.mREAD_WORD(-1), -3);
}

// The memory view and the recording both cover every address here, yet a register write still
// calls no hook.
TEST_F(MemoryTest, RegisterWritesAreNotRecordedEvenWhileRecording) {
  m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
  m.lMEM_FIRST_ADR = INT32_MIN;
  m.lMEM_LAST_ADR = INT32_MAX;
  m.mWRITE_BYTE(-8, 1);
  m.mWRITE_WORD(-8, 1, 2);
  EXPECT_TRUE(hooks.calls.empty());
}

// Addresses below -8 and register numbers outside 0..7 are ignored: writes store nothing, reads
// give 0, and nothing is reported.
TEST_F(MemoryTest, AddressesBelowMinusEightAndBadRegisterNumbersAreHarmless) {
  Machine before;
  for (int32_t a : {-9, -100, INT32_MIN}) {
    m.mWRITE_BYTE(a, 0xFF);
    m.mWRITE_WORD(a, 0xFF, 0xFF);
    EXPECT_EQ(m.mREAD_BYTE(a), 0);
    EXPECT_EQ(m.mREAD_WORD(a), 0);
  }
  for (int32_t n : {8, 9, 255, -1, INT32_MAX}) {
    m.store_BYTE_RegValue(n, 0xFF);
    m.store_WORD_RegValue(n, -1);
    EXPECT_EQ(m.get_BYTE_RegValue(n), 0);
    EXPECT_EQ(m.get_WORD_RegValue(n), 0);
  }
  EXPECT_EQ(m.get_AX(), 0);
  EXPECT_EQ(m.get_BX(), 0);
  EXPECT_EQ(m.get_CX(), 0);
  EXPECT_EQ(m.get_DX(), 0);
  EXPECT_EQ(m.SP, 0);
  EXPECT_EQ(m.DI, 0);
  EXPECT_TRUE(hooks.calls.empty());
  EXPECT_TRUE(messages.entries.empty());
}

// 0xB8002 lies in the text page, the memory list, the disassembly range and the shown stack. The
// chain keeps the old byte, shows the screen, refreshes the cell, updates the list, rebuilds the
// disassembly from its first address and redraws the stack, in that order.
TEST_F(MemoryTest, ByteWriteChainRunsInOrder) {
  m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
  m.lVIDEO_PAGE_BASE = 0xB8000;
  m.lMEM_FIRST_ADR = 0xB8000;
  m.lMEM_LAST_ADR = 0xB8010;
  m.lDIS_FIRST_ADR = 0xB7FF0;
  m.lDIS_LAST_ADR = 0xB8004;
  m.bFRM_STACK_LOADED = true;
  m.lStackShownFrom = 0xB8002;
  m.lStackShownUntil = 0xB8002;
  m.MEMORY[0xB8002] = 0x11;
  m.mWRITE_BYTE(0xB8002, 0x41);
  EXPECT_EQ(hooks.calls, (Calls{"keep B8002=11", "show_if_not_visible", "screen B8002", "mem B8002=41",
                                "disasm B7FF0", "stack"}));
  EXPECT_EQ(m.MEMORY[0xB8002], 0x41);
}

// Both old bytes are kept for step back before either new byte is stored or shown.
TEST_F(MemoryTest, WordWriteChainLogsBothBytesBeforeStoring) {
  m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
  m.lMEM_FIRST_ADR = 0x700;
  m.lMEM_LAST_ADR = 0x7FF;
  m.MEMORY[0x700] = 0xAA;
  m.MEMORY[0x701] = 0xBB;
  m.mWRITE_WORD(0x700, 0x01, 0x02);
  EXPECT_EQ(hooks.calls, (Calls{"keep 700=AA", "keep 701=BB", "mem 700=1", "mem 701=2"}));
}

TEST_F(MemoryTest, NoHookRunsWithoutRecordingOrVisibleViews) {
  m.bFRM_STACK_LOADED = false;
  m.lStackShownFrom = 0;
  m.lStackShownUntil = MEMORY_SIZE;
  m.mWRITE_BYTE(0x1234, 1);
  m.mWRITE_WORD(0x1234, 1, 2);
  m.mWRITE_BYTE(0xB8000 - 2, 1);
  m.mWRITE_BYTE(0xB9000, 1);
  m.mWRITE_WORD(0xB8FFF + 1, 1, 1);
  EXPECT_TRUE(hooks.calls.empty());
}

// Text cells are two bytes, and each refresh names the byte address. A word at odd 0xB8001 touches
// two cells. At 0xB7FFF only the high byte lies in the page, and at 0xB8FFF only the low byte
// does. At 0xB7FFE neither byte lies in the page, so no show call is made either.
TEST_F(MemoryTest, TextScreenWordsRefreshEveryCellTheyChange) {
  m.lVIDEO_PAGE_BASE = 0xB8000;
  struct Case {
    int32_t address;
    Calls screen;
  } const cases[] = {
      {0xB8000, {"screen B8000"}},                    // one cell: character and attribute
      {0xB8001, {"screen B8001", "screen B8002"}},    // odd address: two cells
      {0xB7FFF, {"screen B8000"}},                    // only the high byte lies in the page
      {0xB8FFF, {"screen B8FFF"}},                    // only the low byte lies in the page
      {0xB7FFE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(RecordingHooks::hex(c.address));
    hooks.clear();
    m.mWRITE_WORD(c.address, 1, 2);
    Calls expected;
    if (!c.screen.empty()) expected.push_back("show_if_not_visible");
    expected.insert(expected.end(), c.screen.begin(), c.screen.end());
    EXPECT_EQ(hooks.calls, expected);
  }
}

// Only bytes in 0xA0000 to 0xA0000 + 63999 (0xAF9FF) are drawn. A word at 0x9FFFF draws only
// 0xA0000, and a word at 0xAF9FF draws only itself.
TEST_F(MemoryTest, GraphicsWordsDrawTheBytesInsideGraphicsMemory) {
  m.bGRAPHICS_MODE = true;
  m.lGRAPHICS_MEMORY_SIZE = 64000;
  m.mWRITE_BYTE(0xA0005, 1);
  EXPECT_EQ(hooks.calls, (Calls{"show_if_not_visible", "pixel A0005 one"}));
  hooks.clear();
  m.mWRITE_WORD(0xA0005, 1, 2);
  EXPECT_EQ(hooks.calls, (Calls{"show_if_not_visible", "pixel A0005 two"}));
  hooks.clear();
  m.mWRITE_WORD(0x9FFFF, 1, 2);
  EXPECT_EQ(hooks.calls, (Calls{"show_if_not_visible", "pixel A0000 one"}));
  hooks.clear();
  m.mWRITE_WORD(0xA0000 + 63999, 1, 2);
  EXPECT_EQ(hooks.calls, (Calls{"show_if_not_visible", "pixel AF9FF one"}));
  hooks.clear();
  m.mWRITE_BYTE(0xB8000, 1);  // the text page is not a view in graphics modes
  EXPECT_TRUE(hooks.calls.empty());
}

// Each view reports only the bytes inside its range. A word at 0x7FF shows only 0x800=2, and a
// word at 0x80F shows only 0x80F=3. A word at 0x8FF touches 0x900 and rebuilds the disassembly,
// while a byte at 0x8FF does not. A last address of -1 leaves a range empty.
TEST_F(MemoryTest, WordsAtTheEdgesOfTheDebuggerViews) {
  m.lMEM_FIRST_ADR = 0x800;
  m.lMEM_LAST_ADR = 0x80F;
  m.mWRITE_WORD(0x7FF, 1, 2);
  EXPECT_EQ(hooks.calls, (Calls{"mem 800=2"})) << "the high byte alone lies in the memory list";
  hooks.clear();
  m.mWRITE_WORD(0x80F, 3, 4);
  EXPECT_EQ(hooks.calls, (Calls{"mem 80F=3"}));

  hooks.clear();
  m.lMEM_LAST_ADR = -1;
  m.lDIS_FIRST_ADR = 0x900;
  m.lDIS_LAST_ADR = 0x910;
  m.mWRITE_WORD(0x8FF, 1, 2);
  EXPECT_EQ(hooks.calls, (Calls{"disasm 900"}));
  hooks.clear();
  m.mWRITE_BYTE(0x8FF, 1);
  EXPECT_TRUE(hooks.calls.empty());

  hooks.clear();
  m.lDIS_LAST_ADR = -1;
  m.bFRM_STACK_LOADED = true;
  m.lStackShownFrom = 0xA00;
  m.lStackShownUntil = 0xA10;
  m.mWRITE_WORD(0x9FF, 1, 2);
  EXPECT_EQ(hooks.calls, (Calls{"stack"}));
  hooks.clear();
  m.mWRITE_WORD(0xA11, 1, 2);
  EXPECT_TRUE(hooks.calls.empty());
}

// The hook fails at each memory-list call, yet both bytes are stored, the second list call and the
// stack redraw still run, and nothing is reported.
TEST_F(MemoryTest, AFailingViewDoesNotStopTheWrite) {
  m.lMEM_FIRST_ADR = 0;
  m.lMEM_LAST_ADR = 0xFFFF;
  m.bFRM_STACK_LOADED = true;
  m.lStackShownFrom = 0;
  m.lStackShownUntil = 0xFFFF;
  hooks.throwIn = "mem";
  m.mWRITE_WORD(0x100, 0x34, 0x12);
  EXPECT_EQ(m.mREAD_WORD(0x100), 0x1234);
  EXPECT_EQ(hooks.calls, (Calls{"mem 100=34", "mem 101=12", "stack"}));
  EXPECT_TRUE(messages.entries.empty());
}

// mCLEAR_RAM zeroes 0 through LAST_BYTE_ADDRESS without any hook, even though the memory list
// covers all of it.
TEST_F(MemoryTest, ClearRamRunsNoHook) {
  m.lMEM_FIRST_ADR = 0;
  m.lMEM_LAST_ADR = LAST_BYTE_ADDRESS;
  m.MEMORY[0] = 1;
  m.MEMORY[LAST_BYTE_ADDRESS] = 2;
  m.mCLEAR_RAM();
  EXPECT_EQ(m.MEMORY[0], 0);
  EXPECT_EQ(m.MEMORY[LAST_BYTE_ADDRESS], 0);
  EXPECT_TRUE(hooks.calls.empty());
}

// set_DX_AX splits a 32-bit value: 0x10000 gives DX = 1 and AX = 0. Register number 4 is SP as a
// word and AH as a byte.
TEST_F(MemoryTest, RegistersByName) {
  m.set_AX(-1);
  EXPECT_EQ(m.AL, 0xFF);
  EXPECT_EQ(m.AH, 0xFF);
  EXPECT_EQ(m.get_AX(), -1);
  m.set_DX_AX(-1);
  EXPECT_EQ(m.get_DX(), -1);
  EXPECT_EQ(m.get_AX(), -1);
  m.set_DX_AX(0x10000);
  EXPECT_EQ(m.get_DX(), 1);
  EXPECT_EQ(m.get_AX(), 0);
  m.store_WORD_RegValue(4, 0x1234);
  EXPECT_EQ(m.SP, 0x1234);
  m.store_BYTE_RegValue(4, 0x56);
  EXPECT_EQ(m.AH, 0x56);

  EXPECT_EQ(Machine::signExtend_BYTE(0x80), -128);
  EXPECT_EQ(Machine::signExtend_BYTE(0xFF), -1);
  EXPECT_EQ(Machine::signExtend_BYTE(0x7F), 127);
  EXPECT_EQ(Machine::to16bit_UNS(0xFF, 0xFF), 65535);
  EXPECT_EQ(Machine::to16bit_UNS(0x34, 0x12), 0x1234);
  m.sSEGMENT_REPLACEMENT_NAME = SegName::ES;
  m.bSEGMENT_REPLACEMENT = false;
  // The override name counts only while bSEGMENT_REPLACEMENT is set; otherwise the default is DS.
  EXPECT_EQ(m.get_SEGMENT_DISPLACEMENT(), SegName::DS);
  m.bSEGMENT_REPLACEMENT = true;
  EXPECT_EQ(m.get_SEGMENT_DISPLACEMENT(), SegName::ES);
}

// SP wraps within 16 bits (0 - 2 = 0xFFFE), and the linear address is SS * 16 + SP = 0x1FFFE.
TEST_F(MemoryTest, StackWrapsSpButNotTheLinearAddress) {
  m.SS = 0x1000;
  m.SP = 0;
  m.stackPUSH(0x1234);
  EXPECT_EQ(m.SP, static_cast<int16_t>(0xFFFE));
  EXPECT_EQ(m.mREAD_WORD(0x1FFFE), 0x1234);
  EXPECT_EQ(m.stackPOP(), 0x1234);
  EXPECT_EQ(m.SP, 0);

  m.SP = static_cast<int16_t>(0xFFFF);
  m.MEMORY[0x1FFFF] = 0x78;
  m.MEMORY[0x20000] = 0x56;
  // With SP = 0xFFFF the high byte comes from 0x20000, not from SS:0000, and SP ends at 0x10001
  // cut to 1.
  EXPECT_EQ(m.stackPOP(), 0x5678);
  EXPECT_EQ(m.SP, 1);

  m.SS = static_cast<int16_t>(0xFFFF);
  m.SP = static_cast<int16_t>(0xFFF0);
  // With SS = 0xFFFF and SP = 0xFFEE, the address is 0xFFFF0 + 0xFFEE, above the first megabyte.
  m.stackPUSH(0x0BCD);
  EXPECT_EQ(m.MEMORY[0xFFFF0 + 0xFFEE], 0xCD) << "above the first megabyte, no wrap";
  EXPECT_EQ(m.MEMORY[0xFFFF0 + 0xFFEF], 0x0B);
}

// With SS = 0 and SP = 0x100, the push writes 0xFE and 0xFF and logs both old zero bytes like any
// memory write.
TEST_F(MemoryTest, PushIsAnOrdinaryLoggedWrite) {
  m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
  m.SS = 0;
  m.SP = 0x100;
  m.stackPUSH(7);
  EXPECT_EQ(hooks.calls, (Calls{"keep FE=0", "keep FF=0"}));
}

}  // namespace
}  // namespace zx
