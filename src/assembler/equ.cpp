#include "assembler/equ.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/labels.h"
#include "assembler/names.h"
#include "assembler/text_util.h"
#include "foundation/lang.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace {

using asmtext::iequals;
using asmtext::istarts;
using asmtext::is_quote;
using asmtext::up;

bool is_break(char c) { return asmtext::kBreakSet(c); }
using asmtext::rewrite_words;

// Words that make a value an operand rather than a number: registers, size
// and distance words, and the words that only the encoders understand.
bool is_operand_word(std::string_view word) { return is_operator_word(word) || is_register_name(word); }

// Plain arithmetic: an operator, and neither brackets, quotes, dots (w. b.)
// nor operand words.
bool needs_parentheses(std::string_view value) {
  bool has_operator = false;
  for (char c : value) {
    if (std::string_view("+-*/%^~<>&|").find(c) != std::string_view::npos) has_operator = true;
    if (c == '[' || c == ']' || c == '{' || c == '}' || c == '.' || c == ':' || is_quote(c)) return false;
  }
  if (!has_operator) return false;
  std::string word;
  for (std::size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || is_break(value[i])) {
      if (!word.empty() && is_operand_word(word)) return false;
      word.clear();
    } else {
      word += value[i];
    }
  }
  return true;
}

std::string to_hex_upper(std::uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 15u]);
    v >>= 4;
  } while (v != 0);
  return s;
}

// Substitutes the equates of one line. Each name's value is expanded once per
// table (EquList keeps the result), so a line costs its own words.
class EquExpander {
 public:
  EquExpander(Assembler& a, std::int32_t line_index) : a_(a), equ_(a.lst_EQU), line_index_(line_index) {}

  // `text` with every equate substituted, or "" after an error (reported once).
  std::string expand(std::string_view text, int depth) {
    int level = 0;
    std::string out = substitute(text, level);
    if (failed_) return "";
    // A name met at nesting depth d needs d <= kMaxEquDepth; the deepest name
    // of this text stands level - 1 below it.
    if (level > 0 && depth + level - 1 > kMaxEquDepth) {
      fail(cMT("recursion is over 100 for EQU definition."), false);
      return "";
    }
    return out;
  }

 private:
  // One scan over `text`: every whole word outside quotes that names an
  // equate is replaced by its expanded value. `level` becomes 0 when no name
  // was met, else 1 + the greatest height of the names met.
  std::string substitute(std::string_view text, int& level) {
    level = 0;
    std::string out;
    out.reserve(text.size());
    const bool whole = rewrite_words(text, out, [&](std::string_view token, std::string& o) {
      const std::int32_t row = equ_.find(token);
      if (row < 0) {
        o += token;
        return true;
      }
      const EquList::Expansion& e = expansion_of(row);
      if (failed_) return false;
      o += e.text;
      level = std::max(level, e.height + 1);
      if (o.size() > kMaxEquLineLength) {
        fail(cMT("the macro expansion exceeds the maximum line length for EQU"), true);
        return false;
      }
      if (!a_.bCOMPILING) {
        stop();
        return false;
      }
      return true;
    });
    return whole ? out : std::string();
  }

  const EquList::Expansion& expansion_of(std::int32_t row) {
    EquList::Expansion& e = equ_.expansion(row);
    using State = EquList::Expansion::State;
    if (e.state == State::Done) return e;
    if (e.state == State::Failed) {
      fail(e.error, true);
      return e;
    }
    if (e.state == State::InProgress || in_progress_ > kMaxEquDepth) {
      // A name inside its own expansion, or a chain deeper than any line may
      // nest: the same error either way, but only a cycle fails wherever the
      // name is used.
      fail(cMT("recursion is over 100 for EQU definition."), e.state == State::InProgress);
      return e;
    }
    e.state = State::InProgress;
    ++in_progress_;
    int level = 0;
    std::string text = substitute(equ_.value(row), level);
    --in_progress_;
    if (!failed_) {
      e.state = State::Done;
      e.text = std::move(text);
      e.height = level;
    } else if (!own_fault_) {
      e.state = State::Unknown;  // not the row's own fault: worked out again on its next use
    } else {
      e.state = State::Failed;
      e.error = error_;
    }
    return e;
  }

  // `own_fault`: the failure belongs to the names being expanded (a cycle, a
  // value too long), not to the depth at which this line met them.
  void fail(const std::string& message, bool own_fault) {
    if (failed_) return;
    failed_ = true;
    own_fault_ = own_fault;
    error_ = message;
    a_.addErr(line_index_, message, "");
  }
  void stop() { failed_ = true; }

  Assembler& a_;
  const EquList& equ_;
  std::int32_t line_index_;
  int in_progress_ = 0;
  bool failed_ = false;
  bool own_fault_ = false;
  std::string error_;
};

}  // namespace

std::size_t ifind(std::string_view text, std::string_view what, std::size_t from) {
  return asmtext::ifind(text, what, from);
}

bool replace_first_nocase(std::string& text, std::string_view what, std::string_view with) {
  const std::size_t at = ifind(text, what);
  if (at == std::string::npos) return false;
  text.replace(at, what.size(), with);
  return true;
}

