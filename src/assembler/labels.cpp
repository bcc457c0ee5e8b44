/*
 * Recognises label, PROC, ENDP, SEGMENT, ENDS and END lines by their text, and during a pass
 * records what they define on the Assembler state. define_PROC and define_SEGMENT set the current
 * procedure and segment names, which close_PROC and close_SEGMENT compare against and clear on a
 * match. Every name goes through report_unfit_name before a symbol row is added. The Assembler
 * members only forward to the free functions of the same name.
 */
#include "assembler/labels.h"

#include <cstdio>

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "assembler/names.h"
#include "assembler/text_util.h"
#include "foundation/lang.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace {

using asmtext::is_quote;

// True when any word of the line (blank-separated, quotes kept whole) is `word`
// (upper case; compared without regard to case). One walk over the line.
bool has_word(std::string_view line, std::string_view word) {
  std::size_t len = 0;  // characters of the current word so far
  bool match = true;    // they equal the start of `word`
  char quote = 0;
  // The quote state changes after the character is counted, so a quote belongs to its word and
  // blanks inside quotes do not end a word.
  for (const char c : line) {
    if (quote == 0 && (c == ' ' || c == '\r' || c == '\n')) {
      if (len > 0 && match && len == word.size()) return true;
      len = 0;
      match = true;
    } else {
      // Once the word grows past `word`, match stays false: "PROCS" never equals "PROC".
      if (match && (len >= word.size() || asmtext::up(c) != word[len])) match = false;
      ++len;
    }
    if (is_quote(c)) {
      if (quote == 0)
        quote = c;
      else if (quote == c)
        quote = 0;
    }
  }
  // The last word has no trailing blank, so it is checked here: "x PROC" ends with len 4 and match
  // true.
  return len > 0 && match && len == word.size();
}

// Blank-delimited field n; the tokenizer's no-such-field text counts as empty.
std::string field(std::string_view line, std::int32_t n) {
  const std::string f = asmtext::field_at(line, n, ' ');
  return f == kNoWord ? std::string() : f;
}

// Hex of the low 32 bits with no leading zeros: 0x1A0 gives "1A0", and -1 gives "FFFFFFFF".
std::string hex_no_zeros(std::int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(static_cast<std::uint32_t>(v)));
  return buf;
}

}  // namespace

bool is_LABEL_definition(std::string_view line) {
  const std::size_t colon = line.find(':');
  // A colon at position 0 has no name before it.
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (is_quote(line[i])) return false;
  // A name, or a word that no name may take (reported where it is defined).
  const std::string_view before = asmtext::trim_view(line.substr(0, colon));
  return is_name(before) || is_reserved_name(before);
}

std::string cut_LABEL_prefix(std::string_view line) {
  if (!is_LABEL_definition(line)) return std::string(line);
  return trim_blanks(line.substr(line.find(':') + 1));
}

std::string get_LABEL_prefix(std::string_view line) {
  if (!is_LABEL_definition(line)) return "";
  return trim_blanks(line.substr(0, line.find(':') + 1));
}

std::string normalize_labelled_data(std::string& line) {
  // Lines without a colon are returned unchanged.
  if (line.find(':') != std::string::npos) {
    replace_first_nocase(line, " db:", " db ");
    replace_first_nocase(line, " dw:", " dw ");
    replace_first_nocase(line, " dd:", " dd ");
    replace_first_nocase(line, " :", ":");
  }
  return line;
}

bool has_SEGMENT_PREFIX(std::string_view line) {
  if (line.find(':') == std::string_view::npos) return false;  // every form below holds one
  // All four prefixes end in "s:", so a line without it holds none of them. Only quotes before the
  // first "s:" are checked, and one there makes the line count as having no prefix.
  const std::size_t at = ifind(line, "s:");
  if (at == std::string_view::npos) return false;
  for (std::size_t i = 0; i < at; ++i)
    if (is_quote(line[i])) return false;
  // A prefix at the very start has no blank or "." before it, so it is tested apart from kForms.
  const std::string head = to_upper(line.substr(0, 3));
  if (head == "CS:" || head == "DS:" || head == "ES:" || head == "SS:") return true;
  static const char* const kForms[] = {" cs:", " ds:", " es:", " ss:", ".cs:", ".ds:", ".es:", ".ss:"};
  for (const char* f : kForms)
    if (ifind(line, f) != std::string_view::npos) return true;
  return false;
}

bool line_defines_first_word(std::string_view line) {
  static constexpr asmtext::CharSet kBlankOrColon{" :"};
  // Blanks and colons both part words here, so on "x: db 1" the second word is "db".
  const std::string_view second = asmtext::word_view(line, 1, kBlankOrColon, true);
  return is_LABEL_definition(line) || second == "=" ||
         (second != kNoWord && defines_first_word(second));
}

bool is_PROC_line(std::string_view line) { return has_word(line, "PROC"); }
bool is_ENDP_line(std::string_view line) { return has_word(line, "ENDP"); }
bool is_ENDS_line(std::string_view line) { return has_word(line, "ENDS"); }

std::string get_segment_class(std::string_view line) {
  for (std::int32_t n = 0;; ++n) {
    const std::string w = get_word_quoted(line, n, " ");
    // The loop ends when the words run out; n beyond the line's length also bounds it.
    if (w == kNoWord || static_cast<std::size_t>(n) > line.size()) return "NONE";
    const std::string up = to_upper(w);
    if (up == "STACK") return "STACK";
    // A quoted word loses its first and last characters and is then trimmed; a lone quote
    // character gives "".
    if (!up.empty() && is_quote(up[0])) return trim_blanks(up.size() >= 2 ? std::string_view(up).substr(1, up.size() - 2) : "");
  }
}

