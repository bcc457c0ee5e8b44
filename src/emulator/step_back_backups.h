// The step-back backup folder of one running program and the backup files in it.
//
// Every program that runs on a program folder keeps its backups in a folder of its own inside the
// backup place (the vdrive folder's "tmp"), so that two programs running on one program folder
// never touch each other's backups: the folder is made new (never one that exists), known by its
// identity from then on, emptied by this program's reset and removed with it. A folder of its
// that is gone (the user removed it, or something else has its name) is made anew at the next
// backup; a folder that cannot be opened for a reason of the moment (no descriptor free) is not
// gone: that backup fails, and the next one finds the folder again.
//
// Every file of the folder is known by its identity from the moment it is made: a backup is
// removed, and the folder emptied, only while the name holds that very file (a file that
// someone put at a backup's name, or into the folder, stays). A backup that a message named as
// kept for the user (keepNamed) stays where the message says, also at this program's end: the
// folder then stays with it; the reset, which the message names as its end, removes it.
//
// The place, the folder and every file in it are placed files, like the DOS files themselves: another user
// or the emulated program may have put a link, a FIFO or a file where they belong. So the folder
// is made and opened without following a link and used only when it is a real folder; each
// backup is then reached by its name inside that open folder (no second lookup of the folder's
// path), created new without following a link, used only when it is a regular file, and a link
// found at a backup's name is removed itself, never what it points to. Nothing outside the
// folder is ever written or removed through it.
//
// A backup moves in and out by a rename. The backup folder may lie on another file system than a
// drive folder (a drive folder that is a link, an output folder on another disk): where a rename
// cannot cross, the file is copied and its old name removed instead, so that the move still
// happens; moving in, only a file no larger than the size limit that the caller gives.
//
// An undo that removes or renames the file or folder at a name sets it aside in this folder too
// (actOnVeryFile), under a name new there ("aside_" and a count): a name that the emulator makes
// for itself lies where only it works, never beside the user's files. What stands aside is not
// this program's own: it goes back under its name or is acted on, and where it cannot go back it
// stays (clear and the end pass it by, and the folder stays with it).
//
// Every operation answers "" when it worked, else its true reason as one plain text (lower case
// but for the paths in it).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "emulator/step_back_host_calls.h"
#include "emulator/step_back_journal.h"
#include "emulator/step_back_run_journal.h"
#include "emulator/step_back_very_file.h"
#include "foundation/program_folder.h"
#include "platform/host.h"

namespace zx {

// What a backup that moved out became: the file that took the name, known before it took it, so
// that nothing looks the name up again.
struct PutBack {
  FileIdentity identity;      // the file now at the name
  host::FileDescriptor file;  // it (O_PATH: for its size and last change)
  // One per access asked: it opened so (none open: could not; errors says why).
  std::vector<host::FileDescriptor> opened;
  std::vector<int> errors;
};

struct BackupResult {
  std::string why;              // "" when the backup was made or used
  bool folderRefused = false;   // the folder itself cannot hold backups (why says so)
  bool nameTaken = false;       // moving out: something stands at the name (it stays)
  // Moving in: the name held another file than the one expected; it stays there (why names it).
  bool otherFile = false;
  // Said beside a move that worked: something else is left where the move passed (its path).
  std::string note = {};
  // The backup folder or the backup could not be looked up (the errno): whether it is there is
  // not known, and it is never taken for gone.
  bool couldNotTell = false;
  int error = 0;
  bool ok() const { return why.empty(); }
  // The failure is one of the moment: the same operation may work a moment later.
  bool momentary() const { return couldNotTell && momentaryError(error); }
};

class StepBackBackups {
 public:
  // The backups go to a folder of their own inside `place`, made at the first backup.
  explicit StepBackBackups(std::filesystem::path place);
  // The folder goes, with everything in it.
  ~StepBackBackups();
  StepBackBackups(const StepBackBackups&) = delete;
  StepBackBackups& operator=(const StepBackBackups&) = delete;

  // The folder of this program's backups (the place itself until the first backup made it).
  std::filesystem::path folder() const { return place_ / ownName_; }
  std::filesystem::path pathOf(const std::string& name) const { return folder() / name; }
  // Every host call of the backups that changes the disk, or opens (StepBackHostCalls); a field
  // left empty is the plain call.
  const StepBackHostCalls& hostCalls() const { return host_; }
  void setHostCalls(StepBackHostCalls calls);

