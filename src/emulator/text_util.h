// Small text helpers of the emulator front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx::emu {

inline std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

inline std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

inline std::string trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  return std::string(s.substr(a, b - a));
}

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && upper(s.substr(s.size() - suffix.size())) == upper(suffix);
}

inline bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && upper(s.substr(0, prefix.size())) == upper(prefix);
}

// The value of the hexadecimal digits that begin the text (0 when none); nullopt when it
// exceeds `max`.
inline std::optional<uint32_t> leadingHex(std::string_view s, uint32_t max) {
  uint64_t v = 0;
  for (char c : s) {
    const int d = hexDigit(c);
    if (d < 0) break;
    v = v * 16 + static_cast<uint64_t>(d);
    if (v > max) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

// Exactly 1..4 hexadecimal digits and nothing else.
inline std::optional<uint16_t> hex16(std::string_view s) {
  if (s.empty() || s.size() > 4) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    const int d = hexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<uint16_t>(v);
}

// "SEG:OFF" (the colon not first) or one value, each part 1..4 hexadecimal digits after
// trimming; the linear address.
inline std::optional<int32_t> segOffOrLinear(std::string_view text) {
  const std::string t = trim(text);
  const auto colon = t.find(':');
  if (colon != std::string::npos && colon > 0) {
    const auto seg = hex16(trim(t.substr(0, colon)));
    const auto off = hex16(trim(t.substr(colon + 1)));
    if (!seg || !off) return std::nullopt;
    return static_cast<int32_t>(*seg) * 16 + *off;
  }
  const auto v = hex16(t);
  if (!v) return std::nullopt;
  return static_cast<int32_t>(*v);
}

}  // namespace zx::emu
