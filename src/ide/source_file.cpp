#include "ide/source_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_save.h"
#include "platform/host.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

// As many links in a row as the host follows before it gives up (ELOOP).
constexpr int kMaxLinksFollowed = 40;

// What stands at `path`, held open as `fd` (O_PATH, a link not followed): see what_stands_at.
std::string what_stands(int fd, const fs::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISLNK(st.st_mode)) {
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlinkat(fd, "", to.data(), to.size())) == static_cast<ssize_t>(to.size())) to.resize(to.size() * 2);
    if (n < 0) return "a link";
    to.resize(static_cast<std::size_t>(n));
    const fs::path next(to);
    return "a link to " + (next.is_absolute() ? next : path.parent_path() / next).string();
  }
  if (!S_ISREG(st.st_mode)) return {};
  // The flags of the very file held (an O_PATH descriptor takes no ioctl: it is opened again).
  const host::FileDescriptor file(
      ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  int flags = 0;
  if (!file.ok() || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) return {};
  if (flags & FS_IMMUTABLE_FL) return "an immutable file";
  if (flags & FS_APPEND_FL) return "an append-only file";
  return {};
}

}  // namespace

std::string what_stands_at(const fs::path& path) {
  const host::FileDescriptor entry(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  return entry.ok() ? what_stands(entry.get(), path) : std::string();
}

SourceName source_name(const fs::path& path) {
  SourceName name;
  name.target = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(name.target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    name.link = true;
    if (links == kMaxLinksFollowed) {
      name.error = host::error_text(ELOOP);
      name.target.clear();
      return name;
    }
    std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = ::readlink(name.target.c_str(), to.data(), to.size())) == static_cast<ssize_t>(to.size()))
      to.resize(to.size() * 2);  // the link grew since it was looked at
    if (n < 0) {
      name.error = host::error_text(errno);
      name.target.clear();
      return name;
    }
    to.resize(static_cast<std::size_t>(n));
    const fs::path next(to);
    name.target = next.is_absolute() ? next : name.target.parent_path() / next;
  }
}

fs::path source_file_target(const fs::path& path, std::string& error) {
  SourceName name = source_name(path);
  error = std::move(name.error);
  return std::move(name.target);
}

void (*testing::beforeSourceOpen)(const fs::path& target) = nullptr;
void (*testing::beforeSaveLook)(const fs::path& target) = nullptr;

ReadResult read_source_bytes(const fs::path& path) {
  ReadResult r;
  const SourceName name = source_name(path);
  const fs::path& target = name.target;
  if (target.empty()) {
    r.error = name.error;
    return r;
  }
  if (testing::beforeSourceOpen) testing::beforeSourceOpen(target);
  // Opened without blocking and without following a link put there since, and read only when the
  // open descriptor is a regular file.
  host::WholeFile file = host::read_whole_file(target.c_str());
  if (!file.ok()) {
    r.error = host::refusal_text(file.refusal, file.error, target.c_str());
    return r;
  }
  r.bytes = std::move(file.bytes);
  r.version = {name.link, target, file.version};
  r.ok = true;
  return r;
}

bool is_read_only_source(const fs::path& path) {
  std::string error;
  const fs::path target = source_file_target(path, error);
  struct stat st {};
  // Only a file whose save can go through: this user's own, or any for root.
  return !target.empty() && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 && (::geteuid() == 0 || st.st_uid == ::geteuid());
}

std::string save_source_bytes(const SourceName& name, std::string_view bytes, const host::FileVersion* expected,
                              host::FileVersion* written) {
  if (name.target.empty()) return name.error.empty() ? "no file name" : name.error;
  // The target as found: the writer follows no link put at its name since.
  return host::write_whole_file(name.target.c_str(), bytes, expected, written);
}

std::string save_source_bytes(const fs::path& path, std::string_view bytes, const host::FileVersion* expected,
                              host::FileVersion* written) {
  if (path.empty()) return "no file name";
  return save_source_bytes(source_name(path), bytes, expected, written);
}

SourceOnDisk look_before_save(const fs::path& path, const SourceVersion* opened) {
  SourceOnDisk now;
  now.name = source_name(path);
  if (now.name.target.empty()) {
    now.finding = SourceOnDisk::NoName;
    return now;
  }
  if (testing::beforeSaveLook) testing::beforeSaveLook(now.name.target);
  // The file at the end of the links as it is, a link put at its name since not followed (the
  // save's writer refuses such a link): held for the one look that gives its version and what it is.
  const host::FileDescriptor entry(::open(now.name.target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (entry.ok()) {
    now.file = host::versionOf(entry.get());
    now.standing = what_stands(entry.get(), now.name.target);
  }
  if (!opened || !opened->file.known()) return now;
  if (!opened->link && now.name.link)
    now.finding = SourceOnDisk::LinkPut;
  else if (opened->link != now.name.link || opened->target != now.name.target ||
           (now.file.known() && !(now.file == opened->file)))
    now.finding = SourceOnDisk::Changed;
  return now;
}

}  // namespace zx
