#include "platform/file_identity.h"

#include <sys/stat.h>

namespace zx::host {

namespace {

FileIdentity identityFrom(int dir, const char* path, int flags) {
  struct statx sx;
  FileIdentity id;
  if (::statx(dir, path, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0) return id;
  id.known = true;
  id.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  id.inode = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME)
    id.birth = static_cast<int64_t>(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
  return id;
}

}  // namespace

FileIdentity identityAt(int dir, const char* name) { return identityFrom(dir, name, 0); }
FileIdentity identityOf(int fd) { return identityFrom(fd, "", AT_EMPTY_PATH); }

}  // namespace zx::host
