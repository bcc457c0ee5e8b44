#include "emulator/step_back_backups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace zx {

namespace {

std::string lowerReason(int error) {
  std::string s = std::strerror(error);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

BackupResult refused(std::string why, bool folder = false) { return BackupResult{std::move(why), folder}; }

// What stands at a name, told without following a link.
std::string whatIsAt(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link (it is not followed)";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a fifo";
  if (S_ISREG(st.st_mode)) return "a file";
  return "not a regular file";
}

}  // namespace

StepBackBackups::Opened StepBackBackups::open(bool make) const {
  Opened r;
  const std::string where = folder_.string();
  if (make) {
    // The drive folder may be missing on a fresh program folder; the backup folder is made
    // by mkdir, which never follows a link at its last part.
    ::mkdir(folder_.parent_path().c_str(), 0777);
    if (::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST)
      return Opened{{}, refused("cannot make the backup folder " + where + ": " + lowerReason(errno), true)};
  }
  const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    r.dir = host::FileDescriptor(fd);
    return r;
  }
  const int e = errno;
  struct stat st;
  if (::lstat(folder_.c_str(), &st) != 0)
    return Opened{{}, refused(e == ENOENT ? "the backup folder " + where + " is missing"
                                          : "cannot open the backup folder " + where + ": " + lowerReason(e),
                              true)};
  if (!S_ISDIR(st.st_mode))
    return Opened{{}, refused("the backup folder " + where + " is " + whatIsAt(st), true)};
  return Opened{{}, refused("cannot open the backup folder " + where + ": " + lowerReason(e), true)};
}

BackupResult StepBackBackups::moveIn(const fs::path& from, const std::string& name) const {
  const Opened d = open(true);
  if (!d.dir.ok()) return d.refusal;
  // A rename replaces whatever entry has the name (a link itself, never its target).
  if (::renameat(AT_FDCWD, from.c_str(), d.dir.get(), name.c_str()) != 0)
    return refused("cannot move " + from.string() + " to its backup " + pathOf(name).string() + ": " +
                   lowerReason(errno));
  return {};
}

BackupResult StepBackBackups::copyIn(const fs::path& from, const std::string& name, std::uintmax_t limit) const {
  const host::PlacedFile in = host::open_placed_file(from.c_str(), O_RDONLY);
  if (!in.ok()) return refused("cannot read " + from.string() + " for its backup");
  struct stat st;
  if (::fstat(in.fd.get(), &st) != 0) return refused("cannot read " + from.string() + ": " + lowerReason(errno));
  if (static_cast<std::uintmax_t>(st.st_size) > limit)
    return refused("the file was larger than 1 MB when it was opened: it has no backup");
  const Opened d = open(true);
  if (!d.dir.ok()) return d.refusal;
  // The name is made new: an entry left there (a link, a FIFO) goes first, itself.
  struct stat at;
  if (::fstatat(d.dir.get(), name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(at.st_mode))
    ::unlinkat(d.dir.get(), name.c_str(), 0);
  host::PlacedFile out = host::open_placed_file_at(d.dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!out.ok())
    return refused("cannot make the backup " + pathOf(name).string() + ": " + lowerReason(out.error));
  char buffer[65536];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(in.fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !failed;) {
      const ssize_t w = ::write(out.fd.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) failed = true;
      else done += w;
    }
    if (failed) break;
  }
  const int e = errno;
  if (!out.fd.close() || failed) {
    ::unlinkat(d.dir.get(), name.c_str(), 0);
    return refused("cannot write the backup " + pathOf(name).string() + ": " + lowerReason(e));
  }
  return {};
}

BackupResult StepBackBackups::moveOut(const std::string& name, const fs::path& to) const {
  const Opened d = open(false);
  if (!d.dir.ok()) return d.refusal;
  struct stat st;
  if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return refused("the backup " + pathOf(name).string() + " is missing");
  if (!S_ISREG(st.st_mode)) return refused("the backup " + pathOf(name).string() + " is " + whatIsAt(st));
  struct stat target;
  if (::lstat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
    return refused("a folder has that name: " + to.string());
  if (::renameat(d.dir.get(), name.c_str(), AT_FDCWD, to.c_str()) != 0)
    return refused("cannot move the backup " + pathOf(name).string() + " to " + to.string() + ": " +
                   lowerReason(errno));
  return {};
}

BackupResult StepBackBackups::copyOutInto(const std::string& name, int fd) const {
  const Opened d = open(false);
  if (!d.dir.ok()) return d.refusal;
  const host::PlacedFile in = host::open_placed_file_at(d.dir.get(), name.c_str(), O_RDONLY);
  if (!in.ok()) {
    struct stat st;
    if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return refused("the backup " + pathOf(name).string() + " is missing");
    return refused("the backup " + pathOf(name).string() + " is " + whatIsAt(st));
  }
  bool failed = ::ftruncate(fd, 0) != 0;
  char buffer[65536];
  off_t at = 0;
  while (!failed) {
    const ssize_t n = ::read(in.fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !failed;) {
      const ssize_t w = ::pwrite(fd, buffer + done, static_cast<std::size_t>(n - done), at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed = true;
      } else {
        done += w;
        at += w;
      }
    }
  }
  if (failed) return refused("cannot write the backup " + pathOf(name).string() + " back: " + lowerReason(errno));
  ::unlinkat(d.dir.get(), name.c_str(), 0);
  return {};
}

bool StepBackBackups::has(const std::string& name) const {
  const Opened d = open(false);
  struct stat st;
  return d.dir.ok() && ::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

void StepBackBackups::remove(const std::string& name) const {
  const Opened d = open(false);
  if (!d.dir.ok()) return;
  struct stat st;
  if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
    ::unlinkat(d.dir.get(), name.c_str(), 0);
}

}  // namespace zx
