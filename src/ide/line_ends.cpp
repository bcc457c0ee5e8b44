#include "ide/line_ends.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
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

namespace {

std::vector<std::string_view> split_at_lf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

// Past this many elements added and removed the search for unchanged ones gives up (its memory
// grows with the square of this number).
constexpr int kMaxSearchedEdits = 1000;

// For each of the m elements of b, the element of a (of n) it is matched with in a longest
// common subsequence of the two (Myers' greedy search), or -1; nullopt past kMaxSearchedEdits
// elements added and removed.
template <class Same>
std::optional<std::vector<int>> common_subsequence(int n, int m, Same same) {
  std::vector<int> match(static_cast<std::size_t>(m), -1);
  const int max = std::min(n + m, kMaxSearchedEdits);
  const int offset = max + 1;
  std::vector<int> v(static_cast<std::size_t>(2 * max + 3), 0);
  std::vector<std::vector<int>> trace;
  for (int d = 0; d <= max; ++d) {
    trace.push_back(v);
    for (int k = -d; k <= d; k += 2) {
      const bool down = k == -d || (k != d && v[offset + k - 1] < v[offset + k + 1]);
      int x = down ? v[offset + k + 1] : v[offset + k - 1] + 1;
      int y = x - k;
      while (x < n && y < m && same(x, y)) {
        ++x;
        ++y;
      }
      v[offset + k] = x;
      if (x < n || y < m) continue;
      // Found: walk back through the steps, taking the diagonal (unchanged) runs.
      for (int e = d; e >= 0; --e) {
        const std::vector<int>& w = trace[static_cast<std::size_t>(e)];
        const int kk = x - y;
        const bool wasDown = kk == -e || (kk != e && w[offset + kk - 1] < w[offset + kk + 1]);
        const int px = e == 0 ? 0 : wasDown ? w[offset + kk + 1] : w[offset + kk - 1] + 1;
        while (x > px) {
          --x;
          --y;
          match[static_cast<std::size_t>(y)] = x;
        }
        if (e > 0) {
          x = wasDown ? w[offset + kk + 1] : w[offset + kk - 1];
          y = x - (wasDown ? kk + 1 : kk - 1);
        }
      }
      return match;
    }
  }
  return std::nullopt;
}

// Lines that are not empty and stand once in was[i0, i1) and once in now[j0, j1), equal there, as
// pairs (line of was, line of now): the longest chain of them in an order both keep.
std::vector<std::pair<int, int>> unique_pairs(const std::vector<std::string_view>& was,
                                              const std::vector<std::string_view>& now, int i0, int i1, int j0,
                                              int j1) {
  struct Seen {
    int inWas = 0, inNow = 0, wasAt = -1;
  };
  std::unordered_map<std::string_view, Seen> seen;
  for (int i = i0; i < i1; ++i) {
    if (was[static_cast<std::size_t>(i)].empty()) continue;
    Seen& s = seen[was[static_cast<std::size_t>(i)]];
    ++s.inWas;
    s.wasAt = i;
  }
  for (int j = j0; j < j1; ++j) {
    const auto it = seen.find(now[static_cast<std::size_t>(j)]);
    if (it != seen.end()) ++it->second.inNow;
  }
  std::vector<std::pair<int, int>> pairs;  // in the order of now
  for (int j = j0; j < j1; ++j) {
    const auto it = seen.find(now[static_cast<std::size_t>(j)]);
    if (it != seen.end() && it->second.inWas == 1 && it->second.inNow == 1) pairs.emplace_back(it->second.wasAt, j);
  }
  // The longest run of pairs whose lines of was rise too (patience sorting).
  std::vector<int> tops, before(pairs.size(), -1);  // pair indexes: the last of each length; the one before
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const auto at = std::lower_bound(tops.begin(), tops.end(), pairs[p].first,
                                     [&](int q, int i) { return pairs[static_cast<std::size_t>(q)].first < i; });
    if (at != tops.begin()) before[p] = *(at - 1);
    if (at == tops.end())
      tops.push_back(static_cast<int>(p));
    else
      *at = static_cast<int>(p);
  }
  std::vector<std::pair<int, int>> chain;
  for (int p = tops.empty() ? -1 : tops.back(); p >= 0; p = before[static_cast<std::size_t>(p)])
    chain.push_back(pairs[static_cast<std::size_t>(p)]);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// For each line of `now`, the line of `was` it is unchanged from, or -1. Equal lines at the start
// and at the end pair first; between them the lines that stand once on each side (empty lines
// aside) pair in the longest order both keep, and the lines between those pairs are matched again
// the same way. Where no such line is left, runs of as many lines on each side stay unpaired (the
// save gives them the ends in their place, in order: no line break was typed or removed there),
// and the others are matched by a longest common subsequence (none past the search's limit).
std::vector<int> unchanged_lines(const std::vector<std::string_view>& was, const std::vector<std::string_view>& now) {
  std::vector<int> match(now.size(), -1);
  struct Range {
    int i0, i1, j0, j1;
  };
  std::vector<Range> ranges{{0, static_cast<int>(was.size()), 0, static_cast<int>(now.size())}};
  // Lines looked at by the search for lines that stand once; past this, ranges pair no such lines.
  std::size_t budget = 64 * (was.size() + now.size()) + 100000;
  auto same = [&](int i, int j) { return was[static_cast<std::size_t>(i)] == now[static_cast<std::size_t>(j)]; };
  auto pair = [&](int i, int j) { match[static_cast<std::size_t>(j)] = i; };
  while (!ranges.empty()) {
    Range r = ranges.back();
    ranges.pop_back();
    for (; r.i0 < r.i1 && r.j0 < r.j1 && same(r.i0, r.j0); ++r.i0, ++r.j0) pair(r.i0, r.j0);
    for (; r.i0 < r.i1 && r.j0 < r.j1 && same(r.i1 - 1, r.j1 - 1); --r.i1, --r.j1) pair(r.i1 - 1, r.j1 - 1);
    const int n = r.i1 - r.i0, m = r.j1 - r.j0;
    if (n == 0 || m == 0) continue;
    const std::size_t size = static_cast<std::size_t>(n + m);
    if (size <= budget) {
      budget -= size;
      const std::vector<std::pair<int, int>> pairs = unique_pairs(was, now, r.i0, r.i1, r.j0, r.j1);
      if (!pairs.empty()) {
        int i = r.i0, j = r.j0;
        for (const auto& [pi, pj] : pairs) {
          ranges.push_back({i, pi, j, pj});
          pair(pi, pj);
          i = pi + 1;
          j = pj + 1;
        }
        ranges.push_back({i, r.i1, j, r.j1});
        continue;
      }
    }
    if (n == m) continue;
    const auto common = common_subsequence(n, m, [&](int x, int y) { return same(r.i0 + x, r.j0 + y); });
    if (!common) continue;
    for (int y = 0; y < m; ++y)
      if ((*common)[static_cast<std::size_t>(y)] >= 0) pair(r.i0 + (*common)[static_cast<std::size_t>(y)], r.j0 + y);
  }
  return match;
}

// The lines [first, last) of `lines` with the line break after each (none after the text's last
// line), and for each character the line whose break it is (-1: not a break).
std::string joined(const std::vector<std::string_view>& lines, std::size_t first, std::size_t last,
                   std::vector<int>& breakOf) {
  std::string text;
  breakOf.clear();
  for (std::size_t i = first; i < last; ++i) {
    text += lines[i];
    breakOf.resize(text.size(), -1);
    if (i + 1 < lines.size()) {
      text += '\n';
      breakOf.push_back(static_cast<int>(i));
    }
  }
  return text;
}

}  // namespace

