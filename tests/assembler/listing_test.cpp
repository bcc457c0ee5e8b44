// The listing file: whole sources through preprocessing and the passes, then
// the listing text compared line by line, and the file itself on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "assembler/listing.h"
#include "assembler/preprocess.h"
#include "assembler/source_split.h"
#include "foundation/temp_folder.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// Handed to the listing as its stamp and expected back verbatim as the fifth header row, so the
// compared text does not depend on the clock.
const std::string kDate = "[ 2026-12-14  --  20:30:00 ] ";
// The 99-column rule that frames the column titles and closes the listing.
const std::string kRule(99, '=');
// The machine-code column is 36 characters wide, room for 12 bytes at three characters ("XX ")
// each, so a row without bytes shows 36 spaces.
const std::string kNoCode(36, ' ');
// Sixteen columns is the width of a row's prefix, "[   0]    0100: " being 6 + 4 + 4 + 2
// characters, so continuation rows of code start under the first byte.
const std::string kIndent(16, ' ');

// The driver's stages up to the last pass, keeping the line map that
// preprocessing widened.
std::unique_ptr<Assembler> assemble_source(const std::string& text) {
  auto a = std::make_unique<Assembler>();
  a->reset_for_compile();
  a->bCOMPILING = true;
  // Sources below come with LF or CR LF line ends, and both go through this split.
  split_source_lines(*a, text);
  // The second argument is an empty list, and a failure here is recorded but the later stages
  // still run.
  EXPECT_TRUE(expand_INCLUDE_and_MODEL(*a, {}));
  build_EQU_Table(*a, a->location_label_count);
  a->bMACROS_EXPANDED = false;
  precompile_source(*a);
  run_macro_sweeps(*a);
  EXPECT_TRUE(a->build_primary_SymbolTable());
  a->reset_structure_state();
  // run_passes gives the count of passes taken, and zero or less counts as a failure here.
  EXPECT_GT(a->run_passes(), 0);
  a->showErrorBuffer();
  // gtest streams the message only when the expectation fails, so front() is reached only when
  // lstErr holds at least one entry.
  EXPECT_TRUE(a->report.lstErr.empty()) << a->report.lstErr.front();
  return a;
}

// Splits on each CR LF and drops the separators: "a\r\nb\r\n" gives {"a", "b"} with from ending at
// 6, the text's size. A last piece without CR LF is not returned and the check below reports it,
// and an empty text gives no lines.
std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  EXPECT_EQ(from, text.size()) << "the text ends with CR LF";
  return lines;
}

// The ten rows a listing opens with, so in the tests below the first source row sits at index 10
// of split_crlf's result.
std::vector<std::string> header(const std::string& stem) {
  return {"ZENTRIX GENERATED LISTING. MACHINE CODE <- SOURCE.",
          " ",
          stem + " -- Zentrix assembler version: 0.10  ",
          " ",
          kDate,
          " ",
          kRule,
          "[LINE]     LOC: MACHINE CODE                          SOURCE",
          kRule,
          " "};
}

// Pads a code cell to the 36-column width. The cell must be no longer than 36, so "B8 34 12 " (9
// characters) gets 27 spaces.
std::string pad36(const std::string& s) { return s + std::string(36 - s.size(), ' '); }

// a is taken by value and returned extended, so calls nest without changing their arguments.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Closing rows of a listing with no EXE header text; the EXE test below shows that text going
// between the third row and the four empty ones.
const std::vector<std::string> kComTail = {" ", kRule, " ", "", "", "", "", kRule};

