// The program's variables: the VAR and SEGMENT rows of the symbol file written beside the loaded
// program, and the variables window's lines (each variable's elements read from memory in the
// chosen size and number system) with the edits that write them back.
//
// A reload keeps the number system and element count the user chose for each row index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/symbol_reader.h"
#include "cpu/machine.h"

namespace zx::tools {

// The rows of the symbol file (the assembler's reader keeps them; see assembler/symbol_reader.h).
using VarRow = zx::VarRow;

class ProgramVariables : public ProgramSymbols {
 public:
  // Reads F + ".symbol.txt", else F + "_.symbol.txt", and rebuilds primary_symbol_table from
  // its VAR and SEGMENT rows. False (and no rows in use) when neither exists.
  bool load_SYMBOL_TABLE_from_FILE(const std::string& programPath);

  // The program's names as the tool windows' expressions see them.
  SymbolTable primary_symbol_table;

  // Linear address of row i: U(S) x 16 + offset + the program's load address, S being the
  // offset of the first VAR or SEGMENT row named like the row's segment (else the segment text
  // as a number, else 0).
  int32_t address(int i, int32_t loadAddress) const;
};

// The value texts of the variables window.
std::string format_to_NumSystem_byte(uint8_t b, int numSystem);
std::string format_to_NumSystem_word(int16_t w, int numSystem);
std::string READ_format_to_NumSystem(const Machine& m, int32_t address, int numSystem, int size);

class VariablesView {
 public:
  // Rebuilds the lines ("name" TAB "values"); returns the indexes set or appended. The
  // selection moves to the last changed line; with none selected, line 0.
  std::vector<int> update_VAR_WINDOW(const Machine& m, const ProgramVariables& vars, int32_t loadAddress);
  const std::vector<std::string>& lines() const { return lines_; }
  int selected = -1;

 private:
  std::vector<std::string> lines_;
};

// The edit of variable i with the dialog's text: pieces separated by ",", quoted text as
// characters (a word takes two characters, the first in its low byte, as the ascii view shows
// them), "NULL" as 0, "FFh" as 0FFh. Writes element after element through the memory writers.
// Returns "" or the message that stopped the edit ("cannot compute the expression!", "the
// value is out of the byte range: 300"). Sizes other than 1 and 2 are not edited.
std::string editVariable(Machine& m, const ProgramVariables& vars, int i, int32_t loadAddress,
                         std::string_view text);

}  // namespace zx::tools
