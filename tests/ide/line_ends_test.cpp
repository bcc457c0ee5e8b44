// Line ends: the editor shows a file's lines joined by LF whatever ended them (CR LF, LF, a lone
// CR), and a save gives every line its end back: unchanged and edited lines their own, new lines
// the file's usual one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ide/line_ends.h"

namespace zx {
namespace {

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
        // An empty line after a lone CR ends in a lone CR where its LF would join the CR.
        EditCase{"empty_line_typed_after_a_lone_cr_line", "a\rb\nc\nd", "a\n\nb\nc\nd", "a\r\rb\nc\nd"},
        EditCase{"two_empty_lines_typed_after_a_lone_cr_line", "a\rb\nc\nd", "a\n\n\nb\nc\nd",
                 "a\r\r\rb\nc\nd"},
        EditCase{"line_after_a_lone_cr_line_emptied", "a\rb\nc", "a\n\nc", "a\r\rc"},
        EditCase{"lines_between_a_lone_cr_line_and_an_empty_one_deleted", "a\rb\n\nc\n", "a\n\nc\n",
                 "a\r\rc\n"},
        EditCase{"empty_line_after_a_lone_cr_line_takes_crlf_as_it_is", "a\rb\r\nc\r\n", "a\n\nb\nc\n",
                 "a\r\r\nb\r\nc\r\n"},
        EditCase{"empty_last_line_after_a_lone_cr_line", "a\rb\n", "a\n", "a\r"},
        // The first lines deleted before a line that is there twice: the last lines of the file
        // are the unchanged ones.
        EditCase{"first_lines_deleted_before_a_repeated_line", "y\r\nx\rx\r\n", "x\n", "x\r\n"}),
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
    if (!empties) {
      ASSERT_EQ(encoded, saved) << "round " << round << ", file " << ::testing::PrintToString(bytes);
    }
  }
}

}  // namespace
}  // namespace zx
