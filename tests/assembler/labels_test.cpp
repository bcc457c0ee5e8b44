/*
 * Checks the helpers that read label definitions, segment prefixes and directive words from one
 * line of text. It then drives the Assembler's segment, procedure and END handling directly,
 * without passes. The results are read back from the pass symbol table, the segment-size lines and
 * the buffered errors, and each error starts with the current line index in parentheses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/labels.h"

namespace zx {
namespace {

// Each row checks three helpers together. The prefix keeps its colon and any space before it, so "
// lbl : nop" gives "lbl :". The rest drops the blanks after the colon. A line that is no
// definition gives an empty prefix and comes back whole.
TEST(LabelText, LabelDefinition) {
  struct Case {
    std::string line;
    bool label;
    std::string prefix;
    std::string rest;
  };
  const Case cases[] = {
      {"start:", true, "start:", ""},
      {"next:  mov ax, 5", true, "next:", "mov ax, 5"},
      // The text before the colon is a name, or a reserved word that the definition reports.
      {"a,b:", false, "", "a,b:"},
      {"a,b,c: nop", false, "", "a,b,c: nop"},
      {"a+b: nop", false, "", "a+b: nop"},
      {"1x: nop", false, "", "1x: nop"},
      {"x.y: nop", false, "", "x.y: nop"},  // no name holds a "."
      {"$: nop", true, "$:", "nop"},
      {"or: nop", true, "or:", "nop"},
      {"es: movsb", true, "es:", "movsb"},
      {"mov ax, es:[bx]", false, "", "mov ax, es:[bx]"},
      {"x db ':'", false, "", "x db ':'"},
      {":x", false, "", ":x"},
      {"  lbl : nop", true, "lbl :", "nop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_LABEL_definition(c.line), c.label) << c.line;
    EXPECT_EQ(get_LABEL_prefix(c.line), c.prefix) << c.line;
    EXPECT_EQ(cut_LABEL_prefix(c.line), c.rest) << c.line;
  }
}

// The line is rewritten in place and also returned. A colon after DB, DW or DD becomes a space and
// the directive is lowercased, so "v DD: 1" gives "v dd  1". A space before a label's colon is
// removed.
TEST(LabelText, NormalizeLabelledData) {
  const std::pair<std::string, std::string> cases[] = {
      {"msg db: 'hi'", "msg db  'hi'"},
      {"v dw: 1234h", "v dw  1234h"},
      {"v DD: 1", "v dd  1"},
      {"x : mov ax, 1", "x: mov ax, 1"},
      {"msg db 'a'", "msg db 'a'"},
  };
  for (const auto& [in, out] : cases) {
    std::string line = in;
    EXPECT_EQ(normalize_labelled_data(line), out) << in;
    EXPECT_EQ(line, out) << in;
  }
}

// Quoted text never counts, and "address:" is not a prefix although it ends in "ss:".
TEST(LabelText, SegmentPrefix) {
  const std::pair<std::string, bool> cases[] = {
      {"es: mov ax, [bx]", true}, {"mov ax, es:[bx]", true},  {"mov ax, w.es:[bx]", true},
      {"mov al, 'es:'", false},   {"mov ax, bx", false},      {"address: nop", false},
      {"SS:", true},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(has_SEGMENT_PREFIX(line), expected) << line;
}

// The word tests match whole words only. The class is the quoted name uppercased; otherwise it is
// STACK for a segment named stack, or NONE.
TEST(LabelText, WordTestsAndClasses) {
  EXPECT_TRUE(is_PROC_line("main proc far"));
  EXPECT_FALSE(is_PROC_line("procedure db 1"));
  EXPECT_TRUE(is_ENDP_line("main ENDP"));
  EXPECT_TRUE(is_ENDS_line("ENDS"));
  EXPECT_FALSE(is_ENDS_line("x db 'ENDS'"));
  EXPECT_EQ(get_segment_class("stack segment"), "STACK");
  EXPECT_EQ(get_segment_class("s segment 'stack'"), "STACK");
  EXPECT_EQ(get_segment_class("d segment 'Data'"), "DATA");
  EXPECT_EQ(get_segment_class("code segment"), "NONE");
}

class Structure : public ::testing::Test {
 protected:
  void SetUp() override {
    a.reset_for_compile();
    a.bCOMPILING = true;
    a.init_line_map(20);
  }
  std::vector<SymbolRecord> rows() const { return a.pass_symbol_table.rows(); }
  Assembler a;
};

// Traced: BEFORE stands at 13h outside any segment. The data segment pads the output to 20h, which
// is recorded as paragraph 2, and FIRST restarts at 0 inside it. Its size line reads "data 10
// DATA", with the size in hex. The unnamed segment opens at 30h, paragraph 3. After its 1Ah bytes,
// 4Ah rounds up to 50h, paragraph 5, for the stack segment, which is left open and so writes no
// size line.
TEST_F(Structure, SegmentAlignsAndRecordsParagraphs) {
  a.emit_code(std::vector<std::uint8_t>(0x13, 0x90));
  a.define_LABEL("before :");
  a.define_SEGMENT("data SEGMENT 'Data'");
  EXPECT_EQ(a.location(), 0x20);
  EXPECT_EQ(a.output_count(), 0x20);
  a.define_LABEL("first:");
  a.emit_code(std::vector<std::uint8_t>(0x10, 0));
  a.close_SEGMENT("data ENDS");
  a.define_LABEL("between:");
  a.define_SEGMENT("SEGMENT");
  a.emit_code(std::vector<std::uint8_t>(0x1A, 0));
  a.close_SEGMENT("ENDS");
  a.define_SEGMENT("stack segment");
  const std::vector<SymbolRecord> expected = {
      {"BEFORE", 0x13, kSizeLabel, "LABEL", "(NOSEG)"},
      {"DATA", 2, kSizeSegment, "SEGMENT", "(ITSELF)"},
      {"FIRST", 0, kSizeLabel, "LABEL", "data"},
      {"BETWEEN", 0x10, kSizeLabel, "LABEL", ""},
      {"UNNAMED_SEGMENT_0", 3, kSizeSegment, "SEGMENT", "(ITSELF)"},
      {"STACK", 5, kSizeSegment, "SEGMENT", "(ITSELF)"},
  };
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(a.lst_Segment_Sizes, (std::vector<std::string>{"data 10 DATA", "UNNAMED_SEGMENT_0 1A NONE"}));
  EXPECT_EQ(a.current_segment_class, "STACK");
  EXPECT_TRUE(a.report.lstErr_BUFFER.empty());
}

// An ENDS with the wrong name is only reported; the segment stays open and no size line is
// written.
TEST_F(Structure, MismatchedEndsIsReportedAndChangesNothing) {
  a.define_SEGMENT("code segment");
  a.current_line_index = 3;
  a.close_SEGMENT("data ends");
  EXPECT_EQ(a.current_segment_name, "code");
  EXPECT_TRUE(a.lst_Segment_Sizes.empty());
  EXPECT_EQ(a.report.lstErr_BUFFER, std::vector<std::string>{"(3) mismatched: data ends"});
}

// A mismatched ENDP leaves the procedure open and a bare ENDP closes it. ENDP matches names in any
// case, and a procedure whose kind is left out is stored as NEAR.
TEST_F(Structure, Procedures) {
  a.define_PROC("main PROC FAR");
  EXPECT_EQ(a.current_PROC_kind, "FAR");
  a.current_line_index = 2;
  a.close_PROC("other ENDP");
  EXPECT_EQ(a.current_PROC_name, "main");  // stays open
  EXPECT_EQ(a.report.lstErr_BUFFER, std::vector<std::string>{"(2) mismatched: other ENDP"});
  a.close_PROC("ENDP");
  EXPECT_EQ(a.current_PROC_name, "");
  a.define_PROC("PROC helper");
  a.close_PROC("HELPER endp");
  EXPECT_EQ(a.current_PROC_kind, "");
  const std::vector<SymbolRecord> expected = {{"MAIN", 0, kSizeLabel, "FAR", "(NOSEG)"},
                                              {"HELPER", 0, kSizeLabel, "NEAR", "(NOSEG)"}};
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(a.report.lstErr_BUFFER.size(), 1u);
}

// Trailing blanks are dropped from the name, and an END with no name clears the entry point.
TEST_F(Structure, EntryPoint) {
  set_ENTRY_POINT(a, "END start ");
  EXPECT_EQ(a.entry_point_name, "start");
  set_ENTRY_POINT(a, "END ");
  EXPECT_EQ(a.entry_point_name, "");
}

}  // namespace
}  // namespace zx
