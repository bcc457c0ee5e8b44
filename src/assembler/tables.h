#pragma once
// The assembler's fixed tables: the 285 instruction forms, the conditional
// jump and loop opcodes, register names and codes, and the addressing-mode
// names. Built once from constant data; read-only afterwards. Row order
// matters: the first matching row wins everywhere.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// A row of the form table: its words as written (views into the constant
// data), and what the encoder emits, typed once when the table is built.
struct InstructionForm {
  std::string_view key;     // "ADC AL,ib", "CBW", "LOCK (prefix)"
  std::string_view opcode;  // "14", "9r"
  std::string_view second;  // "/r", "/0".."/7", "ib", "iw", "cb", "cw", "cd", "0A", "rb", "rw" or ""
  std::string_view third;   // "ib", "iw" or ""
  std::uint8_t code = 0;    // the opcode as a byte ("14" 14h; "9r" 90h)
  bool register_in_opcode = false;  // "9r": a register's number in the low digit
  bool plus_register = false;       // "B8+rw": a register's number added to the opcode
  bool reg_field = false;           // "/r": the ModR/M reg field holds a register
  std::int8_t column = -1;  // "/0".."/7": the ModR/M reg field the form writes; -1 for any other
  // The immediates the bytes hold (1 ib, 2 iw, 0 none): one right after the
  // opcode (or after the ModR/M byte), and one last ("C8 iw ib").
  std::uint8_t immediate = 0;
  std::uint8_t last_immediate = 0;
  // A row of fixed bytes only ("37", "D5 0A"): those bytes; 0 for any other row.
  std::uint8_t bytes[2] = {0, 0};
  std::uint8_t byte_count = 0;
  bool modrm() const { return reg_field || column >= 0; }
};

inline constexpr int kInstructionFormCount = 285;

// The built table (rows 0..284).
const std::vector<InstructionForm>& instruction_form_table();
// First row whose key equals `key` without regard to case; -1 when none.
int find_instruction_form(std::string_view key);
// The data rows the table is built from: key and pattern ("ADC AL,ib", "14 ib").
struct FormDataRow {
  std::string_view key;
  std::string_view pattern;
};
const std::vector<FormDataRow>& instruction_form_data();

struct JccEntry {
  std::string_view mnemonic;
  std::uint8_t opcode;
  // The short opcode of the negated condition (JNZ's for JZ): out of short
  // reach a conditional jump is built as it, over a near JMP. 0 for a loop or JCXZ.
  std::uint8_t inverse = 0;
  // A loop or JCXZ, which has no negation: out of short reach it keeps its
  // own test, which skips a short JMP over the near one to the target.
  bool own_test = false;
};
// The conditional jumps and loops with the opcode of their short form, from the form table's rows.
const std::vector<JccEntry>& jcc_table();
// The entry of the conditional jump or loop of short opcode `opcode`; nullptr for any other opcode.
const JccEntry* jcc_entry(std::uint8_t opcode);

extern const std::array<std::string_view, 8> REGISTER_NAMES_8;
extern const std::array<std::string_view, 8> REGISTER_NAMES_16;
extern const std::array<std::string_view, 4> REGISTER_NAMES_SEG;
extern const std::array<std::string_view, 8> SHIFT_MNEMONICS;

}  // namespace zx
