/*
 * Collects the values of a .binf side file from directive lines and writes that file.
 * PROCESS_BINF_DIRECTIVE fills a BinfValues entry by entry, or set_BINF_boot_defaults fills it all
 * at once. BINF_file_text then fills the gaps and lays the values out as text.
 * write_BINF_file_if_directed either writes that text or, when no directive set present, deletes
 * any stale file.
 */
#include "assembler/binf_directives.h"

#include <system_error>

#include "foundation/convert.h"
#include "foundation/tokenizer.h"
#include "platform/file_save.h"

namespace zx {

void clear_BINF(BinfValues& v) { v = BinfValues{}; }

void set_BINF_boot_defaults(BinfValues& v) {
  v.present = true;
  v.LOAD_SEGMENT = "00000";
  v.LOAD_OFFSET = "7C00";
  // Byte registers take two hex digits and word registers four.
  for (std::string* r : {&v.AL, &v.AH, &v.BL, &v.BH, &v.CL, &v.CH, &v.DL, &v.DH}) *r = "00";
  for (std::string* r : {&v.DS, &v.ES, &v.SI, &v.DI, &v.BP, &v.CS, &v.SS, &v.SP}) *r = "0000";
  v.IP = "7C00";
  v.MEM.clear();
}

void PROCESS_BINF_DIRECTIVE(BinfValues& v, std::string_view line) {
  if (line.empty()) return;
  // Drops the first character, the opening "#", without checking what it is.
  const std::string_view rest = line.substr(1);
  const std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return;
  const std::string key = to_upper(trim_blanks(rest.substr(0, eq)));
  std::string value = to_upper(trim_blanks(rest.substr(eq + 1)));
  // Strips in this order, so "#CS=0x100h#" gives "0X100H#", then "0X100H", then "0X100", then
  // "100".
  if (!value.empty() && value.back() == '#') value.pop_back();
  if (!value.empty() && value.back() == 'H') value.pop_back();
  if (value.rfind("0X", 0) == 0) value.erase(0, 2);

  struct Field {
    const char* key;
    std::string BinfValues::*field;
  };
  static const Field kFields[] = {
      {"LOAD_SEGMENT", &BinfValues::LOAD_SEGMENT}, {"LOAD_OFFSET", &BinfValues::LOAD_OFFSET},
      {"AL", &BinfValues::AL}, {"AH", &BinfValues::AH}, {"BL", &BinfValues::BL}, {"BH", &BinfValues::BH},
      {"CL", &BinfValues::CL}, {"CH", &BinfValues::CH}, {"DL", &BinfValues::DL}, {"DH", &BinfValues::DH},
      {"DS", &BinfValues::DS}, {"ES", &BinfValues::ES}, {"SI", &BinfValues::SI}, {"DI", &BinfValues::DI},
      {"BP", &BinfValues::BP}, {"CS", &BinfValues::CS}, {"IP", &BinfValues::IP}, {"SS", &BinfValues::SS},
      {"SP", &BinfValues::SP}, {"MEM", &BinfValues::MEM}};
  for (const Field& f : kFields) {
    if (key == f.key) {
      // Stores the value as text, with no check that it is valid hex.
      v.*(f.field) = value;
      v.present = true;
      return;
    }
  }
  struct Pair {
    const char* key;
    std::string BinfValues::*low;
    std::string BinfValues::*high;
  };
  static const Pair kPairs[] = {{"AX", &BinfValues::AL, &BinfValues::AH},
                                {"BX", &BinfValues::BL, &BinfValues::BH},
                                {"CX", &BinfValues::CL, &BinfValues::CH},
                                {"DX", &BinfValues::DL, &BinfValues::DH}};
  for (const Pair& p : kPairs) {
    if (key == p.key) {
      // A word register is split into its two byte entries, so the file only ever lists the 8-bit
      // halves.
      v.*(p.low) = hex_low_byte(value);
      v.*(p.high) = hex_high_byte(value);
      v.present = true;
      return;
    }
  }
  // START stores nothing and only asks for the side file.
  if (key == "START") v.present = true;
}

std::string BINF_file_text(BinfValues& v) {
  // With no segment and no offset given, the defaults are 0100:0000; a given LOAD_SEGMENT or CS
  // fills in the other.
  if (v.CS.empty() && v.LOAD_SEGMENT.empty()) v.CS = "0100";
  if (v.IP.empty() && v.LOAD_OFFSET.empty()) v.IP = "0000";
  if (v.LOAD_SEGMENT.empty()) v.LOAD_SEGMENT = v.CS;
  if (v.LOAD_OFFSET.empty()) v.LOAD_OFFSET = v.IP;
  if (v.CS.empty()) v.CS = v.LOAD_SEGMENT;
  if (v.IP.empty()) v.IP = v.LOAD_OFFSET;
  // Data, stack and extra segments that were never set follow CS.
  if (v.DS.empty()) v.DS = v.CS;
  if (v.SS.empty()) v.SS = v.CS;
  if (v.ES.empty()) v.ES = v.CS;

  std::string text;
  auto line = [&](const std::string& s) { text += s + "\r\n"; };
  line(v.LOAD_SEGMENT + " ; load to segment.");
  line(v.LOAD_OFFSET + " ; load to offset.");
  const std::pair<const char*, const std::string*> regs[] = {
      {"AL", &v.AL}, {"AH", &v.AH}, {"BL", &v.BL}, {"BH", &v.BH}, {"CL", &v.CL}, {"CH", &v.CH},
      {"DL", &v.DL}, {"DH", &v.DH}, {"DS", &v.DS}, {"ES", &v.ES}, {"SI", &v.SI}, {"DI", &v.DI},
      {"BP", &v.BP}, {"CS", &v.CS}, {"IP", &v.IP}, {"SS", &v.SS}, {"SP", &v.SP}};
  // Seventeen register lines follow the two load lines, then a blank line and MEM, making 21 in
  // all.
  for (const auto& [name, value] : regs) line(*value + " ;   " + name);
  line("");
  line("MEM=" + v.MEM);
  return text;
}

bool write_BINF_file_if_directed(BinfValues& v, const std::filesystem::path& path) {
  if (!v.present) {
    std::error_code ec;
    // The error_code overload keeps a missing file from throwing; this path always reports
    // success.
    std::filesystem::remove(path, ec);
    return true;
  }
  // An empty result from the writer counts as success.
  return host::write_whole_file(path.c_str(), BINF_file_text(v)).empty();
}

}  // namespace zx
