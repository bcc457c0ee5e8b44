#pragma once
// Number and byte conversions shared by the emulator, the assembler and the
// tool windows.
//
// Conventions: an emulated word is a signed 16-bit integer (std::int16_t), a
// byte is unsigned (std::uint8_t), a long is a signed 32-bit integer. The
// "fixed-point" values of the word multiply/divide and of bit texts are whole
// numbers held in a signed 64-bit integer (Fixed64). Texts are byte strings.
//
// The hot-path helpers (range conversions, byte/word split, wrap arithmetic,
// the linear address) are inline constexpr: the processor calls them on every
// instruction. None of the routines reports or throws; out-of-range input
// gives the documented neutral value (mostly 0).
#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

using Fixed64 = std::int64_t;  // whole values that may exceed 32 bits

// ---------------------------------------------------------------------------
// Range and sign conversions
// ---------------------------------------------------------------------------

// Set by every to_unsigned_byte() (and long_to_byte()) call that does not take
// an explicit `ok` argument: true when the last value fitted a byte. The
// assembler's DB directive reads it right after converting an item.
inline bool bBYTE_RANGE_OK = false;

// v in 0..255 gives v, v in -128..-1 gives v + 256; anything else gives 0 and
// sets `ok` false (ok is true otherwise).
constexpr std::uint8_t to_unsigned_byte(std::int64_t v, bool& ok) {
  ok = true;
  if (v >= 0 && v <= 255) return static_cast<std::uint8_t>(v);
  if (v >= -128 && v < 0) return static_cast<std::uint8_t>(v + 256);
  ok = false;
  return 0;
}
// The same, recording the range result in bBYTE_RANGE_OK.
inline std::uint8_t to_unsigned_byte(std::int64_t v) { return to_unsigned_byte(v, bBYTE_RANGE_OK); }

constexpr std::int16_t to_signed_byte(std::uint8_t b) {
  return static_cast<std::int16_t>(b <= 127 ? b : b - 256);
}

// 0..65535 from a word.
constexpr std::int32_t to_unsigned_int(std::int16_t v) { return v >= 0 ? v : v + 65536; }

// -32768..32767 from v when v lies in -98304..98303 (the signed value of the
// low 16 bits); 0 for anything further out. One correction by 65536 only.
constexpr std::int16_t to_signed_int(std::int64_t v) {
  if (v >= -32768 && v <= 32767) return static_cast<std::int16_t>(v);
  if (v > 32767) {
    const std::int64_t w = v - 65536;
    return (w >= -32768 && w <= 32767) ? static_cast<std::int16_t>(w) : std::int16_t{0};
  }
  const std::int64_t w = v + 65536;
  return (w >= -32768 && w <= 32767) ? static_cast<std::int16_t>(w) : std::int16_t{0};
}

// True when -32768 <= v <= 65535.
constexpr bool is_16_bit_value(std::int64_t v) { return v >= -32768 && v <= 65535; }

// 0 for v <= -2^31 or v >= 2^32; v when v <= 2^31 - 1; otherwise v - 2^32.
constexpr std::int32_t to_signed_long_from_currency(Fixed64 v) {
  if (v <= -2147483648LL || v >= 4294967296LL) return 0;
  if (v <= 2147483647LL) return static_cast<std::int32_t>(v);
  return static_cast<std::int32_t>(v - 4294967296LL);
}

// v - 2^32 when v > 2^31 - 1, else v (no lower bound).
constexpr Fixed64 currency_to_signed_long(Fixed64 v) { return v > 2147483647LL ? v - 4294967296LL : v; }

// to_unsigned_byte(to_signed_int(v)): 65535 gives 255, 70000 gives 0.
constexpr std::uint8_t long_to_byte(std::int64_t v, bool& ok) { return to_unsigned_byte(to_signed_int(v), ok); }
inline std::uint8_t long_to_byte(std::int64_t v) { return long_to_byte(v, bBYTE_RANGE_OK); }

// ---------------------------------------------------------------------------
// Byte and word split, wrap arithmetic, linear address
// ---------------------------------------------------------------------------

// lo + 256 * hi as a signed word (lo 0, hi 80h gives -32768).
constexpr std::int16_t make_WORD(std::uint8_t lo, std::uint8_t hi) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

constexpr std::uint8_t math_get_low_byte_of_word(std::int16_t v) {
  return static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) & 0xFFu);
}
// Bits 8..15, also for negative words (-1 gives 255, -32768 gives 128). The
// high byte is taken as a signed value (-128..127) and goes through
// to_unsigned_byte, so it sets bBYTE_RANGE_OK (always true here).
inline std::uint8_t math_get_high_byte_of_word(std::int16_t v) {
  return to_unsigned_byte(static_cast<std::int16_t>(v & 0xFF00) / 256);
}

