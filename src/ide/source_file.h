#pragma once
// Reading and saving a source file: its bytes whole, through the symbolic links the student
// chose, and only when it is a regular file.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace zx {

// What a source path names when it is looked at: the file at the end of its symbolic links, and
// whether the path itself was a link.
struct SourceName {
  std::filesystem::path target;  // empty, with the lower-case `error`, when the links go round
  bool link = false;
  std::string error;
};

// The file that the source path `path` names: a symbolic link is followed (the student chose the
// file there, unlike a file that a program places), link after link, to the path of the file it
// points to, which may not exist yet. Opening and saving both go by this path, so a save writes
// the file that was read and the link stays a link.
SourceName source_name(const std::filesystem::path& path);
// The same, the path of the file alone (empty, with `error`, when the links go round).
std::filesystem::path source_file_target(const std::filesystem::path& path, std::string& error);

// The version of a source file that the editor opened or last saved: whether its name was a link
// and to what file, and that file's version. A save compares all of it with what it finds.
struct SourceVersion {
  bool link = false;
  std::filesystem::path target;
  host::FileVersion file;  // unknown: none recorded
};

struct ReadResult {
  bool ok = false;
  std::string bytes;
  std::string error;       // lower case, when !ok
  SourceVersion version;   // of the file read, when ok
};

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
// The same, as the file `name` found (its target is written; a link put there since is refused).
std::string save_source_bytes(const SourceName& name, std::string_view bytes, const host::FileVersion* expected,
                              host::FileVersion* written);

// What a save of the source path `path` finds there, against the version the editor opened or last
// saved at that path (`opened`; nullptr or unknown: none, as for a new name).
struct SourceOnDisk {
  enum Finding {
    AsRecorded,  // the very version recorded, or nothing at the name the editor had (a deleted file)
    Changed,     // another version, or the name is now (or no longer) a link, or a link to another file
    LinkPut,     // a link now has the name of the plain file the editor had: it is never followed
    NoName,      // the links go round (`name.error` says so)
  };
  Finding finding = AsRecorded;
  SourceName name;         // as looked at now: the save writes name.target
  host::FileVersion file;  // the version of the file at name.target now (unknown: nothing is there)
  std::string standing;    // what stands at name.target when no save can replace it (what_stands_at)
};
// The file at name.target is looked at once, a link put at its name since not followed: its
// version and what it is come from that one look.
SourceOnDisk look_before_save(const std::filesystem::path& path, const SourceVersion* opened);

// What stands at the path `path` itself (a link at its name not followed) when no save can replace
// it: "a folder", "a FIFO", "a device", "a socket", "a link to " and the path it points to, "an
// immutable file", "an append-only file". Empty for a regular file a save may replace, or nothing.
std::string what_stands_at(const std::filesystem::path& path);

// True when the file that `path` names (through its links) is a regular file that no one has
// permission to write to and whose save can go through all the same (root's, or this user's own
// file): the editor asks first. A read-only file of another user is no such file: its save fails
// without a question.
bool is_read_only_source(const std::filesystem::path& path);

namespace testing {
// Runs, when set, after read_source_bytes has found the file a path names and before it opens it:
// tests put another kind of file there.
extern void (*beforeSourceOpen)(const std::filesystem::path& target);
// The same for look_before_save: after it has found the file a path names and before it looks at
// that file.
extern void (*beforeSaveLook)(const std::filesystem::path& target);
}  // namespace testing

}  // namespace zx
