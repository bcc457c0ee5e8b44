#pragma once
// Expression bridge: cleans a decimal integer expression up and hands it to
// the analyser (platform/expr.h).
//
// Callers have already replaced symbols, registers and numbers in other bases
// by decimal numbers. The bridge removes blanks and TABs, turns "{" "[" into
// "(" and "}" "]" into ")", drops every character that is neither a digit nor
// one of "{}[]+-*/()^~%<>&|", and rewrites a unary minus before a number as a
// blank and "(-number)". The result must fit ANALYSER_BUFFER (99 characters
// and the closing 0 byte).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

inline constexpr std::size_t kAnalyserBufferSize = 100;
using AnalyserBuffer = std::array<char, kAnalyserBufferSize>;

// The signed 32-bit value of the expression; 0 when the normalised text is
// empty or longer than 99 characters, or when the analyser fails (division by
// zero, malformed text...). A caller cannot tell a failure from the value 0.
std::int32_t analyse_expression(std::string_view text);

// As analyse_expression, but a failure (an empty or over-long normalised
// text, or a text the analyser rejects) gives std::nullopt.
std::optional<std::int32_t> try_analyse_expression(std::string_view text);

// The normalised text that analyse_expression passes on ("-5+3" gives
// " (-5)+3", "{1+2}*[3]" gives "(1+2)*(3)", "12 34" gives "1234").
std::string normalise_expression(std::string_view text);

std::string remove_blanks(std::string_view text);            // drops blanks and TABs
std::string brackets_to_parentheses(std::string_view text);  // {[ -> (   }] -> )

// Copies the text into `buffer` followed by a 0 byte and returns the number
// of characters; -1 (buffer left holding what fitted) when the text has 100
// characters or more.
int fill_ANALYSER_BUFFER(AnalyserBuffer& buffer, std::string_view text);

}  // namespace zx
