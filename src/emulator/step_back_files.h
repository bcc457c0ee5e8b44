// The undo of DOS file and folder operations, for the step-back history (step_back.h).
//
// The DOS services report each file operation before (or, for a made folder, after) it acts;
// the record of the running instruction keeps what its undo needs, and the names it acts on take
// a tracked slot. A record holds one slot, and the slot is free again once the record has left
// the history (undone, dropped from the ring, or the history reset), so that every operation of
// the last 200 steps is tracked. A delete, and a create over an existing file, move the file to
// a backup in this history's own folder inside the vdrive folder's "tmp" (StepBackBackups: no
// other running program shares it; for a delete this move is the deletion). The move takes only
// the very file found at the name (held open meanwhile): another file that took the name just
// before stays there, the delete is done without touching it, and its note names the path. An
// open for writing copies the file there. Backups are named by an id of their own, handed out anew for every
// tracked operation since the history was reset, so that a backup that stays for the user holds
// no slot. A file operation that cannot be undone (an open of a file
// too large for its backup, a file outside the drives) is named in a note. Which host paths lie
// in the drives is the DOS services' own rule (is_inside_virtual_drives), so that step back keeps
// backups and undoes wherever the services act, a drive folder that is a link included. It is
// asked as the operation is recorded, and the record keeps the answer; its undo asks again only
// of the folder that holds the name, a drive's own folder lying in its drive
// (entry_lies_in_virtual_drives: a link that someone puts at the name itself is never
// followed: it is something else standing there). A delete,
// a create or an open for writing whose file cannot be backed up says so when it runs, once the
// service tells that the operation went through (wentThrough); one that fails says nothing.
//
// An undo acts only on the very file or folder that its operation left at the name (standing):
// the record keeps what identifies it (FileIdentity: the file that a create made, the folder
// that AH=39h or a drive letter made, what a rename moved; for a delete or a removed folder the
// name must be free). Anything else at the name - a newer file, another file moved there, a
// link, a folder - stays as it is, and a note names the path. The undos that remove or rename
// what stands at a name act on the very file or folder (StepBackBackups::actOnVeryFile: held, set
// aside where only this program works, checked, then
// acted on). A file or folder goes back under its old name only by a rename or link that never
// replaces.
//
// Every look-up of an undo (of a backup, of the backup folder, of a name, of an entry set aside)
// answers there, not there, or could not tell (LookUp): only "not there" is absence. Where a look-up
// cannot tell for a reason of the moment (no descriptor free) the step is kept for the next try
// (MomentaryUndoFailure); for any other reason the undo fails and its backup stays, named.
//
// Each undo says what became of its backup (BackupFate), and that answer alone decides whether
// the backup goes: used or not needed, it goes with the record; left for the user (the undo did
// not use it, or failed), it stays until the history is reset, and the undo's message names it. The undo of an open for writing, or of a create, also
// leaves a file that was changed since the program's writes last left it (its size and
// modification time, noted once each writing instruction is done).
//
// An undo gives every handle back the very host file it had, not whatever now has its name:
// a record keeps a descriptor of the file where the undo needs that file (the close keeps the
// handle's file open, to put it back under its number; an open for writing keeps the file, to
// write its backup back into that very file, so that it keeps its owner, mode, attributes, other
// names and handles; an attribute change keeps the file, to give that very file its old permission bits once
// the name is seen to hold it still). The record owns that descriptor until the undo uses it or the
// record's slot is reused or the history is reset. A file that comes back as a copy (the backup
// lies on another file system) takes the place of the one that went: handles on that one are
// put on the copy (a close's undo too), older undos act on the copy, and the copy is known as
// the program last left it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "emulator/step_back_backups.h"
#include "emulator/step_back_record.h"
#include "foundation/program_folder.h"
#include "platform/host.h"

