#pragma once
// The hash of the name tables, whose look-ups take a string_view.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zx {

// Hash of a name for the look-ups by string_view (no key copied per look-up).
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    // FNV-1a: names and operands are short, and this stays inline.
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

}  // namespace zx
