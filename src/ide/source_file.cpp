#include "ide/source_file.h"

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
  host::WholeFile file = host::read_whole_file(target.c_str());
  if (!file.ok()) {
    r.error = host::refusal_text(file.refusal, file.error, target.c_str());
    return r;
  }
  r.bytes = std::move(file.bytes);
  r.version = file.version;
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

std::string save_source_bytes(const fs::path& path, std::string_view bytes, const host::FileVersion* expected,
                              host::FileVersion* written) {
  if (path.empty()) return "no file name";
  std::string error;
  const fs::path target = source_file_target(path, error);
  if (target.empty()) return error;
  return host::write_whole_file(target.c_str(), bytes, expected, written);
}

}  // namespace zx