  // The removal of an entry that an undo set aside, or of a file set aside once it is copied to
  // its backup (the host's unlink, the default); a test puts in one that fails, or one before
  // which another program puts its file somewhere.
  using Unlink = std::function<int(int dir, const char* name, int flags)>;
  void setUnlink(Unlink u) { unlink_ = std::move(u); }
  int unlinkAt(int dir, const std::string& name, int flags) const {
    return unlink_ ? unlink_(dir, name.c_str(), flags) : host_.unlink(dir, name.c_str(), flags);
  }

  // Acts on the very file or folder at `name` (step_back_very_file.h): what stands there is held
  // (opened without following a link through the open seam) and, when it is the one `expected`
  // identifies, moved aside, never over anything, into this program's own folder (made when
  // missing) under a name new there, through the rename seam. Where that rename cannot cross to
  // the folder's file system (a drive folder that is a link to another disk), or the folder
  // cannot be had, it goes into a folder made new beside the name instead, which goes again
  // once empty. There `check` (when given) looks at the held entry, and `act` is called on it
  // while the private name still holds it. In every other case the entry goes back under its
  // name; a file that took the private name meanwhile stays where it is (the answer names it).
  // Without `makePlace` a missing backup place is not made for it (the undo may remove the folder
  // that would hold it): the folder beside the name takes its place. `whose` says whether the
  // move into this program's folder may go without its journal record on a full disk (AsideOf).
  VeryFileAct actOnVeryFile(const std::filesystem::path& name, const FileIdentity& expected, const VeryAct& act,
                            const VeryCheck& check = {}, bool makePlace = true,
                            AsideOf whose = AsideOf::UsersEntry) const;

  // Moves the regular file `from` into the folder as backup `name` (the folder is made when
  // missing; whatever was at `name` is replaced, a link itself and not its target), when it is
  // the very file `expected` (not known: whatever is there): what the rename moved is compared
  // with it, and another file goes back to `from` (otherFile). Across file
  // systems the very file `expected` (not known: the one at `from` now), of at most `copyLimit`
  // bytes, is set aside (actOnVeryFile), copied with its permission bits and removed; when it
  // cannot be removed, the copy goes again and the file goes back under its name.
  BackupResult moveIn(const std::filesystem::path& from, const std::string& name, std::uintmax_t copyLimit,
                      const FileIdentity& expected = {}) const;
  // Where the disk has no room for the journal's record that moveOut needs (the undo of a create
  // over a file, whose name must first lose the file that the create made): backup `name` takes
  // the name `to` back from the very file `expected` that stands there by one swap of the two
  // names (host::rename_exchange), so that the user's file is at every moment at its name or in
  // the backup, and a death at any moment leaves nothing that a record must set right. What the
  // swap brought into the folder is then looked at: where it is not `expected` (another program
  // put its file at the name meanwhile), or `check` (when given) does not take it, the two swap
  // back (Other, Refused; Failed with the check's errno), and where that cannot be done, what came
  // stays in the folder, named (stranded). Where it is, it goes, and the undo is Done (with `put`
  // as moveOut tells it). Free: nothing stands at `to`. Failed with EINVAL, ENOSYS or EXDEV: the
  // host cannot swap the two names, and nothing moved.
  VeryFileAct swapOut(const std::string& name, const std::filesystem::path& to, const FileIdentity& expected,
                      const VeryCheck& check, PutBack* put = nullptr, const std::vector<int>& accesses = {}) const;
  // Copies the whole open regular file `fd` (named `from`) into the folder as backup `name`, when
  // it is at most `limit` bytes long.
  BackupResult copyIn(int fd, const std::filesystem::path& from, const std::string& name, std::uintmax_t limit) const;
  // Moves backup `name` back to `to` only while nothing has that name (whatever stands there
  // stays, and nameTaken says so); across file systems: a copy with the backup's permission
  // bits, made in a folder made new beside `to` and given the name from there, then the backup
  // goes. With `put`, what takes the name
  // is told there, opened before it took the name: once for its identity, and once with each of
  // `accesses` (O_RDONLY, O_WRONLY, O_RDWR).
  BackupResult moveOut(const std::string& name, const std::filesystem::path& to, PutBack* put = nullptr,
                       const std::vector<int>& accesses = {}) const;
  // Writes backup `name` into the open regular file `fd` (named `to`) from its start and gives it
  // the backup's length, so that the file stays the very one it is: its owner, mode, attributes
  // and every other name it has. What the file holds is first copied to backup `keep`; a write
  // that fails puts that back, and `keep` goes once the file holds the one or the other whole
  // (when neither can be written, it stays and the answer names it).
  BackupResult writeInto(const std::string& name, int fd, const std::filesystem::path& to, const std::string& keep) const;
  // Backup `name` of this program's, looked up in its folder: there (a regular file that this
  // program put there), not there, or could not tell (the folder or the name could not be looked
  // up: why says so).
  LookUp lookUp(const std::string& name) const;
  // True when backup `name` is there (lookUp).
  bool has(const std::string& name) const { return lookUp(name).there(); }
  // Removes backup `name` while it is the very file that this program put there; anything else
  // at the name stays, and nothing happens when the backup folder is not a real folder.
  void remove(const std::string& name) const;
  // Removes every file that this program put in its folder (the named ones too), as remove()
  // does; the folder stays.
  void clear() const;
  // A message names backup `name` as kept for the user (the file of `user`, when it is one): it
  // stays until clear(), and the end of this program leaves it (and the folder with it); its
  // journal says where it belongs, for the next start.
  void keepNamed(const std::string& name, const std::filesystem::path& user = {}) const;

