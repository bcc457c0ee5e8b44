/*
 * Implements the conversions declared in the header. One process-wide 64-bit Mersenne Twister sits
 * behind generateRandom, so every draw advances the same sequence. Padding, hex and binary text
 * helpers are built on two private digit routines. The file also parses binary texts and holds
 * small text checks.
 */
#include "foundation/convert.h"

#include <chrono>
#include <cmath>
#include <random>

namespace zx {

namespace {

// Created on first use with a fixed seed, so the draws repeat from run to run until seed_random or
// seed_random_from_clock reseeds it.
std::mt19937_64& generator() {
  static std::mt19937_64 gen{0x5A454E54ULL};
  return gen;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Takes the lowest nibble each round and inserts its digit in front: 0x1F0 yields 0, F, 1 and
// gives "1F0". The do-while makes 0 give "0".
std::string hex_digits(std::uint32_t v) {
  std::string s;
  do {
    s.insert(s.begin(), kHexDigits[v & 15u]);
    v >>= 4;
  } while (v != 0);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bit i lands at position width-1-i, most significant first; bits above width are ignored (5 at
// width 4 gives "0101").
std::string bits_of(std::uint32_t v, int width) {
  std::string s(static_cast<std::size_t>(width), '0');
  for (int i = 0; i < width; ++i)
    if (v & (1u << i)) s[static_cast<std::size_t>(width - 1 - i)] = '1';
  return s;
}

}  // namespace

void seed_random(std::uint64_t seed) { generator().seed(seed); }

void seed_random_from_clock() {
  seed_random(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

std::int16_t generateRandom(std::int16_t low, std::int16_t high) {
  // r uniform in [0, 1) with single precision, as the result is computed.
  return generateRandom(low, high, static_cast<float>(generator()() >> 40) / 16777216.0f);
}

std::int16_t generateRandom(std::int16_t low, std::int16_t high, float r) {
  // Computed in 32 bits so high - low + 1 cannot overflow: low -32768 and high 32767 give 65536,
  // and the result is 0.
  const std::int32_t span = static_cast<std::int32_t>(high) - low + 1;
  if (span < -32768 || span > 32767) return 0;
  // Also catches NaN, for which both comparisons fail.
  if (!(r >= 0.0f && r < 1.0f)) r = 0.0f;
  // Example: low 1, high 6, r 0.5 gives floor(6 * 0.5 + 1) = 4.
  const float x = std::floor(static_cast<float>(span) * r + static_cast<float>(low));
  std::int32_t result = static_cast<std::int32_t>(x);
  // Rounding of the single-precision product can reach high + 1.
  if (span > 0 && result > high) result = high;
  return static_cast<std::int16_t>(result);
}

std::string pad_left(std::string_view text, int width, std::string_view fill) {
  std::string s(text);
  if (fill.empty()) return s;
  std::string prefix;
  while (static_cast<long long>(s.size() + prefix.size()) < width) prefix += fill;
  return prefix + s;
}

std::string pad_right(std::string_view text, int width, std::string_view fill) {
  std::string s(text);
  if (fill.empty()) return s;
  while (static_cast<long long>(s.size()) < width) s += fill;
  return s;
}

std::string hex_low_byte(std::string_view hex) {
  // Padding to four characters guarantees two to take: "F" gives "000F", so the low byte is "0F"
  // and the high byte "00".
  const std::string s = pad_left(hex, 4, "0");
  return s.substr(s.size() - 2);
}

std::string hex_high_byte(std::string_view hex) {
  const std::string s = pad_left(hex, 4, "0");
  return s.substr(s.size() - 4, 2);
}

std::string to_HEX_4(std::int64_t v) {
  // Masking first keeps negative values to four digits: -1 gives "FFFF", 16 gives "0010".
  return pad_left(hex_digits(static_cast<std::uint32_t>(v) & 0xFFFFu), 4, "0");
}

std::string to_HEX_h(std::int32_t v) {
  if (v >= 0 && v <= 9) return std::string(1, static_cast<char>('0' + v));
  std::string s = hex_digits(static_cast<std::uint32_t>(v));
  if (s[0] >= 'A') s.insert(s.begin(), '0');
  return s + "h";
}

std::string HEX_2_BIN(std::string_view digit) {
  if (digit.size() != 1) return "";
  const int v = hex_value(digit[0]);
  return v < 0 ? std::string() : bits_of(static_cast<std::uint32_t>(v), 4);
}

std::string OCT_2_BIN(std::string_view digit) {
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '7') return "";
  return bits_of(static_cast<std::uint32_t>(digit[0] - '0'), 3);
}

std::string HEX_STR_2_BIN(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) out += HEX_2_BIN(text.substr(i, 1));
  return out;
}

std::string OCT_STR_2_BIN(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) out += OCT_2_BIN(text.substr(i, 1));
  return out;
}

std::string to_BIN_32(std::int32_t v) { return bits_of(static_cast<std::uint32_t>(v), 32); }
std::string to_BIN_16(std::int16_t v) { return bits_of(static_cast<std::uint16_t>(v), 16); }
std::string to_BIN_8(std::uint8_t v) { return bits_of(v, 8); }

// Walks from the digit just before the suffix leftwards, k being the power of two. "101b" adds 1
// at k 0, skips the 0 and adds 4 at k 2, giving 5. Zeros are skipped before the k check, so any
// number of leading zeros is allowed.
std::int32_t bin_to_long(std::string_view text) {
  if (text.size() < 2) return 0;
  Fixed64 sum = 0;
  const std::size_t digits = text.size() - 1;  // the suffix is never read
  for (std::size_t k = 0; k < digits; ++k) {
    const char c = text[digits - 1 - k];
    if (c < '0' || c > '9') return 0;
    const int d = c - '0';
    if (d == 0) continue;
    // Any set digit at 2^33 or beyond makes the sum reach 2^32: the result is
    // 0 then, exactly as for an overflow.
    if (k >= 33) return 0;
    sum += static_cast<Fixed64>(d) << k;
  }
  // Sums from 2^31 to 2^32 - 1 come back negative, larger ones as 0.
  return to_signed_long_from_currency(sum);
}

std::uint8_t myAsc(std::string_view text) {
  // The cast gives bytes above 127 as 128..255 instead of a negative char value.
  return text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
}

bool is_dots_and_blanks(std::string_view text) {
  for (char c : text)
    if (c != '.' && c != ' ') return false;
  return true;
}

std::string strip_quotes(std::string_view text) {
  // Front first, then the back of what remains, so a lone quote is removed once and leaves "".
  if (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
  if (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
  return std::string(text);
}

std::string byte_to_CHAR_name(uint8_t b) {
  switch (b) {
    case 0: return "NULL";
    case 7: return "BEEP";
    case 8: return "BACK";
    case 9: return "TAB";
    case 10: return "NEWL";
    case 13: return "CRET";
    case 32: return "SPA";
    case 255: return "RES";
    // Control codes other than the named ones come back as the raw one-character text.
    default: return std::string(1, static_cast<char>(b));
  }
}

}  // namespace zx