constexpr std::int16_t math_get_low_word_of_doubleword(std::int32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu));
}
constexpr std::int16_t math_get_high_word_of_doubleword(std::int32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16));
}

// (unsigned a + unsigned b) modulo 65536, as a signed word.
constexpr std::int16_t add_words_wrap(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b)));
}
// (unsigned a - unsigned b) modulo 65536, as a signed word (0 - 1 gives -1).
constexpr std::int16_t sub_words_wrap(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) - static_cast<std::uint16_t>(b)));
}

// (a * b) modulo 65536 as a signed word: 255 x 255 gives -511. Serves AAD.
constexpr std::int16_t mul_by_repeated_add(std::uint8_t a, std::uint8_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(a) * b));
}

// segment * 16 + offset, both unsigned; nothing wraps at 1 MB (FFFF:FFFF gives
// 10FFEFh).
constexpr std::int32_t get_PHYSICAL_ADDR(std::int16_t segment, std::int16_t offset) {
  return to_unsigned_int(segment) * 16 + to_unsigned_int(offset);
}

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------

// Seeds the generator behind generateRandom(); start-up seeds it from the clock
// once (seed_random_from_clock), tests may fix a seed.
void seed_random(std::uint64_t seed);
void seed_random_from_clock();

// An integer in low..high inclusive (floor((high - low + 1) * r + low) with a
// uniform r in [0, 1)); 0 when high - low + 1 does not fit a word.
std::int16_t generateRandom(std::int16_t low, std::int16_t high);
// The same from a given uniform value r in [0, 1) (a value outside counts as 0), where the
// generator's own draw is not wanted (tests). The single-precision arithmetic can round up to
// high + 1 for r just below 1: the result never leaves low..high.
std::int16_t generateRandom(std::int16_t low, std::int16_t high, float r);

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

// Puts the whole fill in front (pad_right: behind) again and again while the
// length is below width. An empty fill leaves the text unchanged; a fill of
// two or more characters can overshoot ("1", 4, "00" gives "00001").
std::string pad_left(std::string_view text, int width, std::string_view fill);
std::string pad_right(std::string_view text, int width, std::string_view fill);

// The last two characters of pad_left(hex, 4, "0") / the two before them
// ("12345" gives "23" as the high byte).
std::string hex_low_byte(std::string_view hex);
std::string hex_high_byte(std::string_view hex);

// Exactly four upper-case hex digits of the low 16 bits of v.
std::string to_HEX_4(std::int64_t v);
// 0..9: the digit alone. Otherwise upper-case hex of the 32-bit value with a
// leading "0" when it starts with a letter, and "h" behind (255 gives 0FFh,
// -1 gives 0FFFFFFFFh).
std::string to_HEX_h(std::int32_t v);

// One hex (octal) digit in either case to its 4 (3) binary digits; anything
// else, including the empty text and longer texts, gives "".
std::string HEX_2_BIN(std::string_view digit);
std::string OCT_2_BIN(std::string_view digit);
// The above for each character, joined; suffix letters and strays vanish
// ("1Fh" gives 00011111, "17o" gives 001111).
std::string HEX_STR_2_BIN(std::string_view text);
std::string OCT_STR_2_BIN(std::string_view text);

// Two's complement binary digits at the argument's width.
std::string to_BIN_32(std::int32_t v);
std::string to_BIN_16(std::int16_t v);
std::string to_BIN_8(std::uint8_t v);

// Value of a text of binary digits followed by one suffix character (the
// suffix is never read): "101b" gives 5. A non-digit gives 0; a digit above 1
// adds its value times the power ("21b" gives 5). 32 digits with the top one
// set give a negative value; a sum of 2^32 or more gives 0.
std::int32_t bin_to_long(std::string_view text);

// Code of the first character (texts are bytes), 0 for the empty text.
std::uint8_t myAsc(std::string_view text);

// True when every character is "." or " " (also for the empty text).
bool is_dots_and_blanks(std::string_view text);

// Drops one leading ' or ", then one trailing ' or " of what is left; the two
// need not match ("'abc" gives abc, a lone quote gives "").
std::string strip_quotes(std::string_view text);

// The name a memory view shows for a byte: "NULL", "BEEP", "BACK", "TAB", "NEWL", "CRET", "SPA",
// "RES", or the character itself.
std::string byte_to_CHAR_name(uint8_t b);

}  // namespace zx
