// The symbol file: the primary symbol table written beside the output file.
#include <ctime>
#include <filesystem>
#include <fstream>

#include "assembler/assembler.h"
#include "foundation/lang.h"

namespace zx {

namespace {

// Version text of the banner: major "." minor revision (0.1.0 gives 0.10).
constexpr int kVersionMajor = 0, kVersionMinor = 1, kVersionRevision = 0;

std::string fill(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

std::string hex5(std::int32_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  auto u = static_cast<std::uint32_t>(v);
  std::string s;
  do {
    s.insert(s.begin(), digits[u & 15]);
    u >>= 4;
  } while (u != 0);
  return s.size() < 5 ? std::string(5 - s.size(), '0') + s : s;
}

std::string now_text() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[32], time[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::strftime(time, sizeof time, "%H:%M:%S", &tm);
  return "[ " + std::string(date) + "  --  " + time + " ] ";
}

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
    line(fill(r.name, 25) + "\t" + fill(hex5(r.offset), 10) + "\t" + fill(std::to_string(r.size), 10) + "\t" +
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
  const std::string text = symbol_file_text(p.stem().string(), now_text());
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!f) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  addStatus(cMT("Symbol table is saved:") + " \"" + p.filename().string() + "\"");
  return true;
}

}  // namespace zx