// Leading and trailing spaces of a source line are dropped in the source column, and the listing
// ends with one more numbered row without code, row 7 here.
TEST(Listing, ComProgramRowsOf3And12And13Bytes) {
  const auto a = assemble_source(
      "ORG 100h\n"
      "; just a comment\n"
      "   mov ax, 1234h   \n"
      "db 1,2,3,4,5,6,7,8,9,10,11,12\n"
      "db 1,2,3,4,5,6,7,8,9,10,11,12,13\n"
      "\n"
      "ret");
  // Exactly 36 characters, so a full row of 12 bytes needs no padding.
  const std::string r12 = "01 02 03 04 05 06 07 08 09 0A 0B 0C ";
  // Offsets add up: mov at 0100h takes 3 bytes to 0103h, twelve bytes reach 010Fh and thirteen
  // reach 011Ch where ret sits. Twelve bytes still bring an empty continuation row, and thirteen
  // put 0D alone on it.
  const auto expected = concat(concat(header("prog.com_.list"),
                                      {
                                          "[   0]        : " + kNoCode + "  ORG 100h",
                                          "[   1]        : " + kNoCode + "  ; just a comment",
                                          "[   2]    0100: " + pad36("B8 34 12 ") + "  mov ax, 1234h",
                                          "[   3]    0103: " + r12 + "  db 1,2,3,4,5,6,7,8,9,10,11,12",
                                          kIndent + kNoCode,
                                          "[   4]    010F: " + r12 + "  db 1,2,3,4,5,6,7,8,9,10,11,12,13",
                                          kIndent + pad36("0D "),
                                          "[   5]        : " + kNoCode + "  ",
                                          "[   6]    011C: " + pad36("C3 ") + "  ret",
                                          "[   7]        : " + kNoCode + "  ",
                                      }),
                               kComTail);
  // The name passed in is what the third header row prints.
  EXPECT_EQ(split_crlf(listing_file_text(*a, "prog.com_.list", kDate)), expected);
}

// "db 0,1,...,29" makes 30 bytes listed as 12 + 12 + 6: 00..0B on the source row, then 0C..17 and
// 18..1D, padded to 36, on two indented rows.
TEST(Listing, ThirtyBytesMakeTwoContinuationRows) {
  std::string db = "db 0";
  for (int i = 1; i < 30; ++i) db += "," + std::to_string(i);
  const auto a = assemble_source(db);
  const auto lines = split_crlf(listing_file_text(*a, "x", kDate));
  // Checked before indexing up to 13, so a short listing stops the test instead of reading past
  // the vector.
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[10], "[   0]    0000: 00 01 02 03 04 05 06 07 08 09 0A 0B   " + db);
  EXPECT_EQ(lines[11], kIndent + "0C 0D 0E 0F 10 11 12 13 14 15 16 17 ");
  EXPECT_EQ(lines[12], kIndent + pad36("18 19 1A 1B 1C 1D "));
  EXPECT_EQ(lines[13], "[   1]        : " + kNoCode + "  ") << "the line after the last line break";
}

TEST(Listing, TheTextNeverOutgrowsItsRoom) {
  // Lines of many code rows and long sources, and a macro call whose line
  // lists its whole expansion: written in units of a few lines or at once,
  // the text is never copied to a larger room.
  std::string text = "many macro\r\n db 40 dup(1)\r\n db 30 dup(2)\r\nendm\r\n";
  // 1500 lines: every third is a db of 1 + i % 200 bytes of 0AAh and the others a mov. Every
  // seventh carries a comment of up to 299 characters, and every fiftieth adds a call of "many",
  // whose row lists 40 + 30 = 70 bytes.
  for (int i = 0; i < 1500; ++i) {
    text += i % 3 == 0 ? "db " + std::to_string(1 + i % 200) + " dup(0AAh)" : "mov ax, " + std::to_string(i);
    text += i % 7 == 0 ? " ; " + std::string(static_cast<std::size_t>(i % 300), 'c') + "\r\n" : "\r\n";
    if (i % 50 == 0) text += "many\r\n";
  }
  const auto a = assemble_source("#make_bin#\r\n" + text);
  const std::string whole = listing_file_text(*a, "x", kDate);
  // The same listing is built one line a step, seven a step, and with kAllLines at once, and each
  // run must match the text from listing_file_text.
  for (const std::size_t lines : {std::size_t{1}, std::size_t{7}, kAllLines}) {
    ListingText listing(*a, "x", kDate);
    std::size_t steps = 0;
    for (;;) {
      // The budget is refilled before every call to advance, and the walk ends when advance
      // returns Walk::Done.
      std::size_t budget = lines;
      ++steps;
      if (listing.advance(*a, budget) == Walk::Done) break;
    }
    EXPECT_EQ(listing.bytes_copied(), 0u) << lines << " lines a step";
    // take() must give the same text as the whole-text call, however the walk was split.
    EXPECT_EQ(listing.take(), whole) << lines << " lines a step";
    if (lines == 1) {
      EXPECT_GE(steps, 2 * a->lst_ORIG.size()) << "a row's room and its entry take a line each";
    }
  }
}

