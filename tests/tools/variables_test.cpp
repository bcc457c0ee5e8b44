// The program's variables: the symbol file rows, the window's lines and the edits.
#include <gtest/gtest.h>

#include "foundation/temp_folder.h"
#include "tools/variables.h"

namespace zx::tools {
namespace {

// After four header lines, each row gives name, offset, size, type and segment, separated by tabs
// and ended by CRLF. The test expects MSG and TABLE as the only VAR rows kept, with DATA as the
// one SEGMENT row.
const char* kSymbolFile =
    "banner\r\n----\r\nheads\r\n----\r\n"
    "MSG     \t00005\t  1\tVAR    \tDATA\r\n"
    "TABLE   \t00010\t  2\tVAR    \tDATA\r\n"
    "START   \t00000\t  0\tLABEL  \tCODE\r\n"
    "AGAIN_LOC1TMP\t00000\t1\tVAR\tDATA\r\n"
    "BAD     \t00000\tx\tVAR\tDATA\r\n"
    "DATA    \t00800\t  0\tSEGMENT\t(ITSELF)\r\n"
    "----\r\n< END >\r\n \r\n";

struct VarsFixture : ::testing::Test {
  VarsFixture() {
    // The symbol file's name is the program path with "_.symbol.txt" appended, and the loader is
    // given the program path.
    tmp.write("prog.com_.symbol.txt", kSymbolFile);
    vars.load_SYMBOL_TABLE_from_FILE((tmp.path() / "prog.com").string());
  }
  zx::testing::TempFolder tmp;
  ProgramVariables vars;
  Machine m;
  VariablesView view;
  static constexpr int32_t kLoad = 0x7000;
  // TABLE lies in segment 800h, which starts at 8000h. Adding its offset 10h and the load address
  // 7000h gives F010h.
  int32_t tableAt() const { return 0x8000 + 0x10 + kLoad; }
};

TEST_F(VarsFixture, ReadsVarAndSegmentRows) {
  ASSERT_EQ(vars.vST_VAR_COUNT, 2);
  EXPECT_EQ(vars.vST_VAR[0].name, "MSG");
  EXPECT_EQ(vars.vST_VAR[1].offset, 0x10);
  EXPECT_EQ(vars.vST_VAR[1].size, 2);
  ASSERT_EQ(vars.vST_SEG.size(), 1u);
  EXPECT_EQ(vars.address(1, kLoad), tableAt());
  // The program's names for the tool windows: the VAR rows, then the SEGMENT rows.
  ASSERT_EQ(vars.primary_symbol_table.count(), 3);
  EXPECT_EQ(vars.primary_symbol_table.find("TABLE"), 1);
  EXPECT_EQ(vars.primary_symbol_table.row(2).type, "SEGMENT");
  // A reload keeps the user's number system and element count per row index.
  vars.vST_VAR[1].numSystem = 5;
  vars.vST_VAR[1].elements = 3;
  vars.load_SYMBOL_TABLE_from_FILE((tmp.path() / "prog.com").string());
  EXPECT_EQ(vars.vST_VAR[1].numSystem, 5);
  EXPECT_EQ(vars.vST_VAR[1].elements, 3);
  // Loading from a missing file returns false and leaves no VAR rows.
  EXPECT_FALSE(vars.load_SYMBOL_TABLE_from_FILE((tmp.path() / "none.com").string()));
  EXPECT_EQ(vars.vST_VAR_COUNT, 0);
}

TEST_F(VarsFixture, LinesInEachNumberSystem) {
  // TABLE's words are stored low byte first, giving 1234h, FFFFh and 0001h.
  const uint8_t bytes[] = {0x34, 0x12, 0xFF, 0xFF, 0x01, 0x00};
  std::copy(bytes, bytes + 6, m.MEMORY.get() + tableAt());
  vars.vST_VAR[1].elements = 3;
  view.update_VAR_WINDOW(m, vars, kLoad);
  // Words show as four hex digits with an h. A leading letter gets a 0 prefix, as in 0FFFFh.
  EXPECT_EQ(view.lines()[1], "TABLE\t1234h, 0FFFFh, 0001h");
  EXPECT_EQ(view.selected, 1);
  // A second refresh with unchanged memory returns no changed lines.
  EXPECT_TRUE(view.update_VAR_WINDOW(m, vars, kLoad).empty());
  // System 5 quotes characters, with the low byte first: 4241h shows 'AB', a zero high byte is
  // dropped, and a zero byte is NULL. System 2 is octal, system 4 unsigned decimal and system 0
  // hex.
  EXPECT_EQ(format_to_NumSystem_byte(0, 5), "NULL");
  EXPECT_EQ(format_to_NumSystem_byte(0xA5, 0), "0A5h");
  EXPECT_EQ(format_to_NumSystem_byte(0xFF, 2), "377o");
  EXPECT_EQ(format_to_NumSystem_word(0, 5), "''");
  EXPECT_EQ(format_to_NumSystem_word(0x0041, 5), "'A'");
  EXPECT_EQ(format_to_NumSystem_word(0x4241, 5), "'AB'");
  EXPECT_EQ(format_to_NumSystem_word(-1, 2), "177777o");
  EXPECT_EQ(format_to_NumSystem_word(-1, 4), "65535");
  // With size 4 the elements are double words. Octal is not supported for them, while hex joins
  // the bytes low first: FFFF1234h, then 0001h followed by two zero bytes.
  vars.vST_VAR[1].size = 4;
  vars.vST_VAR[1].numSystem = 2;
  vars.vST_VAR[1].elements = 2;
  view.update_VAR_WINDOW(m, vars, kLoad);
  EXPECT_EQ(view.lines()[1], "TABLE\tNOT SUPPORTED YET, NOT SUPPORTED YET");
  vars.vST_VAR[1].numSystem = 0;
  view.update_VAR_WINDOW(m, vars, kLoad);
  EXPECT_EQ(view.lines()[1], "TABLE\tFFFF1234h, 00000001h");
}

// One case is the row, the typed text, the bytes expected from the variable's address, and the
// message returned (empty on success).
struct EditCase {
  const char* name;
  int row;
  const char* text;
  std::vector<uint8_t> bytes;
  const char* message;
};

class VarsEditTest : public VarsFixture, public ::testing::WithParamInterface<EditCase> {};

TEST_P(VarsEditTest, Writes) {
  const EditCase& c = GetParam();
  const int32_t at = vars.address(c.row, kLoad);
  // The four bytes are filled with EEh so the test can see which bytes the edit left alone.
  for (int i = 0; i < 4; ++i) m.MEMORY[at + i] = 0xEE;
  EXPECT_EQ(editVariable(m, vars, c.row, kLoad, c.text), c.message);
  for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(m.MEMORY[at + i], c.bytes[i]) << i;
}

// Each value is written in turn: "1, 999, 2" writes the 1, then stops at 999. 0FFFFh fits a byte
// as -1. A quoted 'AB' in a word row writes 41h, 42h, the order the window shows, and an empty
// text writes nothing.
INSTANTIATE_TEST_SUITE_P(
    Edits, VarsEditTest,
    ::testing::Values(EditCase{"three_bytes", 0, "1, 2, 3", {1, 2, 3, 0xEE}, ""},
                      EditCase{"minus_one_word_as_byte", 0, "0FFFFh", {0xFF, 0xEE}, ""},
                      EditCase{"out_of_range", 0, "300", {0xEE}, "the value is out of the byte range: 300"},
                      EditCase{"stops_at_999", 0, "1, 999, 2", {1, 0xEE}, "the value is out of the byte range: 999"},
                      EditCase{"null_any_case", 0, "nUlL, FFh", {0, 0xFF}, ""},
                      EditCase{"quoted_bytes", 0, "'AB'", {0x41, 0x42}, ""},
                      EditCase{"quoted_word_in_shown_order", 1, "'AB'", {0x41, 0x42, 0xEE}, ""},
                      EditCase{"word_values", 1, "1234h, -1", {0x34, 0x12, 0xFF, 0xFF}, ""},
                      EditCase{"unreadable", 1, "xyz", {0xEE}, "cannot compute the expression!"},
                      EditCase{"empty", 1, "", {0xEE}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The text the window shows for a variable, typed back in, writes the same bytes.
TEST_F(VarsFixture, UnchangedAsciiWordConfirmsTheSameBytes) {
  const int32_t at = vars.address(1, kLoad);
  m.MEMORY[at] = 'A';
  m.MEMORY[at + 1] = 'B';
  vars.vST_VAR[1].numSystem = 5;
  view.update_VAR_WINDOW(m, vars, kLoad);
  // The value text is everything after the tab that follows the name.
  const std::string shown = view.lines()[1].substr(view.lines()[1].find('\t') + 1);
  EXPECT_EQ(shown, "'AB'");
  editVariable(m, vars, 1, kLoad, shown);
  EXPECT_EQ(m.MEMORY[at], 'A');
  EXPECT_EQ(m.MEMORY[at + 1], 'B');
}

}  // namespace
}  // namespace zx::tools
