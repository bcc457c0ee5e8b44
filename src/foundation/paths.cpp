/*
 * Helpers for DOS path texts that use "\", for host files and folders, and a few small text and
 * timing tools. Each host-side function first turns away an empty text or one holding a 0 byte
 * through host_path_ok, then calls std::filesystem with an error_code rather than letting it
 * throw. COPY_FILE writes into a mkstemp temporary file beside the target and renames it over the
 * target only after the copy, the mode change and the fsync have all succeeded. wait_ms sleeps in
 * slices of at most 5 ms on a WaitClock and asks stop after each slice, so a test clock can drive
 * it without real time passing.
 */
#include "foundation/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

// ASCII only: bytes outside A-Z come back unchanged, and no locale is consulted.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_nocase_at(std::string_view text, std::size_t at, std::string_view what) {
  // With no room left for `what` there can be no match; this check also keeps text[at + i] inside
  // the text.
  if (at + what.size() > text.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i)
    if (lower(text[at + i]) != lower(what[i])) return false;
  return true;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked; the loop moves past what was written and retries
    // after EINTR.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A path text the host can take: not empty and without a 0 byte, which would
// end the name early at the system call and so name another file.
bool host_path_ok(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

}  // namespace

bool file_exists(std::string_view path) {
  if (!host_path_ok(path)) return false;
  std::error_code ec;
  // An error, such as a folder that cannot be searched, gives false rather than an exception.
  return fs::exists(fs::path(std::string(path)), ec) && !ec;
}

std::string ExtractFilePath(std::string_view path) {
  // Only "\" is a separator here: "C:\dir\f.txt" gives "C:\dir\", while "a/b" gives "".
  const auto at = path.rfind('\\');
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractFileName(std::string_view path) {
  const auto at = path.rfind('\\');
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::int32_t last_InStr(std::int32_t start, std::string_view text, std::string_view sought) {
  if (sought.empty()) return 0;
  std::int32_t found = 0;
  // `start` is 1-based; 0, 1 and negative values all begin at the first byte.
  for (std::size_t i = start > 1 ? static_cast<std::size_t>(start - 1) : 0; i < text.size(); ++i)
    if (equal_nocase_at(text, i, sought)) found = static_cast<std::int32_t>(i + 1);
  return found;
}

std::string CutExtension(std::string_view path) {
  const auto sep = path.find_last_of("\\/");
  const std::size_t name_start = sep == std::string_view::npos ? 0 : sep + 1;
  const auto dot = path.rfind('.');
  // A dot before the last separator belongs to a folder name: "x.y/z" is kept whole.
  if (dot == std::string_view::npos || dot < name_start) return trim_blanks(path);
  return trim_blanks(path.substr(0, dot));
}

std::string add_backslash(std::string_view path) {
  // "" is returned as it is instead of becoming "\", which would name the root.
  if (path.empty() || path.back() == '\\') return std::string(path);
  return std::string(path) + "\\";
}

std::string cut_leading_backslash(std::string_view path) {
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return std::string(path);
}

std::string cut_trailing_backslash(std::string_view path) {
  std::string s = trim_blanks(path);
  if (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

bool is_absolute_host_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

void myMKDIR(std::string_view folder) {
  // An existing path, even a plain file, is left alone; create_directory makes only the last
  // level.
  if (!host_path_ok(folder) || file_exists(folder)) return;
  std::error_code ec;
  fs::create_directory(fs::path(std::string(folder)), ec);
}

bool myChDir(std::string_view folder) {
  if (!host_path_ok(folder)) return false;
  std::error_code ec;
  fs::current_path(fs::path(std::string(folder)), ec);
  return !ec;
}

std::string get_short_path(std::string_view path) {
  return file_exists(path) ? std::string(path) : std::string();
}

std::string get_system_dir() { return std::string(); }

bool COPY_FILE(const fs::path& source, const fs::path& target) {
  if (!host_path_ok(source.native()) || !host_path_ok(target.native())) return false;
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  // fstat runs on the open descriptor, so the check is made on the file that was actually opened;
  // folders, devices and FIFOs are refused.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  fs::path folder = target.parent_path();
  // A bare file name has no parent; "." keeps the temporary file in the same folder as the target,
  // so the later rename stays on one file system.
  if (folder.empty()) folder = ".";
  std::string tempName = ".";
  tempName += target.filename().string();
  // Example: target "/d/out.bin" gives the template "/d/.out.bin.XXXXXX"; mkstemp replaces the six
  // X's with a unique suffix.
  tempName += ".XXXXXX";
  const std::string temp = (folder / tempName).string();
  // mkstemp rewrites the template in place, so it needs a writable, 0-terminated buffer;
  // afterwards `name` holds the real temporary name used by rename and unlink.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int out = ::mkstemp(name.data());
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!write_all(out, buffer.data(), static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  // The target takes the source's permission bits only; the & 0777 mask drops set-user-ID and
  // similar bits.
  if (ok) ok = ::fchmod(out, st.st_mode & 0777) == 0;
  // fsync before rename so the target's name never points at data that has not reached the disk.
  if (ok) ok = ::fsync(out) == 0;
  if (::close(out) != 0) ok = false;
  if (ok) ok = ::rename(name.data(), target.c_str()) == 0;
  // Any failure, including a failed rename, removes the temporary file; the target is only touched
  // by a successful rename.
  if (!ok) ::unlink(name.data());
  return ok;
}

std::string make_DOS_name(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The substitutions run before the keep test, so "?" and blank survive as "0" and "_".
    if (c == '?') c = '0';
    if (c == ' ') c = '_';
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
    if (keep) out += c;
    // Only kept characters count toward the 8; dropped ones do not shorten the stem.
    if (out.size() == 8) break;
  }
  return out;
}

std::string add_thousands_separators(std::uint32_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the digits left are a multiple of three: for "1234", i = 1
    // leaves 3, giving "1,234".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

namespace {
class SteadyClock : public WaitClock {
 public:
  // The steady clock never goes back, so a change of the wall clock does not stretch or cut a
  // wait.
  std::chrono::nanoseconds now() override { return std::chrono::steady_clock::now().time_since_epoch(); }
  void sleep(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
};
}  // namespace

void wait_ms(float seconds, const std::function<bool()>& stop) {
  SteadyClock clock;
  wait_ms(seconds, stop, clock);
}

void wait_ms(float seconds, const std::function<bool()>& stop, WaitClock& clock) {
  // stop is asked once even when no wait follows.
  const bool stopped = stop && stop();
  // !(seconds > 0) also catches NaN, since every comparison with NaN is false.
  if (stopped || !(seconds > 0.0f) || seconds > 10.0f) return;
  const auto target =
      clock.now() + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<float>(seconds));
  const std::chrono::nanoseconds slice = std::chrono::milliseconds(5);
  for (auto t = clock.now(); t < target; t = clock.now()) {
    const auto left = target - t;
    // The last slice is cut to what is left: a 12 ms wait sleeps 5, 5 and 2 ms on a clock that
    // keeps exact time.
    clock.sleep(left < slice ? left : slice);
    if (stop && stop()) return;
  }
}

std::string start_debug_exe(std::string_view path, Prompter& prompter) {
  // Only an empty path asks; a No answer ends with "", and a Yes answer or a given path gives the
  // reason text below.
  if (path.empty()) {
    if (!prompter.ask_yes_no(cMT("no file is loaded. start debug.exe without parameters?"), "debug.exe",
                             DefaultAnswer::Yes))
      return std::string();
  }
  return cMT("there is no dos debugger on this system");
}

}  // namespace zx
