/*
 * Tests how assembler source text becomes lines, and how INCLUDE and the simplified directives
 * then rewrite those lines. split_source_lines fills lst_Source, lst_ORIG and line_map on an
 * Assembler whose bCOMPILING flag is set. expand_INCLUDE_and_MODEL then splices include files into
 * those lists, looking them up through an IncludeFolders list. The Include fixture keeps the
 * needed order: reset_for_compile, set the flag, split, expand. Results are read back through the
 * test helpers errors, dump and preprocess.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/source_split.h"
#include "foundation/temp_folder.h"
#include "preprocess_pipeline.h"

namespace zx {
namespace {

using Lines = std::vector<std::string>;

// Splitting yields one piece per line break plus one, then adds one blank line. So "a\nb" gives a,
// b and "", and "a\r\nb\r\n" gives a, b, "" and "".
TEST(SourceSplit, LineSeparators) {
  struct Case {
    const char* name;
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"lf_only", "a\nb", {"a", "b", ""}},
      {"crlf", "a\r\nb\r\n", {"a", "b", "", ""}},
      {"cr_only", "a\rb", {"a", "b", ""}},
      {"no_break", "mov ax, 1", {"mov ax, 1", ""}},
      {"form_feed_is_a_blank", "a\fb\r\n\f\r\nc", {"a b", "", "c", ""}},
      // Lines end at CR LF, LF or a lone CR, whatever else ends the text's lines.
      {"crlf_then_lf", "a\r\nb\nc", {"a", "b", "c", ""}},
      {"lf_then_lone_cr", "a\nb\rc\n", {"a", "b", "c", "", ""}},
      {"crlf_then_lone_cr", "a\r\nb\rc\r\n", {"a", "b", "c", "", ""}},
      {"lf_between_lone_crs", "a\r\rb\n\rc", {"a", "", "b", "", "c", ""}},
      {"lf_before_crlf", "a\n\r\nb", {"a", "", "b", ""}},
      {"last_end_a_lone_cr", "a\nb\r", {"a", "b", "", ""}},
      {"tabs_and_blanks", "\tmov\tax, 1  ", {"mov    ax, 1", ""}},
      {"empty", "", {"", ""}},
  };
  for (const auto& c : cases) {
    Assembler a;
    a.bCOMPILING = true;
    EXPECT_TRUE(split_source_lines(a, c.text));
    EXPECT_EQ(a.lst_Source, c.lines) << c.name;
    // Without a line number to cut, the original list holds the same text as the working list.
    EXPECT_EQ(a.lst_ORIG.lines(), c.lines) << c.name;
    ASSERT_EQ(a.line_map.size(), c.lines.size()) << c.name;
    // line_map has one entry per line, and the last entry starts at the final index. For example,
    // three lines give a first_line of 2.
    EXPECT_EQ(a.line_map.back().first_line, static_cast<std::int32_t>(c.lines.size()) - 1) << c.name;
  }
}

// Each pair is an input line and its expected text after cut_out_line_number. A prefix is removed
// only when it is made of digits and followed by a colon.
TEST(SourceSplit, LineNumbersAreCut) {
  const std::pair<std::string, std::string> cases[] = {
      {"12: mov ax, 1", "mov ax, 1"},
      {"12 mov ax, 1", "12 mov ax, 1"},  // no colon: unchanged
      {"0007 0100: 12 34  mov ax, 1", "34  mov ax, 1"},
      {"start: nop", "start: nop"},
      {"12 : nop", "nop"},
      {"7:", ""},
      {"12: 0105 mov bx, 2", "mov bx, 2"},  // the machine code column goes too
      // Only a number is cut: a label that is no name stays, to be reported.
      {"1x: nop", "1x: nop"},
      {"0x: nop", "0x: nop"},
      {"12h: nop", "12h: nop"},
      {"0A 0100: nop", "0A 0100: nop"},
      {"12: 1x: nop", "1x: nop"},
      {"12 db 'a:b'", "12 db 'a:b'"},
  };
  for (const auto& [in, out] : cases) {
    std::string line = in;
    cut_out_line_number(line);
    EXPECT_EQ(line, out) << in;
  }
  // After a full split, the original list keeps the numbered text while the working list gets the
  // cut text.
  Assembler a;
  a.bCOMPILING = true;
  split_source_lines(a, "12: mov ax, 1");
  EXPECT_EQ(a.lst_ORIG[0], "12: mov ax, 1");
  EXPECT_EQ(a.lst_Source[0], "mov ax, 1");
}

// SetUp writes an empty main.asm so that the first folder entry names a real source file beside
// the inc folder.
class Include : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("main.asm", "");
    std::filesystem::create_directories(dir / "inc");
    folders = {dir / "main.asm", dir / "inc"};
  }
  std::unique_ptr<Assembler> run(const Lines& source) {
    std::string text;
    // Each line gets a trailing "\n". Splitting therefore always ends in two blank lines, as the
    // expected lists show.
    for (const auto& l : source) text += l + "\n";
    auto a = std::make_unique<Assembler>();
    a->reset_for_compile();
    a->bCOMPILING = true;
    split_source_lines(*a, text);
    // The Assembler is returned even on failure, so that test::errors can read its messages.
    ok = expand_INCLUDE_and_MODEL(*a, folders);
    return a;
  }
  testing::TempFolder dir;
  IncludeFolders folders;
  bool ok = false;
};

TEST_F(Include, InsertsFilesAndWidensTheLineMap) {
  dir.write("macros.inc", "m1 MACRO\r\n\tnop\r\nENDM\r\n");
  dir.write("inc/lib.inc", "lib1\nlib2\n");
  dir.write("empty.inc", "");
  auto a = run({"include 'macros.inc' ; comment", "INCLUDE \"LIB.INC\"", "include empty.inc", "last"});
  ASSERT_TRUE(ok) << test::errors(*a);
  // Included text replaces the INCLUDE line, with CRLF ends and the leading tab cleaned as in any
  // split. "LIB.INC" is found as inc/lib.inc, and the empty file adds no lines.
  EXPECT_EQ(a->lst_Source, (Lines{"m1 MACRO", "nop", "ENDM", "lib1", "lib2", "last", "", ""}));
  EXPECT_EQ(a->find_source_line(2), 0);
  EXPECT_EQ(a->find_source_line(4), 1);
  EXPECT_EQ(a->find_source_line(5), 3);
  EXPECT_EQ(a->line_map[2].last_line, a->line_map[2].first_line - 1);  // the empty include owns no line
}

// A line that defines a name spelt like INCLUDE or a simplified directive is
// left to the passes, which report the name; the directives beside it work.
TEST_F(Include, DirectiveWordsDefiningNamesStay) {
  dir.write("lib.inc", "lib1\n");
  // Only the bare ".data" is rewritten, into "data segment". The lines using these words as names
  // pass through unchanged.
  auto a = run({"include 'lib.inc'", "include db 1", "Include: nop", ".data db 2", ".code proc", ".stack = 5", ".data"});
  ASSERT_TRUE(ok) << test::errors(*a);
  EXPECT_EQ(a->lst_Source, (Lines{"lib1", "include db 1", "Include: nop", ".data db 2", ".code proc", ".stack = 5",
                                  "data segment", "", ""}));
}

TEST_F(Include, PathForms) {
  std::filesystem::create_directories(dir / "inc" / "sub");
  dir.write("inc/sub/Deep.Inc", "deep\n");
  dir.write("abs.inc", "abs\n");
  struct Case {
    std::string line;
    std::string first;
  };
  const Case cases[] = {
      {"include sub\\deep.inc", "deep"},
      {"INCLUDE INC\\SUB\\DEEP.INC", "deep"},  // beside the source: inc/sub/Deep.Inc
      {"include " + (dir / "abs.inc").string(), "abs"},
      {"include \"./sub/../sub/deep.inc\"", "deep"},
  };
  for (const auto& c : cases) {
    auto a = run({c.line});
    ASSERT_TRUE(ok) << c.line << ": " << test::errors(*a);
    EXPECT_EQ(a->lst_Source[0], c.first) << c.line;
  }
}

TEST_F(Include, Failures) {
  // mkfifo is POSIX, so this case needs a POSIX system.
  ASSERT_EQ(::mkfifo((dir / "fifo.inc").c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "folder.inc");
  {
    // Seeking past kMaxIncludeFileBytes and writing one byte makes a file just over the size limit
    // without writing its whole body.
    std::ofstream big(dir / "huge.inc", std::ios::binary);
    big.seekp(static_cast<std::streamoff>(kMaxIncludeFileBytes) + 10);
    big.put('x');
  }
  // self.inc includes itself, which must be reported as recursion rather than expanded.
  dir.write("self.inc", "nop\ninclude self.inc\n");
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {"include missing.inc", "(0) file not found: " + (dir / "inc" / "missing.inc").string()},
      {"include c:\\lib\\a.inc", "(0) file not found: c:\\lib\\a.inc (a drive letter cannot be reached here; write the path relative to the source file or the inc folder)"},
      {"include fifo.inc", "(0) cannot include, not a regular file: " + (dir / "fifo.inc").string()},
      {"include folder.inc", "(0) cannot include, not a regular file: " + (dir / "folder.inc").string()},
      {"include huge.inc", "(0) include file is too large: " + (dir / "huge.inc").string()},
      {"include self.inc", "(0) recursive include file? , " + (dir / "self.inc").string()},
  };
  for (const auto& c : cases) {
    auto a = run({"nop", c.line});
    EXPECT_FALSE(ok) << c.line;
    std::string expected = c.error;
    // Messages start with "(editor line)". Index 1 is the digit inside "(0)", which becomes 1
    // because the INCLUDE is the second source line.
    expected.replace(1, 1, "1");  // the INCLUDE stands on editor line 1
    EXPECT_EQ(test::errors(*a), expected) << c.line;
  }
}

TEST_F(Include, TotalLinesAreCapped) {
  std::string many;
  for (int i = 0; i < 60000; ++i) many += "nop\n";
  dir.write("many.inc", many);
  auto a = run({"include many.inc", "include many.inc", "include many.inc", "include many.inc"});
  EXPECT_FALSE(ok);
  EXPECT_EQ(test::errors(*a), "(3) too many lines with the include files (the limit is 200000): " + (dir / "many.inc").string());
}

TEST_F(Include, TotalTextIsCapped) {
  // One long line under the size of one file, included more often than the
  // text of all include files together may hold.
  dir.write("wide.inc", "db " + std::string(3u * 1024u * 1024u, '1') + "\n");
  auto a = run({"include wide.inc", "include wide.inc", "include wide.inc", "include wide.inc", "include wide.inc",
                "include wide.inc"});
  EXPECT_FALSE(ok);
  EXPECT_EQ(test::errors(*a), "(5) too much text with the include files (the limit is 16777216 characters): " +
                                  (dir / "wide.inc").string());
}

TEST(SimplifiedDirectives, OrgAndData) {
  // ORG 100h sets the tiny model, and the repeated ORG is absent from the dump.
  auto a = test::preprocess("org 100h\nnop\nORG 100h\n");
  EXPECT_EQ(test::dump(*a), "org 100h|nop");
  EXPECT_TRUE(a->bTINY_MODEL);
  a = test::preprocess(".data\nx db 1\norg 100h\n");
  // An ORG placed after .DATA is reported on the ORG's own line.
  EXPECT_EQ(test::errors(*a), "(2) ORG 100h must be before .DATA");
  a = test::preprocess(".model small\n");
  EXPECT_TRUE(a->bEXE_MODEL);
  EXPECT_FALSE(a->bTINY_MODEL);
}

TEST(SourceSplit, EndEntry) {
  Assembler a;
  // "-1", the empty string and whitespace-only values all count as an empty END entry.
  for (const char* e : {"-1", "", " ", "\r", "\n", "\r\n"}) {
    a.entry_point_name = e;
    EXPECT_TRUE(is_END_entry_empty(a)) << e;
  }
  a.entry_point_name = "start";
  EXPECT_FALSE(is_END_entry_empty(a));
}

}  // namespace
}  // namespace zx
