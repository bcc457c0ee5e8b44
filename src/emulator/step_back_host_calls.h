// The host calls of the step-back backups and of their journal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace zx {

// The host calls that change the disk, and the opens, that the backups and their journal make (in
// an undo, and at a start that sets a dead run's folder right): the plain calls, unless a test
// wraps them (to end the program right after any one of them). The seams of StepBackBackups that
// a test replaces alone (the open of a folder, the rename between the backup folder and the
// drives, the removal of an entry set aside, the writes of a copy) reach the host through these
// when left as they are.
struct StepBackHostCalls {
  // openat(2); with O_CREAT it makes the file.
  std::function<int(int dir, const char* name, int flags, unsigned mode)> open;
  // renameat(2), or with `noReplace` host::rename_no_replace.
  std::function<int(int fromDir, const char* from, int toDir, const char* to, bool noReplace)> rename;
  // host::rename_exchange: the two names swap in one step.
  std::function<int(int fromDir, const char* from, int toDir, const char* to)> exchange;
  std::function<int(int dir, const char* name, int flags)> unlink;                       // unlinkat(2)
  std::function<int(int dir, const char* name, unsigned mode)> makeFolder;               // mkdirat(2)
  std::function<ssize_t(int fd, const void* bytes, std::size_t count, off_t at)> write;  // pwrite(2)
  std::function<int(int fd, off_t length)> truncate;                                     // ftruncate(2)
  std::function<int(int fd, unsigned mode)> changeMode;                                  // host::change_mode
  static StepBackHostCalls plain();
};

}  // namespace zx
