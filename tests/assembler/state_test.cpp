// Output buffer, symbol tables, line map and the report model of the assembler object.
#include <gtest/gtest.h>

#include "assembler/assembler.h"

namespace zx {
namespace {

TEST(OutputBuffer, GrowsWhenTheCountReachesTheHighestIndex) {
  Assembler a;
  EXPECT_EQ(a.output_buffer_upper, 1023);
  for (int i = 0; i < 1023; ++i) a.emit_output_byte(static_cast<std::uint8_t>(i));
  EXPECT_EQ(a.output_buffer_upper, 1023);
  a.emit_output_byte(0xAB);
  EXPECT_EQ(a.output_buffer_upper, 1535);
  EXPECT_EQ(a.output_buffer[1023], 0xAB);
  EXPECT_EQ(a.output_count(), 1024);
  EXPECT_EQ(a.location(), 0) << "emitting alone never moves the location counter";
}

TEST(OutputBuffer, ResetKeepsCapacityAndTheNextPassOverwritesFromZero) {
  Assembler a;
  for (int i = 0; i < 2000; ++i) a.emit_output_byte(1);
  const auto upper = a.output_buffer_upper;
  a.reset_output_buffer();
  EXPECT_EQ(a.output_buffer_upper, upper);
  a.emit_code({0x90, 0xC3});
  EXPECT_EQ(a.location(), 2);
  EXPECT_EQ(a.output(), (std::vector<std::uint8_t>{0x90, 0xC3}));
}

TEST(SymbolTables, EqualityComparesTheRowsAndTheirCount) {
  Assembler a;
  EXPECT_TRUE(a.symbol_Tables_EQUAL()) << "empty primary table";
  a.add_primary_symbol("L1", 0, -1, "LABEL", "(NOSEG)");
  a.add_pass_symbol("l1", 0, -1, "LABEL", "(NOSEG)");
  a.add_pass_symbol("L2", 4, -1, "LABEL", "(NOSEG)");
  EXPECT_EQ(a.pass_symbol_table.row(0).name, "L1") << "the pass table upper-cases names";
  EXPECT_FALSE(a.symbol_Tables_EQUAL()) << "a longer pass table that only adds rows";
  a.add_primary_symbol("L2", 0, -1, "LABEL", "(NOSEG)");
  EXPECT_FALSE(a.symbol_Tables_EQUAL()) << "offset differs";
  a.add_primary_symbol("L3", 0, -1, "LABEL", "(NOSEG)");
  a.copy_pass_symbols_to_primary();
  EXPECT_EQ(a.primary_symbol_table.count(), 2);
  a.clear_pass_symbols();
  a.add_pass_symbol("L1", 0, -1, "LABEL", "(NOSEG)");
  EXPECT_FALSE(a.symbol_Tables_EQUAL()) << "a shorter pass table whose rows agree";
  a.add_pass_symbol("L2", 4, -1, "LABEL", "(NOSEG)");
  EXPECT_TRUE(a.symbol_Tables_EQUAL()) << "the same rows";
}

TEST(SymbolTables, IndexFindsTheFirstRowOfAName) {
  SymbolTable t;
  t.add({"X", 1, 1, "VAR", ""});
  t.add({"Y", 2, 2, "VAR", ""});
  t.add({"X", 3, 2, "VAR", ""});
  t.add({" Z ", 4, 2, "VAR", ""});
  EXPECT_EQ(t.find("X"), 0);
  EXPECT_EQ(t.find("Y"), 1);
  EXPECT_EQ(t.find("x"), -1) << "exact comparison";
  EXPECT_EQ(t.find("Z"), -1);
  EXPECT_EQ(t.find_trimmed("Z"), 3);
  t.clear();
  EXPECT_EQ(t.find("X"), -1);
}

TEST(LineMap, IncludeWidensItsLineAndMovesTheLaterOnes) {
  Assembler a;
  a.init_line_map(5);
  a.shift_line_positions(2, 11);  // line 2 became 10 lines
  EXPECT_EQ(a.line_map[2], (LineCodeRange{2, 11, -1, 0}));
  EXPECT_EQ(a.line_map[3], (LineCodeRange{12, 12, -1, 0}));
  EXPECT_EQ(a.find_source_line(7), 2);
  EXPECT_EQ(a.find_source_line(13), 4);
  EXPECT_EQ(a.find_source_line(14), -1);
  EXPECT_EQ(a.find_source_line(-1), -1);
}

TEST(LineMap, OnlyTheRowStartingAtALineTakesItsCodeStart) {
  Assembler a;
  a.init_line_map(3);
  a.shift_line_positions(1, 3);  // a macro call: lines 1..3
  a.set_line_code_start(1, -1);  // the first expanded line made no code
  a.set_line_code_start(2, 5);   // not a first line: ignored
  a.set_line_code_end(2, 7);
  EXPECT_EQ(a.line_map[1], (LineCodeRange{1, 3, -1, 7}));
  a.set_line_code_start(0, 0);
  a.set_line_code_end(0, 2);
  a.shift_line_code_offsets(0x100);
  EXPECT_EQ(a.line_map[0], (LineCodeRange{0, 0, 0x100, 0x102}));
  EXPECT_EQ(a.line_map[1].first_code, -1) << "lines without code keep -1";
}

TEST(Reports, RepeatedErrorsCollapseAndLocationLabelsAreHidden) {
  Assembler a;
  a.init_line_map(3);
  a.addErr(1, "x", "");
  a.addErr(1, "x", "");
  a.addErr(2, "x", "");
  a.addErr(1, "x", "");
  a.addErr(-1, "y", "");
  a.addErr(0, "undeclared _location_counter__N1_L0", "");
  EXPECT_EQ(a.report.lstErr_BUFFER,
            (std::vector<std::string>{"(1) x", "(2) x", "(1) x", "(-1) y", "(0) offset calculation error"}));
  EXPECT_TRUE(a.report.lstErr.empty()) << "shown only by showErrorBuffer";
  a.showErrorBuffer();
  EXPECT_EQ(a.report.lstErr.size(), 5u);
  a.clearErrorBuffer_and_Text();
  EXPECT_TRUE(a.report.lstErr.empty());
  a.addErr(1, "x", "");
  EXPECT_EQ(a.report.lstErr_BUFFER.size(), 1u) << "the clear forgets the last line";
}

}  // namespace
}  // namespace zx
