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
#include <cstdint>
#include <optional>
#include <string_view>

namespace zx {

inline constexpr int kMaxExpressionDepth = 256;

// Prepares the analyser. The program calls it once at start-up; analyse()
// needs no state, so calling it again (or never) changes nothing.
void kelb_init_analyser();

// Evaluates `text` as described above. A zero byte ends the text early, so
// a zero-terminated buffer may be passed whole.
std::optional<std::int32_t> analyse(std::string_view text);

}  // namespace zx
