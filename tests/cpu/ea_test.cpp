// Operand decoding: EA_TABLE, ModR/M decoding, effective addresses, segment choice and the
// operand access family.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "cpu/ea.h"
#include "cpu/machine.h"

namespace zx {
namespace {

// Formats one row of the 32 by 8 table as eight two-digit hex bytes, three spaces apart, so it can
// be compared with the strings below; the flat index is row times 8 plus column, so row 31 covers
// entries 248 to 255.
std::string rowText(const EaTable& t, int row) {
  std::string s;
  for (int col = 0; col < 8; ++col) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%02X", col ? "   " : "", t[row * 8 + col]);
    s += buf;
  }
  return s;
}

// The global table must equal a freshly built one. Each entry is the mod/rm of its row plus its
// column shifted into bits 3 to 5, so row 14 (mod 01, rm 110) gives 46h in column 0 and 4Eh in
// column 1. Putting all 256 entries into a set proves the table holds every byte value once.
TEST(EaTable, FormulaLayoutAndCompleteness) {
  const EaTable& t = EA_TABLE();
  EXPECT_EQ(t, make_EA_TABLE());
  EXPECT_EQ(rowText(t, 0), "00   08   10   18   20   28   30   38");
  EXPECT_EQ(rowText(t, 31), "C7   CF   D7   DF   E7   EF   F7   FF");
  EXPECT_EQ(rowText(t, 14), "46   4E   56   5E   66   6E   76   7E");
  std::set<int> seen(t.begin(), t.end());
  EXPECT_EQ(seen.size(), 256u) << "every byte value stands in the table exactly once";
}

// The look-up must give what a search of the table gives, also for a table filled otherwise.
TEST(EaTable, DecodeEqualsTheTableSearch) {
  // Reference decoder: it tries the columns in order and takes the first row find_in_EA_TABLE
  // reports, so it fixes the expected answer even when a byte stands in the table more than once.
  auto search = [](uint8_t b) {
    for (uint8_t col = 0; col < 8; ++col) {
      const uint8_t row = find_in_EA_TABLE(b, col);
      if (row != EA_ROW_NONE) return DecodedModRM{row, col};
    }
    return DecodedModRM{EA_ROW_NONE, 0};
  };
  // Compares decode_ModRM with the reference search for every byte value; an ASSERT failure ends
  // this lambda at the first byte that differs.
  auto check = [&] {
    for (int b = 0; b < 256; ++b) {
      const DecodedModRM got = decode_ModRM(static_cast<uint8_t>(b)), want = search(static_cast<uint8_t>(b));
      ASSERT_EQ(got.row, want.row) << "byte " << b;
      ASSERT_EQ(got.reg, want.reg) << "byte " << b;
    }
  };
  check();
  // With the formula table, decoding is a plain bit split: 4Eh = 01 001 110 gives row 1*8 + 6 = 14
  // and reg 1.
  for (int b = 0; b < 256; ++b) {
    const DecodedModRM d = decode_ModRM(static_cast<uint8_t>(b));
    EXPECT_EQ(d.row, (b >> 6) * 8 + (b & 7));
    EXPECT_EQ(d.reg, (b >> 3) & 7);
  }

  // A table where 00h and 08h changed places, and one that lacks 0FFh.
  EaTable other = make_EA_TABLE();
  // After the swap, index 0 holds 08h and index 1 holds 00h, so byte 00h sits in row 0, column 1
  // and must decode with reg 1. Writing FEh at index 255 leaves FEh twice and 0FFh nowhere, so
  // 0FFh must decode to EA_ROW_NONE.
  std::swap(other[0], other[1]);
  other[255] = 0xFE;
  // Once fill_EA_TABLE has taken the altered table, the decoder must answer from it rather than
  // from the bit split; check confirms that for all 256 bytes.
  fill_EA_TABLE(other);
  check();
  EXPECT_EQ(decode_ModRM(0x00).reg, 1);
  EXPECT_EQ(decode_ModRM(0xFF).row, EA_ROW_NONE);
  // Puts the formula table back so that later decoding in this process sees the standard layout
  // again.
  init_EA_TABLE_from_formula();
  check();
  EXPECT_EQ(EA_TABLE(), make_EA_TABLE());
}

// Covers the corners of the grid: 00h is row 0, C0h is the first register row 24, FFh is row 31
// with reg 7, and 06h is row 6, the direct-address form. find_in_EA_TABLE searches one column
// only, so 4Eh is found in column 1 but not in column 0, and column 8 lies outside the table.
TEST(EaTable, EdgeDecodes) {
  struct Case {
    uint8_t modrm, row, reg;
  } const cases[] = {{0x00, 0, 0}, {0xC0, 24, 0}, {0xFF, 31, 7}, {0x46, 14, 0}, {0x4E, 14, 1}, {0x06, 6, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(decode_ModRM(c.modrm).row, c.row) << int(c.modrm);
    EXPECT_EQ(decode_ModRM(c.modrm).reg, c.reg) << int(c.modrm);
  }
  EXPECT_EQ(find_in_EA_TABLE(0x06, 0), 6);
  EXPECT_EQ(find_in_EA_TABLE(0x4E, 0), EA_ROW_NONE);
  EXPECT_EQ(find_in_EA_TABLE(0x4E, 1), 14);
  EXPECT_EQ(find_in_EA_TABLE(0x4E, 8), EA_ROW_NONE);
}

// Only values above zero give 1; zero, -1 and the most negative 16-bit value all give 0.
TEST(EaTable, IsPositive) {
  EXPECT_EQ(is_positive(1), 1);
  EXPECT_EQ(is_positive(32767), 1);
  EXPECT_EQ(is_positive(0), 0);
  EXPECT_EQ(is_positive(-1), 0);
  EXPECT_EQ(is_positive(-32768), 0);
}

// The register values make every addressing form give a distinct offset. The segment bases are the
// segment times 16: DS 1000h, SS 2000h, ES 3000h, CS 4000h.
class EaTest : public ::testing::Test {
 protected:
  static constexpr int32_t CODE = 0x9000;  // linear address of the ModR/M byte
  EaTest() {
    m.set_BX(0x1000);
    m.SI = 0x0200;
    m.DI = 0x0030;
    m.BP = 0x4000;
    m.DS = 0x0100;
    m.SS = 0x0200;
    m.ES = 0x0300;
    m.CS = 0x0400;
  }
  // Places ModR/M, displacement and immediate bytes at CODE and puts curByte on the ModR/M byte.
  void code(std::initializer_list<uint8_t> bytes) {
    int32_t a = CODE;
    for (uint8_t b : bytes) m.MEMORY[a++] = b;
    // curByte is left on the ModR/M byte itself; the access functions then step it over the
    // displacement bytes.
    m.curByte = CODE;
  }
  Machine m;
};

// One memory row with its expected 16-bit offset, the number of displacement bytes after the
// ModR/M byte, and its default segment.
struct RowCase {
  uint8_t row;
  uint16_t offset;
  int disp;         // displacement bytes
  const char* seg;  // default segment
};
// BX = 1000h, SI = 0200h, DI = 0030h, BP = 4000h; d8 = FBh (-5), d16 = 0123h.
constexpr RowCase kRows[] = {
    {0, 0x1200, 0, "DS"},  {1, 0x1030, 0, "DS"},  {2, 0x4200, 0, "SS"},  {3, 0x4030, 0, "SS"},
    {4, 0x0200, 0, "DS"},  {5, 0x0030, 0, "DS"},  {6, 0x0123, 2, "DS"},  {7, 0x1000, 0, "DS"},
    {8, 0x11FB, 1, "DS"},  {9, 0x102B, 1, "DS"},  {10, 0x41FB, 1, "SS"}, {11, 0x402B, 1, "SS"},
    {12, 0x01FB, 1, "DS"}, {13, 0x002B, 1, "DS"}, {14, 0x3FFB, 1, "SS"}, {15, 0x0FFB, 1, "DS"},
    {16, 0x1323, 2, "DS"}, {17, 0x1153, 2, "DS"}, {18, 0x4323, 2, "SS"}, {19, 0x4153, 2, "SS"},
    {20, 0x0323, 2, "DS"}, {21, 0x0153, 2, "DS"}, {22, 0x4123, 2, "SS"}, {23, 0x1123, 2, "DS"},
};

TEST_F(EaTest, AllMemoryRows) {
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(int(c.row));
    // Builds mod from row / 8, reg 3 and rm from row % 8; for row 14 this is 40h + 18h + 6 = 5Eh.
    const uint8_t modrm = static_cast<uint8_t>((c.row / 8) * 0x40 + 3 * 8 + c.row % 8);
    ASSERT_EQ(decode_ModRM(modrm).row, c.row);
    ASSERT_EQ(decode_ModRM(modrm).reg, 3);
    // BP-based rows default to SS (base 2000h) and all others to DS; for example row 14 with BP
    // 4000h and d8 FBh gives 2000h + 3FFBh = 5FFBh.
    const int32_t segBase = std::string(c.seg) == "SS" ? 0x2000 : 0x1000;
    const int32_t want = segBase + c.offset;
    // Bytes after the ModR/M byte: the displacement, then an immediate word 5678h.
    if (c.disp == 0) code({modrm, 0x78, 0x56});
    if (c.disp == 1) code({modrm, 0xFB, 0x78, 0x56});
    if (c.disp == 2) code({modrm, 0x23, 0x01, 0x78, 0x56});

    // The size counts the ModR/M byte plus the displacement, and the query leaves curByte where it
    // was.
    const EA_LOC_AND_SIZE loc = get_EA_loc_and_size_BYTE(m, c.row, CODE);
    EXPECT_EQ(loc.iSize, 1 + c.disp);
    EXPECT_EQ(loc.lLocation, want);
    EXPECT_EQ(m.curByte, CODE) << "get_EA_loc_and_size_BYTE does not move curByte";

    m.MEMORY[want] = 0xCD;
    m.MEMORY[want + 1] = 0xAB;
    // Reads advance curByte by the displacement length only, so it ends on the last address byte,
    // CODE + disp.
    EXPECT_EQ(get_WORD_at_EA(m, c.row), static_cast<int16_t>(0xABCD));
    EXPECT_EQ(m.curByte, CODE + c.disp);
    m.curByte = CODE;
    EXPECT_EQ(get_BYTE_at_EA(m, c.row), 0xCD);
    EXPECT_EQ(m.curByte, CODE + c.disp);

    m.curByte = CODE;
    // The FOLLOWING stores take the immediate that comes after the displacement and also step
    // curByte over it, so a row with a 16-bit displacement ends at CODE + 4.
    store_FOLLOWING_WORD_at_EA(m, c.row);
    EXPECT_EQ(m.curByte, CODE + c.disp + 2);
    EXPECT_EQ(m.mREAD_WORD(want), 0x5678);

    m.curByte = CODE;
    store_FOLLOWING_BYTE_at_EA(m, c.row);
    EXPECT_EQ(m.curByte, CODE + c.disp + 1);
    EXPECT_EQ(m.MEMORY[want], 0x78);

    m.curByte = CODE;
    store_BYTE_at_EA(m, c.row, 0x11);
    EXPECT_EQ(m.MEMORY[want], 0x11);
    m.curByte = CODE;
    // The low byte comes first, so 22h, 33h is stored as the word 3322h.
    store_WORD_at_EA(m, c.row, 0x22, 0x33);
    EXPECT_EQ(m.mREAD_WORD(want), 0x3322);
    EXPECT_EQ(m.curByte, CODE + c.disp);

    // An ES override replaces the default segment of every form, BP forms included.
    m.bSEGMENT_REPLACEMENT = true;
    m.sSEGMENT_REPLACEMENT_NAME = SegName::ES;
    // ES base 3000h plus the same offset, for the SS-default BP rows as well.
    EXPECT_EQ(get_EA_loc_and_size_BYTE(m, c.row, CODE).lLocation, 0x3000 + c.offset);
    EXPECT_FALSE(m.bSEGMENT_REPLACEMENT) << "the first segment choice uses the override up";
  }
}

// Register rows 24 to 31 report the location row - 32 (-8 to -1). The register index is row - 24,
// in the order AL CL DL BL AH CH DH BH for bytes and AX CX DX BX SP BP SI DI for words. The
// override is set beforehand so that the test can show a register operand never consumes it.
TEST_F(EaTest, RegisterRows) {
  const char* byteNames[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
  for (uint8_t row = 24; row < 32; ++row) {
    SCOPED_TRACE(byteNames[row - 24]);
    Machine r;
    r.bSEGMENT_REPLACEMENT = true;
    // The immediate word 1234h follows the ModR/M byte directly, because register forms have no
    // displacement.
    r.MEMORY[CODE + 1] = 0x34;
    r.MEMORY[CODE + 2] = 0x12;
    r.curByte = CODE;
    const EA_LOC_AND_SIZE loc = get_EA_loc_and_size_BYTE(r, row, CODE);
    EXPECT_EQ(loc.iSize, 1);
    EXPECT_EQ(loc.lLocation, row - 32);

    store_BYTE_at_EA(r, row, 0x5A);
    // Without a displacement, a plain store leaves curByte on the ModR/M byte.
    EXPECT_EQ(r.curByte, CODE);
    EXPECT_EQ(r.get_BYTE_RegValue(row - 24), 0x5A);
    EXPECT_EQ(get_BYTE_at_EA(r, row), 0x5A);

    store_FOLLOWING_WORD_at_EA(r, row);
    // The immediate word's two bytes are passed over.
    EXPECT_EQ(r.curByte, CODE + 2);
    EXPECT_EQ(r.get_WORD_RegValue(row - 24), 0x1234);
    r.curByte = CODE;
    EXPECT_EQ(get_WORD_at_EA(r, row), 0x1234);
    store_FOLLOWING_BYTE_at_EA(r, row);
    EXPECT_EQ(r.curByte, CODE + 1);
    EXPECT_EQ(r.get_BYTE_RegValue(row - 24), 0x34);
    store_WORD_at_EA(r, row, 0xCD, 0xAB);
    EXPECT_EQ(r.get_WORD_RegValue(row - 24), static_cast<int16_t>(0xABCD));
    EXPECT_TRUE(r.bSEGMENT_REPLACEMENT) << "a register operand leaves the override pending";
  }
  // Word rows: AX CX DX BX SP BP SI DI.
  Machine r;
  r.set_AX(1); r.set_CX(2); r.set_DX(3); r.set_BX(4);
  r.SP = 5; r.BP = 6; r.SI = 7; r.DI = 8;
  // Row 24 is AX = 1 up to row 31, DI = 8, so each row reads row - 23.
  for (uint8_t row = 24; row < 32; ++row) EXPECT_EQ(get_WORD_at_EA(r, row), row - 23);
}

// Rows act as codes here: BP-based rows 2, 3, 10, 11, 14, 18, 19 and 22 default to SS, while row 6
// (direct) and row 23 ([BX + d16]) use DS. The string destination code gives ES, and the direct
// code gives DS.
TEST_F(EaTest, SegmentChoice) {
  struct Case {
    uint8_t code;
    int32_t base;
  } const defaults[] = {{0, 0x1000}, {2, 0x2000}, {3, 0x2000}, {6, 0x1000}, {10, 0x2000}, {11, 0x2000},
                        {14, 0x2000}, {18, 0x2000}, {19, 0x2000}, {22, 0x2000}, {23, 0x1000},
                        {EA_CODE_ES_DI, 0x3000}, {EA_CODE_DIRECT, 0x1000}};
  for (const auto& c : defaults) EXPECT_EQ(get_EA_Segment_Base(m, c.code), c.base) << int(c.code);

  const struct {
    SegName name;
    int32_t base;
  } overrides[] = {{SegName::ES, 0x3000}, {SegName::CS, 0x4000}, {SegName::SS, 0x2000}, {SegName::DS, 0x1000}};
  for (const auto& o : overrides) {
    m.bSEGMENT_REPLACEMENT = true;
    m.sSEGMENT_REPLACEMENT_NAME = o.name;
    // One call uses up the override; the following call of the same step falls back to the row's
    // default.
    EXPECT_EQ(get_EA_Segment_Base(m, 2), o.base);
    EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
    EXPECT_EQ(get_EA_Segment_Base(m, 0), 0x1000) << "the second choice of the step gets the default";
  }

  // A pending override serves every element while a repeat flag is set.
  m.bSEGMENT_REPLACEMENT = true;
  m.sSEGMENT_REPLACEMENT_NAME = SegName::CS;
  m.bREP_PREFIX = true;
  // While REP or REPNE is set, the override is not cleared, so every repeated element uses it.
  EXPECT_EQ(get_EA_Segment_Base(m, 4), 0x4000);
  EXPECT_EQ(get_EA_Segment_Base(m, 4), 0x4000);
  EXPECT_TRUE(m.bSEGMENT_REPLACEMENT);
  m.bREP_PREFIX = false;
  m.bREPNE_PREFIX = true;
  EXPECT_EQ(get_EA_Segment_Base(m, 4), 0x4000);
  EXPECT_TRUE(m.bSEGMENT_REPLACEMENT);
  m.bREPNE_PREFIX = false;

  // The string destination is always ES, and uses a pending override up.
  EXPECT_EQ(get_EA_Segment_Base(m, EA_CODE_ES_DI), 0x3000);
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);

  m.DS = static_cast<int16_t>(0xFFFF);
  // DS FFFFh is -1 as int16_t; the base is computed unsigned, giving FFFF0h rather than a negative
  // address.
  EXPECT_EQ(get_EA_Segment_Base(m, 0), 0xFFFF0) << "segments count unsigned";
}

TEST_F(EaTest, OffsetsWrapAndDisplacementsSignExtend) {
  m.BP = static_cast<int16_t>(0xFFF0);
  m.SI = 0x0020;
  // FFF0h + 0020h + FEh (-2) = 1000Eh, which wraps to 000Eh in 16 bits.
  code({0x42, 0xFE});  // [BP + SI + d8]
  EXPECT_EQ(get_EA_loc_and_size_BYTE(m, 10, CODE).lLocation, 0x2000 + 0x000E);

  m.set_BX(0x0100);
  // 80h sign-extends to -128, so 0100h - 80h = 0080h.
  code({0x47, 0x80});  // [BX + d8], d8 = -128
  EXPECT_EQ(get_EA_loc_and_size_BYTE(m, 15, CODE).lLocation, 0x1000 + 0x0080);

  m.BP = 0x1234;
  // mod 01, rm 110 with a zero displacement is [BP + 0] in SS, not the direct form that mod 00
  // gives.
  code({0x46, 0x00});  // [BP + 0] is in SS
  EXPECT_EQ(get_EA_loc_and_size_BYTE(m, 14, CODE).lLocation, 0x2000 + 0x1234);
}

TEST_F(EaTest, NoWrapAtTheSegmentOrTheMegabyte) {
  m.SS = static_cast<int16_t>(0xFFFF);
  m.BP = static_cast<int16_t>(0xFF00);
  code({0x86, 0xFF, 0x00});  // [BP + 00FFh]
  // Base FFFF0h plus offset FF00h + 00FFh = FFFFh gives 10FFEFh, above one megabyte, with no wrap.
  EXPECT_EQ(get_EA_loc_and_size_BYTE(m, 22, CODE).lLocation, 0xFFFF0 + 0xFFFF);
  m.MEMORY[0xFFFF0 + 0xFFFF] = 0x34;
  m.MEMORY[0xFFFF0 + 0x10000] = 0x12;
  // The high byte of the word comes from the next linear address, 10FFF0h.
  EXPECT_EQ(get_WORD_at_EA(m, 22), 0x1234);

  m.DS = 0x1000;
  // The word at DS:FFFFh spans 1FFFFh and 20000h; 10000h, where the offset would wrap inside the
  // segment, is read and written by neither access.
  code({0x06, 0xFF, 0xFF});  // direct [FFFFh]
  m.MEMORY[0x1FFFF] = 0xCD;
  m.MEMORY[0x20000] = 0xAB;
  m.MEMORY[0x10000] = 0x99;
  EXPECT_EQ(get_WORD_at_EA(m, 6), static_cast<int16_t>(0xABCD));
  code({0x06, 0xFF, 0xFF});
  store_WORD_at_EA(m, 6, 1, 2);
  EXPECT_EQ(m.MEMORY[0x20000], 2);
  EXPECT_EQ(m.MEMORY[0x10000], 0x99);
}

TEST_F(EaTest, SizesAndCurByteWalks) {
  code({0x86, 0x10, 0x00, 0x34, 0x12});
  // Row 22 is [BP + d16]: the ModR/M byte plus two displacement bytes.
  EXPECT_EQ(get_EA_loc_and_size_BYTE(m, 22, CODE).iSize, 3);
  const EA_LOC_AND_SIZE r27 = get_EA_loc_and_size_BYTE(m, 27, CODE);
  EXPECT_EQ(r27.iSize, 1);
  // Row 27 is a register form, so its location is 27 - 32 = -5.
  EXPECT_EQ(r27.lLocation, -5);
  store_FOLLOWING_WORD_at_EA(m, 22);
  // Two displacement bytes plus the two bytes of the immediate 1234h.
  EXPECT_EQ(m.curByte, CODE + 4);
  m.curByte = CODE;
  store_FOLLOWING_WORD_at_EA(m, 24);
  EXPECT_EQ(m.curByte, CODE + 2);
}

TEST_F(EaTest, FollowingImmediateGoesToTheOverrideSegment) {
  m.bSEGMENT_REPLACEMENT = true;
  m.sSEGMENT_REPLACEMENT_NAME = SegName::ES;
  // The immediate must land at ES:0010h = 3010h, while DS:0010h stays zero and the override is
  // used up.
  code({0x06, 0x10, 0x00, 0xEF, 0xBE});  // [0010h], immediate BEEFh
  store_FOLLOWING_WORD_at_EA(m, 6);
  EXPECT_EQ(m.mREAD_WORD(0x3010), static_cast<int16_t>(0xBEEF));
  EXPECT_EQ(m.mREAD_WORD(0x1010), 0);
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
}

// Rows 32 and above name no operand: reads give 0, stores leave curByte where it was, and the size
// is 1.
TEST_F(EaTest, RowsWithoutAnOperandAreHarmless) {
  code({0x06, 0x10, 0x00});
  for (uint8_t row : {uint8_t{32}, uint8_t{55}, uint8_t{200}, uint8_t{255}}) {
    EXPECT_EQ(get_BYTE_at_EA(m, row), 0);
    EXPECT_EQ(get_WORD_at_EA(m, row), 0);
    store_WORD_at_EA(m, row, 1, 1);
    store_FOLLOWING_WORD_at_EA(m, row);
    EXPECT_EQ(m.curByte, CODE);
    EXPECT_EQ(get_EA_loc_and_size_BYTE(m, row, CODE).iSize, 1);
  }
}

}  // namespace
}  // namespace zx
