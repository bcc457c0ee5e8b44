#pragma once
// The symbol file read back when a program is loaded: its VAR rows become the
// program's variables (shown and edited by the variables window), its
// SEGMENT rows are kept beside them, and both rebuild a primary symbol table
// so that expressions typed into the tool windows know the program's names.
//
// The file is outside input: every row is checked on its own and a row that
// does not fit (too few columns, a size that is no 16-bit number, an offset of
// more than eight hex digits, an over-long line, rows past the cap) is passed
// over; the rows before and after it still load.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"

namespace zx {

// One variable of the loaded program. The number system (0 hex, 1 binary,
// 2 octal, 3 signed, 4 unsigned, 5 ascii) and the element count are the
// variables window's settings: a reload keeps them per row index.
struct VarRow {
  std::string name;
  std::int32_t offset = 0;
  std::int16_t size = 1;  // bytes: 1 or 2 from the file; the window may set 4, 8 or 10
  std::string segment;
  std::int16_t numSystem = 0;
  std::int16_t elements = 1;
};

// Rows 0 .. count - 1 are in use. vST_VAR only ever grows, so rows past the
// count keep the settings of an earlier load.
struct ProgramSymbols {
  std::vector<VarRow> vST_VAR;
  std::int32_t vST_VAR_COUNT = 0;
  std::vector<SymbolRecord> vST_SEG;
  std::int32_t vST_SEG_COUNT = 0;
};

// Rows of either kind a file may bring; further rows are passed over.
inline constexpr std::int32_t kMaxSymbolFileRows = 65536;
// Longest line read as a row (a longer one is passed over whole).
inline constexpr std::size_t kMaxSymbolFileLine = 4096;

// One line of a symbol file: stored as a VAR or SEGMENT row (true) or passed over.
bool add_to_vST_if_VAR_or_SEG(ProgramSymbols& rows, std::string_view line);

// `primary` erased, then the VAR rows in use, then the SEGMENT rows in use.
void rebuild_symbols_from_file(const ProgramSymbols& rows, SymbolTable& primary);

// Reads program_path + ".symbol.txt", else program_path + "_.symbol.txt",
// and rebuilds `primary`. The row counts start at 0; false when neither file
// exists (then `primary` is left as it was) or the file cannot be read to its
// end (then `primary` is not rebuilt).
bool load_SYMBOL_TABLE_from_FILE(ProgramSymbols& rows, SymbolTable& primary, const std::string& program_path);

}  // namespace zx
