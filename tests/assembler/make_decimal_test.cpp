/*
 * Checks that make_all_decimal rewrites each number literal of an expression as decimal under
 * three option sets, and that its output evaluates through analyse. Each case gives the input, the
 * options and the exact text expected back: operators and spacing pass through, while commas, dots
 * and stray letters are dropped from literals.
 */
#include <gtest/gtest.h>

#include <string>

#include "assembler/make_decimal.h"
#include "platform/expr.h"

namespace zx {
namespace {

struct DecimalCase {
  const char* name;
  std::string input;
  DecimalOptions options;
  std::string expected;
};

// With no options, values read unsigned. kSignedWord makes 0FFFFh read -1 but keeps 0FFh at 255,
// and kSignedByte makes 0FFh -1 while 0FFFFh stays 65535.
constexpr DecimalOptions kUnsigned{};
constexpr DecimalOptions kSignedWord{true, false};
constexpr DecimalOptions kSignedByte{true, true};

class MakeAllDecimal : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(MakeAllDecimal, RewritesEveryLiteral) {
  EXPECT_EQ(make_all_decimal(GetParam().input, GetParam().options), GetParam().expected);
}

// A literal that does not fit 32 bits, or hex without its h suffix, becomes 0. Eight hex digits
// wrap, so 0FFFFFFFFh gives -1, and leading zeros do not count toward the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakeAllDecimal,
    ::testing::Values(DecimalCase{"hex_plus_decimal", "10 + 0Ah", kUnsigned, "10 + 10"},
                      DecimalCase{"ff_unsigned", "0FFh", kUnsigned, "255"},
                      DecimalCase{"ff_signed_byte", "0FFh", kSignedByte, "-1"},
                      DecimalCase{"ff_signed_word", "0FFh", kSignedWord, "255"},
                      DecimalCase{"ffff_signed_word", "0FFFFh", kSignedWord, "-1"},
                      DecimalCase{"ffff_signed_byte", "0FFFFh", kSignedByte, "65535"},
                      DecimalCase{"binary_suffix_wins", "12B", kUnsigned, "4"},
                      DecimalCase{"zero_b", "0B", kUnsigned, "0"},
                      DecimalCase{"dot_joins", "1.5", kUnsigned, "15"},
                      DecimalCase{"letters_dropped", "1x2h", kUnsigned, "18"},
                      DecimalCase{"exponent", "1E3", kUnsigned, "1000"},
                      DecimalCase{"hex_without_suffix", "FF", kUnsigned, "0"},
                      DecimalCase{"nine_hex_digits", "123456789h", kUnsigned, "0"},
                      DecimalCase{"leading_zeros_are_not_significant", "000000001h", kUnsigned, "1"},
                      DecimalCase{"eight_hex_digits_negative", "0FFFFFFFFh", kUnsigned, "-1"},
                      DecimalCase{"octal", "17o", kUnsigned, "15"},
                      DecimalCase{"octal_ignores_8", "18o", kUnsigned, "1"},
                      DecimalCase{"decimal_out_of_range", "4294967296", kUnsigned, "0"},
                      DecimalCase{"operators_kept", "(1+2)*3<<1 % 4", kUnsigned, "(1+2)*3<<1 % 4"},
                      DecimalCase{"comma_dropped", "1,2", kUnsigned, "12"}),
    [](const ::testing::TestParamInfo<DecimalCase>& info) { return std::string(info.param.name); });

TEST(MakeAllDecimal, ResultEvaluatesWithTheAnalyser) {
  // value_or(-999) turns a failed analysis into a plain mismatch.
  EXPECT_EQ(analyse(make_all_decimal("10 + 0Ah")).value_or(-999), 20);
  EXPECT_EQ(analyse(make_all_decimal("12345678h")).value_or(-999), 0x12345678);
}

}  // namespace
}  // namespace zx
