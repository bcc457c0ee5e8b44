#pragma once
// A small shared symbol fixture for the line tests: BVAR (byte, 0102h),
// WVAR (word, 0200h), L (label, 000Ah), FAR_L (label, 00C8h), ZERO_L (label,
// 0000h), NEARP and FARP (procedures, 0060h / 0050h), DATA (segment,
// paragraph 0010h). Every line is assembled at offset 0 of a fresh pass.
#include <string>
#include <vector>

#include "assembler/assembler.h"

namespace zx::testing_asm {

inline void add_fixture_symbols(Assembler& a) {
  a.clear_primary_symbols();
  a.add_primary_symbol("DATA", 0x10, kSizeSegment, "SEGMENT", "(ITSELF)");
  a.add_primary_symbol("BVAR", 0x102, kSizeByte, "VAR", "DATA");
  a.add_primary_symbol("WVAR", 0x200, kSizeWord, "VAR", "DATA");
  a.add_primary_symbol("L", 0x0A, kSizeLabel, "LABEL", "DATA");
  a.add_primary_symbol("FAR_L", 0xC8, kSizeLabel, "LABEL", "DATA");
  a.add_primary_symbol("ZERO_L", 0, kSizeLabel, "LABEL", "DATA");
  a.add_primary_symbol("NEARP", 0x60, kSizeLabel, "NEAR", "DATA");
  a.add_primary_symbol("FARP", 0x50, kSizeLabel, "FAR", "DATA");
  a.segment_names = {"DATA"};
  a.set_labels_placed(true);
}

inline std::string hex_bytes(const std::vector<std::uint8_t>& v) {
  static constexpr char d[] = "0123456789ABCDEF";
  std::string s;
  for (auto b : v) {
    if (!s.empty()) s += ' ';
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// Assembles one line: "bytes" or, when errors were reported, "bytes | error / error".
// `radix`: the .RADIX in force (0 none).
inline std::string assemble_line(Assembler& a, const std::string& line, int radix = 0) {
  a.reset_for_pass();
  a.current_radix = static_cast<std::int16_t>(radix);
  a.report.lstErr_BUFFER.clear();
  a.report.last_error_line.clear();
  a.bCOMPILING = true;
  a.overflow_flag = false;
  std::string text = line;
  a.dispatch_line(text);
  a.report_unevaluated(0, text);
  std::string out = hex_bytes(a.output());
  if (!a.report.lstErr_BUFFER.empty()) {
    out += out.empty() ? "|" : " |";
    for (std::size_t i = 0; i < a.report.lstErr_BUFFER.size(); ++i) {
      std::string e = a.report.lstErr_BUFFER[i];
      e = e.substr(e.find(") ") + 2);
      out += (i ? " / " : " ") + e;
    }
  }
  return out;
}

inline std::string test_name(const std::string& line) {
  std::string n;
  for (char c : line) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) n += c;
    else if (c == ' ' || c == ',') n += '_';
    else if (c == '[') n += "_m";
    else if (c == '+') n += "_p";
    else if (c == '-') n += "_n";
    else if (c == '$') n += "_d";
    else if (c == ':') n += "_c";
    else if (c == '\'') n += "_q";
  }
  return n.empty() ? "empty" : n;
}

}  // namespace zx::testing_asm