  // ---- the journal ------------------------------------------------------------------------------
  // The folder's journal (step_back_run_journal.h) says where a user's file that an undo has
  // under way belongs, for the next start after this program's death. The undo of a DOS call whose
  // backup it puts back (or writes back) runs `undo` here: the backup is the user's only copy
  // meanwhile, so its record (backup `name` belongs at `user`) is written ahead, and settled by the
  // move that puts the backup back, or replaced by the keep that names it (keepNamed). Without
  // `make` no folder is made for the record. 0 once `undo` ran; else the errno of the record that
  // could not be written (`undo` did not run).
  int whileRecorded(const std::string& name, const std::filesystem::path& user, bool make,
                    const std::function<void()>& undo) const;

  // What the folders of runs that no one runs any more (a folder that no one holds the lock of)
  // left, set right at the next start. Only a folder of this user's whose journal reads whole is
  // acted on: every file that a record says an undo had under way goes back to the user's name
  // while that name is free (by a copy where a rename cannot cross file systems); every other such
  // file stays and is named with both names; a backup named as kept stays, named; a record that
  // names a place outside the program folder's drives and run folders is named and never acted on;
  // every other file of the folder (the backups of finished DOS calls) goes, and the folder goes
  // once nothing in it stays. A folder whose journal cannot be read whole (missing, damaged, cut
  // short, unreadable) is "could not tell": nothing of it is removed or moved, and every entry in
  // it, and every place that an intact record of it names, is named.
  struct DeadRuns {
    std::vector<std::filesystem::path> back;  // the user's names whose files went back there
    // What stays: the path, and the user's name it belongs at ("" when not known).
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> left;
    // Run folders whose journal could not be read whole, each with why.
    std::vector<std::pair<std::filesystem::path, std::string>> untold;
    // Records that name a place outside the program folder's drives and run folders, as written.
    std::vector<std::string> refused;
  };
  DeadRuns recoverDeadRuns() const;

  // The random bits of a new folder's name (getrandom(2), the default); a test gives the same
  // bits to two programs.
  using NameBits = std::function<uint64_t()>;
  void setNameBits(NameBits b) { nameBits_ = std::move(b); }
  // The open of the backup folder, of the place, of what an undo acts on, and of a backup (or its
  // copy) before it takes its name back (the host's open, the default); a test puts in one that
  // fails as a lack of descriptors does.
  using OpenFolder = std::function<int(int dir, const char* name, int flags)>;
  void setOpenFolder(OpenFolder o) { openFolder_ = std::move(o); }

