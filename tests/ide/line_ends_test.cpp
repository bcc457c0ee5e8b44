// Line ends: the editor shows a file's lines joined by LF whatever ended them (CR LF, LF, a lone
// CR), each line keeps its end through the edits, and a save gives every line its end back: new
// lines take the file's usual one.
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
  return a.lst_ORIG.lines() == lines ? "" : "the compile reads " + ::testing::PrintToString(a.lst_ORIG.lines());
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::string shown;
  LineEnd usual;
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFile, ShowsLinesAndSavedUnchangedIsByteForByteTheSame) {
  const ReadCase& c = GetParam();
  const EditorText t = decode_source(c.bytes);
  EXPECT_EQ(t.text, c.shown);
  EXPECT_EQ(t.usual, c.usual);
  EXPECT_EQ(LineEnds(t).encode(t.text), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadFile,
    ::testing::Values(ReadCase{"crlf", "mov ax, 1\r\nret\r\n", "mov ax, 1\nret\n", LineEnd::CrLf},
                      ReadCase{"crlf_no_last_break", "a\r\nb", "a\nb", LineEnd::CrLf},
                      ReadCase{"lf", "a\nb\n", "a\nb\n", LineEnd::Lf},
                      ReadCase{"lone_cr_only", "a\rb\r", "a\nb\n", LineEnd::Cr},
                      ReadCase{"empty", "", "", LineEnd::CrLf},
                      ReadCase{"no_line_end", "ret", "ret", LineEnd::CrLf},
                      ReadCase{"high_bytes", "db '\x80\x81\xff'\r\n", "db '\x80\x81\xff'\n", LineEnd::CrLf},
                      ReadCase{"lone_cr_inside", "; a\r\n; b\rc\r\n", "; a\n; b\nc\n", LineEnd::CrLf},
                      ReadCase{"lone_cr_first", "\ra\r\nb\r\n", "\na\nb\n", LineEnd::CrLf},
                      ReadCase{"lone_cr_last", "a\r\nb\r\n\r", "a\nb\n\n", LineEnd::CrLf},
                      ReadCase{"cr_before_crlf", "a\r\r\nb\r\n", "a\n\nb\n", LineEnd::CrLf},
                      ReadCase{"lf_then_cr", "a\r\n\n\rb\r\n", "a\n\n\nb\n", LineEnd::CrLf},
                      ReadCase{"lone_lf_inside", "a\r\nb\nc\r\n", "a\nb\nc\n", LineEnd::CrLf},
                      ReadCase{"crlf_and_lf_tie", "a\r\nb\n", "a\nb\n", LineEnd::CrLf},
                      ReadCase{"lf_and_cr_tie", "a\nb\r", "a\nb\n", LineEnd::Lf},
                      ReadCase{"crlf_and_cr_tie", "a\r\nb\r", "a\nb\n", LineEnd::CrLf},
                      ReadCase{"lf_and_cr_tie_above_crlf", "a\r\nb\rc\nd\re\n", "a\nb\nc\nd\ne\n", LineEnd::Lf},
                      ReadCase{"three_way_tie", "a\nb\r\nc\r", "a\nb\nc\n", LineEnd::CrLf},
                      ReadCase{"mostly_lf", "a\nb\nc\r\n", "a\nb\nc\n", LineEnd::Lf},
                      ReadCase{"mostly_lone_cr", "a\rb\rc\r\n", "a\nb\nc\n", LineEnd::Cr}),
    [](const auto& info) { return std::string(info.param.name); });

// The editor's text with the end of each line, edited as the text box is: each line break keeps
// its end, and an edit gives the line breaks it puts in and the one after it theirs by ends_after.
class EditedText {
 public:
  explicit EditedText(std::string_view bytes)
      : read(decode_source(bytes)), text(read.text), ends(LineEnds(read).ends()) {}

  // Replaces `removed` characters from `column` of line `line` (from 0) with `inserted`.
  void edit(std::size_t line, std::size_t column, std::size_t removed, std::string_view inserted) {
    std::size_t start = 0;
    for (std::size_t l = 0; l < line; ++l) start = text.find('\n', start) + 1;
    const std::size_t at = start + column;
    const auto breaks = static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(at),
                                                            text.begin() + static_cast<std::ptrdiff_t>(at + removed), '\n'));
    LineEndEdit e;
    e.removed.assign(ends.begin() + static_cast<std::ptrdiff_t>(line),
                     ends.begin() + static_cast<std::ptrdiff_t>(line + breaks));
    e.following = ends[line + breaks];
    e.inserted.assign(static_cast<std::size_t>(std::count(inserted.begin(), inserted.end(), '\n')), LineEnd::None);
    text.replace(at, removed, inserted);
    e.textBefore = column > 0;
    const std::size_t after = at + inserted.size();
    e.textAfter = after < text.size() && text[after] != '\n';
    const std::vector<LineEnd> made = ends_after(e, usual());
    const auto first = ends.begin() + static_cast<std::ptrdiff_t>(line);
    ends.insert(ends.erase(first, first + static_cast<std::ptrdiff_t>(breaks) + 1), made.begin(), made.end());
  }
  // Line `line` cut (with its line break) and put back before the line that is now `to`.
  void moveLine(std::size_t line, std::size_t to) {
    const std::string moved = lineText(line) + "\n";
    edit(line, 0, moved.size(), "");
    edit(to, 0, 0, moved);
  }
  std::string lineText(std::size_t line) const {
    std::size_t start = 0;
    for (std::size_t l = 0; l < line; ++l) start = text.find('\n', start) + 1;
    const std::size_t lf = text.find('\n', start);
    return text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
  }
  LineEnd usual() const { return read.usual; }
  std::string saved() const { return LineEnds(ends, usual()).encode(text); }

  const EditorText read;
  std::string text;
  std::vector<LineEnd> ends;  // of each line
};

