#pragma once
// Reading and saving a source file: its bytes whole, through the symbolic links the student
// chose, and only when it is a regular file.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace zx {

struct ReadResult {
  bool ok = false;
  std::string bytes;
  std::string error;           // lower case, when !ok
  host::FileVersion version;  // of the file read, when ok
};

// The file that the source path `path` names: a symbolic link is followed (the student chose the
// file there, unlike a file that a program places), link after link, to the path of the file it
// points to, which may not exist yet. Opening and saving both go by this path, so a save writes
// the file that was read and the link stays a link. Empty, with the lower-case `error`, when the
// links go round.
std::filesystem::path source_file_target(const std::filesystem::path& path, std::string& error);

// Reads the file that `path` names whole. It is opened first, without blocking and without
// following a link put in its place, and read only when the open file is a regular file: a
// directory, a FIFO or a device is refused.
ReadResult read_source_bytes(const std::filesystem::path& path);

// Saves `bytes` as the file that `path` names (host::write_whole_file), which stays the user's
// file: it keeps its owner, its group, its permission bits, its access control list, its other
// extended attributes and every name it has, and a failed save leaves the old file as it was. A
// new file gets the permission bits the umask leaves; a directory, a FIFO or a device there is
// refused. `expected`, when given, is the version of the file the save may replace: another
// version found there stays and the save fails; `written` receives the version saved. Returns the
// lower-case error description, empty on success.
std::string save_source_bytes(const std::filesystem::path& path, std::string_view bytes,
                              const host::FileVersion* expected = nullptr, host::FileVersion* written = nullptr);

// True when the file that `path` names (through its links) is a regular file that no one has
// permission to write to and whose save can go through all the same (root's, or this user's own
// file): the editor asks first. A read-only file of another user is no such file: its save fails
// without a question.
bool is_read_only_source(const std::filesystem::path& path);

namespace testing {
// Runs, when set, after read_source_bytes has found the file a path names and before it opens it:
// tests put another kind of file there.
extern void (*beforeSourceOpen)(const std::filesystem::path& target);
}  // namespace testing

}  // namespace zx
