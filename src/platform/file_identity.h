// What identifies a host file or folder: the one answer to "are these two the same file?" for
// the editor's save, the compile's output files and the step-back history.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <filesystem>

namespace zx::host {

// A host file or folder: its device and inode number, with the time it was made where the file
// system keeps it (so that an inode number given again to a newer file tells them apart). Not
// known: none was taken, or nothing was there.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
  int64_t birth = -1;  // nanoseconds; -1: the file system keeps no birth time
  bool known = false;
  bool operator==(const FileIdentity& o) const {
    return known && o.known && device == o.device && inode == o.inode &&
           (birth < 0 || o.birth < 0 || birth == o.birth);
  }
};

// The entry `name` of the open folder `dir` (AT_FDCWD: a path) itself, a link not followed; not
// known (errno set) when nothing is there.
FileIdentity identityAt(int dir, const char* name);
inline FileIdentity identityAt(const std::filesystem::path& p) { return identityAt(AT_FDCWD, p.c_str()); }
// The open file `fd`.
FileIdentity identityOf(int fd);
// The file or folder that the path `p` names, links followed.
FileIdentity identityThrough(const std::filesystem::path& p);

// One version of a file's contents: the file itself, its size, the time its contents last changed
// and the time the file last changed at all (its contents, its names, its mode or its attributes:
// the change time, which the system sets and no program can set back). A file replaced by another
// (a new identity) or rewritten in place (a new size or either time) is another version: a
// rewrite of as many bytes whose modification time is set back still has a new change time.
// Unknown: nothing was there.
struct FileVersion {
  FileIdentity identity;
  int64_t size = -1;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // nanoseconds
  bool known() const { return identity.known; }
  bool operator==(const FileVersion& o) const {
    return known() == o.known() && (!known() || (identity == o.identity && size == o.size &&
                                                 modified == o.modified && changed == o.changed));
  }
};
// The version of the open file `fd` (unknown when it cannot be told).
FileVersion versionOf(int fd);
// The version of the file that the path `p` names, links followed (unknown: nothing is there).
FileVersion versionThrough(const std::filesystem::path& p);
// The version of the entry `name` of the open folder `dir` (AT_FDCWD: a path) itself, a link not
// followed (a link's own version; unknown: nothing is there).
FileVersion versionAt(int dir, const char* name);
inline FileVersion versionAt(const std::filesystem::path& p) { return versionAt(AT_FDCWD, p.c_str()); }

}  // namespace zx::host
