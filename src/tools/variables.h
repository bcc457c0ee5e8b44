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

#include "cpu/machine.h"

namespace zx::tools {

struct VarRow {
  std::string name;
  int32_t offset = 0;
  int16_t size = 1;
  std::string segment;
  int16_t numSystem = 0;  // 0 hex, 1 bin, 2 octal, 3 signed, 4 unsigned, 5 ascii
  int16_t elements = 1;
};

struct SegRow {
  std::string name;
  int32_t offset = 0;  // the segment's paragraph
  int16_t size = 0;
  std::string segment;
};

class ProgramVariables {
 public:
  // Reads F + ".symbol.txt", else F + "_.symbol.txt". False (and no rows) when neither exists.
  bool load_SYMBOL_TABLE_from_FILE(const std::string& programPath);
  // One line of a symbol file: a VAR or SEGMENT row, or ignored.
  void add_to_vST_if_VAR_or_SEG(std::string_view line);

  std::vector<VarRow> vST_VAR;  // rows in use: vST_VAR_COUNT (the rest keep their settings)
  int vST_VAR_COUNT = 0;
  std::vector<SegRow> vST_SEG;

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
