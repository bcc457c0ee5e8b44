// The extended value viewer: every form of the watched value, edits written back.
#include <gtest/gtest.h>

#include <vector>

#include "tools/value_viewer.h"

namespace zx::tools {
namespace {

using F = ValueViewer::Field;

struct ViewerFixture : ::testing::Test {
  Machine m;
  ValueViewer v{m};
};

// AX 1234h splits into high 12h and low 34h. Octal 022 is 18 (12h) and 064 is 52 (34h), and the
// whole word is 4660 both signed and unsigned.
TEST_F(ViewerFixture, FieldsOfAWord) {
  m.set_AX(0x1234);
  v.showRegister("AX");
  EXPECT_FALSE(v.byteMode());
  EXPECT_EQ(v.text(F::HEX_H), "12");
  EXPECT_EQ(v.text(F::HEX_L), "34");
  EXPECT_EQ(v.text(F::BIN_H), "00010010");
  EXPECT_EQ(v.text(F::BIN_L), "00110100");
  EXPECT_EQ(v.text(F::OCT_H), "022");
  EXPECT_EQ(v.text(F::OCT_L), "064");
  EXPECT_EQ(v.text(F::DEC_H_UNS), "18");
  EXPECT_EQ(v.text(F::DEC_L_SGN), "52");
  EXPECT_EQ(v.text(F::ASCII_L), std::string(1, '\x34'));
  EXPECT_EQ(v.text(F::DEC_16bit_UNS), "4660");
  EXPECT_EQ(v.text(F::DEC_16bit_SGN), "4660");
  // FF80h reads as -1 and 255 in the high byte, -128 and 128 in the low byte, and 65408 or -128 as
  // a word. update_info must run before the fields show the new value.
  m.set_AX(static_cast<int16_t>(0xFF80));
  v.update_info();
  EXPECT_EQ(v.text(F::DEC_H_SGN), "-1");
  EXPECT_EQ(v.text(F::DEC_L_SGN), "-128");
  EXPECT_EQ(v.text(F::DEC_H_UNS), "255");
  EXPECT_EQ(v.text(F::DEC_L_UNS), "128");
  EXPECT_EQ(v.text(F::DEC_16bit_UNS), "65408");
  EXPECT_EQ(v.text(F::DEC_16bit_SGN), "-128");
}

// One case names the field typed into, the text typed and the value BX must hold afterwards.
struct EditCase {
  const char* name;
  F field;
  const char* text;
  uint16_t bx;
};

class ViewerEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(ViewerEditTest, WritesTheRegister) {
  Machine m;
  // BX starts at 1111h, so the byte the edit does not touch stays visible as 11h.
  m.set_BX(0x1111);
  ValueViewer v(m);
  int told = 0;
  v.onRegisterWritten = [&] { ++told; };
  v.showRegister("BX");
  ASSERT_TRUE(v.edit(GetParam().field, GetParam().text));
  EXPECT_EQ(static_cast<uint16_t>(m.get_BX()), GetParam().bx);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(v.text(GetParam().field), GetParam().text) << "the typed field keeps its text";
}

// Out-of-range and stray input wraps or clears rather than failing. 70000 - 65536 = 4464 = 1170h;
// 300 - 256 = 44 = 2Ch; an empty hex field or "1x1" gives a low byte of 0; octal 377 is FFh.
INSTANTIATE_TEST_SUITE_P(
    Fields, ViewerEditTest,
    ::testing::Values(EditCase{"dec16_signed_7", F::DEC_16bit_SGN, "7", 0x0007},
                      EditCase{"dec16_unsigned_70000", F::DEC_16bit_UNS, "70000", 0x1170},
                      EditCase{"dec16_signed_minus1", F::DEC_16bit_SGN, "-1", 0xFFFF},
                      EditCase{"hex_low_empty", F::HEX_L, "", 0x1100},
                      EditCase{"hex_high", F::HEX_H, "AB", 0xAB11},
                      EditCase{"bin_low", F::BIN_L, "101", 0x1105},
                      EditCase{"bin_stray", F::BIN_L, "1x1", 0x1100},
                      EditCase{"oct_high", F::OCT_H, "377", 0xFF11},
                      EditCase{"dec_byte_300", F::DEC_L_UNS, "300", 0x112C},
                      EditCase{"dec_byte_minus1", F::DEC_L_SGN, "-1", 0x11FF},
                      EditCase{"ascii_A", F::ASCII_L, "A", 0x1141}),
    [](const auto& info) { return std::string(info.param.name); });

// The write-back shows the registers again and the windows follow them, asking the viewer to
// refill; the field being typed keeps its text while that runs, and the next refill (the next
// step) fills it from the register again.
TEST_F(ViewerFixture, AnEditsOwnWriteBackRefillsNothingAndTheNextRefillDoes) {
  m.set_BX(0x1111);
  v.showRegister("BX");
  std::vector<bool> refilled;
  // The write-back callback runs both refill calls, just as the windows do when the registers are
  // shown again.
  v.onRegisterWritten = [&] {
    refilled.push_back(v.update_info());
    refilled.push_back(v.showRegister_if_selected("BX"));
  };
  ASSERT_TRUE(v.edit(F::HEX_L, "7"));
  // Both return false: while the edit's own write-back runs, neither call refills the fields.
  EXPECT_EQ(refilled, (std::vector<bool>{false, false}));
  EXPECT_EQ(v.text(F::HEX_L), "7") << "the typed field keeps its text during the write-back";
  EXPECT_EQ(m.get_BX(), 0x1107);
  // The callback is cleared so the next register change is not taken as a write-back.
  v.onRegisterWritten = nullptr;
  m.set_BX(0x1234);  // mov bx, 1234h
  // The next refill after the register changes returns true and replaces the typed "7" with the
  // register's value.
  EXPECT_TRUE(v.update_info());
  EXPECT_EQ(v.text(F::HEX_H), "12");
  EXPECT_EQ(v.text(F::HEX_L), "34");
  EXPECT_EQ(v.text(F::DEC_16bit_UNS), "4660");
}

// A register box edited in the emulator window: the viewer refills when it watches that register.
TEST_F(ViewerFixture, AnEditedRegisterRefillsTheViewerWatchingIt) {
  v.showRegister("AX");
  m.set_AX(0x1234);
  m.set_BX(0x5678);
  // BX is not the watched register, so nothing refills and the fields still show the value read
  // when AX was selected, 0.
  EXPECT_FALSE(v.showRegister_if_selected("BX"));
  EXPECT_EQ(v.text(F::DEC_16bit_UNS), "0");
  EXPECT_TRUE(v.showRegister_if_selected("AX"));
  EXPECT_EQ(v.text(F::HEX_H), "12");
  EXPECT_EQ(v.text(F::HEX_L), "34");
}

// An empty decimal, a lone minus and octal 777 (511, over a byte) are each rejected. BX and the
// field's text stay as before; 17 is the low byte 11h in decimal.
TEST_F(ViewerFixture, UnreadableEntriesChangeNothing) {
  m.set_BX(0x1111);
  v.showRegister("BX");
  EXPECT_FALSE(v.edit(F::DEC_L_UNS, ""));
  EXPECT_FALSE(v.edit(F::DEC_16bit_SGN, "-"));
  EXPECT_FALSE(v.edit(F::OCT_L, "777"));
  EXPECT_EQ(m.get_BX(), 0x1111);
  EXPECT_EQ(v.text(F::DEC_L_UNS), "17");
}

TEST_F(ViewerFixture, OtherFieldsFollowAnEdit) {
  v.showRegister("BX");
  v.edit(F::DEC_16bit_SGN, "7");
  EXPECT_EQ(v.text(F::HEX_H), "00");
  EXPECT_EQ(v.text(F::HEX_L), "07");
  EXPECT_EQ(v.text(F::DEC_16bit_UNS), "7");
  EXPECT_EQ(v.text(F::BIN_L), "00000111");
}

// onMemoryWritten reports the offset of the written word. Setting a segment moves the viewer to
// MEM and into byte mode.
TEST_F(ViewerFixture, MemoryWordWatchedAndWritten) {
  int16_t seen = 0;
  v.onMemoryWritten = [&](uint16_t off) { seen = static_cast<int16_t>(off); };
  v.setMemSegment("0700");
  EXPECT_EQ(v.position(), ValueViewer::MEM);
  EXPECT_TRUE(v.byteMode());
  v.setMemOffset("FF00");
  // The watched word sits at 7000h + FF00h = 16F00h and is read low byte first: 34h, 12h make
  // 1234h = 4660.
  m.MEMORY[0x7000 + 0xFF00] = 0x34;
  m.MEMORY[0x7000 + 0xFF01] = 0x12;
  v.update_info();
  EXPECT_EQ(v.text(F::DEC_16bit_UNS), "4660");
  // Editing HEX_L writes only the low byte at the offset, so the high byte keeps 12h.
  v.edit(F::HEX_L, "AA");
  EXPECT_EQ(m.MEMORY[0x7000 + 0xFF00], 0xAA);
  EXPECT_EQ(m.MEMORY[0x7000 + 0xFF01], 0x12);
  EXPECT_EQ(static_cast<uint16_t>(seen), 0xFF00);
  // A register change refreshes nothing while memory is watched.
  v.showRegister_if_selected("AX");
  // The field still shows the value written to memory, not anything from AX.
  EXPECT_EQ(v.text(F::HEX_L), "AA");
}

// With no address typed, MEM watches the word at 10FFEFh: the low byte is 01h there and the high
// byte 02h is at 10FFF0h.
TEST_F(ViewerFixture, EmptyAddressWatchesTheLastWord) {
  m.MEMORY[0x10FFEF] = 0x01;
  m.MEMORY[0x10FFF0] = 0x02;
  v.select(ValueViewer::MEM);
  EXPECT_EQ(v.memAddress(), 0x10FFEF);
  EXPECT_EQ(v.text(F::HEX_H), "02");
  EXPECT_EQ(v.text(F::HEX_L), "01");
}

// acceptsKey screens each key by field: hex digits, 0 and 1 for binary, 0 to 7 for octal. A minus
// is accepted only in signed decimal fields, and letters in the ASCII field.
TEST(ViewerKeysTest, Filters) {
  EXPECT_TRUE(ValueViewer::acceptsKey(F::HEX_L, 'f'));
  EXPECT_FALSE(ValueViewer::acceptsKey(F::HEX_L, 'g'));
  EXPECT_FALSE(ValueViewer::acceptsKey(F::BIN_L, '2'));
  EXPECT_FALSE(ValueViewer::acceptsKey(F::OCT_L, '8'));
  EXPECT_FALSE(ValueViewer::acceptsKey(F::DEC_16bit_UNS, '-'));
  EXPECT_TRUE(ValueViewer::acceptsKey(F::DEC_16bit_SGN, '-'));
  EXPECT_TRUE(ValueViewer::acceptsKey(F::ASCII_L, 'z'));
}

}  // namespace
}  // namespace zx::tools