bool ends_alike(const EditorText& read) {
  return read.ends.size() <= 1 ||
         std::all_of(read.ends.begin(), read.ends.end() - 1, [&](LineEnd e) { return e == read.usual; });
}

namespace {

// The end written after `line` when the line before it ended in `before`. A lone CR followed at
// once by an LF would read back as one CR LF end, so an empty line after a lone CR does not end
// in LF: it ends in CR LF (an end that any line after it can follow, so that line keeps its own).
LineEnd end_apart_from(LineEnd before, std::string_view line, LineEnd end) {
  return before == LineEnd::Cr && line.empty() && end == LineEnd::Lf ? LineEnd::CrLf : end;
}

}  // namespace

std::string encode_source(std::string_view text, const EditorText& read) {
  const std::vector<std::string_view> now = split_at_lf(text);
  // For each line of `now`, the line read whose end it takes (-1: the usual end).
  std::vector<int> from(now.size(), -1);
  if (!ends_alike(read)) {  // else every line takes the usual end: none needs its own found
    const std::vector<std::string_view> was = split_at_lf(read.text);
    const std::vector<int> match = unchanged_lines(was, now);
    // A run of changed lines between two unchanged ones that has as many lines as were read there
    // takes their ends in order. Any other run is compared with the lines read there
    // character by character, line breaks included: a break of the run that is one read keeps
    // that break's end (typed text goes before it, a line joined to the next ends as the next
    // did), and a break typed is new. Past the search's limit the last lines of the run take the
    // ends of the last lines read there, in order from the back.
    from = match;
    std::vector<int> wasBreak, nowBreak;
    for (std::size_t j = 0, prev = 0; j < now.size();) {
      if (match[j] >= 0) {
        prev = static_cast<std::size_t>(match[j]) + 1;
        ++j;
        continue;
      }
      std::size_t end = j;
      while (end < now.size() && match[end] < 0) ++end;
      const std::size_t next = end < now.size() ? static_cast<std::size_t>(match[end]) : was.size();
      if (end - j == next - prev) {
        for (std::size_t t = j; t < end; ++t) from[t] = static_cast<int>(prev + (t - j));
        j = end;
        continue;
      }
      const std::string a = joined(was, prev, next, wasBreak), b = joined(now, j, end, nowBreak);
      const auto chars = common_subsequence(static_cast<int>(a.size()), static_cast<int>(b.size()),
                                            [&](int x, int y) {
                                              return a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)];
                                            });
      if (chars) {
        for (std::size_t y = 0; y < b.size(); ++y) {
          const int x = (*chars)[y];
          if (nowBreak[y] >= 0)
            from[static_cast<std::size_t>(nowBreak[y])] = x >= 0 ? wasBreak[static_cast<std::size_t>(x)] : -1;
        }
      } else {
        for (std::size_t t = j; t < end; ++t) {
          const std::size_t back = end - 1 - t;
          if (back < next - prev) from[t] = static_cast<int>(next - 1 - back);
        }
      }
      j = end;
    }
  }
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  LineEnd before = LineEnd::None;
  for (std::size_t j = 0; j < now.size(); ++j) {
    out += now[j];
    if (j + 1 == now.size()) break;
    LineEnd end = from[j] >= 0 && static_cast<std::size_t>(from[j]) < read.ends.size()
                      ? read.ends[static_cast<std::size_t>(from[j])]
                      : LineEnd::None;
    if (end == LineEnd::None) end = read.usual;
    end = end_apart_from(before, now[j], end);
    out += line_end_bytes(end);
    before = end;
  }
  return out;
}

}  // namespace zx
