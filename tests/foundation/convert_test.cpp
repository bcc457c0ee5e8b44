/*
 * Checks the 16-bit and 32-bit conversion helpers, byte and word splitting, the shared
 * bBYTE_RANGE_OK flag, random numbers in a range, and the hex, octal and binary texts. The byte
 * conversions write bBYTE_RANGE_OK, so several tests set it to the opposite of what they expect
 * before each call; a conversion that left the flag alone would then fail. The static_asserts
 * require some helpers to be usable at compile time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "foundation/convert.h"

namespace zx {
namespace {

// The hot-path helpers are usable at compile time.
static_assert(make_WORD(0x00, 0x80) == -32768);
// Segment FFFFh times 16 is FFFF0h, plus offset FFFFh gives 10FFEFh: the sum is not wrapped to 20
// bits.
static_assert(get_PHYSICAL_ADDR(-1, -1) == 0xFFFF0 + 0xFFFF);
static_assert(to_signed_int(65535) == -1);

// A value is shifted by 65536 at most once, and it becomes 0 if it is still outside -32768..32767:
// 98304 - 65536 = 32768 gives 0, and -98305 + 65536 = -32769 gives 0.
TEST(Convert, ToSignedIntCorrectsOnceOnly) {
  const std::pair<std::int64_t, std::int16_t> cases[] = {
      {32767, 32767}, {32768, -32768},        {65535, -1},  {65536, 0},        {65536 + 32767, 32767},
      {65536 + 32768, 0}, {-32769, 32767},    {-98304, -32768}, {-98305, 0},   {-32768, -32768},
      {0, 0},         {4294967295LL, 0},      {-1, -1},
  };
  for (auto [v, expected] : cases) EXPECT_EQ(to_signed_int(v), expected) << v;
}

// The byte range is -128..255; a negative value gains 256 (-128 gives 128), and anything outside
// gives 0 with the flag false.
TEST(Convert, ToUnsignedByteSetsRangeFlag) {
  struct Case {
    std::int64_t v;
    std::uint8_t expected;
    bool ok;
  };
  const Case cases[] = {{255, 255, true}, {-128, 128, true}, {-1, 255, true}, {0, 0, true},
                        {256, 0, false},  {-129, 0, false},  {70000, 0, false}};
  for (const auto& c : cases) {
    // The flag starts as the opposite of the expected value, so the test only passes if the call
    // writes the flag.
    bBYTE_RANGE_OK = !c.ok;
    EXPECT_EQ(to_unsigned_byte(c.v), c.expected) << c.v;
    EXPECT_EQ(bBYTE_RANGE_OK, c.ok) << c.v;
  }
  // The next in-range call sets the flag true again.
  to_unsigned_byte(256);
  EXPECT_FALSE(bBYTE_RANGE_OK);
  to_unsigned_byte(5);
  EXPECT_TRUE(bBYTE_RANGE_OK);
}

// A value passes if it fits a word read as either signed or unsigned: -32768..65535.
TEST(Convert, RangeTestsAndLongConversions) {
  EXPECT_TRUE(is_16_bit_value(-32768));
  EXPECT_TRUE(is_16_bit_value(65535));
  EXPECT_FALSE(is_16_bit_value(-32769));
  EXPECT_FALSE(is_16_bit_value(65536));

  // Values in 2^31..2^32-1 lose 2^32 once. 2^32 itself and -2^31 both give 0.
  EXPECT_EQ(to_signed_long_from_currency(4294967295LL), -1);
  EXPECT_EQ(to_signed_long_from_currency(2147483648LL), INT32_MIN);
  EXPECT_EQ(to_signed_long_from_currency(4294967296LL), 0);
  EXPECT_EQ(to_signed_long_from_currency(-2147483647LL), -2147483647);
  EXPECT_EQ(to_signed_long_from_currency(-2147483648LL), 0);

  EXPECT_EQ(currency_to_signed_long(2147483647LL), 2147483647LL);
  EXPECT_EQ(currency_to_signed_long(2147483648LL), -2147483648LL);
  EXPECT_EQ(currency_to_signed_long(-5), -5);

  // 65535 is first folded to the word -1, which gives the byte 255.
  EXPECT_EQ(long_to_byte(65535), 255);
  EXPECT_EQ(long_to_byte(70000), 0);
  EXPECT_FALSE(bBYTE_RANGE_OK);  // 70000 -> 4464 does not fit a byte
  EXPECT_EQ(long_to_byte(-128), 128);
  EXPECT_TRUE(bBYTE_RANGE_OK);
  // A negative word gains 65536, and a byte above 127 loses 256: 200 gives -56.
  EXPECT_EQ(to_unsigned_int(-1), 65535);
  EXPECT_EQ(to_unsigned_int(-32768), 32768);
  EXPECT_EQ(to_signed_byte(200), -56);
  EXPECT_EQ(to_signed_byte(127), 127);
}

TEST(Convert, BytesWordsAndWrap) {
  // The low byte comes first: 0x34 and 0x12 give 1234h.
  EXPECT_EQ(make_WORD(0x34, 0x12), 0x1234);
  EXPECT_EQ(make_WORD(0xFF, 0xFF), -1);
  // The high byte goes through to_unsigned_byte and so sets the range flag.
  const std::pair<std::int16_t, std::uint8_t> high[] = {{-1, 255}, {-32768, 128}, {0x7F00, 0x7F}, {0x1234, 0x12},
                                                        {0x00FF, 0}, {-256, 255}};
  // All of these high bytes are in range, so the flag must end true even though it starts false:
  // -256 is FF00h, so its high byte is 255.
  for (auto [v, expected] : high) {
    bBYTE_RANGE_OK = false;
    EXPECT_EQ(math_get_high_byte_of_word(v), expected) << v;
    EXPECT_TRUE(bBYTE_RANGE_OK) << v;
  }
  EXPECT_EQ(math_get_low_byte_of_word(-2), 0xFE);
  // 8765h read as a signed word is negative; the high word of INT32_MIN is 8000h, which is -32768.
  EXPECT_EQ(math_get_low_word_of_doubleword(0x12348765), static_cast<std::int16_t>(0x8765));
  EXPECT_EQ(math_get_high_word_of_doubleword(0x12348765), 0x1234);
  EXPECT_EQ(math_get_high_word_of_doubleword(-1), -1);
  EXPECT_EQ(math_get_high_word_of_doubleword(INT32_MIN), -32768);

  EXPECT_EQ(add_words_wrap(-1, 1), 0);
  EXPECT_EQ(add_words_wrap(32767, 1), -32768);
  EXPECT_EQ(sub_words_wrap(-32768, 1), 32767);
  EXPECT_EQ(sub_words_wrap(0, 1), -1);

  // Products wrap to a signed word: 200·200 = 40000, which becomes 40000 - 65536 = -25536, and
  // 255·255 = 65025 becomes -511.
  EXPECT_EQ(mul_by_repeated_add(16, 16), 256);
  EXPECT_EQ(mul_by_repeated_add(200, 200), -25536);
  EXPECT_EQ(mul_by_repeated_add(255, 255), -511);
  EXPECT_EQ(mul_by_repeated_add(7, 0), 0);

  EXPECT_EQ(get_PHYSICAL_ADDR(-1, -1), 0x10FFEF);
  EXPECT_EQ(get_PHYSICAL_ADDR(0, 0), 0);
  // 50h·16 = 500h, plus 100h gives 600h.
  EXPECT_EQ(get_PHYSICAL_ADDR(0x0050, 0x0100), 0x600);
}

TEST(Convert, GenerateRandomStaysInRange) {
  // A fixed seed makes the 5000 draws repeatable, and seeing both -3 and 3 shows that both bounds
  // are inclusive.
  seed_random(42);
  bool seen_low = false, seen_high = false;
  for (int i = 0; i < 5000; ++i) {
    const auto r = generateRandom(-3, 3);
    ASSERT_GE(r, -3);
    ASSERT_LE(r, 3);
    seen_low |= r == -3;
    seen_high |= r == 3;
  }
  EXPECT_TRUE(seen_low && seen_high);
  for (int i = 0; i < 2000; ++i) {
    const auto r = generateRandom(0, 32767);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
  // -32768..32767 holds 65536 values, which is more than a word can count, so the result is 0.
  EXPECT_EQ(generateRandom(-32768, 32767), 0);  // the span does not fit a word
  EXPECT_EQ(generateRandom(5, 5), 5);
}

// The largest r below 1 rounds the single-precision result up to high + 1 for these ranges;
// the result is kept at high. r = 0 gives low.
TEST(Convert, GenerateRandomNeverPassesTheUpperBound) {
  const float justBelowOne = std::nextafter(1.0f, 0.0f);
  const struct {
    int16_t low, high;
  } ranges[] = {{-32768, -32768}, {-32768, -32669}, {-20000, 9999}, {1000, 1000}, {-7, -5}};
  for (const auto& c : ranges) {
    EXPECT_EQ(generateRandom(c.low, c.high, justBelowOne), c.high) << c.low << ".." << c.high;
    EXPECT_EQ(generateRandom(c.low, c.high, 0.0f), c.low) << c.low << ".." << c.high;
  }
  // Ten values times 0.55 gives 5.5, which lands on 5.
  EXPECT_EQ(generateRandom(0, 9, 0.55f), 5);
  EXPECT_EQ(generateRandom(0, 9, 1.0f), 0) << "outside [0, 1): as 0";
  // A negative fraction is also treated as 0 and gives low.
  EXPECT_EQ(generateRandom(0, 9, -0.5f), 0);
}

TEST(Convert, PadAndHexTexts) {
  // Whole copies of the fill are added until the width is reached, so "00" twice gives five
  // characters. An empty fill and a width of zero or less leave the text as it was.
  EXPECT_EQ(pad_left("1", 4, "00"), "00001");
  EXPECT_EQ(pad_left("7", 4, "0"), "0007");
  EXPECT_EQ(pad_left("ab", 4, ""), "ab");
  EXPECT_EQ(pad_left("abc", 0, "0"), "abc");
  EXPECT_EQ(pad_left("abc", -5, "0"), "abc");
  EXPECT_EQ(pad_right("ab", 4, " "), "ab  ");
  // Padding never shortens a text that is already longer than the width.
  EXPECT_EQ(pad_right("abcdef", 4, " "), "abcdef");

  // The low byte is the last two hex digits and the high byte is the two digits before them,
  // filled with 0: "12345" gives "23".
  EXPECT_EQ(hex_low_byte("A"), "0A");
  EXPECT_EQ(hex_high_byte("A"), "00");
  EXPECT_EQ(hex_low_byte("1234"), "34");
  EXPECT_EQ(hex_high_byte("1234"), "12");
  EXPECT_EQ(hex_high_byte("12345"), "23");

  EXPECT_EQ(to_HEX_4(0x1A), "001A");
  EXPECT_EQ(to_HEX_4(-1), "FFFF");
  // Only the low 16 bits are written.
  EXPECT_EQ(to_HEX_4(0x12345), "2345");

  // Values below 10 stand without a suffix. Other values get an h suffix, and a leading 0 when the
  // first digit is a letter. -1 is written as 32-bit unsigned.
  const std::pair<std::int32_t, const char*> h[] = {{9, "9"},       {0, "0"},       {10, "0Ah"},
                                                    {16, "10h"},    {160, "0A0h"},  {255, "0FFh"},
                                                    {4096, "1000h"}, {-1, "0FFFFFFFFh"}};
  for (auto [v, text] : h) EXPECT_EQ(to_HEX_h(v), text) << v;
}

TEST(Convert, BinaryTexts) {
  EXPECT_EQ(HEX_2_BIN("0"), "0000");
  EXPECT_EQ(HEX_2_BIN("a"), "1010");
  EXPECT_EQ(HEX_2_BIN("F"), "1111");
  // Exactly one digit is accepted; a suffix letter, an empty text or two digits give "".
  for (const char* bad : {"h", "H", "", "10", "g"}) EXPECT_EQ(HEX_2_BIN(bad), "") << bad;
  EXPECT_EQ(OCT_2_BIN("5"), "101");
  for (const char* bad : {"8", "o", "O", ""}) EXPECT_EQ(OCT_2_BIN(bad), "") << bad;
  // Each digit takes 4 bits (hex) or 3 bits (octal), and the suffix is dropped.
  EXPECT_EQ(HEX_STR_2_BIN("1Fh"), "00011111");
  EXPECT_EQ(OCT_STR_2_BIN("17o"), "001111");

  EXPECT_EQ(to_BIN_8(5), "00000101");
  EXPECT_EQ(to_BIN_16(-1), std::string(16, '1'));
  EXPECT_EQ(to_BIN_16(0x1234), "0001001000110100");
  EXPECT_EQ(to_BIN_32(INT32_MIN), "1" + std::string(31, '0'));
  EXPECT_EQ(to_BIN_32(-2), std::string(31, '1') + "0");
}

TEST(Convert, BinToLong) {
  // The text must end in b. "21b" gives 2·2 + 1 = 5. A bad character gives 0, and so do set bits
  // beyond 32, while extra leading zeros are ignored.
  const std::pair<std::string, std::int32_t> cases[] = {
      {"101b", 5},  {"b", 0},  {"", 0},           {"1x1b", 0},
      {"21b", 5},   {"01010000b", 80},            {std::string(32, '1') + "b", -1},
      {std::string(33, '1') + "b", 0},            {"1" + std::string(31, '0') + "b", INT32_MIN},
      {"1" + std::string(40, '0') + "b", 0},      {std::string(70, '0') + "1b", 1},
      {"1" + std::string(70, '0') + "xb", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(bin_to_long(text), expected) << text;
}

TEST(Convert, SmallTextTests) {
  // The first byte is read as unsigned, so E9h is 233 rather than negative; an empty text gives 0.
  EXPECT_EQ(myAsc(""), 0);
  EXPECT_EQ(myAsc("A"), 65);
  EXPECT_EQ(myAsc("\xE9"), 0xE9);
  // An empty text counts as made only of dots and blanks.
  EXPECT_TRUE(is_dots_and_blanks(""));
  EXPECT_TRUE(is_dots_and_blanks(". ."));
  EXPECT_FALSE(is_dots_and_blanks(".x"));
  EXPECT_EQ(strip_quotes("'abc'"), "abc");
  // One leading and one trailing quote are removed independently, of either kind and without
  // needing to match.
  EXPECT_EQ(strip_quotes("'abc"), "abc");
  EXPECT_EQ(strip_quotes("\"abc'"), "abc");
  EXPECT_EQ(strip_quotes("'"), "");
  EXPECT_EQ(strip_quotes("''"), "");
  EXPECT_EQ(strip_quotes("abc"), "abc");
}

}  // namespace
}  // namespace zx