struct Edit {
  std::size_t line, column, removed;
  const char* inserted;
};

struct EditCase {
  const char* name;
  std::string bytes;  // the file as read
  std::vector<Edit> edits;
  std::string saved;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditedFile : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditedFile, EveryLineKeepsItsEndAndNewLinesTakeTheUsualOne) {
  const EditCase& c = GetParam();
  EditedText t(c.bytes);
  for (const Edit& e : c.edits) t.edit(e.line, e.column, e.removed, e.inserted);
  EXPECT_EQ(t.saved(), c.saved);
  EXPECT_EQ(decode_source(c.saved).text, t.text);  // the save reads back as the text saved
  EXPECT_EQ(t.ends.size(), decode_source(c.saved).ends.size());
}

const std::string kLoneCr = "; a\r\n; b\rc\r\n";

INSTANTIATE_TEST_SUITE_P(
    Edits, EditedFile,
    ::testing::Values(
        EditCase{"typed_at_the_end_of_a_crlf_line", kLoneCr, {{0, 3, 0, " x"}}, "; a x\r\n; b\rc\r\n"},
        EditCase{"typed_at_the_end_of_the_lone_cr_line", kLoneCr, {{1, 3, 0, " x"}}, "; a\r\n; b x\rc\r\n"},
        EditCase{"new_line_after_the_lone_cr_line", kLoneCr, {{1, 3, 0, "\ny"}}, "; a\r\n; b\ry\r\nc\r\n"},
        EditCase{"new_line_before_the_lone_cr_line", kLoneCr, {{1, 0, 0, "new\n"}}, "; a\r\nnew\r\n; b\rc\r\n"},
        EditCase{"lone_cr_line_split", kLoneCr, {{1, 1, 0, "\n"}}, "; a\r\n;\r\n b\rc\r\n"},
        EditCase{"lone_cr_line_deleted", kLoneCr, {{1, 0, 4, ""}}, "; a\r\nc\r\n"},
        EditCase{"line_joined_to_the_lone_cr_line", kLoneCr, {{0, 3, 1, ""}}, "; a; b\rc\r\n"},
        EditCase{"lone_cr_line_joined_to_the_next", kLoneCr, {{1, 3, 1, ""}}, "; a\r\n; bc\r\n"},
        EditCase{"line_edited_and_the_lone_cr_line_joined_to_the_next", kLoneCr,
                 {{0, 0, 0, ";"}, {1, 0, 0, ";"}, {1, 4, 1, ""}}, ";; a\r\n;; bc\r\n"},
        // One edit over three lines that keeps their line breaks, as the block commands make.
        EditCase{"every_line_commented", kLoneCr, {{0, 0, 9, ";; a\n;; b\n;c"}}, ";; a\r\n;; b\r;c\r\n"},
        EditCase{"lines_typed_over_with_as_many_line_breaks", kLoneCr, {{0, 1, 6, "x\ny"}}, ";x\r\ny\rc\r\n"},
        EditCase{"line_break_typed_at_the_end_of_a_line_and_taken_back", kLoneCr, {{1, 3, 0, "\n"}, {1, 3, 1, ""}},
                 kLoneCr},
        EditCase{"empty_line_below_the_lone_cr_line_removed", "; a\r\n; b\r\r\nc\r\n", {{1, 3, 1, ""}}, kLoneCr},
        EditCase{"lines_deleted_from_the_end_of_the_lone_cr_line_to_the_end_of_the_next", "; a\r\n; b\rc\r\nd\n",
                 {{1, 3, 2, ""}}, "; a\r\n; b\rd\n"},
        EditCase{"line_split_and_the_next_edited", "ab\r\ncd\re\r\n", {{0, 1, 0, "\n"}, {2, 2, 0, "!"}},
                 "a\r\nb\r\ncd!\re\r\n"},
        EditCase{"lines_typed_after_the_last_line_end", kLoneCr, {{3, 0, 0, "d\ne"}}, "; a\r\n; b\rc\r\nd\r\ne"},
        EditCase{"line_break_typed_after_a_last_line_without_one", "a\r\nb\rc", {{2, 1, 0, "\nd"}}, "a\r\nb\rc\r\nd"},
        EditCase{"first_and_last_lines_edited_around_it", "x\r\na\r\nb\rc\r\ny\r\n", {{0, 1, 0, "2"}, {4, 1, 0, "2"}},
                 "x2\r\na\r\nb\rc\r\ny2\r\n"},
        EditCase{"lines_inserted_between_unchanged_ones", "a\r\nb\rc\r\nd\ne\r\n", {{2, 0, 0, "1\n2\n"}, {6, 0, 0, "3\n"}},
                 "a\r\nb\r1\r\n2\r\nc\r\nd\n3\r\ne\r\n"},
        EditCase{"typed_at_the_end_of_a_lone_lf_line", "a\r\nb\nc\r\n", {{1, 1, 0, " x"}}, "a\r\nb x\nc\r\n"},
        EditCase{"new_line_in_an_lf_file", "a\nb\n", {{1, 0, 0, "z\n"}}, "a\nz\nb\n"},
        EditCase{"new_line_in_a_mostly_lf_file", "a\nb\r\nc\n", {{1, 0, 0, "z\n"}}, "a\nz\nb\r\nc\n"},
        EditCase{"everything_deleted", kLoneCr, {{0, 0, 10, ""}}, ""},
        // An empty line after a lone CR ends in CR LF where its LF would join the CR; the line
        // after it keeps its own end.
        EditCase{"empty_line_typed_after_a_lone_cr_line", "a\rb\nc\nd", {{0, 1, 0, "\n"}}, "a\r\r\nb\nc\nd"},
        EditCase{"two_empty_lines_typed_after_a_lone_cr_line", "a\rb\nc\nd", {{0, 1, 0, "\n\n"}}, "a\r\r\n\nb\nc\nd"},
        EditCase{"line_after_a_lone_cr_line_emptied", "a\rb\nc", {{1, 0, 1, ""}}, "a\r\r\nc"},
        EditCase{"empty_line_after_an_emptied_one_keeps_its_lf", "a\rb\n\nc", {{1, 0, 1, ""}}, "a\r\r\n\nc"},
        EditCase{"lines_between_a_lone_cr_line_and_an_empty_one_deleted", "a\rb\n\nc\n", {{1, 0, 2, ""}},
                 "a\r\r\nc\n"},
        EditCase{"empty_line_after_a_lone_cr_line_takes_crlf_as_it_is", "a\rb\r\nc\r\n", {{1, 0, 0, "\n"}},
                 "a\r\r\nb\r\nc\r\n"},
        EditCase{"empty_last_line_after_a_lone_cr_line", "a\rb\n", {{1, 0, 2, ""}}, "a\r"},
        EditCase{"first_lines_deleted_before_a_repeated_line", "y\r\nx\rx\r\n", {{0, 0, 4, ""}}, "x\r\n"},
        EditCase{"lines_typed_before_a_line_next_to_the_unchanged_tail", "a\r\ns\nt", {{1, 0, 0, "q\ns\n"}},
                 "a\r\nq\r\ns\r\ns\nt"},
        EditCase{"copy_of_a_line_typed_below_while_the_lines_around_it_change", "p\r\nx\rq\r\n",
                 {{0, 0, 1, "P"}, {2, 0, 1, "Q"}, {3, 0, 0, "x\n"}}, "P\r\nx\rQ\r\nx\r\n"},
        // An edited line whose new text is another line's old text keeps its own end, and so do
        // the lines around it.
        EditCase{"line_edited_and_a_line_typed_at_the_end", "mov ax, 1\r\n\n", {{0, 8, 1, "2"}, {2, 0, 0, "mov ax, 1"}},
                 "mov ax, 2\r\n\nmov ax, 1"},
        EditCase{"two_lines_swap_their_texts", "mov ax, 1\r\n; keep\rmov bx, 2\nret",
                 {{0, 0, 9, "mov bx, 2"}, {2, 0, 9, "mov ax, 1"}}, "mov bx, 2\r\n; keep\rmov ax, 1\nret"}),
    [](const auto& info) { return std::string(info.param.name); });

