#include "assembler/equ.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>
#include <vector>

#include "assembler/assembler.h"
#include "foundation/lang.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace {

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool is_quote(char c) { return c == '\'' || c == '"'; }
bool is_break(char c) { return kBreakChars.find(c) != std::string_view::npos; }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Words that make a value an operand rather than a number: registers, size
// and distance words, and the words that only the encoders understand.
bool is_operand_word(std::string_view word) {
  static const char* const kWords[] = {"AL", "AH", "BL", "BH", "CL", "CH", "DL", "DH", "AX", "BX", "CX",
                                       "DX", "SI", "DI", "BP", "SP", "CS", "DS", "ES", "SS", "IP", "BYTE",
                                       "WORD", "DWORD", "PTR", "SHORT", "NEAR", "FAR", "OFFSET", "DUP"};
  for (const char* w : kWords)
    if (equal_nocase(word, w)) return true;
  return false;
}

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

bool is_reserved_name(std::string_view name) {
  static const char* const kReserved[] = {"AH", "AL", "BH", "BL", "DH", "DL", "CH", "CL", "SI", "DI", "AX",
                                          "BX", "CX", "DX", "CS", "IP", "SS", "SP", "BP", "DS", "ES"};
  for (const char* r : kReserved)
    if (equal_nocase(name, r)) return true;
  return false;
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

struct EquRow {
  std::string name;
  std::string value;
};

// The words of `text` as find_word sees them (outside quotes, upper case).
void collect_words(std::string_view text, std::vector<std::string>& words) {
  words.clear();
  std::string token;
  char quote = 0;
  for (const char c : text) {
    if (quote == 0) {
      if (kBreakChars.find(c) != std::string_view::npos) {
        if (!token.empty()) words.push_back(std::move(token));
        token.clear();
      } else {
        token += upper(c);
      }
    }
    if (is_quote(c)) {
      if (quote == 0)
        quote = c;
      else if (quote == c)
        quote = 0;
    }
  }
  if (quote == 0 && !token.empty()) words.push_back(std::move(token));
}

}  // namespace

// The equate rows with an index from the upper-case name to the rows of that
// name, so that a line is tested only against the equates whose names it holds.
struct EquIndex {
  std::size_t source_rows = 0;
  std::string first_row, last_row;
  std::vector<EquRow> rows;
  std::unordered_map<std::string, std::vector<std::size_t>> by_name;

  bool matches(const std::vector<std::string>& lst) const {
    return lst.size() == source_rows && (lst.empty() || (lst.front() == first_row && lst.back() == last_row));
  }
  static std::shared_ptr<EquIndex> build(const std::vector<std::string>& lst) {
    auto x = std::make_shared<EquIndex>();
    x->source_rows = lst.size();
    if (!lst.empty()) x->first_row = lst.front(), x->last_row = lst.back();
    for (const std::string& row : lst) {
      const std::size_t blank = row.find(' ');
      if (blank == std::string::npos) break;  // a row without a blank ends the table
      x->rows.push_back({row.substr(0, blank), row.substr(blank + 1)});
      x->by_name[to_upper(x->rows.back().name)].push_back(x->rows.size() - 1);
    }
    return x;
  }
};

namespace {

class EquExpander {
 public:
  EquExpander(Assembler& a, std::int32_t line_index) : a_(a), line_index_(line_index) {
    auto& index = a.directives.equ_index;
    if (!index || !index->matches(a.lst_EQU)) index = EquIndex::build(a.lst_EQU);
    index_ = index;
  }

