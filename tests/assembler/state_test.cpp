// Output buffer, symbol tables, line map and the report model of the assembler object.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"
#include "foundation/tokenizer.h"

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

// The index against a scan from row 0, over many rows (the index grows and
// its slots are placed again), names alike but for a character, names with
// blanks around them, repeated names, and a table whose rows were reserved,
// taken over (take_rows) and taken apart: every look-up gives the first row
// a scan gives, and logs it.
TEST(SymbolTables, TheIndexGivesWhatAScanFromRowZeroGives) {
  std::uint32_t state = 7;
  auto below = [&state](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  auto name = [&](std::uint32_t i) {
    std::string n = "N" + std::to_string(i % 600);
    if (i % 7 == 0) n = " " + n;
    if (i % 11 == 0) n += "  ";
    return n;
  };
  auto scan = [](const SymbolTable& t, std::string_view n, bool trimmed) {
    for (std::int32_t i = 0; i < t.count(); ++i) {
      const std::string& row = t.row(i).name;
      if ((trimmed ? trim_blanks(row) : row) == n) return i;
    }
    return -1;
  };
  for (const bool reserved : {false, true}) {
    SymbolTable t;
    if (reserved) t.reserve(1500);
    std::vector<std::int32_t> log;
    t.read_log = &log;
    for (std::uint32_t r = 0; r < 1500; ++r) {
      t.add({name(below(900)), static_cast<std::int32_t>(r), 1, "VAR", ""});
      if (r % 50 != 0) continue;
      for (std::uint32_t i = 0; i < 1000; i += 3) {
        for (const std::string& n : std::vector<std::string>{name(i), trim_blanks(name(i)), name(i) + "X", " "}) {
          log.clear();
          const std::int32_t exact = scan(t, n, false), trimmed = scan(t, n, true);
          ASSERT_EQ(t.find(n), exact) << "'" << n << "' after " << r + 1 << " rows";
          ASSERT_EQ(t.find_trimmed(n), trimmed) << "'" << n << "' trimmed after " << r + 1 << " rows";
          std::vector<std::int32_t> found;
          for (const std::int32_t row : {exact, trimmed})
            if (row >= 0) found.push_back(row);
          ASSERT_EQ(log, found) << "every row found is logged";
        }
      }
    }
    t.read_log = nullptr;
    SymbolTable taken;
    taken.take_rows(t, SymbolTable::OldRows::LeftToTakeApart);
    EXPECT_EQ(taken.find(name(3)), scan(taken, name(3), false));
    EXPECT_EQ(t.count(), 0);
    std::size_t budget = 1u << 20;
    EXPECT_EQ(taken.take_apart(budget), Walk::Done);
    EXPECT_EQ(taken.count(), 0);
    EXPECT_EQ(taken.find(name(3)), -1);
    taken.add({"N3", 1, 1, "VAR", ""});
    EXPECT_EQ(taken.find("N3"), 0) << "a table taken apart takes rows again";
  }
}

// The operand memo's answers by text: a change of what they read makes them
// stale at once, and a stale answer is never given; the text's next answer
// takes its place, while an answer of the same stamp is kept as it came first.
TEST(OperandMemo, AStaleAnswerIsNeverGivenAndTheNextOneTakesItsPlace) {
  using Memo = Assembler::ClassifyMemo;
  Memo::Map<Memo::Immediate> m;
  auto answer = [](bool result) {
    Memo::Immediate e;
    e.test.immediate = result;
    return e;
  };
  auto given = [&](std::string_view text) -> std::string {
    const auto it = m.find(text);
    return it == m.end() ? "none" : it->second.test.immediate ? "true" : "false";
  };
  m.emplace("WV+2", answer(true));
  EXPECT_EQ(given("WV+2"), "true");
  EXPECT_EQ(given("WV"), "none");
  m.renew();
  EXPECT_EQ(given("WV+2"), "none") << "an answer from before the change";
  m.emplace("WV+2", answer(false));
  EXPECT_EQ(given("WV+2"), "false") << "the new answer in the stale one's place";
  m.emplace("WV+2", answer(true));
  EXPECT_EQ(given("WV+2"), "false") << "an answer of the same stamp stays as it came first";
  EXPECT_EQ(m.size(), 1u) << "the stale answer's room was taken";
  m.renew();
  m.renew();
  EXPECT_EQ(given("WV+2"), "none");
  m.clear();
  EXPECT_TRUE(m.empty());
}

// A compile on the same assembler after one that read other labels: no
// answer of the first compile (nor of a pass before) is given in the second.
TEST(OperandMemo, ASecondCompileReadsItsOwnLabels) {
  Assembler a;
  const std::vector<std::string> first = {"org 100h", "mov ax, wv+2", "jmp x", "db 10 dup(0)", "x: ret", "wv dw 1"};
  const std::vector<std::string> second = {"org 100h", "mov ax, wv+2", "jmp x", "db 300 dup(0)", "x: ret", "wv dw 1"};
  ASSERT_GT(a.assemble_lines(first, 50), 0);
  const std::vector<std::uint8_t> a1 = a.output();
  ASSERT_GT(a.assemble_lines(second, 50), 0);
  const std::vector<std::uint8_t> a2 = a.output();
  Assembler fresh;
  ASSERT_GT(fresh.assemble_lines(second, 50), 0);
  EXPECT_EQ(a2, fresh.output());
  ASSERT_GE(a1.size(), 3u);
  ASSERT_GE(a2.size(), 3u);
  EXPECT_NE(std::vector<std::uint8_t>(a1.begin(), a1.begin() + 3), std::vector<std::uint8_t>(a2.begin(), a2.begin() + 3))
      << "wv lies elsewhere in the second program";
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
