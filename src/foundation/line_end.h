#pragma once
// Where a line of source text ends: at CR LF, at LF, or at a CR that no LF follows. The editor,
// the compile and the INCLUDE reader all cut text into lines by this one rule, so a file with
// mixed ends is assembled as the lines the editor shows, and line numbers agree everywhere.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zx {

enum class LineEnd : std::uint8_t { None, CrLf, Lf, Cr };

// The line end that starts at text[at]; None when that character ends no line (or `at` is past
// the text).
constexpr LineEnd line_end_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return LineEnd::None;
  if (text[at] == '\n') return LineEnd::Lf;
  if (text[at] != '\r') return LineEnd::None;
  return at + 1 < text.size() && text[at + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
}

// The bytes of an end: "\r\n", "\n" or "\r"; empty for None.
constexpr std::string_view line_end_bytes(LineEnd end) {
  switch (end) {
    case LineEnd::CrLf:
      return "\r\n";
    case LineEnd::Lf:
      return "\n";
    case LineEnd::Cr:
      return "\r";
    case LineEnd::None:
      break;
  }
  return {};
}

// The number of line ends in `text` (CR LF counted once): its lines are one more.
constexpr std::size_t count_line_ends(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++n;
    } else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
      ++n;
    }
  }
  return n;
}

// Calls each(line, end) for every line of `text` in order, without its end. The last line has the
// end None: it is empty when the text ends with a line end, and the empty text is one empty line.
template <class Each>
void for_each_line(std::string_view text, Each&& each) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const LineEnd end = line_end_at(text, i);
    if (end == LineEnd::None) {
      ++i;
      continue;
    }
    each(text.substr(start, i - start), end);
    i += line_end_bytes(end).size();
    start = i;
  }
  each(text.substr(start), LineEnd::None);
}

}  // namespace zx
