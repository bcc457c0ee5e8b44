/*
 * Evaluates the line left of the caret and writes its result in the chosen base. evaluateLine
 * rewrites every number as decimal with the sign options, normalises the text, checks its length
 * against the analyser buffer and then calls analyse; resultText formats the value.
 * kCalculatorHelp is the text of the help window.
 */
#include "tools/calculator.h"

#include "foundation/analyser.h"
#include "foundation/convert.h"
#include "platform/expr.h"

namespace zx::tools {

const char* const kCalculatorHelp =
    "~       not (inverts all bits).\r\n"
    "*       multiply.\r\n"
    "/       divide.\r\n"
    "%       modulus.\r\n"
    "+       sum.\r\n"
    "-       subtract (and unary -).\r\n"
    "<<      shift left.\r\n"
    ">>      shift right.\r\n"
    "&       bitwise AND.\r\n"
    "^       bitwise XOR.\r\n"
    "|       bitwise OR.\r\n";

namespace {

// The do-while writes "0" for zero.
std::string hexDigits(uint32_t v) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), d[v & 15]);
    v >>= 4;
  } while (v);
  return s;
}

}  // namespace

DecimalOptions decimal_options(const CalcOptions& options) {
  DecimalOptions d;
  d.signed_values = options.signedValues;
  d.byte_width = options.byteWidth;
  return d;
}

std::string resultText(int32_t value, const CalcOptions& o) {
  const auto u = static_cast<uint32_t>(value);
  switch (o.base) {
    case CalcOptions::Decimal: return std::to_string(value);
    // Signed hex pads the value to eight digits and keeps the last two (byteWidth) or four. A
    // leading zero is added before a letter, so with byteWidth -1 becomes FFFFFFFF, then "FF", and
    // is returned as "0FFh".
    case CalcOptions::Hex: {
      if (!o.signedValues) return to_HEX_h(value);
      std::string s = hexDigits(u);
      while (s.size() < 8) s.insert(s.begin(), '0');
      s = s.substr(o.byteWidth ? 6 : 4);
      if (s[0] >= 'A') s.insert(s.begin(), '0');
      return s + "h";
    }
    case CalcOptions::Oct: {
      std::string s;
      uint32_t v = u;
      do {
        s.insert(s.begin(), static_cast<char>('0' + (v & 7)));
        v >>= 3;
      } while (v);
      return s + "o";
    }
    case CalcOptions::Bin:
    default:
      // The width follows the value: 200 is shown with 8 bits, 1000 with 16 and 70000 with 32.
      if (value >= -128 && value <= 255) return to_BIN_8(to_unsigned_byte(to_signed_int(value))) + "b";
      if (value >= -32768 && value <= 65535) return to_BIN_16(to_signed_int(value)) + "b";
      return to_BIN_32(value) + "b";
  }
}

std::string get_current_line(std::string_view text, int caret) {
  // The caret is clamped into the text, so a caret past the end takes the whole last line.
  if (caret < 0) caret = 0;
  if (caret > static_cast<int>(text.size())) caret = static_cast<int>(text.size());
  int start = caret;
  while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') --start;
  return std::string(text.substr(start, caret - start));
}

std::string evaluateLine(std::string_view line, const CalcOptions& options) {
  if (line.empty()) return "";
  const std::string decimal = make_all_decimal(line, decimal_options(options));
  const std::string normal = normalise_expression(decimal);
  // The length is checked before analyse, because the normalised text must fit the analyser's
  // buffer.
  if (normal.size() >= kAnalyserBufferSize) return "\r\nerror: the expression is too long\r\n";
  const auto v = analyse(normal);
  if (!v) return "\r\nerror: cannot evaluate the expression\r\n";
  return "\r\n" + resultText(*v, options) + "\r\n";
}

}  // namespace zx::tools
