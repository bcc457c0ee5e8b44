// Whole sources through the headless passes: forward references across
// passes, expansions of out-of-range conditional jumps, sources that never
// settle, relocations, the line map and the symbol file.
#include <gtest/gtest.h>

#include "asm_fixture.h"

namespace zx {
namespace {

using testing_asm::hex_bytes;

// Builds one DB line of n zero bytes; n = 1 gives "DB 0".
std::string zeros_db(int n) {
  std::string s = "DB 0";
  for (int i = 1; i < n; ++i) s += ",0";
  return s;
}

// Hex of the n output bytes starting at byte from, so a test can check one instruction in the
// middle of the output.
std::string tail_hex(const Assembler& a, std::size_t from, std::size_t n) {
  const auto out = a.output();
  return hex_bytes({out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(from + n)});
}

TEST(Passes, ForwardConditionalJumpAcross127Bytes) {
  Assembler a;
  const int passes = a.assemble_lines({"start: JZ target", zeros_db(130), "target: NOP"});
  EXPECT_EQ(passes, 3) << "short guess, then the expansion, then a pass that confirms it";
  EXPECT_TRUE(a.report.lstErr.empty());
  // The out-of-range JZ becomes JNZ +3 over a near JMP. The JMP ends at byte 5 and target is at
  // 135, so the displacement is 135 − 5 = 130 = 82h.
  EXPECT_EQ(tail_hex(a, 0, 5), "75 03 E9 82 00");
  // 5 bytes for the expanded jump, 130 zero bytes and 1 NOP, which puts TARGET at 135.
  EXPECT_EQ(a.output().size(), 136u);
  EXPECT_EQ(a.primary_symbol_table.row(a.primary_symbol_table.find("TARGET")).offset, 135);
}

TEST(Passes, FarConditionalJumpToALabelAtOffsetZeroIsExpanded) {
  Assembler a;
  const int passes = a.assemble_lines({"top: NOP", zeros_db(130), "JNZ top", "LOOP top"});
  EXPECT_EQ(passes, 2) << "the placeholder of the first pass forces a second one";
  EXPECT_TRUE(a.report.lstErr.empty());
  // JNZ at 131: D = -131, d = D - 5 = -136; LOOP at 136: D = -136, d = D - 7 = -143.
  EXPECT_EQ(tail_hex(a, 131, 5), "74 03 E9 78 FF");
  // LOOP cannot be inverted, so it jumps 2 ahead onto the near JMP, and when the loop ends EB 03
  // skips that JMP. 0 − 143 = FF71h.
  EXPECT_EQ(tail_hex(a, 136, 7), "E2 02 EB 03 E9 71 FF");
}

TEST(Passes, SizesThatNeverSettleAreReported) {
  Assembler a;
  // The displacement fits a byte exactly when the instruction is long.
  const int passes = a.assemble_lines({"MOV AX,[BX+250-L2]", zeros_db(119), "L2: NOP"}, 50);
  EXPECT_EQ(passes, 50);
  ASSERT_EQ(a.report.lstErr.size(), 2u);
  EXPECT_EQ(a.report.lstErr[0], "(-1) 50 passes, sizes did not settle.");
  EXPECT_EQ(a.report.lstErr[1], "(0) the size of this line kept changing: MOV AX,[BX+250-L2]");
}

TEST(Passes, ErrorsOfTheLastPassOnly) {
  Assembler a;
  // The first pass sees L2 at 0 and 70000 overflows; the second pass is clean.
  EXPECT_EQ(a.assemble_lines({"ADD BX,70000/(L2+1)", "L2: NOP"}), 2);
  EXPECT_TRUE(a.report.lstErr.empty());
  // ADD BX,imm16 is 4 bytes (81 C3), so L2 = 4 and 70000 / 5 = 14000 = 36B0h, stored low byte
  // first.
  EXPECT_EQ(hex_bytes(a.output()), "81 C3 B0 36 90");
}

TEST(Passes, AFatalErrorStopsThePassAtTheNextLine) {
  Assembler a;
  EXPECT_EQ(a.assemble_lines({"NOP", "JMP nowhere", "MOV AX,[BX+BP]"}), -1);
  EXPECT_EQ(a.report.lstErr, (std::vector<std::string>{"(1) wrong parameters: JMP nowhere"}));
}

TEST(Passes, DuplicateDeclarationStopsBeforeThePasses) {
  Assembler a;
  // Names compare without regard to case, so X repeats x; the -1 comes before any pass, and no
  // byte is emitted.
  EXPECT_EQ(a.assemble_lines({"x: NOP", "X: NOP"}), -1);
  EXPECT_EQ(a.report.lstErr, (std::vector<std::string>{"(1) duplicate declaration of: X"}));
  EXPECT_EQ(a.output_count(), 0);
}

TEST(Passes, RelocationsPointAtTheSegmentWords) {
  Assembler a;
  a.assemble_lines({"DATA SEGMENT", "x DW 5", "DATA ENDS", "CODE SEGMENT", "start: MOV AX,DATA", "MOV DS,AX",
                    "ADD BX,DATA", "PUSH DATA", "MOV AX,seg x", "CODE ENDS"});
  EXPECT_TRUE(a.report.lstErr.empty());
  // The data segment is padded to 16 bytes, so the code starts at byte 16. Every segment operand
  // is emitted as 00 00, to be filled in at load time.
  EXPECT_EQ(tail_hex(a, 16, 15), "B8 00 00 8E D8 81 C3 00 00 68 00 00 B8 00 00");
  // The first number of each entry is the hex offset of one zero segment word in the code: 1, 7, A
  // and D.
  EXPECT_EQ(a.lst_Relocation_Table, (std::vector<std::string>{"1 10", "7 10", "A 10", "D 10"}));
}

TEST(Passes, FarCallToAProcedureCarriesARelocatedSegment) {
  Assembler a;
  a.assemble_lines({"CODE SEGMENT", "farp PROC FAR", "RET", "farp ENDP", "CALL FAR farp", "CODE ENDS"});
  EXPECT_TRUE(a.report.lstErr.empty());
  // CB is the far RET of farp. The far call follows as 9A, a zero offset word and the segment word
  // at byte 4, which the table lists.
  EXPECT_EQ(hex_bytes(a.output()), "CB 9A 00 00 00 00");
  EXPECT_EQ(a.lst_Relocation_Table, (std::vector<std::string>{"4 0"}));
  Assembler b;
  b.assemble_lines({"farp PROC FAR", "RET", "farp ENDP", "CALL FAR farp"});
  EXPECT_EQ(b.report.lstErr, (std::vector<std::string>{"(3) cannot assemble far call."}))
      << "without a segment there is no paragraph to call";
}

TEST(Passes, ReturnsInsideAFarProcedure) {
  Assembler a;
  a.assemble_lines({"p PROC FAR", "RET", "RETN", "RET 2", "p ENDP", "RET"});
  // Inside the far procedure RET becomes CB and RET 2 becomes CA 02 00, while RETN stays C3. The
  // RET after ENDP is near again.
  EXPECT_EQ(hex_bytes(a.output()), "CB C3 CA 02 00 C3");
}

TEST(Passes, LineMapFollowsTheLastPass) {
  Assembler a;
  a.assemble_lines({"start: JZ target", "", zeros_db(130), "target: NOP", "ORG 200h", "NOP"});
  // Row 0 covers code bytes 0 to 4, the expanded JZ of the last pass and not the 2-byte guess of
  // the first.
  EXPECT_EQ(a.line_map[0], (LineCodeRange{0, 0, 0, 4}));
  EXPECT_EQ(a.line_map[1].first_code, -1);
  // The 130 zero bytes fill 5 to 134, and lines with no code have a first_code of −1.
  EXPECT_EQ(a.line_map[2], (LineCodeRange{2, 2, 5, 134}));
  EXPECT_EQ(a.line_map[3], (LineCodeRange{3, 3, 135, 135}));
  EXPECT_EQ(a.line_map[4].first_code, -1);
  EXPECT_EQ(a.line_map[5], (LineCodeRange{5, 5, 136, 136})) << "the ORG delta keeps code offsets counting on";
}

TEST(Passes, SegmentOffsetPastFFFFhIsAnError) {
  Assembler a;
  std::vector<std::string> lines{"ORG 7000h"};
  for (int i = 0; i < 37; ++i) lines.push_back(zeros_db(1000));
  // 7000h = 28672. After 36 lines the offset is 64672, within a segment; the 37th line brings it
  // to 65672, past FFFFh.
  a.assemble_lines(lines);
  ASSERT_EQ(a.report.lstErr.size(), 1u);
  EXPECT_EQ(a.report.lstErr[0].substr(0, 35), "(37) segment offset is over FFFFh: ");
}

TEST(Passes, RepeatedRewritesAndUnknownLines) {
  Assembler a;
  a.assemble_lines({"NOP", "buffer 3 dup(0)", "frob", ".xyz", "...", "endm", ".macros"});
  // Only frob and .xyz are errors; the dup line, the dots, endm and .macros produce none.
  EXPECT_EQ(a.report.lstErr, (std::vector<std::string>{"(2) illegal instruction: frob or wrong parameters.",
                                                        "(3) .xyz - not supported."}));
}

TEST(SymbolFile, HeaderRowsAndFooter) {
  Assembler a;
  a.add_primary_symbol("A_VERY_LONG_NAME_OF_MORE_THAN_25", 0x12345, 2, "VAR", "DATA");
  a.add_primary_symbol("START", 0x100, -1, "LABEL", "(NOSEG)");
  const std::string t = a.symbol_file_text("prog.com_.symbol", "[ d  --  t ] ");
  const std::string rule(99, '=');
  // Names longer than 25 characters are not cut. The other columns are padded to 10, offsets are 5
  // hex digits, and every line ends in CR LF.
  EXPECT_EQ(t, "< THE SYMBOL TABLE >  prog.com_.symbol  --  Zentrix assembler version: 0.10 \r\n" + rule +
                   "\r\nName                     \tOffset    \tSize      \tType      \tSegment   \r\n" + rule +
                   "\r\nA_VERY_LONG_NAME_OF_MORE_THAN_25\t12345     \t2         \tVAR       \tDATA      \r\n"
                   "START                    \t00100     \t-1        \tLABEL     \t(NOSEG)   \r\n" +
                   rule + "\r\n[ d  --  t ] \r\n< END >\r\n \r\n");
  Assembler empty;
  const std::string e = empty.symbol_file_text("x", "");
  // The header, the column line, the rules and the footer are still written when the table has no
  // rows.
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 8) << "four header lines and four closing lines";
}

}  // namespace
}  // namespace zx
