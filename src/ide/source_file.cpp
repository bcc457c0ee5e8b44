#include "ide/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "foundation/messages.h"
#include "platform/host.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

std::string upper(std::string_view v) {
  std::string s(v);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------

EditorText decode_source(std::string_view bytes) {
  EditorText out;
  out.text.reserve(bytes.size());
  std::size_t count[4] = {};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    LineEnd end;
    if (bytes[i] == '\n') {
      end = LineEnd::Lf;
    } else if (bytes[i] == '\r') {
      end = i + 1 < bytes.size() && bytes[i + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
      if (end == LineEnd::CrLf) ++i;
    } else {
      out.text += bytes[i];
      continue;
    }
    out.text += '\n';
    out.ends.push_back(end);
    ++count[static_cast<int>(end)];
  }
  out.ends.push_back(LineEnd::None);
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

std::string_view end_bytes(LineEnd end) {
  switch (end) {
    case LineEnd::CrLf: return "\r\n";
    case LineEnd::Lf: return "\n";
    case LineEnd::Cr: return "\r";
    case LineEnd::None: break;
  }
  return {};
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

// For each line of `now`, the line of `was` it is unchanged from, or -1: the common head and tail,
// and between them a longest common subsequence (none past the search's limit).
std::vector<int> unchanged_lines(const std::vector<std::string_view>& was, const std::vector<std::string_view>& now) {
  std::vector<int> match(now.size(), -1);
  std::size_t head = 0;
  while (head < was.size() && head < now.size() && was[head] == now[head]) {
    match[head] = static_cast<int>(head);
    ++head;
  }
  std::size_t tail = 0;
  while (tail < was.size() - head && tail < now.size() - head &&
         was[was.size() - 1 - tail] == now[now.size() - 1 - tail]) {
    match[now.size() - 1 - tail] = static_cast<int>(was.size() - 1 - tail);
    ++tail;
  }
  const int n = static_cast<int>(was.size() - head - tail), m = static_cast<int>(now.size() - head - tail);
  if (n == 0 || m == 0) return match;
  const auto middle = common_subsequence(n, m, [&](int x, int y) {
    return was[head + static_cast<std::size_t>(x)] == now[head + static_cast<std::size_t>(y)];
  });
  if (!middle) return match;
  for (int y = 0; y < m; ++y)
    if ((*middle)[static_cast<std::size_t>(y)] >= 0)
      match[head + static_cast<std::size_t>(y)] = static_cast<int>(head) + (*middle)[static_cast<std::size_t>(y)];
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
// in LF: it ends in a lone CR as well.
LineEnd end_apart_from(LineEnd before, std::string_view line, LineEnd end) {
  return before == LineEnd::Cr && line.empty() && end == LineEnd::Lf ? LineEnd::Cr : end;
}

}  // namespace

std::string encode_source(std::string_view text, const EditorText& read) {
  const std::vector<std::string_view> now = split_at_lf(text);
  // For each line of `now`, the line read whose end it takes (-1: the usual end).
  std::vector<int> from(now.size(), -1);
  if (!ends_alike(read)) {  // else every line takes the usual end: none needs its own found
    const std::vector<std::string_view> was = split_at_lf(read.text);
    const std::vector<int> match = unchanged_lines(was, now);
    // Each run of changed lines between two unchanged ones is compared with the lines read there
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
    out += end_bytes(end);
    before = end;
  }
  return out;
}

// ---------------------------------------------------------------------------

namespace {

// As many links in a row as the host follows before it gives up (ELOOP).
constexpr int kMaxLinksFollowed = 40;

}  // namespace

fs::path source_file_target(const fs::path& path, std::string& error) {
  error.clear();
  fs::path target = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    if (links == kMaxLinksFollowed) {
      error = host::error_text(ELOOP);
      return {};
    }
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(target.c_str(), to.data(), to.size())) == static_cast<ssize_t>(to.size()))
      to.resize(to.size() * 2);  // the link grew since it was looked at
    if (n < 0) {
      error = host::error_text(errno);
      return {};
    }
    to.resize(static_cast<std::size_t>(n));
    const fs::path next(to);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

void (*testing::beforeSourceOpen)(const fs::path& target) = nullptr;

ReadResult read_source_bytes(const fs::path& path) {
  ReadResult r;
  const fs::path target = source_file_target(path, r.error);
  if (target.empty()) return r;
  if (testing::beforeSourceOpen) testing::beforeSourceOpen(target);
  // Opened without blocking and without following a link put there since, and read only when the
  // open descriptor is a regular file.
  host::PlacedFile file = host::open_placed_file(target.c_str(), O_RDONLY);
  if (!file.ok()) {
    struct stat st {};
    switch (file.refusal) {
      case host::PlacedFileRefusal::NotRegular:
        r.error = ::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        break;
      case host::PlacedFileRefusal::Missing: r.error = host::error_text(ENOENT); break;
      case host::PlacedFileRefusal::Link: r.error = host::error_text(ELOOP); break;
      default: r.error = host::error_text(file.error); break;
    }
    return r;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = host::error_text(errno);
      return r;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  r.ok = true;
  r.bytes = std::move(bytes);
  return r;
}

std::string save_source_bytes(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  if (path.empty()) return "no file name";
  std::string error;
  const fs::path target = source_file_target(path, error);
  if (target.empty()) return error;
  struct stat st {};
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return "is a directory";
  if (exists && !S_ISREG(st.st_mode)) return "not a regular file";
  const fs::path tmp = target.string() + ".~" + std::to_string(::getpid()) + "_" +
                       std::to_string(counter.fetch_add(1)) + ".tmp";
  // Nobody else may read the new text before it has the old file's permission bits; a new file
  // gets those that the umask leaves.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
  if (fd < 0) return host::error_text(errno);
  host::FileDescriptor owned(fd);
  auto failed = [&](int err) {
    owned.reset();
    ::unlink(tmp.c_str());
    return host::error_text(err);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (exists && ::fchmod(fd, st.st_mode & 0777) != 0) return failed(errno);
  if (::fsync(fd) != 0) return failed(errno);
  if (!owned.close()) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return host::error_text(err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return host::error_text(err);
  }
  return {};
}

// ---------------------------------------------------------------------------

namespace {

template <class F>
std::string map_pieces(std::string_view selection, F f) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = selection.find('\n', start);
    const std::string_view piece =
        selection.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    f(piece, out);
    if (lf == std::string_view::npos) break;
    out += '\n';
    start = lf + 1;
  }
  return out;
}

}  // namespace

std::string comment_block(std::string_view selection) {
  if (selection.empty()) return {};
  return map_pieces(selection, [](std::string_view piece, std::string& out) {
    out += ';';
    out += piece;
  });
}

std::string uncomment_block(std::string_view selection) {
  return map_pieces(selection, [](std::string_view piece, std::string& out) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t')) ++i;
    if (i < piece.size() && piece[i] == ';') {
      out += piece.substr(0, i);
      out += piece.substr(i + 1);
    } else {
      out += piece;
    }
  });
}

// ---------------------------------------------------------------------------

const std::string_view sTEXT_EXTENSIONS =
    ".cpp,.java,.vb,.c,.ini,.cgi,.inf,.binf,.pl,.js,.bat,.txt,.doc,.htm,.html,.log,.symbol,.inc,"
    ".bas,.h,.hla,.lst,.list,.asm_,.txt_,.html_,.cpp_,.java_,.vb_,.c_,.js_,.bat_,.doc_,.htm_,"
    ".log_,.symbol_,.inc_,.bas,.h_,.pdf,.pdf_,.iss,.~asm,.cs";

std::string extract_extension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos && sep > dot) return {};
  return upper(path.substr(dot));
}

