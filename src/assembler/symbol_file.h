#pragma once
// The symbol file written beside the output file after a build: the primary
// symbol table, one row per symbol (Assembler::symbol_file_text is the whole
// text).
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "assembler/work_units.h"

namespace zx {

class Assembler;

// The text in units (work_units.h): the head on construction, then one row
// per symbol, then the tail; take() once Done.
class SymbolFileText {
 public:
  SymbolFileText(const Assembler& a, const std::string& file_stem, const std::string& date_time);
  Walk advance(const Assembler& a, std::size_t& budget);
  std::string take() { return std::move(out_); }
  // The text made since the last drop, for a file written in parts (each
  // advance appends its rows; the caller writes them and drops them).
  std::string_view pending() const { return out_; }
  void drop_pending() { out_.clear(); }

 private:
  void line(const std::string& s);
  std::string out_;
  std::string date_time_;
  std::size_t row_ = 0;
  bool ended_ = false;
};

// The symbol file of an output file: output_path + ".symbol.txt".
std::filesystem::path symbol_file_path(const std::string& output_path);
// The status line of a symbol file `p` written.
void report_symbol_file_saved(Assembler& a, const std::filesystem::path& p);
// Writes `text` as the symbol file `p` and adds its status line; false, with
// no status line, when it cannot be written.
bool write_symbol_text(Assembler& a, const std::filesystem::path& p, const std::string& text);

}  // namespace zx
