// Repeat and segment-override prefixes.
#include "assembler/assembler.h"
#include "assembler/names.h"
#include "assembler/text_util.h"

namespace zx {

using namespace asmtext;

namespace {

// Gives the segment-override prefix byte for a register name in any case; 0 for anything else.
std::uint8_t override_byte(std::string_view two) {
  if (iequals(two, "CS")) return 0x2E;
  if (iequals(two, "DS")) return 0x3E;
  if (iequals(two, "ES")) return 0x26;
  if (iequals(two, "SS")) return 0x36;
  return 0;
}

}  // namespace

// Returns false and emits nothing unless the word is known and has the Repeat encoding.
bool Assembler::emit_REP_prefix(std::string_view w) {
  const AsmWord* word = find_asm_word(w);
  if (word == nullptr || word->encoding != WordEncoding::Repeat) return false;
  emit_code(word->bytes, word->byte_count);
  return true;
}

bool Assembler::cut_line_override(std::string& text) {
  const std::string_view t = trim_view(text);
  if (t.size() < 3) return false;
  const std::uint8_t o = override_byte(t.substr(0, 2));
  std::size_t k = 2;
  while (k < t.size() && (t[k] == ' ' || t[k] == '\t')) ++k;
  // For "es : mov" the prefix 0x26 is emitted and text becomes "mov"; with no colon after the
  // register, nothing is cut.
  if (o == 0 || k >= t.size() || t[k] != ':') return false;
  emit_code({o});
  text = trim(t.substr(k + 1));
  return true;
}

}  // namespace zx
