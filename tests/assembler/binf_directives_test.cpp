/*
 * Tests the BINF side file: PROCESS_BINF_DIRECTIVE reads "#NAME=value#" directives into a
 * BinfValues, BINF_file_text renders those values as CR LF lines, and write_BINF_file_if_directed
 * writes or deletes the file. with() applies the directives in order to one fresh BinfValues, and
 * file_lines() splits the rendered text back into lines. The tests cover the directive grammar,
 * the 21-line file layout, the values that fill unset fields, and the writer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assembler/binf_directives.h"
#include "foundation/temp_folder.h"

namespace zx {
namespace {

// Each directive sees the state left by the earlier ones, so a later directive for the same field
// wins, as the "#IP=1#", "#IP=2#" case shows.
BinfValues with(const std::vector<std::string>& directives) {
  BinfValues v;
  for (const auto& d : directives) PROCESS_BINF_DIRECTIVE(v, d);
  return v;
}

// Splits on CR LF only; the EXPECT fails the test if the text does not end in CR LF, because such
// a tail is never pushed as a line.
std::vector<std::string> file_lines(BinfValues v) {
  const std::string text = BINF_file_text(v);
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  EXPECT_EQ(from, text.size());
  return lines;
}

TEST(BinfDirectives, Grammar) {
  struct Case {
    const char* directive;
    std::string BinfValues::*field;
    std::string expected;
  };
  // Values come back as upper-case hex digits with the h suffix or 0x prefix dropped, and names
  // match in any case and with spaces around '='. A register pair fills its two byte fields:
  // "#AX=5#" gives AL "05" and AH "00", and "#DX=12345#" keeps only its low byte, "45", in DL.
  const Case cases[] = {
      {"#CS=7C00h#", &BinfValues::CS, "7C00"},
      {"#CS=0x7C00#", &BinfValues::CS, "7C00"},
      {"#cs = 7c00#", &BinfValues::CS, "7C00"},
      {"#LOAD_SEGMENT=2000h#", &BinfValues::LOAD_SEGMENT, "2000"},
      {"#AX=5#", &BinfValues::AL, "05"},
      {"#AX=5#", &BinfValues::AH, "00"},
      {"#BX=1234#", &BinfValues::BH, "12"},
      {"#DX=12345#", &BinfValues::DL, "45"},
      {"#MEM=0100:0000,B4 4C CD 21-0000:0500,90#", &BinfValues::MEM, "0100:0000,B4 4C CD 21-0000:0500,90"},
  };
  for (const auto& c : cases) {
    const BinfValues v = with({c.directive});
    EXPECT_EQ(v.*(c.field), c.expected) << c.directive;
    EXPECT_TRUE(v.present) << c.directive;
  }
  // An unknown name or a line without '=' leaves present false, while START alone sets it.
  EXPECT_FALSE(with({"#XYZ=1#", "#no equal sign#"}).present);
  EXPECT_TRUE(with({"#START=1#"}).present);
  EXPECT_EQ(with({"#IP=1#", "#IP=2#"}).IP, "2");
}

TEST(BinfDirectives, FileForAxOnly) {
  // With only AX set, AL and AH come from its two bytes (34, 12), the other registers print
  // nothing before " ;", DS, ES, CS and SS print 0100, the offset and IP print 0000, and the file
  // ends with a blank line and "MEM=".
  const std::vector<std::string> expected = {
      "0100 ; load to segment.", "0000 ; load to offset.", "34 ;   AL", "12 ;   AH", " ;   BL", " ;   BH",
      " ;   CL",  " ;   CH",  " ;   DL",  " ;   DH",  "0100 ;   DS", "0100 ;   ES", " ;   SI", " ;   DI",
      " ;   BP",  "0100 ;   CS", "0000 ;   IP", "0100 ;   SS", " ;   SP", "", "MEM="};
  EXPECT_EQ(file_lines(with({"#AX=1234#"})), expected);
}

TEST(BinfDirectives, GapsAreFilled) {
  struct Case {
    const char* name;
    std::vector<std::string> directives;
    std::vector<std::pair<int, std::string>> lines;  // 0-based line, text
  };
  // Line numbers are 0-based: 0 is the load segment, 1 the load offset, 10 DS, 11 ES, 15 CS, 16
  // IP, 17 SS. A LOAD_SEGMENT fills the unset segment registers, while an explicit CS stays apart
  // from it.
  const Case cases[] = {
      {"start_only", {"#START=1#"}, {{0, "0100 ; load to segment."}, {1, "0000 ; load to offset."}, {15, "0100 ;   CS"}, {16, "0000 ;   IP"}, {10, "0100 ;   DS"}, {17, "0100 ;   SS"}, {2, " ;   AL"}}},
      {"load_segment", {"#LOAD_SEGMENT=2000h#"}, {{15, "2000 ;   CS"}, {10, "2000 ;   DS"}, {11, "2000 ;   ES"}, {17, "2000 ;   SS"}, {16, "0000 ;   IP"}, {1, "0000 ; load to offset."}}},
      {"cs_and_load_segment", {"#CS=1000#", "#LOAD_SEGMENT=2000#"}, {{0, "2000 ; load to segment."}, {1, "0000 ; load to offset."}, {15, "1000 ;   CS"}, {16, "0000 ;   IP"}}},
  };
  for (const auto& c : cases) {
    const auto lines = file_lines(with(c.directives));
    ASSERT_EQ(lines.size(), 21u) << c.name;
    for (const auto& [n, text] : c.lines) EXPECT_EQ(lines[static_cast<std::size_t>(n)], text) << c.name;
  }
  // Boot defaults overwrite earlier directives; later ones override them.
  BinfValues boot = with({"#IP=1111#"});
  set_BINF_boot_defaults(boot);
  PROCESS_BINF_DIRECTIVE(boot, "#IP=7C10#");
  const auto lines = file_lines(boot);
  // The boot defaults print the load segment with five digits and set the offset to 7C00.
  EXPECT_EQ(lines[0], "00000 ; load to segment.");
  EXPECT_EQ(lines[1], "7C00 ; load to offset.");
  EXPECT_EQ(lines[15], "0000 ;   CS");
  EXPECT_EQ(lines[16], "7C10 ;   IP");
  EXPECT_EQ(lines[2], "00 ;   AL");
}

TEST(BinfDirectives, WriterReplacesOrRemovesTheSideFile) {
  testing::TempFolder dir;
  dir.write("0000.binf", "old");
  BinfValues none;
  // Without directives the writer still returns true and deletes an existing side file.
  EXPECT_TRUE(write_BINF_file_if_directed(none, dir / "0000.binf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "0000.binf"));
  BinfValues v = with({"#START=1#"});
  EXPECT_TRUE(write_BINF_file_if_directed(v, dir / "0000.binf"));
  // 25 characters are the 23-character first line plus its CR LF.
  EXPECT_EQ(dir.read("0000.binf").substr(0, 25), "0100 ; load to segment.\r\n");
  EXPECT_EQ(dir.read("0000.binf").size(), BINF_file_text(v).size());
}

}  // namespace
}  // namespace zx
