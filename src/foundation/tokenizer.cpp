/*
 * Splits texts into words and fields without regard to case, with optional quoting. WordWalker
 * walks a text once and hands out successive words on each next call; get_word and get_word_quoted
 * start a fresh walker and call next n + 1 times. get_field splits the whole text once into a
 * static cache, which later calls with `reuse` set read without splitting again. find_word finds a
 * whole word, bounded by the break characters, outside quotes.
 */
#include "foundation/tokenizer.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace zx {

namespace {

// ASCII only, independent of locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }


bool is_quote(char c) { return c == '\'' || c == '"'; }

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Case-insensitive search of `what` in `text` from `from`.
std::size_t find_nocase(std::string_view text, std::string_view what, std::size_t from = 0) {
  // An empty `what` never matches.
  if (what.empty() || what.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i)
    if (equal_nocase(text.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}

std::string word_walk(std::string_view text, std::int32_t n, std::string_view delimiters, bool quoted) {
  if (n < 0) return kNoWord;
  WordWalker walker(text, delimiters, quoted);
  std::string_view word;
  // n + 1 calls: after the last one, `word` holds word n.
  for (std::int32_t i = 0; i <= n; ++i)
    if (!walker.next(word)) return kNoWord;
  return std::string(word);
}

std::vector<std::string>& field_cache() {
  // A single cache serves every get_field call in the process: a reuse call reads whatever the
  // last non-reuse call split.
  static std::vector<std::string> cache;
  return cache;
}

}  // namespace

WordWalker::WordWalker(std::string_view text, std::string_view delimiters, bool quoted)
    : text_(text), quoted_(quoted), any_delimiter_(!delimiters.empty()) {
  // A letter in the set stands for both its cases. Callers pass a few sets
  // again and again: the last one's table is kept.
  struct Last {
    std::string delimiters;
    std::uint64_t set[4] = {};
    bool made = false;
  };
  // thread_local gives each thread its own table; it is rebuilt only when the delimiter text
  // differs from the last one.
  thread_local Last last;
  if (!last.made || last.delimiters != delimiters) {
    last.delimiters.assign(delimiters);
    std::fill(std::begin(last.set), std::end(last.set), 0);
    for (const char d : delimiters)
      for (const char c : {d, lower(d), upper(d)}) {
        const auto u = static_cast<unsigned char>(c);
        // A 256-bit set kept in four 64-bit words: u >> 6 picks the word and u & 63 picks the bit,
        // so "," (44) is bit 44 of word 0.
        last.set[u >> 6] |= 1ull << (u & 63);
      }
    last.made = true;
  }
  // The walker copies the table, so a later walker with another set can rebuild the cache without
  // changing this one.
  std::copy(std::begin(last.set), std::end(last.set), set_);
  while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  begin_ = pos_;
}

bool WordWalker::next(std::string_view& word) {
  // One walk over the text: word n is what the walk holds at the first
  // delimiter it meets while n words have begun, or at the text's end.
  const std::int32_t n = next_++;
  for (; pos_ < text_.size(); ++pos_) {
    const char c = text_[pos_];
    const auto u = static_cast<unsigned char>(c);
    // CR and LF always delimit; inside an open quote nothing delimits.
    const bool delimiter = quote_ == 0 && (c == '\r' || c == '\n' || ((set_[u >> 6] >> (u & 63)) & 1) != 0);
    bool found = false;
    if (delimiter) {
      if (counter_ == n) {
        word = text_.substr(begin_, pos_ - begin_);
        found = true;
      }
      // mark_ makes the next non-delimiter start a new word, and begin_ moves past each delimiter,
      // so in "a,,b" word 1 is "b".
      mark_ = true;
      begin_ = pos_ + 1;
    } else {
      if (mark_) {
        mark_ = false;
        ++counter_;
      }
      // When the text ends on a non-delimiter, the last word ends with it.
      if (counter_ == n && pos_ + 1 == text_.size()) {
        word = text_.substr(begin_);
        found = true;
      }
    }
    // Quotes are tracked after the delimiter test, so the quote characters stay in the word, and a
    // quote of the other kind inside is literal.
    if (quoted_ && is_quote(c)) {
      if (quote_ == 0)
        quote_ = c;
      else if (quote_ == c)
        quote_ = 0;
    }
    if (found) {
      // Step past the character just handled so the next call resumes after it.
      ++pos_;
      return true;
    }
  }
  // The position after the end counts as a delimiter when the set is not
  // empty: this gives "" for word 0 of an empty or all-blank text.
  if (any_delimiter_ && counter_ == n && begin_ >= text_.size() && !mark_) {
    word = {};
    return true;
  }
  return false;
}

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
    // The cache is already cleared, so later reuse calls also give kNoWord.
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
        // The kept delimiter is the text's own, in the text's case.
        out += s.substr(at, delimiter.size());
        from = at + doubled.size();
        at = find_nocase(s, doubled, from);
      }
      out += s.substr(from);
      s = std::move(out);
    }
    // An empty or all-blank text gives no fields at all, so even n = 0 returns kNoWord.
    if (!s.empty()) {
      std::size_t from = 0;
      for (std::size_t at = find_nocase(s, delimiter); at != std::string::npos; at = find_nocase(s, delimiter, from)) {
        cache.push_back(s.substr(from, at - from));
        from = at + delimiter.size();
      }
      // The text after the last delimiter is always a field, "" when the text ends with a
      // delimiter.
      cache.push_back(s.substr(from));
    }
  }
  if (n < 0 || static_cast<std::size_t>(n) >= cache.size()) return kNoWord;
  return cache[static_cast<std::size_t>(n)];
}

bool starts_with(std::string_view text, std::string_view prefix) {
  // An empty prefix always matches.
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
    // Each TAB becomes four blanks, not the blanks up to the next tab stop.
    if (c == '\t')
      s += "    ";
    else
      s += c;
  }
  return trim_blanks(s);
}

std::int32_t find_word(std::string_view text, std::string_view word) {
  // Both sides are compared upper-cased, so case is ignored.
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
        // position goes back to 0 here and is set again at the first character of the next token.
        position = 0;
      } else {
        // 1-based column where the token starts.
        if (token.empty()) position = static_cast<std::int32_t>(i + 1);
        token += upper(c);
      }
    }
    // A quote is checked after its character is added, so quoted text, break characters included,
    // joins one token and a word inside quotes is not found on its own.
    if (is_quote(c)) {
      if (quote == 0)
        quote = c;
      else if (quote == c)
        quote = 0;
    }
  }
  // A quote left open at the end stops the last token from matching.
  if (quote == 0 && token == wanted) return position;
  return 0;
}

}  // namespace zx
