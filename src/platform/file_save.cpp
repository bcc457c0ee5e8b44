#include "platform/file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace zx::host {

std::uint64_t (*testing::temporaryNumber)() = nullptr;
bool testing::noExchange = false;
void (*testing::atTheName)(FileIdentity& identity) = nullptr;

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

constexpr const char* kAccessAcl = "system.posix_acl_access";

// The path that names the very file open as `fd` (the descriptor's /proc entry), whatever has
// its name now.
std::string very_file(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// True when the entry `name` is the file `held` (the save's check before it acts on the name).
bool still_at(const std::string& name, const FileIdentity& held) {
  FileIdentity now = identityAt(AT_FDCWD, name.c_str());
  if (testing::atTheName) testing::atTheName(now);
  return now == held;
}

struct Temporary {
  FileDescriptor fd;
  std::string path;
  int error = 0;
};

// A new file with the permission bits `mode`, beside `target` in its folder, under a temporary
// name that nothing had: made exclusively, and under the next name while the name is taken. A
// file that stands for one already there (`standsIn`) has no access control list of its own: a
// folder's default list is not given to it (it takes the old file's, or none).
Temporary create_beside(const std::string& target, unsigned mode, bool standsIn) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  Temporary t;
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    t.path = folder + temporary_name(next_temporary_number());
    const int fd = ::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      t.fd = FileDescriptor(fd);
      if (standsIn && ::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        t.error = errno;
        t.fd.reset();
        ::unlink(t.path.c_str());
      }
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

// The value of the attribute `name` of the file at `path` into `value`: 0, or the errno
// (ENODATA: it went meanwhile).
int attribute_of(const char* path, const char* name, std::string& value) {
  for (;;) {
    const ssize_t size = ::getxattr(path, name, nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t n = ::getxattr(path, name, value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;  // else it grew meanwhile
  }
}

// Every extended attribute of the file at `path` into `out`: 0, or the errno. A file system
// without them gives none.
int attributes_of(const char* path, Attributes& out) {
  std::string names;
  for (;;) {
    const ssize_t size = ::listxattr(path, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t n = size == 0 ? 0 : ::listxattr(path, names.data(), names.size());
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
  Temporary t = create_beside(target, 0600, true);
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

// The file the save found at the name, held open (O_PATH) from its first look to the end of the
// save: every step acts on it, and its inode number cannot be given to another file meanwhile.
struct Held {
  FileDescriptor fd;
  struct stat st {};
  FileIdentity identity;
};

// While it lives, the read-only file of this user held as `held` has the owner's read and write
// permission; then its own bits again.
class OwnerWriteLent {
 public:
  explicit OwnerWriteLent(const Held& held) : fd_(held.fd.get()) {
    if (held.st.st_uid != ::geteuid()) return;
    mode_ = held.st.st_mode & 07777;
    if ((mode_ & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR) || change_mode(fd_, mode_ | S_IRUSR | S_IWUSR) != 0)
      mode_ = -1;
  }
  ~OwnerWriteLent() {
    if (mode_ >= 0) change_mode(fd_, static_cast<unsigned>(mode_));
  }
  OwnerWriteLent(const OwnerWriteLent&) = delete;
  OwnerWriteLent& operator=(const OwnerWriteLent&) = delete;
  bool lent() const { return mode_ >= 0; }

 private:
  int fd_;
  int mode_ = -1;
};

// The held file opened again for reading and writing: the very file, never whatever has its name.
int open_held(const Held& held) {
  int fd;
  do {
    fd = ::open(very_file(held.fd.get()).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes `bytes` into the held file itself, so it stays the very file it was: its owner, its
// group, its mode, its attributes and every other name (hard link) it has. Its old bytes are first
// copied beside it (`target` names its folder); a write that fails puts the old bytes back, and
// the copy goes once the file holds the one or the other whole. A write by a user without the
// right to keep them clears the set-user-ID and set-group-ID bits: they are put back wherever
// this user may.
std::string write_into(const std::string& target, const Held& held, std::string_view bytes, FileVersion* written) {
  std::optional<OwnerWriteLent> lent;
  int opened = open_held(held);
  if (opened < 0 && errno == EACCES) {
    lent.emplace(held);
    if (lent->lent()) opened = open_held(held);
  }
  if (opened < 0) return error_text(errno);
  FileDescriptor file(opened);
  const int fd = file.get();
  std::string old;
  if (const int err = read_all(fd, old)) return error_text(err);
  std::string copy;
  if (std::string error = write_copy_beside(target, old, copy); !error.empty()) return error;
  // A file put at the name meanwhile is not the one written: the save stops and says so.
  if (!still_at(target, held.identity)) {
    ::unlink(copy.c_str());
    return std::string(kNameTaken);
  }
  const auto modeBack = [&] {
    const mode_t mode = held.st.st_mode & 07777;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != mode) ::fchmod(fd, mode);
  };
  if (const int err = rewrite_all(fd, bytes)) {
    const bool back = rewrite_all(fd, old) == 0;
    modeBack();
    if (!back) return error_text(err) + "; the old text is kept in " + copy;
    ::unlink(copy.c_str());
    return error_text(err);
  }
  modeBack();
  if (!file.close()) return error_text(errno) + "; the old text is kept in " + copy;
  ::unlink(copy.c_str());
  // The version saved is the file's once it has its own bits again: each change of mode is a
  // change of the file.
  lent.reset();
  if (written) *written = versionOf(held.fd.get());
  return {};
}

// Swaps the two names (renameat2's RENAME_EXCHANGE): 0, or -1 with errno set.
int exchange(const std::string& a, const std::string& b) {
  if (testing::noExchange) {
    errno = EINVAL;
    return -1;
  }
  return rename_exchange(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str());
}

// Gives the new file at `tmp` the name `target`, but only in place of the very file `old` that
// the save holds (nullptr: of nothing): a file put at the name meanwhile stays as it is, and the
// new file goes. The two are swapped, and swapped back when the one that came out is another.
bool take_name(const std::string& tmp, const std::string& target, const FileIdentity* old, std::string& error) {
  const auto failed = [&](const std::string& why) {
    ::unlink(tmp.c_str());
    error = why;
    return false;
  };
  const std::string taken(kNameTaken);
  if (!old) {
    if (rename_no_replace(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str()) == 0) return true;
    return failed(errno == EEXIST ? taken : error_text(errno));
  }
  if (exchange(tmp, target) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return failed(error_text(errno));
    // A file system that cannot swap: the name is checked just before the rename.
    if (!still_at(target, *old)) return failed(taken);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return failed(error_text(errno));
    return true;
  }
  // What the swap took out of the name is now at the temporary name.
  if (still_at(tmp, *old)) {
    ::unlink(tmp.c_str());
    return true;
  }
  if (exchange(tmp, target) != 0) {
    error = "something else had the file's name meanwhile; it stays in " + tmp;
    return false;
  }
  return failed(taken);
}

// What replace_file did.
enum class Replaced { Done, Failed, NotKept };

// Writes `bytes` to a new file beside `target` and swaps it in for the held file (nullptr: none
// was there), so a failed write leaves the old file as it was. The new file takes the old one's
// owner, group, attributes (its access control list among them, or none) and mode; when this user
// cannot give it all of that, nothing is written (NotKept).
Replaced replace_file(const std::string& target, const Held* old, std::string_view bytes, FileVersion* written,
                      std::string& error) {
  Attributes attributes;
  if (old && attributes_of(very_file(old->fd.get()).c_str(), attributes) != 0) return Replaced::NotKept;
  // Nobody else may read the new bytes before they have the old file's owner and mode; a new
  // file gets the bits that the umask leaves.
  Temporary tmp = create_beside(target, old ? 0600 : 0666, old != nullptr);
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
  if (old && ::fchown(fd, old->st.st_uid, old->st.st_gid) != 0) return gone(Replaced::NotKept, 0);
  if (const int err = write_all(fd, bytes)) return gone(Replaced::Failed, err);
  // After the bytes: a write clears some attributes (a file's capabilities).
  for (const auto& [name, value] : attributes)
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return gone(Replaced::NotKept, 0);
  // After the owner (a change of owner clears the set-user-ID and set-group-ID bits) and after the
  // access control list, whose mask the group bits are: they are the old file's mask again.
  if (old && ::fchmod(fd, old->st.st_mode & 07777) != 0) return gone(Replaced::Failed, errno);
  if (::fsync(fd) != 0) return gone(Replaced::Failed, errno);
  // The new file, held past its close: its version is taken once it has the name (a rename is a
  // change of the file).
  const FileDescriptor made(::open(very_file(fd).c_str(), O_PATH | O_CLOEXEC));
  if (!tmp.fd.close()) return gone(Replaced::Failed, errno);
  if (!take_name(tmp.path, target, old ? &old->identity : nullptr, error)) return Replaced::Failed;
  if (written) *written = made.ok() ? versionOf(made.get()) : FileVersion{};
  return Replaced::Done;
}

}  // namespace

namespace {

// The first look of a save: the file at the name is held from here on (a link is held as a link).
// "", or why the save cannot be made.
std::string first_look(const char* path, Held& held, bool& exists, const FileVersion* expected) {
  held.fd = FileDescriptor(::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!held.fd.ok() && errno != ENOENT) return error_text(errno);
  exists = held.fd.ok();
  if (exists) {
    if (::fstat(held.fd.get(), &held.st) != 0) return error_text(errno);
    if (S_ISDIR(held.st.st_mode)) return "is a directory";
    if (S_ISLNK(held.st.st_mode)) return error_text(ELOOP);
    if (!S_ISREG(held.st.st_mode)) return "not a regular file";
    held.identity = identityOf(held.fd.get());
    if (expected && !(versionOf(held.fd.get()) == *expected)) return std::string(kChangedMeanwhile);
  }
  return {};
}

}  // namespace

std::string write_whole_file(const char* path, std::string_view bytes, const FileVersion* expected,
                             FileVersion* written) {
  const std::string target = path;
  Held held;
  bool exists = false;
  if (std::string error = first_look(path, held, exists, expected); !error.empty()) return error;
  // A file of more than one name is written into, so that every name has the new bytes.
  if (exists && held.st.st_nlink > 1) return write_into(target, held, bytes, written);
  std::string error;
  switch (replace_file(target, exists ? &held : nullptr, bytes, written, error)) {
    case Replaced::Done: return {};
    case Replaced::Failed: return error;
    case Replaced::NotKept: break;
  }
  if (!exists) return error;
  return write_into(target, held, bytes, written);
}

// The steps of replace_file with the bytes given in parts; where it would not keep the new file
// (NotKept), the old file is written into as write_whole_file does.
struct FileInParts::State {
  std::string target;
  Held held;
  bool exists = false;
  bool into_old = false;  // the bytes are gathered for write_into
  std::string gathered;
  Attributes attributes;
  Temporary tmp;
  bool failed = false;
  std::string error;  // the first failure's, returned by every later call
  bool finished = false;

  std::string fail(std::string why) {
    failed = true;
    error = std::move(why);
    return error;
  }
  // The result of the save: "" or its failure.
  std::string result(std::string why) { return why.empty() ? why : fail(std::move(why)); }
  // The new file goes (before it has the name).
  void drop_new_file() {
    if (tmp.path.empty()) return;
    tmp.fd.reset();
    ::unlink(tmp.path.c_str());
    tmp.path.clear();
  }
};

FileInParts::FileInParts() : s_(new State) {}

FileInParts::~FileInParts() {
  s_->drop_new_file();
  delete s_;
}

std::string FileInParts::begin(const char* path) {
  State& s = *s_;
  s.target = path;
  if (std::string error = first_look(path, s.held, s.exists, nullptr); !error.empty()) return s.fail(error);
  const Held* old = s.exists ? &s.held : nullptr;
  if (s.exists && s.held.st.st_nlink > 1) {
    s.into_old = true;
    return {};
  }
  if (old && attributes_of(very_file(old->fd.get()).c_str(), s.attributes) != 0) {
    s.into_old = true;
    return {};
  }
  s.tmp = create_beside(s.target, old ? 0600 : 0666, old != nullptr);
  if (!s.tmp.fd.ok()) {
    s.tmp.path.clear();
    return s.fail(error_text(s.tmp.error));
  }
  if (old && ::fchown(s.tmp.fd.get(), old->st.st_uid, old->st.st_gid) != 0) {
    s.drop_new_file();
    s.into_old = true;
  }
  return {};
}

std::string FileInParts::append(std::string_view bytes) {
  State& s = *s_;
  if (s.failed || s.finished) return s.error;
  if (s.into_old) {
    s.gathered.append(bytes);
    return {};
  }
  if (const int err = write_all(s.tmp.fd.get(), bytes)) {
    s.drop_new_file();
    return s.fail(error_text(err));
  }
  return {};
}

std::string FileInParts::finish(FileVersion* written) {
  State& s = *s_;
  if (s.failed || s.finished) return s.error;
  s.finished = true;
  if (s.into_old) return s.result(write_into(s.target, s.held, s.gathered, written));
  const Held* old = s.exists ? &s.held : nullptr;
  const int fd = s.tmp.fd.get();
  auto failed = [&](int err) {
    s.drop_new_file();
    return s.fail(error_text(err));
  };
  for (const auto& [name, value] : s.attributes) {
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    // Not kept: the bytes written so far are read back (through a descriptor of its own: the new
    // file is open for writing only) and written into the old file.
    const FileDescriptor reading(::open(very_file(fd).c_str(), O_RDONLY | O_CLOEXEC));
    if (!reading.ok()) return failed(errno);
    std::string bytes;
    char buf[65536];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(reading.get(), buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failed(errno);
      if (n == 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
      at += n;
    }
    s.drop_new_file();
    return s.result(write_into(s.target, s.held, bytes, written));
  }
  if (old && ::fchmod(fd, old->st.st_mode & 07777) != 0) return failed(errno);
  if (::fsync(fd) != 0) return failed(errno);
  const FileDescriptor made(::open(very_file(fd).c_str(), O_PATH | O_CLOEXEC));
  if (!s.tmp.fd.close()) return failed(errno);
  // From here the new file is take_name's: it goes there on failure.
  const std::string tmp = std::move(s.tmp.path);
  s.tmp.path.clear();
  std::string error;
  if (!take_name(tmp, s.target, old ? &old->identity : nullptr, error)) return s.fail(error);
  if (written) *written = made.ok() ? versionOf(made.get()) : FileVersion{};
  return {};
}

}  // namespace zx::host
