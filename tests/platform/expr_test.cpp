/*
 * Table-driven GoogleTest checks of the expression analyser and its linear split. The
 * parameterised suite runs each text through analyse against an expected value, where nullopt
 * means the text must fail. The cases cover precedence, a bracketed trailing-plus form, 32-bit
 * wrapping and division, and rejected texts. Standalone tests cover a zero byte inside the buffer,
 * the nesting limit and random texts. A last test checks analyse_linear against a bitmask of
 * numbers marked as variables.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/expr.h"

namespace zx {
namespace {

// One table row: the text to analyse and its expected result, where an empty optional means the
// analysis must fail.
struct ExprCase {
  const char* text;
  std::optional<std::int32_t> expected;
};

// Shown in the test list (and so in ctest's names) as the expression itself.
void PrintTo(const ExprCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// The fixture adds nothing; the rows come from the four INSTANTIATE_TEST_SUITE_P lists below.
class AnalyseTable : public ::testing::TestWithParam<ExprCase> {};

TEST_P(AnalyseTable, Evaluates) {
  // The analyser is initialised again before every row, so no row depends on the order the rows
  // run in.
  kelb_init_analyser();
  const auto& c = GetParam();
  EXPECT_EQ(analyse(c.text), c.expected) << "text: \"" << c.text << "\"";
}

constexpr std::optional<std::int32_t> kFail = std::nullopt;

// A test name that reads as the expression: "1+2*3" gives 1_plus_2_times_3.
std::string caseName(const ::testing::TestParamInfo<ExprCase>& info) {
  std::string n;
  // Keeps exactly one underscore between pieces: a symbol word never doubles an underscore, but
  // adjacent digits and letters join up, so "12" stays "12".
  auto word = [&](const char* w) {
    if (!n.empty() && n.back() != '_') n += '_';
    n += w;
    n += '_';
  };
  for (const char* p = info.param.text; *p; ++p) {
    // std::isalnum needs a value representable as unsigned char, and a plain char may be negative.
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '+': word("plus"); break;
      case '-': word("minus"); break;
      case '*': word("times"); break;
      case '/': word("div"); break;
      case '%': word("mod"); break;
      case '<': word("lt"); break;
      case '>': word("gt"); break;
      case '&': word("and"); break;
      case '|': word("or"); break;
      case '^': word("xor"); break;
      case '~': word("not"); break;
      case '(': word("open"); break;
      case ')': word("close"); break;
      case ' ': word("sp"); break;
      case '\t': word("tab"); break;
      case '.': word("dot"); break;
      default:
        if (std::isalnum(c)) n += static_cast<char>(c);
        else word("x");
    }
  }
  while (!n.empty() && n.back() == '_') n.pop_back();
  // Trailing separators are trimmed; the empty text would leave nothing, so it is named "empty"
  // instead.
  return n.empty() ? "empty" : n;
}

INSTANTIATE_TEST_SUITE_P(
    Precedence, AnalyseTable,
    ::testing::Values(ExprCase{"1+2*3", 7}, ExprCase{"(1+2)*3", 9}, ExprCase{"10-4-3", 3},
                      ExprCase{"100/10/5", 2}, ExprCase{"7%4*2", 6}, ExprCase{"1+2<<3", 24},
                      ExprCase{"1<<2+1", 8}, ExprCase{"6&3^1", 3}, ExprCase{"6&(3^1)", 2},
                      ExprCase{"1|2^3", 1}, ExprCase{"1|6&3", 3}, ExprCase{"12&10|1", 9},
                      ExprCase{"-2*3", -6}, ExprCase{"~0", -1}, ExprCase{"~5+1", -5},
                      ExprCase{"- -5", 5}, ExprCase{"-~0", 1}, ExprCase{"+7", 7},
                      ExprCase{"2*-3", -6}, ExprCase{"2* (-3)", -6}, ExprCase{" (-5)+3", -2},
                      ExprCase{"5- (-3)", 8}, ExprCase{"256>>4>>2", 4}, ExprCase{"1<<3<<2", 32},
                      ExprCase{"((((4))))", 4}, ExprCase{" \t12 + 3\t", 15}, ExprCase{"0", 0}),
    caseName);

// A lone trailing plus is accepted just before a closing bracket, as in "(3+)*2" giving 6. It
// fails at the top level ("4+") and after another plus ("(4++)").
INSTANTIATE_TEST_SUITE_P(
    AssemblerForms, AnalyseTable,
    ::testing::Values(ExprCase{"(+4+)", 4}, ExprCase{"(+4+)+(+2+)", 6}, ExprCase{"(3+)*2", 6},
                      ExprCase{"((+1+)+)", 1}, ExprCase{"(+ 4 + )", 4}, ExprCase{"4+", kFail},
                      ExprCase{"(4++)", kFail}, ExprCase{"(+)", kFail}),
    caseName);

// Results wrap modulo 2^32, and numbers up to 4294967295 are read as two's complement. Division
// and remainder truncate toward zero, so -7%3 is -1. The shift count is used modulo 32: "1<<33"
// shifts by 1, and "1<<-1" shifts by 31, giving INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    WrapAndDivision, AnalyseTable,
    ::testing::Values(ExprCase{"2147483647+1", INT32_MIN}, ExprCase{"0-2147483647-2", INT32_MAX},
                      ExprCase{"65536*65536", 0}, ExprCase{"65537*65537", 131073},
                      ExprCase{"4294967295", -1}, ExprCase{"2147483648", INT32_MIN},
                      ExprCase{" (-2147483648)", INT32_MIN}, ExprCase{"-2147483648/1", INT32_MIN},
                      ExprCase{"7/2", 3}, ExprCase{"-7/2", -3}, ExprCase{"7/-2", -3},
                      ExprCase{"-7%3", -1}, ExprCase{"7%-3", 1}, ExprCase{"-7%-3", -1},
                      ExprCase{"1<<31", INT32_MIN}, ExprCase{"1<<32", 1}, ExprCase{"1<<33", 2},
                      ExprCase{"1<<-1", INT32_MIN}, ExprCase{"-16>>2", -4}, ExprCase{"-1>>31", -1},
                      ExprCase{"-2147483648>>31", -1}, ExprCase{"2147483647>>30", 1},
                      ExprCase{"5>>32", 5}, ExprCase{"~2147483647", INT32_MIN}),
    caseName);

// Only the doubled forms << and >> are operators, so "1<2" fails. INT32_MIN divided by -1 fails
// rather than wrapping, and so does 4294967296, the first number above 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Failures, AnalyseTable,
    ::testing::Values(ExprCase{"", kFail}, ExprCase{"   ", kFail}, ExprCase{"1/0", kFail},
                      ExprCase{"1%0", kFail}, ExprCase{"5/(3-3)", kFail},
                      ExprCase{"-2147483648/-1", kFail}, ExprCase{"-2147483648%-1", kFail},
                      ExprCase{"4294967296", kFail}, ExprCase{"99999999999999999999", kFail},
                      ExprCase{"(1+2", kFail}, ExprCase{"1+2)", kFail}, ExprCase{"1 2", kFail},
                      ExprCase{"1**2", kFail}, ExprCase{"1<2", kFail}, ExprCase{"1< <2", kFail},
                      ExprCase{"a", kFail}, ExprCase{"1.5", kFail}, ExprCase{"()", kFail},
                      ExprCase{"*3", kFail}, ExprCase{"3*", kFail}),
    caseName);

TEST(Analyse, StopsAtZeroByte) {
  // The string holds 12 bytes with a zero byte at index 4. Analysis stops there, so only "12+3"
  // counts.
  const std::string buffer("12+3\0garbage", 12);
  EXPECT_EQ(analyse(buffer), 15);
}

TEST(Analyse, DeepNestingFailsWithoutCrashing) {
  const int deep = kMaxExpressionDepth + 10;
  const std::string parens = std::string(static_cast<std::size_t>(deep), '(') + "1" +
                             std::string(static_cast<std::size_t>(deep), ')');
  EXPECT_EQ(analyse(parens), std::nullopt);
  // A long chain of unary minus signs nests as deeply as brackets do, so it also hits the depth
  // limit.
  EXPECT_EQ(analyse(std::string(100000, '-') + "1"), std::nullopt);
  // One level under the limit still evaluates, so the limit sits between kMaxExpressionDepth - 1
  // and kMaxExpressionDepth + 10.
  const int ok = kMaxExpressionDepth - 1;
  EXPECT_EQ(analyse(std::string(static_cast<std::size_t>(ok), '(') + "1" +
                    std::string(static_cast<std::size_t>(ok), ')')),
            1);
}

// Random texts over the analyser's alphabet, run under the sanitizers: every
// text must give a value or a failure, never a crash or undefined behaviour.
TEST(Analyse, RandomTextsNeverCrash) {
  // A fixed seed gives the same 20000 texts on every run.
  std::mt19937 rng(20261214);
  const std::string alphabet = "0123456789+-*/%~&|^<>() \t";
  const std::string numbers[] = {"0", "1", "2147483647", "2147483648", "4294967295", "31", "32", "65536"};
  int values = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Lengths run from 0 to 39 pieces, so the empty text is among the inputs.
    const int length = static_cast<int>(rng() % 40);
    for (int k = 0; k < length; ++k) {
      // One piece in four is a whole boundary number, so long and overflowing literals appear far
      // more often than single random digits would make them.
      if (rng() % 4 == 0)
        text += numbers[rng() % std::size(numbers)];
      else
        text += alphabet[rng() % alphabet.size()];
    }
    if (analyse(text)) ++values;
  }
  EXPECT_GT(values, 0);  // the generator does reach valid texts
}

