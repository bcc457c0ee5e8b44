// The symbol file: the primary symbol table written beside the output file.
#include "assembler/symbol_file.h"

#include <ctime>
#include <filesystem>

#include "assembler/assembler.h"
#include "assembler/text_util.h"
#include "foundation/lang.h"
#include "platform/file_save.h"

namespace zx {

namespace {

// Version text of the banner: major "." minor revision (0.1.0 gives 0.10).
constexpr int kVersionMajor = 0, kVersionMinor = 1, kVersionRevision = 0;

// Pads s with blanks on the right to width w; a longer value is kept whole, so a long name pushes
// the later tab-separated columns right instead of being cut.
std::string fill(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

const std::string kRule(99, '=');



}  // namespace

SymbolFileText::SymbolFileText(const Assembler&, const std::string& file_stem, const std::string& date_time)
    : date_time_(date_time) {
  const std::string version = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                              std::to_string(kVersionRevision);
  line("< THE SYMBOL TABLE >  " + file_stem + "  --  Zentrix assembler version: " + version + " ");
  line(kRule);
  line(fill("Name", 25) + "\t" + fill("Offset", 10) + "\t" + fill("Size", 10) + "\t" + fill("Type", 10) + "\t" +
       fill("Segment", 10));
  line(kRule);
}

// Every line of the file ends with CR LF, the closing blank line included.
void SymbolFileText::line(const std::string& s) { out_ += s + "\r\n"; }

// Each symbol row takes one line of budget; when the budget runs out, row_ keeps the place and the
// next call resumes there. The closing rule, date and end mark follow only after the last row, and
// ended_ makes later calls return Done without adding them twice.
Walk SymbolFileText::advance(const Assembler& a, std::size_t& budget) {
  if (ended_) return Walk::Done;
  const auto& rows = a.primary_symbol_table.rows();
  for (; row_ < rows.size(); ++row_) {
    if (!take_line(budget)) return Walk::More;
    const auto& r = rows[row_];
    line(fill(r.name, 25) + "\t" + fill(asmtext::hex_at_least(r.offset, 5), 10) + "\t" + fill(std::to_string(r.size), 10) +
         "\t" + fill(r.type, 10) + "\t" + fill(r.segment, 10));
  }
  line(kRule);
  line(date_time_);
  line("< END >");
  line(" ");
  ended_ = true;
  return Walk::Done;
}

// With the kAllLines budget, the one advance call writes the whole table at once rather than in
// units.
std::string Assembler::symbol_file_text(const std::string& file_stem, const std::string& date_time) const {
  SymbolFileText text(*this, file_stem, date_time);
  std::size_t budget = kAllLines;
  text.advance(*this, budget);
  return text.take();
}

// The suffix is appended, not swapped for the extension: "out.bin" gives "out.bin.symbol.txt".
std::filesystem::path symbol_file_path(const std::string& output_path) { return output_path + ".symbol.txt"; }

void report_symbol_file_saved(Assembler& a, const std::filesystem::path& p) {
  a.addStatus(cMT("Symbol table is saved:") + " \"" + p.filename().string() + "\"");
}

// A non-empty result from write_whole_file counts as a failed write; the status line is added only
// after a write that succeeds.
bool write_symbol_text(Assembler& a, const std::filesystem::path& p, const std::string& text) {
  if (!host::write_whole_file(p.c_str(), text).empty()) return false;
  report_symbol_file_saved(a, p);
  return true;
}

bool Assembler::save_SYMBOL_TABLE_to_FILE(const std::string& output_path, bool /*header_flag*/) {
  const std::filesystem::path p = symbol_file_path(output_path);
  // The banner names the stem of the symbol file's path, so "out.bin" shows as "out.bin.symbol".
  return write_symbol_text(*this, p, symbol_file_text(p.stem().string(), asmtext::file_stamp_now()));
}

}  // namespace zx
