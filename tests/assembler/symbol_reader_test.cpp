// The symbol file read back: round trips with the writer, the rows it keeps,
// and files that are cut short or made up to hurt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "assembler/assembler.h"
#include "assembler/symbol_reader.h"
#include "foundation/temp_folder.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// The header's lines are not rows: the title and rules lack five tab fields, and the column-names
// line has five fields but its type is "Type", not VAR or SEGMENT, so the reader passes over every
// one.
const std::string kHeader = "< THE SYMBOL TABLE >  x\r\n====\r\nName\tOffset\tSize\tType\tSegment\r\n====\r\n";
// The closing rule, date, end mark and blank line are likewise no VAR or SEGMENT rows, so they add
// nothing to either count.
const std::string kFooter = "====\r\n[ date ]\r\n< END >\r\n \r\n";

// Copies the rows out so a whole table can be compared against an expected vector in one
// assertion.
std::vector<SymbolRecord> rows_of(const SymbolTable& t) { return t.rows(); }

// The writer saves every kind, but reading back keeps only VAR rows, in file order, then SEGMENT
// rows; LABEL, NEAR and FAR rows and a name ending in upper-case TMP are dropped.
TEST(SymbolReader, RoundTripWithTheWriterKeepsVarThenSegmentRows) {
  testing::TempFolder tmp;
  Assembler a;
  const std::string long_name = "A_VERY_LONG_VARIABLE_NAME_OF_40_CHARACTERS";
  // The segment size constant comes back as -5, as the expected rows below show.
  a.add_primary_symbol("DATA", 0x800, kSizeSegment, "SEGMENT", "(ITSELF)");
  a.add_primary_symbol("MSG", 5, kSizeByte, "VAR", "DATA");
  a.add_primary_symbol("START", 0, kSizeLabel, "LABEL", "CODE");
  a.add_primary_symbol(long_name, 0x12345, kSizeWord, "VAR", "DATA");
  a.add_primary_symbol("PRINT", 0x40, kSizeLabel, "NEAR", "CODE");
  a.add_primary_symbol("FARP", 0x50, kSizeLabel, "FAR", "CODE");
  a.add_primary_symbol("NEG", -2, kSizeWord, "VAR", "(NOSEG)");
  // Upper-case TMP at the end marks a macro-local name; the line cases show that lower-case "tmp"
  // is still loaded.
  a.add_primary_symbol("AGAIN_LOC1TMP", 7, kSizeByte, "VAR", "DATA");
  a.add_primary_symbol("CODE", 0x900, kSizeSegment, "SEGMENT", "(ITSELF)");
  // An empty segment field survives the round trip as an empty string.
  a.add_primary_symbol("ODD", 9, kSizeByte, "VAR", "");
  ASSERT_TRUE(a.save_SYMBOL_TABLE_to_FILE((tmp.path() / "prog.com_").string(), false));

  ProgramSymbols rows;
  SymbolTable primary;
  // A row already in the table is gone after a successful load, so the load replaces the table
  // rather than appending to it.
  primary.add({"OLD", 1, 1, "VAR", "X"});
  ASSERT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "prog.com").string()))
      << "a program loaded as prog.com finds the file written for prog.com_";
  EXPECT_EQ(rows_of(primary), (std::vector<SymbolRecord>{{"MSG", 5, 1, "VAR", "DATA"},
                                                         {long_name, 0x12345, 2, "VAR", "DATA"},
                                                         {"NEG", -2, 2, "VAR", "(NOSEG)"},
                                                         {"ODD", 9, 1, "VAR", ""},
                                                         {"DATA", 0x800, -5, "SEGMENT", "(ITSELF)"},
                                                         {"CODE", 0x900, -5, "SEGMENT", "(ITSELF)"}}));
  // Four VAR and two SEGMENT rows, which puts DATA, the first segment, at index 4 of the primary
  // table.
  EXPECT_EQ(rows.vST_VAR_COUNT, 4);
  EXPECT_EQ(rows.vST_SEG_COUNT, 2);
  EXPECT_EQ(primary.find("DATA"), 4);
}