// The value as a sum of the numbers marked as variables: each variable's
// multiple and the constant, or none where a variable is not summed.
TEST(AnalyseLinear, SplitsTheValueIntoVariablesAndAConstant) {
  struct Row {
    const char* text;
    // Numbers are counted left to right. In "3-(200-300)" with 0b110, bits 1 and 2 mark 200 and
    // 300, giving constant 3 and multiples -1 and 1.
    std::uint64_t variables;  // bit k: the k-th number is a variable
    bool linear;
    std::int32_t constant;
    std::vector<std::int32_t> multiples;  // of the variables, in order
  };
  const Row rows[] = {
      {"300-200", 0b11, true, 0, {1, -1}},
      {"(300-200)*2+1", 0b11, true, 1, {2, -2}},
      {"3-(200-300)", 0b110, true, 3, {-1, 1}},
      {"(-300)+200", 0b11, true, 0, {-1, 1}},
      {"~300", 0b1, true, -1, {-1}},
      {"300<<2", 0b1, true, 0, {4}},
      {"2*300-7/7", 0b10, true, -1, {2}},
      {"5+3", 0, true, 8, {}},
      {"300/2", 0b1, false, 0, {}},
      {"300%2", 0b1, false, 0, {}},
      {"300>>1", 0b1, false, 0, {}},
      {"300&255", 0b1, false, 0, {}},
      {"300|1", 0b1, false, 0, {}},
      {"300^1", 0b1, false, 0, {}},
      {"2<<300", 0b10, false, 0, {}},
      {"300*200", 0b11, false, 0, {}},
      {"300-", 0b1, false, 0, {}},
      {"1+2+3+4+5+6+7+8+9", 0b111111111, false, 0, {}},  // more variables than it holds
  };
  // Any variable under /, %, >>, &, |, ^, a shift count or a product with another variable makes
  // the result not linear. "2*300-7/7" stays linear because 7/7 uses only constants and folds into
  // the constant -1.
  for (const Row& r : rows) {
    const std::optional<LinearValue> v = analyse_linear(r.text, r.variables);
    // ASSERT stops the whole test at the first row whose linearity differs, so later rows are not
    // reported.
    ASSERT_EQ(v.has_value(), r.linear) << r.text;
    if (!v) continue;
    EXPECT_EQ(v->constant, r.constant) << r.text;
    // Every entry of coefficient is checked, and entries past the row's listed multiples must be
    // zero.
    for (std::size_t j = 0; j < v->coefficient.size(); ++j)
      EXPECT_EQ(v->coefficient[j], j < r.multiples.size() ? r.multiples[j] : 0) << r.text << " variable " << j;
  }
}

}  // namespace
}  // namespace zx
