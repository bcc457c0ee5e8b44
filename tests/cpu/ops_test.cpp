// Instruction families through doStep: the 80186 forms, repeats, the interrupt path and the
// BIOS trap, divide errors, ports through a temporary port file and the decode-fault messages.
// (Results and flags of the 8086 forms are checked against the chip by cpu_vectors.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "cpu/executor.h"
#include "cpu/flags_register.h"
#include "cpu/op_table.h"
#include "foundation/io_ports.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"
#include "recording_hooks.h"

namespace zx {
namespace {

class OpsTest : public ::testing::Test {
 protected:
  OpsTest() : sink_(messages) {
    m.setHooks(&hooks);
    Reset_CPU_State(m);
    m.CS = 0x1000;
    m.IP = 0x0100;
    m.SS = 0x2000;
    m.SP = 0x0100;
    m.DS = 0x3000;
    m.ES = 0x4000;
    hooks.clear();
  }
  void code(std::initializer_list<uint8_t> bytes) { code(std::vector<uint8_t>(bytes)); }
  void code(const std::vector<uint8_t>& bytes) {
    int32_t a = Machine::linear(m.CS, m.IP);
    for (uint8_t b : bytes) m.MEMORY[a++] = b;
  }
  // CF ZF SF OF PF AF as a text of digits, e.g. "010010".
  std::string arithmeticFlags() const {
    std::string f;
    for (Flag fl : {CF, ZF, SF, OF, PF, AF}) f += static_cast<char>('0' + m.getFlag(fl));
    return f;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) doStep(m);
  }
  uint16_t word(int16_t seg, uint16_t off) const {
    return static_cast<uint16_t>(m.mREAD_WORD(Machine::linear(seg, static_cast<int16_t>(off))));
  }
  uint16_t ip() const { return static_cast<uint16_t>(m.IP); }
  uint16_t sp() const { return static_cast<uint16_t>(m.SP); }
  bool called(const std::string& call) const {
    for (const auto& c : hooks.calls)
      if (c == call) return true;
    return false;
  }

  RecordingMessageSink messages;
  ScopedMessageSink sink_;
  Machine m;
  test::RecordingHooks hooks;
};

// ---- 80186 forms ------------------------------------------------------------------------------
TEST_F(OpsTest, PushaPushesTheOldSpAndPopaSkipsIt) {
  m.set_AX(0x1111);
  m.set_CX(0x2222);
  m.set_DX(0x3333);
  m.set_BX(0x4444);
  m.BP = 0x5555;
  m.SI = 0x6666;
  m.DI = 0x7777;
  code({0x60, 0x61});
  doStep(m);
  EXPECT_EQ(sp(), 0x00F0);
  const uint16_t want[8] = {0x1111, 0x2222, 0x3333, 0x4444, 0x0100, 0x5555, 0x6666, 0x7777};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(word(m.SS, 0xFE - 2 * i), want[i]) << i;
  m.mWRITE_WORD_VALUE(Machine::linear(m.SS, 0xF6), 0x0BAD);  // the saved SP is not loaded
  m.set_AX(0);
  m.DI = 0;
  doStep(m);
  EXPECT_EQ(sp(), 0x0100);
  EXPECT_EQ(static_cast<uint16_t>(m.get_AX()), 0x1111);
  EXPECT_EQ(static_cast<uint16_t>(m.DI), 0x7777);
}

TEST_F(OpsTest, PushImmediateForms) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t pushed;
    uint16_t length;
  } cases[] = {{{0x6A, 0x80}, 0xFF80, 2}, {{0x6A, 0x7F}, 0x007F, 2}, {{0x68, 0x34, 0x12}, 0x1234, 3}};
  for (const Case& c : cases) {
    m.IP = 0x0100;
    m.SP = 0x0100;
    code(c.bytes);
    doStep(m);
    EXPECT_EQ(word(m.SS, 0xFE), c.pushed);
    EXPECT_EQ(ip(), 0x0100 + c.length);
    EXPECT_EQ(sp(), 0x00FE);
  }
}

TEST_F(OpsTest, EnterBuildsFramesAndLeaveUndoesThem) {
  m.BP = 0x0200;
  code({0xC8, 0x08, 0x00, 0x00, 0xC9});
  doStep(m);
  EXPECT_EQ(word(m.SS, 0xFE), 0x0200);
  EXPECT_EQ(static_cast<uint16_t>(m.BP), 0x00FE);
  EXPECT_EQ(sp(), 0x00F6);
  EXPECT_EQ(ip(), 0x0104);
  doStep(m);
  EXPECT_EQ(sp(), 0x0100);
  EXPECT_EQ(static_cast<uint16_t>(m.BP), 0x0200);

  // Level 23h acts as 3: two words of the caller's frame are copied, then the new frame pointer.
  m.BP = 0x00C0;
  m.SP = 0x00A0;
  m.mWRITE_WORD_VALUE(Machine::linear(m.SS, 0xBE), 0x0AAA);
  m.mWRITE_WORD_VALUE(Machine::linear(m.SS, 0xBC), 0x0BBB);
  m.IP = 0x0200;
  code({0xC8, 0x04, 0x00, 0x23});
  setFLAGS_REGISTER(m, 0x0ED7);
  doStep(m);
  EXPECT_EQ(word(m.SS, 0x9E), 0x00C0);
  EXPECT_EQ(word(m.SS, 0x9C), 0x0AAA);
  EXPECT_EQ(word(m.SS, 0x9A), 0x0BBB);
  EXPECT_EQ(word(m.SS, 0x98), 0x009E);
  EXPECT_EQ(static_cast<uint16_t>(m.BP), 0x009E);
  EXPECT_EQ(sp(), 0x0094);
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0ED7) << "ENTER changes no flag";
}

TEST_F(OpsTest, ThreeOperandImul) {
  // 69h: IMUL AX, CX, 0004h with CX = 4000h overflows to 0.
  m.set_CX(0x4000);
  code({0x69, 0xC1, 0x04, 0x00});
  doStep(m);
  EXPECT_EQ(m.get_AX(), 0);
  EXPECT_EQ(m.getFlag(CF), 1);
  EXPECT_EQ(m.getFlag(OF), 1);
  EXPECT_EQ(ip(), 0x0104);
  // 6Bh with a memory operand and a displacement: IMUL DX, [BX+10h], -2.
  m.set_BX(0x0020);
  m.mWRITE_WORD_VALUE(Machine::linear(m.DS, 0x30), 100);
  code({0x6B, 0x57, 0x10, 0xFE});
  doStep(m);
  EXPECT_EQ(m.get_DX(), -200);
  EXPECT_EQ(m.getFlag(CF), 0);
  EXPECT_EQ(m.getFlag(OF), 0);
  EXPECT_EQ(ip(), 0x0108);
}