bool Assembler::is_LABEL_definition(const std::string& text) { return zx::is_LABEL_definition(text); }
bool Assembler::has_SEGMENT_PREFIX(const std::string& text) { return zx::has_SEGMENT_PREFIX(text); }
bool Assembler::is_PROC_line(const std::string& text) { return zx::is_PROC_line(text); }
bool Assembler::is_ENDP_line(const std::string& text) { return zx::is_ENDP_line(text); }
bool Assembler::is_ENDS_line(const std::string& text) { return zx::is_ENDS_line(text); }

std::string illegal_line_message(std::string_view line) {
  return cMT("illegal instruction:") + " " + std::string(line) + " " + cMT("or wrong parameters.");
}

std::string unfit_name_message(std::string_view name, std::string_view line) {
  // A free name gives "", so the caller goes on to define it.
  if (is_free_name(name)) return "";
  if (is_reserved_name(name)) return cMT("reserved keyword cannot be redefined:") + " " + std::string(name);
  return illegal_line_message(line);
}

bool report_unfit_name(Assembler& a, std::string_view name, std::string_view line, std::int32_t line_index) {
  const std::string message = unfit_name_message(name, line);
  if (message.empty()) return false;
  a.addErr(line_index, message, std::string(name));
  return true;
}

void define_symbol_here(Assembler& a, const std::string& name, std::string_view line, std::int16_t size,
                        const std::string& type) {
  // Only a name that report_unfit_name leaves unreported gets a row.
  if (!report_unfit_name(a, name, line, a.current_line_index))
    a.add_pass_symbol_here(name, size, type, a.current_segment_name);
}

void Assembler::define_LABEL(const std::string& line) {
  // Trimmed, as the first fill of the symbol table takes it: "lbl : nop" defines LBL.
  const std::string name = trim_blanks(asmtext::field_at(line, 0, ':'));
  define_symbol_here(*this, name == kNoWord ? "" : name, line, kSizeLabel, "LABEL");
}

void Assembler::define_PROC(const std::string& line) {
  Assembler& a = *this;
  std::string name = field(line, 0);
  // Both "name PROC" and "PROC name" are accepted.
  if (to_upper(name) == "PROC") name = field(line, 1);
  a.current_PROC_name = name;
  // FAR only when the line ends in " FAR"; anything else is NEAR.
  a.current_PROC_kind = ends_with(line, " FAR") ? "FAR" : "NEAR";
  define_symbol_here(a, name, line, kSizeLabel, a.current_PROC_kind);
}

void Assembler::close_PROC(const std::string& line) {
  Assembler& a = *this;
  std::string name = field(line, 0);
  // A bare ENDP closes whatever procedure is open.
  if (to_upper(name) == "ENDP") name.clear();
  // A mismatch returns before clearing, so the open procedure stays current.
  if (!name.empty() && to_upper(name) != to_upper(a.current_PROC_name)) {
    a.addErr(a.current_line_index, cMT("mismatched:") + " " + line, name);
    return;
  }
  a.current_PROC_name.clear();
  a.current_PROC_kind.clear();
}

void Assembler::define_SEGMENT(const std::string& line) {
  Assembler& a = *this;
  while (a.location() % 16 != 0) a.emit_code({0});
  std::string name = field(line, 0);
  if (to_upper(name) == "SEGMENT") {
    name = field(line, 1);
    // Each unnamed segment takes the next counter value, giving UNNAMED_SEGMENT_0, then
    // UNNAMED_SEGMENT_1.
    if (name.empty()) name = "UNNAMED_SEGMENT_" + std::to_string(a.unnamed_segment_count++);
  }
  a.current_segment_name = name;
  a.current_segment_class = get_segment_class(line);
  a.start_segment_here();
  // A segment named like a register, or by a word that is no name, still
  // opens, so that its ENDS matches; the word defines nothing.
  if (!report_unfit_name(a, name, line, a.current_line_index))
    a.add_pass_symbol(name, a.segment_base() / 16, kSizeSegment, "SEGMENT", "(ITSELF)");
}

void Assembler::close_SEGMENT(const std::string& line) {
  Assembler& a = *this;
  std::string name = field(line, 0);
  if (to_upper(name) == "ENDS") name.clear();
  if (!name.empty() && to_upper(name) != to_upper(a.current_segment_name)) {
    a.addErr(a.current_line_index, cMT("mismatched:") + " " + line, line);
    return;
  }
  // Records name, size (the offset reached, in hex) and class before the name is cleared; the
  // class is left as it was.
  a.lst_Segment_Sizes.push_back(a.current_segment_name + " " + hex_no_zeros(a.offset_in_segment()) + " " +
                                a.current_segment_class);
  a.current_segment_name.clear();
}

void set_ENTRY_POINT(Assembler& a, std::string_view line) {
  const std::string f = asmtext::field_at(line, 1, ' ');
  // No field, or only the carriage return, sets entry_point_name to "-1".
  if (f == kNoWord || f == "\r") {
    a.entry_point_name = "-1";
    return;
  }
  a.entry_point_name = f;
}

}  // namespace zx
