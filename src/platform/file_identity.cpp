/*
 * Reads a file's identity and version with a single statx call that every public function shares.
 * The functions differ only in the folder descriptor, path and flags they pass: an entry whose
 * link is not followed, an open descriptor through an empty path, or a path whose links are
 * followed.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace zx::host {

namespace {

int64_t nanoseconds(const struct statx_timestamp& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileVersion versionFrom(int dir, const char* path, int flags) {
  struct statx sx;
  FileVersion v;
  FileIdentity& id = v.identity;
  // On failure the default result is returned, which is unknown, and statx leaves errno set.
  if (::statx(dir, path, flags, STATX_INO | STATX_BTIME | STATX_SIZE | STATX_MTIME | STATX_CTIME, &sx) != 0) return v;
  id.known = true;
  // The major number fills the high 32 bits and the minor number the low ones.
  id.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  id.inode = sx.stx_ino;
  // Birth is set only when the returned mask says statx filled it; otherwise it stays -1, which
  // equality ignores.
  if (sx.stx_mask & STATX_BTIME) id.birth = nanoseconds(sx.stx_btime);
  v.size = static_cast<int64_t>(sx.stx_size);
  v.modified = nanoseconds(sx.stx_mtime);
  v.changed = nanoseconds(sx.stx_ctime);
  return v;
}

}  // namespace

FileIdentity identityAt(int dir, const char* name) { return versionFrom(dir, name, AT_SYMLINK_NOFOLLOW).identity; }
FileIdentity identityOf(int fd) { return versionFrom(fd, "", AT_EMPTY_PATH).identity; }
FileIdentity identityThrough(const std::filesystem::path& p) { return versionFrom(AT_FDCWD, p.c_str(), 0).identity; }

FileVersion versionOf(int fd) { return versionFrom(fd, "", AT_EMPTY_PATH); }
FileVersion versionThrough(const std::filesystem::path& p) { return versionFrom(AT_FDCWD, p.c_str(), 0); }
FileVersion versionAt(int dir, const char* name) { return versionFrom(dir, name, AT_SYMLINK_NOFOLLOW); }

}  // namespace zx::host
