#pragma once
// Small text helpers of the assembler's line routines (bytes, ASCII case rules).
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/tokenizer.h"

namespace zx::asmtext {

// Upper-case hexadecimal digits of `v` (as unsigned), padded with zeros to at
// least `digits` characters.
inline std::string hex_at_least(std::int32_t v, std::size_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  auto u = static_cast<std::uint32_t>(v);
  std::string s;
  do {
    s.insert(s.begin(), kDigits[u & 15]);
    u >>= 4;
  } while (u != 0);
  return s.size() < digits ? std::string(digits - s.size(), '0') + s : s;
}

// The local date and time as the listing and symbol files print them:
// "[ 2026-12-14  --  22:55:01 ] ".
inline std::string file_stamp_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[32], time[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::strftime(time, sizeof time, "%H:%M:%S", &tm);
  return "[ " + std::string(date) + "  --  " + time + " ] ";
}

inline char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// An apostrophe or a double quote: either opens a quoted part that only the same character closes.
inline bool is_quote(char c) { return c == '\'' || c == '"'; }

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

// Position of `needle` in `text` without regard to case; npos when absent.
inline std::size_t ifind(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (needle.size() > text.size()) return std::string_view::npos;
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  // A place is tried only where the needle's first character stands (in either case).
  const char first = up(needle[0]);
  const char first_lower = first >= 'A' && first <= 'Z' ? static_cast<char>(first + 32) : first;
  const std::size_t last = text.size() - needle.size();
  for (std::size_t i = from; i <= last; ++i) {
    if (text[i] != first && text[i] != first_lower) continue;
    std::size_t k = 1;
    while (k < needle.size() && up(text[i + k]) == up(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

inline bool icontains(std::string_view text, std::string_view needle) {
  return ifind(text, needle) != std::string_view::npos;
}

inline bool istarts(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

inline bool iends(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && iequals(text.substr(text.size() - suffix.size()), suffix);
}

inline std::string trim(std::string_view text) { return trim_blanks(text); }
inline std::string upper(std::string_view text) { return to_upper(text); }

// Removes the first occurrence of `needle` (without regard to case).
inline std::string iremove_first(std::string_view text, std::string_view needle) {
  const auto p = ifind(text, needle);
  if (p == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, p)) + std::string(text.substr(p + needle.size()));
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A hexadecimal number written without its leading zero: FFh, Ch.
inline bool is_unprefixed_hex(std::string_view w) {
  if (w.size() < 2 || (w.back() != 'h' && w.back() != 'H') || is_digit(w[0])) return false;
  for (const char c : w.substr(0, w.size() - 1))
    if (!is_digit(c) && !(up(c) >= 'A' && up(c) <= 'F')) return false;
  return true;
}

// Non-empty tokens of `text` between characters of `delims` (CR and LF always split).
inline std::vector<std::string> tokens(std::string_view text, std::string_view delims) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text) {
    if (delims.find(c) != std::string_view::npos || c == '\r' || c == '\n') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// The fields of a list of operands or data items: the texts between commas
// outside quoted characters, and inside parentheses (a DUP list) the texts
// between the parentheses and the commas. `filled` counts the fields between
// commas that hold more than blanks; `blank` tells that a field holds
// nothing: a doubled, leading or trailing comma, or nothing right inside a
// parenthesis ("(,1)", "(1,)", "()"). A text without commas or parentheses
// has one field, blank or not, and is never blank here.
struct ListFields {
  int filled = 0;
  bool blank = false;
};
inline ListFields list_fields(std::string_view text) {
  ListFields f;
  bool commas = false;
  bool filled = false;  // the current field holds more than blanks
  char quote = 0;
  for (const char c : text) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == ',') {
      commas = true;
      f.filled += filled ? 1 : 0;
      f.blank = f.blank || !filled;
      filled = false;
    } else if (c == '(') {
      filled = false;  // a list in parentheses begins
    } else if (c == ')') {
      f.blank = f.blank || !filled;
      filled = true;  // the list fills the field it stands in
    } else {
      if (is_quote(c)) quote = c;
      filled = filled || c != ' ';
    }
  }
  f.filled += filled ? 1 : 0;
  f.blank = f.blank || (commas && !filled);
  return f;
}

// A set of delimiter characters tested by a table instead of a search.
struct CharSet {
  bool in[256] = {};
  constexpr explicit CharSet(std::string_view chars) {
    for (char c : chars) in[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};

inline constexpr CharSet kBreakSet{kBreakChars};

// Where a character constant that opens at `at` ends (after its closing
// quote); npos when it stays open to the end of `text`.
inline std::size_t char_const_end(std::string_view text, std::size_t at) {
  const std::size_t close = text.find(text[at], at + 1);
  return close == std::string_view::npos ? close : close + 1;
}

// `text` up to a character constant left open (which reads as nothing).
inline std::string_view before_open_char_const(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_quote(text[i])) continue;
    const std::size_t end = char_const_end(text, i);
    if (end == std::string_view::npos) return text.substr(0, i);
    i = end - 1;
  }
  return text;
}

// Whether `c` stands in `text` outside its character constants.
inline bool outside_char_consts(std::string_view text, char c) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == c) return true;
    if (!is_quote(text[i])) continue;
    const std::size_t end = char_const_end(text, i);
    if (end == std::string_view::npos) return false;
    i = end - 1;
  }
  return false;
}

// Calls `f`(word) for the non-empty words of `text` between characters of
// `set` (CR and LF always split), as tokens() gives them, without copying;
// stops early when `f` returns false.
template <typename F>
inline void for_each_word(std::string_view text, const CharSet& set, F&& f) {
  std::size_t b = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (set(c) || c == '\r' || c == '\n') {
      if (i > b && !f(text.substr(b, i - b))) return;
      b = i + 1;
    }
  }
  if (b < text.size()) f(text.substr(b));
}

