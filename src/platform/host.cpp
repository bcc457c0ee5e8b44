#include "platform/host.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

extern char** environ;

namespace zx::host {

namespace {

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
constexpr std::size_t kEndingsKept = 64;

void reap_finished_children() {
  auto& pids = children();
  for (std::size_t i = 0; i < pids.size();) {
    int status = 0;
    const pid_t r = ::waitpid(pids[i], &status, WNOHANG);
    if (r == pids[i] || (r < 0 && errno == ECHILD)) {
      auto& ended = endings();
      if (ended.size() >= kEndingsKept) ended.erase(ended.begin());
      ended.emplace_back(pids[i], r == pids[i] && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      pids.erase(pids.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

std::string reason(int error) {
  switch (error) {
    case EACCES: return "permission denied";
    case ENOEXEC: return "not an executable program";
    case ENOTDIR: return "folder not found";
    default: return error_text(error);
  }
}

}  // namespace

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

bool FileDescriptor::close() noexcept {
  if (fd_ < 0) return false;
  const int fd = release();
  return ::close(fd) == 0;
}

PlacedFile open_placed_file(const char* path, int flags, unsigned create_mode) {
  return open_placed_file_at(AT_FDCWD, path, flags, create_mode);
}

PlacedFile open_placed_file_at(int dir, const char* path, int flags, unsigned create_mode) {
  PlacedFile r;
  const bool truncate = (flags & O_TRUNC) != 0;
  int fd;
  do {
    fd = ::openat(dir, path, (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                static_cast<mode_t>(create_mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    struct stat st;
    // O_NOFOLLOW refuses a link with ELOOP; a FIFO opened for writing without a reader
    // answers ENXIO. Both are told apart from other failures by what is at the path.
    if (::fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) r.refusal = PlacedFileRefusal::Link;
      else if (!S_ISREG(st.st_mode)) r.refusal = PlacedFileRefusal::NotRegular;
      else r.refusal = PlacedFileRefusal::Failed;
    } else {
      r.refusal = e == ENOENT ? PlacedFileRefusal::Missing : PlacedFileRefusal::Failed;
    }
    r.error = e;
    return r;
  }
  FileDescriptor owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.error = errno;
    r.refusal = PlacedFileRefusal::NotRegular;
    return r;
  }
  // A regular file never blocks; the flag goes so that later reads and writes are plain.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (truncate && ::ftruncate(fd, 0) != 0) {
    r.error = errno;
    r.refusal = PlacedFileRefusal::Failed;
    return r;
  }
  r.fd = std::move(owned);
  r.refusal = PlacedFileRefusal::None;
  return r;
}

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
    if (got > limit) return EFBIG;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
}

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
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
  if (const int err = read_all(file.fd.get(), r.bytes, limit)) {
    r.bytes.clear();
    r.error = err;
    return r;
  }
  r.refusal = PlacedFileRefusal::None;
  return r;
}

std::uint64_t (*testing::temporaryNumber)() = nullptr;

std::string temporary_name(std::uint64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, ".~%012" PRIx64 ".tmp", number & 0xFFFFFFFFFFFFu);
  return name;
}

namespace {

std::uint64_t next_temporary_number() {
  if (testing::temporaryNumber) return testing::temporaryNumber();
  static std::mutex guard;
  static std::mt19937_64 random{std::random_device{}()};
  const std::lock_guard<std::mutex> lock(guard);
  return random();
}

// As many temporary names as one file is tried under before the folder is taken to refuse.
constexpr int kTemporaryAttempts = 100;

struct Temporary {
  FileDescriptor fd;
  std::string path;
  int error = 0;
};

// A new file with the permission bits `mode`, beside `target` in its folder, under a temporary
// name that nothing had: made exclusively, and under the next name while the name is taken.
Temporary create_beside(const std::string& target, unsigned mode) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  Temporary t;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    t.path = folder + temporary_name(next_temporary_number());
    const int fd = ::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      t.fd = FileDescriptor(fd);
      return t;
    }
    t.error = errno;
    if (t.error != EEXIST && t.error != EINTR) break;
  }
  return t;
}

// A file's extended attributes, each name with its value (the access control list is one of them:
// system.posix_acl_access).
using Attributes = std::vector<std::pair<std::string, std::string>>;

// The value of the attribute `name` of the file at `path` (a link is not followed) into `value`:
// 0, or the errno (ENODATA: it went meanwhile).
int attribute_of(const char* path, const char* name, std::string& value) {
  for (;;) {
    const ssize_t size = ::lgetxattr(path, name, nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t n = ::lgetxattr(path, name, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;  // else it grew meanwhile
  }
}

// Every extended attribute of the file at `path` (a link is not followed) into `out`: 0, or the
// errno. A file system without them gives none.
int attributes_of(const char* path, Attributes& out) {
  std::string names;
  for (;;) {
    const ssize_t size = ::llistxattr(path, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t n = size == 0 ? 0 : ::llistxattr(path, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    std::string value;
    if (const int err = attribute_of(path, name.c_str(), value)) {
      if (err == ENODATA) continue;
      return err;
    }
    out.emplace_back(name, std::move(value));
  }
  return 0;
}

// The open file `fd` holds exactly `bytes` afterwards, on the disk: 0, or the errno.
int rewrite_all(int fd, std::string_view bytes) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
  if (const int err = write_all(fd, bytes)) return err;
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A new file beside `target` with `bytes`, on the disk, readable and writable by this user only;
// its path into `path`. "", or the error text.
std::string write_copy_beside(const std::string& target, std::string_view bytes, std::string& path) {
  Temporary t = create_beside(target, 0600);
  if (!t.fd.ok()) return error_text(t.error);
  path = t.path;
  int err = write_all(t.fd.get(), bytes);
  if (!err && ::fsync(t.fd.get()) != 0) err = errno;
  if (!err && !t.fd.close()) err = errno;
  if (!err) return {};
  t.fd.reset();
  ::unlink(t.path.c_str());
  return error_text(err);
}

// While it lives, the read-only file of this user at `target` has the owner's read and write
// permission; then its own bits again.
class OwnerWriteLent {
 public:
  explicit OwnerWriteLent(const std::string& target)
      : fd_(::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {
    struct stat st {};
    if (!fd_.ok() || ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
    mode_ = st.st_mode & 07777;
    if ((mode_ & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR) || change_mode(fd_.get(), mode_ | S_IRUSR | S_IWUSR) != 0)
      mode_ = -1;
  }
  ~OwnerWriteLent() {
    if (mode_ >= 0) change_mode(fd_.get(), static_cast<unsigned>(mode_));
  }
  OwnerWriteLent(const OwnerWriteLent&) = delete;
  OwnerWriteLent& operator=(const OwnerWriteLent&) = delete;
  bool lent() const { return mode_ >= 0; }

 private:
  FileDescriptor fd_;
  int mode_ = -1;
};

// Writes `bytes` into the file `target` itself, so it stays the very file it was: its owner,
// its group, its mode, its attributes and every other name (hard link) it has. Its old bytes are
// first copied beside it; a write that fails puts the old bytes back, and the copy goes once the
// file holds the one or the other whole.
std::string write_into(const std::string& target, std::string_view bytes) {
  PlacedFile file = open_placed_file(target.c_str(), O_RDWR);
  std::optional<OwnerWriteLent> lent;
  if (!file.ok() && file.refusal == PlacedFileRefusal::Failed && file.error == EACCES) {
    lent.emplace(target);
    if (lent->lent()) file = open_placed_file(target.c_str(), O_RDWR);
  }
  if (!file.ok()) return refusal_text(file.refusal, file.error, target.c_str());
  const int fd = file.fd.get();
  std::string old;
  if (const int err = read_all(fd, old)) return error_text(err);
  std::string copy;
  if (std::string error = write_copy_beside(target, old, copy); !error.empty()) return error;
  if (const int err = rewrite_all(fd, bytes)) {
    if (rewrite_all(fd, old) != 0) return error_text(err) + "; the old text is kept in " + copy;
    ::unlink(copy.c_str());
    return error_text(err);
  }
  if (!file.fd.close()) return error_text(errno) + "; the old text is kept in " + copy;
  ::unlink(copy.c_str());
  return {};
}

// Gives the new file at `tmp` the name `target`, but only in place of the very file `old` that
// the save found there (nullptr: of nothing): a file put at the name meanwhile stays as it is, and
// the new file goes. The two are swapped, and swapped back when the one that came out is another.
bool take_name(const std::string& tmp, const std::string& target, const struct stat* old, std::string& error) {
  const auto failed = [&](const std::string& why) {
    ::unlink(tmp.c_str());
    error = why;
    return false;
  };
  const std::string taken = "something else has the file's name now; it stays as it is";
  if (!old) {
    if (rename_no_replace(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str()) == 0) return true;
    return failed(errno == EEXIST ? taken : error_text(errno));
  }
  const auto isOld = [&](const char* path) {
    struct stat now {};
    return ::lstat(path, &now) == 0 && now.st_dev == old->st_dev && now.st_ino == old->st_ino;
  };
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return failed(error_text(errno));
    // A file system that cannot swap: the name is checked just before the rename.
    if (!isOld(target.c_str())) return failed(taken);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return failed(error_text(errno));
    return true;
  }
  if (isOld(tmp.c_str())) {
    ::unlink(tmp.c_str());
    return true;
  }
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
    error = "something else had the file's name meanwhile; it stays in " + tmp;
    return false;
  }
  return failed(taken);
}

// What replace_file did.
enum class Replaced { Done, Failed, NotKept };

// Writes `bytes` to a new file beside `target` and renames it over `target`, so a failed write
// leaves the old file as it was. `old` is the file there (nullptr: none): the new file takes its
// owner, group, attributes (its access control list among them) and mode; when this user cannot
// give it all of that, nothing is written (NotKept).
Replaced replace_file(const std::string& target, std::string_view bytes, const struct stat* old, std::string& error) {
  Attributes attributes;
  if (old && attributes_of(target.c_str(), attributes) != 0) return Replaced::NotKept;
  // Nobody else may read the new bytes before they have the old file's owner and mode; a new
  // file gets the bits that the umask leaves.
  Temporary tmp = create_beside(target, old ? 0600 : 0666);
  if (!tmp.fd.ok()) {
    error = error_text(tmp.error);
    return Replaced::Failed;
  }
  const int fd = tmp.fd.get();
  auto gone = [&](Replaced how, int err) {
    tmp.fd.reset();
    ::unlink(tmp.path.c_str());
    if (err) error = error_text(err);
    return how;
  };
  if (old && ::fchown(fd, old->st_uid, old->st_gid) != 0) return gone(Replaced::NotKept, 0);
  if (const int err = write_all(fd, bytes)) return gone(Replaced::Failed, err);
  // After the bytes: a write clears some attributes (a file's capabilities).
  for (const auto& [name, value] : attributes)
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return gone(Replaced::NotKept, 0);
  // After the owner (a change of owner clears the set-user-ID and set-group-ID bits) and after the
  // access control list, whose mask the group bits are: they are the old file's mask again.
  if (old && ::fchmod(fd, old->st_mode & 07777) != 0) return gone(Replaced::Failed, errno);
  if (::fsync(fd) != 0) return gone(Replaced::Failed, errno);
  if (!tmp.fd.close()) return gone(Replaced::Failed, errno);
  return take_name(tmp.path, target, old, error) ? Replaced::Done : Replaced::Failed;
}

}  // namespace

std::string write_whole_file(const char* path, std::string_view bytes) {
  const std::string target = path;
  struct stat st {};
  const bool exists = ::lstat(path, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return "is a directory";
  if (exists && S_ISLNK(st.st_mode)) return error_text(ELOOP);
  if (exists && !S_ISREG(st.st_mode)) return "not a regular file";
  // A file of more than one name is written into, so that every name has the new bytes.
  if (exists && st.st_nlink > 1) return write_into(target, bytes);
  std::string error;
  switch (replace_file(target, bytes, exists ? &st : nullptr, error)) {
    case Replaced::Done: return {};
    case Replaced::Failed: return error;
    case Replaced::NotKept: break;
  }
  return write_into(target, bytes);
}

int change_mode(int fd, unsigned mode) {
  if (::fchmod(fd, static_cast<mode_t>(mode)) == 0) return 0;
  if (errno != EBADF || fd < 0) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::chmod(self.c_str(), static_cast<mode_t>(mode));
}

int rename_no_replace(int fromDir, const char* from, int toDir, const char* to) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return rename_by_link(fromDir, from, toDir, to);
}

int rename_by_link(int fromDir, const char* from, int toDir, const char* to) {
  struct stat st;
  if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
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
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string launch_program(const std::vector<std::string>& argv, const std::string& working_dir) {
  long pid = 0;
  return launch_program(argv, working_dir, pid);
}

bool program_running(long pid) {
  if (pid <= 0) return false;
  reap_finished_children();
  for (const pid_t p : children())
    if (p == static_cast<pid_t>(pid)) return true;
  return false;
}

std::optional<int> program_exit_code(long pid) {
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
  if (!working_dir.empty() && ::access(working_dir.c_str(), X_OK) != 0) return "folder not found";

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return "out of memory";
  int error = 0;
  if (!working_dir.empty()) error = ::posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  pid_t pid = 0;
  if (error == 0) error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // The program itself was not found (on PATH or at its path).
  if (error == ENOENT) return std::string(kNotInstalled);
  if (error != 0) return reason(error);
  children().push_back(pid);
  pid_out = static_cast<long>(pid);
  return std::string();
}

}  // namespace zx::host