TEST_F(OpsTest, ImmediateCountShifts) {
  struct Case {
    uint8_t op, modrm, count;
    uint16_t before, after;
    int cf;
  } cases[] = {
      {0xC0, 0xF8, 31, 0x0080, 0x00FF, 1},    // SAR AL, 31
      {0xC0, 0xE0, 0, 0x0081, 0x0081, -1},    // SHL AL, 0: unchanged, flags unchanged
      {0xC0, 0xC0, 32, 0x0081, 0x0081, -1},   // ROL AL, 32: masked to 0
      {0xC1, 0xE0, 4, 0x1234, 0x2340, 1},     // SHL AX, 4
      {0xC1, 0xD8, 17, 0x8001, 0x8001, -1},   // RCR AX, 17: back where it was, CF too
  };
  for (const Case& c : cases) {
    m.IP = 0x0100;
    m.set_AX(static_cast<int16_t>(c.before));
    setFLAGS_REGISTER(m, 0x0000);
    code({c.op, c.modrm, c.count});
    hooks.clear();
    doStep(m);
    EXPECT_EQ(static_cast<uint16_t>(m.get_AX()), c.after) << int(c.modrm) << " " << int(c.count);
    EXPECT_EQ(ip(), 0x0103);
    if (c.cf >= 0) {
      EXPECT_EQ(m.getFlag(CF), c.cf);
    } else {
      EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0002);
    }
  }
}

// ---- repeats ----------------------------------------------------------------------------------
TEST_F(OpsTest, RepWithCxZeroEndsWithoutAnElementAndClearsThePrefixState) {
  m.SI = 0x10;
  m.DI = 0x20;
  code({0x26, 0xF3, 0xA4});
  steps(3);
  EXPECT_EQ(ip(), 0x0103);
  EXPECT_EQ(m.SI, 0x10);
  EXPECT_EQ(m.DI, 0x20);
  EXPECT_FALSE(m.bREP_PREFIX);
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
}

TEST_F(OpsTest, RepMovsbRunsOneElementPerStepAndAlternatesWithThePrefix) {
  const uint8_t src[3] = {0xAA, 0xBB, 0xCC};
  for (int i = 0; i < 3; ++i) m.MEMORY[Machine::linear(m.DS, 0x10) + i] = src[i];
  m.SI = 0x10;
  m.DI = 0x20;
  m.set_CX(3);
  code({0xF3, 0xA4});
  int calls = 0;
  std::vector<uint16_t> ips;
  while (ip() != 0x0102 && calls < 20) {
    doStep(m);
    ++calls;
    ips.push_back(ip());
  }
  EXPECT_EQ(calls, 2 * 3 + 2);
  EXPECT_EQ(ips[1], 0x0100) << "back on the prefix between elements";
  EXPECT_EQ(m.get_CX(), 0);
  EXPECT_EQ(m.SI, 0x13);
  EXPECT_EQ(m.DI, 0x23);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.MEMORY[Machine::linear(m.ES, 0x20) + i], src[i]);
}

