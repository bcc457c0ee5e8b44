/*
 * Rewrites each number of an expression as decimal text. make_all_decimal splits the input into
 * literals and kept separators, and literal_to_decimal picks the base from a literal's last
 * character. Hexadecimal and octal literals are first expanded into a string of 0/1 digits, so
 * every non-decimal base goes through read_binary's overflow and wrap rule and then
 * apply_sign_option. Decimal literals go through read_decimal and are never sign-folded.
 */
#include "assembler/make_decimal.h"

namespace zx {

namespace {

constexpr std::string_view kLiteralChars = "0123456789ABCDEFabcdefhHoO";
constexpr std::string_view kSeparators = "+-*/()^ ~<>&|%";

// Digits taken right to left, the k-th adding digit x 2^k (a digit above 1
// counts with its own value); a non-digit makes the whole value 0. Sums from
// 2^31 to 2^32 - 1 wrap to negative values, larger sums give 0.
std::int32_t read_binary(std::string_view bits) {
  // 64 bits let the sum pass 2^32, so the check below can turn such a value into 0.
  std::uint64_t sum = 0;
  const std::size_t n = bits.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = bits[n - 1 - i];
    if (c < '0' || c > '9') return 0;
    const unsigned d = static_cast<unsigned>(c - '0');
    if (d == 0) continue;
    if (i >= 36) return 0;  // 2^36 alone is far beyond 32 bits
    sum += static_cast<std::uint64_t>(d) << i;
    if (sum >= 4294967296ULL) return 0;
  }
  // Example: thirty-two "1" digits sum to 4294967295, which wraps to -1.
  if (sum >= 2147483648ULL) return static_cast<std::int32_t>(static_cast<std::int64_t>(sum) - 4294967296LL);
  return static_cast<std::int32_t>(sum);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::int32_t read_decimal(std::string_view lit) {
  std::size_t i = 0;
  std::int64_t mantissa = 0;
  // A literal must start with a digit ("ABC" gives 0); characters after the leading digits are
  // ignored, so "12AB" gives 12.
  if (lit.empty() || lit[0] < '0' || lit[0] > '9') return 0;
  while (i < lit.size() && lit[i] >= '0' && lit[i] <= '9') {
    mantissa = mantissa * 10 + (lit[i] - '0');
    if (mantissa > 2147483647LL) return 0;
    ++i;
  }
  // The exponent letter counts only when a digit follows: "2E3" gives 2000, "5E" gives 5.
  if (i + 1 < lit.size() && (lit[i] == 'E' || lit[i] == 'e' || lit[i] == 'D' || lit[i] == 'd') &&
      lit[i + 1] >= '0' && lit[i + 1] <= '9') {
    ++i;
    int exponent = 0;
    while (i < lit.size() && lit[i] >= '0' && lit[i] <= '9') {
      exponent = exponent * 10 + (lit[i] - '0');
      if (exponent > 20) exponent = 20;  // anything this large overflows anyway
      ++i;
    }
    for (int k = 0; k < exponent && mantissa != 0; ++k) {
      mantissa *= 10;
      if (mantissa > 2147483647LL) return 0;
    }
  }
  return static_cast<std::int32_t>(mantissa);
}

}  // namespace

std::int32_t apply_sign_option(std::int32_t value, const DecimalOptions& options) {
  if (!options.signed_values) return value;
  // Example: byte width turns 200 into -56, while 100 and 300 stay as they are.
  if (options.byte_width) return (value >= 128 && value <= 255) ? value - 256 : value;
  return (value >= 32768 && value <= 65535) ? value - 65536 : value;
}

std::int32_t literal_to_decimal(std::string_view literal, const DecimalOptions& options) {
  if (literal.empty()) return 0;
  const char last = literal.back();
  // The trailing 'h' is not a hex digit and is skipped: "0FFh" expands to "000011111111", which
  // gives 255.
  if (last == 'h' || last == 'H') {
    std::string bits;
    for (char c : literal) {
      const int d = hex_digit(c);
      if (d < 0) continue;
      for (int b = 3; b >= 0; --b) bits += static_cast<char>('0' + ((d >> b) & 1));
    }
    return apply_sign_option(read_binary(bits), options);
  }
  if (last == 'o' || last == 'O') {
    std::string bits;
    for (char c : literal) {
      // Digits 8 and 9 are skipped, not rejected: "19o" reads as "1o", which gives 1.
      if (c < '0' || c > '7') continue;
      const int d = c - '0';
      for (int b = 2; b >= 0; --b) bits += static_cast<char>('0' + ((d >> b) & 1));
    }
    return apply_sign_option(read_binary(bits), options);
  }
  if (last == 'b' || last == 'B') return apply_sign_option(read_binary(literal.substr(0, literal.size() - 1)), options);
  return read_decimal(literal);
}

std::string make_all_decimal(std::string_view sInput, const DecimalOptions& options) {
  std::string result;
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) {
      result += std::to_string(literal_to_decimal(literal, options));
      literal.clear();
    }
  };
  for (char c : sInput) {
    // A character in neither set is dropped without ending the literal, so "1_000" becomes "1000".
    if (kLiteralChars.find(c) != std::string_view::npos) {
      literal += c;
    } else if (kSeparators.find(c) != std::string_view::npos) {
      flush();
      result += c;
    }
  }
  flush();
  return result;
}

}  // namespace zx