  // The rename between the backup folder and the drives (the host's rename, the default). A test
  // puts in one that fails as a rename across file systems does; a rename that never crosses file
  // systems (inside one folder, or back to where a file just came from) does not go through it.
  using Rename = std::function<int(int fromDir, const char* from, int toDir, const char* to, bool noReplace)>;
  void setRename(Rename r) { rename_ = std::move(r); }
  // The writes of every copy (the host's write, the default); a test puts in one that fails as a
  // full disk does.
  using Write = std::function<ssize_t(int fd, const void* bytes, std::size_t count, off_t at)>;
  void setWrite(Write w) { write_ = std::move(w); }
  // Called the moment a backup has taken its name back (nothing, the default); a test puts a
  // file of the user's there then.
  using TookName = std::function<void(const std::filesystem::path& to)>;
  void setTookName(TookName t) { tookName_ = std::move(t); }
  // The look-up of what identifies an entry of an open folder (identityAt, the default): of a
  // backup, of an entry set aside, of the name an undo acts on. A test puts in one that fails as
  // a lack of descriptors or memory does.
  using LookAt = std::function<FileIdentity(int dir, const char* name)>;
  void setLookAt(LookAt l) { lookAt_ = l ? std::move(l) : LookAt(lookAtDefault); }
  FileIdentity lookAt(int dir, const std::string& name) const { return lookAt_(dir, name.c_str()); }
  // The look-up of what kind of entry stands at a name of an open folder, without following a
  // link (fstatat(2), the default): of a backup before it moves out or is written back, and of
  // each entry of a dead run's folder. A test puts in one that is refused or fails as a disk does.
  using StatAt = std::function<int(int dir, const char* name, struct stat* st)>;
  void setStatAt(StatAt s) { statAt_ = s ? std::move(s) : StatAt(statAtDefault); }

 private:
  struct Opened {
    host::FileDescriptor dir;
    BackupResult refusal;
  };
  // The folder of this program's backups, opened; with `make` the place and the folder are made
  // when missing.
  Opened open(bool make) const;
  // Makes a new folder of this program's own in the open place `place`.
  BackupResult makeOwnFolder(int place) const;
  // The seams a test may replace alone, else the host calls.
  int openFolder(int dir, const char* name, int flags) const {
    return openFolder_ ? openFolder_(dir, name, flags) : host_.open(dir, name, flags, 0);
  }
  int moveAcross(int fromDir, const char* from, int toDir, const char* to, bool noReplace) const {
    return rename_ ? rename_(fromDir, from, toDir, to, noReplace) : host_.rename(fromDir, from, toDir, to, noReplace);
  }
  ssize_t writeAt(int fd, const void* bytes, std::size_t count, off_t at) const {
    return write_ ? write_(fd, bytes, count, at) : host_.write(fd, bytes, count, at);
  }
  // A regular file `name` of the open folder `dir` opened as host::open_placed_file_at opens it,
  // through the host calls.
  host::PlacedFile placedAt(int dir, const char* name, int flags, unsigned mode = 0666) const;
  // Removes the entry `name` of the open backup folder `dir` while it is this program's own file
  // `name` (its record goes with it).
  void removeOwn(int dir, const std::string& name) const;
  // `id` is this program's own file `name` of its folder.
  bool isOwn(const std::string& name, const FileIdentity& id) const;
  // Copies the whole open file `in`, from its start, to the open file `out` from its start, its
  // holes kept as holes where `out` is new (`outEmpty`), else written as zeros: 0, or the errno of
  // the failure; `reading` tells on which side it failed. `out` is at least as long as `in` after.
  int copyAll(int in, int out, bool& reading, bool outEmpty) const;
  // Copies the bytes [at, end) of `in` to the same place in `out`.
  int copyRange(int in, int out, off_t at, off_t end, bool& reading) const;
  // The open file `out` holds exactly what the open file `in` holds: 0, or the errno.
  int rewrite(int in, int out) const;
  // Copies the open file `in` from its start into the new backup `name` of the open folder
  // `dir`; with `mode` >= 0 the backup gets those permission bits.
  BackupResult copyFrom(int dir, int in, const std::filesystem::path& from, const std::string& name, int mode) const;
  // The move out of backup `name` (of the open folder `dir`) to `to` when a rename cannot cross.
  BackupResult copyOut(int dir, const std::string& name, const std::filesystem::path& to, PutBack* put,
                       const std::vector<int>& accesses) const;
  // Opens the entry `name` of the open folder `dir` into `put` (for its identity, and with each
  // of `accesses`), while it is the file `is` (not known: whatever is there).
  void openFor(PutBack& put, int dir, const std::string& name, const std::vector<int>& accesses) const;