bool is_text_extension(std::string_view ext) {
  return upper(sTEXT_EXTENSIONS).find(upper(ext)) != std::string::npos;
}

namespace {

bool is_emulator_extension(const std::string& e) {
  return e == ".EXE" || e == ".BIN" || e == ".BOOT" || e == ".COM" || e == ".EXE_" || e == ".BIN_" ||
         e == ".COM_";
}

}  // namespace

Destination editor_destination(std::string_view path, bool force_to_edit) {
  const std::string e = extract_extension(path);
  if (e == ".ASM") return Destination::Editor;
  if (is_emulator_extension(e)) return Destination::Emulator;
  if (is_text_extension(e) || force_to_edit) return Destination::Editor;
  return Destination::EmulatorBinary;
}

Destination command_line_destination(std::string_view path) {
  const std::string e = extract_extension(path);
  if (e == ".ASM") return Destination::Editor;
  if (e.empty() || is_emulator_extension(e)) return Destination::Emulator;
  if (is_text_extension(e)) return Destination::Editor;
  return Destination::EmulatorBinary;
}

// ---------------------------------------------------------------------------

std::string unquote_command_line(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  std::string s(text.substr(first, last - first + 1));
  if (!s.empty() && s.front() == '"') {
    const std::size_t close = s.find('"', 1);
    // An unclosed quote loses only itself.
    s = close == std::string::npos ? s.substr(1) : s.substr(1, close - 1);
  }
  return s;
}

