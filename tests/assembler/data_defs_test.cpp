/*
 * Each parameterised case feeds one DB, DW or DD line to an assembler reset for a fresh compile
 * and pass, then compares the emitted bytes (as hex) and the buffered error lines with the case.
 * SetUp defines TABLE as a word variable at 0x1234 outside any segment, so cases can name it.
 * assemble chooses the processor from the directive word in the line. The plain tests check the
 * variable rows that named lines record, the overflow flag a failing DW item leaves, and the cap
 * that stops compiling once the output grows too large.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/data_defs.h"

namespace zx {
namespace {

// One case: name becomes the gtest suffix, line is the source line, and bytes and errors are the
// exact texts hex() and errors() must produce; "" means nothing expected.
struct DataCase {
  const char* name;
  std::string line;
  std::string bytes;   // hexadecimal, blank-separated
  std::string errors;  // error lines joined by "\n"
};

// Makes gtest print a failing case as its source line rather than as raw struct bytes.
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.line; }

// Writes each byte as two uppercase hex digits, blank-separated with no trailing blank, so {0x01,
// 0xFF} gives "01 FF" and an empty vector gives "", which matches cases that expect no output.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    // Four chars hold the two digits plus the terminating NUL that snprintf writes.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", b);
    s += (s.empty() ? "" : " ") + std::string(buf);
  }
  return s;
}

class DataDefinitions : public ::testing::TestWithParam<DataCase> {
 protected:
  void SetUp() override {
    a.reset_for_compile();
    a.reset_for_pass();
    a.bCOMPILING = true;
    a.init_line_map(1);
    // With TABLE at 0x1234, "DW table" gives 34 12 little-endian; in a DD item the same name is a
    // far pointer, which is reported because the variable is in no segment.
    a.add_primary_symbol("TABLE", 0x1234, kSizeWord, "VAR", "(NOSEG)");
  }
  // Matching runs on an uppercased copy, but the original line is passed on. A directive counts
  // only at the start of the line or between blanks, with a blank after it. So "addd DD 5" matches
  // neither DB nor DW and goes to process_DD, and "msg db 'hi'" matches DB.
  void assemble(const std::string& line) {
    std::string up;
    for (char c : line) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto has = [&](const char* w) {
      return up.rfind(std::string(w) + " ", 0) == 0 || up.find(std::string(" ") + w + " ") != std::string::npos;
    };
    // DB is checked first, then DW; any other line, including one with no directive, is given to
    // process_DD.
    if (has("DB")) a.process_DB(line);
    else if (has("DW")) a.process_DW(line);
    else a.process_DD(line);
  }
  // Error lines joined by newlines, "" when the buffer is empty, in the same form as
  // DataCase::errors.
  std::string errors() const {
    std::string s;
    for (const auto& e : a.report.lstErr_BUFFER) s += (s.empty() ? "" : "\n") + e;
    return s;
  }
  Assembler a;
};

// The location counter must equal the number of output bytes after every case, including cases
// that reject the whole line and emit nothing.
TEST_P(DataDefinitions, BytesAndErrors) {
  assemble(GetParam().line);
  EXPECT_EQ(hex(a.output()), GetParam().bytes);
  EXPECT_EQ(a.location(), a.output_count());
  EXPECT_EQ(errors(), GetParam().errors);
}

// "?" emits a zero byte and N DUP (list) repeats the list N times. A bad value still emits 00 and
// the later items go on ("DB 256, 1" gives 00 01). An error inside or before a DUP drops the whole
// line, even its later items ("DB -1 DUP (1), 2" gives nothing).
INSTANTIATE_TEST_SUITE_P(
    Db, DataDefinitions,
    ::testing::Values(
        DataCase{"mixed_items", "DB 1, 'AB', ?, 2 DUP (7, 'x')", "01 41 42 00 07 78 07 78", ""},
        DataCase{"byte_range", "DB 255, -1, -128", "FF FF 80", ""},
        DataCase{"over_8_bits", "DB 256, 1", "00 01", "(0) over 8 bits: 256"},
        DataCase{"hex_needs_zero", "DB FFh, 0FFh", "00 FF",
                 "(0) zero prefix must be added to a HEX value, for example: 0Ch"},
        DataCase{"cannot_evaluate", "DB nothing", "00", "(0) cannot evaluate this expression: nothing"},
        DataCase{"negative_dup_count", "DB -1 DUP (1), 2", "", "(0) DUP count is negative: -1 DUP (1)"},
        DataCase{"dup_without_close", "DB 2 dup(1, 2", "01 02 01 02", ""},
        DataCase{"dup_over_8_bits", "DB 2 dup(1, 300), 5", "", "(0) over 8 bits: 300"},
        DataCase{"dup_bad_count", "DB what dup(1)", "", "(0) wrong size for DUP: what"},
        DataCase{"doubled_and_trailing_comma", "DB 1,,2,", "", "(0) comma is missing or wrong syntax: DB 1,,2,"},
        DataCase{"comma_in_string", "DB 'a,b'", "61 2C 62", ""},
        DataCase{"doubled_quote", "DB 'it''s'", "69 74 27 27 73", ""},
        DataCase{"quote_not_first", "DB 5'a', 6", "", "(0) comma is missing or wrong syntax: 5'a'"},
        // The lone quote is one item, the rest of the text the next one.
        DataCase{"unterminated", "DB 'abc", "00",
                 "(0) unterminated string: 'abc\n(0) cannot evaluate this expression: abc\n"
                 "(0) mismatched or misplaced quotes"},
        DataCase{"named", "msg db 'hi', 0", "68 69 00", ""}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// Words are little-endian. A string fills bytes in order and is padded to an even length ('abc'
// gives 61 62 63 00). An empty string ends the line with neither output nor error.
INSTANTIATE_TEST_SUITE_P(
    Dw, DataDefinitions,
    ::testing::Values(DataCase{"word", "DW 1234h", "34 12", ""},
                      DataCase{"string_pairs", "DW 'abc'", "61 62 63 00", ""},
                      DataCase{"question", "DW ?, -1", "00 00 FF FF", ""},
                      DataCase{"dup_words", "DW 2 dup(1, 'ab')", "01 00 61 62 01 00 61 62", ""},
                      DataCase{"symbol", "DW table", "34 12", ""},
                      DataCase{"empty_string_ends_line", "DW '', 5", "", ""}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// Each item is four little-endian bytes, so 10 DUP(0) gives 40 zeros. "$" is 0 with nothing
// emitted before it. A fraction or a string emits four zero bytes plus an error, while a far
// pointer to a name outside a segment emits nothing.
INSTANTIATE_TEST_SUITE_P(
    Dd, DataDefinitions,
    ::testing::Values(
        DataCase{"value", "x DD 12345678h", "78 56 34 12", ""},
        DataCase{"dup_is_four_bytes_each", "x DD 10 DUP(0)",
                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                 "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                 ""},
        DataCase{"items_trimmed", "DD  1 ,  2 ", "01 00 00 00 02 00 00 00", ""},
        DataCase{"question_and_negative", "DD ?, -1", "00 00 00 00 FF FF FF FF", ""},
        DataCase{"c_hex_and_arithmetic", "DD 0x10, 2*(3+4), 1 SHL", "10 00 00 00 0E 00 00 00",
                 "(0) wrong addressing: 1 SHL - not expected here: SHL"},
        DataCase{"fixed_unsigned_options", "DD 0FFh, 0FFFFh", "FF 00 00 00 FF FF 00 00", ""},
        DataCase{"dollar_and_distance", "DD $, table - table + 1", "00 00 00 00 01 00 00 00", ""},
        DataCase{"symbol_is_a_far_pointer", "DD table + 1", "", "(0) a far pointer needs a name inside a segment: table + 1"},
        DataCase{"fraction_is_an_error", "DD 1.5", "00 00 00 00", "(0) cannot be evaluated: 1.5"},
        DataCase{"text_is_an_error", "DD 'ab'", "00 00 00 00", "(0) cannot be evaluated: 'ab'"},
        DataCase{"name_ending_in_dd", "addd DD 5", "05 00 00 00", ""},
        // A variable's name is a far pointer, which needs the variable in a segment.
        DataCase{"dup_of_symbols", "DD 2 dup(table, ?)", "", "(0) a far pointer needs a name inside a segment: table"}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// emit_code puts 2 bytes first, so MSG stands at 2. Its one byte puts W at 3, and W's two bytes
// put D at 5. The unnamed "DB 0" adds no row.
TEST(DataDefinitionsVars, RowsOfNamedLines) {
  Assembler a;
  a.reset_for_compile();
  a.bCOMPILING = true;
  a.init_line_map(1);
  a.emit_code({1, 2});
  a.process_DB("msg db 'a'");
  a.process_DW("w dw 1");
  a.process_DD("d dd 1");
  a.process_DB("DB 0");
  const std::vector<SymbolRecord> expected = {{"MSG", 2, kSizeByte, "VAR", "(NOSEG)"},
                                              {"W", 3, kSizeWord, "VAR", "(NOSEG)"},
                                              {"D", 5, kSizeWord, "VAR", "(NOSEG)"}};
  EXPECT_EQ(a.pass_symbol_table.rows(), expected);
}

// No line map is set here; the failing item still takes its two zero bytes, and overflow_flag is
// left set rather than cleared.
TEST(DataDefinitionsVars, WordItemThatFailsLeavesTheFlagForTheDriver) {
  Assembler a;
  a.reset_for_compile();
  a.bCOMPILING = true;
  a.process_DW("DW nothing");
  EXPECT_EQ(a.output(), (std::vector<std::uint8_t>{0, 0}));
  EXPECT_TRUE(a.overflow_flag);
}

TEST(DataDefinitionsVars, OutputIsCapped) {
  Assembler a;
  a.reset_for_compile();
  a.bCOMPILING = true;
  a.init_line_map(1);
  // Each line asks for 30000 × 2 = 60000 bytes, so 40 lines would pass the 1048576 bytes named in
  // the error; the loop stops as soon as the assembler clears bCOMPILING.
  for (int i = 0; i < 40 && a.bCOMPILING; ++i) a.process_DB("DB 30000 dup(1, 2)");
  EXPECT_FALSE(a.bCOMPILING);
  EXPECT_LE(a.output_count(), kMaxOutputBytes);
  ASSERT_FALSE(a.report.lstErr_BUFFER.empty());
  // The size error is the last one buffered.
  EXPECT_EQ(a.report.lstErr_BUFFER.back(), "(0) the program is too large: more than 1048576 bytes of code and data.");
}

}  // namespace
}  // namespace zx