// When both "p.exe.symbol.txt" and "p.exe_.symbol.txt" exist, only the file named after the
// program is read.
TEST(SymbolReader, OwnFileIsPreferredToTheUnderscoreOne) {
  testing::TempFolder tmp;
  tmp.write("p.exe.symbol.txt", kHeader + "OWN\t00001\t1\tVAR\tD\r\n" + kFooter);
  tmp.write("p.exe_.symbol.txt", kHeader + "OTHER\t00001\t1\tVAR\tD\r\n" + kFooter);
  ProgramSymbols rows;
  SymbolTable primary;
  ASSERT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "p.exe").string()));
  ASSERT_EQ(primary.count(), 1);
  EXPECT_EQ(primary.row(0).name, "OWN");
}

TEST(SymbolReader, MissingFileLeavesThePrimaryTableButEmptiesTheRows) {
  testing::TempFolder tmp;
  ProgramSymbols rows;
  // The rows are filled first so that the missing file's reset of both counts to zero can be seen.
  ASSERT_TRUE(add_to_vST_if_VAR_or_SEG(rows, "A\t1\t1\tVAR\tD"));
  ASSERT_TRUE(add_to_vST_if_VAR_or_SEG(rows, "D\t1\t-5\tSEGMENT\t(ITSELF)"));
  SymbolTable primary;
  primary.add({"KEPT", 1, 1, "VAR", "X"});
  // A failed load reports false and leaves the primary table exactly as it was.
  EXPECT_FALSE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "none.com").string()));
  EXPECT_EQ(rows.vST_VAR_COUNT, 0);
  EXPECT_EQ(rows.vST_SEG_COUNT, 0);
  ASSERT_EQ(primary.count(), 1);
  EXPECT_EQ(primary.row(0).name, "KEPT");
}

// vST_VAR only grows: the count follows the file, but the per-index settings numSystem and
// elements stay with the index, not the name.
TEST(SymbolReader, ReloadKeepsTheWindowSettingsOfEachRowIndex) {
  testing::TempFolder tmp;
  tmp.write("p.com.symbol.txt", kHeader + "A\t00001\t1\tVAR\tD\r\nB\t00002\t2\tVAR\tD\r\n" + kFooter);
  ProgramSymbols rows;
  SymbolTable primary;
  ASSERT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "p.com").string()));
  rows.vST_VAR[0].numSystem = 5;
  rows.vST_VAR[1].numSystem = 3;
  rows.vST_VAR[1].elements = 4;
  // The second file holds one row: the count drops to 1 while index 1 keeps its settings.
  tmp.write("p.com.symbol.txt", kHeader + "A\t00001\t1\tVAR\tD\r\n" + kFooter);
  ASSERT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "p.com").string()));
  EXPECT_EQ(rows.vST_VAR_COUNT, 1);
  ASSERT_EQ(rows.vST_VAR.size(), 2u) << "rows are never dropped";
  EXPECT_EQ(rows.vST_VAR[0].numSystem, 5);
  // C lands at index 1 and inherits B's numSystem 3 and elements 4; index 2 is new and gets 0 and
  // 1.
  tmp.write("p.com.symbol.txt", kHeader + "A\t00001\t1\tVAR\tD\r\nC\t00003\t1\tVAR\tD\r\nN\t4\t1\tVAR\tD\r\n" + kFooter);
  ASSERT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "p.com").string()));
  ASSERT_EQ(rows.vST_VAR_COUNT, 3);
  EXPECT_EQ(rows.vST_VAR[1].name, "C");
  EXPECT_EQ(rows.vST_VAR[1].numSystem, 3);
  EXPECT_EQ(rows.vST_VAR[1].elements, 4);
  EXPECT_EQ(rows.vST_VAR[2].numSystem, 0) << "an index used for the first time";
  EXPECT_EQ(rows.vST_VAR[2].elements, 1);
}

// ---- one line ----

