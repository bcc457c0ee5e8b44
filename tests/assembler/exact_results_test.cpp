// Exact bytes for the forms an outside corpus of programs with known bytes
// brought up: far indirect operands with a displacement, far calls in
// segments named in any case, data words that name a segment, long named
// data lines, large DUP counts and over-long expressions. Expected bytes are
// the Intel encodings (checked with nasm where its syntax allows).
#include <gtest/gtest.h>

#include "asm_fixture.h"

namespace zx {
namespace {

using testing_asm::add_fixture_symbols;
using testing_asm::assemble_line;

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
    // The plain forms stay near; LDS and LES read a double word by nature.
    {"JMP [BX+4]", "FF 67 04"},
    {"CALL [BP+6]", "FF 56 06"},
    {"LDS SI,dword ptr [BX+4]", "C5 77 04"},
    {"LES DI,dword ptr [BP+SI+300]", "C4 BA 2C 01"},
};
INSTANTIATE_TEST_SUITE_P(FarIndirect, DwordOperands, ::testing::ValuesIn(kFarIndirect), name_of);

// Every other instruction refuses a dword operand, with a displacement as
// without one, with the message it gives for the form without.
const LineCase kRefused[] = {
    {"MOV AX, dword ptr [BX]",
     "| wrong parameters: MOV  AX, dword ptr [BX] / probably no zero prefix for hex; or no 'h' suffix; or wrong "
     "addressing; or undefined var: dword ptr [BX] "},
    {"MOV AX, dword ptr [BX+4]",
     "| wrong parameters: MOV  AX, dword ptr [BX+4] / probably no zero prefix for hex; or no 'h' suffix; or wrong "
     "addressing; or undefined var: dword ptr [BX+4] "},
    {"MOV dword ptr [BX],5", "| wrong parameters: MOV  dword ptr [BX],5 / probably it's an undefined var: dword ptr [BX] "},
    {"MOV dword ptr [BX+2],5",
     "| wrong parameters: MOV  dword ptr [BX+2],5 / probably it's an undefined var: dword ptr [BX+2] "},
    {"INC dw.[SI]", "| wrong parameters: INC  dw.[SI]"},
    {"INC dw.[SI+2]", "| wrong parameters: INC  dw.[SI+2]"},
    {"PUSH dword ptr [BX]", "| wrong parameters: PUSH  dword ptr [BX]"},
    {"PUSH dword ptr [BX+4]", "| wrong parameters: PUSH  dword ptr [BX+4]"},
    {"POP dword ptr [BX+300]", "| wrong parameters: POP  dword ptr [BX+300]"},
    {"NOT dword ptr [BX+4]", "| wrong parameters: NOT  dword ptr [BX+4] / should be a register or a memory location."},
    {"SHL dword ptr [BX-1],1", "| wrong parameters: SHL  dword ptr [BX-1],1"},
    {"ADD dword ptr [BX+4], AX",
     "| wrong parameters: ADD  dword ptr [BX+4], AX / probably it's an undefined var: dword ptr [BX+4] "},
    {"LEA SI, dword ptr [BX+4]",
     "| wrong parameters: LEA  SI, dword ptr [BX+4] / probably no zero prefix for hex; or no 'h' suffix; or wrong "
     "addressing; or undefined var: dword ptr [BX+4] "},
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

}  // namespace
}  // namespace zx
