#pragma once
// Integer expression analyser.
//
// Evaluates a text of decimal numbers, operators and parentheses into a signed
// 32-bit value, with the grammar and precedence of C (highest first):
//
//   unary  - ~ +        (right to left)
//   * / %
//   + -
//   << >>
//   &
//   ^
//   |
//
// Binary operators are left-associative. All arithmetic wraps around at 32
// bits. "/" truncates toward zero, "%" takes the sign of the dividend, shift
// counts are taken AND 31 and ">>" is arithmetic (the sign is copied in).
// A "+" right before ")" adds nothing, so "(+4+)" is 4. Blanks and TABs may
// stand between tokens. A number is a run of decimal digits whose value fits
// 32 bits unsigned (0..4294967295, taken modulo 2^32 as a signed value).
//
// Failure (an empty or malformed text, division or remainder by zero,
// INT_MIN / -1, INT_MIN % -1, a number above 4294967295, nesting deeper than
// kMaxExpressionDepth) gives std::nullopt; nothing is thrown and nothing is
// reported.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zx {

inline constexpr int kMaxExpressionDepth = 256;

// Prepares the analyser. The program calls it once at start-up; analyse()
// needs no state, so calling it again (or never) changes nothing.
void kelb_init_analyser();

// Evaluates `text` as described above. A zero byte ends the text early, so
// a zero-terminated buffer may be passed whole.
std::optional<std::int32_t> analyse(std::string_view text);

// The expression as a sum of some of its numbers ("variables") and a
// constant: bit k of `variables` set makes the k-th number of the text
// (counted from 0) a variable. The value that analyse() gives is
// constant + coefficient[0] x the first variable's number + ..., wrapping at
// 32 bits. nullopt when analyse() fails, when a variable stands under / % >>
// & ^ | or is multiplied by another, or when more than kMaxLinearVariables
// numbers are variables.
inline constexpr int kMaxLinearVariables = 8;
struct LinearValue {
  std::int32_t constant = 0;
  std::array<std::int32_t, kMaxLinearVariables> coefficient{};  // of the variables, in the text's order
};
std::optional<LinearValue> analyse_linear(std::string_view text, std::uint64_t variables);

// The expression read once, to be evaluated again with other values of some
// of its numbers (the "variables", chosen as for analyse_linear): the steps
// of a stack machine, which computes as analyse() does.
struct ExpressionCode {
  enum Kind : std::uint8_t { kNumber, kVariable, kNegate, kNot, kBinary };
  struct Step {
    Kind kind = kNumber;
    char op = 0;             // kBinary: one of | ^ & < (<<) > (>>) + - * / %
    std::int32_t value = 0;  // kNumber: the number; kVariable: the variable's index (in the text's order)
    friend bool operator==(const Step&, const Step&) = default;
  };
  std::vector<Step> steps;
  int variables = 0;
  friend bool operator==(const ExpressionCode&, const ExpressionCode&) = default;
};
// nullopt when analyse() of the text fails.
std::optional<ExpressionCode> compile_expression(std::string_view text, std::uint64_t variables);
// The value with variable j at values[j] (`count` of them); nullopt where
// analyse() would fail (a division by 0) or a variable has no value.
std::optional<std::int32_t> run_expression(const ExpressionCode& code, const std::int32_t* values, int count);

}  // namespace zx
