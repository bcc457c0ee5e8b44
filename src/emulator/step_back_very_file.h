// What identifies a host file or folder, and acting on the very one that an operation left at a
// name, for the undos of the step-back history (step_back_files.h).
//
// A check of the name followed by an act on the name leaves a gap: a file moved to the name
// between the two would be the one removed or renamed. So an undo first moves what stands at the
// name aside, under a private name in the same folder and never over anything, checks that the
// entry it moved is the very one (its identity), and only then acts on it under the private name.
// Anything else is put back under its name at once, also never over anything.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zx {

// What identifies a host file or folder: its device and inode number, with the time it was made
// where the file system keeps it (so that an inode number given again to a newer file tells
// them apart). Not known: none was taken, or nothing was there.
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

// What became of an act on the very file or folder at a name.
struct VeryFileAct {
  enum class Outcome {
    Done,     // it was the very one, and the act was done
    Free,     // nothing stands at the name
    Other,    // something else stands there: it stays (put back)
    Refused,  // it was the very one, and the check refused it: it stays (put back)
    Failed,   // it could not be moved aside (error), or the act failed: it stays (put back)
  };
  Outcome outcome = Outcome::Failed;
  int error = 0;  // Failed: the errno of the move aside, or the act's own
  // Not empty: what was moved aside could not be put back (something took the name meanwhile)
  // and stays under this path.
  std::filesystem::path stranded;
};

// Moves what stands at `name` aside in its folder and, when it is the one that `expected`
// identifies and `check` (when given) accepts it, calls `act` with the open folder and the
// private name it stands under; `act` answers 0 once done (the entry may then be gone), else an
// errno. In every other case the entry goes back under its name.
VeryFileAct actOnVeryFile(const std::filesystem::path& name, const FileIdentity& expected,
                          const std::function<int(int dir, const std::string& aside)>& act,
                          const std::function<bool(int dir, const std::string& aside)>& check = {});

}  // namespace zx