namespace zx {

// A file opened for writing is copied for the undo of its open when it is no larger than this.
inline constexpr std::uintmax_t MAX_OPENED_BACKUP_SIZE = 0x100000;

// What the undo of a DOS file operation needs of the DOS file table. A file number is the
// host file number, which is the DOS handle minus 4. Neutral defaults: nothing is open.
class StepBackFileHost {
 public:
  virtual ~StepBackFileHost() = default;
  virtual void CLOSE_VIRTUAL_FILE(int16_t dosHandle) {}
  // A new descriptor of the host file behind the number; none open (errno set) when the number
  // is not open or the host refuses.
  virtual host::FileDescriptor duplicateFile(int16_t fileNumber) {
    errno = EBADF;
    return {};
  }
  // Puts an open host file back under its old number: the DOS handle, which then owns `fd` (left
  // empty); -1 when that number is in use or the table is full (`fd` stays as it was).
  virtual int16_t reinstateFile(int16_t fileNumber, host::FileDescriptor& fd, const std::string& hostPath,
                                uint8_t mode) {
    return -1;
  }
  virtual std::string get_FILENAME_from_FILENUM(int16_t fileNumber) { return {}; }
  virtual uint8_t get_FILE_MODE_from_FILENUM(int16_t fileNumber) { return 0; }
  // File position, 1-based (the first byte is position 1, so that every position a seek can
  // reach, the last one included, has its number); 0 when the number is not open.
  virtual int64_t getFilePosition(int16_t fileNumber) { return 0; }
  virtual void setFilePosition(int16_t fileNumber, int64_t position) {}
};

// A failure of an undo, told as the user reads it: its fixed text in lower case, the paths in it
// as they are. The history shows it as the step-back error and goes on with the undo.
struct UndoFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure of the moment (no descriptor free) before an undo changed anything: the step back
// is not done, so that a later one tries the same undo again.
struct MomentaryUndoFailure : UndoFailure {
  using UndoFailure::UndoFailure;
};

// Shows the step-back error for the failure of one step of an undo (a path in it keeps its case;
// only the description is in lower case).
void reportUndoFailure(std::exception_ptr failure);

// One step of an undo: a failure is shown and the undo goes on.
template <class F>
void undoStep(F&& f) {
  try {
    f();
  } catch (...) {
    reportUndoFailure(std::current_exception());
  }
}

// The contents of a file as the program left them: its size and last modification.
struct FileStamp {
  int64_t size = -1, modified = 0;  // size -1: unknown
  bool operator==(const FileStamp&) const = default;
};

class StepBackFiles {
 public:
  // An undo deletes, moves or removes only inside the drives of `folder` (underDrives); the backup
  // files go to its step-back folder.
  explicit StepBackFiles(const ProgramFolder& folder);
  StepBackFiles(const StepBackFiles&) = delete;
  StepBackFiles& operator=(const StepBackFiles&) = delete;

  void setFileHost(StepBackFileHost* h) { files_ = h ? h : &neutralFiles_; }

  // With the history: 200 tracked names, none taken yet. The first time, what emulators that
  // ended during an undo left of the user's files is put back or named in a note
  // (StepBackBackups::recoverDeadRuns).
  void init();
  // The history is reset (each record released first): the tracked names and the backups go
  // (every file of this history's backup folder, nothing of another's).
  void reset();

  // ---- recording ------------------------------------------------------------------------------
  // One DOS file or folder operation of the instruction of record `r` (kinds: FileOperationKind).
  // Names are host paths.
  void record(StepRecordState& r, int16_t kind, const std::string& name, const std::string& newName,
              int16_t fileNumber, uint8_t mode);
  // The delete, create or open recorded last went through: the note held back for it (its file
  // has no backup) is said now.
  void wentThrough();
  // The file of the delete recorded last went to its backup (that move is the deletion); true
  // once.
  bool takeMoved() { return std::exchange(moved_, false); }
  // The instruction of the record at ring slot `slot` is about to close every open file: each is
  // kept open for the undo.
  void recordCloseAll(StepRecordState& r, int slot);
  // The instruction made the folder of drive `drive` (0 = A), and the vdrive folder too when
  // `vdriveToo`: the undo removes them while they are the very folders made.
  void recordMadeDriveFolder(StepRecordState& r, int drive, bool vdriveToo);
  // A create or a write has reported itself: once its instruction is done (done()), what it left
  // is noted: the file that the create made, the contents that the write left.
  bool waiting() const { return waiting_ != nullptr; }
  void done();

