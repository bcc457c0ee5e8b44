#pragma once
// 8086/80186 disassembler with the x87 escapes.
//
// Text is upper case with MASM-style numbers: hexadecimal with an "h" suffix and a leading 0
// when the first digit is a letter, bytes as two digits and words as four ("05h", "0FFh",
// "0B800h"). Jump and call targets are offsets in the code segment, computed from the offset
// of the first code byte. Memory operands name their size ("BYTE PTR", "WORD PTR", ...) only
// where no register operand gives it.
//
// Lengths follow the emulated processor exactly, so that every line starts where the processor
// starts an instruction:
// - prefixes (ES: CS: SS: DS: LOCK REP REPNE) are lines of their own, as the processor executes
//   them as steps of their own;
// - the service trap FF FF CD nn is one line, "BIOS INT nnh";
// - a code that starts no instruction is a DB line of the bytes the processor passes over:
//   one byte for an unknown opcode, two for 0Fh with a second byte outside 80h..8Fh and for the
//   undefined ModR/M forms of 8Ch, 8Eh, 8Fh, C6h, C7h and FEh, three for FFh /7 without the
//   trap, and the whole ModR/M length for F6h/F7h /1 and the escapes that name no x87
//   instruction.
#include <cstdint>
#include <string>

namespace zx {

struct DisassembledInstruction {
  int length = 1;         // bytes the instruction takes
  bool complete = true;   // all of them lay within the code given
  std::string text;       // "MOV AX, 0B800h"
};

// Decodes the instruction at code[0] (count bytes available, count >= 1), whose offset within
// its segment is `offset`. Bytes beyond count read as 0 and clear `complete`.
DisassembledInstruction disassemble_one(const uint8_t* code, int32_t count, uint16_t offset);

// The pane's call: disassembles code[0..count-1], whose first byte lies at `startOffset` of its
// segment, into `text` (capacity textSize bytes): one line per instruction, each ended by a line
// feed, the whole ended by a zero byte. lineOffsets[i] receives where line i starts, counted from
// code[0]. Returns the number of lines L (at most maxLines). The last line may stand for an
// instruction cut off by the end of the code. Lines stop early, whole, when the next would not
// fit the text buffer (with its zero byte) or the offset table; nothing is written outside them.
int32_t disassemble(char* text, int32_t textSize, int32_t* lineOffsets, int32_t maxLines,
                    const uint8_t* code, int32_t count, int32_t startOffset);

}  // namespace zx
