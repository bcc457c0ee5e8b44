// What identifies a host file or folder, and what an act on the very one that an operation left
// at a name answers, for the undos of the step-back history (step_back_files.h).
//
// A check of the name followed by an act on the name leaves a gap: a file moved to the name
// between the two would be the one removed or renamed. So an undo first holds what stands at the
// name (opened without following a link), moves it aside, never over anything, to a name that
// the emulator makes for itself where only it works (StepBackBackups::actOnVeryFile: inside this
// program's own backup folder, or, where a rename cannot reach that folder's file system, inside
// a folder made new beside the name), checks there that the entry it moved is the very one held,
// and only then acts on it. Anything else goes back under its name at once, also never over
// anything, and only while the private name still holds it; a file that took the private name
// meanwhile is not the emulator's: it stays where it is, and the answer names it.
#pragma once

#include <fcntl.h>

#include <cerrno>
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

// A failure of the moment (no descriptor or memory free, an interrupted call): nothing is wrong
// with the file, and the same call may work a moment later.
// The disk (or the user's share of it) is full.
inline bool noSpaceError(int e) { return e == ENOSPC || e == EDQUOT; }
inline bool momentaryError(int e) { return e == EMFILE || e == ENFILE || e == ENOMEM || e == EINTR || e == EAGAIN; }

// Nothing stands at the name looked up: no such entry, or a part of its path is no folder. Any
// other failure of a look-up leaves open whether something is there.
inline bool notThereError(int e) { return e == ENOENT || e == ENOTDIR; }

// What a look-up of an entry answers: it is there, it is not there, or the look-up could not tell
// (a failure other than notThereError: then `error` is its errno and `why` says it as the user
// reads it). An undo that gets "could not tell" acts as if the entry were there: it never takes
// it for gone.
struct LookUp {
  enum class Answer { There, NotThere, CouldNotTell };
  Answer answer = Answer::CouldNotTell;
  int error = 0;
  std::string why;
  bool there() const { return answer == Answer::There; }
  bool notThere() const { return answer == Answer::NotThere; }
  bool couldNotTell() const { return answer == Answer::CouldNotTell; }
  // The look-up may tell a moment later (no descriptor or memory free).
  bool momentary() const { return couldNotTell() && momentaryError(error); }
};
// The answer of a look-up whose call failed with `error` (`why` says it).
inline LookUp lookUpFailed(int error, std::string why) {
  return notThereError(error) ? LookUp{LookUp::Answer::NotThere, error, {}}
                              : LookUp{LookUp::Answer::CouldNotTell, error, std::move(why)};
}

// The entry set aside for an act: the open folder that holds it, its private name there, and the
// path that a message names.
struct AsideEntry {
  int dir = -1;
  std::string name;
  std::filesystem::path path;
};

// What became of an act on the very file or folder at a name.
struct VeryFileAct {
  enum class Outcome {
    Done,     // it was the very one, and the act was done
    Free,     // nothing stands at the name
    Other,    // something else stands there: it stays (put back)
    Refused,  // it was the very one, and the check refused it: it stays (put back)
    Failed,   // it could not be held or moved aside, the check or the act failed (error): it stays (put back);
              // or, set aside, it could not be looked at there (error): it stays there (stranded)
  };
  Outcome outcome = Outcome::Failed;
  int error = 0;  // Failed: the errno of the hold, of the move aside, of the check or of the act
  // Failed because every private name tried is taken; error is EEXIST then, though nothing else
  // has the name itself.
  bool noPrivateName = false;
  // Why it Failed, as the user reads it: the error's text, or that no private name was free.
  std::string failure(const std::filesystem::path& name) const;
  // Not empty: what was moved aside could not be put back (something took the name meanwhile)
  // and stays under this path.
  std::filesystem::path stranded;
  // Not empty: another file took the private name while the very one stood there; it is not the
  // emulator's, so it stays under this path as it is.
  std::filesystem::path intruder;
  // The failure is one of the moment and nothing was changed: the very entry is back under its
  // name, and the same act may be tried again.
  bool momentary() const {
    return outcome == Outcome::Failed && momentaryError(error) && stranded.empty() && intruder.empty();
  }
};

// Whose the entry is that an act sets aside. A user's entry stands aside only once the journal
// says where it belongs. An entry that the program made, which the act removes, is set aside
// without that record where the disk has no room for it: a death then leaves it at its name or
// aside unrecorded, which the next start takes for finished work and removes (or, where the run
// has no journal, names), and either way nothing of the user's is lost.
enum class AsideOf { UsersEntry, ProgramsEntry };

// The act on the entry set aside: 0 once done (the entry may then be gone), else an errno.
using VeryAct = std::function<int(const AsideEntry& aside)>;
// The check of the very entry, held open as `fd` (O_PATH): 0 accepts it, kCheckRefuses refuses
// it, any other value is the errno of a check that could not be made.
inline constexpr int kCheckRefuses = -1;
using VeryCheck = std::function<int(int fd)>;

}  // namespace zx