  // ---- undo -----------------------------------------------------------------------------------
  // What became of the backup of the undone operation.
  enum class BackupFate { Used, NotNeeded, LeftForUser };
  // Each may throw UndoFailure (or a file-system error): the history says so and goes on. A
  // failed undo leaves its backup for the user, and its message names it.
  BackupFate undoOperation(StepRecordState& r);
  // The files that the record at ring slot `slot` closed all at once get their numbers back.
  void reopenClosedFiles(int slot);
  // The drive folder (and vdrive folder) that the instruction made go again.
  void undoMadeFolders(const StepRecordState& r);
  // Lets go of everything the record (at ring slot `slot`) keeps: its file, the files it closed
  // all at once, and its tracked slot with the backups in it (which stay when `fate` leaves
  // them for the user).
  void release(StepRecordState& r, int slot, BackupFate fate = BackupFate::NotNeeded);
  // Lets go of the record's tracked slot: its backups go (unless `fate` leaves them for the
  // user), and the slot is free again.
  void releaseSlot(StepRecordState& r, BackupFate fate = BackupFate::NotNeeded);
  // A tracked slot is free for the next file operation.
  bool hasFreeSlot() const;

  // ---- tracked names and backups ----------------------------------------------------------------
  int16_t iTRACKED_COUNT = 0;  // slots in use
  // The backups of the operation with backup id `id` (1 for the first tracked operation since
  // the history was reset), and the backup id of a record's operation (0: none).
  std::filesystem::path deletedBackup(uint32_t id) const;
  std::filesystem::path openedBackup(uint32_t id) const;
  uint32_t backupId(const StepRecordState& r) const;
  // True when the host path belongs to the drives (is_inside_virtual_drives of the DOS services).
  bool underDrives(const std::filesystem::path& p) const;
  // The backup folder; a test puts in a rename or a write that fails.
  StepBackBackups& backups() { return backups_; }
  // The identity by which what the program last wrote to a file is known (the file's own, the
  // default); a test gives a newer file an older one's inode number.
  using KeyIdentity = std::function<FileIdentity(const FileIdentity&)>;
  void setKeyIdentity(KeyIdentity k) { keyIdentity_ = std::move(k); }

