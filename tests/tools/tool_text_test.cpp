// Typed numbers, address texts and the byte texts of the memory views.
#include <gtest/gtest.h>

#include "tools/tool_text.h"

namespace zx::tools {
namespace {

// A value of nullopt means the evaluator rejects the text.
struct EvalCase {
  const char* name;
  const char* text;
  std::optional<int32_t> value;
};

class EvalTest : public ::testing::TestWithParam<EvalCase> {};

TEST_P(EvalTest, Value) { EXPECT_EQ(evalFull(GetParam().text), GetParam().value); }

// A hex number must start with a digit: "FFh" is rejected and "0FFh" gives 255. Two quoted
// characters put the first in the high byte ('AB' = 4142h). Underscores are skipped, "12b" fails
// on the non-binary 2, and the long chain of 1+ terms is rejected.
INSTANTIATE_TEST_SUITE_P(
    Numbers, EvalTest,
    ::testing::Values(EvalCase{"decimal", "1+2*3", 7}, EvalCase{"hex", "0FFh", 255},
                      EvalCase{"hex_prefix", "0x1F", 31}, EvalCase{"octal", "17o", 15},
                      EvalCase{"binary", "101b", 5}, EvalCase{"d_suffix", "12d", 12},
                      EvalCase{"minus", "-1", -1}, EvalCase{"char", "'A'", 65},
                      EvalCase{"two_chars", "'AB'", 0x4142}, EvalCase{"underscore", "1_000", 1000},
                      EvalCase{"shift", "1 << 4", 16}, EvalCase{"letters_first", "FFh", std::nullopt},
                      EvalCase{"word", "abc", std::nullopt}, EvalCase{"div_zero", "1/0", std::nullopt},
                      EvalCase{"empty", "", std::nullopt}, EvalCase{"bad_binary", "12b", std::nullopt},
                      EvalCase{"too_long", "1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// evalWord accepts -32768 through 65535 and returns the signed 16-bit reading, so 0FFFFh gives -1.
TEST(EvalWordTest, SixteenBitRange) {
  EXPECT_EQ(evalWord("0FFFFh"), -1);
  EXPECT_EQ(evalWord("7FFFh"), 32767);
  EXPECT_EQ(evalWord("-32768"), -32768);
  EXPECT_EQ(evalWord("65536"), std::nullopt);
  EXPECT_EQ(evalWord("-32769"), std::nullopt);
}

// DS, CS and BX are set so that texts naming those registers resolve to known numbers.
TEST(AddressTextTest, LinearSegmentedAndRegisters) {
  Machine m;
  m.DS = 0x0700;
  m.CS = 0x0100;
  m.set_BX(0x0010);
  // Five digits are read as a linear address, with no segment involved.
  auto a = parse_address(m, "12345");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->isLinear);
  EXPECT_EQ(a->linear, 0x12345);
  a = parse_address(m, "1234");  // four characters: an offset in DS
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linear, 0x7000 + 0x1234);
  // A segment register name stands for its value: CS 0100h * 16 + 100h = 1100h.
  a = parse_address(m, "CS:0100");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linear, 0x1000 + 0x100);
  a = parse_address(m, " 0700:0100 ");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->segment, 0x700);
  EXPECT_EQ(a->offset, 0x100);
  // Register names are accepted in either case, and the offset may be an expression: BX + 2 = 12h,
  // added to the DS base 7000h.
  a = parse_address(m, "ds:bx+2");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->linear, 0x7000 + 0x12);
  EXPECT_FALSE(parse_address(m, "zz:0100"));
  EXPECT_FALSE(parse_address(m, "0700:qq"));
  EXPECT_FALSE(parse_address(m, ""));
  EXPECT_FALSE(parse_address(m, "123456789"));
}

// The preferred segment is used when the linear address lies at or above its base: 7105h - 7000h
// gives offset 105h.
TEST(AddressTextTest, LinearToSegmentOffset) {
  EXPECT_EQ(linear_to_SEG_OFF(0, 0x700).segment, 0);
  auto so = linear_to_SEG_OFF(0x7105, 0x700);
  EXPECT_EQ(so.segment, 0x700);
  EXPECT_EQ(so.offset, 0x105);
  so = linear_to_SEG_OFF(0x7000, 0x700);  // offset 0 is not taken: address div 16
  EXPECT_EQ(so.segment, 0x700);
  EXPECT_EQ(so.offset, 0);
  // 12345h lies below 2000h * 16 = 20000h, so the segment falls back to the address div 16, 1234h,
  // and the offset is 5.
  so = linear_to_SEG_OFF(0x12345, 0x2000);  // below the preferred segment
  EXPECT_EQ(so.segment, 0x1234);
  EXPECT_EQ(so.offset, 5);
  // get_segment_from_text returns the written segment, 0 for a four-digit offset, and the address
  // div 16 for a five-digit linear address.
  EXPECT_EQ(get_segment_from_text("0700:0100"), 0x700);
  EXPECT_EQ(get_segment_from_text("1234"), 0);
  EXPECT_EQ(get_segment_from_text("12345"), 0x1234);
}

// byteDEC pads to three digits. 32 and 255 have names, and a control byte such as 1 is returned as
// the raw character.
TEST(ByteTextTest, HexDecAndNames) {
  EXPECT_EQ(byteHEX(0), "00");
  EXPECT_EQ(byteHEX(171), "AB");
  EXPECT_EQ(byteDEC(0), "000");
  EXPECT_EQ(byteDEC(7), "007");
  EXPECT_EQ(byte_to_CHAR_name(32), "SPA");
  EXPECT_EQ(byte_to_CHAR_name(65), "A");
  EXPECT_EQ(byte_to_CHAR_name(1), std::string(1, '\x01'));
  EXPECT_EQ(byte_to_CHAR_name(255), "RES");
}

// A dump row is the segment:offset, 16 hex bytes with '-' between the 8th and 9th, four spaces,
// the characters with byte 0 shown as '.', and CRLF.
TEST(DumpTextTest, RowLayout) {
  Machine m;
  for (int i = 0; i < 16; ++i) m.MEMORY[0x7100 + i] = static_cast<uint8_t>(0x41 + i);
  m.MEMORY[0x7100 + 1] = 0;
  const std::string d = get_memory_dump_text(m, 0x700, 0x100, 0x7100, 16);
  EXPECT_EQ(d, "0700:0100  41 00 43 44 45 46 47 48-49 4A 4B 4C 4D 4E 4F 50    A.CDEFGHIJKLMNOP\r\n");
}

}  // namespace
}  // namespace zx::tools