// for_each_word where `chars` says that the character constants are values:
// a constant is one word, its quotes and all, and one left open ends the text.
template <typename F>
inline void for_each_value_word(std::string_view text, const CharSet& set, bool chars, F&& f) {
  if (!chars) return for_each_word(text, set, f);
  std::size_t b = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_quote(c)) {
      if (i > b && !f(text.substr(b, i - b))) return;
      const std::size_t end = char_const_end(text, i);
      if (end == std::string_view::npos || !f(text.substr(i, end - i))) return;
      b = end;
      i = end - 1;
    } else if (set(c) || c == '\r' || c == '\n') {
      if (i > b && !f(text.substr(b, i - b))) return;
      b = i + 1;
    }
  }
  if (b < text.size()) f(text.substr(b));
}

// Copies `text` to `out`, quoted strings and break characters as they are, and hands every whole
// word outside quotes to `on_word(word, out)`, which appends what stands in its place. A false
// result of `on_word` ends the scan at once and is returned.
template <class OnWord>
inline bool rewrite_words(std::string_view text, std::string& out, OnWord&& on_word) {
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
    if (is_quote(c)) quote = c;
    if (is_quote(c) || kBreakSet(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !kBreakSet(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    i = end;
    if (!on_word(word, out)) return false;
  }
  return true;
}

// Blanks trimmed at both ends, as a view into `text`.
inline std::string_view trim_view(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return text.substr(b, e - b);
}

// An upper-case copy of a text, kept on the stack when it is short.
class UpperText {
 public:
  explicit UpperText(std::string_view text) {
    if (text.size() <= sizeof buf_) {
      for (std::size_t i = 0; i < text.size(); ++i) buf_[i] = up(text[i]);
      view_ = std::string_view(buf_, text.size());
    } else {
      big_ = to_upper(text);
      view_ = big_;
    }
  }
  UpperText(const UpperText&) = delete;
  UpperText& operator=(const UpperText&) = delete;
  std::string_view view() const { return view_; }

 private:
  char buf_[120];
  std::string big_;
  std::string_view view_;
};

// Word n of `text` under a delimiter set of blanks and other characters that
// have no letter case (CR and LF split too), as get_word(text, n, delimiters)
// or, with `quoted`, get_word_quoted gives it, as a view into `text`; kNoWord
// when there is no word n. `delimiters` must not be empty.
inline std::string_view word_view(std::string_view text, int n, const CharSet& delimiters, bool quoted) {
  if (n < 0) return kNoWord;
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  int counter = 0;
  std::size_t b = pos;  // start of the current word
  bool mark = false;
  char quote = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (quote == 0 && (c == '\r' || c == '\n' || delimiters(c))) {
      if (counter == n) return text.substr(b, pos - b);
      mark = true;
      b = pos + 1;
    } else {
      if (mark) {
        mark = false;
        ++counter;
      }
      if (counter == n && pos + 1 == text.size()) return text.substr(b, pos + 1 - b);
    }
    if (quoted && is_quote(c)) {
      if (quote == 0)
        quote = c;
      else if (quote == c)
        quote = 0;
    }
  }
  // The end counts as a delimiter: word 0 of an empty or all-blank text is "".
  if (counter == n && b >= text.size() && !mark) return text.substr(text.size());
  return kNoWord;
}

// Word n of `text` between blanks (CR and LF split too), as
// get_word(text, n, " ") gives it, as a view into `text`; kNoWord when there
// is no word n.
inline std::string_view blank_word(std::string_view text, int n) {
  static constexpr CharSet kBlank{" "};
  return word_view(text, n, kBlank, false);
}

// Field n of `text` split at `delim`, as get_field(text, n, delim, false)
// gives it (leading blanks skipped, a run of delimiters counted once, an
// empty text without fields), without splitting the whole text; kNoWord when
// there is no field n.
inline std::string field_at(std::string_view text, int n, char delim) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  const std::string_view s = text.substr(start);
  if (s.empty()) return kNoWord;
  int index = 0;
  std::size_t b = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != delim) continue;
    if (index == n) return std::string(s.substr(b, i - b));
    ++index;
    while (i + 1 < s.size() && s[i + 1] == delim) ++i;
    b = i + 1;
  }
  return index == n ? std::string(s.substr(b)) : kNoWord;
}

// The operand fields of a line: the text after the mnemonic split at the
// first ",": field 0 and field 1, blanks trimmed; a missing field is kNoWord.
struct TwoOperands {
  std::string a;
  std::string b;
  bool missing() const { return a == kNoWord || b == kNoWord; }
};

}  // namespace zx::asmtext
