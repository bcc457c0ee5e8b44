// A small pull parser for the JSON of the processor test vectors: walks the text once, without
// building a document. Errors set `failed` and make every further read return neutral values.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zx::vectors {

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}

  bool failed = false;

  void ws() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
  }
  char peek() {
    ws();
    return p_ < s_.size() ? s_[p_] : '\0';
  }
  bool accept(char c) {
    if (peek() == c) {
      ++p_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!accept(c)) failed = true;
  }

  std::string string() {
    std::string out;
    if (!accept('"')) {
      failed = true;
      return out;
    }
    while (p_ < s_.size() && s_[p_] != '"') {
      if (s_[p_] == '\\' && p_ + 1 < s_.size()) {
        ++p_;
        const char e = s_[p_];
        if (e == 'u') {
          p_ += 4;  // names are ASCII; an escaped code point is kept as '?'
          out += '?';
        } else {
          out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        ++p_;
        continue;
      }
      out += s_[p_++];
    }
    if (p_ >= s_.size()) {
      failed = true;
      return out;
    }
    ++p_;
    return out;
  }

  int64_t integer() {
    ws();
    const char* begin = s_.data() + p_;
    char* end = nullptr;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin) {
      failed = true;
      return 0;
    }
    p_ += static_cast<size_t>(end - begin);
    // Skip a fraction or exponent, if any.
    while (p_ < s_.size() && (s_[p_] == '.' || s_[p_] == 'e' || s_[p_] == 'E' || s_[p_] == '+' ||
                              s_[p_] == '-' || (s_[p_] >= '0' && s_[p_] <= '9')))
      ++p_;
    return v;
  }

  // Skips any value.
  void skip() {
    const char c = peek();
    if (c == '"') {
      string();
    } else if (c == '{') {
      ++p_;
      if (accept('}')) return;
      do {
        string();
        expect(':');
        skip();
      } while (!failed && accept(','));
      expect('}');
    } else if (c == '[') {
      ++p_;
      if (accept(']')) return;
      do {
        skip();
      } while (!failed && accept(','));
      expect(']');
    } else if (c == 't' || c == 'n') {
      p_ += 4;
    } else if (c == 'f') {
      p_ += 5;
    } else {
      integer();
    }
  }

  // Iterates the members of an object: calls f(key) positioned on each value, which f must
  // consume (or skip()).
  template <class F>
  void object(F&& f) {
    expect('{');
    if (failed || accept('}')) return;
    do {
      const std::string key = string();
      expect(':');
      if (failed) return;
      f(key);
    } while (!failed && accept(','));
    expect('}');
  }

  // Iterates the elements of an array: calls f() positioned on each element.
  template <class F>
  void array(F&& f) {
    expect('[');
    if (failed || accept(']')) return;
    do {
      f();
    } while (!failed && accept(','));
    expect(']');
  }

 private:
  std::string_view s_;
  size_t p_ = 0;
};

}  // namespace zx::vectors
