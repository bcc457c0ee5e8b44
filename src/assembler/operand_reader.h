#pragma once
// The one reading of an instruction operand: every token of the text is
// placed (a segment override, a base or index register, a part of the
// displacement, a size or distance word, OFFSET or SEG, a register operand)
// or the reading names the first token it could not place. The line
// dispatch reads each operand of an instruction line once, and the encoders
// take what was read: the line they get is written from the readings
// (operand_text), never the operand text as the student wrote it, so two
// spellings of one operand are one operand.
#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

struct OperandReading {
  enum class Distance : std::uint8_t { None, Short, Near, Far };
  std::string_view override_register;  // CS, DS, ES or SS before ":", as written; empty when none
  std::int8_t base = -1;               // 3 BX or 5 BP (the 16-bit register codes); -1 none
  std::int8_t index = -1;              // 6 SI or 7 DI; -1 none
  std::string_view base_name;          // the base and index registers as written
  std::string_view index_name;
  std::string_view second_register;    // a second base or index ("[bx+bp]"), kept for the addressing-mode report
  std::string_view register_name;      // an operand that is one register alone (AX, CL, ES...)
  std::uint8_t size = 0;               // 1 BYTE / B., 2 WORD / W., 4 DWORD / DW.; 0 none written
  std::string_view size_word;          // the size word as written ("byte", "w.")
  Distance distance = Distance::None;  // SHORT, NEAR or FAR
  std::string_view distance_word;      // as written
  bool offset = false;                 // OFFSET stands in it
  bool seg = false;                    // SEG stands in it
  bool brackets = false;               // a "[" stands in it
  bool displacement = false;           // a number, a name or a character constant stands in it
  // The displacement, or the value of an operand that is no memory: its
  // numbers, names, constants, OFFSET and SEG and the operators between
  // them, as written, without the registers, brackets, size words and
  // override; a register's "+" is not kept.
  std::string value;
  // The first token that could not be placed (with the sign or operator
  // before it, as "-si"); empty when every token was placed.
  std::string_view unplaced;

  // A memory operand: brackets, an address register or an override, or a
  // size word before a value ("word ptr 1234h", not OFFSET or SEG).
  bool memory() const {
    return brackets || base >= 0 || index >= 0 || !override_register.empty() || (size != 0 && !offset && !seg);
  }
  bool empty() const { return register_name.empty() && !memory() && value.empty(); }
};

// Reads `op` (one operand, without its comma). The views point into `op`.
OperandReading read_operand(std::string_view op);
// Reads the first operand of `text`, up to its first comma outside quotes;
// `length` takes the length of that operand (its comma not counted).
OperandReading read_operand(std::string_view text, std::size_t& length);

// The operand as the encoders take it, written from its reading alone: a
// register ("ax"); a value with its distance ("short L", "far L",
// "offset msg+2"); a memory operand as "[distance ][size ptr ][seg:][base+index+displacement]".
std::string operand_text(const OperandReading& r);

// The message for an operand with an unplaced token.
std::string unplaced_token_message(std::string_view op, std::string_view token);

}  // namespace zx
