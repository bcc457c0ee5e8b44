// Signed readings at their boundaries (7Fh/80h, 7FFFh/8000h, FFFFh): the stop condition compares
// as signed 16-bit numbers, and the base converter shows the signed value of its hexadecimal text
// in the width of its mode.
#include <gtest/gtest.h>

#include "emulator/stop_condition.h"
#include "tools/base_converter.h"
#include "tools/tool_text.h"

namespace zx {
namespace {

// Counts the stopAutoStep calls the check makes when the condition holds, so each case can expect
// exactly one stop or none.
struct StopHooks : MachineHooks {
  int stops = 0;
  void stopAutoStep(Machine&) override { ++stops; }
};

// One case pairs AX, given as its raw 16-bit pattern, with a comparison, an expression text and
// whether the stop fires.
struct Compare {
  const char* name;
  int comparison;
  uint16_t ax;
  const char* expression;
  bool stops;
};
// Gives gtest the case name to print, instead of a byte dump of the struct, when a case fails.
void PrintTo(const Compare& c, std::ostream* os) { *os << c.name; }

class SignedCompare : public ::testing::TestWithParam<Compare> {};

TEST_P(SignedCompare, RegisterAgainstExpression) {
  const Compare& p = GetParam();
  Machine m;
  StopHooks hooks;
  m.setHooks(&hooks);
  StopCondition c;
  // Expressions go through the tools' own evaluator, so "7FFFh", "0FFFFh" and "-1" are read just
  // as the tool windows read them.
  c.evaluate = [](std::string_view t) { return tools::evalFull(t); };
  c.operand = StopCondition::AX;
  c.comparison = p.comparison;
  c.setExpression(p.expression);
  // Checks that the text parsed, so a failure points at the comparison and not at an unreadable
  // expression.
  ASSERT_FALSE(c.expressionInvalid());
  // The pattern passes through int16_t, so 8000h enters AX as -32768 and FFFFh as -1.
  m.set_AX(static_cast<int16_t>(p.ax));
  EXPECT_EQ(c.checkCondition(m), p.stops);
  EXPECT_EQ(hooks.stops, p.stops ? 1 : 0);
}

using S = StopCondition;
// The cases fail under an unsigned comparison: AX 8000h <= 0 holds, and 7FFFh >= 8000h holds. AX 0
// >= 0FFFFh holds too, so the expression 65535 is also taken as -1.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, SignedCompare,
    ::testing::Values(
        // AX = 8000h is -32768, the least of all values.
        Compare{"8000h_le_0", S::LE, 0x8000, "0", true}, Compare{"8000h_lt_0", S::LT, 0x8000, "0", true},
        Compare{"8000h_ge_0", S::GE, 0x8000, "0", false}, Compare{"8000h_gt_0", S::GT, 0x8000, "0", false},
        Compare{"8000h_le_7FFFh", S::LE, 0x8000, "7FFFh", true},
        Compare{"8000h_ge_7FFFh", S::GE, 0x8000, "7FFFh", false},
        Compare{"8000h_ge_8000h", S::GE, 0x8000, "8000h", true},
        Compare{"8000h_le_8000h", S::LE, 0x8000, "8000h", true},
        // AX = FFFFh is -1.
        Compare{"FFFFh_ge_0", S::GE, 0xFFFF, "0", false}, Compare{"FFFFh_gt_0", S::GT, 0xFFFF, "0", false},
        Compare{"FFFFh_le_0", S::LE, 0xFFFF, "0", true}, Compare{"FFFFh_lt_0", S::LT, 0xFFFF, "0", true},
        Compare{"FFFFh_ge_minus_1", S::GE, 0xFFFF, "-1", true},
        Compare{"FFFFh_le_minus_1", S::LE, 0xFFFF, "-1", true},
        Compare{"FFFFh_lt_minus_1", S::LT, 0xFFFF, "-1", false},
        // AX = 7FFFh is the greatest.
        Compare{"7FFFh_ge_8000h", S::GE, 0x7FFF, "8000h", true},
        Compare{"7FFFh_le_8000h", S::LE, 0x7FFF, "8000h", false},
        Compare{"7FFFh_ge_0", S::GE, 0x7FFF, "0", true}, Compare{"7FFFh_le_0", S::LE, 0x7FFF, "0", false},
        Compare{"0_ge_FFFFh", S::GE, 0x0000, "0FFFFh", true}, Compare{"0_le_FFFFh", S::LE, 0x0000, "0FFFFh", false},
        Compare{"0_le_0", S::LE, 0x0000, "0", true}, Compare{"0_ge_0", S::GE, 0x0000, "0", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One case is the hex text typed in 8- or 16-bit mode, with the signed and unsigned decimal texts
// the converter must then show.
struct Hex {
  const char* name;
  bool mode16;
  const char* hex;
  const char* sgn;
  const char* uns;
};
void PrintTo(const Hex& h, std::ostream* os) { *os << h.name; }

class ConverterSigned : public ::testing::TestWithParam<Hex> {};

TEST_P(ConverterSigned, HexTypedShowsItsSignedAndUnsignedValue) {
  const Hex& p = GetParam();
  tools::BaseConverter c;
  // The mode is set before the edit so the hex text is read in that width: 80 is -128 in 8 bits
  // but 0080h, 128, in 16 bits.
  c.setMode16(p.mode16);
  c.edit(p.mode16 ? tools::BaseConverter::HEX_16bit : tools::BaseConverter::HEX_8bit, p.hex);
  // Typing hex keeps the mode that was set. It does not widen or narrow it.
  EXPECT_EQ(c.mode16(), p.mode16);
  EXPECT_EQ(c.text(tools::BaseConverter::DecSigned), p.sgn);
  EXPECT_EQ(c.text(tools::BaseConverter::DecUnsigned), p.uns);
}

// The signed reading changes sign exactly at the top bit of the width: 7Fh/80h in 8 bits,
// 7FFFh/8000h in 16. So FF is -1 in 8 bits but 255 as 00FFh.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ConverterSigned,
    ::testing::Values(Hex{"8bit_00", false, "00", "0", "0"}, Hex{"8bit_7F", false, "7F", "127", "127"},
                      Hex{"8bit_80", false, "80", "-128", "128"}, Hex{"8bit_81", false, "81", "-127", "129"},
                      Hex{"8bit_FF", false, "FF", "-1", "255"}, Hex{"16bit_007F", true, "7F", "127", "127"},
                      Hex{"16bit_0080", true, "80", "128", "128"}, Hex{"16bit_00FF", true, "FF", "255", "255"},
                      Hex{"16bit_7FFF", true, "7FFF", "32767", "32767"},
                      Hex{"16bit_8000", true, "8000", "-32768", "32768"},
                      Hex{"16bit_FFFF", true, "FFFF", "-1", "65535"}),
    [](const auto& info) { return std::string(info.param.name); });

// A signed decimal typed in 8 bits comes back as the same byte, at the boundaries too.
TEST(ConverterSignedTyped, SignedDecimalToHexAndBack) {
  // One case is a signed decimal text, the hex it must produce and the mode the converter must end
  // in.
  struct Case {
    const char* typed;
    const char* hex;
    bool mode16;
  };
  // Typing 128 stays in 8 bits and shows 80h, the same byte as -128. Typing -129 fits no byte, so
  // the converter moves to 16 bits: 65536 - 129 = FF7Fh.
  for (const Case& k : {Case{"127", "7F", false}, Case{"-128", "80", false}, Case{"-1", "FF", false},
                        Case{"128", "80", false}, Case{"-129", "FF7F", true}, Case{"32767", "7FFF", true},
                        Case{"-32768", "8000", true}}) {
    // Each case gets a fresh converter and sets no mode, so the expected mode follows from the
    // typed value alone.
    tools::BaseConverter c;
    c.edit(tools::BaseConverter::DecSigned, k.typed);
    EXPECT_EQ(c.mode16(), k.mode16) << k.typed;
    EXPECT_EQ(c.text(k.mode16 ? tools::BaseConverter::HEX_16bit : tools::BaseConverter::HEX_8bit), k.hex) << k.typed;
  }
}

}  // namespace
}  // namespace zx