TEST_F(OpsTest, OverrideBeforeOrAfterTheRepeatPrefixServesEveryElement) {
  for (bool overrideFirst : {true, false}) {
    m.IP = 0x0100;
    for (int i = 0; i < 4; ++i) m.MEMORY[Machine::linear(m.ES, 0x40) + i] = static_cast<uint8_t>(0x50 + i);
    m.SI = 0x40;
    m.DI = 0x80;
    m.set_CX(4);
    if (overrideFirst) {
      code({0x26, 0xF3, 0xA4});
    } else {
      code({0xF3, 0x26, 0xA4});
    }
    for (int guard = 0; guard < 40 && ip() != 0x0103; ++guard) doStep(m);
    EXPECT_EQ(m.get_CX(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.MEMORY[Machine::linear(m.ES, 0x80) + i], 0x50 + i) << overrideFirst;
    EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
  }
}

TEST_F(OpsTest, RepeCmpsbStopsAtTheFirstDifferenceAndRepneScasbAtTheMatch) {
  const char a[] = "abXde", b[] = "abcde";
  for (int i = 0; i < 5; ++i) {
    m.MEMORY[Machine::linear(m.DS, 0x10) + i] = static_cast<uint8_t>(a[i]);
    m.MEMORY[Machine::linear(m.ES, 0x10) + i] = static_cast<uint8_t>(b[i]);
  }
  m.SI = m.DI = 0x10;
  m.set_CX(5);
  code({0xF3, 0xA6});
  for (int guard = 0; guard < 40 && ip() != 0x0102; ++guard) doStep(m);
  EXPECT_EQ(m.getFlag(ZF), 0);
  EXPECT_EQ(m.get_CX(), 2);
  EXPECT_EQ(m.SI, 0x13);
  EXPECT_FALSE(m.bREP_PREFIX);

  m.IP = 0x0100;
  m.AL = 'c';
  m.DI = 0x10;
  m.set_CX(5);
  code({0xF2, 0xAE});
  for (int guard = 0; guard < 40 && ip() != 0x0102; ++guard) doStep(m);
  EXPECT_EQ(m.getFlag(ZF), 1);
  EXPECT_EQ(m.DI, 0x13);
  EXPECT_EQ(m.get_CX(), 2);
  EXPECT_FALSE(m.bREPNE_PREFIX);

  // Equal strings: CX compares, then the closing step compares nothing and ZF stays 1.
  m.IP = 0x0100;
  m.SI = m.DI = 0x10;
  m.set_CX(2);
  code({0xF3, 0xA6});
  for (int guard = 0; guard < 40 && ip() != 0x0102; ++guard) doStep(m);
  EXPECT_EQ(m.get_CX(), 0);
  EXPECT_EQ(m.getFlag(ZF), 1);
  EXPECT_EQ(m.SI, 0x12);
}

// Any number of segment-override and LOCK prefixes may sit between the repeat prefix and the
// string instruction: every element is copied, from the segment of the last override.
TEST_F(OpsTest, RepeatPrefixBeforeAnyNumberOfOtherPrefixesRepeatsEveryElement) {
  struct Case {
    const char* what;
    std::vector<uint8_t> prefixes;  // between F3h and A4h
  } cases[] = {
      {"none", {}},
      {"ES", {0x26}},
      {"CS CS DS ES", {0x2E, 0x2E, 0x3E, 0x26}},
      {"LOCK CS DS SS LOCK ES", {0xF0, 0x2E, 0x3E, 0x36, 0xF0, 0x26}},
      {"nine overrides", {0x2E, 0x3E, 0x2E, 0x3E, 0x2E, 0x3E, 0x2E, 0x3E, 0x26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t seg = c.prefixes.empty() ? 0x3000 : 0x4000;  // DS, or ES by the last override
    for (int i = 0; i < 0x3E; ++i) {
      m.MEMORY[Machine::linear(seg, 0x200) + i] = static_cast<uint8_t>(i + 1);
      m.MEMORY[Machine::linear(m.ES, 0x400) + i] = 0;
    }
    m.IP = 0x0100;
    m.SI = 0x200;
    m.DI = 0x400;
    m.set_CX(0x3E);
    std::vector<uint8_t> bytes{0xF3};
    bytes.insert(bytes.end(), c.prefixes.begin(), c.prefixes.end());
    bytes.push_back(0xA4);
    code(bytes);
    const uint16_t end = static_cast<uint16_t>(0x0100 + bytes.size());
    for (int guard = 0; guard < 2000 && ip() != end; ++guard) doStep(m);
    EXPECT_EQ(ip(), end);
    EXPECT_EQ(m.get_CX(), 0);
    EXPECT_EQ(m.SI, 0x200 + 0x3E);
    EXPECT_EQ(m.DI, 0x400 + 0x3E);
    for (int i = 0; i < 0x3E; ++i) ASSERT_EQ(m.MEMORY[Machine::linear(m.ES, 0x400) + i], i + 1) << i;
    EXPECT_FALSE(m.bREP_PREFIX || m.bSEGMENT_REPLACEMENT);
  }
}

// A repeat prefix in front of a non-string instruction is spent by it: the string instruction
// after it runs once and leaves CX alone, also when CX is 0.
TEST_F(OpsTest, RepeatPrefixBeforeANonStringInstructionIsSpentByIt) {
  struct Case {
    const char* what;
    uint8_t prefix;
    int16_t cx;
  } cases[] = {{"REP, CX = 5", 0xF3, 5}, {"REP, CX = 0", 0xF3, 0}, {"REPNE, CX = 5", 0xF2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m.IP = 0x0100;
    m.set_AX(0x10);
    m.set_CX(c.cx);
    m.SI = 0x10;
    m.DI = 0x20;
    m.MEMORY[Machine::linear(m.DS, 0x10)] = 0x77;
    m.MEMORY[Machine::linear(m.ES, 0x20)] = 0;
    code({c.prefix, 0x40, 0xA4});  // INC AX, MOVSB
    steps(2);
    EXPECT_EQ(m.get_AX(), 0x11);
    EXPECT_FALSE(m.bREP_PREFIX || m.bREPNE_PREFIX);
    doStep(m);
    EXPECT_EQ(ip(), 0x0103);
    EXPECT_EQ(m.get_CX(), c.cx);
    EXPECT_EQ(m.MEMORY[Machine::linear(m.ES, 0x20)], 0x77) << "one element";
    EXPECT_EQ(m.SI, 0x11);
  }

  // The override between them still waits for the first memory operand.
  m.IP = 0x0100;
  m.set_BX(0x30);
  m.MEMORY[Machine::linear(m.CS, 0x30)] = 0x34;
  m.MEMORY[Machine::linear(m.CS, 0x31)] = 0x12;
  code({0xF3, 0x2E, 0x40, 0x8B, 0x07, 0x8B, 0x0F});  // INC AX; MOV AX, [BX]; MOV CX, [BX]
  steps(4);
  EXPECT_EQ(m.get_AX(), 0x1234) << "CS:[BX]";
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
  doStep(m);
  EXPECT_EQ(m.get_CX(), 0) << "DS:[BX] again";
}

// A hardware interrupt entered after the prefix step runs its handler; the string instruction it
// returns to still repeats.
TEST_F(OpsTest, InterruptBetweenPrefixAndStringStepKeepsThePrefix) {
  m.set_CX(3);
  m.DI = 0x20;
  m.AL = 0x5A;
  m.setFlag(IF_, 1);
  code({0xF3, 0xAA});  // REP STOSB
  doStep(m);
  ASSERT_TRUE(m.bREP_PREFIX);
  // The entry as the services make it: FLAGS, CS, IP pushed, CS:IP from the vector.
  m.stackPUSH_PUBLIC(getFLAGS_REGISTER16(m));
  m.stackPUSH_PUBLIC(m.CS);
  m.stackPUSH_PUBLIC(m.IP);
  m.CS = 0x5000;
  m.IP = 0;
  for (uint8_t b : {0x90, 0x40, 0xCF}) m.MEMORY[Machine::linear(m.CS, m.IP++)] = b;  // NOP, INC AX, IRET
  m.IP = 0;
  steps(3);
  ASSERT_EQ(ip(), 0x0101);
  for (int guard = 0; guard < 40 && ip() != 0x0102; ++guard) doStep(m);
  EXPECT_EQ(m.get_CX(), 0);
  EXPECT_EQ(m.DI, 0x23);
}

// ---- interrupts and the BIOS trap ------------------------------------------------------------
TEST_F(OpsTest, IntPushesFlagsCsAndTheNextOffsetAndClearsIf) {
  m.mWRITE_WORD_VALUE(0x84, 0x1234);
  m.mWRITE_WORD_VALUE(0x86, 0x5678);
  m.setFlag(IF_, 1);
  const int16_t flags = getFLAGS_REGISTER16(m);
  code({0xCD, 0x21});
  doStep(m);
  EXPECT_EQ(ip(), 0x1234);
  EXPECT_EQ(static_cast<uint16_t>(m.CS), 0x5678);
  EXPECT_EQ(word(m.SS, 0xFE), static_cast<uint16_t>(flags));
  EXPECT_EQ(word(m.SS, 0xFC), 0x1000);
  EXPECT_EQ(word(m.SS, 0xFA), 0x0102);
  EXPECT_EQ(m.getFlag(IF_), 0);
  EXPECT_TRUE(called("disasm 579B4"));
}

TEST_F(OpsTest, ServiceTrapCallsTheDispatcherAndWaitsOnIt) {
  code({0xFF, 0xFF, 0xCD, 0x21});
  doStep(m);
  EXPECT_TRUE(called("int 21"));
  EXPECT_EQ(ip(), 0x0104);

  m.IP = 0x0100;
  hooks.serviceResult = ServiceResult::Waiting;
  doStep(m);
  EXPECT_EQ(ip(), 0x0100) << "a waiting service leaves IP on the trap";

  hooks.serviceResult = ServiceResult::Done;
  hooks.clear();
  code({0xFF, 0xFF, 0x90});
  doStep(m);
  EXPECT_FALSE(called("int 90"));
  EXPECT_EQ(ip(), 0x0103);
}

TEST_F(OpsTest, IretAppliesTheServiceResultOnceThenForgetsIt) {
  auto pushFrame = [&](uint16_t flags) {
    m.stackPUSH(static_cast<int16_t>(flags));
    m.stackPUSH(0x1000);
    m.stackPUSH(0x0100);
  };
  m.IP = 0x0100;
  code({0xCF});
  m.bSET_CF_ON_IRET = true;
  m.bCLEAR_ZF_ON_IRET = true;
  pushFrame(0x0042);  // ZF set, CF clear
  doStep(m);
  EXPECT_EQ(m.getFlag(CF), 1);
  EXPECT_EQ(m.getFlag(ZF), 0);
  EXPECT_FALSE(m.bSET_CF_ON_IRET || m.bCLEAR_CF_ON_IRET || m.bSET_ZF_ON_IRET || m.bCLEAR_ZF_ON_IRET);

  pushFrame(0x0042);  // an ordinary handler's IRET returns the FLAGS it pops
  doStep(m);
  EXPECT_EQ(m.getFlag(CF), 0);
  EXPECT_EQ(m.getFlag(ZF), 1);
}

TEST_F(OpsTest, CallIndirectReadsItsTargetBeforePushing) {
  // CALL SP: the target is SP before the push.
  code({0xFF, 0xD4});
  doStep(m);
  EXPECT_EQ(ip(), 0x0100);
  EXPECT_EQ(sp(), 0x00FE);
  EXPECT_EQ(word(m.SS, 0xFE), 0x0102);

  // CALL [BP-2]: the slot the push overwrites holds the target.
  m.IP = 0x0200;
  m.SP = 0x0100;
  m.BP = 0x0100;
  m.mWRITE_WORD_VALUE(Machine::linear(m.SS, 0xFE), 0x0300);
  code({0xFF, 0x56, 0xFE});
  doStep(m);
  EXPECT_EQ(ip(), 0x0300);
  EXPECT_EQ(word(m.SS, 0xFE), 0x0203);
}

TEST_F(OpsTest, DivideErrorsEnterInterruptZeroWithTheNextOffset) {
  m.mWRITE_WORD_VALUE(0, 0x0400);
  m.mWRITE_WORD_VALUE(2, 0x0000);
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t ax, dx, divisorReg;
  } cases[] = {
      {{0xF6, 0xF1}, 0x0100, 0, 0x0001},   // DIV CL: quotient 256
      {{0xF6, 0xF1}, 0x1234, 0, 0x0000},   // DIV CL by 0
      {{0xF6, 0xF9}, 0xFF80, 0, 0x00FF},   // IDIV CL: -128 / -1
      {{0xF7, 0xF1}, 0x0000, 0x0001, 1},   // DIV CX: 10000h / 1
      {{0xD4, 0x00}, 0x0012, 0, 0},        // AAM 0
  };
  for (const Case& c : cases) {
    m.CS = 0x1000;
    m.IP = 0x0100;
    m.SP = 0x0100;
    m.set_AX(static_cast<int16_t>(c.ax));
    m.set_DX(static_cast<int16_t>(c.dx));
    m.set_CX(static_cast<int16_t>(c.divisorReg));
    code(c.bytes);
    doStep(m);
    EXPECT_EQ(ip(), 0x0400) << int(c.bytes[0]) << " " << c.ax;
    EXPECT_EQ(m.CS, 0);
    EXPECT_EQ(word(m.SS, 0xFA), 0x0102);
    EXPECT_EQ(static_cast<uint16_t>(m.get_AX()), c.ax) << "no register changes";
  }
}

TEST_F(OpsTest, SignedDivideAcceptsTheMostNegativeQuotient) {
  m.set_AX(0x0080);
  m.CL = 0xFF;
  code({0xF6, 0xF9});
  doStep(m);
  EXPECT_EQ(m.AL, 0x80);
  EXPECT_EQ(m.AH, 0x00);
  EXPECT_EQ(ip(), 0x0102);
}

// ---- ports ----------------------------------------------------------------------------------
class PortsTest : public OpsTest {
 protected:
  PortsTest() { m.sPORT_FILE = path.string(); }
  zx::testing::TempFolder folder;
  const std::filesystem::path path = folder / "ports.io";
};

TEST_F(PortsTest, InAndOutGoThroughThePortFileAndOutRecordsTheOldValue) {
  WRITE_IO_BYTE(path, 0x60, 0x11);
  m.bSTEP_BACK_ENABLED = true;
  m.AL = 0x99;
  code({0xE6, 0x60});
  doStep(m);
  EXPECT_EQ(READ_IO_BYTE(path, 0x60), 0x99);
  EXPECT_TRUE(called("bout 60 11"));

  m.set_DX(static_cast<int16_t>(0xFFFF));
  m.set_AX(0x2211);
  m.IP = 0x0100;
  code({0xEF});
  doStep(m);
  EXPECT_EQ(READ_IO_BYTE(path, 0xFFFF), 0x11);
  EXPECT_EQ(READ_IO_BYTE(path, 0x10000), 0x22) << "no wrap to port 0";

  WRITE_IO_BYTE(path, 0x80, 0x34);
  WRITE_IO_BYTE(path, 0x81, 0x12);
  m.IP = 0x0100;
  code({0xE5, 0x80});
  doStep(m);
  EXPECT_EQ(static_cast<uint16_t>(m.get_AX()), 0x1234);

  WRITE_IO_BYTE(path, 0x8000, 0x5A);
  m.set_DX(static_cast<int16_t>(0x8000));
  m.IP = 0x0100;
  code({0xEC});
  doStep(m);
  EXPECT_EQ(m.AL, 0x5A);
}

TEST_F(PortsTest, InsAndOutsMoveOneElementAndRepeatCxTimes) {
  WRITE_IO_BYTE(path, 0x300, 0x77);
  m.set_DX(0x300);
  m.ES = 0x1234;
  m.DI = 0x0010;
  code({0x2E, 0x6C});  // a CS override does not move the destination
  steps(2);
  EXPECT_EQ(m.MEMORY[0x12350], 0x77);
  EXPECT_EQ(m.DI, 0x0011);
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);

  // REP OUTSB with CX = 3: three bytes, one per element step, then the repeat state is clear.
  for (int i = 0; i < 3; ++i) m.MEMORY[Machine::linear(m.DS, 0x50) + i] = static_cast<uint8_t>(0xA0 + i);
  m.SI = 0x50;
  m.set_CX(3);
  m.IP = 0x0100;
  code({0xF3, 0x6E});
  int calls = 0;
  for (; calls < 20 && ip() != 0x0102; ++calls) doStep(m);
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(READ_IO_BYTE(path, 0x300), 0xA2);
  EXPECT_EQ(m.get_CX(), 0);
  EXPECT_EQ(m.SI, 0x53);
  EXPECT_FALSE(m.bREP_PREFIX);

  // OUTSW after an ES override takes its word from ES:SI.
  m.mWRITE_WORD_VALUE(Machine::linear(m.ES, 0x60), 0x4321);
  m.SI = 0x60;
  m.IP = 0x0100;
  code({0x26, 0x6F});
  steps(2);
  EXPECT_EQ(static_cast<uint16_t>(READ_IO_WORD(path, 0x300)), 0x4321);
}

// ---- decode faults --------------------------------------------------------------------------
TEST_F(OpsTest, DecodeFaultsReportAndSkipOnlyOpcodeAndModRM) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {{0xC6, 0x4E, 0x10, 0x55}, "wrong C6 address on doStep()"},
      {{0xC7, 0x4E, 0x10, 0x55, 0x66}, "wrong C7 address on doStep()"},
      {{0x8C, 0xE0}, "wrong EA for [8C]"},
      {{0x8F, 0x4E, 0x10}, "8F /1    -   no such opcode in 8086 instruction set."},
      {{0xFE, 0x5E, 0x10}, "FE /3 - no such opcode in 8086 instruction set."},
  };
  for (const Case& c : cases) {
    m.IP = 0x0100;
    m.SP = 0x0100;
    m.bSEGMENT_REPLACEMENT = true;
    messages.entries.clear();
    code(c.bytes);
    hooks.clear();
    doStep(m);
    ASSERT_EQ(messages.texts().size(), 1u) << c.message;
    EXPECT_EQ(messages.texts()[0], c.message);
    EXPECT_EQ(ip(), 0x0102) << c.message;
    EXPECT_EQ(sp(), 0x0100) << c.message;
    EXPECT_TRUE(m.bSEGMENT_REPLACEMENT) << "the override is not used up: " << c.message;
    EXPECT_FALSE(called("stopAutoStep")) << "the run goes on: " << c.message;
  }
}