// The ends an edit gives the line breaks it puts in and the one after it, the ends its text brings
// (the clipboard's within the program) included.
struct EndsAfterCase {
  const char* name;
  LineEndEdit edit;
  std::vector<LineEnd> made;
};
void PrintTo(const EndsAfterCase& c, std::ostream* os) { *os << c.name; }

class EndsAfter : public ::testing::TestWithParam<EndsAfterCase> {};

TEST_P(EndsAfter, GivesEachLineBreakItsEnd) { EXPECT_EQ(ends_after(GetParam().edit, LineEnd::CrLf), GetParam().made); }

constexpr LineEnd kNone = LineEnd::None, kCrLf = LineEnd::CrLf, kLf = LineEnd::Lf, kCr = LineEnd::Cr;

INSTANTIATE_TEST_SUITE_P(
    Edits, EndsAfter,
    ::testing::Values(
        EndsAfterCase{"typed_in_a_line", {{}, kCr, {}, true, true}, {kCr}},
        EndsAfterCase{"line_break_typed_in_a_line", {{}, kCr, {kNone}, true, true}, {kCrLf, kCr}},
        EndsAfterCase{"line_break_typed_at_the_start_of_a_line", {{}, kCr, {kNone}, false, true}, {kCrLf, kCr}},
        EndsAfterCase{"line_break_typed_at_the_end_of_a_line", {{}, kCr, {kNone}, true, false}, {kCr, kCrLf}},
        EndsAfterCase{"line_break_typed_in_an_empty_line", {{}, kCr, {kNone}, false, false}, {kCrLf, kCr}},
        EndsAfterCase{"line_break_typed_at_the_end_of_the_last_line", {{}, kNone, {kNone}, true, false}, {kCrLf, kNone}},
        EndsAfterCase{"lines_pasted_with_their_ends", {{}, kCr, {kLf, kCr}, false, true}, {kLf, kCr, kCr}},
        EndsAfterCase{"lines_pasted_with_their_ends_at_the_end_of_a_line", {{}, kLf, {kCr, kCrLf}, true, false},
                      {kLf, kCr, kCrLf}},
        EndsAfterCase{"lines_typed_over_keep_the_ends_they_replace", {{kCr, kLf}, kCr, {kNone, kNone}, true, false},
                      {kCr, kLf, kCr}},
        EndsAfterCase{"lines_pasted_over_as_many_bring_theirs", {{kCr, kLf}, kCr, {kCrLf, kNone}, true, false},
                      {kCrLf, kLf, kCr}},
        EndsAfterCase{"lines_joined", {{kCr}, kLf, {}, true, true}, {kLf}},
        EndsAfterCase{"lines_removed_from_the_start_of_a_line", {{kCr, kLf}, kCrLf, {}, false, false}, {kCrLf}},
        EndsAfterCase{"lines_removed_below_a_line_keep_its_end", {{kCr, kLf}, kCrLf, {}, true, false}, {kCr}},
        EndsAfterCase{"lines_removed_to_the_last_line", {{kCr, kLf}, kNone, {}, true, false}, {kNone}},
        EndsAfterCase{"lines_replaced_by_a_line_break_below_a_line", {{kCr, kLf}, kCrLf, {kNone}, true, false},
                      {kCr, kCrLf}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEnds, NewTextIsWrittenWithCrLf) { EXPECT_EQ(LineEnds().encode("a\nb\n"), "a\r\nb\r\n"); }

// Empty when the text `t` holds is saved with the ends `expected` (one per line) and reads back
// as that text, lines the compile reads included; else what differs. An empty line after a lone
// CR ends in CR LF where its LF would join the CR.
std::string savedEndsDiffer(const EditedText& t, const std::vector<LineEnd>& expected) {
  const std::string encoded = t.saved();
  const EditorText saved = decode_source(encoded);
  const std::string as = ", saved as " + ::testing::PrintToString(encoded);
  if (saved.text != t.text) return "reads back as " + ::testing::PrintToString(saved.text) + as;
  if (std::string differ = compiledLinesDiffer(encoded, t.text); !differ.empty()) return differ + as;
  if (saved.ends.size() != expected.size()) return "other lines" + as;
  for (std::size_t j = 0; j < expected.size(); ++j) {
    const bool apart = expected[j] == LineEnd::Lf && t.lineText(j).empty() && j > 0 && saved.ends[j - 1] == LineEnd::Cr;
    if (saved.ends[j] != (apart ? LineEnd::CrLf : expected[j])) return "line " + std::to_string(j) + as;
  }
  return {};
}

// Files of short lines (many of them empty or alike) that end at random.
struct RandomLines {
  std::mt19937 random{42};
  std::string word(const char* alphabet, int longest) {
    std::string w;
    for (int n = static_cast<int>(random() % (longest + 1)); n > 0; --n) w += alphabet[random() % 4];
    return w;
  }
  // A file of 1 to 10 lines; `end` gets the end of each line it reads as.
  std::string file(std::vector<LineEnd>& end) {
    const LineEnd kinds[] = {LineEnd::CrLf, LineEnd::Lf, LineEnd::Cr};
    const int count = 1 + static_cast<int>(random() % 10);
    std::string bytes;
    end.clear();
    for (int i = 0; i < count; ++i) {
      const std::string text = random() % 3 == 0 ? "" : word("ab; ", 4);
      LineEnd e = i + 1 == count && random() % 2 ? LineEnd::None : kinds[random() % 3];
      // An empty line's LF right after a lone CR would read as one CR LF end with it.
      if (e == LineEnd::Lf && text.empty() && i > 0 && end.back() == LineEnd::Cr) e = LineEnd::CrLf;
      end.push_back(e);
      bytes += text;
      bytes += line_end_bytes(e);
    }
    if (end.back() != LineEnd::None) end.push_back(LineEnd::None);
    return bytes;
  }
};

// Lines deleted, emptied and new lines inserted at random places of files whose lines end at
// random: on every round the save reads back as the text saved, every line kept is saved with its
// own end and every new line with the usual one.
TEST(LineEnds, SavesReadBackAsSavedAndKeptLinesKeepTheirEndsThroughRandomEdits) {
  std::mt19937 random(31);
  const char* const ends[] = {"\r\n", "\n", "\r"};
  for (int round = 0; round < 600; ++round) {
    const bool empties = round % 2 == 1;
    const int lines = static_cast<int>(random() % 40);
    std::vector<std::string> text;
    std::vector<LineEnd> end;
    std::vector<bool> kept;
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
      text.push_back(empties && random() % 4 == 0 ? "" : "line " + std::to_string(i));
      LineEnd e = line_end_at(ends[random() % 3], 0);
      // An empty line's LF right after a lone CR would read as one CR LF end with it.
      if (e == LineEnd::Lf && text.back().empty() && i > 0 && end.back() == LineEnd::Cr) e = LineEnd::CrLf;
      end.push_back(e);
      kept.push_back(random() % 3 != 0);
      bytes += text.back();
      bytes += line_end_bytes(end.back());
    }
    EditedText t(bytes);
    std::vector<LineEnd> expected;
    std::size_t at = 0;  // the line of the editor the next line read stands on
    auto insert = [&] {
      while (random() % 3 == 0) {
        const std::string line = empties && random() % 3 == 0 ? "" : "new " + std::to_string(random() % 1000);
        t.edit(at++, 0, 0, line + "\n");
        expected.push_back(t.usual());
      }
    };
    for (size_t i = 0; i < text.size(); ++i) {
      if (!kept[i]) {
        t.edit(at, 0, text[i].size() + 1, "");
        continue;
      }
      if (i == 0 || kept[i - 1]) insert();
      if (empties && random() % 5 == 0) t.edit(at, 0, text[i].size(), "");
      expected.push_back(end[i]);
      ++at;
    }
    if (text.empty() || kept.back()) insert();
    expected.push_back(LineEnd::None);
    ASSERT_EQ(savedEndsDiffer(t, expected), "") << "round " << round << ", file " << ::testing::PrintToString(bytes);
  }
}

// Lines cleared and typed into at random in files of short lines (many of them empty or alike)
// whose lines end at random; no line break is typed or removed, and what is typed is never a
// whole line of the file. A line no edit touched keeps its end, so does every line edited, and the
// compile reads the lines the editor shows.
TEST(LineEnds, EveryLineKeepsItsEndThroughRandomTypingWithoutLineBreaks) {
  RandomLines r;
  for (int round = 0; round < 4000; ++round) {
    std::vector<LineEnd> end;
    const std::string bytes = r.file(end);
    EditedText t(bytes);
    ASSERT_EQ(t.read.ends, end) << ::testing::PrintToString(bytes);
    for (int edits = 1 + static_cast<int>(r.random() % 3); edits > 0; --edits) {
      const std::size_t i = r.random() % end.size();
      const std::size_t length = t.lineText(i).size();
      if (r.random() % 2)
        t.edit(i, 0, length, "");
      else
        t.edit(i, r.random() % (length + 1), 0, "1" + r.word("12x;", 2));
    }
    ASSERT_EQ(savedEndsDiffer(t, end), "") << "round " << round << ", file " << ::testing::PrintToString(bytes)
                                          << ", edited " << ::testing::PrintToString(t.text);
  }
}

// Short lines (many of them empty or alike) ending at random: lines cleared, typed into, typed
// over with another line's text, moved (cut with their line break and put back before another
// line) and copied, at random, and no line break typed into a line. Every line that was neither
// moved nor copied keeps its end, typed over or not; a moved or copied line takes the usual one;
// and the compile reads the lines the editor shows.
TEST(LineEnds, EveryLineKeepsItsEndThroughRandomMovesCopiesAndRetyping) {
  RandomLines r;
  r.random.seed(7);
  for (int round = 0; round < 4000; ++round) {
    std::vector<LineEnd> expected;  // the end each line must have: its own, or the usual one for a line moved or copied
    const std::string bytes = r.file(expected);
    EditedText t(bytes);
    std::string log;
    for (int edits = 1 + static_cast<int>(r.random() % 4); edits > 0; --edits) {
      const std::size_t lines = expected.size(), i = r.random() % lines;
      switch (r.random() % 5) {
        case 0:
          log += " clear " + std::to_string(i);
          t.edit(i, 0, t.lineText(i).size(), "");
          break;
        case 1:
          log += " type " + std::to_string(i);
          t.edit(i, r.random() % (t.lineText(i).size() + 1), 0, "1" + r.word("12x;", 2));
          break;
        case 2: {  // typed over with the text of another line
          const std::size_t from = r.random() % lines;
          log += " retype " + std::to_string(i) + " as " + std::to_string(from);
          t.edit(i, 0, t.lineText(i).size(), t.lineText(from));
          break;
        }
        case 3: {  // a line that has a line break, moved
          if (lines < 2) break;
          const std::size_t line = r.random() % (lines - 1), to = r.random() % (lines - 1);
          log += " move " + std::to_string(line) + " to " + std::to_string(to);
          t.moveLine(line, to);
          expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(line));
          expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(to), t.usual());
          break;
        }
        default: {  // a line copied before another one
          const std::size_t to = r.random() % lines;
          log += " copy " + std::to_string(i) + " to " + std::to_string(to);
          t.edit(to, 0, 0, t.lineText(i) + "\n");
          expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(to), t.usual());
          break;
        }
      }
    }
    ASSERT_EQ(savedEndsDiffer(t, expected), "") << "round " << round << ", file " << ::testing::PrintToString(bytes)
                                               << ", edits" << log;
  }
}

}  // namespace
}  // namespace zx