struct LineCase {
  // Used as the test's name, through PrintTo and the name generator at the end of the
  // instantiation.
  const char* name;
  std::string line;
  bool stored;
  SymbolRecord row;  // as it enters the primary table
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class SymbolFileLine : public ::testing::TestWithParam<LineCase> {};

// Each line goes alone through add_to_vST_if_VAR_or_SEG; rebuild_symbols_from_file then turns what
// was stored into the primary table.
TEST_P(SymbolFileLine, StoredOrPassedOver) {
  ProgramSymbols rows;
  EXPECT_EQ(add_to_vST_if_VAR_or_SEG(rows, GetParam().line), GetParam().stored);
  SymbolTable primary;
  rebuild_symbols_from_file(rows, primary);
  if (GetParam().stored) {
    ASSERT_EQ(primary.count(), 1);
    EXPECT_EQ(primary.row(0), GetParam().row);
  } else {
    EXPECT_EQ(primary.count(), 0);
    EXPECT_EQ(rows.vST_VAR_COUNT + rows.vST_SEG_COUNT, 0);
  }
}

// Worked offsets: "1FgG" is read up to its first non-hex digit, giving 0x1F; "FFFFFFFE" is eight
// hex digits and becomes -2 as a 32-bit value; nine digits reject the line. A size of 32768 is one
// past 32767 and is rejected. The type match is case-sensitive, blanks around columns are trimmed,
// and embedded NUL bytes stay in the name.
INSTANTIATE_TEST_SUITE_P(
    SymbolReader, SymbolFileLine,
    ::testing::Values(
        LineCase{"var_with_blank_filled_columns", "MSG      \t00105     \t1         \tVAR       \tDATA      ", true,
                 {"MSG", 0x105, 1, "VAR", "DATA"}},
        LineCase{"segment", "DATA\t00010\t-5\tSEGMENT\t(ITSELF)", true, {"DATA", 0x10, -5, "SEGMENT", "(ITSELF)"}},
        LineCase{"fields_after_the_fifth_ignored", "X\t1\t2\tVAR\tD\textra\tmore", true, {"X", 1, 2, "VAR", "D"}},
        LineCase{"offset_without_digits_is_0", "X\tzz\t1\tVAR\tD", true, {"X", 0, 1, "VAR", "D"}},
        LineCase{"offset_read_to_its_first_non_digit", "X\t1FgG\t1\tVAR\tD", true, {"X", 0x1F, 1, "VAR", "D"}},
        LineCase{"negative_offset_in_eight_digits", "X\tFFFFFFFE\t2\tVAR\tD", true, {"X", -2, 2, "VAR", "D"}},
        LineCase{"name_tmp_loc_is_loaded", "TMP_LOC\t1\t1\tVAR\tD", true, {"TMP_LOC", 1, 1, "VAR", "D"}},
        LineCase{"lower_case_tmp_is_loaded", "AGAIN_LOC1tmp\t1\t1\tVAR\tD", true, {"AGAIN_LOC1tmp", 1, 1, "VAR", "D"}},
        LineCase{"macro_local_label_passed_over", "AGAIN_LOC1TMP\t1\t1\tVAR\tD", false, {}},
        LineCase{"label_passed_over", "START\t0\t-1\tLABEL\tCODE", false, {}},
        LineCase{"near_passed_over", "P\t0\t-1\tNEAR\tCODE", false, {}},
        LineCase{"type_in_lower_case_passed_over", "X\t1\t1\tvar\tD", false, {}},
        LineCase{"four_fields", "X\t1\t1\tVAR", false, {}},
        LineCase{"empty_line", "", false, {}},
        LineCase{"closing_rule", std::string(99, '='), false, {}},
        LineCase{"size_not_a_number", "X\t1\tx\tVAR\tD", false, {}},
        LineCase{"size_empty", "X\t1\t\tVAR\tD", false, {}},
        LineCase{"size_past_16_bits", "X\t1\t32768\tVAR\tD", false, {}},
        LineCase{"size_of_many_digits", "X\t1\t99999999999999999999\tSEGMENT\tD", false, {}},
        LineCase{"offset_of_nine_digits", "X\t123456789\t1\tVAR\tD", false, {}},
        LineCase{"nul_bytes_inside", std::string("X\0Y\t1\t1\tVAR\tD", 13), true,
                 {std::string("X\0Y", 3), 1, 1, "VAR", "D"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- files cut short or made up ----

TEST(SymbolReader, TruncatedFilesLoadTheWholeRowsTheyHold) {
  testing::TempFolder tmp;
  // In the "longest line" case, "A\t1\t1\tVAR\t" is 10 characters, so the line is exactly
  // kMaxSymbolFileLine long and is read; the "over-long" case passes the whole line over, not just
  // its tail.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"empty file", "", {}},
      {"header cut short", "< THE SYMBOL TABLE >\r\n====\r\n", {}},
      {"no line break at the end", kHeader + "A\t1\t1\tVAR\tD", {"A"}},
      {"cut inside a row", kHeader + "A\t1\t1\tVAR\tD\r\nB\t00", {"A"}},
      {"cut after the type", kHeader + "A\t1\t1\tVAR\tD\r\nB\t2\t1\tVAR", {"A"}},
      {"LF line ends", "h\nr\nc\nr\nA\t1\t1\tVAR\tD\nD\t1\t-5\tSEGMENT\t(ITSELF)\n", {"A", "D"}},
      {"over-long line passed over", kHeader + "A\t1\t1\tVAR\tD" + std::string(kMaxSymbolFileLine, ' ') + "\r\nB\t2\t1\tVAR\tD\r\n",
       {"B"}},
      {"longest line still read", kHeader + "A\t1\t1\tVAR\t" + std::string(kMaxSymbolFileLine - 10, 'S') + "\r\n", {"A"}},
  };
  // Each case rewrites the same file. A load returns true whenever the file exists, even when it
  // is empty or cut inside its header.
  for (const auto& c : cases) {
    tmp.write("t.com.symbol.txt", c.text);
    ProgramSymbols rows;
    SymbolTable primary;
    EXPECT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "t.com").string())) << c.name;
    std::vector<std::string> names;
    for (const auto& r : primary.rows()) names.push_back(r.name);
    EXPECT_EQ(names, c.names) << c.name;
  }
}

TEST(SymbolReader, RowsPastTheCapArePassedOver) {
  testing::TempFolder tmp;
  std::string text = kHeader;
  // Each turn adds one VAR and one SEGMENT row, so each kind passes the cap by two and is capped
  // on its own count.
  for (std::int32_t i = 0; i < kMaxSymbolFileRows + 2; ++i) text += "V\t1\t1\tVAR\tD\r\nS\t1\t-5\tSEGMENT\t(ITSELF)\r\n";
  text += "LAST\t1\t1\tVAR\tD\r\n";
  tmp.write("big.com.symbol.txt", text);
  ProgramSymbols rows;
  SymbolTable primary;
  ASSERT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "big.com").string()));
  EXPECT_EQ(rows.vST_VAR_COUNT, kMaxSymbolFileRows);
  EXPECT_EQ(rows.vST_SEG_COUNT, kMaxSymbolFileRows);
  // LAST comes after the cap is reached and is passed over, leaving exactly twice the cap in the
  // primary table.
  EXPECT_EQ(primary.find("LAST"), -1);
  EXPECT_EQ(primary.count(), 2 * kMaxSymbolFileRows);
}