 private:
  int16_t add_to_tracked_files_or_paths(const std::string& name, const std::string& newName);
  int16_t MAX_TRACKED_FILES = 0;  // 0 until init()
  // Why the backup of tracked slot n was not kept ("" when it was, or none was needed).
  const std::string& backupNotKept(int n) const;
  // The backup id of tracked slot n (0: none), and the names of its backups in the backup folder.
  uint32_t idOfSlot(int n) const;
  std::string deletedNameOf(int n) const;
  std::string openedNameOf(int n) const;
  // The undo of slot n acts on `name` (and `newName`, when given): the operation acted inside
  // the drives, and the folder that holds the name still lies there.
  bool actsInDrives(int n, const std::filesystem::path& name, const std::filesystem::path& newName = {}) const;
  BackupFate undoFileOperation(StepRecordState& r);
  // The undo of the record's file operation itself (undoFileOperation writes its record first);
  // `unrecorded`: the errno of the record of its backup that could not be written for want of
  // space (0: none was needed, or it is written).
  BackupFate undoKnown(StepRecordState& r, int unrecorded);
  // The backup that the record's operation keeps, when it stands ("" when none), and what
  // stays in it.
  std::string standingBackup(const StepRecordState& r, std::string& whatStays) const;
  // Lets go of the file that the record keeps for the undo of its file operation.
  static void releaseKept(StepRecordState& r) {
    r.keptFile.reset();
    r.iKEPT_ERROR = 0;
  }
  // What the operation without a backup does to its file, for the note said when it runs.
  enum class Fate { Goes, Opened };
  // The backup of slot n for the operation on `file` could not be kept: the reason stays with
  // the slot for its undo, and a note is held back until the operation goes through (wentThrough): a
  // backup folder that cannot hold backups is said once per history, any other reason for this
  // file.
  void noBackup(int n, const BackupResult& why, const std::string& file, Fate fate);
  // The note held back for the operation recorded last ("" when none), and whether it is the
  // one about the backup folder.
  std::string pendingNote_;
  bool moved_ = false;
  bool pendingIsFolderRefusal_ = false;
  // The file that a delete or a create is about to remove from `name` goes to backup n (moved_
  // says when it went).
  void backUpRemovedFile(StepRecordState& r, int n, const std::string& name);
  // The rule of every undo: it acts at `name` only on the very file or folder that its operation
  // left there (`left`; not known: the operation left nothing there, so that the name must be
  // free). What stands there now:
  enum class AtName { Left, Free, Other };
  AtName standing(const std::filesystem::path& name, const FileIdentity& left) const;
  // What an undo made again in place of a file or folder that went (a removed folder, a file
  // that came back as a copy) stands for it in the undos of older records.
  FileIdentity renewed(FileIdentity id) const;
  // `was` came back as `now` (open as `file`, -1: none, for its size and last change).
  void cameBackAs(const FileIdentity& was, const FileIdentity& now, int file);
  // The open file that the undo acts on for the kept file `kept`, once `name` is seen to hold
  // it: `kept` itself, or what an undo made again in its place, opened (into `opened`) with
  // `flags`; -1 (errno set) when that cannot be opened.
  int standIn(const std::filesystem::path& name, int kept, host::FileDescriptor& opened, int flags) const;
  // The open file `fd` was changed since the program's writes (or an undo) last left it.
  bool changedSinceWritten(int fd) const;
  // Something else stands at `name`: the undo leaves it as it is, and says so: `what` cannot be
  // done, `why`, and `after` (where a backup stays, "" or a line of its own).
  static void leftAsItIs(const std::string& what, const std::string& why, const std::filesystem::path& name,
                         const std::string& after = {});
  // Backup `backup` is not used by the undo: it stays until the history is reset; the line that
  // says so (`whatStays` stays in ...).
  std::string keepForTheUser(const std::string& backup, const std::string& whatStays,
                             const std::filesystem::path& user) const;
  // The undo of a delete or a create: the file that went to backup n comes back to `name` when
  // nothing stands there (`what`: what cannot be done otherwise; `whatStays`: the file that
  // then stays in the backup).
  BackupFate restoreRemoved(const StepRecordState& r, int n, const std::filesystem::path& name,
                            const std::string& what, const std::string& whatStays);
  // A handle of the DOS file table and its open mode.
  struct HandleOn {
    int16_t number;
    uint8_t mode;
  };
  // The handles on the file `removed`.
  std::vector<HandleOn> handlesOn(const FileIdentity& removed) const;
  // A file that a delete or a create moved away (`removed`) came back to `name` as `put` (a
  // copy, when the backup lies on another file system): every handle `on` the removed file is
  // put on the restored one (opened for it before it took the name), or the note says that it
  // stays apart.
  void moveHandlesTo(const std::filesystem::path& name, const FileIdentity& removed, const std::vector<HandleOn>& on,
                     PutBack& put);
  // A create failed after its file went to backup n: the file goes back at once. False (and
  // said) when it cannot: the record then stays the create's, whose undo brings the file back.
  bool putBackAfterFailedCreate(int n);
  // The undo of a file operation on `what`, outside the drives, is not done: says so, and
  // `after` (where a backup stays, "" or a line of its own).
  static void outsideDrives(const std::string& what, const std::string& after = {});
  // The undo of slot n's file cannot bring `what` back: says why, once.
  void cannotRestore(int n, const std::string& what);
  // The undo of an open for writing: the backup's bytes are written into the very file that was
  // opened, which stays that file (StepBackBackups::writeInto: a write that fails puts back what
  // the program left, and the backup stays).
  BackupFate restoreOpenedFile(const StepRecordState& r, int n, const std::filesystem::path& name);
  // The undo of a create: the file that it made goes while it is the very one, unchanged since
  // the program's writes; then the file that it replaced comes back.
  BackupFate undoCreate(const StepRecordState& r, int n, const std::filesystem::path& name, int unrecorded);
  // The undo of a create over a file where the disk has no room for the record of its backup
  // (`unrecorded`, the errno): the backup and the file that the create made swap names
  // (StepBackBackups::swapOut); where the host cannot swap them, the backup stays for the user.
  BackupFate undoCreateBySwap(const StepRecordState& r, int n, const std::filesystem::path& name, int unrecorded);
  // The undo of a rename: what was renamed goes back to `oldName` while `newName` holds it.
  void undoRename(const StepRecordState& r, const std::filesystem::path& oldName, const std::filesystem::path& newName);
  // The rename goes back by a rename of the user's file itself (no file set aside): true when done.
  bool undoRenameInPlace(const StepRecordState& r, const std::filesystem::path& oldName,
                         const std::filesystem::path& newName);
  // The undo of a close: the handle gets back the file it had, or the copy that came back in its
  // place.
  void undoClose(StepRecordState& r, const std::filesystem::path& name);
  // The undo of a folder's removal: the folder again, with its old permission bits (`mode`; -1:
  // unknown, the host's default), known as `made`. False (and said) when something else has its
  // name.
  bool makeFolderAgain(const std::filesystem::path& folder, int32_t mode, FileIdentity& made);
  // The line that says where an undo's file stays when it could not be put back under its name
  // ("" when it was).
  static std::string strandedLine(const VeryFileAct& act);
  // The act that removes the entry set aside (flags of unlinkat(2)), through the backups' seam.
  VeryAct removeAside(int flags) const;
  // The check that the entry set aside was not changed since the program's writes last left it.
  VeryCheck unchangedSinceWritten() const;
  // Throws when the look-up of the backup of an undo (for the operation on `name`) could not
  // tell: MomentaryUndoFailure for a failure of the moment, else UndoFailure (its backup stays).
  static void cannotTell(const LookUp& found, const std::filesystem::path& name);
  // Throws MomentaryUndoFailure when `act` failed for a reason of the moment and changed nothing.
  static void momentaryFailure(const VeryFileAct& act, const std::filesystem::path& name);

