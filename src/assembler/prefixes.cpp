// Repeat and segment-override prefixes.
#include "assembler/assembler.h"
#include "assembler/names.h"
#include "assembler/text_util.h"

namespace zx {

using namespace asmtext;

namespace {

std::uint8_t override_byte(std::string_view two) {
  const std::string u = upper(two);
  if (u == "CS") return 0x2E;
  if (u == "DS") return 0x3E;
  if (u == "ES") return 0x26;
  if (u == "SS") return 0x36;
  return 0;
}

}  // namespace

bool Assembler::emit_REP_prefix(std::string_view w) {
  const AsmWord* word = find_asm_word(w);
  if (word == nullptr || word->encoding != WordEncoding::Repeat) return false;
  emit_code(word->bytes, word->byte_count);
  return true;
}

std::string Assembler::get_segment_prefix_name(std::string_view op) {
  std::string s;
  for (char c : op)
    if (c != ' ') s += c;
  if (s.size() < 3 || s[2] != ':') return {};
  return override_byte(s.substr(0, 2)) ? upper(s.substr(0, 2)) : std::string();
}

bool Assembler::emit_segment_prefix(std::string_view op) {
  const std::string name = get_segment_prefix_name(strip_size_words(op));
  if (name.empty()) return false;
  emit_code({override_byte(name)});
  return true;
}

std::string Assembler::compile_SEGMENT_PREFIX(const std::string& line) {
  if (line.find(':') == std::string::npos) {
    segment_prefix_cut = false;
    return line;
  }
  segment_prefix_cut = true;
  for (std::string_view p : {"cs:", "ds:", "es:", "ss:"})
    if (istarts(line, p)) {
      emit_code({override_byte(p.substr(0, 2))});
      return trim(line.substr(3));
    }
  for (std::string_view p : {" cs:", " ds:", " es:", " ss:"}) {
    const auto at = ifind(line, p);
    if (at == std::string::npos) continue;
    emit_code({override_byte(p.substr(1, 2))});
    return trim(line.substr(0, at) + "  " + line.substr(at + 4));
  }
  for (std::string_view p : {".cs:", ".ds:", ".es:", ".ss:"}) {
    const auto at = ifind(line, p);
    if (at == std::string::npos) continue;
    emit_code({override_byte(p.substr(1, 2))});
    return trim(line.substr(0, at + 1) + "  " + line.substr(at + 4));
  }
  segment_prefix_cut = false;
  return line;
}

std::string Assembler::bracket_prefixed_operand(const std::string& before, const std::string& after) {
  if (after.size() >= before.size() || after.find('[') != std::string::npos || after.find(']') != std::string::npos)
    return after;
  const auto s = before.find(' ');
  const auto c = before.find(',');
  if (s == std::string::npos) return after;
  if (c == std::string::npos) return bracket_single_operand(before, after, s);
  if (c < s) return after;
  const std::string a1 = trim(before.substr(s + 1, c - s - 1));
  const std::string b1 = trim(before.substr(c + 1));
  // The mnemonic part of the line after: a colon before its first blank lets
  // the blanks after it belong to the mnemonic part.
  std::size_t s2 = after.find(' ');
  if (s2 == std::string::npos) return after;
  const auto colon = after.find(':');
  if (colon != std::string::npos && colon < s2) {
    std::size_t k = colon + 1;
    while (k < after.size() && after[k] == ' ') ++k;
    s2 = after.find(' ', k);
    if (s2 == std::string::npos) return after;
  }
  const auto c2 = after.find(',', s2);
  if (c2 == std::string::npos) return after;
  const std::string mnem = after.substr(0, s2);
  const std::string a2 = trim(after.substr(s2 + 1, c2 - s2 - 1));
  const std::string b2 = trim(after.substr(c2 + 1));
  if (a2.size() != a1.size()) return mnem + " [" + a2 + "]," + b2;
  if (b2.size() != b1.size()) return mnem + " " + a2 + ", [" + b2 + "]";
  return after;
}

std::string Assembler::bracket_single_operand(const std::string& before, const std::string& after,
                                              std::size_t first_blank) {
  const std::string op1 = trim(before.substr(first_blank));
  const auto s = after.find(' ');
  if (s == std::string::npos) return after;
  const std::string mnem = trim(after.substr(0, s));
  const std::string op2 = trim(after.substr(s));
  if (op1.size() == op2.size()) return after;
  return mnem + " [" + op2 + "]";
}

}  // namespace zx