int replace_whole_words(std::string& text, std::string_view word, std::string_view with) {
  if (word.empty()) return 0;
  std::string out;
  int count = 0;
  rewrite_words(text, out, [&](std::string_view token, std::string& o) {
    if (iequals(token, word)) {
      o += with;
      ++count;
    } else {
      o += token;
    }
    return true;
  });
  if (count > 0) text = std::move(out);
  return count;
}

std::string_view before_comment(std::string_view text) {
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (c == ';') {
      return text.substr(0, i);
    }
  }
  return text;
}

std::string strip_comment(std::string_view text) { return std::string(before_comment(text)); }

std::string replace_LABEL_WHATEVER(std::string_view line) {
  if (ifind(line, " LABEL ") == std::string_view::npos) return std::string(line);
  for (char c : line)
    if (is_quote(c)) return std::string(line);
  const std::string trimmed = trim_blanks(line);
  const std::size_t blank = trimmed.find(' ');
  if (blank == std::string::npos || blank == 0) return std::string(line);
  // "es:" would read as a segment prefix: such a line stays for the pass to report its name.
  if (is_segment_register_name(std::string_view(trimmed).substr(0, blank))) return std::string(line);
  return trimmed.substr(0, blank) + ":";
}

std::string replace_EQUAL_with_EQU(std::string_view line) {
  if (!line.empty() && line[0] == '#') return std::string(line);
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::string(line);
  const std::size_t q1 = line.find('\'');
  const std::size_t q2 = line.find('"');
  if ((q1 != std::string_view::npos && q1 < eq) || (q2 != std::string_view::npos && q2 < eq)) return std::string(line);
  // Every "=" outside quotes; a quoted value keeps its "=" characters.
  std::string out;
  char quote = 0;
  for (char c : line) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      out += c;
    } else if (is_quote(c)) {
      quote = c;
      out += c;
    } else if (c == '=') {
      out += " equ ";
    } else {
      out += c;
    }
  }
  return out;
}

void define_EQU(Assembler& a, std::string_view line, std::int32_t line_index, std::string_view written) {
  const std::string name = asmtext::field_at(line, 0, ' ');
  std::string padded(line);
  padded += ' ';
  const std::size_t at = ifind(padded, " EQU ");
  std::string value = at == std::string::npos ? std::string() : trim_blanks(std::string_view(padded).substr(at + 5));
  std::string error;
  if (!name.empty() && name[0] >= '0' && name[0] <= '9')
    error = cMT("EQU cannot start with a number.");
  else if (iequals(value, name))
    error = cMT("recursive definition is not allowed for EQU:") + " " + value;
  else
    error = unfit_name_message(name, trim_blanks(strip_comment(written.empty() ? line : written)));
  if (!error.empty()) {
    a.addErr(line_index, error, name);
    a.set_current_text_cool(cMT("error!"));
    return;
  }
  value = strip_comment(value);
  if (needs_parentheses(value)) value = "(" + value + ")";
  a.lst_EQU.push_back(name + " " + value);
}

std::string expand_EQU(Assembler& a, std::string_view text, int depth, std::int32_t line_index) {
  EquExpander expander(a, line_index);
  return expander.expand(text, depth);
}

void build_EQU_Table(Assembler& a, std::int32_t& location_label_count) {
  EquTableBuilder build;
  std::size_t budget = kAllLines;
  build.advance(a, location_label_count, budget);
}

Walk EquTableBuilder::advance(Assembler& a, std::int32_t& location_label_count, std::size_t& budget) {
  if (!begun_) {
    begun_ = true;
    a.lst_EQU.clear();
  }
  for (std::size_t& i = i_; i < a.lst_Source.size(); ++i) {
    if (!take_line(budget)) return Walk::More;
    std::string text = replace_EQUAL_with_EQU(a.lst_Source[i]);
    // Word 1 is "EQU" only where the text holds it.
    if (ifind(text, "EQU") == std::string::npos || !iequals(get_word_quoted(text, 1, " "), "EQU")) {
      if (iequals(text, "END") || istarts(text, "END ")) break;
      continue;
    }
    std::string new_line;
    // "$" in the value reads the location counter; a "$" of the name is the name's own.
    const std::size_t value_at = ifind(text + " ", " EQU ");
    const std::size_t dollar = text.find('$', value_at == std::string::npos ? 0 : value_at);
    if (dollar != std::string::npos) {
      const std::size_t q1 = text.find('\'');
      const std::size_t q2 = text.find('"');
      const bool quoted_before = (q1 != std::string::npos && q1 < dollar) || (q2 != std::string::npos && q2 < dollar);
      if (!quoted_before) {
        ++location_label_count;
        const std::string label = "_location_counter__N" + to_hex_upper(static_cast<std::uint32_t>(location_label_count)) +
                                  "_L" + to_hex_upper(static_cast<std::uint32_t>(i));
        text.replace(dollar, 1, label);
        new_line = label + ": ";
      }
    }
    define_EQU(a, text, static_cast<std::int32_t>(i), a.lst_Source[i]);
    a.lst_Source[i] = new_line;
  }
  i_ = a.lst_Source.size();
  return Walk::Done;
}

}  // namespace zx
