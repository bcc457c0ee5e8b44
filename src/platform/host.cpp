/*
 * Wraps POSIX calls for the rest of the program: opening files that others may have placed there,
 * whole-file reads and writes, renames that never replace, and starting child programs. Every
 * public open funnels into one routine that opens without following a final link or blocking, then
 * checks the descriptor is a regular file before truncating; read_whole_file builds on it and
 * read_all. Launched children sit in a process-wide pid list. Each launch, running check or
 * exit-code query first reaps finished children with a non-blocking waitpid, moving them into a
 * bounded list of endings that the exit-code query reads. No lock guards either list.
 */
#include "platform/host.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

// Handed to posix_spawnp so each child inherits this process's environment.
extern char** environ;

namespace zx::host {

namespace {

// Pids started by launch_program that have not yet been seen to end, built on first use as a
// function-local static.
std::vector<pid_t>& children() {
  static std::vector<pid_t> pids;
  return pids;
}

// How the most recently reaped children ended (exit code, or -1 when a signal ended them); the
// oldest are forgotten first.
std::vector<std::pair<pid_t, int>>& endings() {
  static std::vector<std::pair<pid_t, int>> list;
  return list;
}
// With 64 kept, the 65th recorded ending erases the oldest, and program_exit_code then answers -1
// for that pid.
constexpr std::size_t kEndingsKept = 64;

// Polls each tracked child with WNOHANG, so it never blocks. A child counts as ended when waitpid
// returns its pid, or fails with ECHILD because it is no longer ours to wait for. i advances only
// when nothing was erased, since an erase shifts the next pid into slot i.
void reap_finished_children() {
  auto& pids = children();
  for (std::size_t i = 0; i < pids.size();) {
    int status = 0;
    const pid_t r = ::waitpid(pids[i], &status, WNOHANG);
    if (r == pids[i] || (r < 0 && errno == ECHILD)) {
      auto& ended = endings();
      if (ended.size() >= kEndingsKept) ended.erase(ended.begin());
      // -1 covers a signal ending (WIFEXITED false) and the ECHILD case, where no status was read.
      ended.emplace_back(pids[i], r == pids[i] && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      pids.erase(pids.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Gives the spawn errors that launch_program reports its own short wording; any other errno gets
// the lowered system text.
std::string reason(int error) {
  switch (error) {
    case EACCES: return "permission denied";
    case ENOEXEC: return "not an executable program";
    case ENOTDIR: return "folder not found";
    default: return error_text(error);
  }
}

}  // namespace

// Lowers ASCII letters one by one, so "No space left on device" becomes "no space left on device";
// other bytes are kept.
std::string error_text(int error) {
  std::string s = std::strerror(error);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void FileDescriptor::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// release comes first, so the object holds -1 whether or not the close succeeds and the number is
// never closed twice.
bool FileDescriptor::close() noexcept {
  if (fd_ < 0) return false;
  const int fd = release();
  return ::close(fd) == 0;
}

PlacedFile open_placed_file(const char* path, int flags, unsigned create_mode) {
  return open_placed_file_at(AT_FDCWD, path, flags, create_mode);
}

PlacedFile open_placed_file_at(int dir, const char* path, int flags, unsigned create_mode) {
  return open_placed_file_at(dir, path, flags, create_mode, {});
}

PlacedFile open_placed_file_at(int dir, const char* path, int flags, unsigned create_mode, const OpenAt& open) {
  PlacedFile r;
  const bool truncate = (flags & O_TRUNC) != 0;
  int fd;
  do {
    // O_TRUNC is held back until the file is known to be regular. O_NONBLOCK stops a FIFO or
    // device from stalling the open, and O_CLOEXEC keeps the descriptor out of launched children.
    const int how = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = open ? open(dir, path, how, create_mode) : ::openat(dir, path, how, static_cast<mode_t>(create_mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved before fstatat, which can overwrite errno.
    const int e = errno;
    struct stat st;
    // O_NOFOLLOW refuses a link with ELOOP; a FIFO opened for writing without a reader
    // answers ENXIO. Both are told apart from other failures by what is at the path.
    if (::fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) r.refusal = PlacedFileRefusal::Link;
      else if (!S_ISREG(st.st_mode)) r.refusal = PlacedFileRefusal::NotRegular;
      else r.refusal = PlacedFileRefusal::Failed;
    } else {
      // ENOENT with nothing at the path is Missing; a lookup failing for any other reason stays
      // Failed.
      r.refusal = e == ENOENT ? PlacedFileRefusal::Missing : PlacedFileRefusal::Failed;
    }
    r.error = e;
    return r;
  }
  // From here on, every early return closes the descriptor through owned.
  FileDescriptor owned(fd);
  struct stat st;
  // A FIFO or device that did open (for example for reading) is refused here, after the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.error = errno;
    r.refusal = PlacedFileRefusal::NotRegular;
    return r;
  }
  // A regular file never blocks; the flag goes so that later reads and writes are plain.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  // Done only after the regular-file check, so a refused path is never emptied.
  if (truncate && ::ftruncate(fd, 0) != 0) {
    r.error = errno;
    r.refusal = PlacedFileRefusal::Failed;
    return r;
  }
  r.fd = std::move(owned);
  r.refusal = PlacedFileRefusal::None;
  return r;
}

// Folder and other non-regular kinds are told apart by an lstat of the path made now, not by the
// descriptor that was refused.
std::string refusal_text(PlacedFileRefusal refusal, int error, const char* path) {
  struct stat st {};
  switch (refusal) {
    case PlacedFileRefusal::NotRegular:
      return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    case PlacedFileRefusal::Missing: return error_text(ENOENT);
    case PlacedFileRefusal::Link: return error_text(ELOOP);
    default: return error_text(error);
  }
}

// ---- whole files ----------------------------------------------------------------------------

int read_all(int fd, std::string& bytes, std::size_t limit) {
  char buf[65536];
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    got += static_cast<std::size_t>(n);
    // With limit 10 and an 11-byte file, the read that crosses the limit returns EFBIG without
    // appending its chunk, but earlier chunks stay in bytes.
    if (got > limit) return EFBIG;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
}

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A short write only advances done; the loop writes the rest.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

WholeFile read_whole_file(const char* path, std::size_t limit) {
  WholeFile r;
  const PlacedFile file = open_placed_file(path, O_RDONLY);
  if (!file.ok()) {
    r.refusal = file.refusal;
    r.error = file.error;
    return r;
  }
  // Taken before the read: a change made while it reads makes the bytes read another version.
  r.version = versionOf(file.fd.get());
  if (const int err = read_all(file.fd.get(), r.bytes, limit)) {
    // A failed read drops the partial bytes and the version, so they are reported only for a whole
    // read.
    r.version = {};
    r.bytes.clear();
    r.error = err;
    return r;
  }
  r.refusal = PlacedFileRefusal::None;
  return r;
}

int change_mode(int fd, unsigned mode) {
  if (::fchmod(fd, static_cast<mode_t>(mode)) == 0) return 0;
  // Only EBADF on a non-negative number takes the /proc path; any other failure returns -1 with
  // fchmod's errno.
  if (errno != EBADF || fd < 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::chmod(self.c_str(), static_cast<mode_t>(mode));
}

int rename_no_replace(int fromDir, const char* from, int toDir, const char* to) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL or ENOSYS means the flag is not supported; any other error, EEXIST included, is final.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return rename_by_link(fromDir, from, toDir, to);
}

int rename_exchange(int fromDir, const char* from, int toDir, const char* to) {
  return ::renameat2(fromDir, from, toDir, to, RENAME_EXCHANGE);
}

int rename_by_link(int fromDir, const char* from, int toDir, const char* to) {
  struct stat st;
  if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    // mkdirat takes the name in one step and fails with EEXIST when it is in use.
    if (::mkdirat(toDir, to, 0700) != 0) return -1;
    if (::renameat(fromDir, from, toDir, to) == 0) return 0;
    const int e = errno;
    ::unlinkat(toDir, to, AT_REMOVEDIR);  // only while it is still the empty folder made here
    errno = e;
    return -1;
  }
  if (::linkat(fromDir, from, toDir, to, 0) != 0) return -1;
  if (::unlinkat(fromDir, from, 0) == 0) return 0;
  const int e = errno;
  ::unlinkat(toDir, to, 0);
  errno = e;
  return -1;
}

std::string executable_dir() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  std::string path(buffer, static_cast<std::size_t>(n));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  // "/usr/bin/zx" gives "/usr/bin", and "/zx" gives "/".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string launch_program(const std::vector<std::string>& argv, const std::string& working_dir) {
  long pid = 0;
  return launch_program(argv, working_dir, pid);
}

bool program_running(long pid) {
  if (pid <= 0) return false;
  // Reaping first keeps a child that has just ended from being reported as running.
  reap_finished_children();
  for (const pid_t p : children())
    if (p == static_cast<pid_t>(pid)) return true;
  return false;
}

std::optional<int> program_exit_code(long pid) {
  // A non-positive pid, like an unknown or forgotten one, reads as -1.
  if (pid <= 0) return -1;
  reap_finished_children();
  for (const pid_t p : children())
    if (p == static_cast<pid_t>(pid)) return std::nullopt;
  for (const auto& [p, code] : endings())
    if (p == static_cast<pid_t>(pid)) return code;
  return -1;
}

std::string launch_program(const std::vector<std::string>& argv, const std::string& working_dir, long& pid_out) {
  pid_out = 0;
  reap_finished_children();
  if (argv.empty() || argv[0].empty()) return "no program given";
  // Checked before spawning so that a missing or unsearchable folder gets its own reason.
  if (!working_dir.empty() && ::access(working_dir.c_str(), X_OK) != 0) return "folder not found";

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers stay valid for the call because argv is not changed while it runs.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return "out of memory";
  int error = 0;
  if (!working_dir.empty()) error = ::posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  pid_t pid = 0;
  // posix_spawnp returns its error number instead of setting errno.
  if (error == 0) error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // The program itself was not found (on PATH or at its path).
  if (error == ENOENT) return std::string(kNotInstalled);
  if (error != 0) return reason(error);
  // Only a child that was actually started is tracked for reaping.
  children().push_back(pid);
  pid_out = static_cast<long>(pid);
  return std::string();
}

}  // namespace zx::host
