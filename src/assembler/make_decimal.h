#pragma once
// Every number of an integer expression rewritten as decimal text, so that the
// decimal-only analyser can evaluate it. The calculator window and the
// assembler share it; the sign options are passed in by the caller (the
// calculator passes its check boxes, the assembler fixed unsigned options).
#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

struct DecimalOptions {
  bool signed_values = false;  // "signed": a value with its top bit set is negative
  bool byte_width = false;     // with signed_values: the top bit is bit 7 (else bit 15)
};

// Literal characters 0-9 A-F a-f h H o O collect into a literal; the
// separators + - * / ( ) ^ blank ~ < > & | % end it and are kept; every other
// character is dropped without ending the literal. Each literal becomes the
// decimal text of literal_to_decimal.
std::string make_all_decimal(std::string_view sInput, const DecimalOptions& options = {});

// The value of one literal by its last character: h hexadecimal, o octal,
// b binary (each through apply_sign_option), anything else decimal with an
// optional E/D exponent. Unreadable or out-of-range literals give 0.
std::int32_t literal_to_decimal(std::string_view literal, const DecimalOptions& options = {});

// signed word: 8000h..FFFFh become negative; signed byte: 80h..FFh.
std::int32_t apply_sign_option(std::int32_t value, const DecimalOptions& options);

}  // namespace zx
