#include "ide/line_ends.h"

#include <utility>

namespace zx {

EditorText decode_source(std::string_view bytes) {
  EditorText out;
  out.text.reserve(bytes.size());
  std::size_t count[4] = {};
  for_each_line(bytes, [&](std::string_view line, LineEnd end) {
    out.text += line;
    out.ends.push_back(end);
    if (end == LineEnd::None) return;
    out.text += '\n';
    ++count[static_cast<int>(end)];
  });
  const std::size_t crlf = count[static_cast<int>(LineEnd::CrLf)], lf = count[static_cast<int>(LineEnd::Lf)],
                    cr = count[static_cast<int>(LineEnd::Cr)];
  if (lf > crlf && lf >= cr)
    out.usual = LineEnd::Lf;
  else if (cr > crlf && cr > lf)
    out.usual = LineEnd::Cr;
  return out;
}

std::vector<LineEnd> ends_after(const LineEndEdit& edit, LineEnd usual) {
  const std::size_t count = edit.inserted.size();
  const bool asMany = edit.removed.size() == count;
  std::vector<LineEnd> out;
  out.reserve(count + 1);
  for (std::size_t i = 0; i < count; ++i) {
    const LineEnd own = edit.inserted[i];
    out.push_back(own != LineEnd::None ? own : asMany ? edit.removed[i] : usual);
  }
  out.push_back(edit.following);
  if (!asMany && edit.following != LineEnd::None && edit.textBefore && !edit.textAfter) {
    // The first line keeps its own end; every end after it moves down one line.
    out.insert(out.begin(), edit.removed.empty() ? edit.following : edit.removed.front());
    out.pop_back();
  }
  return out;
}

LineEnds::LineEnds(std::vector<LineEnd> ends, LineEnd usual) : ends_(std::move(ends)), usual_(usual) {
  if (ends_.empty()) ends_.push_back(LineEnd::None);
  ends_.back() = LineEnd::None;
}

namespace {

// The end written after `line` when the line before it ended in `before`. A lone CR followed at
// once by an LF would read back as one CR LF end, so an empty line after a lone CR does not end
// in LF: it ends in CR LF (an end that any line after it can follow, so that line keeps its own).
LineEnd end_apart_from(LineEnd before, std::string_view line, LineEnd end) {
  return before == LineEnd::Cr && line.empty() && end == LineEnd::Lf ? LineEnd::CrLf : end;
}

}  // namespace

std::string LineEnds::encode(std::string_view text) const {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  LineEnd before = LineEnd::None;
  std::size_t start = 0;
  for (std::size_t j = 0;; ++j) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    out += line;
    if (lf == std::string_view::npos) return out;
    LineEnd end = j < ends_.size() ? ends_[j] : LineEnd::None;
    if (end == LineEnd::None) end = usual_;
    end = end_apart_from(before, line, end);
    out += line_end_bytes(end);
    before = end;
    start = lf + 1;
  }
}

}  // namespace zx
