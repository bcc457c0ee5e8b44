#pragma once
// What each instruction takes, operand by operand: the kinds of operand
// (a register of a size, a segment register, memory, a value, a far
// address "seg:off"), the sizes of its memory and the distance words
// (SHORT, NEAR, FAR) it is written with. The line dispatch matches the
// operand records against these forms before any encoder runs
// (Assembler::match_operand_forms): what no form takes is reported there,
// naming the token, and an encoder meets only operands of its forms.
#include <cstdint>

#include "assembler/names.h"

namespace zx {

namespace takes {
inline constexpr std::uint8_t kByteRegister = 1;
inline constexpr std::uint8_t kWordRegister = 2;
inline constexpr std::uint8_t kSegmentRegister = 4;
inline constexpr std::uint8_t kMemory = 8;
inline constexpr std::uint8_t kValue = 16;       // a number, a label, an expression: an immediate or a jump's target
inline constexpr std::uint8_t kFarAddress = 32;  // "seg:off"
inline constexpr std::uint8_t kRegisters = kByteRegister | kWordRegister;
}  // namespace takes

// Sizes of memory (a written size word, else the variable's): bit 1 a byte,
// 2 a word, 4 a double word. Memory of no size is taken by every form.
namespace sizes {
inline constexpr std::uint8_t kByteOrWord = 1 | 2;
inline constexpr std::uint8_t kWord = 2;
inline constexpr std::uint8_t kDword = 4;
inline constexpr std::uint8_t kWordOrDword = 2 | 4;
inline constexpr std::uint8_t kAny = 1 | 2 | 4;
}  // namespace sizes

// Distance words: bit 1 SHORT, 2 NEAR, 4 FAR.
namespace distances {
inline constexpr std::uint8_t kShort = 1;
inline constexpr std::uint8_t kNear = 2;
inline constexpr std::uint8_t kFar = 4;
}  // namespace distances

struct OperandForm {
  std::uint8_t kinds = 0;                // takes::
  std::uint8_t memory_sizes = 0;         // sizes:: of its memory: the size written, else the variable's
  std::uint8_t distances = 0;            // distance words before a value (a jump's target)
  std::uint8_t memory_distances = 0;     // distance words before memory (a jump through memory)
  std::uint8_t variable_sizes = 0;       // sizes:: of a variable with no size written; 0: memory_sizes
};

struct InstructionForms {
  std::uint8_t count = 0;  // operands taken: 1 or 2 (RET: 0 or 1)
  OperandForm operands[2];
};

// The forms of the instructions of an encoding; nullptr for the words with no operand record.
const InstructionForms* instruction_forms(WordEncoding e);

}  // namespace zx
