/*
 * Tests for the expression helpers: normalise_expression drops blanks and anything but digits and
 * operators, turns braces and brackets into parentheses and writes some unary minuses as " (-n)";
 * analyse_expression evaluates the result with 32-bit wrap-around and gives 0 for empty,
 * malformed, division-by-zero or over-long text; try_analyse_expression returns nullopt for those
 * failures so they differ from a real 0. The limit is 99 characters, checked directly, against a
 * fixed buffer and against randomly generated expressions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "foundation/analyser.h"

namespace zx {
namespace {

// "-(3)" and "(+4+)" come out unchanged; "x-5" gives "-5" with no wrapping; dots, commas and "="
// are dropped, so "1.5, =" becomes "15".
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

// 2147483647+1 wraps to INT32_MIN; "1 << 4 | 1" is 16 | 1 = 17, the shift binding tighter than the
// or; division or remainder by zero, INT32_MIN / -1 and unbalanced "((2)" give 0.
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
  // Fifty ones joined by plus make 2 * 50 - 1 = 99 characters and value 50; one more character
  // makes 100, over the limit.
  ASSERT_EQ(s99.size(), 99u);
  EXPECT_EQ(analyse_expression(s99), 50);
  EXPECT_EQ(analyse_expression(s99 + "0"), 0);  // 100 characters
  // The unary-minus rewrite counts against the limit: 33 x "-1" -> 33 x " (-1)" = 165.
  std::string minus;
  for (int i = 0; i < 33; ++i) minus += "*-1";
  // The normalised form is "1" followed by 33 times "* (-1)", 199 characters.
  EXPECT_EQ(analyse_expression("1" + minus), 0);
  EXPECT_EQ(analyse_expression("1*-1*-1"), 1);
  // Blanks removed before counting.
  EXPECT_EQ(analyse_expression(std::string(200, ' ') + "7"), 7);

  // The buffer is value-initialised; 99 characters fit with the terminator at index 99, 100 give
  // -1 and empty text gives 0.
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
  // Each " +12 *-3 x" normalises to "+12* (-3)": blanks and x dropped, the minus after "*"
  // wrapped; the result runs to about 900000 characters, far over the limit, so the value is 0.
  for (int i = 0; i < 100000; ++i) {
    text += " +12 *-3 x";
    expected += "+12* (-3)";
  }
  EXPECT_EQ(normalise_expression(text), expected);
  EXPECT_EQ(analyse_expression(text), 0);
}

// Random bracketed expressions with a known value, written with blanks, TABs, every bracket form,
// unary minus and arbitrary bytes that the bridge drops (anything but digits and operators),
// give that value; the same text grown past 99 characters gives 0.
TEST(ExpressionBridge, RandomTextsGiveTheirValue) {
  // The fixed seed makes every run generate the same expressions.
  std::mt19937 rng(7);
  const std::string kept = "0123456789{}[]+-*/()^~%<>&|";
  // Junk is zero to two bytes from 1 to 255 outside `kept`, so the normaliser drops all of them.
  auto junk = [&] {
    std::string j;
    for (int n = static_cast<int>(rng() % 3); n > 0; --n) {
      char c;
      do c = static_cast<char>(rng() % 255 + 1);
      while (kept.find(c) != std::string::npos);
      j += c;
    }
    return j;
  };
  // An expression of depth d and its value with 32-bit wrap-around.
  std::function<std::pair<std::string, int32_t>(int)> make = [&](int d) -> std::pair<std::string, int32_t> {
    // Leaves come at depth 0 or one time in three, with values 0 to 999, negated one time in four
    // with a leading minus.
    if (d == 0 || rng() % 3 == 0) {
      const int32_t v = static_cast<int32_t>(rng() % 1000);
      if (rng() % 4 == 0) return {junk() + "-" + std::to_string(v) + junk(), -v};
      return {junk() + std::to_string(v) + junk(), v};
    }
    const auto [a, va] = make(d - 1);
    const auto [b, vb] = make(d - 1);
    const char op = "+-*"[rng() % 3];
    // The value is computed on uint32_t, so overflow wraps the way 32-bit two's complement
    // arithmetic does.
    const uint32_t ua = static_cast<uint32_t>(va), ub = static_cast<uint32_t>(vb);
    const int32_t v = static_cast<int32_t>(op == '+' ? ua + ub : op == '-' ? ua - ub : ua * ub);
    const char* open[] = {"(", "{", "[", " ( "};
    const char* close[] = {")", "}", "]", "\t)"};
    const int k = static_cast<int>(rng() % 4);
    return {open[k] + a + junk() + op + junk() + b + close[k], v};
  };
  int checked = 0;
  for (int i = 0; i < 1500; ++i) {
    const auto [text, value] = make(3);
    const std::string normalised = normalise_expression(text);
    // An expression whose normalised form exceeds 99 characters must give 0 and is not counted.
    if (normalised.size() > 99) {
      EXPECT_EQ(analyse_expression(text), 0) << text;
      continue;
    }
    ASSERT_EQ(analyse_expression(text), value) << "text: " << text << "\nnormalised: " << normalised;
    ++checked;
    std::string padded = text;
    while (normalise_expression(padded).size() <= 99) padded = "(" + padded + "+0)";
    EXPECT_EQ(analyse_expression(padded), 0) << "longer than the buffer";
  }
  // At least 1200 of 1500 must fit, so the generator is kept from making mostly over-long texts.
  EXPECT_GT(checked, 1200);
}

TEST(ExpressionBridge, TryTellsFailuresFromZero) {
  // A real result of zero comes back as a value, not as nullopt.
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
