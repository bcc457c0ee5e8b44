// Exact bytes for the forms an outside corpus of programs with known bytes
// brought up: far indirect operands with a displacement, far calls in
// segments named in any case, data words that name a segment, long named
// data lines, large DUP counts and over-long expressions. Expected bytes are
// the Intel encodings (checked with nasm where its syntax allows).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "asm_fixture.h"
#include "assembler/compile_session.h"
#include "assembler/make_decimal.h"
#include "assembler/writers.h"
#include "emulator/emulator_fixture.h"
#include "mz_file.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using testing_asm::add_fixture_symbols;
using testing_asm::assemble_line;
using testing_asm::MzFile;
using testing_asm::parse_mz;

struct LineCase {
  const char* line;
  const char* expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.line; }

std::string name_of(const ::testing::TestParamInfo<LineCase>& info) {
  return testing_asm::test_name(info.param.line) + "_" + std::to_string(info.index);
}

// ---- dword operands: the size word decides, whatever the displacement ----------------------

class DwordOperands : public ::testing::TestWithParam<LineCase> {};

TEST_P(DwordOperands, Assemble) {
  Assembler a;
  add_fixture_symbols(a);
  EXPECT_EQ(assemble_line(a, GetParam().line), GetParam().expected) << GetParam().line;
}

// JMP and CALL through a double word: FF /5 and FF /3 with every displacement
// size (none, a signed byte at both ends of its range, a word).
const LineCase kFarIndirect[] = {
    {"JMP dword ptr [BX]", "FF 2F"},
    {"JMP dword ptr [BX+4]", "FF 6F 04"},
    {"JMP dw.[DI+127]", "FF 6D 7F"},
    {"JMP dword ptr [BX+SI+300]", "FF A8 2C 01"},
    {"JMP DWORD PTR [BP]", "FF 6E 00"},
    {"CALL dw.[BP+6]", "FF 5E 06"},
    {"CALL dword ptr [BX-128]", "FF 5F 80"},
    {"CALL dword ptr [BP+DI+128]", "FF 9B 80 00"},
    {"CALL dw.[SI]", "FF 1C"},
    {"CALL dword ptr ES:[BX+4]", "26 FF 5F 04"},
    // DWORD before a near procedure's name: the far call through the double word there.
    {"CALL dword ptr NEARP", "FF 1E 60 00"},
    // The plain forms stay near; LDS and LES read a double word by nature.
    {"JMP [BX+4]", "FF 67 04"},
    {"CALL [BP+6]", "FF 56 06"},
    {"LDS SI,dword ptr [BX+4]", "C5 77 04"},
    {"LES DI,dword ptr [BP+SI+300]", "C4 BA 2C 01"},
};
INSTANTIATE_TEST_SUITE_P(FarIndirect, DwordOperands, ::testing::ValuesIn(kFarIndirect), name_of);

