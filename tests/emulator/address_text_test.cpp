// Address texts: linear, segment and offset from typed texts with registers and expressions.
#include <gtest/gtest.h>

#include "cpu/machine.h"
#include "emulator/address_text.h"

namespace zx::test {
namespace {

// One table row: name becomes the test's suffix, text is the typed address and linear the expected
// physical address, -1 where the text is refused.
struct AddressCase {
  std::string name;
  std::string text;
  int32_t linear;
};

class AddressTexts : public ::testing::TestWithParam<AddressCase> {
 protected:
  // These registers give each row a known answer: DS and CS at 0700h put a bare offset at 7000h
  // plus the offset, and ES:DI gives B8000h + 10h = B8010h.
  AddressTexts() {
    m.DS = 0x0700;
    m.CS = 0x0700;
    m.IP = 0x0100;
    // The segment field is signed 16-bit, so B800h needs the cast; ES:DI is expected at B8010h, so
    // the address code reads the register as unsigned.
    m.ES = static_cast<int16_t>(0xB800);
    m.DI = 0x0010;
    m.set_BX(0x0010);
    m.set_AX(0x0005);
  }
  Machine m;
};

TEST_P(AddressTexts, GiveTheLinearAddress) {
  std::string t = GetParam().text;
  EXPECT_EQ(get_physical_address_from_hex_ea(m, t), GetParam().linear) << GetParam().text;
}

// Worked rows: FFFF:FFFF is FFFF0h + FFFFh = 10FFEFh; in 0700:(10+2)*2 the numbers are hex, so
// 12h*2 = 24h gives 7024h; five digits such as 00100 are linear, not an offset in DS.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressTexts,
    ::testing::Values(AddressCase{"offset_in_DS", "100", 0x7100},
                      AddressCase{"five_digits_linear", "00100", 0x100},
                      AddressCase{"seg_off", "0700:0100", 0x7100},
                      AddressCase{"cs_ip_lower", "cs:ip", 0x7100},
                      AddressCase{"CS_IP_upper", "CS:IP", 0x7100},
                      AddressCase{"ip_alone", "ip", 0x7100},
                      AddressCase{"ES_DI", "ES:DI", 0xB8010},
                      AddressCase{"es_bracket_di", "es:[di]", 0xB8010},
                      AddressCase{"DS_bracket_BX", "DS:[BX]", 0x7010},
                      AddressCase{"register_counts_once", "[BX]+BX", 0x7010},
                      AddressCase{"B800_0000", "B800:0000", 0xB8000},
                      AddressCase{"B8000", "B8000", 0xB8000},
                      AddressCase{"last_address", "FFFF:FFFF", 0x10FFEF},
                      AddressCase{"empty_offset", "DS:", -1},
                      AddressCase{"segment_over_16_bits", "10000:0000", -1},
                      AddressCase{"blanks_round_colon", "0100 : 0200", 0x1200},
                      AddressCase{"trimmed", "  0700:0100  ", 0x7100},
                      AddressCase{"bracket_expression", "DS:[BX+10]", 0x7020},
                      AddressCase{"ax_value", "ax", 0x7005},
                      AddressCase{"arithmetic", "0700:(10+2)*2", 0x7024},
                      AddressCase{"last_four_digits", "ES:123456", 0xB800 * 16 + 0x3456}),
    [](const auto& info) { return info.param.name; });

// A text without a segment takes DS; a segment over 16 bits gives -1, but an empty offset gives 0
// here, while the whole address gives -1.
TEST(AddressTextParts, SegmentOffsetAndRegisterNames) {
  Machine m;
  m.DS = 0x1234;
  m.set_CX(0x0ABC);
  m.AL = 5;
  EXPECT_EQ(get_segment_address_from_hex_ea(m, "0100"), 0x1234);
  EXPECT_EQ(get_segment_address_from_hex_ea(m, "B800:0000"), 0xB800);
  EXPECT_EQ(get_segment_address_from_hex_ea(m, "12345:0"), -1);
  EXPECT_EQ(get_offset_address_from_hex_ea(m, "B800:cx"), 0x0ABC);
  EXPECT_EQ(get_offset_address_from_hex_ea(m, "DS:"), 0);
  EXPECT_EQ(get_register_value(m, "al"), "0005");
  EXPECT_EQ(get_register_value(m, "cx"), "0ABC");
  EXPECT_EQ(get_register_value(m, "AL"), "");
  EXPECT_EQ(get_register_value(m, "bx"), "");
  // Names are replaced whatever their case, each by four hex digits, so "Al" becomes 0005 even
  // where get_register_value refuses "AL".
  std::string t = "mov Al, [cx+al]";
  replace_any_wrong_register_name_inside_with_hex_BY_REF(m, t);
  EXPECT_EQ(t, "mov 0005, [0ABC+0005]");
  EXPECT_TRUE(is_HEX_string(""));
  EXPECT_TRUE(is_HEX_string("aF09"));
  EXPECT_FALSE(is_HEX_string("0x1"));
}

TEST(AddressTextParts, SymbolNamesGiveTheirOffset) {
  Machine m;
  m.DS = 0x0700;
  // The lookup answers only MSG, so with DS at 0700h the text MSG+2 gives 7000h + 120h + 2 =
  // 7122h.
  SymbolLookup symbols = [](std::string_view n) -> std::optional<int32_t> {
    if (n == "MSG") return 0x0120;
    return std::nullopt;
  };
  std::string t = "MSG+2";
  EXPECT_EQ(get_physical_address_from_hex_ea(m, t, symbols), 0x7122);
}

}  // namespace
}  // namespace zx::test
