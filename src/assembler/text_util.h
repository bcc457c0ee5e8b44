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

inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

// Position of `needle` in `text` without regard to case; npos when absent.
inline std::size_t ifind(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool ok = true;
    for (std::size_t k = 0; k < needle.size() && ok; ++k) ok = up(text[i + k]) == up(needle[k]);
    if (ok) return i;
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

// The operand fields of a line: the text after the mnemonic split at the
// first ",": field 0 and field 1, blanks trimmed; a missing field is kNoWord.
struct TwoOperands {
  std::string a;
  std::string b;
  bool missing() const { return a == kNoWord || b == kNoWord; }
};

}  // namespace zx::asmtext