TEST_F(OpsTest, TwoByteConditionalJumps) {
  m.IP = 0x0200;
  m.setFlag(ZF, 1);
  code({0x0F, 0x84, 0x10, 0x00});
  doStep(m);
  EXPECT_EQ(ip(), 0x0214);
  m.IP = 0x0200;
  m.setFlag(SF, 1);
  m.setFlag(OF, 1);
  code({0x0F, 0x8C, 0x10, 0x00});
  doStep(m);
  EXPECT_EQ(ip(), 0x0204);
}


// Where the chip's flags differ from a step-by-step carry fold, the chip's are produced.
TEST_F(OpsTest, AdcSbbDaaDasAndAadGiveTheChipsResultAndFlags) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t ax;
    uint16_t flagsIn;  // FLAGS before (CF bit 0, AF bit 4)
    uint16_t axOut;
    const char* flags;  // CF ZF SF OF PF AF after
  } cases[] = {
      {"adc al,0Fh", {0x14, 0x0F}, 0x0000, 0x01, 0x0010, "000001"},
      {"adc al,7Fh", {0x14, 0x7F}, 0x0000, 0x01, 0x0080, "001101"},
      {"adc al,7Fh", {0x14, 0x7F}, 0x0080, 0x01, 0x0000, "110011"},
      {"adc al,FFh (group)", {0x80, 0xD0, 0xFF}, 0x0000, 0x01, 0x0000, "110011"},
      {"adc ax,7FFFh", {0x15, 0xFF, 0x7F}, 0x8000, 0x01, 0x0000, "110011"},
      {"adc ax,000Fh", {0x15, 0x0F, 0x00}, 0x0001, 0x01, 0x0011, "000011"},
      {"sbb al,FFh", {0x1C, 0xFF}, 0x0000, 0x01, 0x0000, "110011"},
      {"sbb al,0", {0x1C, 0x00}, 0x0080, 0x01, 0x007F, "000101"},
      {"sbb al,1", {0x1C, 0x01}, 0x0010, 0x01, 0x000E, "000001"},
      {"sbb al,0 (AF before)", {0x1C, 0x00}, 0x0005, 0x10, 0x0005, "000010"},
      {"sbb ax,FFFFh", {0x1D, 0xFF, 0xFF}, 0x0000, 0x01, 0x0000, "110011"},
      {"sbb ax,0", {0x1D, 0x00, 0x00}, 0x8000, 0x01, 0x7FFF, "000111"},
      {"sbb ax,8000h", {0x1D, 0x00, 0x80}, 0x0000, 0x00, 0x8000, "101110"},
      {"sbb ax,-1 (group)", {0x83, 0xD8, 0xFF}, 0x0000, 0x01, 0x0000, "110011"},
      {"daa FAh", {0x27}, 0x00FA, 0x00, 0x0060, "100011"},
      {"daa 9Ah, AF", {0x27}, 0x009A, 0x10, 0x00A0, "001011"},
      {"das A0h, AF", {0x2F}, 0x00A0, 0x10, 0x003A, "100011"},
      {"das FFh, AF CF", {0x2F}, 0x00FF, 0x11, 0x0099, "101011"},
      {"aad 80h", {0xD5, 0x80}, 0x0200, 0x00, 0x0000, "010010"},
  };
  for (const Case& c : cases) {
    m.IP = 0x0100;
    m.set_AX(static_cast<int16_t>(c.ax));
    setFLAGS_REGISTER(m, static_cast<int16_t>(c.flagsIn));
    code(c.bytes);
    doStep(m);
    EXPECT_EQ(static_cast<uint16_t>(m.get_AX()), c.axOut) << c.what;
    EXPECT_EQ(arithmeticFlags(), c.flags) << c.what;
    EXPECT_EQ(ip(), 0x0100 + c.bytes.size()) << c.what;
  }
}


