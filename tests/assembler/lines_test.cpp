// One source line per row, assembled at offset 0 with the shared symbol
// fixture: the exact bytes, or the exact error texts after "|".
#include <gtest/gtest.h>

#include "asm_fixture.h"

namespace zx {
namespace {

using testing_asm::add_fixture_symbols;
using testing_asm::assemble_line;

// The expected text is the bytes in hex separated by spaces, followed by " | " and the error when
// the line also reports one. A line that gives only an error starts with "| ", and a line that
// gives nothing is empty.
struct LineCase {
  const char* line;
  const char* expected;
};

class Lines : public ::testing::TestWithParam<LineCase> {};

// Every row runs on a new assembler, so nothing carries over from one row to the next. The fixture
// symbols follow from the expected bytes: BVAR at 102h, WVAR at 200h in segment 10h, L at 0Ah,
// ZERO_L at 0, FAR_L at 0C8h, NEARP at 60h, FARP at 10h:50h, and DATA as paragraph 10h.
TEST_P(Lines, Assemble) {
  Assembler a;
  add_fixture_symbols(a);
  EXPECT_EQ(assemble_line(a, GetParam().line), GetParam().expected) << GetParam().line;
}

// A displacement that fits a signed byte takes one byte: [BX+5] gives 47 05 and [BX-128] gives 47
// 80, while [BX+128] needs 87 80 00. AL or AX with a plain address takes the short A0, A2 or A1
// form; any other register takes the ModRM form (8A 1E). An immediate of -128..127 on BX takes the
// sign-extended 83 form, and 200 needs 81. AX uses its own 05 form, and TEST uses F7. Memory
// without a size takes a byte immediate, as in 80 07 05.
const LineCase kEncoder[] = {
    {"MOV AX,BX", "8B C3"},
    {"MOV DS,AX", "8E D8"},
    {"MOV AX,CS", "8C C8"},
    {"MOV CL,5", "B1 05"},
    {"MOV DX,1234h", "BA 34 12"},
    {"MOV [BP],AL", "88 46 00"},
    {"MOV AL,[BX+5]", "8A 47 05"},
    {"MOV AL,[BX+1000]", "8A 87 E8 03"},
    {"MOV AL,[BX-128]", "8A 47 80"},
    {"MOV AL,[BX+128]", "8A 87 80 00"},
    {"SUB [BX+SI],AL", "28 00"},
    {"MOV AL,BVAR", "A0 02 01"},
    {"MOV BVAR,AL", "A2 02 01"},
    {"MOV AX,WVAR", "A1 00 02"},
    {"MOV BL,BVAR", "8A 1E 02 01"},
    {"MOV AL,WVAR",
     "| wrong parameters: MOV  AL,WVAR / operands do not match: 8 bit register and 16 bit address (add 'b.' before "
     "parameter) "},
    {"MOV AL,b.WVAR", "A0 00 02"},
    {"MOV AL,[WVAR+1]",
     "| wrong parameters: MOV  AL,[WVAR+1] / operands do not match: 8 bit register and 16 bit address (add 'b.' "
     "before parameter) "},
    {"MOV AL,b.[WVAR+1]", "A0 01 02"},
    {"MOV AX,[BX+SI+WVAR+2]", "8B 80 02 02"},
    {"ADD AL,5", "04 05"},
    {"ADD AX,1234h", "05 34 12"},
    {"ADD AX,5", "05 05 00"},
    {"ADD BX,5", "83 C3 05"},
    {"ADD BX,-1", "83 C3 FF"},
    {"ADD BX,200", "81 C3 C8 00"},
    {"TEST BX,5", "F7 C3 05 00"},
    {"ADD [BX],5", "80 07 05"},
    {"ADD [BX],300", "81 07 2C 01"},
    {"ADD w.[BX],5", "83 07 05"},
    {"ADD WVAR,1", "83 06 00 02 01"},
    {"ADC AL,'A'", "14 41"},
    {"MOV AX,'AB'", "B8 42 41"},
    {"MOV AL,300", "| wrong parameters: MOV  AL,300 / operands do not match: second operand is over 8 bits! "},
    {"MOV [SI],[DI]",
     "| wrong parameters: MOV  [SI],[DI] / memory to memory is not allowed for 8086:   / use general register to "
     "hold intermediate result."},
    {"MOV CS,AX", "| wrong parameters: MOV  CS,AX / CS cannot be modified directly (use far JMP or CALL) "},
    {"MOV AX,IP", "| wrong parameters: MOV  AX,IP / cannot get value of IP register (use POP after CALL) "},
    {"MOV DS,5", "| wrong parameters: MOV  DS,5 / cannot use segment register with an immediate value "},
    {"MOV AX,nothing",
     "| wrong parameters: MOV  AX,nothing / probably no zero prefix for hex; or no 'h' suffix; or wrong addressing; "
     "or undefined var: nothing "},
    {"MOV 1234h,AX", "89 06 34 12"},
    // A value written first is the address of a byte store (the first form into memory).
    {"MOV 100h,5", "C6 06 00 01 05"},
    {"ADD AX", "| not enough operands for ADD"},
    {"LEA SI,[BX+DI]", "8D 31"},
    {"LEA SI,BVAR", "BE 02 01"},
    {"LEA AX,BX", "8B C3"},
    {"LEA AL,BL", "8A C3"},
    {"LEA BX,L", "BB 0A 00"},
    {"LDS SI,dword ptr [BX]", "C5 37"},
    {"LES DI,[BX+SI]", "C4 38"},
    {"IN AL,DX", "EC"},
    {"IN AX,60h", "E5 60"},
    {"OUT 43h,AL", "E6 43"},
    {"OUT DX,AX", "EF"},
    {"IN BL,DX", "| IN BL,DX - first operand can be AL or AX only!"},
    // IN and OUT name what they take, memory as any other operand.
    {"IN [BX],DX", "| IN [BX],DX - first operand can be AL or AX only!"},
    {"OUT [BX],AL", "| OUT [BX],AL - First operand (port) should be 0..255 or DX."},
    // A register other than DX for the port, a byte one or a word one: named as a port.
    {"IN AL,BH", "| IN AL,BH - second operand (port) should be 0..255 or DX."},
    {"IN AX,CX", "| IN AX,CX - second operand (port) should be 0..255 or DX."},
    {"OUT CL,AL", "| OUT CL,AL - First operand (port) should be 0..255 or DX."},
    {"OUT BX,AX", "| OUT BX,AX - First operand (port) should be 0..255 or DX."},
    // A port is a byte: 0..255 as for OUT; IN's port is its second operand.
    {"IN AL,300h", "| IN AL,300h - second operand (port) should be 0..255 or DX."},
    {"IN AL,255", "E4 FF"},
    {"IN AL,256", "| IN AL,256 - second operand (port) should be 0..255 or DX."},
    {"OUT 300,AL", "| OUT 300,AL - First operand (port) should be 0..255 or DX."},
    {"OUT 40h,BL", "| OUT 40h,BL - second parameter can be AL or AX only."},
    {"XCHG AX,DX", "92"},
    {"MOV AX,seg WVAR", "B8 10 00"},
    {"MOV AX,[BX+BP]", "8B 07 | [BX] cannot go with [BP] - wrong addressing!"},
    // The override written on the operand stands before the instruction.
    {"MOV DS, ES:[BX]", "26 8E 1F"},
    {"MOV ES, CS:WVAR", "2E 8E 06 00 02"},
    {"LEA AX, ES:WVAR", "26 B8 00 02"},
    {"MOV WVAR, AL",
     "| wrong parameters: MOV  WVAR, AL / operands do not match: 16 bit address and 8 bit register (add 'b.' before "
     "parameter) "},
    {"MOV WVAR, WVAR",
     "| wrong parameters: MOV  WVAR, WVAR / memory to memory is not allowed for 8086:   / use general register to "
     "hold intermediate result."},
    {"MOV byte ptr [BX], 300h",
     "| wrong parameters: MOV  byte ptr [BX], 300h / operands do not match: second operand is over 8 bits! "},
    {"LDS SI, dw.[BX]", "| wrong parameters: LDS  SI, dw.[BX] / a far pointer is written with DWORD, not DW.: dw.[BX]"},
    // PUSH takes a word: a byte is named with its size.
    {"PUSH BVAR", "| wrong parameters: PUSH  BVAR / wrong operand size: 8 bit: BVAR"},
    {"IN AL, AL", "| IN AL, AL - second operand cannot be AL or AX!"},
    {"OUT AL, AL", "| OUT AL, AL - first operand cannot be AL or AX!"},
    {"OUT AX, AX", "| OUT AX, AX - first operand cannot be AL or AX!"},
};

// INC and DEC on a word register take one byte, 40h or 48h plus the register, so INC SP gives 44.
// Byte registers and memory use FE or FF, and memory without a size is a byte unless marked w.:
// DEC [BX] gives FE 0F and INC w.[BX] gives FF 07. A shift count above 1 repeats the one-bit
// shift, so SHL AX,3 gives D1 E0 three times. PUSH takes 6A for an immediate of -128..127 and 68
// otherwise. XCHG with AX takes one byte in either order.
const LineCase kFamilies[] = {
    {"NOP", "90"},
    {"nop", "90"},
    {"AAD", "D5 0A"},
    {"AAM", "D4 0A"},
    {"XLAT", "D7"},
    {"XLATB", "D7"},
    {"PUSHA", "60"},
    {"POPA", "61"},
    {"NOP 1", "| illegal instruction: NOP 1 or wrong parameters."},
    {"NEG AX", "F7 D8"},
    {"NEG [BX]", "F6 1F"},
    {"DIV CL", "F6 F1"},
    {"IMUL WVAR", "F7 2E 00 02"},
    {"NEG 5", "| wrong parameters: NEG  5 / should be a register or a memory location."},
    {"INC AX", "40"},
    {"INC SP", "44"},
    {"DEC DI", "4F"},
    {"INC AL", "FE C0"},
    {"DEC [BX]", "FE 0F"},
    {"INC w.[BX]", "FF 07"},
    {"NEG byte ptr ES:[BX]", "26 F6 1F"},
    {"NOT word ptr CS:[SI]", "2E F7 14"},
    {"SHL AX,1", "D1 E0"},
    {"SHL AX,CL", "D3 E0"},
    {"ROL BL,CL", "D2 C3"},
    {"SAR DX,1", "D1 FA"},
    {"SHL AX,3", "D1 E0 D1 E0 D1 E0"},
    {"SHL AX,0", "| wrong parameters: SHL  AX,0 / shift count must be 1 or more."},
    {"SHL AX,-1", "| wrong parameters: SHL  AX,-1 / shift count must be 1 or more."},
    {"SHL AX,DX", "| wrong parameters: SHL  AX,DX / only immediate byte or CL can be used as second parameter!"},
    {"PUSH AX", "50"},
    {"PUSH ES", "06"},
    {"POP DS", "1F"},
    {"POP CS", "| wrong parameters: POP  CS / CS cannot be modified directly (use far JMP or CALL) "},
    {"PUSH [BX]", "FF 37"},
    {"POP [BX+SI+4]", "8F 40 04"},
    {"PUSH [BP]", "FF 76 00"},
    {"PUSH WVAR", "FF 36 00 02"},
    {"PUSH 5", "6A 05"},
    {"PUSH -1", "6A FF"},
    {"PUSH 200", "68 C8 00"},
    {"PUSH 1234h", "68 34 12"},
    {"XCHG AX,BX", "93"},
    {"XCHG BX,AX", "93"},
    {"XCHG AX,AX", "90"},
    {"XCHG AL,BL", "86 C3"},
    {"XCHG [BX],AX", "87 07"},
    {"XCHG AL,BX", "| wrong parameters: XCHG  AL,BX / operands do not match: 8 bit and 16 bit register "},
};

// Displacements count from the end of the jump: JZ L at 0 gives 0Ah-2 = 08, and JZ 129 gives 127.
// A conditional jump that cannot reach is inverted over a near JMP: JZ FAR_L gives 75 03 then E9
// C3 00, and 2+3+0C3h = 0C8h. LOOP, LOOPE, LOOPNZ and JCXZ are not inverted; they jump 2 ahead to
// a near JMP and otherwise skip it with EB 03. Numeric targets wrap at 10000h, so JMP 0FFFFh
// reaches back 3 as EB FD. An override byte before a jump moves its end, so L's displacement drops
// from 08 to 07.
const LineCase kJumps[] = {
    {"JZ L", "74 08"},
    {"JNE ZERO_L", "75 FE"},
    {"JZ FAR_L", "75 03 E9 C3 00"},
    {"JCXZ FAR_L", "E3 02 EB 03 E9 C1 00"},
    {"LOOP FAR_L", "E2 02 EB 03 E9 C1 00"},
    {"LOOPE FAR_L", "E1 02 EB 03 E9 C1 00"},
    {"LOOPNZ FAR_L", "E0 02 EB 03 E9 C1 00"},
    {"JZ $+5", "74 03"},
    {"JZ 5", "74 03"},
    {"JZ $", "74 FE"},
    {"JZ 129", "74 7F"},
    {"JZ $-126", "74 80"},
    {"JZ -126", "| undeclared label: JZ -126"},
    {"JZ 300", "| conditional jump is out of range: JZ 300 / allowed values are from -128 to 127. (0-FF)"},
    {"JZ SHORT L", "74 08"},
    {"JZ FAR L", "| conditional jump cannot be FAR: JZ FAR L"},
    {"JZ", "| label is requred: JZ"},
    {"JZ L:", "74 08"},
    {"JZ 5x", "| wrong parameters: JZ 5x"},
    {"JZ nowhere", "| undeclared label: JZ nowhere"},
    {"JMP L", "EB 08"},
    {"JMP FAR_L", "E9 C5 00"},
    {"JMP FAR L", "EB 08"},
    {"JMP $+5", "EB 03"},
    {"JMP $+300", "E9 29 01"},
    {"JMP 100h", "E9 FD 00"},
    // Numeric targets are offsets 0..FFFFh, and the displacement wraps with IP.
    {"JMP 8000h", "E9 FD 7F"},
    {"JMP 0FFFFh", "EB FD"},
    {"JMP BX", "FF E3"},
    {"JMP [BX]", "FF 27"},
    {"JMP FAR [BX]", "FF 2F"},
    {"JMP dword ptr [BX]", "FF 2F"},
    {"JMP [BP]", "FF 66 00"},
    {"JMP 1234h:5678h", "EA 78 56 34 12"},
    {"JMP nowhere", "| wrong parameters: JMP nowhere"},
    // The override written on a jump's label stands before the jump.
    {"JMP CS:L", "2E EB 07"},
    {"JZ CS:L", "2E 74 07"},
    {"CALL AL", "| wrong parameters: CALL AL / wrong operand size: 8 bit: AL"},
    {"CALL NEARP", "E8 5D 00"},
    {"CALL L", "E8 07 00"},
    {"CALL FARP", "| cannot assemble far call. / refer to  far_call-2.asm  in examples."},
    {"CALL FAR FARP", "9A 50 00 10 00"},
    {"CALL FAR PTR FARP", "9A 50 00 10 00"},
    {"CALL BX", "FF D3"},
    {"CALL [BX]", "FF 17"},
    {"CALL dword ptr [BX]", "FF 1F"},
    {"CALL 1234h:5678h", "9A 78 56 34 12"},
    {"CALL WVAR", "FF 16 00 02"},
    {"CALL $+5", "E8 02 00"},
    {"CALL 7FFFh", "E8 FC 7F"},
    {"CALL 8000h", "E8 FD 7F"},
    {"CALL 0FFFFh", "E8 FC FF"},
    {"CALL name", "| wrong parameters: CALL name / 'name' is a reserved keyword."},
    {"RET", "C3"},
    {"RET 4", "C2 04 00"},
    {"RETF", "CB"},
    {"RETF 2", "CA 02 00"},
    {"RET AX", "| wrong parameters: RET  AX / a register cannot be used here: AX"},
    {"INT 3", "CC"},
    {"INT 03h", "CC"},
    {"INT 21h", "CD 21"},
    {"INT FFh", "CD FF"},
    {"INT 300", "| wrong parameters: INT  300 / interrupt number should be 0..255: 300"},
    // A number only: no label stands for one, and "0" goes only before a hex number that starts with a letter.
    {"INT L", "| wrong parameters: INT  L"},
    {"INT h", "| wrong parameters: INT  h / cannot be evaluated: h"},
};

// A segment override puts its byte, 2Eh, 26h or 3Eh, before the instruction. This holds whether it
// is written alone or on an operand, and with or without a space before the colon. Parentheses
// give an immediate and brackets a memory address: (5) gives B8 and [5] gives A1 05 00. A segment
// name stands for its paragraph. WVAR-BVAR is 200h-102h = FEh. A value that cannot be evaluated
// still emits the 81 form with 00 00, followed by its error.
const LineCase kPrefixesAndValues[] = {
    {"cs: lodsb", "2E AC"},
    {"es: movsb", "26 A4"},
    {"es : movsb", "26 A4"},
    {"MOV AX, ES:[BX]", "26 8B 07"},
    {"MOV DS:WVAR, 5", "3E C7 06 00 02 05 00"},
    {"MOV ES:WVAR,AX", "26 A3 00 02"},
    {"PUSH ES:WVAR", "26 FF 36 00 02"},
    {"MOV AL, b.es:[SI]", "26 8A 04"},
    {"rep movsb", "F3 A4"},
    {"REPNZ SCASB", "F2 AE"},
    {"MOV AX,DATA", "B8 10 00"},
    {"ADD BX,DATA", "81 C3 10 00"},
    {"PUSH DATA", "68 10 00"},
    {"ADD BX,(10-1)", "83 C3 09"},
    {"MOV AX,(5)", "B8 05 00"},
    {"MOV AX,[5]", "A1 05 00"},
    {"MOV AX,$+5", "B8 05 00"},
    {"ADD BX,1/0", "81 C3 00 00 | overflow! - cannot be evaluated: ADD BX,1/0"},
    {"ADD BX,70000", "81 C3 00 00 | cannot be evaluated: 70000 / undefined variable or over 16 bits"},
    {"MOV AX,0FFFFh", "B8 FF FF"},
    {"MOV AX,1_000D", "B8 E8 03"},
    {"MOV AX,101b", "B8 05 00"},
    {"MOV AX,17o", "B8 0F 00"},
    {"MOV AX,0x1F", "B8 1F 00"},
    {"MOV AX,WVAR-BVAR", "B8 FE 00"},
    {"MOV AX,offset WVAR", "B8 00 02"},
    {"MOV AX,5+offset WVAR", "B8 05 02"},
    {".model small", "| .model small - not supported."},
    {"...", ""},
    {"foo bar", "| illegal instruction: foo bar or wrong parameters."},
    {"dup(5)", "| no size: dup(5)"},
};

// Each row's name is its line's name plus its index in the table, so two rows whose lines give the
// same name still get distinct test names.
std::string name_of(const ::testing::TestParamInfo<LineCase>& info) {
  return testing_asm::test_name(info.param.line) + "_" + std::to_string(info.index);
}

// Each table is its own instantiation, so the prefix tells the tables apart and the index in each
// name counts from 0 within its table.
INSTANTIATE_TEST_SUITE_P(Encoder, Lines, ::testing::ValuesIn(kEncoder), name_of);
INSTANTIATE_TEST_SUITE_P(Families, Lines, ::testing::ValuesIn(kFamilies), name_of);
INSTANTIATE_TEST_SUITE_P(Jumps, Lines, ::testing::ValuesIn(kJumps), name_of);
INSTANTIATE_TEST_SUITE_P(PrefixesAndValues, Lines, ::testing::ValuesIn(kPrefixesAndValues), name_of);

}  // namespace
}  // namespace zx
