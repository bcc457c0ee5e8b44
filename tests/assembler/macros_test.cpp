/*
 * Tests the macro store on small definitions. expand() loads a MACRO line's parameters, the call's
 * values and the body into an frmMacro, lets prepare_MACRO_CODE rewrite the body in place, and
 * returns it. One frmMacro is reused across calls, which carries the LOCAL label counter from one
 * expansion to the next until resetMacro. Call recognition uses the Assembler's own store, filled
 * with the definitions, their locations and the registered names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/macros.h"
#include "foundation/tokenizer.h"

namespace zx {
namespace {

using Lines = std::vector<std::string>;

// Expands `call` against the single definition `definition` (MACRO line first).
Lines expand(frmMacro& m, const Assembler& a, const Lines& definition, const Lines& values) {
  // Cleared first because one frmMacro serves every case.
  m.lstParameters.clear();
  // Words from index 2 on, split on spaces and commas, are the parameters, so "copy MACRO src,
  // dst" gives src and dst.
  for (int n = 2;; ++n) {
    const std::string w = get_word(definition[0], n, " ,");
    if (w == kNoWord) break;
    m.lstParameters.push_back(w);
  }
  m.lstVal = values;
  // The body without the MACRO line becomes lstCurrent, which prepare_MACRO_CODE rewrites and
  // expand returns.
  m.lstCurrent.assign(definition.begin() + 1, definition.end());
  m.prepare_MACRO_CODE(a);
  return m.lstCurrent;
}

TEST(MacroStore, ParametersReplaceEveryWholeWord) {
  Assembler a;
  a.bCOMPILING = true;
  frmMacro m;
  struct Case {
    const char* name;
    Lines definition;
    Lines values;
    Lines expected;
  };
  // Substitution works on whole words outside quotes and in one pass: 'p' and p2 stay as they are,
  // and a value "q" is not replaced again.
  const Case cases[] = {
      {"copy", {"copy MACRO src, dst", "mov dst, src"}, {"ax", "bx"}, {"mov bx, ax"}},
      {"twice", {"dbl MACRO p", "add p, p"}, {"cx"}, {"add cx, cx"}},
      {"quoted", {"say MACRO p", "db 'p', p"}, {"5"}, {"db 'p', 5"}},
      {"part_of_word", {"m MACRO p", "mov p2, p"}, {"ax"}, {"mov p2, ax"}},
      {"value_names_parameter", {"m MACRO p, q", "mov p, q"}, {"q", "1"}, {"mov q, 1"}},
      {"missing_value_is_empty", {"m MACRO p, q", "push p", "push q"}, {"ax"}, {"push ax", "push "}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(m, a, c.definition, c.values), c.expected) << c.name;
}

TEST(MacroStore, LocalLabelsAreNumberedPerExpandedLocalLine) {
  Assembler a;
  a.bCOMPILING = true;
  frmMacro m;
  const Lines def = {"wait MACRO", "LOCAL again, done", "again: dec cx", "jnz again", "jmp done", "done:"};
  const Lines first = {"again_loc1tmp: dec cx", "jnz again_loc1tmp", "jmp done_loc1tmp", "done_loc1tmp:"};
  EXPECT_EQ(expand(m, a, def, {}), first);
  // The counter lives in the frmMacro, so the second expansion numbers its labels 2 and the third
  // 3.
  EXPECT_EQ(expand(m, a, def, {})[0], "again_loc2tmp: dec cx");
  EXPECT_EQ(expand(m, a, def, {})[3], "done_loc3tmp:");
  // resetMacro restarts the numbering at 1.
  m.resetMacro();
  EXPECT_EQ(expand(m, a, def, {})[0], "again_loc1tmp: dec cx");
}

TEST(MacroStore, CallRecognition) {
  Assembler a;
  a.bCOMPILING = true;
  frmMacro& m = a.directives.macros;
  m.lstMacro_Locations = {"0", "3"};
  m.lstMacros = {"one MACRO", "nop", "ENDM", "two MACRO x", "push x", "ENDM"};
  m.Add_MACRO_Name(a, "one", "one macro", 0);
  m.Add_MACRO_Name(a, "TWO", "TWO macro", 3);
  // get_MACRO_index returns the location given to Add_MACRO_Name and matches names regardless of
  // case, even after a leading label. It gives -1 for a label alone, a longer word or an empty
  // line.
  EXPECT_EQ(m.get_MACRO_index("one"), 0);
  EXPECT_EQ(m.get_MACRO_index("lbl: Two ax"), 3);
  EXPECT_EQ(m.get_MACRO_index("lbl:"), -1);
  EXPECT_EQ(m.get_MACRO_index("onex"), -1);
  EXPECT_EQ(m.get_MACRO_index(""), -1);
}

}  // namespace
}  // namespace zx