TEST(OpTable, EveryInstructionByteHasAFamilyHandler) {
  // The executor's own bytes: prefixes, LOCK, HLT, WAIT, the flag instructions, the FPU escapes,
  // and the bytes that are no instruction.
  const std::vector<int> executors = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF4, 0x9B, 0xF5, 0xF8, 0xF9,
                                      0xFA, 0xFB, 0x9E, 0x9F, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD,
                                      0xDE, 0xDF, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0xD6, 0xF1};
  const auto& t = familyHandlers();
  for (int op = 0; op < 256; ++op) {
    const bool executorOwn = std::find(executors.begin(), executors.end(), op) != executors.end();
    if (op >= 0x62 && op <= 0x67) {
      EXPECT_EQ(t[op], nullptr) << std::hex << op;
    } else if (!executorOwn) {
      EXPECT_NE(t[op], nullptr) << std::hex << op;
    }
  }
}


// Kept on purpose: PUSH SP stores the SP from before the push (as later processors do).
TEST_F(OpsTest, PushSpStoresTheOldStackPointerInBothForms) {
  code({0x54, 0xFF, 0xF4, 0x5C});
  doStep(m);
  EXPECT_EQ(sp(), 0x00FE);
  EXPECT_EQ(word(m.SS, 0xFE), 0x0100);
  doStep(m);
  EXPECT_EQ(sp(), 0x00FC);
  EXPECT_EQ(word(m.SS, 0xFC), 0x00FE);
  m.mWRITE_WORD_VALUE(Machine::linear(m.SS, 0xFC), 0x1234);
  doStep(m);  // POP SP: SP is the popped word
  EXPECT_EQ(sp(), 0x1234);
  EXPECT_EQ(ip(), 0x0104);
}


