#include "foundation/tokenizer.h"

#include <vector>

namespace zx {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool in_set_nocase(char c, std::string_view set) {
  const char lc = lower(c);
  for (char d : set)
    if (lower(d) == lc) return true;
  return false;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Case-insensitive search of `what` in `text` from `from`.
std::size_t find_nocase(std::string_view text, std::string_view what, std::size_t from = 0) {
  if (what.empty() || what.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i)
    if (equal_nocase(text.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}

std::string word_walk(std::string_view text, std::int32_t n, std::string_view delimiters, bool quoted) {
  if (n < 0) return kNoWord;
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  std::int32_t counter = 0;
  std::string current;
  bool mark = false;
  char quote = 0;
  for (std::size_t pos = start; pos < text.size(); ++pos) {
    const char c = text[pos];
    const bool delimiter = quote == 0 && (c == '\r' || c == '\n' || in_set_nocase(c, delimiters));
    if (delimiter) {
      if (counter == n) return current;
      mark = true;
      current.clear();
    } else {
      current += c;
      if (mark) {
        mark = false;
        ++counter;
      }
      if (counter == n && pos + 1 == text.size()) return current;
    }
    if (quoted && is_quote(c)) {
      if (quote == 0)
        quote = c;
      else if (quote == c)
        quote = 0;
    }
  }
  // The position after the end counts as a delimiter when the set is not
  // empty: this gives "" for word 0 of an empty or all-blank text.
  if (!delimiters.empty() && counter == n && current.empty() && !mark) return current;
  return kNoWord;
}

std::vector<std::string>& field_cache() {
  static std::vector<std::string> cache;
  return cache;
}

}  // namespace

std::string to_upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = upper(c);
  return s;
}

std::string trim_blanks(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string get_word(std::string_view text, std::int32_t n, std::string_view delimiters) {
  return word_walk(text, n, delimiters, false);
}

std::string get_word_quoted(std::string_view text, std::int32_t n, std::string_view delimiters) {
  return word_walk(text, n, delimiters, true);
}

std::string get_field(std::string_view text, std::int32_t n, std::string_view delimiter, bool reuse) {
  auto& cache = field_cache();
  if (!reuse) {
    cache.clear();
    if (delimiter.empty()) return kNoWord;
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    std::string s(text.substr(start));
    const std::string doubled = std::string(delimiter) + std::string(delimiter);
    // Collapse doubled delimiters until none is left.
    for (std::size_t at = find_nocase(s, doubled); at != std::string::npos; at = find_nocase(s, doubled)) {
      std::string out;
      std::size_t from = 0;
      while (at != std::string::npos) {
        out += s.substr(from, at - from);
        out += s.substr(at, delimiter.size());
        from = at + doubled.size();
        at = find_nocase(s, doubled, from);
      }
      out += s.substr(from);
      s = std::move(out);
    }
    if (!s.empty()) {
      std::size_t from = 0;
      for (std::size_t at = find_nocase(s, delimiter); at != std::string::npos; at = find_nocase(s, delimiter, from)) {
        cache.push_back(s.substr(from, at - from));
        from = at + delimiter.size();
      }
      cache.push_back(s.substr(from));
    }
  }
  if (n < 0 || static_cast<std::size_t>(n) >= cache.size()) return kNoWord;
  return cache[static_cast<std::size_t>(n)];
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return prefix.size() <= text.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return suffix.size() <= text.size() && equal_nocase(text.substr(text.size() - suffix.size()), suffix);
}

bool is_around(std::string_view text, char open, char close) {
  return !text.empty() && text.front() == open && text.back() == close;
}

std::string tabs_to_spaces(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (c == '\t')
      s += "    ";
    else
      s += c;
  }
  return trim_blanks(s);
}

std::int32_t find_word(std::string_view text, std::string_view word) {
  const std::string wanted = to_upper(word);
  std::string token;
  std::int32_t position = 1;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == 0) {
      if (kBreakChars.find(c) != std::string_view::npos) {
        if (token == wanted) return position;
        token.clear();
        position = 0;
      } else {
        if (token.empty()) position = static_cast<std::int32_t>(i + 1);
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
  if (quote == 0 && token == wanted) return position;
  return 0;
}

}  // namespace zx
