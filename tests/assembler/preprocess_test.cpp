/*
 * Runs source text through the test preprocess pipeline and checks three things: the preprocessed
 * lines, the joined error buffer, and the values left for later stages. Golden cases compare
 * lst_Precompiled, with trailing empty lines dropped, for model, comment, make, macro and label
 * sources. Other tests check the driver's values, long-line placeholders, and the editor line that
 * errors name after models, macros and includes have widened lines. The macro sweep tests push the
 * sweep, line, line-length and total-character limits to their edges. A seeded fuzz run mixes
 * fragments, runs the passes when preprocessing succeeds, and checks that line map rows stay
 * contiguous.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/preprocess.h"
#include "foundation/temp_folder.h"
#include "preprocess_pipeline.h"

namespace zx {
namespace {

using Lines = std::vector<std::string>;
using test::dump;
using test::errors;
using test::preprocess;

// Ends every line, including the last, with a plain newline, so the pipeline sees one line per
// element and then a final empty line.
std::string join(const Lines& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// ---- golden dumps -----------------------------------------------------------------------------

struct Golden {
  // Used by PrintTo and by the instantiation's name generator, so each case appears under this
  // name in test output.
  const char* name;
  Lines source;
  // Definition lines of macros, comments and directives stay as empty strings, so the positions
  // still match the source lines.
  Lines expected;  // lst_Precompiled without its trailing empty lines
  // The error buffer joined by newlines, with each entry prefixed by its zero-based editor line in
  // parentheses; an empty string means no error.
  std::string errors;
};

// Without this, gtest would print the whole struct for a failing parameter.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class PreprocessGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(PreprocessGolden, Dump) {
  const Golden& g = GetParam();
  const auto a = preprocess(join(g.source));
  Lines got = a->lst_Precompiled;
  while (!got.empty() && got.back().empty()) got.pop_back();
  EXPECT_EQ(got, g.expected);
  EXPECT_EQ(errors(*a), g.errors);
}

// Each case name becomes the test's suffix, so these names must stay unique and valid as
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PreprocessGolden,
    ::testing::Values(
        Golden{"small_model",
               {".model small", ".stack 100h ; words", ".data", "msg db 'hi$'", ".code", ".startup",
                "mov ax, @data", "mov ds, ax", ".exit", "end"},
               {"", "stack segment", "db 100h dup('T')", "ends", "data segment", "msg db 'hi$'", "code segment",
                "startup:", "MOV DX, data", "MOV DS, DX", "mov ax, data", "mov ds, ax", "mov ax, 4c00h", "int 21h"},
               ""},
        Golden{"small_model_default_stack",
               {".MODEL SMALL", ".STACK", ".8086", ".186", "END"},
               {"", "stack segment", "db 256 dup('T')", "ends"},
               ""},
        Golden{"tiny_model",
               {".model tiny", ".data", "msg db 'hi$'", ".code", ".startup", "mov ax, @data", ".stack", ".exit"},
               {"ORG 100H", "JMP code", "msg db 'hi$'", "code:", "startup:", "mov ax, CS", "", "mov ax, 4c00h",
                "int 21h"},
               ""},
        Golden{"comment_blocks",
               {"COMMENT * first", "still a comment", "mov ax, 1", "end here *", "nop", "comment ! one line !",
                "hlt"},
               {"", "", "", "", "nop", "", "hlt"},
               ""},
        Golden{"comment_never_closed",
               {"nop", "COMMENT ~ open", "mov ax, 1"},
               {"nop"},
               "(1) unterminated comment block."},
        Golden{"end_with_code_after",
               {"start: nop", "END start", "; only a comment", "mov ax, 1"},
               {"start: nop"},
               ""},
        Golden{"make_conflicts",
               {"#MAKE_COM#", "nop", "#make_com#", "#MAKE_EXE#", "#MAKE_BIN#"},
               {"", "nop"},
               "(2) first output type directive\n(3) output type is set here again!\n(4) output type is set here again!"},
        Golden{"make_wrong_type",
               {"#MAKE_XYZ#"},
               {},
               "(0) wrong output type: #MAKE_XYZ#"},
        Golden{"name_page_title_assume",
               {"NAME my prog", "PAGE 60,132", "TITLE hello", "ASSUME cs:code, ds:data", "nop"},
               {"", "", "", "", "nop"},
               ""},
        Golden{"lone_characters_and_org",
               {".", ",", "$", ".org 200h", "buf LABEL BYTE", "x = 5", "mov ax, x ; five"},
               {"", "", "", "org 200h", "buf:", "", "mov ax, 5"},
               ""},
        Golden{"labelled_data",
               {"msg db: 'hi'", "v dw: 1234h", "x : mov ax, 1", "q db \x91quoted\x92"},
               {"msg db  'hi'", "v dw  1234h", "x : mov ax, 1", "q db \"quoted\""},
               ""},
        Golden{"macro_definitions_and_calls",
               {"copy MACRO src, dst", "mov dst, src ; comment", "ENDM", "MACRO twice p", "add p, p", "ENDM",
                "lbl: copy ax, bx", "twice cx", "SEG1 SEGMENT", "ENDS"},
               {"", "", "", "", "", "", "lbl: mov bx, ax", "add cx, cx", "SEG1 SEGMENT", "ENDS"},
               ""},
        Golden{"nested_calls_and_locals",
               {"inner MACRO q", "push q", "ENDM", "outer MACRO p", "LOCAL again", "again: inner p", "jmp again",
                "ENDM", "outer cx", "outer dx"},
               {"", "", "", "", "", "", "", "", "again_loc1tmp: push cx", "jmp again_loc1tmp",
                "again_loc2tmp: push dx", "jmp again_loc2tmp"},
               ""},
        Golden{"call_before_definition",
               {"early ax", "early MACRO r", "push r", "ENDM"},
               {"push ax"},
               ""},
        Golden{"empty_body_keeps_label",
               {"none MACRO", "ENDM", "here: none", "nop"},
               {"", "", "here:", "nop"},
               ""},
        Golden{"no_endm",
               {"m MACRO", "nop"},
               {},
               "(0) no endm"},
        Golden{"macro_inside_macro",
               {"m MACRO", "n MACRO", "ENDM", "ENDM", "nop"},
               {},
               "(1) MACRO definition inside a MACRO definition: n MACRO\n(0) no endm"}),
    [](const ::testing::TestParamInfo<Golden>& info) { return std::string(info.param.name); });

TEST(MacroStore, FirstDefinitionOfANameStays) {
  auto a = preprocess("m MACRO\nnop\nENDM\nM MACRO\nhlt\nENDM\nm\n");
  EXPECT_EQ(dump(*a), "||||||nop");
  EXPECT_EQ(errors(*a), "(3) MACRO name already in use!");
}

TEST(Preprocess, ValuesForTheDriverAndWriters) {
  auto a = preprocess(join({"NAME my prog?", "#MAKE_BOOT#", "#IP=7C10#", "nop", "END start", "hlt"}));
  // The space and the question mark of the NAME argument are replaced, giving a name that the
  // writers can use as a file base.
  EXPECT_EQ(a->name_directive_base, "my_prog0");
  EXPECT_EQ(a->output_type_index, 3);
  EXPECT_EQ(a->lMAKE_DIRECTIVE_LINE, 1);
  EXPECT_EQ(a->sMAKE_DIRECTIVE, "#MAKE_BOOT#");
  EXPECT_TRUE(a->directives.binf.present);
  EXPECT_EQ(a->directives.binf.IP, "7C10");
  // #MAKE_BOOT# supplies this load offset even though no #LOAD_OFFSET# directive is given; IP
  // comes from its own directive.
  EXPECT_EQ(a->directives.binf.LOAD_OFFSET, "7C00");
  EXPECT_EQ(a->entry_point_name, "start");
  // The hlt after END start is dropped, and one status line says so.
  EXPECT_EQ(a->report.lstStatus, Lines{"any code after 'END' directive is ignored."});

  // END without a name leaves the entry point empty, and this source adds no status line.
  a = preprocess(join({"nop", "END", "; comment", "ab", ""}));
  EXPECT_EQ(a->entry_point_name, "");
  EXPECT_TRUE(a->report.lstStatus.empty());

  a = preprocess(join({"data SEGMENT", "ENDS", "SEGMENT code", "stack segment 'STACK'"}));
  // The first word of each SEGMENT line is recorded, so "SEGMENT code" adds "SEGMENT"; ENDS adds
  // nothing and the quoted class is not kept.
  EXPECT_EQ(a->segment_names, (Lines{"data", "SEGMENT", "stack"}));
}

TEST(Preprocess, LongDataLinesStandBehindPlaceholders) {
  std::string items;
  while (items.size() < 1100) items += "1, ";
  const std::string db_line = "big db " + items + "2";
  const std::string dw_line = "dw " + std::string(1030, '7');
  // Serves as the boundary case: at 1020 characters the line stays as it is, while the longer db
  // and dw lines are replaced.
  const std::string short_line = "db " + std::string(1017, '1');  // exactly 1020 characters
  auto a = preprocess(join({db_line, short_line, dw_line}));
  ASSERT_GE(a->lst_Precompiled.size(), 3u);
  // The name and the directive stay in the line; the values stand behind the placeholder.
  EXPECT_EQ(a->lst_Precompiled[0], "big db [LONG-LINE][1]");
  EXPECT_EQ(a->lst_Precompiled[1], short_line);
  EXPECT_EQ(a->lst_Precompiled[2], "dw [LONG-LINE][2]");
  EXPECT_EQ(a->check_long_dup_expand_if_any(a->lst_Precompiled[0]), db_line);
  EXPECT_EQ(a->check_long_dup_expand_if_any(a->lst_Precompiled[2]), dw_line);
  EXPECT_EQ(a->check_long_dup_expand_if_any("nop"), "nop");
  // Placeholders are numbered in the order the long lines appear; a number with no stored line
  // expands to an empty string.
  EXPECT_EQ(a->check_long_dup_expand_if_any(" [LONG-LINE][9]"), "");
}

// ---- error line numbers ---------------------------------------------------------------------

TEST(Preprocess, ErrorsNameTheEditorLine) {
  // After .STACK widened its line into three, a later EQU cycle still names its own editor line.
  auto a = preprocess(join({".model small", ".stack", "x EQU x+1", "nop", "mov ax, x"}));
  EXPECT_EQ(errors(*a), "(4) recursion is over 100 for EQU definition.");

  // Lines of a macro body belong to the call's line, also for calls expanded by a sweep.
  a = preprocess(join({"early", "m MACRO", "nop", "mov ax, 1", "ENDM", "m", "early MACRO", "m", "ENDM", "m"}));
  ASSERT_EQ(dump(*a), "nop|mov ax, 1|||||nop|mov ax, 1||||nop|mov ax, 1");
  const std::int32_t owners[] = {0, 0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 9};
  for (std::int32_t i = 0; i < 13; ++i) EXPECT_EQ(a->find_source_line(i), owners[i]) << "line " << i;

  // A #MAKE_ conflict after an expanded macro.
  a = preprocess(join({"m MACRO", "nop", "nop", "ENDM", "m", "#MAKE_COM#", "#MAKE_EXE#"}));
  EXPECT_EQ(errors(*a), "(5) first output type directive\n(6) output type is set here again!");
}

TEST(Preprocess, ErrorsInsideIncludeFilesNameTheIncludeLine) {
  testing::TempFolder dir;
  dir.write("lib.inc", "nop\r\nbad EQU bad+1\r\nmov ax, bad\r\n");
  dir.write("main.asm", "");
  IncludeFolders folders{dir / "main.asm", dir / "inc"};
  auto a = preprocess(join({"nop", "include 'lib.inc'", "mov bx, bad", "#MAKE_COM#", "#MAKE_EXE#"}), folders);
  EXPECT_EQ(errors(*a),
            "(1) recursion is over 100 for EQU definition.\n(2) recursion is over 100 for EQU definition.\n"
            "(3) first output type directive\n(4) output type is set here again!");
}

// ---- macro sweeps ---------------------------------------------------------------------------

// A chain of `depth` macros, each calling the next, and one call of the first.
std::string macro_chain(int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) {
    s += "m" + std::to_string(i) + " MACRO\n";
    s += (i + 1 < depth ? "m" + std::to_string(i + 1) : std::string("nop")) + "\n";
    s += "ENDM\n";
  }
  // For depth 2 this gives m0 MACRO, m1, ENDM, m1 MACRO, nop, ENDM and then m0, so the expansion
  // needs one sweep per level.
  return s + "m0\n";
}

TEST(MacroSweeps, FiveHundredSweepsPassAndFiveHundredOneFail) {
  auto a = preprocess(macro_chain(500));
  EXPECT_EQ(errors(*a), "");
  // After 500 nested levels, the last line is the nop from the innermost body.
  EXPECT_EQ(dump(*a).substr(dump(*a).size() - 3), "nop");
  a = preprocess(macro_chain(501));
  // 3 × 501 = 1503 is the line of the call, which is where the sweep limit is charged.
  EXPECT_EQ(errors(*a), "(1503) recursive MACRO definition is over 500");
}

TEST(MacroSweeps, SelfCallingMacroEndsAtTheLimit) {
  auto a = preprocess(join({"r MACRO", "nop", "r", "ENDM", "r"}));
  EXPECT_EQ(errors(*a), "(4) recursive MACRO definition is over 500");
}

TEST(MacroSweeps, DoublingMacroFailsFast) {
  // Each sweep doubles the lines: the line cap stops it after about 18 sweeps.
  auto a = preprocess(join({"d MACRO", "d", "d", "ENDM", "d"}));
  EXPECT_FALSE(a->bCOMPILING);
  EXPECT_EQ(errors(*a), "(4) macro expansion makes too many lines (the limit is 200000)");
  // The cap holds even on failure: the list is not left larger than kMaxWorkingLines.
  EXPECT_LE(a->lst_Precompiled.size(), kMaxWorkingLines);
}

TEST(MacroSweeps, GrowingTextFailsFast) {
  struct Case {
    const char* name;
    std::string source;
    std::string error;
  };
  // Each case must stop with its own limit error instead of growing until memory runs out.
  const Case cases[] = {
      // The parameter stands twice in the body and the whole value is one
      // word: the call line doubles on every sweep.
      {"line_doubles", join({"d MACRO p", "d p&p", "ENDM", "d x"}),
       "(3) macro expansion makes a line too long (the limit is 8192 characters)"},
      // Long lines that double in number every sweep.
      {"long_lines_double", join({"d MACRO p", "d p", "d p", "ENDM", "d " + std::string(8000, 'x')}),
       "(4) macro expansion makes the source too large (the limit is 16777216 characters)"},
      // A long value pasted into a body line many times on the first call.
      {"first_call_too_long", join({"m MACRO p", "db p, p, p", "ENDM", "m " + std::string(3000, '1')}),
       "(3) macro expansion makes a line too long (the limit is 8192 characters)"},
  };
  for (const auto& c : cases) {
    auto a = preprocess(c.source);
    EXPECT_FALSE(a->bCOMPILING) << c.name;
    EXPECT_EQ(errors(*a), c.error) << c.name;
    std::size_t chars = 0;
    for (const auto& l : a->lst_Precompiled) {
      // Per-line and total sizes are checked after the failure too, so a refused expansion leaves
      // no line or text beyond the limits.
      EXPECT_LE(l.size(), 8192u) << c.name;
      chars += l.size();
    }
    EXPECT_LE(chars, 16u * 1024u * 1024u) << c.name;
  }
}

// The text limit holds for the preprocessed lines as they are after the
// call: a call expanded by a sweep gives its own line's characters back.
// `fill` expands to `lines` copies of its value and a last line of `pad`
// characters; the call of `fill` comes from `outer`, so a sweep expands it.
TEST(MacroSweeps, NestedCallReachesTheTextLimitExactly) {
  constexpr std::size_t kValue = 4000, kLines = 4193;
  const std::string value(kValue, 'v');
  const std::size_t call_line = std::string("fill ").size() + kValue;
  // 4193 × 4000 = 16772000, which leaves 16777216 − 16772000 = 5216 characters for the padding
  // line when over is 0.
  const std::size_t room = kMaxPreprocessedChars - kLines * kValue;  // for the last line at the limit
  struct Case {
    std::ptrdiff_t over;  // the expanded text's characters over the limit
    std::string error;
  };
  const Case cases[] = {
      {-static_cast<std::ptrdiff_t>(call_line) + 1, ""},
      {-1, ""},
      {0, ""},
      {1, "(" + std::to_string(kLines + 6) +
              ") macro expansion makes the source too large (the limit is 16777216 characters)"},
  };
  for (const Case& c : cases) {
    Lines source{"fill MACRO p"};
    for (std::size_t i = 0; i < kLines; ++i) source.push_back("p");
    // The body's last line has room + over characters, so fill's expansion totals
    // kMaxPreprocessedChars + over.
    source.push_back(std::string(room + static_cast<std::size_t>(c.over), 'x'));
    source.insert(source.end(), {"ENDM", "outer MACRO p", "fill p", "ENDM", "outer " + value});
    const auto a = preprocess(join(source));
    EXPECT_EQ(errors(*a), c.error) << "over the limit by " << c.over;
    if (!c.error.empty()) continue;
    EXPECT_TRUE(a->bCOMPILING) << c.over;
    std::size_t chars = 0;
    for (const auto& l : a->lst_Precompiled) chars += l.size();
    // The definition lines end up empty, so the preprocessed text is exactly the expansion, and it
    // sits over characters below the limit.
    EXPECT_EQ(chars + static_cast<std::size_t>(-c.over), kMaxPreprocessedChars) << c.over;
  }
}

// ---- fuzzing --------------------------------------------------------------------------------

TEST(PreprocessFuzz, RandomDirectiveFragmentsThroughThePasses) {
  testing::TempFolder dir;
  dir.write("main.asm", "");
  dir.write("a.inc", "a_inc EQU 5\r\nmac_a MACRO p\r\nmov ax, p\r\nENDM\r\n");
  // An include that names itself, alongside a nested include and one missing file, exercises the
  // include error paths.
  dir.write("self.inc", "include self.inc\r\n");
  dir.write("b.inc", "include a.inc\r\ndb 3 dup(1, 2)\r\n");
  const IncludeFolders folders{dir / "main.asm", dir / "inc"};
  const std::vector<std::string> fragments = {
      "m{0} MACRO p, q", "ENDM", "m{0} ax, bx", "m{0}", "LOCAL l{0}", "l{0}: nop", "p{0} EQU p{1}+1",
      "q{0} EQU {0}*2", "r{0} = q{1}", "mov ax, p{0}", "COMMENT * x", "*", "include a.inc", "include self.inc",
      "include b.inc", "include missing.inc", "db {0} dup({1} dup(?))", "dw 1, 'ab', ?", "dd {0} dup(0)",
      ".model small", ".model tiny", ".data", ".code", ".stack {0}", ".startup", ".exit", "end", "#MAKE_COM#",
      "#MAKE_EXE#", "#AX=1{0}#", "NAME n{0}", "x{0}: m{1} x{0}, x{0}", "s{0} SEGMENT", "ENDS", "' unterminated",
      "mac_a {0}", "; comment", "", "org 100h", "buf LABEL BYTE", "m{0} p&p", "m{0} q, p, p", "d{0} EQU d{1}+d{1}",
      "x EQU x+x"};
  // A fixed seed makes every round repeatable, and the failing source is printed with each check.
  std::mt19937 rng(20261214);
  for (int round = 0; round < 150; ++round) {
    std::string source;
    const int lines = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < lines; ++i) {
      std::string f = fragments[rng() % fragments.size()];
      for (const char* key : {"{0}", "{1}"}) {
        // Every placeholder becomes one digit from 0 to 5. The replacement never contains a brace,
        // so the search loop ends.
        for (std::size_t at = f.find(key); at != std::string::npos; at = f.find(key))
          f.replace(at, 3, std::to_string(rng() % 6));
      }
      // Mixes LF and CRLF endings so that the splitter sees both in one source.
      source += f + (rng() % 5 == 0 ? "\n" : "\r\n");
    }
    const auto a = preprocess(source, folders);
    EXPECT_LE(a->lst_Precompiled.size(), 200000u) << source;
    std::size_t chars = 0;
    for (const auto& l : a->lst_Precompiled) chars += l.size();
    EXPECT_LE(chars, kMaxPreprocessedChars) << source;
    // Passes run only when preprocessing kept compiling and the symbol table was built; the state
    // resets come before the passes.
    if (a->bCOMPILING && a->build_primary_SymbolTable()) {
      a->reset_structure_state();
      a->clear_pass_symbols();
      a->run_passes(4);
      EXPECT_LE(a->output_count(), 1024 * 1024) << source;
    }
    // Every preprocessed line belongs to exactly one editor line.
    for (std::size_t i = 1; i < a->line_map.size(); ++i)
      ASSERT_EQ(a->line_map[i].first_line, a->line_map[i - 1].last_line + 1) << source;
  }
}

}  // namespace
}  // namespace zx