// The four definition rows come first, so the call is row 4 at index 14. Its row lists both 90
// bytes of the expansion, and hlt follows at 0002.
TEST(Listing, MacroCallListsTheCodeOfItsWholeExpansion) {
  const auto a = assemble_source(
      "twice macro\n"
      "  nop\n"
      "  nop\n"
      "endm\n"
      "twice\n"
      "hlt");
  const auto lines = split_crlf(listing_file_text(*a, "x", kDate));
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines[14], "[   4]    0000: " + pad36("90 90 ") + "  twice");
  EXPECT_EQ(lines[15], "[   5]    0002: " + pad36("F4 ") + "  hlt");
}

// "nop" fills rows 0 and 1 at indexes 10 and 11, so the tail starts at 12. The header text's CR LF
// lines become rows of their own, its blank line an empty row, set between the third closing row
// and the four empty ones.
TEST(Listing, ExeHeaderListingFollowsTheLastSourceLine) {
  auto a = assemble_source("nop");
  a->sEXE_HEADER_LISTING =
      "EXE HEADER - bytes from 0000 to 01FF inclusive.\r\n\r\n"
      "0000: 4D      -   exe signature (M)\r\n"
      "0001: 5A      -   exe signature (Z)\r\n";
  const auto lines = split_crlf(listing_file_text(*a, "x", kDate));
  const std::vector<std::string> tail(lines.begin() + 12, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{" ", kRule, " ", "EXE HEADER - bytes from 0000 to 01FF inclusive.", "",
                                            "0000: 4D      -   exe signature (M)",
                                            "0001: 5A      -   exe signature (Z)", "", "", "", "", kRule}));
}

// "nop\nhlt" gives three lst_ORIG entries. Dropping the last and adding a line-map entry past them
// makes the map longer than the lines, and the listing still ends after row 1 with no extra rows.
TEST(Listing, LineMapLongerThanTheEditorLinesStopsAtTheLastLine) {
  auto a = assemble_source("nop\nhlt");
  ASSERT_EQ(a->lst_ORIG.size(), 3u);
  a->lst_ORIG.pop_back();
  a->line_map.push_back({3, 3, 0, 0});
  const auto lines = split_crlf(listing_file_text(*a, "x", kDate));
  EXPECT_EQ(lines, concat(concat(header("x"), {"[   0]    0000: " + pad36("90 ") + "  nop",
                                                "[   1]    0001: " + pad36("F4 ") + "  hlt"}),
                          kComTail));
}

// ---- origins: the machine-code column shows each line's own bytes ----

struct OriginCase {
  // Case label, printed by PrintTo and used as the test name suffix.
  const char* name;
  std::string source;
  std::int32_t output_type;  // 0 COM, 2 BIN, 3 boot
  std::int32_t shift;        // what the driver adds after passes without the origin line
  // The rows expected from index 10, right after the header.
  std::vector<std::string> lines;
};