  std::filesystem::path place_;
  // The program folder that holds the place (the place is its vdrive/tmp).
  ProgramFolder programFolder_;
  // The folder of this program's backups: its name in the place ("" until made) and identity.
  mutable std::string ownName_;
  mutable FileIdentity ownId_;
  // The lock held on the folder of this program's backups while it runs: taken before the folder
  // has its name, let go of at the end, whatever it is.
  mutable host::FileDescriptor lock_;
  // ---- an act under the journal (StepBackJournal::journaled) ------------------------------------
  using Settle = StepBackJournal::Settle;
  using Journaled = StepBackJournal::Result;
  static StepBackJournal::Entry settled(std::filesystem::path at) { return StepBackJournal::settled(std::move(at)); }
  template <class Act, class Unwritten = StepBackJournal::NothingMore>
  Journaled journaled(std::initializer_list<StepBackJournal::Entry> entries, Act&& act, Unwritten&& unwritten = {}) const {
    return journal_.journaled(entries, std::forward<Act>(act), std::forward<Unwritten>(unwritten));
  }
  // The files this program put in its folder, by name (those a message named as kept, the
  // journal knows).
  mutable std::map<std::string, FileIdentity> ownFiles_;
  NameBits nameBits_;
  StepBackHostCalls host_ = StepBackHostCalls::plain();
  OpenFolder openFolder_;
  Rename rename_;
  Unlink unlink_;
  // The private names of entries set aside in the folder are "aside_" and this count.
  mutable uint64_t asideCount_ = 0;
  // A random name part (nameBits_, else getrandom(2)).
  uint64_t randomBits() const;
  // Where an entry stands aside: the folder (this program's own, or one made new beside the
  // entry's name: `beside`, known as `besideId`) and its name there.
  struct Aside {
    host::FileDescriptor dir;
    std::string name;
    std::filesystem::path path;
    std::string beside;
    FileIdentity besideId;
    std::filesystem::path besidePath;  // the folder made beside
  };
  // Moves the entry `base` of the open folder `dir` (named `name`) aside while it is the very
  // entry held (`very`), looked at right before each move: 0, kOtherAtName when another entry
  // has the name by then, or the errno (with `noPrivateName` when every private name tried was
  // taken).
  int setAside(int dir, const std::filesystem::path& name, const FileIdentity& very, Aside& aside,
               bool& noPrivateName, bool makePlace, AsideOf whose) const;
  static constexpr int kOtherAtName = -2;
  // The entry `base` of the open folder `dir` is `very`: 0, kOtherAtName, or the errno of the
  // look-up.
  int stillVery(int dir, const std::string& base, const FileIdentity& very) const;
  static FileIdentity lookAtDefault(int dir, const char* name) { return identityAt(dir, name); }
  LookAt lookAt_ = lookAtDefault;
  static int statAtDefault(int dir, const char* name, struct stat* st) {
    return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
  }
  StatAt statAt_ = statAtDefault;
  // Makes a folder new in the open folder `dir` (`dirPath`; under a name that no DOS program can
  // give), recorded in the journal first, opened into `aside`: 0, or the errno (EEXIST: every
  // name tried was taken).
  int makeBeside(int dir, const std::filesystem::path& dirPath, Aside& aside) const;
  // Lets go of the folder made beside and removes it while it is that very folder and empty.
  void dropBeside(int dir, Aside& aside) const;
  Write write_;
  TookName tookName_;
  // Why a placed file was not opened.
  static std::string refusalOf(const host::PlacedFile& f);
  // The journal of this program's folder (held open while the folder is its own).
  mutable StepBackJournal journal_;
  // The next start's pass over the folders of dead runs reaches the backups' seams.
  friend class StepBackDeadRuns;
};

}  // namespace zx
