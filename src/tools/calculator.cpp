#include "tools/calculator.h"

#include <cctype>
#include <cmath>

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

int32_t applySign(int32_t v, const CalcOptions& o) {
  if (!o.signedValues) return v;
  if (o.byteWidth) return (v >= 128 && v <= 255) ? v - 256 : v;
  return (v >= 32768 && v <= 65535) ? v - 65536 : v;
}

int32_t literalToDecimal(const std::string& lit, const CalcOptions& o) {
  const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(lit.back())));
  if (last == 'h') return applySign(bin_to_long(HEX_STR_2_BIN(lit) + "b"), o);
  if (last == 'o') return applySign(bin_to_long(OCT_STR_2_BIN(lit) + "b"), o);
  if (last == 'b') return applySign(bin_to_long(lit), o);
  // Decimal: leading digits, then an optional E/D exponent with more digits.
  size_t i = 0;
  double v = 0;
  while (i < lit.size() && std::isdigit(static_cast<unsigned char>(lit[i])) && v < 1e12) v = v * 10 + (lit[i++] - '0');
  if (i == 0) return 0;
  if (i + 1 < lit.size() && (std::toupper(static_cast<unsigned char>(lit[i])) == 'E' || std::toupper(static_cast<unsigned char>(lit[i])) == 'D') &&
      std::isdigit(static_cast<unsigned char>(lit[i + 1]))) {
    int e = 0;
    for (++i; i < lit.size() && std::isdigit(static_cast<unsigned char>(lit[i])) && e < 100; ++i) e = e * 10 + (lit[i] - '0');
    v *= std::pow(10.0, e);
  }
  if (v > 2147483647.0) return 0;
  return static_cast<int32_t>(v);
}

bool isLiteralChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'h' || c == 'H' ||
         c == 'o' || c == 'O';
}
bool isSeparator(char c) { return std::string_view("+-*/()^ ~<>&|%").find(c) != std::string_view::npos; }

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

std::string calc_make_all_decimal(std::string_view text, const CalcOptions& options) {
  std::string out, lit;
  auto flush = [&] {
    if (!lit.empty()) out += std::to_string(literalToDecimal(lit, options));
    lit.clear();
  };
  for (char c : text) {
    if (isLiteralChar(c)) {
      lit += c;
    } else if (isSeparator(c)) {
      flush();
      out += c;
    }
  }
  flush();
  return out;
}

std::string resultText(int32_t value, const CalcOptions& o) {
  const auto u = static_cast<uint32_t>(value);
  switch (o.base) {
    case CalcOptions::Decimal: return std::to_string(value);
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
      if (value >= -128 && value <= 255) return to_BIN_8(to_unsigned_byte(to_signed_int(value))) + "b";
      if (value >= -32768 && value <= 65535) return to_BIN_16(to_signed_int(value)) + "b";
      return to_BIN_32(value) + "b";
  }
}

std::string get_current_line(std::string_view text, int caret) {
  if (caret < 0) caret = 0;
  if (caret > static_cast<int>(text.size())) caret = static_cast<int>(text.size());
  int start = caret;
  while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') --start;
  return std::string(text.substr(start, caret - start));
}

std::string evaluateLine(std::string_view line, const CalcOptions& options, const MakeAllDecimal& makeDecimal) {
  if (line.empty()) return "";
  const std::string decimal = makeDecimal ? makeDecimal(line, options) : calc_make_all_decimal(line, options);
  const std::string normal = normalise_expression(decimal);
  if (normal.size() >= kAnalyserBufferSize) return "\r\nerror: the expression is too long\r\n";
  const auto v = analyse(normal);
  if (!v) return "\r\nerror: cannot evaluate the expression\r\n";
  return "\r\n" + resultText(*v, options) + "\r\n";
}

}  // namespace zx::tools
