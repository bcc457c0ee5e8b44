/*
 * Tests the EQU text handling. Rewriters strip comments, turn typed LABEL lines into plain labels,
 * turn "=" into EQU and replace whole words. define_EQU checks a definition and stores it in
 * lst_EQU as "name value". expand_EQU substitutes names into a line: on a cycle, a chain deeper
 * than 100 or a line that grows too long it returns "" with one error. build_EQU_Table moves EQU
 * and "=" lines out of lst_Source into the table and gives each "$" a generated label.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "foundation/tokenizer.h"

namespace zx {
namespace {

// A line and the exact text expected from it; reused for rewriters, stored table rows and
// expansions.
struct RewriteCase {
  std::string input;
  std::string expected;
};

// Cuts at the first ';' outside a quoted part and keeps the text before it, trailing blank
// included; a line that is all comment becomes "".
TEST(EquRewriters, StripComment) {
  const RewriteCase cases[] = {
      {"mov al, ';' ; comment", "mov al, ';' "},
      {"db \"a;b\" ; x", "db \"a;b\" "},
      {"db \"it's;\" ; x", "db \"it's;\" "},  // the other quote inside a quoted part has no effect
      {"no comment", "no comment"},
      {"; all of it", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_comment(c.input), c.expected) << c.input;
}

// A LABEL line with a type becomes "name:", whatever the type; a line holding a quote is returned
// unchanged.
TEST(EquRewriters, ReplaceLabelWhatever) {
  const RewriteCase cases[] = {
      {"buffer LABEL WORD", "buffer:"},
      {"buffer LABEL BYTE", "buffer:"},
      {"msg LABEL 'x' BYTE", "msg LABEL 'x' BYTE"},  // a quote: left alone
      {"mov ax, bx", "mov ax, bx"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_LABEL_WHATEVER(c.input), c.expected) << c.input;
}

// "=" becomes "  equ  " with two blanks on each side; an "=" inside quotes, or in a line like
// "#AX=1234#", is left as it is.
TEST(EquRewriters, ReplaceEqualWithEqu) {
  const RewriteCase cases[] = {
      {"size = 10", "size  equ  10"},
      {"msg = 'a=b'", "msg  equ  'a=b'"},  // an "=" inside the quoted value stays
      {"mov al, '='", "mov al, '='"},
      {"#AX=1234#", "#AX=1234#"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_EQUAL_with_EQU(c.input), c.expected) << c.input;
}

// One scan returns the count, 3 here. Quoted parts and longer words such as p2 are skipped, but
// text after ';' is still scanned. Matching ignores case ("P" finds "p"), and inserted text is not
// scanned again, so "p+1" does not recurse.
TEST(EquRewriters, WholeWordReplacementIsOneScan) {
  std::string s = "add p, p ; 'p' p2 \"p\" p";
  EXPECT_EQ(replace_whole_words(s, "p", "cx"), 3);
  EXPECT_EQ(s, "add cx, cx ; 'p' p2 \"p\" cx");
  std::string t = "mov p, 1";
  replace_whole_words(t, "P", "p+1");  // a value holding the name is not substituted again
  EXPECT_EQ(t, "mov p+1, 1");
}

class EquTable : public ::testing::Test {
 protected:
  void SetUp() override {
    a.bCOMPILING = true;
    a.init_line_map(10);
  }
  std::string errors() const {
    std::string s;
    for (const auto& e : a.report.lstErr_BUFFER) s += (s.empty() ? "" : "\n") + e;
    return s;
  }
  Assembler a;
};

// Report and table are reset for each case, so each rejected line must give exactly its one error
// and add no row. Only a value that is exactly the name counts as recursive here.
TEST_F(EquTable, DefinitionErrors) {
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {"1x EQU 5", "(0) EQU cannot start with a number."},
      {"x EQU x", "(0) recursive definition is not allowed for EQU: x"},
      {"ax EQU 5", "(0) reserved keyword cannot be redefined: ax"},
  };
  for (const auto& c : cases) {
    a.report = {};
    a.lst_EQU.clear();
    define_EQU(a, c.line, 0);
    EXPECT_EQ(errors(), c.error) << c.line;
    EXPECT_TRUE(a.lst_EQU.empty()) << c.line;
  }
}

// A value with an arithmetic operator is stored in parentheses ("2*3" becomes "(2*3)", "-5"
// becomes "(-5)"), so it keeps its precedence when substituted. Memory operands, register sums,
// offset forms and quoted expressions stay bare. A trailing comment is cut, leaving "k 5 " with
// its blank.
TEST_F(EquTable, StoredValues) {
  const RewriteCase cases[] = {
      {"count EQU 10", "count 10"},
      {"x EQU x+1", "x (x+1)"},
      {"two EQU 2*3", "two (2*3)"},
      {"n EQU -5", "n (-5)"},
      {"arg EQU [BP+4]", "arg [BP+4]"},
      {"p EQU word ptr [bx+2]", "p word ptr [bx+2]"},
      {"r EQU bx+si", "r bx+si"},
      {"o EQU offset msg+2", "o offset msg+2"},
      {"c EQU 'a'+1", "c 'a'+1"},
      {"k EQU 5 ; five", "k 5 "},
  };
  for (const auto& c : cases) {
    a.lst_EQU.clear();
    define_EQU(a, c.input, 0);
    ASSERT_EQ(a.lst_EQU.size(), 1u) << c.input;
    EXPECT_EQ(a.lst_EQU[0], c.expected) << c.input;
  }
}

// Six definitions, including a second one for count (99) and a chain where a expands through b to
// 5.
TEST_F(EquTable, Expansion) {
  for (const char* line : {"count EQU 10", "a EQU b", "b EQU 5", "two EQU 2*3", "arg EQU [BP+4]", "count EQU 99"})
    define_EQU(a, line, 0);
  const RewriteCase cases[] = {
      {"mov cx, count", "mov cx, 10"},  // the first definition wins
      {"mov cx, counter", "mov cx, counter"},
      {"mov al, 'count'", "mov al, 'count'"},
      {"db 'count', count", "db 'count', 10"},  // a name after a closed string is replaced again
      {"mov ax, a", "mov ax, 5"},
      {"mov ax, 12/two", "mov ax, 12/(2*3)"},
      {"mov ax, arg", "mov ax, [BP+4]"},
      {"add count, count", "add 10, 10"},
  };
  // The third argument is the depth the expansion starts at (see the nested call at the end of
  // DepthDependsOnWhereTheChainIsEntered).
  for (const auto& c : cases) EXPECT_EQ(expand_EQU(a, c.input, 0, 0), c.expected) << c.input;
  EXPECT_EQ(errors(), "");
}

// Direct, doubled, mutual and three-step cycles each end with "" and exactly one recursion error,
// even when the line uses the name three times.
TEST_F(EquTable, CyclesEndAtOnceWithOneError) {
  struct Case {
    std::vector<std::string> defs;
    std::string use;
  };
  const Case cases[] = {
      {{"x EQU x+1"}, "mov ax, x"},
      {{"x EQU x+x"}, "mov ax, x + x + x"},
      {{"a EQU b+b", "b EQU a+a"}, "mov ax, a"},
      {{"a EQU b", "b EQU c", "c EQU a*2"}, "mov ax, b"},
  };
  for (const auto& c : cases) {
    a.lst_EQU.clear();
    a.report = {};
    for (const auto& d : c.defs) define_EQU(a, d, 0);
    EXPECT_EQ(expand_EQU(a, c.use, 0, 0), "") << c.use;
    EXPECT_EQ(errors(), "(0) recursion is over 100 for EQU definition.") << c.use;
  }
}

// e0 through e99 plus e100 = 7 make 100 steps from e0. The second table of 102 links puts the end
// of the chain one step too deep.
TEST_F(EquTable, DeepChainAndLongLines) {
  // A chain of 100 names nests to depth 100 and is expanded; one more is over.
  for (int i = 0; i < 100; ++i) define_EQU(a, "e" + std::to_string(i) + " EQU e" + std::to_string(i + 1), 0);
  define_EQU(a, "e100 EQU 7", 0);
  EXPECT_EQ(expand_EQU(a, "mov ax, e0", 0, 0), "mov ax, 7");
  a.lst_EQU.clear();
  for (int i = 0; i < 102; ++i) define_EQU(a, "e" + std::to_string(i) + " EQU e" + std::to_string(i + 1), 0);
  EXPECT_EQ(expand_EQU(a, "mov ax, e0", 0, 0), "");
  EXPECT_EQ(errors(), "(0) recursion is over 100 for EQU definition.");

  // Doubling values grow past the line length long before any depth limit.
  a.lst_EQU.clear();
  a.report = {};
  // Each level doubles the text (d0 is d1+d1, and so on), so forty levels would mean some 2^40
  // copies; the line-length error stops it first.
  for (int i = 0; i < 40; ++i) define_EQU(a, "d" + std::to_string(i) + " EQU d" + std::to_string(i + 1) + "+d" + std::to_string(i + 1), 0);
  EXPECT_EQ(expand_EQU(a, "mov ax, d0", 0, 0), "");
  EXPECT_EQ(errors(), "(0) the macro expansion exceeds the maximum line length for EQU");
}

// Lookup ignores case and the first definition wins, so COUNT EQU 2 is never used; count2 is a
// separate whole word, not count followed by 2.
TEST_F(EquTable, NamesAreFoundInAnyCaseAndTheFirstDefinitionWins) {
  for (const char* line : {"Count EQU 1", "COUNT EQU 2", "count2 EQU 3"}) define_EQU(a, line, 0);
  EXPECT_EQ(expand_EQU(a, "mov cx, count+COUNT2", 0, 0), "mov cx, 1+3");
  EXPECT_EQ(expand_EQU(a, "mov cx, cOuNt", 0, 0), "mov cx, 1");
}

// Values are stored unexpanded and expanded at each use, so defining b later changes what a gives;
// only clearing the table lets a take a new value.
TEST_F(EquTable, ALaterDefinitionChangesWhatWasExpandedBefore) {
  define_EQU(a, "a EQU b+1", 0);
  EXPECT_EQ(expand_EQU(a, "mov ax, a", 0, 0), "mov ax, (b+1)");
  define_EQU(a, "b EQU 5", 0);
  EXPECT_EQ(expand_EQU(a, "mov ax, a", 0, 0), "mov ax, (5+1)");
  a.lst_EQU.clear();
  define_EQU(a, "a EQU 7", 0);
  EXPECT_EQ(expand_EQU(a, "mov ax, a", 0, 0), "mov ax, 7");
}

TEST_F(EquTable, DepthDependsOnWhereTheChainIsEntered) {
  // e0 -> e1 -> ... -> e101 = 7: entered at e1 the chain nests to depth 100
  // and is expanded, entered at e0 it is one too deep. The order of the uses
  // does not matter.
  for (int i = 0; i < 101; ++i) define_EQU(a, "e" + std::to_string(i) + " EQU e" + std::to_string(i + 1), 0);
  define_EQU(a, "e101 EQU 7", 0);
  struct Use {
    const char* line;
    const char* result;
  };
  const Use uses[] = {{"mov ax, e0", ""}, {"mov ax, e1", "mov ax, 7"}, {"mov ax, e0", ""}, {"mov ax, e50", "mov ax, 7"}};
  for (const auto& u : uses) {
    a.report = {};
    EXPECT_EQ(expand_EQU(a, u.line, 0, 0), u.result) << u.line;
    EXPECT_EQ(errors(), *u.result ? "" : "(0) recursion is over 100 for EQU definition.") << u.line;
  }
  // A caller already nested: e50 from depth 60 is too deep.
  a.report = {};
  // 60 plus the 51 steps from e50 to e101 is over 100, although e50 alone expands.
  EXPECT_EQ(expand_EQU(a, "e50", 60, 0), "");
}

// Every use that reaches the a/b cycle fails, c through a as well, while d still expands; each use
// gets its own single error because the report is reset.
TEST_F(EquTable, ACycleFailsOnEveryLineThatUsesIt) {
  for (const char* line : {"a EQU b+1", "b EQU a+1", "c EQU a", "d EQU 4"}) define_EQU(a, line, 0);
  const RewriteCase uses[] = {{"mov ax, a", ""}, {"mov ax, c", ""}, {"mov ax, d", "mov ax, 4"}, {"mov ax, b", ""}};
  for (const auto& u : uses) {
    a.report = {};
    EXPECT_EQ(expand_EQU(a, u.input, 0, 0), u.expected) << u.input;
    EXPECT_EQ(errors(), u.expected.empty() ? "(0) recursion is over 100 for EQU definition." : "") << u.input;
  }
}

// The "=" line is converted and blanked. Each EQU using "$" becomes a generated label line named
// by a count (N) and its zero-based line index (L), and labels receives 2. Nothing after END is
// processed, so "late EQU 1" stays in the source and out of the table.
TEST(EquTableBuilder, TakesEquLinesOutAndLabelsDollar) {
  Assembler a;
  a.bCOMPILING = true;
  a.lst_Source = {"size = 10", "mov ax, size", "here EQU $", "len EQU $ - msg", "msg db '$'", "END", "late EQU 1"};
  a.init_line_map(static_cast<std::int32_t>(a.lst_Source.size()));
  std::int32_t labels = 0;
  build_EQU_Table(a, labels);
  EXPECT_EQ(labels, 2);
  const std::vector<std::string> source = {"", "mov ax, size", "_location_counter__N1_L2: ", "_location_counter__N2_L3: ",
                                           "msg db '$'", "END", "late EQU 1"};
  EXPECT_EQ(a.lst_Source, source);
  const std::vector<std::string> table = {"size 10", "here _location_counter__N1_L2",
                                          "len (_location_counter__N2_L3 - msg)"};
  EXPECT_EQ(a.lst_EQU, table);
}

}  // namespace
}  // namespace zx
