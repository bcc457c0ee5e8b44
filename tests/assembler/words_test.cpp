// The words the assembler reads: every instruction and prefix word reaches
// its encoder through the line dispatch (in any case), and each word is read
// as its kind by the reserved-name rule and the operator test.
#include <gtest/gtest.h>

#include <string>

#include "asm_fixture.h"
#include "assembler/names.h"

namespace zx {
namespace {

using testing_asm::assemble_line;

struct Row {
  const char* line;
  const char* bytes;
};

// Each line assembled alone over the fixture's symbols gives its bytes (and messages).
template <std::size_t N>
void expect_lines(const Row (&rows)[N]) {
  for (const Row& r : rows) {
    Assembler a;
    testing_asm::add_fixture_symbols(a);
    a.init_line_map(1);
    EXPECT_EQ(assemble_line(a, r.line), r.bytes) << r.line;
  }
}

// One line per word (the fixture's symbols: BVAR byte 0102h, WVAR word 0200h, L label 000Ah).
const Row kInstructionLines[] = {
    {"aaa", "37"},
    {"AAD", "D5 0A"},
    {"aam", "D4 0A"},
    {"aas", "3F"},
    {"adc al, 1", "14 01"},
    {"add ax, bx", "03 C3"},
    {"and bl, cl", "22 D9"},
    {"call L", "E8 07 00"},
    {"cbw", "98"},
    {"clc", "F8"},
    {"cld", "FC"},
    {"cli", "FA"},
    {"cmc", "F5"},
    {"cmp si, di", "3B F7"},
    {"cmpsb", "A6"},
    {"cmpsw", "A7"},
    {"cwd", "99"},
    {"daa", "27"},
    {"das", "2F"},
    {"dec cx", "49"},
    {"div bl", "F6 F3"},
    {"hlt", "F4"},
    {"idiv cx", "F7 F9"},
    {"imul byte ptr [bx]", "F6 2F"},
    {"in al, dx", "EC"},
    {"inc WVAR", "FF 06 00 02"},
    {"int 21h", "CD 21"},
    {"into", "CE"},
    {"iret", "CF"},
    {"jmp L", "EB 08"},
    {"lahf", "9F"},
    {"lds si, WVAR", "C5 36 00 02"},
    {"lea dx, WVAR", "BA 00 02"},  // a direct address loads as an immediate
    {"les di, WVAR", "C4 3E 00 02"},
    {"lodsb", "AC"},
    {"lodsw", "AD"},
    {"mov ax, 1", "B8 01 00"},
    {"movsb", "A4"},
    {"movsw", "A5"},
    {"mul BVAR", "F6 26 02 01"},
    {"neg ax", "F7 D8"},
    {"nop", "90"},
    {"not dl", "F6 D2"},
    {"or al, ah", "0A C4"},
    {"out 60h, al", "E6 60"},
    {"pop ds", "1F"},
    {"popa", "61"},
    {"popf", "9D"},
    {"push es", "06"},
    {"pusha", "60"},
    {"pushf", "9C"},
    {"ret", "C3"},
    {"retf 4", "CA 04 00"},
    {"retn", "C3"},
    {"sahf", "9E"},
    {"sbb dx, 2", "83 DA 02"},
    {"scasb", "AE"},
    {"scasw", "AF"},
    {"stc", "F9"},
    {"std", "FD"},
    {"sti", "FB"},
    {"stosb", "AA"},
    {"stosw", "AB"},
    {"sub bp, sp", "2B EC"},
    {"test al, 80h", "A8 80"},
    {"xchg ax, cx", "91"},
    {"xlat", "D7"},
    {"XLATB", "D7"},
    {"xor si, si", "33 F6"},
    // Shifts and rotates
    {"shl ax, 1", "D1 E0"},
    {"SHR bl, cl", "D2 EB"},
    {"sal dx, 1", "D1 E2"},
    {"sar cx, cl", "D3 F9"},
    {"rol al, 1", "D0 C0"},
    {"ror ah, 1", "D0 CC"},
    {"rcl bx, 1", "D1 D3"},
    {"rcr si, 1", "D1 DE"},
    // Conditional jumps and loops
    {"ja L", "77 08"},
    {"jae L", "73 08"},
    {"jb L", "72 08"},
    {"jbe L", "76 08"},
    {"jc L", "72 08"},
    {"jcxz L", "E3 08"},
    {"je L", "74 08"},
    {"jg L", "7F 08"},
    {"jge L", "7D 08"},
    {"jl L", "7C 08"},
    {"jle L", "7E 08"},
    {"jna L", "76 08"},
    {"jnae L", "72 08"},
    {"jnb L", "73 08"},
    {"jnbe L", "77 08"},
    {"jnc L", "73 08"},
    {"jne L", "75 08"},
    {"jng L", "7E 08"},
    {"jnge L", "7C 08"},
    {"jnl L", "7D 08"},
    {"jnle L", "7F 08"},
    {"jno L", "71 08"},
    {"jnp L", "7B 08"},
    {"jns L", "79 08"},
    {"jnz L", "75 08"},
    {"jo L", "70 08"},
    {"jp L", "7A 08"},
    {"jpe L", "7A 08"},
    {"jpo L", "7B 08"},
    {"js L", "78 08"},
    {"jz L", "74 08"},
    {"loop L", "E2 08"},
    {"loope L", "E1 08"},
    {"loopne L", "E0 08"},
    {"loopnz L", "E0 08"},
    {"loopz L", "E1 08"},
    // Prefixes
    {"rep movsb", "F3 A4"},
    {"repe cmpsb", "F3 A6"},
    {"repz scasw", "F3 AF"},
    {"repne scasb", "F2 AE"},
    {"REPNZ cmpsw", "F2 A7"},
};

TEST(Words, EveryInstructionAndPrefixReachesItsEncoder) { expect_lines(kInstructionLines); }

// The two-operand instructions report a third operand; the others take their
// own count.
TEST(Words, AThirdOperandOfATwoOperandInstructionIsReported) {
  const Row rows[] = {
      {"mov ax, bx, cx", "| too many operands for MOV"},
      {"add ax, 1, 2", "| too many operands for ADD"},
      {"lea si, WVAR, 2", "| too many operands for LEA"},
      {"lds si, WVAR, 2", "| too many operands for LDS"},
      {"les si, WVAR, 2", "| too many operands for LES"},
      {"xchg ax, bx, cx", "| too many operands for XCHG"},
      {"in al, dx, 1", "| too many operands for IN"},
      {"out dx, al, 1", "| too many operands for OUT"},
      {"shl ax, 1, 2", "| too many operands for SHL"},
      {"rcr ax, cl, 2", "| too many operands for RCR"},
      {"test al, 1, 2", "| too many operands for TEST"},
  };
  expect_lines(rows);
}

// The operator, size and distance words, which the evaluator and the equates
// read as no name.
TEST(Words, OperatorWords) {
  for (const char* w : {"OFFSET", "seg", "DUP", "ptr", "byte", "WORD", "dword", "b.", "W.", "dw.", "short", "near",
                        "FAR"})
    EXPECT_TRUE(is_operator_word(w)) << w;
  for (const char* w : {"AX", "MOV", "DB", "$", "offsets", "segment", "x"}) EXPECT_FALSE(is_operator_word(w)) << w;
}

// The look-up of a word: every table that lists words (the words' own rows,
// the shifts, the conditional jumps and loops, the registers, IP), in any
// case, gives its row; a word that is none, or only begins or extends one, gives
// nothing.
TEST(Words, EachWordIsFoundInAnyCaseAndNothingElse) {
  struct Found {
    const char* word;
    WordKind kind;
    WordEncoding encoding;
  };
  const Found found[] = {
      {"MOV", WordKind::Instruction, WordEncoding::Mov},      {"mov", WordKind::Instruction, WordEncoding::Mov},
      {"aad", WordKind::Instruction, WordEncoding::NoOperands}, {"Rep", WordKind::Prefix, WordEncoding::Repeat},
      {"rcl", WordKind::Instruction, WordEncoding::Shift},    {"SAL", WordKind::Instruction, WordEncoding::Shift},
      {"jcxz", WordKind::Instruction, WordEncoding::JumpIf},  {"LOOPNZ", WordKind::Instruction, WordEncoding::JumpIf},
      {"jnbe", WordKind::Instruction, WordEncoding::JumpIf},  {"bh", WordKind::Register, WordEncoding::None},
      {"SP", WordKind::Register, WordEncoding::None},         {"ds", WordKind::Register, WordEncoding::None},
      {"ip", WordKind::Register, WordEncoding::None},         {".procedures", WordKind::Directive, WordEncoding::None},
      {"Segment", WordKind::Directive, WordEncoding::None},   {"$", WordKind::Sign, WordEncoding::None},
      {"dw.", WordKind::Operator, WordEncoding::None},
  };
  for (const Found& f : found) {
    const AsmWord* w = find_asm_word(f.word);
    ASSERT_NE(w, nullptr) << f.word;
    EXPECT_EQ(w->kind, f.kind) << f.word;
    EXPECT_EQ(w->encoding, f.encoding) << f.word;
  }
  for (const char* none : {"", "MO", "MOVS1", "MOVX", "JCXZZ", "LOO", "AXE", "A", "DW..", "PROCEDURES", "$$",
                           "LOOPNZLOOPNZ", "offset ", " offset"})
    EXPECT_EQ(find_asm_word(none), nullptr) << "'" << none << "'";
}

}  // namespace
}  // namespace zx