// The ALU window's redraw failing is passed over: the instruction still stores its result, and
// nothing is reported.
TEST_F(OpsTest, AFailingAluWindowRedrawDoesNotStopTheInstruction) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t before, after;  // the word at DS:0040h
  } cases[] = {
      {"add [bx],al", {0x00, 0x07}, 0x1234, 0x1236},
      {"shl byte [bx],1", {0xD0, 0x27}, 0x1234, 0x1268},
      {"not byte [bx]", {0xF6, 0x17}, 0x1234, 0x12CB},
      {"inc word [bx]", {0xFF, 0x07}, 0x1234, 0x1235},
      {"adc word [bx],ax", {0x11, 0x07}, 0x1234, 0x1236},
  };
  m.bALU_WINDOW_VISIBLE = true;
  hooks.throwIn = "alu";
  for (const Case& c : cases) {
    m.IP = 0x0100;
    m.set_BX(0x0040);
    m.set_AX(0x0002);
    m.setFlag(CF, 0);
    m.mWRITE_WORD_VALUE(Machine::linear(m.DS, 0x40), static_cast<int16_t>(c.before));
    code(c.bytes);
    messages.entries.clear();
    hooks.clear();
    doStep(m);
    EXPECT_EQ(word(m.DS, 0x40), c.after) << c.what;
    EXPECT_TRUE(called("alu")) << c.what;
    EXPECT_TRUE(messages.texts().empty()) << c.what;
    EXPECT_FALSE(called("stopAutoStep")) << c.what;
    EXPECT_EQ(ip(), 0x0102) << c.what;
  }
}


// A repeat flag with no repeat prefix right before the opcode: one element, then the repeat and
// override state is clear. Only an opcode at linear 0 (no byte before it) is reported.
TEST_F(OpsTest, RepeatLookBackAtTheStartOfMemory) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // from linear 0; the string opcode is the last byte
    bool reported;
  } cases[] = {
      {"opcode at 0", {0xAA}, true},
      {"override at 0", {0x26, 0xAA}, false},
      {"lock at 0", {0xF0, 0xAA}, false},
  };
  for (const Case& c : cases) {
    m.CS = 0;
    m.ES = 0x4000;
    m.DI = 0x10;
    m.AL = 0x5A;
    m.set_CX(3);
    for (size_t i = 0; i < c.bytes.size(); ++i) m.MEMORY[i] = c.bytes[i];
    m.IP = static_cast<int16_t>(c.bytes.size() - 1);
    m.bREP_PREFIX = true;
    m.bSEGMENT_REPLACEMENT = true;
    messages.entries.clear();
    doStep(m);
    EXPECT_EQ(m.MEMORY[Machine::linear(m.ES, 0x10)], 0x5A) << c.what;
    EXPECT_EQ(m.DI, 0x11) << c.what;
    EXPECT_EQ(m.get_CX(), 2) << c.what;
    EXPECT_EQ(ip(), c.bytes.size()) << c.what;
    if (c.reported) {
      ASSERT_EQ(messages.texts().size(), 1u) << c.what;
      EXPECT_EQ(messages.texts()[0], "step_BACK_to_prefix: subscript out of range");
      EXPECT_TRUE(m.bREP_PREFIX) << "the flags stay as they are";
    } else {
      EXPECT_TRUE(messages.texts().empty()) << c.what;
      EXPECT_FALSE(m.bREP_PREFIX) << c.what;
      EXPECT_FALSE(m.bSEGMENT_REPLACEMENT) << c.what;
    }
  }
}


