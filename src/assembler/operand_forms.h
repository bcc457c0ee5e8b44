#pragma once
// What each instruction takes. Operand by operand: the kinds of operand
// (a register of a size, a segment register, memory, a value, a far
// address "seg:off"), the sizes of its memory and the distance words
// (SHORT, NEAR, FAR) it is written with, made from the whole forms. Operands
// together: the whole forms of each family, in the order they are tried, each
// a row of the form table.
// The line dispatch matches the operand records against these forms before
// any encoder runs (Assembler::match_operand_forms): what no form takes is
// reported there, naming the token or the size, and the encoder is handed
// the matched form (FormMatch) and only emits its bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/names.h"
#include "assembler/operand_reader.h"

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
inline constexpr std::uint8_t kByte = 1;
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

// What each operand of the instructions of an encoding may be: what the
// family's whole forms (below) take in its place, with what the family's
// refusals need beside; nullptr for the words with no operand record.
const InstructionForms* instruction_forms(WordEncoding e);

// What an operand of a whole form is: the words of the form table's keys.
// The slots up to R16 ask for a register (or nothing): no look-up, so they are tried first.
enum class Slot : std::uint8_t {
  None,                            // nothing written
  AL, AX, CL, DX, CS, DS, ES, SS,  // that register
  R8, R16,                         // rb, rw: a register of the size
  RM8, RM16,                       // eb, ew: a register of the size, or memory of the size or of none
  Mem16,                           // mw: memory (no register) of a word or of no size
  Mem,                             // m: memory (no register) of any size
  FarPointer,                      // ed: memory of a double word or of no size, "dw." not written
  Direct8, Direct16,               // xb, xw: a variable's direct address, of the size or of none
  Imm8, SImm8, Imm16,              // ib (0..255 or -128..-1), ib (-128..127, widened to a word), iw
  // A jump's or a call's target, as its family reads the operand (Assembler::read_jump_target):
  ShortTarget,                     // cb: a label of this segment or a number, any distance word but FAR;
                                   //     a conditional jump's number only where the short form reaches it
  NearTarget,                      // cw: the same, any distance word but SHORT (FAR to a label here: near)
  FarTarget,                       // cd: "seg:off", or a label or procedure reached far
  JumpWord,                        // ew: a register or memory holding a near target
  JumpDword,                       // ed, md: memory holding a far target (FAR, DWORD, DW., a DD variable;
                                   //     a call's NEAR DWORD too)
};

// One whole form of a family: the form table's operand words and what each
// operand must be. `opcode` is set for a form the table has no row for (PUSH
// of a value, 80186).
struct PairForm {
  std::string_view pattern;
  Slot first = Slot::None;
  Slot second = Slot::None;
  std::uint8_t opcode = 0;
};

// What a jump or a call goes to, as the match found it.
enum class JumpTarget : std::uint8_t {
  None,
  Label,          // a code label of this segment: relative, short or near by its distance
  Number,         // a number or "$+n": relative
  Indirect,       // a register or memory: FF /2 /3 /4 /5
  FarAddress,     // "seg:off" written: 9A / EA with the two numbers
  FarLabel,       // a far jump or call to a label or procedure: EA / 9A with its offset and segment
};

// Why a jump's or a call's operand is no target its family reaches: what the
// explanation reports when no form took it.
enum class JumpRefusal : std::uint8_t {
  None,             // a target: the slots take it or not by its distance word and reach
  NoLabel,          // a conditional jump with nothing written
  NotALabel,        // a conditional jump to a register (or to a colon alone)
  FarConditional,   // FAR before a conditional jump's target
  RegisterOnLabel,  // an address register with a label ("jmp L[si]")
  OtherSegment,     // a label of another segment, reached by no near or short form
  NoSegment,        // a far target whose label no segment holds
  FarProcedure,     // a near call to a FAR procedure
  UndeclaredLabel,  // a conditional jump to a word that is neither a label nor a number
  Wrong,            // nothing the family takes
};

// A jump's or a call's operand as its family reads it: the target and what
// the emitter takes of it. The reading reports nothing and writes nothing
// else: the match keeps it only for the form that took it.
struct JumpRead {
  JumpTarget target = JumpTarget::None;
  JumpRefusal refusal = JumpRefusal::None;
  bool far = false;             // Indirect: through a double word
  bool note_forms = false;      // a call by a procedure's or a LABEL's name: noted for the settling
  std::int32_t immediate = 0;   // Number: the displacement (a conditional jump's from its end)
  // JMP to a label or a number: the short form reaches it (a jump kept near
  // while the sizes settle reaches nothing short). With no distance word
  // written the match takes the short form where it reaches, else the near one.
  bool short_reaches = false;
  std::int32_t far_offset = 0, far_segment = 0;  // FarAddress, FarLabel
  bool overflow = false;  // a value of it cannot be evaluated: the line's report
};

// The form a line's operands matched: what the encoder emits.
struct FormMatch {
  const PairForm* form = nullptr;  // of the family whose bytes are emitted (MOV for LEA's loads)
  int row = -1;                 // the form table's row; -1 for `form->opcode` and for the jumps
  const Operand* ops[2] = {nullptr, nullptr};
  Operand read[2];              // an operand as the form reads it, where that differs from the record
  std::uint8_t override_before = 0;  // LEA of a variable: its override before the MOV
  std::int32_t immediate = 0;   // the value of the form's immediate or direct address, read by the match
  bool relocate = false;        // the immediate is a segment's paragraph
  int repeat = 1;               // a shift's count: the form emitted that many times
  JumpTarget target = JumpTarget::None;  // a jump's or a call's, with the four below (JumpRead)
  bool note_forms = false;      // a call by a procedure's or a LABEL's name: noted for the settling
  std::int32_t far_offset = 0, far_segment = 0;

  // Nothing matched; the operands read before keep their room for the next line.
  void reset() {
    form = nullptr;
    row = -1;
    ops[0] = ops[1] = nullptr;
    override_before = 0;
    immediate = 0;
    relocate = false;
    repeat = 1;
    target = JumpTarget::None;
    note_forms = false;
    far_offset = far_segment = 0;
  }
};

// The whole forms of the family of an encoding, in the order they are tried.
struct PairForms {
  const PairForm* begin = nullptr;
  const PairForm* end = nullptr;
};
PairForms pair_forms(WordEncoding e);
// Whether slot `s` takes the distance word `d` (none written: every slot)
// before a value, or (`through`) before the register or memory that holds a
// jump's target.
bool slot_takes_distance(Slot s, OperandReading::Distance d, bool through);
// The form table's row of each form of `forms` for `mnemonic` (upper case),
// in the same order; -1 where the mnemonic has no such form (TEST ew,ib).
const std::vector<int>& pair_form_rows(WordEncoding e, std::string_view mnemonic);

}  // namespace zx
