#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/analyser.h"

namespace zx {
namespace {

TEST(ExpressionBridge, Normalises) {
  const std::pair<const char*, const char*> cases[] = {
      {"-5+3", " (-5)+3"},
      {"2*-3", "2* (-3)"},
      {"(5)-3", "(5)-3"},
      {"5-3", "5-3"},
      {"5--3", "5- (-3)"},
      {"-(3)", "-(3)"},
      {"x-5", "-5"},
      {"{1+2}*[3]", "(1+2)*(3)"},
      {"12 34", "1234"},
      {"1\t+ 2", "1+2"},
      {"abc", ""},
      {"(+4+)", "(+4+)"},
      {"8>>1<<2", "8>>1<<2"},
      {"1.5, =", "15"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(normalise_expression(in), out) << in;
  EXPECT_EQ(remove_blanks(" a\tb "), "ab");
  EXPECT_EQ(brackets_to_parentheses("{[]}"), "(())");
}

TEST(ExpressionBridge, Evaluates) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"", 0},         {"   ", 0},         {"letters", 0},    {"{1+2}*[3]", 9},
      {"12 34", 1234}, {"-5+3", -2},       {"2*-3", -6},      {"5--3", 8},
      {"-(3)", -3},    {"(+4+)", 4},       {"1/0", 0},        {"-2147483648/-1", 0},
      {"7%0", 0},      {"2147483647+1", INT32_MIN},            {"~0", -1},
      {"1 << 4 | 1", 17},                  {"((2)", 0},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(analyse_expression(in), out) << in;
}

TEST(ExpressionBridge, NinetyNineCharactersAtMost) {
  // "1+1+...": n ones give 2n - 1 characters.
  std::string s99 = "1";
  while (s99.size() < 99) s99 += "+1";
  ASSERT_EQ(s99.size(), 99u);
  EXPECT_EQ(analyse_expression(s99), 50);
  EXPECT_EQ(analyse_expression(s99 + "0"), 0);  // 100 characters
  // The unary-minus rewrite counts against the limit: 33 x "-1" -> 33 x " (-1)" = 165.
  std::string minus;
  for (int i = 0; i < 33; ++i) minus += "*-1";
  EXPECT_EQ(analyse_expression("1" + minus), 0);
  EXPECT_EQ(analyse_expression("1*-1*-1"), 1);
  // Blanks removed before counting.
  EXPECT_EQ(analyse_expression(std::string(200, ' ') + "7"), 7);

  AnalyserBuffer buffer{};
  EXPECT_EQ(fill_ANALYSER_BUFFER(buffer, s99), 99);
  EXPECT_EQ(buffer[99], '\0');
  EXPECT_EQ(fill_ANALYSER_BUFFER(buffer, s99 + "0"), -1);
  EXPECT_EQ(fill_ANALYSER_BUFFER(buffer, ""), 0);
}

// A very long line (a pasted blob, say) is cleaned up in one pass and then
// refused for its length.
TEST(ExpressionBridge, LongTexts) {
  std::string text = "1";
  std::string expected = "1";
  for (int i = 0; i < 100000; ++i) {
    text += " +12 *-3 x";
    expected += "+12* (-3)";
  }
  EXPECT_EQ(normalise_expression(text), expected);
  EXPECT_EQ(analyse_expression(text), 0);
}

// Arbitrary bytes through the whole bridge, under the sanitizers.
TEST(ExpressionBridge, RandomTextsNeverCrash) {
  std::mt19937 rng(7);
  const std::string alphabet = "0123456789+-*/%~&|^<>(){}[] \tabx.,=";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int length = static_cast<int>(rng() % 120);
    for (int k = 0; k < length; ++k)
      text += (rng() % 8 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    (void)analyse_expression(text);
  }
}

TEST(ExpressionBridge, TryTellsFailuresFromZero) {
  EXPECT_EQ(try_analyse_expression("2-2"), std::optional<std::int32_t>(0));
  EXPECT_EQ(try_analyse_expression("(+4+)"), std::optional<std::int32_t>(4)) << "bracket rewriting leaves +)";
  EXPECT_EQ(try_analyse_expression("+5"), std::optional<std::int32_t>(5)) << "unary plus";
  EXPECT_EQ(try_analyse_expression("1/0"), std::nullopt);
  EXPECT_EQ(try_analyse_expression("(1+"), std::nullopt);
  EXPECT_EQ(try_analyse_expression(""), std::nullopt);
  EXPECT_EQ(try_analyse_expression(std::string(120, '1')), std::nullopt) << "over-long";
}

}  // namespace
}  // namespace zx