  // Row by row in table order, as a scan of every row would, but only over
  // the rows whose names stand among the words of the text.
  std::string expand(std::string text, int depth) {
    const std::vector<EquRow>& rows = index_->rows;
    std::vector<std::size_t> candidates = candidates_of(text);
    bool every_row = false;  // a value with quotes may uncover words: test every row from there on
    std::size_t next = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!every_row) {
        while (next < candidates.size() && candidates[next] < i) ++next;
        if (next == candidates.size()) break;
        i = candidates[next];
      }
      const EquRow& row = rows[i];
      if (failed_) return "";
      if (row.name.empty() || !has_whole_word(text, row.name)) continue;
      if (depth > kMaxEquDepth || in_progress(row.name)) {
        fail(cMT("recursion is over 100 for EQU definition."));
        return "";
      }
      stack_.push_back(&row);
      const std::string value = expand(row.value, depth + 1);
      stack_.pop_back();
      if (failed_) return "";
      replace_whole_words(text, row.name, value);
      if (value.find_first_of("'\"") != std::string::npos) every_row = true;
      if (text.size() > kMaxEquLineLength) {
        fail(cMT("the macro expansion exceeds the maximum line length for EQU"));
        return "";
      }
      if (!a_.bCOMPILING) {
        failed_ = true;
        return "";
      }
    }
    return text;
  }

 private:
  std::vector<std::size_t> candidates_of(std::string_view text) {
    std::vector<std::size_t> out;
    collect_words(text, words_);
    for (const std::string& w : words_) {
      const auto it = index_->by_name.find(w);
      if (it != index_->by_name.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  bool in_progress(const std::string& name) const {
    for (const EquRow* r : stack_)
      if (equal_nocase(r->name, name)) return true;
    return false;
  }
  void fail(const std::string& message) {
    failed_ = true;
    a_.addErr(line_index_, message, "");
  }

  Assembler& a_;
  std::int32_t line_index_;
  std::shared_ptr<EquIndex> index_;
  std::vector<const EquRow*> stack_;
  std::vector<std::string> words_;
  bool failed_ = false;
};

}  // namespace

std::size_t ifind(std::string_view text, std::string_view what, std::size_t from) {
  if (what.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (what.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && upper(text[i + k]) == upper(what[k])) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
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
  char quote = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (quote != 0) {
      out += c;
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (is_quote(c)) {
      quote = c;
      out += c;
      ++i;
      continue;
    }
    if (is_break(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_break(text[end])) ++end;
    const std::string_view token(text.data() + i, end - i);
    if (equal_nocase(token, word)) {
      out += with;
      ++count;
    } else {
      out += token;
    }
    i = end;
  }
  if (count > 0) text = std::move(out);
  return count;
}

bool has_whole_word(std::string_view text, std::string_view word) { return !word.empty() && find_word(text, word) > 0; }

std::string strip_comment(std::string_view text) {
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (c == ';') {
      return std::string(text.substr(0, i));
    }
  }
  return std::string(text);
}

std::string replace_LABEL_WHATEVER(std::string_view line) {
  if (ifind(line, " LABEL ") == std::string_view::npos) return std::string(line);
  for (char c : line)
    if (is_quote(c)) return std::string(line);
  const std::string trimmed = trim_blanks(line);
  const std::size_t blank = trimmed.find(' ');
  if (blank == std::string::npos || blank == 0) return std::string(line);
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

void define_EQU(Assembler& a, std::string_view line, std::int32_t line_index) {
  const std::string name = get_field(line, 0, " ", false);
  std::string padded(line);
  padded += ' ';
  const std::size_t at = ifind(padded, " EQU ");
  std::string value = at == std::string::npos ? std::string() : trim_blanks(std::string_view(padded).substr(at + 5));
  std::string error;
  if (!name.empty() && name[0] >= '0' && name[0] <= '9')
    error = cMT("EQU cannot start with a number.");
  else if (equal_nocase(value, name))
    error = cMT("recursive definition is not allowed for EQU:") + " " + value;
  else if (is_reserved_name(name))
    error = cMT("reserved keyword cannot be redefined:") + " " + name;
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
  return expander.expand(std::string(text), depth);
}

void build_EQU_Table(Assembler& a, std::int32_t& location_label_count) {
  a.lst_EQU.clear();
  for (std::size_t i = 0; i < a.lst_Source.size(); ++i) {
    std::string text = replace_EQUAL_with_EQU(a.lst_Source[i]);
    if (to_upper(get_word_quoted(text, 1, " ")) != "EQU") {
      const std::string up = to_upper(text);
      if (up == "END" || up.rfind("END ", 0) == 0) break;
      continue;
    }
    std::string new_line;
    const std::size_t dollar = text.find('$');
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
    define_EQU(a, text, static_cast<std::int32_t>(i));
    a.lst_Source[i] = new_line;
  }
}

}  // namespace zx