fs::path resolve_file_path(std::string_view text, const fs::path& launch_dir, const fs::path& program_dir) {
  if (text.empty()) return {};
  std::error_code ec;
  const fs::path p{std::string(text)};
  auto exists = [&ec](const fs::path& q) { return fs::exists(q, ec); };
  if (p.is_absolute()) return exists(p) ? p.lexically_normal() : fs::path{};
  for (const fs::path& base : {launch_dir, program_dir}) {
    if (base.empty()) continue;
    const fs::path q = fs::absolute(base / p, ec).lexically_normal();
    if (!ec && exists(q)) return q;
  }
  return {};
}

std::optional<Destination> PROCESS_CMD_Line(std::string_view text, const CommandLineTargets& targets) {
  const std::string path = unquote_command_line(text);
  if (path.empty()) return std::nullopt;
  const fs::path resolved = resolve_file_path(path, targets.launch_dir, targets.program_dir);
  if (resolved.empty()) {
    prompter().message("file not found:\r\n" + path, "");
    return std::nullopt;
  }
  std::error_code ec;
  const fs::file_status st = fs::status(resolved, ec);
  if (ec || !fs::is_regular_file(st)) {
    prompter().message(std::string(fs::is_directory(st) ? "is a directory:" : "not a regular file:") +
                           "\r\n" + path,
                       "");
    return std::nullopt;
  }
  const Destination d = command_line_destination(path);
  const std::string full = resolved.string();
  if (d == Destination::Editor) {
    if (targets.open_in_editor) targets.open_in_editor(full);
  } else if (targets.load_in_emulator) {
    targets.load_in_emulator(full, d == Destination::EmulatorBinary);
  }
  return d;
}

// ---------------------------------------------------------------------------

std::string example_file_name(int index) {
  static const char* const kNamed[] = {"traffic_lights.asm", "palindrome.asm", "LED_display_test.asm",
                                       "stepper_motor.asm", "simple_io.asm"};
  if (index >= 1 && index <= 5) return std::to_string(index) + "_sample.asm";
  if (index >= 6 && index <= 10) return kNamed[index - 6];
  return {};
}

std::string example_caption(int index) {
  static const char* const kCaptions[] = {"Hello, world", "add / subtract", "calculate sum", "compare numbers",
                                          "binary, hex and octal values", "traffic lights", "palindrome",
                                          "LED display test", "stepper motor", "simple i/o"};
  if (index >= 1 && index <= 10) return kCaptions[index - 1];
  if (index == 99) return "more examples...";
  return {};
}

}  // namespace zx