// OUTS records the old port value for step back; a failure there ends the instruction without a
// report, and the step still ends past the opcode.
TEST_F(PortsTest, OutsRecordsTheOldValueAndAFailureEndsItSilently) {
  struct Case {
    uint8_t op;
    const char* record;  // the step-back call, also the hook that fails in the second run
  } cases[] = {{0x6E, "bout 300 11"}, {0x6F, "wout 300 2211"}};
  for (const Case& c : cases) {
    for (bool failing : {false, true}) {
      SCOPED_TRACE(std::string(c.record) + (failing ? " failing" : ""));
      WRITE_IO_WORD(path, 0x300, 0x2211);
      m.mWRITE_WORD_VALUE(Machine::linear(m.DS, 0x50), 0x4433);
      m.set_DX(0x300);
      m.SI = 0x50;
      m.IP = 0x0100;
      m.bSTEP_BACK_ENABLED = true;
      code({c.op});
      messages.entries.clear();
      hooks.clear();
      hooks.throwIn = failing ? std::string(c.record).substr(0, 4) : "";
      doStep(m);
      EXPECT_TRUE(called(c.record));
      EXPECT_EQ(ip(), 0x0101);
      EXPECT_TRUE(messages.texts().empty());
      EXPECT_FALSE(called("stopAutoStep"));
      if (failing) {
        EXPECT_EQ(static_cast<uint16_t>(READ_IO_WORD(path, 0x300)), 0x2211) << "the rest is not done";
        EXPECT_EQ(m.SI, 0x50);
      } else {
        EXPECT_EQ(static_cast<uint16_t>(READ_IO_WORD(path, 0x300)), c.op == 0x6E ? 0x2233 : 0x4433);
        EXPECT_EQ(m.SI, c.op == 0x6E ? 0x51 : 0x52);
      }
    }
  }
}


// Flags the 8086 leaves undefined (the test vectors mask them) hold this machine's own values:
// unchanged, 0, or what the ALU step wrote.
TEST_F(OpsTest, FlagsThe8086LeavesUndefinedHoldThisMachinesValues) {
  constexpr uint16_t ALL = 0x08D5;  // CF PF AF ZF SF OF set
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t ax, cx, flagsIn, axOut;
    const char* flags;  // CF ZF SF OF PF AF after
  } cases[] = {
      {"and al,0Fh: AF unchanged", {0x24, 0x0F}, 0x003C, 0, ALL, 0x000C, "000011"},
      {"test al,80h: AF unchanged", {0xA8, 0x80}, 0x003C, 0, 0x0000, 0x003C, "010010"},
      {"xor ax,ax: AF unchanged", {0x31, 0xC0}, 0x1234, 0, ALL, 0x0000, "010011"},
      {"mul cl: SF ZF PF AF unchanged", {0xF6, 0xE1}, 0x0010, 0x000F, ALL, 0x00F0, "011011"},
      {"imul cl: SF ZF PF AF unchanged", {0xF6, 0xE9}, 0x00FF, 0x0080, 0x0000, 0x0080, "100100"},
      {"imul ax,cx,3: SF ZF PF AF unchanged", {0x6B, 0xC1, 0x03}, 0x0000, 0x0010, ALL, 0x0030, "011011"},
      {"div cl: no flag changes", {0xF6, 0xF1}, 0x0007, 0x0002, ALL, 0x0103, "111111"},
      {"shr al,cl (2): OF and AF unchanged", {0xD2, 0xE8}, 0x0081, 0x0002, ALL, 0x0020, "000101"},
      {"sar al,cl (2): OF and AF unchanged", {0xD2, 0xF8}, 0x0081, 0x0002, 0x0000, 0x00E0, "001000"},
      {"shl al,cl (2): OF from CF and bit 7", {0xD2, 0xE0}, 0x0020, 0x0002, ALL, 0x0080, "001101"},
      {"sal al,1 (reg 6) as shl", {0xD0, 0xF0}, 0x0081, 0, 0x0000, 0x0002, "100100"},
      {"shl al,1 (reg 4)", {0xD0, 0xE0}, 0x0081, 0, 0x0000, 0x0002, "100100"},
      {"aaa, no adjustment: ZF SF OF unchanged", {0x37}, 0x0035, 0, 0x08C5, 0x0005, "011110"},
      {"aaa, adjusted: ZF SF OF from AH + 1", {0x37}, 0x7F0A, 0, 0x0000, 0x8000, "101111"},
      {"aas, adjusted: ZF SF OF from AH - 1", {0x3F}, 0x0100, 0, 0x0010, 0x000A, "110011"},
      {"aam 0Ah: CF AF OF 0", {0xD4, 0x0A}, 0x003F, 0, ALL, 0x0603, "000010"},
      {"aad 0Ah: CF AF OF of the word addition", {0xD5, 0x0A}, 0x0109, 0, ALL, 0x0013, "000001"},
      {"daa: OF 0", {0x27}, 0x0012, 0, 0x0800, 0x0012, "000010"},
      {"das: OF 0", {0x2F}, 0x0012, 0, 0x0800, 0x0012, "000010"},
  };
  for (const Case& c : cases) {
    m.IP = 0x0100;
    m.set_AX(static_cast<int16_t>(c.ax));
    m.set_CX(static_cast<int16_t>(c.cx));
    setFLAGS_REGISTER(m, static_cast<int16_t>(c.flagsIn));
    code(c.bytes);
    doStep(m);
    EXPECT_EQ(static_cast<uint16_t>(m.get_AX()), c.axOut) << c.what;
    EXPECT_EQ(arithmeticFlags(), c.flags) << c.what;
    EXPECT_EQ(ip(), 0x0100 + c.bytes.size()) << c.what;
  }
}


