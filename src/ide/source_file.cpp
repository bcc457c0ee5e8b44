#include "ide/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/host.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string errno_text(int err) { return lower(std::strerror(err)); }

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
      error = errno_text(ELOOP);
      return {};
    }
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(target.c_str(), to.data(), to.size())) == static_cast<ssize_t>(to.size()))
      to.resize(to.size() * 2);  // the link grew since it was looked at
    if (n < 0) {
      error = errno_text(errno);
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
      case host::PlacedFileRefusal::Missing: r.error = errno_text(ENOENT); break;
      case host::PlacedFileRefusal::Link: r.error = errno_text(ELOOP); break;
      default: r.error = errno_text(file.error); break;
    }
    return r;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno_text(errno);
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
  if (fd < 0) return errno_text(errno);
  host::FileDescriptor owned(fd);
  auto failed = [&](int err) {
    owned.reset();
    ::unlink(tmp.c_str());
    return errno_text(err);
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
    return errno_text(err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return errno_text(err);
  }
  return {};
}

}  // namespace zx
