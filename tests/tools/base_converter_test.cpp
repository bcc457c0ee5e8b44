// The base converter's fields following an entry, and the ASCII chart's entries.
#include <gtest/gtest.h>

#include "tools/ascii_chart.h"
#include "tools/base_converter.h"

namespace zx::tools {
namespace {

using B = BaseConverter;

// A new converter is in 8-bit mode. BIN is padded to eight digits and the ASCII field starts
// empty.
TEST(BaseConverterTest, StartTexts) {
  B c;
  EXPECT_FALSE(c.mode16());
  EXPECT_EQ(c.text(B::HEX_8bit), "0");
  EXPECT_EQ(c.text(B::BIN), "00000000");
  EXPECT_EQ(c.text(B::ASCII_L), "");
}

// -1 in eight bits is byte FFh, which is 255 unsigned, 377 octal and character FFh. The edited
// field keeps its own text "-1".
TEST(BaseConverterTest, MinusOneInEightBits) {
  B c;
  c.edit(B::DecSigned, "-1");
  EXPECT_FALSE(c.mode16());
  EXPECT_EQ(c.text(B::HEX_8bit), "FF");
  EXPECT_EQ(c.text(B::DecUnsigned), "255");
  EXPECT_EQ(c.text(B::OCT), "377");
  EXPECT_EQ(c.text(B::BIN), "11111111");
  EXPECT_EQ(c.text(B::ASCII_L), std::string(1, '\xFF'));
  EXPECT_EQ(c.text(B::DecSigned), "-1");
}

// 300 does not fit a byte, so the mode switches to 16 bits. 300 is 012Ch: ASCII_H gets 01h and
// ASCII_L gets 2Ch, which is ','.
TEST(BaseConverterTest, ThreeHundredSwitchesToSixteenBits) {
  B c;
  c.edit(B::DecSigned, "300");
  EXPECT_TRUE(c.mode16());
  EXPECT_EQ(c.text(B::HEX_16bit), "12C");
  EXPECT_EQ(c.text(B::DecUnsigned), "300");
  EXPECT_EQ(c.text(B::OCT), "454");
  EXPECT_EQ(c.text(B::BIN), "0000000100101100");
  EXPECT_EQ(c.text(B::ASCII_H), std::string(1, '\x01'));
  EXPECT_EQ(c.text(B::ASCII_L), ",");
  // In 16-bit mode the edited BIN field keeps the unpadded "1" while the other fields follow the
  // new value.
  c.edit(B::BIN, "1");  // no switch now: the typed field keeps its text
  EXPECT_EQ(c.text(B::BIN), "1");
  EXPECT_EQ(c.text(B::HEX_16bit), "1");
}

// A pasted 65535 keeps 8-bit mode and shows only its low byte FFh, while the typed field keeps
// "65535". Typing the digits one at a time reaches 655, above 255, which switches to 16 bits.
TEST(BaseConverterTest, PastedUnsignedStaysEightBits) {
  B c;
  c.edit(B::DecUnsigned, "65535");
  EXPECT_FALSE(c.mode16());
  EXPECT_EQ(c.text(B::HEX_8bit), "FF");
  EXPECT_EQ(c.text(B::DecUnsigned), "65535");
  B typed;
  typed.edit(B::DecUnsigned, "6");
  typed.edit(B::DecUnsigned, "65");
  typed.edit(B::DecUnsigned, "655");
  EXPECT_TRUE(typed.mode16());
}

// 8000h reads -32768 signed. ASCII_H 'A' (41h) and ASCII_L 'B' (42h) make 4142h, which is 16706.
TEST(BaseConverterTest, SixteenBitFields) {
  B c;
  c.setMode16(true);
  c.edit(B::HEX_16bit, "8000");
  EXPECT_EQ(c.text(B::DecSigned), "-32768");
  EXPECT_EQ(c.text(B::DecUnsigned), "32768");
  EXPECT_EQ(c.text(B::OCT), "100000");
  EXPECT_EQ(c.text(B::BIN), "1000000000000000");
  c.edit(B::ASCII_H, "A");
  c.edit(B::ASCII_L, "B");
  EXPECT_EQ(c.text(B::HEX_16bit), "4142");
  EXPECT_EQ(c.text(B::DecSigned), "16706");
  c.edit(B::DecSigned, "100000");  // outside -98304..98303 reads 0
  EXPECT_EQ(c.text(B::HEX_16bit), "0");
}

// Each mode keeps its own hex text: back in 8 bits the value is 7Fh (127), and back in 16 bits it
// is 1234h (4660).
TEST(BaseConverterTest, EachModeKeepsItsHexText) {
  B c;
  c.edit(B::HEX_8bit, "7F");
  c.setMode16(true);
  c.edit(B::HEX_16bit, "1234");
  c.setMode16(false);
  EXPECT_EQ(c.text(B::DecUnsigned), "127");
  c.setMode16(true);
  EXPECT_EQ(c.text(B::DecUnsigned), "4660");
}

// refuses is true when a key is rejected for a field: hex takes a-f, only the signed field takes
// '-', octal stops at 7, binary at 1, and ASCII takes letters.
TEST(BaseConverterTest, KeyFilters) {
  EXPECT_TRUE(B::refuses(B::HEX_8bit, 'g'));
  EXPECT_FALSE(B::refuses(B::HEX_8bit, 'f'));
  EXPECT_TRUE(B::refuses(B::DecUnsigned, '-'));
  EXPECT_FALSE(B::refuses(B::DecSigned, '-'));
  EXPECT_TRUE(B::refuses(B::OCT, '8'));
  EXPECT_TRUE(B::refuses(B::BIN, '2'));
  EXPECT_FALSE(B::refuses(B::ASCII_L, 'z'));
}

// The code label is three decimal digits or two hex digits. The chart has 32 codes per column, so
// 31 is in column 0, 32 in column 1, and 255 in row 255 mod 32 = 31.
TEST(AsciiChartTest, Entries) {
  EXPECT_EQ(asciiEntry(65, true).code, "065: ");
  EXPECT_EQ(asciiEntry(65, false).code, " 41: ");
  EXPECT_EQ(asciiEntry(65, true).name, "");
  const std::pair<int, const char*> named[] = {{0, "null"}, {7, "beep"}, {8, "back"}, {9, "tab"},
                                               {10, "newl"}, {13, "cret"}, {32, "spa"}, {255, "res"}};
  for (auto [code, name] : named) EXPECT_EQ(asciiEntry(static_cast<uint8_t>(code), true).name, name);
  EXPECT_EQ(asciiEntry(31, true).column, 0);
  EXPECT_EQ(asciiEntry(32, true).column, 1);
  EXPECT_EQ(asciiEntry(255, true).row, 31);
}

}  // namespace
}  // namespace zx::tools

