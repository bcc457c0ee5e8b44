#include "ide/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "foundation/messages.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string_view v) {
  std::string s(v);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string errno_text(int err) { return lower(std::strerror(err)); }

}  // namespace

// ---------------------------------------------------------------------------

EditorText decode_source(std::string_view bytes) {
  std::size_t lf = 0, crlf = 0, cr = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ++lf;
      if (i > 0 && bytes[i - 1] == '\r') ++crlf;
    } else if (bytes[i] == '\r') {
      ++cr;
    }
  }
  EditorText out;
  if (cr == 0) {  // LF only, or no line end at all (new text gets CR LF)
    out.text = std::string(bytes);
    out.ends = lf == 0 ? LineEnds::CrLf : LineEnds::Lf;
  } else if (crlf == lf && crlf == cr) {
    out.ends = LineEnds::CrLf;
    out.text.reserve(bytes.size());
    for (char c : bytes)
      if (c != '\r') out.text += c;
  } else {
    out.ends = LineEnds::Mixed;
    out.text = std::string(bytes);
  }
  return out;
}

std::string encode_source(std::string_view text, LineEnds ends) {
  if (ends != LineEnds::CrLf) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------

ReadResult read_source_bytes(const fs::path& path) {
  ReadResult r;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    r.error = errno_text(errno);
    return r;
  }
  if (S_ISDIR(st.st_mode)) {
    r.error = "is a directory";
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.error = "not a regular file";
    return r;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    r.error = errno_text(errno);
    return r;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno_text(errno);
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  r.ok = true;
  r.bytes = std::move(bytes);
  return r;
}

std::string save_source_bytes(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  if (path.empty()) return "no file name";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "is a directory";
  const fs::path tmp = path.string() + ".~" + std::to_string(::getpid()) + "_" +
                       std::to_string(counter.fetch_add(1)) + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno_text(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string err = errno_text(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return err;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string err = errno_text(errno);
    ::unlink(tmp.c_str());
    return err;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string err = errno_text(errno);
    ::unlink(tmp.c_str());
    return err;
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
