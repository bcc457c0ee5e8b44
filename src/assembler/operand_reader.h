#pragma once
// The one reading of an instruction operand: every token of the text is
// placed (a segment override, a base or index register, a part of the
// displacement, a size or distance word, OFFSET or SEG, a register operand)
// or the reading names the first token it could not place. The line
// dispatch reads each operand of an instruction line once before its encoder
// runs, and a token that stands nowhere makes the line an error that names
// it: nothing the student wrote is passed over.
#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

struct OperandReading {
  enum class Distance : std::uint8_t { None, Short, Near, Far };
  std::string_view override_register;  // CS, DS, ES or SS before ":", as written; empty when none
  std::int8_t base = -1;               // 3 BX or 5 BP (the 16-bit register codes); -1 none
  std::int8_t index = -1;              // 6 SI or 7 DI; -1 none
  std::string_view register_name;      // an operand that is one register alone (AX, CL, ES...)
  std::uint8_t size = 0;               // 1 BYTE / B., 2 WORD / W., 4 DWORD / DW.; 0 none written
  Distance distance = Distance::None;  // SHORT, NEAR or FAR
  bool offset = false;                 // OFFSET stands in it
  bool seg = false;                    // SEG stands in it
  bool brackets = false;               // a "[" stands in it
  bool displacement = false;           // a number, a name or a character constant stands in it
  // The first token that could not be placed (with the sign or operator
  // before it, as "-si"); empty when every token was placed.
  std::string_view unplaced;

  bool memory() const { return brackets || base >= 0 || index >= 0 || !override_register.empty(); }
};

// Reads `op` (one operand, without its comma). The views point into `op`.
OperandReading read_operand(std::string_view op);
// Reads the first operand of `text`, up to its first comma outside quotes;
// `length` takes the length of that operand (its comma not counted).
OperandReading read_operand(std::string_view text, std::size_t& length);

// The message for an operand with an unplaced token.
std::string unplaced_token_message(std::string_view op, std::string_view token);

}  // namespace zx