#include "tools/calculator.h"

namespace zx::tools {
namespace {

// Shorthand for the options: sgn sets signedValues and byte sets byteWidth.
CalcOptions opts(CalcOptions::Base base, bool sgn = false, bool byte = false) {
  CalcOptions o;
  o.base = base;
  o.signedValues = sgn;
  o.byteWidth = byte;
  return o;
}

// evaluateLine wraps a result in CR LF on both sides.
std::string calc(const char* line, const CalcOptions& o) { return evaluateLine(line, o); }

// In hex, 10 + 0Ah = 20 = 14h. Signed byte width turns 0FFh into -1, and signed word width does
// the same to 0FFFFh. With byte width, 0FFFFh is not wrapped and stays 65535. Hex values of 10 and
// above get a leading 0 and an h; -1 unsigned shows all 32 bits. Binary widens from 8 to 16 to 32
// digits plus the b: 256 needs 16 + 1 = 17 characters.
TEST(CalculatorTest, ResultsInEachBase) {
  EXPECT_EQ(calc("10 + 0Ah", opts(CalcOptions::Hex)), "\r\n14h\r\n");
  EXPECT_EQ(calc("10 + 0Ah", opts(CalcOptions::Decimal)), "\r\n20\r\n");
  EXPECT_EQ(calc("0FFh", opts(CalcOptions::Decimal, true, true)), "\r\n-1\r\n");
  EXPECT_EQ(calc("0FFh", opts(CalcOptions::Decimal)), "\r\n255\r\n");
  EXPECT_EQ(calc("0FFh", opts(CalcOptions::Decimal, true, false)), "\r\n255\r\n");
  EXPECT_EQ(calc("0FFFFh", opts(CalcOptions::Decimal, true, false)), "\r\n-1\r\n");
  EXPECT_EQ(calc("0FFFFh", opts(CalcOptions::Decimal, true, true)), "\r\n65535\r\n");
  EXPECT_EQ(resultText(5, opts(CalcOptions::Hex)), "5");
  EXPECT_EQ(resultText(10, opts(CalcOptions::Hex)), "0Ah");
  EXPECT_EQ(resultText(-1, opts(CalcOptions::Hex)), "0FFFFFFFFh");
  EXPECT_EQ(resultText(-1, opts(CalcOptions::Hex, true, false)), "0FFFFh");
  EXPECT_EQ(resultText(-1, opts(CalcOptions::Hex, true, true)), "0FFh");
  EXPECT_EQ(resultText(255, opts(CalcOptions::Bin)), "11111111b");
  EXPECT_EQ(resultText(256, opts(CalcOptions::Bin)).size(), 17u);
  EXPECT_EQ(resultText(-129, opts(CalcOptions::Bin)).size(), 17u);
  EXPECT_EQ(resultText(65536, opts(CalcOptions::Bin)).size(), 33u);
  EXPECT_EQ(resultText(-1, opts(CalcOptions::Oct)), "37777777777o");
}

// A dot or an x is dropped, so "1.5" reads 15 and "1x2h" reads 12h = 18. FF without a leading
// digit reads 0, and so does 123456789h, which is wider than 32 bits.
TEST(CalculatorTest, LiteralsAndDroppedCharacters) {
  const CalcOptions d = opts(CalcOptions::Decimal);
  EXPECT_EQ(calc("12B", d), "\r\n4\r\n");
  EXPECT_EQ(calc("0B", d), "\r\n0\r\n");
  EXPECT_EQ(calc("1.5", d), "\r\n15\r\n");
  EXPECT_EQ(calc("1x2h", d), "\r\n18\r\n");
  EXPECT_EQ(calc("1E3", d), "\r\n1000\r\n");
  EXPECT_EQ(calc("FF", d), "\r\n0\r\n");
  EXPECT_EQ(calc("123456789h", d), "\r\n0\r\n");
}

// Division by zero and an unclosed parenthesis both give the error text. The long line has 61
// terms, which is over the length limit. An empty line gives no output at all, not even CR LF.
TEST(CalculatorTest, FailuresShowAnErrorNotZero) {
  const CalcOptions d = opts(CalcOptions::Decimal);
  EXPECT_EQ(calc("1/0", d), "\r\nerror: cannot evaluate the expression\r\n");
  EXPECT_EQ(calc("(1+", d), "\r\nerror: cannot evaluate the expression\r\n");
  std::string longLine = "1";
  for (int i = 0; i < 60; ++i) longLine += "+1";
  EXPECT_EQ(calc(longLine.c_str(), d), "\r\nerror: the expression is too long\r\n");
  EXPECT_EQ(calc("", d), "");
}

// get_current_line returns the current line from its start up to pos: pos 6 gives "3", and pos 5,
// just past the CR LF, gives an empty line.
TEST(CalculatorTest, PendingLine) {
  EXPECT_EQ(get_current_line("1+2\r\n3*4", 9), "3*4");
  EXPECT_EQ(get_current_line("1+2\r\n3*4", 6), "3");
  EXPECT_EQ(get_current_line("1+2\r\n3*4", 5), "");
  EXPECT_EQ(get_current_line("1+2", 0), "");
}

}  // namespace
}  // namespace zx::tools
