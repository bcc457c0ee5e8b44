// Interim directive handlers: just enough labels, procedures, segments and
// data definitions for the encoders' multi-pass tests. The directive files
// (labels.*, data_defs.*, source_split.*) replace each routine here by the
// full one; delete a routine from this file when its full form lands.
#include "assembler/assembler.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace {

// Splits the text at blanks and tabs, keeping quoted parts whole, and upper-cases each word; it
// stops at the first empty word or kNoWord.
std::vector<std::string> upper_words(const std::string& text) {
  std::vector<std::string> words;
  for (int i = 0;; ++i) {
    const std::string w = get_word_quoted(text, i, " \t");
    if (w == kNoWord || w.empty()) break;
    words.push_back(to_upper(w));
  }
  return words;
}

// The comparison is against upper-cased words, so `word` must be given in capitals: "PROC" matches
// "main proc far".
bool has_word(const std::string& text, std::string_view word) {
  for (const auto& w : upper_words(text))
    if (w == word) return true;
  return false;
}

// When the second word is the directive, the first word becomes a VAR at the current offset in its
// segment. Each comma field is then evaluated and written as `unit` little-endian bytes, for
// example DW 258 gives 02 01.
void define_data(Assembler& a, const std::string& text, std::string_view kind, int unit) {
  const auto words = upper_words(text);
  std::size_t pos = 0;
  const std::string up = to_upper(text);
  if (words.size() >= 2 && words[1] == kind) {
    // A DD variable is recorded with size 2, the same as a DW.
    a.add_pass_symbol(words[0], a.location_counter - a.segment_start, static_cast<std::int16_t>(unit == 4 ? 2 : unit),
                      "VAR", a.current_segment_name);
    // The search starts after the name, so "DBX DB 1" finds the directive at position 4 rather
    // than inside DBX.
    pos = up.find(kind, words[0].size());
  } else {
    pos = up.find(kind);
  }
  std::string rest = text.substr(pos + kind.size());
  std::vector<std::uint8_t> bytes;
  for (int i = 0;; ++i) {
    const std::string f = get_field(rest, i, ",", false);
    if (f == kNoWord) break;
    const std::int32_t v = a.evalExpr(trim_blanks(f), 0);
    // The flag is cleared after each value, so one bad value does not carry its overflow into the
    // next field or the next line.
    a.overflow_flag = false;
    for (int k = 0; k < unit; ++k) bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF));
  }
  a.emit_code(bytes);
}

}  // namespace

// A label is a non-empty name before the first colon, with no blank, quote, bracket or dot, that
// does not begin with a digit.
bool Assembler::is_LABEL_definition(const std::string& text) {
  const std::string t = trim_blanks(text);
  const auto colon = t.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string name = t.substr(0, colon);
  for (char c : name)
    if (c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '[' || c == '.') return false;
  return !(name[0] >= '0' && name[0] <= '9');
}

void Assembler::define_LABEL(const std::string& text) {
  const std::string t = trim_blanks(text);
  const std::string name = to_upper(trim_blanks(t.substr(0, t.find(':'))));
  add_pass_symbol(name, location_counter - segment_start, kSizeLabel, "LABEL", current_segment_name);
}

// This is a plain substring test, so the letters "CS:" anywhere in the text count as a prefix.
bool Assembler::has_SEGMENT_PREFIX(const std::string& text) {
  const std::string up = to_upper(text);
  for (std::string_view p : {"CS:", "DS:", "ES:", "SS:"})
    if (up.find(p) != std::string::npos) return true;
  return false;
}

bool Assembler::is_PROC_line(const std::string& text) { return has_word(text, "PROC"); }

void Assembler::define_PROC(const std::string& text) {
  const auto words = upper_words(text);
  current_PROC_name = words.empty() ? std::string() : words[0];
  // The kind is FAR only when FAR is the last word; anything else is NEAR.
  current_PROC_kind = (!words.empty() && words.back() == "FAR") ? "FAR" : "NEAR";
  add_pass_symbol(current_PROC_name, location_counter - segment_start, kSizeLabel, current_PROC_kind,
                  current_segment_name);
}

bool Assembler::is_ENDP_line(const std::string& text) { return has_word(text, "ENDP"); }

void Assembler::close_PROC(const std::string&) {
  current_PROC_name.clear();
  current_PROC_kind.clear();
}

void Assembler::define_SEGMENT(const std::string& text) {
  while (location_counter % 16 != 0) emit_code({0});
  const auto words = upper_words(text);
  const std::string name = words.empty() ? std::string() : words[0];
  segment_start = location_counter;
  current_segment_name = name;
  add_pass_symbol(name, location_counter / 16, kSizeSegment, "SEGMENT", "(ITSELF)");
}

bool Assembler::is_ENDS_line(const std::string& text) { return has_word(text, "ENDS"); }

void Assembler::close_SEGMENT(const std::string&) { current_segment_name.clear(); }

void Assembler::process_DB(const std::string& text) { define_data(*this, text, "DB", 1); }
void Assembler::process_DW(const std::string& text) { define_data(*this, text, "DW", 2); }
void Assembler::process_DD(const std::string& text) { define_data(*this, text, "DD", 4); }

// The text is returned unchanged.
std::string Assembler::check_long_dup_expand_if_any(const std::string& text) { return text; }

}  // namespace zx