// A fixed seed gives the same 200 inputs on every run, each up to 399 bytes drawn from tabs, line
// ends, digits, type letters, NUL and 0xFF after a valid header.
TEST(SymbolReader, RandomBytesNeverReadOutOfBounds) {
  testing::TempFolder tmp;
  std::mt19937 rng(1234);
  const char alphabet[] = "\t\t\t\r\n VARSEGMENT0123456789ABCDEF-_\0\xff";
  for (int round = 0; round < 200; ++round) {
    std::string text = kHeader;
    const int n = static_cast<int>(rng() % 400);
    // sizeof minus one leaves out only the literal's terminating NUL; the NUL written inside the
    // literal can still be drawn.
    for (int i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    tmp.write("r.com.symbol.txt", text);
    ProgramSymbols rows;
    SymbolTable primary;
    ASSERT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "r.com").string()));
    // Whatever the bytes, the table holds exactly the counted rows, and only the two kept types.
    ASSERT_EQ(primary.count(), rows.vST_VAR_COUNT + rows.vST_SEG_COUNT);
    for (const auto& r : primary.rows()) ASSERT_TRUE(r.type == "VAR" || r.type == "SEGMENT");
  }
}

TEST(SymbolReader, AFolderInPlaceOfTheFileIsNoFile) {
  testing::TempFolder tmp;
  // A directory carrying the program's own file name is not taken as the file, so the reader falls
  // back to the underscore file.
  fs::create_directories(tmp.path() / "d.com.symbol.txt");
  tmp.write("d.com_.symbol.txt", kHeader + "A\t1\t1\tVAR\tD\r\n");
  ProgramSymbols rows;
  SymbolTable primary;
  ASSERT_TRUE(load_SYMBOL_TABLE_from_FILE(rows, primary, (tmp.path() / "d.com").string()));
  EXPECT_EQ(primary.find("A"), 0);
}

}  // namespace
}  // namespace zx