// JMP short and near ask for the disassembly pane to be rebuilt at the new CS:IP, as the
// transfers that load CS:IP do; the conditional jumps, LOOP and CALL near do not.
TEST_F(OpsTest, WhichTransfersRebuildTheDisassemblyPane) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // at 1000h:0100h
    uint16_t ipOut;
    bool rebuilt;
  } cases[] = {
      {"jmp short", {0xEB, 0x10}, 0x0112, true},
      {"jmp near", {0xE9, 0x00, 0x01}, 0x0203, true},
      {"jz taken", {0x74, 0x10}, 0x0112, false},
      {"loop taken", {0xE2, 0x10}, 0x0112, false},
      {"call near", {0xE8, 0x00, 0x01}, 0x0203, false},
      {"ret", {0xC3}, 0x0300, true},
      {"int 3", {0xCC}, 0x0400, true},
  };
  m.mWRITE_WORD_VALUE(12, 0x0400);
  m.mWRITE_WORD_VALUE(14, 0x1000);
  for (const Case& c : cases) {
    m.IP = 0x0100;
    m.SP = 0x0100;
    m.mWRITE_WORD_VALUE(Machine::linear(m.SS, 0x100), 0x0300);
    m.setFlag(ZF, 1);
    m.set_CX(5);
    code(c.bytes);
    hooks.clear();
    doStep(m);
    EXPECT_EQ(ip(), c.ipOut) << c.what;
    const std::string at = test::RecordingHooks::hex(Machine::linear(m.CS, m.IP));
    EXPECT_EQ(called("disasm " + at), c.rebuilt) << c.what;
    EXPECT_EQ(called("select " + at + " FF0000"), c.rebuilt) << c.what;
  }
}


// INS and OUTS move DI or SI through the ALU with flag writing off: A holds the pointer, B the
// element size, C the moved pointer, and no flag changes.
TEST_F(PortsTest, InsAndOutsMoveTheirPointerThroughTheAluWithoutFlags) {
  struct Case {
    uint8_t op;
    bool df;
    uint16_t pointer, moved, size;
  } cases[] = {
      {0x6C, false, 0x0010, 0x0011, 1},  // INSB, DI up
      {0x6D, true, 0x0000, 0xFFFE, 2},   // INSW, DI down with wrap
      {0x6E, true, 0x0010, 0x000F, 1},   // OUTSB, SI down
      {0x6F, false, 0xFFFF, 0x0001, 2},  // OUTSW, SI up with wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.op));
    m.IP = 0x0100;
    m.set_DX(0x0300);
    const bool in = c.op <= 0x6D;
    (in ? m.DI : m.SI) = static_cast<int16_t>(c.pointer);
    setFLAGS_REGISTER(m, static_cast<int16_t>(c.df ? 0x0CD5 : 0x08D5));
    const int16_t flags = getFLAGS_REGISTER16(m);
    m.alu.bSET_FLAGS = true;
    code({c.op});
    doStep(m);
    EXPECT_EQ(static_cast<uint16_t>(in ? m.DI : m.SI), c.moved);
    EXPECT_EQ(m.alu.A, c.pointer);
    EXPECT_EQ(m.alu.B, c.size);
    EXPECT_EQ(m.alu.C, c.moved);
    EXPECT_FALSE(m.alu.bSET_FLAGS);
    EXPECT_EQ(getFLAGS_REGISTER16(m), flags);
    EXPECT_EQ(ip(), 0x0101);
  }
}


// Forms that do nothing and report nothing: only IP moves, by the length the text gives them.
TEST_F(OpsTest, SilentNoOperationForms) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t length;
  } cases[] = {
      {"F6 /1 with disp8", {0xF6, 0x4E, 0x10, 0x99}, 3},
      {"F7 /1 with disp16", {0xF7, 0x8E, 0x34, 0x12, 0x99, 0x99}, 4},
      {"8E /4 with disp8", {0x8E, 0x66, 0x10}, 2},
      {"8E /7 register", {0x8E, 0xF8}, 2},
      {"FF /7 direct address", {0xFF, 0x3E, 0x34, 0x12}, 3},
      {"FF FF not followed by CD", {0xFF, 0xFF, 0x90, 0x21}, 3},
  };
  for (const Case& c : cases) {
    m.IP = 0x0100;
    m.set_AX(0x1234);
    m.ES = 0x4000;
    setFLAGS_REGISTER(m, 0x08D5);
    code(c.bytes);
    messages.entries.clear();
    hooks.clear();
    m.bSEGMENT_REPLACEMENT = true;
    doStep(m);
    EXPECT_EQ(ip(), 0x0100 + c.length) << c.what;
    EXPECT_EQ(m.get_AX(), 0x1234) << c.what;
    EXPECT_EQ(m.ES, 0x4000) << c.what;
    EXPECT_EQ(getFLAGS_REGISTER16(m), 0x08D7) << c.what;
    EXPECT_TRUE(messages.texts().empty()) << c.what;
    EXPECT_FALSE(called("int 21")) << c.what;
    EXPECT_TRUE(hooks.calls.empty()) << c.what << ": " << (hooks.calls.empty() ? "" : hooks.calls[0]);
  }
}


// Every OUT form records the port's old value while step back is enabled, and only then.
TEST_F(PortsTest, OutRecordsTheOldValueOnlyWhileStepBackIsEnabled) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool enabled;
    const char* record;  // "" = none
  } cases[] = {
      {{0xE6, 0x40}, true, "bout 40 11"},
      {{0xE7, 0x40}, true, "wout 40 2211"},
      {{0xEE}, true, "bout 40 11"},
      {{0xEF}, true, "wout 40 2211"},
      {{0xE6, 0x40}, false, ""},
      {{0xEF}, false, ""},
      {{0x6F}, false, ""},
  };
  for (const Case& c : cases) {
    WRITE_IO_WORD(path, 0x40, 0x2211);
    m.set_DX(0x40);
    m.set_AX(0x4433);
    m.IP = 0x0100;
    m.bSTEP_BACK_ENABLED = c.enabled;
    code(c.bytes);
    hooks.clear();
    doStep(m);
    std::string got;
    for (const auto& call : hooks.calls)
      if (call.rfind("bout", 0) == 0 || call.rfind("wout", 0) == 0) got = call;
    EXPECT_EQ(got, c.record) << int(c.bytes[0]) << " " << c.enabled;
    EXPECT_EQ(ip(), 0x0100 + c.bytes.size());
    if (c.bytes[0] != 0x6F) {
      EXPECT_EQ(READ_IO_BYTE(path, 0x40), 0x33) << "AL is written after the record";
    }
  }
}

}  // namespace
}  // namespace zx
