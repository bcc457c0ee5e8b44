// Sources whose lines end in different ways (CR LF, LF, a lone CR), as a file edited on two
// systems or pasted from a web page holds them: the compile reads the lines the editor shows,
// so every instruction is assembled, and each message names the line the editor shows it on.
// Every source goes through the editor's bytes (with the replay of unchanged lines on and off)
// and through an INCLUDE file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_fixture.h"
#include "differential.h"
#include "foundation/temp_folder.h"
#include "preprocess_pipeline.h"

namespace zx {
namespace {

using testing_asm::compile_text;
using testing_asm::CompileOutcome;
using testing_asm::describe;
using testing_asm::hex_bytes;
using Lines = std::vector<std::string>;

struct MixedCase {
  const char* name;
  std::string text;  // the bytes as the editor hands them over
  Lines errors;      // exact, editor lines counted from 0; none: a file is written
  const char* bytes;
  Lines listed = {};  // listing rows that show a line's own bytes beside its text
};
void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }

class MixedLineEnds : public ::testing::TestWithParam<MixedCase> {};

TEST_P(MixedLineEnds, TheEditorsLinesAreAssembledWithReplayOnAndOff) {
  const MixedCase& c = GetParam();
  const CompileOutcome on = compile_text(c.text, [](Assembler&) {});
  const CompileOutcome off = compile_text(c.text, [](Assembler& a) { a.replay_unchanged_lines = false; });
  EXPECT_EQ(on.errors, c.errors) << describe(on);
  EXPECT_EQ(on.output_file.empty(), !c.errors.empty()) << "a file only without errors: " << describe(on);
  EXPECT_EQ(hex_bytes(on.bytes), c.bytes);
  for (const std::string& row : c.listed)
    EXPECT_NE(on.listing.find(row), std::string::npos) << row << "\n" << on.listing;
  EXPECT_TRUE(on == off) << "replay on: " << describe(on) << "replay off: " << describe(off);
}

TEST_P(MixedLineEnds, AnIncludeFileGivesTheSameBytes) {
  const MixedCase& c = GetParam();
  testing::TempFolder dir;
  dir.write("mixed.inc", c.text);
  const CompileOutcome direct = compile_text(c.text, [](Assembler&) {});
  const auto a = test::preprocess("include mixed.inc\r\n", {dir / "main.asm", dir / "inc"});
  ASSERT_TRUE(a->bCOMPILING) << test::errors(*a);
  // The included lines are those the compile reads from the editor's bytes (which end with one
  // empty line more).
  const auto split = test::preprocess(c.text);
  Lines included = a->lst_Precompiled, direct_lines = split->lst_Precompiled;
  while (!included.empty() && included.back().empty()) included.pop_back();
  while (!direct_lines.empty() && direct_lines.back().empty()) direct_lines.pop_back();
  EXPECT_EQ(included, direct_lines);
  if (c.errors.empty()) {
    const CompileOutcome through = compile_text("include " + (dir / "mixed.inc").string() + "\r\n", [](Assembler&) {});
    EXPECT_EQ(through.errors, Lines{}) << describe(through);
    EXPECT_EQ(hex_bytes(through.bytes), hex_bytes(direct.bytes));
  }
}

const MixedCase kMixed[] = {
    // A comment line that ends in LF among CR LF lines no longer swallows the next instruction.
    {"comment_before_an_instruction_crlf_and_lf",
     "org 100h\r\n; set ax\nmov ax, 1\r\nret\r\n",
     {},
     "B8 01 00 C3",
     {"[   2]    0100: B8 01 00                              mov ax, 1",
      "[   3]    0103: C3                                    ret"}},
    {"lf_and_lone_cr", "org 100h\nmov ax, 1\rmov bx, 2\nret\n", {}, "B8 01 00 BB 02 00 C3"},
    {"crlf_and_lone_cr", "org 100h\r\nmov ax, 1\rmov bx, 2\r\nret\r\n", {}, "B8 01 00 BB 02 00 C3"},
    {"comment_ending_in_a_lone_cr", "org 100h\r\n; set ax\rmov ax, 1\r\nret", {}, "B8 01 00 C3"},
    {"all_three_and_an_lf_after_a_lone_cr",
     "org 100h\nmov ax, 1\r\rmov bx, 2\r\n\n\rret",
     {},
     "B8 01 00 BB 02 00 C3",
     {"[   3]    0103: BB 02 00                              mov bx, 2",
      "[   6]    0106: C3                                    ret"}},
    // Messages name the lines the editor shows.
    {"error_after_an_lf_among_crlf",
     "org 100h\r\n; set ax\nmov ax, 1\r\nfoo bar\r\nret\r\n",
     {"(3) illegal instruction: foo bar or wrong parameters."},
     "B8 01 00 C3"},
    {"error_after_a_lone_cr",
     "org 100h\nmov ax, 1\rfoo bar\nret\n",
     {"(2) illegal instruction: foo bar or wrong parameters."},
     "B8 01 00 C3"},
    {"errors_before_and_after_mixed_ends",
     "org 100h\rfoo\r\nmov ax, 1\n\rbar baz\r\n",
     {"(1) illegal instruction: foo or wrong parameters.", "(4) illegal instruction: bar baz or wrong parameters."},
     "B8 01 00"},
    // A page break is no line end: it reads as a blank, and the lines after it keep their numbers.
    {"page_break_line",
     "org 100h\r\n\f\r\nmov ax, 1\r\n\fret\r\nfoo bar\r\n",
     {"(4) illegal instruction: foo bar or wrong parameters."},
     "B8 01 00 C3"},
};
INSTANTIATE_TEST_SUITE_P(Sources, MixedLineEnds, ::testing::ValuesIn(kMixed),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
