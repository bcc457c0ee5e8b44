// The case-blind search that the line tests use (ifind, icontains): the place
// it gives is the first place from `from` where the needle stands in any case,
// for every text, needle and start; and the name tables find a name written
// in any case without an upper-case copy of it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/equ_table.h"
#include "assembler/macros.h"
#include "assembler/text_util.h"
#include "foundation/tokenizer.h"

namespace zx {
namespace {

using asmtext::icontains;
using asmtext::ifind;

// The rule, spelt out: every start tried, every character compared upper-cased.
std::size_t first_place(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) same = asmtext::up(text[i + k]) == asmtext::up(needle[k]);
    if (same) return i;
  }
  return std::string_view::npos;
}

TEST(TextSearch, CasesAtTheEdges) {
  constexpr auto npos = std::string_view::npos;
  struct Row {
    const char* text;
    const char* needle;
    std::size_t from;
    std::size_t at;
  };
  const Row rows[] = {
      {"mov ax, 1", "MOV", 0, 0},        // at the start
      {"x dw 1", "DW 1", 0, 2},          // at the very end
      {"x dw 1", "DW 1 ", 0, npos},      // one past the end
      {"ab", "abc", 0, npos},            // longer than the text
      {"", "", 0, 0},                    // empty in empty
      {"abc", "", 3, 3},                 // empty needle at the end
      {"abc", "", 4, npos},              // empty needle past the end
      {"aaab", "AAB", 0, 1},             // a false start before the match
      {"DUP dup", "dup", 1, 4},          // from skips the first
      {"dup", "dup", 1, npos},           // from past the only place
      {"x db 1", " DB ", 0, 1},          // a blank first
      {"[bx+2]", "[BX", 0, 0},           // no letter first
      {"a{b", "[B", 0, npos},            // '{' and '[' are not one letter's cases
      {"A@B", "`b", 0, npos},            // '@' and '`' neither
      {"segment", "SEGMENT", 0, 0},      // all lower against all upper
      {"MiXeD EQU 3", "equ", 0, 6},      // mixed
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ifind(r.text, r.needle, r.from), r.at) << r.text << " / " << r.needle << " from " << r.from;
    EXPECT_EQ(icontains(r.text, r.needle), ifind(r.text, r.needle) != npos) << r.text << " / " << r.needle;
  }
}

// Every text of up to 5 characters over a letter in both cases, two signs
// that differ by the case bit ('@', '`') and a blank, against every needle of
// up to 3 such characters, from every start: the same place as the rule.
TEST(TextSearch, EveryShortTextAgreesWithTheRule) {
  const std::string alphabet = "aA@` ";
  auto all_of = [&](std::size_t max) {
    std::vector<std::string> out{""};
    for (std::size_t from = 0; from < out.size(); ++from)
      if (out[from].size() < max)
        for (const char c : alphabet) out.push_back(out[from] + c);
    return out;
  };
  const std::vector<std::string> texts = all_of(5), needles = all_of(3);
  std::size_t compared = 0;
  for (const std::string& t : texts)
    for (const std::string& n : needles)
      for (std::size_t from = 0; from <= t.size() + 1; ++from) {
        const std::size_t want = n.empty() ? (from <= t.size() ? from : std::string_view::npos) : first_place(t, n, from);
        ASSERT_EQ(ifind(t, n, from), want) << '"' << t << "\" / \"" << n << "\" from " << from;
        ++compared;
      }
  EXPECT_GT(compared, 0u);
}

// The field splitter of the line readers gives what the tokenizer's field
// splitter gives (leading blanks skipped, a run of delimiters counted once),
// for every short text over the delimiter, a blank, a colon and a letter, and
// every field number.
TEST(TextSearch, FieldsAsTheTokenizerSplitsThem) {
  const std::string alphabet = " :a,";
  std::vector<std::string> texts{""};
  for (std::size_t from = 0; from < texts.size(); ++from)
    if (texts[from].size() < 6)
      for (const char c : alphabet) texts.push_back(texts[from] + c);
  for (const std::string& t : texts)
    for (const char delim : {' ', ':', ','})
      for (int n = -1; n <= 7; ++n)
        ASSERT_EQ(asmtext::field_at(t, n, delim), get_field(t, n, std::string(1, delim), false))
            << '"' << t << "\" field " << n << " at '" << delim << "'";
}

// The equate and macro tables find a name in any case (and a longer name
// than a short buffer holds); a program without macros calls none.
TEST(TextSearch, NameTablesFindANameInAnyCase) {
  const std::string long_name(150, 'q');
  const EquList equ{"Width 80", "HEIGHT 25", long_name + " 7"};
  EXPECT_EQ(equ.find("width"), 0);
  EXPECT_EQ(equ.find("WIDTH"), 0);
  EXPECT_EQ(equ.find("hEiGhT"), 1);
  EXPECT_EQ(equ.find(std::string(150, 'Q')), 2);
  EXPECT_EQ(equ.find("widt"), -1);
  EXPECT_EQ(equ.find("width "), -1);

  Assembler a;
  frmMacro& m = a.directives.macros;
  EXPECT_EQ(m.get_MACRO_index("anything at all"), -1);
  m.lstMacro_Locations.push_back("0");
  m.lstMacros.push_back("Show MACRO x");
  m.Add_MACRO_Name(a, "Show", "Show MACRO x", 0);
  EXPECT_EQ(m.get_MACRO_index("show 1"), 0);
  EXPECT_EQ(m.get_MACRO_index("L1: SHOW 1"), 0);
  EXPECT_EQ(m.get_MACRO_index("shows 1"), -1);
}

}  // namespace
}  // namespace zx
