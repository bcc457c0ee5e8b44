// The symbol file: the primary symbol table written beside the output file.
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

std::string fill(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }



}  // namespace

std::string Assembler::symbol_file_text(const std::string& file_stem, const std::string& date_time) const {
  const std::string rule(99, '=');
  const std::string version = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                              std::to_string(kVersionRevision);
  std::string out;
  auto line = [&](const std::string& s) { out += s + "\r\n"; };
  line("< THE SYMBOL TABLE >  " + file_stem + "  --  Zentrix assembler version: " + version + " ");
  line(rule);
  line(fill("Name", 25) + "\t" + fill("Offset", 10) + "\t" + fill("Size", 10) + "\t" + fill("Type", 10) + "\t" +
       fill("Segment", 10));
  line(rule);
  for (const auto& r : primary_symbol_table.rows())
    line(fill(r.name, 25) + "\t" + fill(asmtext::hex_at_least(r.offset, 5), 10) + "\t" + fill(std::to_string(r.size), 10) + "\t" +
         fill(r.type, 10) + "\t" + fill(r.segment, 10));
  line(rule);
  line(date_time);
  line("< END >");
  line(" ");
  return out;
}

bool Assembler::save_SYMBOL_TABLE_to_FILE(const std::string& output_path, bool /*header_flag*/) {
  namespace fs = std::filesystem;
  const fs::path p = output_path + ".symbol.txt";
  const std::string text = symbol_file_text(p.stem().string(), asmtext::file_stamp_now());
  if (!host::write_whole_file(p.c_str(), text).empty()) return false;
  addStatus(cMT("Symbol table is saved:") + " \"" + p.filename().string() + "\"");
  return true;
}

}  // namespace zx
