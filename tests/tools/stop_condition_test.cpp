// The stop condition that the step driver tests after every instruction.
#include <gtest/gtest.h>

#include "emulator/stop_condition.h"
#include "tools/tool_text.h"

namespace zx {
namespace {

struct StopHooks : MachineHooks {
  int stops = 0;
  void stopAutoStep(Machine&) override { ++stops; }
};

// Wires the condition to the tools' evaluator and address parser and counts onHit calls. Every
// test starts with these three callbacks set.
struct StopFixture : ::testing::Test {
  StopFixture() {
    m.setHooks(&hooks);
    c.evaluate = [](std::string_view t) { return tools::evalFull(t); };
    // Reduces a parsed address to its linear value. An unreadable text gives nullopt, which leaves
    // the condition inactive and marked (see UnreadableAddressIsInactiveNotZero).
    c.resolveAddress = [](const Machine& mm, std::string_view t) -> std::optional<int32_t> {
      const auto a = tools::parse_address(mm, t);
      if (!a) return std::nullopt;
      return a->linear;
    };
    // Hits are counted apart from the hooks so each case can check that both the hook and onHit
    // fire once on a hit.
    c.onHit = [this] { ++hits; };
  }
  Machine m;
  StopHooks hooks;
  StopCondition c;
  int hits = 0;
};

struct RegisterCase {
  const char* name;
  int comparison;
  const char* expression;
  uint16_t ax;
  bool hit;
};

class StopRegisterTest : public StopFixture, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(StopRegisterTest, ComparesSigned) {
  const RegisterCase& p = GetParam();
  c.operand = StopCondition::AX;
  c.comparison = p.comparison;
  c.setExpression(p.expression);
  m.set_AX(static_cast<int16_t>(p.ax));
  // A hit must reach both stopAutoStep and onHit exactly once, and a miss neither.
  EXPECT_EQ(c.checkCondition(m), p.hit);
  EXPECT_EQ(hooks.stops, p.hit ? 1 : 0);
  EXPECT_EQ(hits, p.hit ? 1 : 0);
}

// With AX = 0, the blank, unreadable and unknown-word expressions would equal 0 if read as 0. They
// never hit, so a text that does not evaluate makes the condition false.
INSTANTIATE_TEST_SUITE_P(
    Registers, StopRegisterTest,
    ::testing::Values(RegisterCase{"greater_7FFFh_8000h", StopCondition::GT, "7FFFh", 0x8000, false},
                      RegisterCase{"less_0_8000h", StopCondition::LT, "0", 0x8000, true},
                      RegisterCase{"less_0_FFFFh", StopCondition::LT, "0", 0xFFFF, true},
                      RegisterCase{"equal_0FFFFh", StopCondition::EQ, "0FFFFh", 0xFFFF, true},
                      RegisterCase{"not_equal", StopCondition::NE, "5", 5, false},
                      RegisterCase{"less_equal", StopCondition::LE, "5", 5, true},
                      RegisterCase{"greater_equal", StopCondition::GE, "6", 5, false},
                      RegisterCase{"blank_expression", StopCondition::EQ, "   ", 0, false},
                      RegisterCase{"unreadable_expression", StopCondition::EQ, "1/0", 0, false},
                      RegisterCase{"unknown_word", StopCondition::EQ, "xyz", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// "1/0" is marked as invalid, and a readable expression clears the mark. An empty text is not
// marked, though it never hits.
TEST_F(StopFixture, UnreadableExpressionIsMarked) {
  c.setExpression("1/0");
  EXPECT_TRUE(c.expressionInvalid());
  c.setExpression("0");
  EXPECT_FALSE(c.expressionInvalid());
  c.setExpression("");
  EXPECT_FALSE(c.expressionInvalid());
}

TEST_F(StopFixture, ByteAndWordAtAnAddress) {
  // 0100:0005 is 1000h + 5 = 1005h, the byte read by the address set below.
  m.MEMORY[0x1005] = 0xFF;
  c.operand = StopCondition::BYTE_AT;
  c.setAddress("0100:0005");
  // The byte FFh matches both "0FFh" and "-1".
  for (const char* e : {"0FFh", "-1"}) {
    c.setExpression(e);
    EXPECT_TRUE(c.checkCondition(m)) << e;
  }
  m.MEMORY[0x1005] = 0;
  c.setExpression("300");  // compared as 0
  EXPECT_TRUE(c.checkCondition(m));
  m.MEMORY[0x12345] = 0x34;
  m.MEMORY[0x12346] = 0x12;
  // The word is read low byte first: 34h at 12345h and 12h at 12346h make 1234h.
  c.operand = StopCondition::WORD_AT;
  c.setAddress("12345");
  c.setExpression("1234h");
  EXPECT_TRUE(c.checkCondition(m));
  // With DS = 0100h the base is 1000h, so the offset 1234h reads the word at 2234h.
  m.DS = 0x0100;
  m.MEMORY[0x1000 + 0x1234] = 0x34;
  m.MEMORY[0x1000 + 0x1235] = 0x12;
  c.setAddress("1234");  // an offset in DS
  EXPECT_TRUE(c.checkCondition(m));
}

TEST_F(StopFixture, UnreadableAddressIsInactiveNotZero) {
  c.operand = StopCondition::BYTE_AT;
  c.setExpression("0");
  // An unreadable segment, an address past the end and a number too large each give no stop and
  // set the address mark. None of them is read as address 0.
  for (const char* a : {"zz:0000", "10FFF2", "FFFFFFFF"}) {
    c.setAddress(a);
    EXPECT_FALSE(c.checkCondition(m)) << a;
    EXPECT_TRUE(c.addressInvalid()) << a;
  }
  EXPECT_EQ(hooks.stops, 0);
  // A readable address clears the mark, and the byte at 0 equals the expression 0.
  c.setAddress("0000:0000");
  EXPECT_TRUE(c.checkCondition(m));
  EXPECT_FALSE(c.addressInvalid());
}

TEST_F(StopFixture, FlagsAreOnlyRead) {
  // The condition is CF != 0, so it fails with CF cleared and hits once CF is set.
  c.operand = StopCondition::CARRY;
  c.comparison = StopCondition::NE;
  c.setExpression("0");
  m.setFlag(CF, 0);
  EXPECT_FALSE(c.checkCondition(m));
  m.setFlag(CF, 1);
  EXPECT_TRUE(c.checkCondition(m));
  EXPECT_EQ(m.getFlag(CF), 1) << "the condition never writes a flag";
  c.operand = StopCondition::ZERO;
  c.comparison = StopCondition::EQ;
  c.setExpression("1");
  m.setFlag(ZF, 1);
  EXPECT_TRUE(c.checkCondition(m));
  EXPECT_EQ(m.getFlag(ZF), 1);
}

}  // namespace
}  // namespace zx
