// The expression calculator's model: an integer expression of decimal, hexadecimal ("h"),
// octal ("o") and binary ("b") numbers is turned into decimal text, evaluated, and its result
// written in the base the user chose. An expression that cannot be evaluated (1/0, a text too
// long for the analyser) gives an error text, never a value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "assembler/make_decimal.h"

namespace zx::tools {

struct CalcOptions {
  enum Base { Decimal, Hex, Oct, Bin };
  Base base = Hex;
  bool signedValues = false;  // "signed": hex, oct and bin values with the top bit set are negative
  bool byteWidth = false;     // with signedValues: the top bit is bit 7 (else bit 15)
};

// The sign options of the shared number conversion (assembler/make_decimal.h).
DecimalOptions decimal_options(const CalcOptions& options);

// The result line for a value.
std::string resultText(int32_t value, const CalcOptions& options);

// The characters left of the caret back to the start of its line (the pending line of Enter).
std::string get_current_line(std::string_view text, int caret);

// The text to insert at the caret for the pending line: "" for an empty line, else a line
// break, the result (or "error: ..." when it cannot be evaluated) and a line break.
// The numbers are rewritten by make_all_decimal with the calculator's sign options.
std::string evaluateLine(std::string_view line, const CalcOptions& options);

// The eleven lines of the help window.
extern const char* const kCalculatorHelp;

}  // namespace zx::tools
