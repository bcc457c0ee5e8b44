// What identifies a host file or folder, and acting on the very one that an operation left at a
// name, for the undos of the step-back history (step_back_files.h).
//
// A check of the name followed by an act on the name leaves a gap: a file moved to the name
// between the two would be the one removed or renamed. So an undo first moves what stands at the
// name aside, under a private name in the same folder and never over anything, checks that the
// entry it moved is the very one (its identity), and only then acts on it under the private name.
// Anything else is put back under its name at once, also never over anything, and only while the
// private name still holds it.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_identity.h"

namespace zx {

// What identifies a host file or folder (platform/file_identity.h).
using host::FileIdentity;
using host::identityAt;
using host::identityOf;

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
  // Failed because every private name beside it is taken (left by crashes); error is EEXIST
  // then, though nothing else has the name itself.
  bool noPrivateName = false;
  // Why it Failed, as the user reads it: the error's text, or that no private name was free
  // beside `name` (naming its folder).
  std::string failure(const std::filesystem::path& name) const;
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