// Makes gtest print a failing case by its name.
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class ListingOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(ListingOrigin, LinesShowTheirOwnBytes) {
  auto a = assemble_source(GetParam().source);
  // Set after the passes, so only the listing text is built under this output type.
  a->output_type_index = GetParam().output_type;
  // Called only for a non-zero shift. The cases without an ORG line move each line's code offset
  // by 100h or 7C00h.
  if (GetParam().shift) a->shift_line_code_offsets(GetParam().shift);
  const auto lines = split_crlf(listing_file_text(*a, "x", kDate));
  // The ten header rows plus the expected ones must exist before the slice is taken.
  ASSERT_GE(lines.size(), 10 + GetParam().lines.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.begin() + 10 + static_cast<long>(GetParam().lines.size())),
            GetParam().lines);
}

// For COM and boot the column shows the origin, whether it came from the ORG line or from a shift.
// For BIN (type 2) the rows start at 0000 though the source says ORG 200h, and the ORG line itself
// lists no code.
INSTANTIATE_TEST_SUITE_P(
    Listing, ListingOrigin,
    ::testing::Values(
        OriginCase{"com_with_org_100h", "ORG 100h\nmov ax, 1\nret", 0, 0,
                   {"[   0]        : " + kNoCode + "  ORG 100h", "[   1]    0100: " + pad36("B8 01 00 ") + "  mov ax, 1",
                    "[   2]    0103: " + pad36("C3 ") + "  ret"}},
        OriginCase{"com_built_without_its_org_line", "mov ax, 1\nret", 0, 0x100,
                   {"[   0]    0100: " + pad36("B8 01 00 ") + "  mov ax, 1", "[   1]    0103: " + pad36("C3 ") + "  ret"}},
        OriginCase{"boot_built_without_its_org_line", "mov ax, 1\nret", 3, 0x7C00,
                   {"[   0]    7C00: " + pad36("B8 01 00 ") + "  mov ax, 1", "[   1]    7C03: " + pad36("C3 ") + "  ret"}},
        OriginCase{"boot_with_org_7c00h", "org 7c00h\nmov ax, 1", 3, 0,
                   {"[   0]        : " + kNoCode + "  org 7c00h", "[   1]    7C00: " + pad36("B8 01 00 ") + "  mov ax, 1"}},
        OriginCase{"bin_with_org_200h", "ORG 200h\nmov ax, 1\nret", 2, 0,
                   {"[   0]        : " + kNoCode + "  ORG 200h", "[   1]    0000: " + pad36("B8 01 00 ") + "  mov ax, 1",
                    "[   2]    0003: " + pad36("C3 ") + "  ret"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the bytes of one code range ----

struct CodeCase {
  const char* name;
  // Subtracted from first and last before the bytes are read, so 100h maps 101h..103h to bytes
  // 1..3. Cases that subtract nothing use -1.
  std::int32_t correct_to_org;
  // Inclusive offsets: 0..0 is one byte, and 5..4 is none.
  std::int32_t first, last;
  std::string expected;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class MachineCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(MachineCode, Text) {
  Assembler a;
  // Twenty bytes A0h..B3h at offsets 0..19, so offset n holds A0h + n.
  for (int i = 0; i < 20; ++i) a.emit_output_byte(static_cast<std::uint8_t>(0xA0 + i));
  a.lCORRECT_TO_ORG = GetParam().correct_to_org;
  EXPECT_EQ(get_formated_machine_code(a, GetParam().first, GetParam().last), GetParam().expected);
}

const std::string k12 = "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB ";
const std::string kUnknown = "??" + std::string(34, ' ');

// A range that runs one past byte 19, starts below the origin (FFh under 100h) or spans to
// 7FFFFFFFh gives kUnknown, and an empty range gives blanks. Twelve bytes add an empty
// continuation row after CR LF, and thirteen put one byte on it.
INSTANTIATE_TEST_SUITE_P(
    Listing, MachineCode,
    ::testing::Values(CodeCase{"one_byte", -1, 0, 0, pad36("A0 ")},
                      CodeCase{"last_before_first", -1, 5, 4, kNoCode},
                      CodeCase{"twelve_bytes", -1, 0, 11, k12 + "\r\n" + kIndent + kNoCode},
                      CodeCase{"thirteen_bytes", -1, 0, 12, k12 + "\r\n" + kIndent + pad36("AC ")},
                      CodeCase{"twenty_bytes", -1, 0, 19, k12 + "\r\n" + kIndent + pad36("AC AD AE AF B0 B1 B2 B3 ")},
                      CodeCase{"twelve_from_the_second", -1, 1, 12,
                               "A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC \r\n" + kIndent + kNoCode},
                      CodeCase{"org_100h_subtracted", 0x100, 0x101, 0x103, pad36("A1 A2 A3 ")},
                      CodeCase{"last_assembled_byte", -1, 19, 19, pad36("B3 ")},
                      CodeCase{"one_past_the_assembled_bytes", -1, 19, 20, kUnknown},
                      CodeCase{"offset_below_the_origin", 0x100, 0xFF, 0x100, kUnknown},
                      CodeCase{"huge_range", -1, 0, 0x7FFFFFFF, kUnknown}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the file ----

class ListingFile : public ::testing::Test {
 protected:
  // Binary mode keeps the CR LF pairs for split_crlf.
  static std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Declared before dir_, so it is built first and dir_ can be initialised from it.
  zx::testing::TempFolder folder_;
  const fs::path dir_ = folder_.path();
};

TEST_F(ListingFile, ReplacesTheOldListingAndReportsIt) {
  auto a = assemble_source("ORG 100h\nmov ax, 1234h");
  const std::string out = (dir_ / "prog.com_").string();
  {
    // A listing file already in place, for the save to replace.
    std::ofstream(out + ".list.txt") << "old listing";
  }
  save_listing_if(*a, out, true);
  const auto lines = split_crlf(read(out + ".list.txt"));
  ASSERT_GE(lines.size(), 12u);
  // The stem shown is the file name without ".txt".
  EXPECT_EQ(lines[2], "prog.com_.list -- Zentrix assembler version: 0.10  ");
  // The stamp row here is not kDate, so only its opening is checked.
  EXPECT_EQ(lines[4].substr(0, 2), "[ ");
  EXPECT_EQ(lines[11], "[   1]    0100: " + pad36("B8 34 12 ") + "  mov ax, 1234h");
  // The status names the file without its folder.
  EXPECT_EQ(a->report.lstStatus, (std::vector<std::string>{" ", "Listing is saved: \"prog.com_.list.txt\""}));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().extension(), ".txt") << "no temporary file is left: " << e.path();
}

TEST_F(ListingFile, NotWrittenWhenTheFlagIsFalse) {
  auto a = assemble_source("nop");
  const std::string out = (dir_ / "0000.com").string();
  save_listing_if(*a, out, false);
  EXPECT_FALSE(fs::exists(out + ".list.txt"));
  EXPECT_TRUE(a->report.lstStatus.empty());
}

TEST_F(ListingFile, UnwritableFolderFailsQuietlyAndKeepsTheOldFile) {
  auto a = assemble_source("nop");
  // A folder that does not exist makes write_listing_file return false.
  EXPECT_FALSE(write_listing_file(*a, (dir_ / "missing" / "0000.com").string()));
  // A folder standing where the listing would go: the rename fails, nothing is lost.
  fs::create_directories(dir_ / "0000.com.list.txt" / "keep");
  save_listing_if(*a, (dir_ / "0000.com").string(), true);
  EXPECT_TRUE(fs::exists(dir_ / "0000.com.list.txt" / "keep"));
  EXPECT_FALSE(fs::exists(dir_ / "0000.com.list.txt.tmp"));
  // The failed save adds no status line.
  EXPECT_TRUE(a->report.lstStatus.empty());
}

}  // namespace
}  // namespace zx