// Every other instruction refuses a dword operand, with a displacement as
// without one, and the report names the size.
const LineCase kRefused[] = {
    {"MOV AX, dword ptr [BX]",
     "| wrong parameters: MOV  AX, dword ptr [BX] / operands do not match: 16 bit register and 32 bit address "},
    {"MOV AX, dword ptr [BX+4]",
     "| wrong parameters: MOV  AX, dword ptr [BX+4] / operands do not match: 16 bit register and 32 bit address "},
    {"MOV dword ptr [BX],5",
     "| wrong parameters: MOV  dword ptr [BX],5 / a 32 bit operand is not allowed here: dword ptr [BX] "},
    {"MOV dword ptr [BX+2],5",
     "| wrong parameters: MOV  dword ptr [BX+2],5 / a 32 bit operand is not allowed here: dword ptr [BX+2] "},
    {"INC dw.[SI]", "| wrong parameters: INC  dw.[SI] / wrong operand size: 32 bit: dw.[SI]"},
    {"INC dw.[SI+2]", "| wrong parameters: INC  dw.[SI+2] / wrong operand size: 32 bit: dw.[SI+2]"},
    {"PUSH dword ptr [BX]", "| wrong parameters: PUSH  dword ptr [BX] / wrong operand size: 32 bit: dword ptr [BX]"},
    {"PUSH dword ptr [BX+4]",
     "| wrong parameters: PUSH  dword ptr [BX+4] / wrong operand size: 32 bit: dword ptr [BX+4]"},
    {"POP dword ptr [BX+300]",
     "| wrong parameters: POP  dword ptr [BX+300] / wrong operand size: 32 bit: dword ptr [BX+300]"},
    {"NOT dword ptr [BX+4]", "| wrong parameters: NOT  dword ptr [BX+4] / wrong operand size: 32 bit: dword ptr [BX+4]"},
    {"SHL dword ptr [BX-1],1", "| wrong parameters: SHL  dword ptr [BX-1],1 / wrong operand size: 32 bit: dword ptr [BX-1]"},
    {"ADD dword ptr [BX+4], AX",
     "| wrong parameters: ADD  dword ptr [BX+4], AX / operands do not match: 32 bit address and 16 bit register "},
    {"LEA SI, dword ptr [BX+4]",
     "| wrong parameters: LEA  SI, dword ptr [BX+4] / wrong operand size: 32 bit: dword ptr [BX+4]"},
    // An undefined name beside a displacement is refused like one without.
    {"MOV AX,[BX+nowhere]",
     "| wrong parameters: MOV  AX,[BX+nowhere] / probably no zero prefix for hex; or no 'h' suffix; or wrong "
     "addressing; or undefined var: [BX+nowhere] "},
    {"MOV AX,[BX+nowhere+4]",
     "| wrong parameters: MOV  AX,[BX+nowhere+4] / probably no zero prefix for hex; or no 'h' suffix; or wrong "
     "addressing; or undefined var: [BX+nowhere+4] "},
    {"JMP [BX+nowhere+4]", "| wrong parameters: JMP [BX+nowhere+4]"},
};
INSTANTIATE_TEST_SUITE_P(Refused, DwordOperands, ::testing::ValuesIn(kRefused), name_of);


// ---- whole programs: the .exe file and the program the loader makes of it -----------------

