#include "ide/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/host.h"

namespace zx {

namespace fs = std::filesystem;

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

namespace {

// Why `file` (opened at `target`) was refused, in lower case.
std::string refusal_text(const host::PlacedFile& file, const fs::path& target) {
  struct stat st {};
  switch (file.refusal) {
    case host::PlacedFileRefusal::NotRegular:
      return ::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    case host::PlacedFileRefusal::Missing: return host::error_text(ENOENT);
    case host::PlacedFileRefusal::Link: return host::error_text(ELOOP);
    default: return host::error_text(file.error);
  }
}

// The whole of the open file `fd` from its current offset into `bytes`: 0, or the errno.
int read_all(int fd, std::string& bytes) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
}

// All of `bytes` to the open file `fd` at its current offset: 0, or the errno.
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

// The open file `fd` holds exactly `bytes` afterwards, on the disk: 0, or the errno.
int rewrite_all(int fd, std::string_view bytes) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return errno;
  if (const int err = write_all(fd, bytes)) return err;
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// A name beside `target` that no other save uses: the file's own name, this process and a count.
fs::path beside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  return target.string() + ".~" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

// A new file `path` with `bytes`, on the disk, readable and writable by this user only.
std::string write_new_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return host::error_text(errno);
  host::FileDescriptor owned(fd);
  int err = write_all(fd, bytes);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (!err && !owned.close()) err = errno;
  if (!err) return {};
  owned.reset();
  ::unlink(path.c_str());
  return host::error_text(err);
}

// Writes `bytes` into the file `target` itself, so it stays the very file it was: its owner,
// its group, its mode and every other name (hard link) it has. Its old text is first copied
// beside it; a write that fails puts the old text back, and the copy goes once the file holds
// one text or the other whole.
std::string write_into(const fs::path& target, std::string_view bytes) {
  host::PlacedFile file = host::open_placed_file(target.c_str(), O_RDWR);
  if (!file.ok()) return refusal_text(file, target);
  const int fd = file.fd.get();
  std::string old;
  if (const int err = read_all(fd, old)) return host::error_text(err);
  const fs::path copy = beside(target);
  if (std::string error = write_new_file(copy, old); !error.empty()) return error;
  if (const int err = rewrite_all(fd, bytes)) {
    if (rewrite_all(fd, old) != 0) return host::error_text(err) + "; the old text is kept in " + copy.string();
    ::unlink(copy.c_str());
    return host::error_text(err);
  }
  if (!file.fd.close()) return host::error_text(errno) + "; the old text is kept in " + copy.string();
  ::unlink(copy.c_str());
  return {};
}

// What replace_file did.
enum class Replaced { Done, Failed, OwnerNotKept };

// Writes `bytes` to a new file beside `target` and renames it over `target`, so a failed save
// leaves the old file as it was. `old` is the file there (nullptr: none): the new file takes its
// owner, group and mode; when this user cannot give it that owner and group nothing is written.
Replaced replace_file(const fs::path& target, std::string_view bytes, const struct stat* old, std::string& error) {
  const fs::path tmp = beside(target);
  // Nobody else may read the new text before it has the old file's owner and mode; a new file
  // gets the bits that the umask leaves.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, old ? 0600 : 0666);
  if (fd < 0) {
    error = host::error_text(errno);
    return Replaced::Failed;
  }
  host::FileDescriptor owned(fd);
  auto gone = [&](Replaced how, int err) {
    owned.reset();
    ::unlink(tmp.c_str());
    if (err) error = host::error_text(err);
    return how;
  };
  if (old && ::fchown(fd, old->st_uid, old->st_gid) != 0) return gone(Replaced::OwnerNotKept, 0);
  if (const int err = write_all(fd, bytes)) return gone(Replaced::Failed, err);
  // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
  if (old && ::fchmod(fd, old->st_mode & 07777) != 0) return gone(Replaced::Failed, errno);
  if (::fsync(fd) != 0) return gone(Replaced::Failed, errno);
  if (!owned.close()) return gone(Replaced::Failed, errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return gone(Replaced::Failed, errno);
  return Replaced::Done;
}

}  // namespace

ReadResult read_source_bytes(const fs::path& path) {
  ReadResult r;
  const fs::path target = source_file_target(path, r.error);
  if (target.empty()) return r;
  if (testing::beforeSourceOpen) testing::beforeSourceOpen(target);
  // Opened without blocking and without following a link put there since, and read only when the
  // open descriptor is a regular file.
  host::PlacedFile file = host::open_placed_file(target.c_str(), O_RDONLY);
  if (!file.ok()) {
    r.error = refusal_text(file, target);
    return r;
  }
  if (const int err = read_all(file.fd.get(), r.bytes)) {
    r.bytes.clear();
    r.error = host::error_text(err);
    return r;
  }
  r.ok = true;
  return r;
}

bool is_read_only_source(const fs::path& path) {
  std::string error;
  const fs::path target = source_file_target(path, error);
  struct stat st {};
  return !target.empty() && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string save_source_bytes(const fs::path& path, std::string_view bytes) {
  if (path.empty()) return "no file name";
  std::string error;
  const fs::path target = source_file_target(path, error);
  if (target.empty()) return error;
  struct stat st {};
  const bool exists = ::lstat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return "is a directory";
  if (exists && !S_ISREG(st.st_mode)) return "not a regular file";
  // A file of more than one name is written into, so that every name has the new text.
  if (exists && st.st_nlink > 1) return write_into(target, bytes);
  switch (replace_file(target, bytes, exists ? &st : nullptr, error)) {
    case Replaced::Done: return {};
    case Replaced::Failed: return error;
    case Replaced::OwnerNotKept: break;
  }
  return write_into(target, bytes);
}

}  // namespace zx
