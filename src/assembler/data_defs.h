#pragma once
// Data definitions DB, DW and DD (members of Assembler: process_DB,
// process_DW, process_DD) and the comma tokenizer that splits their items.
//
// DB takes numbers, characters, strings, "?" and N DUP (...) groups; DW the
// same forms as 16-bit words; DD the same forms as 32-bit values (low word
// first). A value DD cannot store (a fraction, a text) is an error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

class Assembler;

// The most bytes one pass may produce; more is reported and ends the compile.
inline constexpr std::int32_t kMaxOutputBytes = 1024 * 1024;

// Splits a text at any character of a delimiter set (and CR, LF); quoted
// parts stay whole and consecutive delimiters count as one. An opening quote
// without its partner is reported ("unterminated string:") through `a`.
class StringTokenizer {
 public:
  void init_tokenizer(std::string_view text, std::string_view delimiters);
  // The next token, "" when none is left.
  std::string nextToken(Assembler& a);

 private:
  bool is_delimiter(char c) const;
  std::string text_;
  std::string delimiters_;
  std::size_t position_ = 0;
};

// The character codes between the first and last character of a quoted
// item, each in decimal followed by ",".
std::string convert_ASCII_STRING_TO_unsigned_decimal_byte_STRING(std::string_view quoted);
// Signed words of the character pairs (first = low byte, a missing second
// character 0), each in decimal followed by ",".
std::string convert_ASCII_STRING_TO_single_integer_word_STRING(std::string_view quoted);
// The smaller positive position; 0 when neither is positive.
std::int32_t get_min_but_not_zero(std::int32_t a, std::int32_t b);

// The words of a DD value that are no numbers: the names it read, and
// whether "offset" asked for a plain offset.
struct DDWords {
  std::vector<std::string> names;
  bool offset = false;
};

// One DD value in 32 bits: numbers in every base (also 0x...), "$", symbols
// and the operators of the expression analyser. False when the item cannot be
// stored (a fraction, a text, an unknown word, a malformed expression).
bool evaluate_DD_value(Assembler& a, std::string_view item, std::int32_t& value, DDWords* words = nullptr);

}  // namespace zx