class ExactPrograms : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kLoad = 0x1234;  // the load segment the tests choose
  test::EmulatorRig rig;
  Assembler a;
  ScriptedPrompter answers;

  // Compiles `text` to an .exe; the errors, or "" when the file was written.
  std::string compile(const std::string& text) {
    CompileRequest r;
    r.text = text;
    r.source_file = rig.dir / "prog.asm";
    CompileHooks h;
    h.prompter = &answers;
    h.clock = [] { return 1.0; };
    CompileSession s(a, rig.folder, r, h);
    s.run_to_end();
    std::string e;
    for (const auto& line : a.report.lstErr) e += line + "\n";
    if (a.sOUTPUT_FILE.empty()) e += "no file written";
    return e;
  }
  std::vector<std::uint8_t> file() const {
    std::ifstream f(a.sOUTPUT_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  // The written file through the MZ parser, then loaded at kLoad.
  MzFile load() {
    std::string fault;
    const auto mz = parse_mz(file(), fault);
    EXPECT_TRUE(mz) << fault;
    EXPECT_TRUE(rig.emu->loadEXEfile(a.sOUTPUT_FILE, kLoad));
    return mz.value_or(MzFile{});
  }
  std::uint16_t word_in_memory(std::uint16_t paragraph, std::uint16_t offset) const {
    return rig.wordAt((kLoad + paragraph) * 16 + offset);
  }
};

using Relocations = std::vector<std::pair<std::uint16_t, std::uint16_t>>;  // segment, offset

// Every data word that names a segment is relocated, as a MOV of one is: in
// DW lists, as the low word of a DD, in each copy of a DUP group; any case.
TEST_F(ExactPrograms, DataWordsThatNameASegmentAreRelocated) {
  ASSERT_EQ(compile("DATA segment\n"
                    "v dw DATA\n"
                    "w dw 5, DATA, code\n"
                    "x dd data\n"
                    "y dw 2 dup(1, Data)\n"
                    "z db 7\n"
                    "DATA ends\n"
                    "code segment\n"
                    "start: mov ax, DATA\n"
                    " hlt\n"
                    "code ends\n"
                    "end start\n"),
            "");
  const MzFile mz = load();
  // DATA at paragraph 0 (v 0, w 2, x 8, y 0Ch, z 14h), code at paragraph 2.
  EXPECT_EQ(mz.relocations, (Relocations{{0, 0}, {0, 4}, {0, 6}, {0, 8}, {0, 0x0E}, {0, 0x12}, {2, 1}}));
  EXPECT_EQ(word_in_memory(0, 0), kLoad) << "v dw DATA";
  EXPECT_EQ(word_in_memory(0, 2), 5);
  EXPECT_EQ(word_in_memory(0, 4), kLoad) << "w dw 5, DATA, code";
  EXPECT_EQ(word_in_memory(0, 6), kLoad + 2);
  EXPECT_EQ(word_in_memory(0, 8), kLoad) << "x dd data, low word";
  EXPECT_EQ(word_in_memory(0, 0x0A), 0) << "x dd data, high word";
  for (std::uint16_t at : {0x0C, 0x10}) EXPECT_EQ(word_in_memory(0, at), 1);
  for (std::uint16_t at : {0x0E, 0x12}) EXPECT_EQ(word_in_memory(0, at), kLoad) << "y dup copy at " << at;
  EXPECT_EQ(rig.at((kLoad + 0) * 16 + 0x14), 7);
  EXPECT_EQ(word_in_memory(2, 1), kLoad) << "mov ax, DATA";
}

// A DD of a label or variable is a far pointer the loader relocates: after
// loading at a segment other than 0, CALL and JMP through it reach the label.
TEST_F(ExactPrograms, FarPointersInDataReachTheirLabels) {
  ASSERT_EQ(compile("data segment\n"
                    " dw 7\n"
                    "fp dd later\n"
                    "vp dd 2 dup(v)\n"
                    "v dw 5\n"
                    "data ends\n"
                    "code segment\n"
                    "start: mov ax, data\n"
                    " mov ds, ax\n"
                    " call dword ptr fp\n"
                    " hlt\n"
                    "later: les bx, vp\n"
                    " mov ax, es:[bx]\n"
                    " hlt\n"
                    "code ends\n"
                    "end start\n"),
            "");
  const MzFile mz = load();
  // data at paragraph 0 (fp 2, vp 6 and 0Ah, v 0Eh), code at paragraph 1: later at 0Ah.
  EXPECT_EQ(mz.relocations, (Relocations{{0, 4}, {0, 8}, {0, 0x0C}, {1, 1}}));
  EXPECT_EQ(word_in_memory(0, 2), 0x0A) << "fp dd later, offset";
  EXPECT_EQ(word_in_memory(0, 4), kLoad + 1) << "fp dd later, segment";
  for (std::uint16_t at : {0x06, 0x0A}) {
    EXPECT_EQ(word_in_memory(0, at), 0x0E) << "vp dup copy at " << at;
    EXPECT_EQ(word_in_memory(0, at + 2), kLoad) << "vp dup copy at " << at;
  }
  for (int i = 0; i < 10 && rig.at(Machine::linear(rig.m.CS, rig.m.IP)) != 0xF4; ++i) doStep(rig.m);
  EXPECT_EQ(test::EmulatorRig::u(rig.m.CS), kLoad + 1);
  EXPECT_EQ(test::EmulatorRig::u(rig.m.IP), 0x0A + 7) << "the far call reached later and ran to its HLT";
  EXPECT_EQ(test::EmulatorRig::u(rig.m.get_AX()), 5) << "LES read v's far pointer";
}

// A far call to a procedure in a segment named in lower case (or mixed case)
// builds as in one named in capitals: 9A, the offset, the paragraph, relocated.
TEST_F(ExactPrograms, FarCallInASegmentNamedInAnyCase) {
  for (const char* name : {"code", "Code", "CODE"}) {
    SCOPED_TRACE(name);
    a = Assembler();
    const std::string n = name;
    ASSERT_EQ(compile("data segment\n"
                      " dw 1, 2, 3\n"
                      "data ends\n" +
                      n + " segment\n" +
                      "p proc far\n"
                      " ret\n"
                      "p endp\n"
                      "start: call far ptr p\n"
                      " call far p\n"
                      " hlt\n" +
                      n + " ends\n" +
                      "end start\n"),
              "");
    const MzFile mz = load();
    // data at paragraph 0, the code segment at paragraph 1: CB, then the calls at 1 and 6.
    EXPECT_EQ(testing_asm::hex_bytes(mz.image), "01 00 02 00 03 00 00 00 00 00 00 00 00 00 00 00 "
                                                "CB 9A 00 00 01 00 9A 00 00 01 00 F4");
    EXPECT_EQ(mz.relocations, (Relocations{{1, 4}, {1, 9}}));
    EXPECT_EQ(word_in_memory(1, 4), kLoad + 1);
    EXPECT_EQ(word_in_memory(1, 9), kLoad + 1);
  }
}

// A named DB or DW line over the long-line limit defines its name with its
// offset, size and type, like a short one, and a label before one stays.
TEST_F(ExactPrograms, LongNamedDataLinesKeepTheirNames) {
  std::string bytes_line = "tbl db ", words_line = "words dw ", label_line = "lbl: db ";
  for (int i = 0; i < 300; ++i) {
    const std::string sep = i ? ", " : "";
    bytes_line += sep + std::to_string(i % 100);
    words_line += sep + std::to_string(1000 + i);
    label_line += sep + "17";
  }
  ASSERT_GT(bytes_line.size(), 1020u);
  ASSERT_GT(label_line.size(), 1020u);
  ASSERT_EQ(compile("org 100h\n"
                    "mov al, tbl\n"
                    "lea si, tbl\n"
                    "mov al, tbl+299\n"
                    "mov ax, words+2\n"
                    "mov bx, offset lbl\n"
                    "ret\n" +
                    bytes_line + "\n" + words_line + "\n" + label_line + "\n" + "after db 5\n"),
            "");
  const std::vector<std::uint8_t> f = file();
  ASSERT_EQ(f.size(), 16u + 300 + 600 + 300 + 1);
  // tbl at 110h, words at 23Ch, lbl at 494h, after at 5C0h (LEA of a variable is MOV SI,offset).
  EXPECT_EQ(testing_asm::hex_bytes({f.begin(), f.begin() + 19}),
            "A0 10 01 BE 10 01 A0 3B 02 A1 3E 02 BB 94 04 C3 00 01 02");
  auto row = [&](const char* name) {
    const std::int32_t r = a.primary_symbol_table.find(name);
    return r < 0 ? SymbolRecord{} : a.primary_symbol_table.row(r);
  };
  EXPECT_EQ(row("TBL"), (SymbolRecord{"TBL", 0x110, kSizeByte, "VAR", "(NOSEG)"}));
  EXPECT_EQ(row("WORDS"), (SymbolRecord{"WORDS", 0x23C, kSizeWord, "VAR", "(NOSEG)"}));
  EXPECT_EQ(row("LBL"), (SymbolRecord{"LBL", 0x494, kSizeLabel, "LABEL", "(NOSEG)"}));
  EXPECT_EQ(row("AFTER"), (SymbolRecord{"AFTER", 0x5C0, kSizeByte, "VAR", "(NOSEG)"}));
  EXPECT_EQ(f[0x5C0 - 0x100], 5);
}

// ---- DUP counts: every count up to 65,535 is honoured ---------------------------------------

struct DupCase {
  const char* line;
  std::size_t bytes;   // emitted
  const char* errors;  // the error texts, "" when none
};
void PrintTo(const DupCase& c, std::ostream* os) { *os << c.line; }

class DupCounts : public ::testing::TestWithParam<DupCase> {};

TEST_P(DupCounts, Emit) {
  Assembler a;
  add_fixture_symbols(a);
  const std::string got = assemble_line(a, GetParam().line);
  const auto bar = got.find('|');
  EXPECT_EQ(bar == std::string::npos ? std::string() : got.substr(bar + 2), GetParam().errors);
  const std::vector<std::uint8_t> out = a.output();
  ASSERT_EQ(out.size(), GetParam().bytes);
  EXPECT_EQ(a.location(), static_cast<std::int32_t>(out.size()));
  if (!out.empty()) {
    EXPECT_EQ(out.back(), out.front()) << "every copy is the group";
  }
}

const DupCase kDupCounts[] = {
    {"DB 0 dup(5)", 0, ""},
    {"DB 32767 dup(90h)", 32767, ""},
    {"DB 32768 dup(90h)", 32768, ""},
    {"DB 8000h dup(90h)", 32768, ""},
    {"DB 0x8000 dup(90h)", 32768, ""},
    {"DW 40000 DUP (101h)", 80000, ""},
    {"DB 65535 dup(1)", 65535, ""},
    {"DB 0FFFFh dup(1)", 65535, ""},
    {"DB 1111111111111111b dup(1)", 65535, ""},
    {"DB 65536 dup(1)", 0, "wrong size for DUP: 65536"},
    {"DB 10000h dup(1)", 0, "wrong size for DUP: 10000h"},
    {"DB -1 dup(0)", 0, "DUP count is negative: -1 dup(0)"},
    {"DB -32768 dup(0)", 0, "DUP count is negative: -32768 dup(0)"},
    {"DB 2-3 dup(0), 7", 0, "DUP count is negative: 2-3 dup(0)"},
};
INSTANTIATE_TEST_SUITE_P(Counts, DupCounts, ::testing::ValuesIn(kDupCounts),
                         [](const ::testing::TestParamInfo<DupCase>& info) {
                           return testing_asm::test_name(info.param.line) + "_" + std::to_string(info.index);
                         });

// A large DUP moves the labels after it by its whole size.
TEST_F(ExactPrograms, ALargeDupMovesTheNextLabel) {
  ASSERT_EQ(compile("org 100h\n"
                    "mov al, y\n"
                    "ret\n"
                    "x db 32768 dup(90h)\n"
                    "y db 5\n"),
            "");
  const std::vector<std::uint8_t> f = file();
  ASSERT_EQ(f.size(), 4u + 32768 + 1);
  EXPECT_EQ(testing_asm::hex_bytes({f.begin(), f.begin() + 5}), "A0 04 81 C3 90");
  EXPECT_EQ(f[4 + 32767], 0x90);
  EXPECT_EQ(f.back(), 5);
}

// ---- expressions over the analyser's limit ---------------------------------------------------

std::string sum_of_ones(const std::string& first, int ones, const std::string& plus = "+") {
  std::string e = first;
  for (int i = 0; i < ones; ++i) e += plus + "1";
  return e;
}

// The decimal text handed to the analyser holds at most 99 characters; a
// longer one is refused with a message that says so, while a value over 16
// bits keeps its own message.
TEST(ExpressionLimit, AnOverLongExpressionIsNamedAsSuch) {
  struct Case {
    std::string expression;
    std::string expected;
  };
  const std::string e99 = sum_of_ones("1", 49), e100 = sum_of_ones("10", 49), e101 = sum_of_ones("1", 50);
  ASSERT_EQ(e99.size(), 99u);
  ASSERT_EQ(e100.size(), 100u);
  std::string l33 = "L", l34;
  for (int i = 1; i < 33; ++i) l33 += "+L";
  l34 = l33 + "+L";
  const Case cases[] = {
      {e99, "B8 32 00"},
      {e100, "B8 00 00 | cannot be evaluated: " + e100 + " / expression is too long: " + e100},
      {e101, "B8 00 00 | cannot be evaluated: " + e101 + " / expression is too long: " + e101},
      // Blanks do not count: the limit is on the decimal text.
      {sum_of_ones("1", 49, " + "), "B8 32 00"},
      // The label L (0Ah) stands for "10" in the decimal text: 33 of them
      // make 98 characters, 34 make 101 from a written text of 67.
      {l33, "B8 4A 01"},
      {l34, "B8 00 00 | cannot be evaluated: " + l34 + " / expression is too long: " + l34},
      {"70000", "B9 00 00 | cannot be evaluated: 70000 / undefined variable or over 16 bits"},
  };
  for (const Case& c : cases) {
    Assembler a;
    add_fixture_symbols(a);
    const bool to_cx = c.expression == "70000";
    EXPECT_EQ(assemble_line(a, (to_cx ? "MOV CX, " : "MOV AX, ") + c.expression), c.expected) << c.expression;
  }
}

// ---- the MZ length fields at the page boundaries ---------------------------------------------

struct PageCase {
  std::size_t program;  // bytes after the 512-byte header
  std::uint16_t last_page_bytes, pages;
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.program << " bytes"; }

class MzPages : public ::testing::TestWithParam<PageCase> {};

// Bytes on the last page (0 when the file ends on a page boundary) and the
// count of 512-byte pages, the last one counted even when it is partial.
TEST_P(MzPages, LengthFields) {
  Assembler a;
  a.emit_code(std::vector<std::uint8_t>(GetParam().program, 0x90));
  std::string error;
  const std::vector<std::uint8_t> f = make_EXE_image(a, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(f.size(), 512 + GetParam().program);
  EXPECT_EQ(testing_asm::le16(f, 2), GetParam().last_page_bytes);
  EXPECT_EQ(testing_asm::le16(f, 4), GetParam().pages);
  if (GetParam().program > 0) {  // with no code the entry point lies outside the image
    std::string fault;
    EXPECT_TRUE(parse_mz(f, fault)) << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, MzPages,
                         ::testing::Values(PageCase{0, 0, 1}, PageCase{1, 1, 2}, PageCase{511, 511, 2},
                                           PageCase{512, 0, 2}, PageCase{513, 1, 3}, PageCase{1024, 0, 3},
                                           PageCase{1025, 1, 4}),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                           return "program_" + std::to_string(info.param.program);
                         });

// ---- the sign options of the number conversion at their boundaries --------------------------

struct SignCase {
  const char* name;
  const char* literal;
  DecimalOptions options;
  std::int32_t value;
};
void PrintTo(const SignCase& c, std::ostream* os) { *os << c.name; }

class SignOptions : public ::testing::TestWithParam<SignCase> {};

TEST_P(SignOptions, Value) {
  EXPECT_EQ(literal_to_decimal(GetParam().literal, GetParam().options), GetParam().value);
  EXPECT_EQ(make_all_decimal(std::string("1+") + GetParam().literal, GetParam().options),
            "1+" + std::to_string(GetParam().value));
}

constexpr DecimalOptions kSignedByte{true, true}, kSignedWord{true, false}, kUnsignedValues{};
INSTANTIATE_TEST_SUITE_P(
    Boundaries, SignOptions,
    ::testing::Values(SignCase{"byte_7Fh", "7Fh", kSignedByte, 127}, SignCase{"byte_80h", "80h", kSignedByte, -128},
                      SignCase{"byte_0FFh", "0FFh", kSignedByte, -1}, SignCase{"byte_100h", "100h", kSignedByte, 256},
                      SignCase{"byte_200o", "200o", kSignedByte, -128},
                      SignCase{"byte_1111111b", "1111111b", kSignedByte, 127},
                      SignCase{"byte_10000000b", "10000000b", kSignedByte, -128},
                      SignCase{"byte_decimal_128", "128", kSignedByte, 128},
                      SignCase{"word_7FFFh", "7FFFh", kSignedWord, 32767},
                      SignCase{"word_8000h", "8000h", kSignedWord, -32768},
                      SignCase{"word_80h", "80h", kSignedWord, 128},
                      SignCase{"word_0FFFFh", "0FFFFh", kSignedWord, -1},
                      SignCase{"word_10000h", "10000h", kSignedWord, 65536},
                      SignCase{"word_100000o", "100000o", kSignedWord, -32768},
                      SignCase{"unsigned_80h", "80h", kUnsignedValues, 128},
                      SignCase{"unsigned_8000h", "8000h", kUnsignedValues, 32768}),
    [](const ::testing::TestParamInfo<SignCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