  ProgramFolder folder_;
  StepBackFileHost neutralFiles_;
  StepBackFileHost* files_ = &neutralFiles_;
  std::vector<std::string> sTRACKED_OLD_NAME, sTRACKED_NEW_NAME;  // slots 1..200 (0 unused)
  std::vector<std::string> sTRACKED_NO_BACKUP;                    // slots 1..200: backupNotKept
  // Slots 1..200: free, or held by a record.
  enum class Slot : uint8_t { Free, Held };
  std::vector<Slot> slots_;
  // Slots 1..200: the backup id of the operation, and whether it acted inside the drives.
  std::vector<uint32_t> backupIds_;
  std::vector<bool> inDrives_;
  // Slots 1..200: the backup holds a file that a failed create could not put back, so it stays
  // when its record leaves the history (the note said so), until the history is reset.
  std::vector<bool> stranded_;
  uint32_t nextBackupId_ = 1;
  StepBackBackups backups_;
  bool bBACKUP_FOLDER_REFUSAL_SAID = false;
  // What runs that ended during a step back left was set right (once, at the first init()).
  bool deadRunsSeen_ = false;
  // The record whose create or write waits for done().
  StepRecordState* waiting_ = nullptr;
  // The contents of each file as the program's writes (or an undo) last left them, by identity:
  // the undo of an open for writing does not write over changes made since by someone else.
  std::map<std::tuple<uint64_t, uint64_t, int64_t>, FileStamp> lastWritten_;
  KeyIdentity keyIdentity_;
  std::tuple<uint64_t, uint64_t, int64_t> writtenKey(FileIdentity id) const;
  // What undos made again: (what went, what stands for it now), since the last reset.
  std::vector<std::pair<FileIdentity, FileIdentity>> renewed_;
  // One per ring slot: the files that the record of that slot keeps after closing all of them.
  struct ClosedFile {
    int16_t number = 0;
    host::FileDescriptor fd;  // none open: could not be kept (error: errno)
    int error = 0;
    std::string path;
    uint8_t mode = 0;
    int64_t position = 0;  // 1-based
  };
  std::unique_ptr<std::vector<ClosedFile>[]> closedFiles_;
};

}  // namespace zx
