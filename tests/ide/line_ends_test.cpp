// Line ends: the editor shows a file's lines joined by LF whatever ended them (CR LF, LF, a lone
// CR), and a save gives every line its end back: unchanged and edited lines their own, new lines
// the file's usual one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "assembler/assembler.h"
#include "assembler/source_split.h"
#include "foundation/tokenizer.h"
#include "ide/line_ends.h"

namespace zx {
namespace {

// The lines a compile of the bytes the editor hands over reads: one for each line the editor shows
// (`shown`, lines joined by LF, as the text box holds them; blanks trimmed, as the compile reads
// them) and one empty line more. Empty when they are those.
std::string compiledLinesDiffer(const std::string& bytes, const std::string& shown) {
  Assembler a;
  a.bCOMPILING = true;
  split_source_lines(a, bytes);
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t lf = shown.find('\n', start);
    lines.push_back(tabs_to_spaces(shown.substr(start, lf == std::string::npos ? std::string::npos : lf - start)));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  lines.push_back("");
  return a.lst_ORIG == lines ? "" : "the compile reads " + ::testing::PrintToString(a.lst_ORIG);
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::string shown;
  LineEnd usual;
  bool alike;  // every line ends in the usual end (the last line has none)
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFile, ShowsLinesAndSavedUnchangedIsByteForByteTheSame) {
  const ReadCase& c = GetParam();
  const EditorText t = decode_source(c.bytes);
  EXPECT_EQ(t.text, c.shown);
  EXPECT_EQ(t.usual, c.usual);
  EXPECT_EQ(ends_alike(t), c.alike);
  EXPECT_EQ(encode_source(t.text, t), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadFile,
    ::testing::Values(ReadCase{"crlf", "mov ax, 1\r\nret\r\n", "mov ax, 1\nret\n", LineEnd::CrLf, true},
                      ReadCase{"crlf_no_last_break", "a\r\nb", "a\nb", LineEnd::CrLf, true},
                      ReadCase{"lf", "a\nb\n", "a\nb\n", LineEnd::Lf, true},
                      ReadCase{"lone_cr_only", "a\rb\r", "a\nb\n", LineEnd::Cr, true},
                      ReadCase{"empty", "", "", LineEnd::CrLf, true},
                      ReadCase{"no_line_end", "ret", "ret", LineEnd::CrLf, true},
                      ReadCase{"high_bytes", "db '\x80\x81\xff'\r\n", "db '\x80\x81\xff'\n", LineEnd::CrLf, true},
                      ReadCase{"lone_cr_inside", "; a\r\n; b\rc\r\n", "; a\n; b\nc\n", LineEnd::CrLf, false},
                      ReadCase{"lone_cr_first", "\ra\r\nb\r\n", "\na\nb\n", LineEnd::CrLf, false},
                      ReadCase{"lone_cr_last", "a\r\nb\r\n\r", "a\nb\n\n", LineEnd::CrLf, false},
                      ReadCase{"cr_before_crlf", "a\r\r\nb\r\n", "a\n\nb\n", LineEnd::CrLf, false},
                      ReadCase{"lf_then_cr", "a\r\n\n\rb\r\n", "a\n\n\nb\n", LineEnd::CrLf, false},
                      ReadCase{"lone_lf_inside", "a\r\nb\nc\r\n", "a\nb\nc\n", LineEnd::CrLf, false},
                      ReadCase{"crlf_and_lf_tie", "a\r\nb\n", "a\nb\n", LineEnd::CrLf, false},
                      ReadCase{"lf_and_cr_tie", "a\nb\r", "a\nb\n", LineEnd::Lf, false},
                      ReadCase{"crlf_and_cr_tie", "a\r\nb\r", "a\nb\n", LineEnd::CrLf, false},
                      ReadCase{"lf_and_cr_tie_above_crlf", "a\r\nb\rc\nd\re\n", "a\nb\nc\nd\ne\n", LineEnd::Lf, false},
                      ReadCase{"three_way_tie", "a\nb\r\nc\r", "a\nb\nc\n", LineEnd::CrLf, false},
                      ReadCase{"mostly_lf", "a\nb\nc\r\n", "a\nb\nc\n", LineEnd::Lf, false},
                      ReadCase{"mostly_lone_cr", "a\rb\rc\r\n", "a\nb\nc\n", LineEnd::Cr, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct EditCase {
  const char* name;
  std::string bytes;  // the file as read
  std::string now;    // the editor's text when saved
  std::string saved;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditedFile : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditedFile, EveryLineKeepsItsEndAndNewLinesTakeTheUsualOne) {
  const EditCase& c = GetParam();
  EXPECT_EQ(encode_source(c.now, decode_source(c.bytes)), c.saved);
  EXPECT_EQ(decode_source(c.saved).text, c.now);  // the save reads back as the text saved
}

const std::string kLoneCr = "; a\r\n; b\rc\r\n";

INSTANTIATE_TEST_SUITE_P(
    Edits, EditedFile,
    ::testing::Values(
        EditCase{"typed_at_the_end_of_a_crlf_line", kLoneCr, "; a x\n; b\nc\n", "; a x\r\n; b\rc\r\n"},
        EditCase{"typed_at_the_end_of_the_lone_cr_line", kLoneCr, "; a\n; b x\nc\n", "; a\r\n; b x\rc\r\n"},
        EditCase{"new_line_after_the_lone_cr_line", kLoneCr, "; a\n; b\ny\nc\n", "; a\r\n; b\ry\r\nc\r\n"},
        EditCase{"new_line_before_the_lone_cr_line", kLoneCr, "; a\nnew\n; b\nc\n", "; a\r\nnew\r\n; b\rc\r\n"},
        EditCase{"lone_cr_line_split", kLoneCr, "; a\n;\n b\nc\n", "; a\r\n;\r\n b\rc\r\n"},
        EditCase{"lone_cr_line_deleted", kLoneCr, "; a\nc\n", "; a\r\nc\r\n"},
        EditCase{"line_joined_to_the_lone_cr_line", kLoneCr, "; a; b\nc\n", "; a; b\rc\r\n"},
        EditCase{"lone_cr_line_joined_to_the_next", kLoneCr, "; a\n; bc\n", "; a\r\n; bc\r\n"},
        EditCase{"line_edited_and_the_lone_cr_line_joined_to_the_next", kLoneCr, ";; a\n;; bc\n",
                 ";; a\r\n;; bc\r\n"},
        EditCase{"every_line_commented", kLoneCr, ";; a\n;; b\n;c\n", ";; a\r\n;; b\r;c\r\n"},
        EditCase{"line_split_and_the_next_edited", "ab\r\ncd\re\r\n", "a\nb\ncd!\ne\n", "a\r\nb\r\ncd!\re\r\n"},
        EditCase{"lines_typed_after_the_last_line_end", kLoneCr, "; a\n; b\nc\nd\ne", "; a\r\n; b\rc\r\nd\r\ne"},
        EditCase{"line_break_typed_after_a_last_line_without_one", "a\r\nb\rc", "a\nb\nc\nd", "a\r\nb\rc\r\nd"},
        EditCase{"first_and_last_lines_edited_around_it", "x\r\na\r\nb\rc\r\ny\r\n", "x2\na\nb\nc\ny2\n",
                 "x2\r\na\r\nb\rc\r\ny2\r\n"},
        EditCase{"lines_inserted_between_unchanged_ones", "a\r\nb\rc\r\nd\ne\r\n", "a\nb\n1\n2\nc\nd\n3\ne\n",
                 "a\r\nb\r1\r\n2\r\nc\r\nd\n3\r\ne\r\n"},
        EditCase{"typed_at_the_end_of_a_lone_lf_line", "a\r\nb\nc\r\n", "a\nb x\nc\n", "a\r\nb x\nc\r\n"},
        EditCase{"new_line_in_an_lf_file", "a\nb\n", "a\nz\nb\n", "a\nz\nb\n"},
        EditCase{"new_line_in_a_mostly_lf_file", "a\nb\r\nc\n", "a\nz\nb\nc\n", "a\nz\nb\r\nc\n"},
        EditCase{"everything_deleted", kLoneCr, "", ""},
        // An empty line after a lone CR ends in CR LF where its LF would join the CR; the line
        // after it keeps its own end.
        EditCase{"empty_line_typed_after_a_lone_cr_line", "a\rb\nc\nd", "a\n\nb\nc\nd", "a\r\r\nb\nc\nd"},
        EditCase{"two_empty_lines_typed_after_a_lone_cr_line", "a\rb\nc\nd", "a\n\n\nb\nc\nd",
                 "a\r\r\n\nb\nc\nd"},
        EditCase{"line_after_a_lone_cr_line_emptied", "a\rb\nc", "a\n\nc", "a\r\r\nc"},
        EditCase{"empty_line_after_an_emptied_one_keeps_its_lf", "a\rb\n\nc", "a\n\n\nc", "a\r\r\n\nc"},
        EditCase{"lines_between_a_lone_cr_line_and_an_empty_one_deleted", "a\rb\n\nc\n", "a\n\nc\n",
                 "a\r\r\nc\n"},
        EditCase{"empty_line_after_a_lone_cr_line_takes_crlf_as_it_is", "a\rb\r\nc\r\n", "a\n\nb\nc\n",
                 "a\r\r\nb\r\nc\r\n"},
        EditCase{"empty_last_line_after_a_lone_cr_line", "a\rb\n", "a\n", "a\r"},
        // The first lines deleted before a line that is there twice: the last lines of the file
        // are the unchanged ones.
        EditCase{"first_lines_deleted_before_a_repeated_line", "y\r\nx\rx\r\n", "x\n", "x\r\n"},
        // A line typed before a copy of the line next to the unchanged tail: the whole tail is
        // unchanged, so the copy next to it keeps the LF and the two new lines take CR LF.
        EditCase{"lines_typed_before_a_line_next_to_the_unchanged_tail", "a\r\ns\nt", "a\nq\ns\ns\nt",
                 "a\r\nq\r\ns\r\ns\nt"},
        // The lines around a line edited and a copy of it typed further down: the line stays where
        // it was, so it keeps its end there and the copy takes the usual one.
        EditCase{"copy_of_a_line_typed_below_while_the_lines_around_it_change", "p\r\nx\rq\r\n", "P\nx\nQ\nx\n",
                 "P\r\nx\rQ\r\nx\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEnds, NewTextIsWrittenWithCrLf) { EXPECT_EQ(encode_source("a\nb\n", EditorText{}), "a\r\nb\r\n"); }

// Past the number of added and removed lines the search looks through, the changed lines are
// paired with the lines read in their place in order from the back: every line edited still keeps
// its own end, and a line more than were read takes the usual end.
struct PairedCase {
  const char* name;
  int before;   // unchanged lines before the changed ones (each ends in LF)
  int read;     // the lines read there (CR LF, or a lone CR for those in `loneCr`)
  int added;    // new lines typed before the first of them
  int dropped;  // the first of them deleted
  std::vector<int> loneCr;
};
void PrintTo(const PairedCase& c, std::ostream* os) { *os << c.name; }

class PairedPastTheSearch : public ::testing::TestWithParam<PairedCase> {};

TEST_P(PairedPastTheSearch, EditedLinesKeepTheirEnds) {
  const PairedCase& c = GetParam();
  std::string bytes, now, saved;
  for (int i = 0; i < c.before; ++i) {
    const std::string line = "h" + std::to_string(i);
    bytes += line + "\n";
    now += line + "\n";
    saved += line + "\n";
  }
  for (int i = 0; i < c.added; ++i) {
    now += "n" + std::to_string(i) + "\n";
    saved += "n" + std::to_string(i) + "\r\n";
  }
  for (int i = 0; i < c.read; ++i) {
    const std::string line = "l" + std::to_string(i);
    const std::string end = std::count(c.loneCr.begin(), c.loneCr.end(), i) ? "\r" : "\r\n";
    bytes += line + end;
    if (i < c.dropped) continue;
    now += line + "!\n";
    saved += line + "!" + end;
  }
  bytes += "t\r\n";
  now += "t\n";
  saved += "t\r\n";
  EXPECT_EQ(encode_source(now, decode_source(bytes)), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PairedPastTheSearch,
    ::testing::Values(PairedCase{"every_line_edited", 0, 1500, 0, 0, {700}},
                      PairedCase{"a_line_more_after_an_unchanged_one", 1, 1500, 1, 0, {0, 1499}},
                      PairedCase{"first_line_deleted_after_an_unchanged_one", 1, 1500, 0, 1, {1, 1499}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines deleted, emptied and new lines inserted at random places of files whose lines end at
// random: on every round the save reads back as the text saved. In the rounds whose lines all
// differ, every line kept is saved with its own end and every new line with the usual one. (A new
// line goes only between two kept lines: one in the place of a deleted line takes its end.) In
// the others, empty lines among those read and typed can be paired more ways than one.
TEST(LineEnds, SavesReadBackAsSavedAndKeptLinesKeepTheirEndsThroughRandomEdits) {
  std::mt19937 random(31);
  const char* const ends[] = {"\r\n", "\n", "\r"};
  for (int round = 0; round < 600; ++round) {
    const bool empties = round % 2 == 1;
    const int lines = static_cast<int>(random() % 40);
    std::vector<std::string> text, end;
    std::vector<bool> kept;
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
      text.push_back(empties && random() % 4 == 0 ? "" : "line " + std::to_string(i));
      end.push_back(ends[random() % 3]);
      kept.push_back(random() % 3 != 0);
      bytes += text.back() + end.back();
    }
    const EditorText read = decode_source(bytes);
    const std::string usual = read.usual == LineEnd::CrLf ? "\r\n" : read.usual == LineEnd::Lf ? "\n" : "\r";
    std::string now, saved;
    auto insert = [&] {
      while (random() % 3 == 0) {
        const std::string line = empties && random() % 3 == 0 ? "" : "new " + std::to_string(random() % 1000);
        now += line + "\n";
        saved += line + usual;
      }
    };
    for (size_t i = 0; i < text.size(); ++i) {
      if (!kept[i]) continue;
      if (i == 0 || kept[i - 1]) insert();
      now += (empties && random() % 5 == 0 ? "" : text[i]) + "\n";
      saved += text[i] + end[i];
    }
    if (text.empty() || kept.back()) insert();
    const std::string encoded = encode_source(now, read);
    ASSERT_EQ(decode_source(encoded).text, now)
        << "round " << round << ", file " << ::testing::PrintToString(bytes) << ", saved as "
        << ::testing::PrintToString(encoded);
    ASSERT_EQ(compiledLinesDiffer(encoded, now), "") << "round " << round << ", saved as "
                                                     << ::testing::PrintToString(encoded);
    if (!empties) {
      ASSERT_EQ(encoded, saved) << "round " << round << ", file " << ::testing::PrintToString(bytes);
    }
  }
}

// Lines cleared and typed into at random in files of short lines (many of them empty or alike)
// whose lines end at random; no line break is typed or removed, and what is typed is never a
// whole line of the file. A line no edit touched keeps its end, so does every line edited, and the
// compile reads the lines the editor shows.
TEST(LineEnds, EveryLineKeepsItsEndThroughRandomTypingWithoutLineBreaks) {
  std::mt19937 random(42);
  const LineEnd kinds[] = {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr};
  auto word = [&](const char* alphabet, int longest) {
    std::string w;
    for (int n = static_cast<int>(random() % (longest + 1)); n > 0; --n) w += alphabet[random() % 4];
    return w;
  };
  for (int round = 0; round < 4000; ++round) {
    const int count = 1 + static_cast<int>(random() % 10);
    std::vector<std::string> text;
    std::vector<LineEnd> end;
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      text.push_back(random() % 3 == 0 ? "" : word("ab; ", 4));
      LineEnd e = i + 1 == count && random() % 2 ? LineEnd::None : kinds[random() % 3];
      // An empty line's LF right after a lone CR would read as one CR LF end with it.
      if (e == LineEnd::Lf && text.back().empty() && i > 0 && end.back() == LineEnd::Cr) e = LineEnd::CrLf;
      end.push_back(e);
      bytes += text.back();
      bytes += line_end_bytes(e);
    }
    if (end.back() != LineEnd::None) {
      text.push_back("");
      end.push_back(LineEnd::None);
    }
    const EditorText read = decode_source(bytes);
    ASSERT_EQ(read.ends, end) << ::testing::PrintToString(bytes);
    std::vector<std::string> now = text;
    std::vector<bool> touched(now.size(), false);
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      const std::size_t i = random() % now.size();
      if (random() % 2)
        now[i].clear();
      else
        now[i].insert(random() % (now[i].size() + 1), "1" + word("12x;", 2));
      touched[i] = touched[i] || now[i] != text[i];
    }
    std::string shown;
    for (std::size_t i = 0; i < now.size(); ++i) shown += (i ? "\n" : "") + now[i];
    const std::string encoded = encode_source(shown, read);
    const EditorText saved = decode_source(encoded);
    const std::string where = "round " + std::to_string(round) + ", file " + ::testing::PrintToString(bytes) +
                              ", edited " + ::testing::PrintToString(shown) + ", saved as " +
                              ::testing::PrintToString(encoded);
    ASSERT_EQ(saved.text, shown) << where;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (!touched[i]) {
        ASSERT_EQ(line_end_bytes(saved.ends[i]), line_end_bytes(end[i])) << "untouched line " << i << ", " << where;
      }
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
      // An emptied line after a lone CR ends in CR LF where its LF would join the CR.
      const bool apart = end[i] == LineEnd::Lf && now[i].empty() && i > 0 && saved.ends[i - 1] == LineEnd::Cr;
      ASSERT_EQ(line_end_bytes(saved.ends[i]), line_end_bytes(apart ? LineEnd::CrLf : end[i]))
          << "edited line " << i << ", " << where;
    }
    ASSERT_EQ(compiledLinesDiffer(encoded, shown), "") << where;
  }
}

}  // namespace
}  // namespace zx
