#include "emulator/step_back_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "emulator/text_util.h"
#include "foundation/lang.h"
#include "foundation/messages.h"
#include "services/dos_drives.h"
#include "services/dos_state.h"

namespace fs = std::filesystem;

namespace zx {

namespace {

const char* const kDeletedPrefix = "deleted_bkp_";
const char* const kOpenedPrefix = "opened_bkp_";
const char* const kBackupSuffix = ".dat";
std::string deletedName(uint32_t id) { return kDeletedPrefix + std::to_string(id) + kBackupSuffix; }
std::string openedName(uint32_t id) { return kOpenedPrefix + std::to_string(id) + kBackupSuffix; }
// What the program wrote into a file whose open is undone, while the old contents go in.
std::string writtenName(uint32_t id) { return "written_bkp_" + std::to_string(id) + kBackupSuffix; }


// The access of a DOS open mode (0 read, 1 write, 2 read and write).
int accessOf(uint8_t mode) {
  static const int access[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  return access[mode > 2 ? 2 : mode];
}

bool isRegular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// The regular file at `path` (no link followed) for the record; none open, with errno set,
// when it is refused.
host::FileDescriptor keepPlacedFile(const fs::path& path, int flags) {
  host::PlacedFile f = host::open_placed_file(path.c_str(), flags);
  if (f.ok()) return std::move(f.fd);
  errno = f.refusal == host::PlacedFileRefusal::Link         ? ELOOP
          : f.refusal == host::PlacedFileRefusal::NotRegular ? EINVAL
          : f.refusal == host::PlacedFileRefusal::Missing    ? ENOENT
                                                             : (f.error ? f.error : EIO);
  return {};
}

const std::string changedText = "the file was changed after the program last wrote to it";

// The size and the last change of the contents of the open file `fd` (size -1: unknown).
FileStamp stampOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return {static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Runs `act`; a failure of it that is not of the moment closes what `close` closes before it goes
// on, while one of the moment leaves everything as it is for the next try.
template <class Close, class Act>
void closedUnlessMomentary(const Close& close, const Act& act) {
  try {
    act();
  } catch (const MomentaryUndoFailure&) {
    throw;
  } catch (...) {
    close();
    throw;
  }
}

// The failure of one step of an undo as its message tells it.
std::string failureText(std::exception_ptr failure) {
  std::string why;
  try {
    std::rethrow_exception(failure);
  } catch (const UndoFailure& e) {
    why = e.what();
  } catch (const fs::filesystem_error& e) {
    why = host::error_text(e.code().value());
    for (const fs::path* p : {&e.path1(), &e.path2()})
      if (!p->empty()) why += ": " + p->string();
  } catch (const std::exception& e) {
    why = emu::lower(e.what());
  } catch (...) {
    why = "unknown error";
  }
  return why;
}

}  // namespace

void reportUndoFailure(std::exception_ptr failure) {
  mbox(cMT("cannot step-back:") + " " + failureText(failure), MessageOwner::emulator());
}

std::tuple<uint64_t, uint64_t, int64_t> StepBackFiles::writtenKey(FileIdentity id) const {
  // The file's whole identity, its birth time included: a record of an earlier file never answers
  // for a newer one that was given its inode number again.
  if (keyIdentity_) id = keyIdentity_(id);
  return {id.device, id.inode, id.birth};
}

StepBackFiles::StepBackFiles(const ProgramFolder& folder)
    : folder_(folder),
      backups_(folder.tmp_dir()),
      closedFiles_(std::make_unique<std::vector<ClosedFile>[]>(MAXIMUM_STEPS_BACK + 1)) {}

void StepBackFiles::init() {
  MAX_TRACKED_FILES = MAXIMUM_STEPS_BACK;
  iTRACKED_COUNT = 0;
  sTRACKED_OLD_NAME.assign(MAX_TRACKED_FILES + 1, {});
  sTRACKED_NEW_NAME.assign(MAX_TRACKED_FILES + 1, {});
  sTRACKED_NO_BACKUP.assign(MAX_TRACKED_FILES + 1, {});
  slots_.assign(MAX_TRACKED_FILES + 1, Slot::Free);
  backupIds_.assign(MAX_TRACKED_FILES + 1, 0);
  inDrives_.assign(MAX_TRACKED_FILES + 1, false);
  stranded_.assign(MAX_TRACKED_FILES + 1, false);
  nextBackupId_ = 1;
  // What the runs that ended during a step back left of the user's files is set right, once:
  // put back under its name, or named.
  if (deadRunsSeen_) return;
  deadRunsSeen_ = true;
  const StepBackBackups::DeadRuns dead = backups_.recoverDeadRuns();
  std::string text;
  for (const auto& [run, why] : dead.untold)
    text += "\r\nnothing of " + run.string() + " was removed: " + why + ";";
  if (!dead.refused.empty()) {
    text += "\r\nthese journal records name a place outside the program folder's drives and were not acted on:";
    for (const std::string& r : dead.refused) text += "\r\n" + r;
  }
  if (!dead.back.empty()) {
    text += "\r\nthese are back under their names:";
    for (const fs::path& p : dead.back) text += "\r\n" + p.string();
  }
  if (!dead.left.empty()) {
    text += "\r\nthese stay as they are:";
    for (const auto& [at, user] : dead.left)
      text += "\r\n" + at.string() + (user.empty() ? std::string() : " (the file of " + user.string() + ")");
  }
  if (!text.empty())
    mbox("note: \r\nan emulator that ran on this program folder before left files of the user's;" + text,
         MessageOwner::emulator());
}

void StepBackFiles::reset() {
  iTRACKED_COUNT = 0;
  std::fill(slots_.begin(), slots_.end(), Slot::Free);
  std::fill(stranded_.begin(), stranded_.end(), false);
  lastWritten_.clear();
  renewed_.clear();
  waiting_ = nullptr;
  bBACKUP_FOLDER_REFUSAL_SAID = false;
  pendingNote_.clear();
  nextBackupId_ = 1;
  if (MAX_TRACKED_FILES > 0) backups_.clear();
}

void StepBackFiles::release(StepRecordState& r, int slot, BackupFate fate) {
  releaseKept(r);
  closedFiles_[slot].clear();
  r.bCLOSED_ALL = false;
  releaseSlot(r, fate);
  r.left = r.removed = r.madeDrive = r.madeVdrive = FileIdentity{};
  if (waiting_ == &r) waiting_ = nullptr;
}

void StepBackFiles::releaseSlot(StepRecordState& r, BackupFate fate) {
  const int n = r.iTRACKED_INDEX;
  r.iTRACKED_INDEX = -1;
  if (n < 1 || n >= static_cast<int>(slots_.size()) || slots_[n] != Slot::Held) return;
  // A backup that no undo used and that holds what a failed create could not put back stays.
  const bool kept = fate == BackupFate::LeftForUser || (fate == BackupFate::NotNeeded && stranded_[n]);
  if (!kept) {
    if (r.iFILE_IO_OPERATION == FILE_OP_DELETE || r.iFILE_IO_OPERATION == FILE_OP_CREATE)
      backups_.remove(deletedNameOf(n));
    if (r.iFILE_IO_OPERATION == FILE_OP_OPEN) backups_.remove(openedNameOf(n));
  }
  slots_[n] = Slot::Free;
  stranded_[n] = false;
  --iTRACKED_COUNT;
}

bool StepBackFiles::hasFreeSlot() const { return iTRACKED_COUNT < MAX_TRACKED_FILES; }

bool StepBackFiles::changedSinceWritten(int fd) const {
  const auto last = lastWritten_.find(writtenKey(identityOf(fd)));
  return last != lastWritten_.end() && stampOf(fd) != last->second;
}

std::string StepBackFiles::keepForTheUser(const std::string& backup, const std::string& whatStays,
                                          const fs::path& user) const {
  // Named only where it is, or may be (a look-up that could not tell); once named, it stays
  // there (the end of the emulator leaves it too), and the journal says whose it is.
  if (backups_.lookUp(backup).notThere()) return "\r\n" + whatStays + " has no backup left.";
  backups_.keepNamed(backup, user);
  return "\r\n" + whatStays + " stays in " + backups_.pathOf(backup).string() + " until the history is reset.";
}

StepBackFiles::AtName StepBackFiles::standing(const fs::path& name, const FileIdentity& left) const {
  const FileIdentity now = identityAt(name);
  if (!now.known) {
    const int e = errno;
    const LookUp l = lookUpFailed(e, "cannot look up " + name.string() + ": " + host::error_text(e));
    // Not there for want of a folder on its path: what stands in the folder's place is in the way.
    if (l.notThere()) return e == ENOTDIR ? AtName::Other : AtName::Free;
    if (l.momentary()) throw MomentaryUndoFailure(l.why);
    return AtName::Other;
  }
  return now == renewed(left) ? AtName::Left : AtName::Other;
}

FileIdentity StepBackFiles::renewed(FileIdentity id) const {
  for (std::size_t i = 0; i <= renewed_.size() && id.known; ++i) {
    const auto again = std::find_if(renewed_.begin(), renewed_.end(), [&](const auto& r) { return r.first == id; });
    if (again == renewed_.end()) break;
    id = again->second;
  }
  return id;
}

int StepBackFiles::standIn(const fs::path& name, int kept, host::FileDescriptor& opened, int flags) const {
  // The name was seen to hold renewed(kept): the kept file itself unless an undo made it again.
  const FileIdentity was = identityOf(kept), now = renewed(was);
  if (now == was) return kept;
  opened = host::FileDescriptor(
      backups_.hostCalls().open(AT_FDCWD, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (opened.ok() && identityOf(opened.get()) == now) return opened.get();
  if (opened.ok()) {
    opened.reset();
    errno = ESTALE;
  }
  return -1;
}

void StepBackFiles::cameBackAs(const FileIdentity& was, const FileIdentity& now, int file) {
  if (!was.known || !now.known || now == was) return;
  renewed_.emplace_back(was, now);
  // What the program's writes left in the file that went is what it finds in the one that came
  // back: a change made to it later is told as for the file itself.
  if (file >= 0 && lastWritten_.count(writtenKey(was)) != 0) lastWritten_[writtenKey(now)] = stampOf(file);
}

void StepBackFiles::leftAsItIs(const std::string& what, const std::string& why, const fs::path& name,
                               const std::string& after) {
  mbox("note: \r\n" + what + ": " + why + ";\r\nwhat is there stays as it is:\r\n" + name.string() + after,
       MessageOwner::emulator());
}

std::vector<StepBackFiles::HandleOn> StepBackFiles::handlesOn(const FileIdentity& removed) const {
  std::vector<HandleOn> on;
  if (!removed.known) return on;
  for (int16_t k = 1; k <= DosState::MAX_FILES; ++k) {
    const host::FileDescriptor held = files_->duplicateFile(k);
    if (held.ok() && identityOf(held.get()) == removed) on.push_back({k, files_->get_FILE_MODE_from_FILENUM(k)});
  }
  return on;
}

void StepBackFiles::moveHandlesTo(const fs::path& name, const FileIdentity& removed, const std::vector<HandleOn>& on,
                                  PutBack& put) {
  if (!removed.known || !put.identity.known || put.identity == removed) return;  // the very file is back
  cameBackAs(removed, put.identity, put.file.get());
  for (std::size_t i = 0; i < on.size() && i < put.opened.size(); ++i) {
    const int16_t k = on[i].number;
    int error = put.errors[i];
    if (put.opened[i].ok()) {
      const std::string path = files_->get_FILENAME_from_FILENUM(k);
      const int32_t position = files_->getFilePosition(k);
      files_->CLOSE_VIRTUAL_FILE(static_cast<int16_t>(k + 4));
      if (files_->reinstateFile(k, put.opened[i], path, on[i].mode) >= 0) {
        files_->setFilePosition(k, position);
        continue;
      }
      error = EMFILE;
    }
    mbox("note: \r\nthe file came back as a copy, and handle " + std::to_string(k + 4) + " is not on it (" +
             host::error_text(error) + "):\r\n" + name.string(),
         MessageOwner::emulator());
  }
}

fs::path StepBackFiles::deletedBackup(uint32_t id) const { return backups_.pathOf(deletedName(id)); }
fs::path StepBackFiles::openedBackup(uint32_t id) const { return backups_.pathOf(openedName(id)); }

uint32_t StepBackFiles::idOfSlot(int n) const {
  return n >= 1 && n < static_cast<int>(backupIds_.size()) ? backupIds_[n] : 0;
}
uint32_t StepBackFiles::backupId(const StepRecordState& r) const { return idOfSlot(r.iTRACKED_INDEX); }
std::string StepBackFiles::deletedNameOf(int n) const { return deletedName(idOfSlot(n)); }
std::string StepBackFiles::openedNameOf(int n) const { return openedName(idOfSlot(n)); }

const std::string& StepBackFiles::backupNotKept(int n) const {
  static const std::string none;
  return n >= 1 && n < static_cast<int>(sTRACKED_NO_BACKUP.size()) ? sTRACKED_NO_BACKUP[n] : none;
}

void StepBackFiles::noBackup(int n, const BackupResult& why, const std::string& file, Fate fate) {
  if (why.ok()) return;
  if (n >= 1 && n < static_cast<int>(sTRACKED_NO_BACKUP.size())) sTRACKED_NO_BACKUP[n] = why.why;
  pendingIsFolderRefusal_ = why.folderRefused;
  if (why.folderRefused) {
    pendingNote_ = bBACKUP_FOLDER_REFUSAL_SAID ? std::string()
                                               : "note: \r\nstep back cannot keep backups of files:\r\n" + why.why +
                                                     "\r\nfile operations that need a backup cannot be undone.";
  } else if (fate == Fate::Goes) {
    pendingNote_ = "note: \r\nstep back cannot keep a backup of this file before it goes:\r\n" + file + "\r\n" +
                   why.why + "\r\nthe undo of this operation cannot bring it back.";
  } else {
    pendingNote_ = "note: \r\nstep back cannot keep a backup of this file as it is opened for writing:\r\n" + file +
                   "\r\n" + why.why + "\r\nthe undo of this open cannot take back what is written to it.";
  }
}

void StepBackFiles::wentThrough() {
  if (pendingNote_.empty()) return;
  const std::string note = std::move(pendingNote_);
  pendingNote_.clear();
  if (pendingIsFolderRefusal_) bBACKUP_FOLDER_REFUSAL_SAID = true;
  mbox(note, MessageOwner::emulator());
}

void StepBackFiles::backUpRemovedFile(StepRecordState& r, int n, const std::string& name) {
  // The file found at the name is held open until it has moved: the move takes only it (compared
  // after the move), and its identity cannot pass to another file meanwhile.
  const host::FileDescriptor found(::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  r.removed = found.ok() ? identityOf(found.get()) : FileIdentity{};
  if (n == -1)
    noBackup(n, {"step back tracks at most " + std::to_string(MAX_TRACKED_FILES) +
                 " file operations after a program is loaded or reset."},
             name, Fate::Goes);
  else if (!inDrives_[n])
    noBackup(n, {name + " lies outside the drive folders."}, name, Fate::Goes);
  else {
    const BackupResult moved = backups_.moveIn(name, deletedNameOf(n), MAX_OPENED_BACKUP_SIZE, r.removed);
    // Another file at the name stays there: the delete is done all the same (the file it found
    // is no longer at the name), and never removes that one.
    moved_ = (moved.ok() || moved.otherFile) && r.iFILE_IO_OPERATION == FILE_OP_DELETE;
    noBackup(n, moved, name, Fate::Goes);
    if (moved.ok() && !moved.note.empty()) {
      pendingNote_ = moved.note;
      pendingIsFolderRefusal_ = false;
    }
  }
}

bool StepBackFiles::putBackAfterFailedCreate(int n) {
  if (n < 1 || n >= static_cast<int>(slots_.size()) || slots_[n] != Slot::Held) return true;
  // A backup that could not be looked up may hold the file: it is kept as one that could not go
  // back.
  const LookUp backup = backups_.lookUp(deletedNameOf(n));
  if (backup.notThere()) return true;
  const fs::path old = sTRACKED_OLD_NAME[n];
  const FileIdentity atOld = identityAt(old);
  const int atOldError = atOld.known ? 0 : errno;
  const BackupResult back = backup.couldNotTell()  ? BackupResult{backup.why}
                            : atOld.known          ? BackupResult{"something else has its name now"}
                            : !notThereError(atOldError)
                                ? BackupResult{"cannot look up " + old.string() + ": " + host::error_text(atOldError)}
                                : backups_.moveOut(deletedNameOf(n), old);
  if (back.ok()) return true;
  stranded_[n] = true;
  backups_.keepNamed(deletedNameOf(n), old);
  mbox("note: \r\nthe create failed, and the file that it had moved to its backup cannot be put back (" + back.why +
           "):\r\n" + old.string() + "\r\nit stays in " + backups_.pathOf(deletedNameOf(n)).string() +
           " until the history is reset;\r\nstep back over this instruction to bring it back.",
       MessageOwner::emulator());
  return false;
}

void StepBackFiles::outsideDrives(const std::string& what, const std::string& after) {
  mbox("note: \r\nthis file operation cannot be undone: it acts outside the drive folders:\r\n" + what + after,
       MessageOwner::emulator());
}

void StepBackFiles::cannotRestore(int n, const std::string& what) {
  mbox(cMT("cannot step-back:") + " " + what + " cannot be restored: " + backupNotKept(n),
       MessageOwner::emulator());
}

bool StepBackFiles::underDrives(const fs::path& p) const { return is_inside_virtual_drives(folder_, p); }

bool StepBackFiles::actsInDrives(int n, const fs::path& name, const fs::path& newName) const {
  if (n < 1 || n >= static_cast<int>(inDrives_.size()) || !inDrives_[n]) return false;
  // The name itself is not followed: whatever stands there is only looked at, never gone through.
  // A look-up of the rule that cannot tell is never taken for "outside": the undo stops with the
  // true reason (for a reason of the moment, before anything changed, so that the step is kept).
  for (const fs::path* p : {&name, &newName}) {
    if (p->empty()) continue;
    int error = 0;
    if (entry_lies_in_virtual_drives(folder_, *p, error)) continue;
    if (error == 0) return false;
    const std::string why =
        "cannot tell whether " + p->string() + " lies in the drive folders: " + host::error_text(error);
    if (momentaryError(error)) throw MomentaryUndoFailure("cannot undo the operation on " + name.string() + " now: " + why);
    throw UndoFailure(why);
  }
  return true;
}

int16_t StepBackFiles::add_to_tracked_files_or_paths(const std::string& name, const std::string& newName) {
  if (MAX_TRACKED_FILES <= 0 || iTRACKED_COUNT >= MAX_TRACKED_FILES) return -1;
  int n = 1;
  while (slots_[n] != Slot::Free) ++n;
  slots_[n] = Slot::Held;
  ++iTRACKED_COUNT;
  sTRACKED_OLD_NAME[n] = name;
  sTRACKED_NEW_NAME[n] = newName;
  sTRACKED_NO_BACKUP[n].clear();
  backupIds_[n] = nextBackupId_++;
  inDrives_[n] = false;
  return static_cast<int16_t>(n);
}

void StepBackFiles::record(StepRecordState& r, int16_t kind, const std::string& name, const std::string& newName,
                           int16_t fileNumber, uint8_t mode) {
  moved_ = false;
  if (MAX_TRACKED_FILES <= 0) return;
  try {
    r.bHAS_EXTRAS = true;
    const int16_t earlierKind = r.iFILE_IO_OPERATION, earlierNumber = r.iFILE_NUMBER;
    // The note held back for the operation reported before: a failure report means that it did
    // not happen, any other report that the service went on.
    if (kind == FILE_OP_NONE) pendingNote_.clear();
    else wentThrough();
    // A write that fails part way stays the write's record: the bytes before the failure were
    // written, and its undo puts the position back and notes them as for a write that completes.
    if (kind == FILE_OP_NONE && earlierKind == FILE_OP_WRITE_BYTE && earlierNumber > 0 &&
        files_->getFilePosition(earlierNumber) != r.lFILE_POSITION)
      return;
    // The create failed after its file was moved to the backup: the file goes back at once, or
    // the record stays the create's, whose undo brings it back. The create made no file: what
    // stands at the name is never taken for one.
    if (kind == FILE_OP_NONE && earlierKind == FILE_OP_CREATE && !putBackAfterFailedCreate(r.iTRACKED_INDEX)) {
      if (waiting_ == &r) waiting_ = nullptr;
      return;
    }
    // One file operation per record: a later report replaces an earlier one, what it kept and
    // its tracked slot.
    releaseKept(r);
    releaseSlot(r);
    if (waiting_ == &r) waiting_ = nullptr;
    r.left = r.removed = FileIdentity{};
    r.lOLD_ATTRIBUTES = -1;
    r.iFILE_IO_OPERATION = kind;
    r.iTRACKED_INDEX = add_to_tracked_files_or_paths(name, newName);
    r.iFILE_NUMBER = fileNumber;
    const int n = r.iTRACKED_INDEX;
    // Where the operation acts, as its undo will know it.
    if (n != -1 && kind != FILE_OP_NONE && kind != FILE_OP_WRITE_BYTE && kind != FILE_OP_SEEK && kind != FILE_OP_CLOSE)
      inDrives_[n] = underDrives(name) && (newName.empty() || underDrives(newName));
    switch (kind) {
      case FILE_OP_DELETE:
      case FILE_OP_CREATE:
        // The file leaves its place for the backup: for a delete this move is the deletion.
        // Only regular files inside the drives are moved. The file that a create makes is
        // noted once the instruction is done.
        if (isRegular(name)) backUpRemovedFile(r, n, name);
        if (kind == FILE_OP_CREATE) waiting_ = &r;
        break;
      case FILE_OP_MAKE_DIR:
        // Reported after the folder was made.
        r.left = identityAt(name);
        break;
      case FILE_OP_RENAME: {
        // Reported before the rename: what moves keeps what identifies it, and a file is known
        // as it is now (unless the program's writes left it so before), so that its undo leaves
        // a file changed since.
        const host::FileDescriptor moving(::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        r.left = moving.ok() ? identityOf(moving.get()) : FileIdentity{};
        struct stat st;
        if (moving.ok() && ::fstat(moving.get(), &st) == 0 && S_ISREG(st.st_mode))
          lastWritten_.try_emplace(writtenKey(r.left), stampOf(moving.get()));
        break;
      }
      case FILE_OP_REMOVE_DIR: {
        // Reported before the folder goes: its permission bits come back with it.
        r.removed = identityAt(name);
        struct stat st;
        if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
          r.lOLD_ATTRIBUTES = static_cast<int32_t>(st.st_mode & 07777);
        break;
      }
      case FILE_OP_SEEK:
        if (fileNumber > 0) r.lFILE_POSITION = files_->getFilePosition(fileNumber);
        break;
      case FILE_OP_WRITE_BYTE:
        // Each byte reports itself: the position before the first byte of the instruction is
        // the one that its undo puts back.
        if (fileNumber > 0 && (earlierKind != FILE_OP_WRITE_BYTE || earlierNumber != fileNumber))
          r.lFILE_POSITION = files_->getFilePosition(fileNumber);
        waiting_ = &r;  // the contents it leaves are noted when the instruction is done
        break;
      case FILE_OP_ATTRIBUTES: {
        // The name is looked up once: the file is kept (no link followed, opened neither for
        // reading nor for writing, so that any file can be kept), its bits read from it.
        struct stat st;
        r.keptFile = host::FileDescriptor(::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (r.keptFile.ok()) {
          if (::fstat(r.keptFile.get(), &st) == 0 && S_ISREG(st.st_mode))
            r.lOLD_ATTRIBUTES = static_cast<int32_t>(st.st_mode & 07777);
          else
            releaseKept(r);  // only files change
        } else if (const int e = errno; e != ENOENT && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          // A file that could not be kept: its undo says so.
          r.lOLD_ATTRIBUTES = static_cast<int32_t>(st.st_mode & 07777);
          r.iKEPT_ERROR = static_cast<int16_t>(e);
        }
        break;
      }
      case FILE_OP_OPEN:
        r.uFILE_MODE = mode;
        if ((mode == 1 || mode == 2) && n != -1) {
          // The name is looked up once: the file is kept open for reading and writing, its
          // backup read from that descriptor, and the undo writes the backup back into it.
          r.keptFile = keepPlacedFile(name, O_RDWR);
          if (!r.keptFile.ok()) {
            const int e = errno;
            r.iKEPT_ERROR = static_cast<int16_t>(e);
            // Nothing to write to (missing, a link, not a file) fails the open itself.
            if (e != ENOENT && e != ELOOP && e != EINVAL)
              noBackup(n, {"the file was not kept open (" + host::error_text(e) + ")."}, name, Fate::Opened);
          } else if (!inDrives_[n]) {
            noBackup(n, {name + " lies outside the drive folders."}, name, Fate::Opened);
          } else {
            noBackup(n, backups_.copyIn(r.keptFile.get(), name, openedNameOf(n), MAX_OPENED_BACKUP_SIZE), name,
                     Fate::Opened);
            lastWritten_[writtenKey(identityOf(r.keptFile.get()))] = stampOf(r.keptFile.get());
          }
        }
        break;
      case FILE_OP_CLOSE:
        r.lFILE_POSITION = files_->getFilePosition(fileNumber);
        r.uFILE_MODE = files_->get_FILE_MODE_from_FILENUM(fileNumber);
        r.keptFile = files_->duplicateFile(fileNumber);
        if (!r.keptFile.ok()) r.iKEPT_ERROR = static_cast<int16_t>(errno);
        break;
      default:
        break;
    }
  } catch (...) {
  }
}

void StepBackFiles::done() {
  StepRecordState& r = *waiting_;
  waiting_ = nullptr;
  const host::FileDescriptor fd = files_->duplicateFile(r.iFILE_NUMBER);
  if (r.iFILE_IO_OPERATION == FILE_OP_CREATE) {
    // The handle holds the file that the create made; the name too, when no descriptor is left.
    const int n = r.iTRACKED_INDEX;
    r.left = fd.ok() ? identityOf(fd.get())
             : n >= 1 && n < static_cast<int>(sTRACKED_OLD_NAME.size()) ? identityAt(sTRACKED_OLD_NAME[n])
                                                                      : FileIdentity{};
  }
  if (fd.ok()) {
    lastWritten_[writtenKey(identityOf(fd.get()))] = stampOf(fd.get());
  }
}

void StepBackFiles::recordMadeDriveFolder(StepRecordState& r, int drive, bool vdriveToo) {
  if (MAX_TRACKED_FILES <= 0 || drive < 0 || drive > 25) return;
  r.uMADE_DRIVE = static_cast<uint8_t>(drive + 1);
  r.bMADE_VDRIVE = vdriveToo;
  r.madeDrive = identityAt(drive_folder(folder_, drive));
  r.madeVdrive = vdriveToo ? identityAt(folder_.vdrive_dir()) : FileIdentity{};
  r.bHAS_EXTRAS = true;
}

void StepBackFiles::recordCloseAll(StepRecordState& r, int slot) {
  if (MAX_TRACKED_FILES <= 0) return;
  closedFiles_[slot].clear();
  for (int16_t n = 1; n <= DosState::MAX_FILES; ++n) {
    ClosedFile f;
    f.path = files_->get_FILENAME_from_FILENUM(n);
    if (f.path.empty()) continue;
    f.number = n;
    f.mode = files_->get_FILE_MODE_from_FILENUM(n);
    f.position = files_->getFilePosition(n);
    f.fd = files_->duplicateFile(n);
    if (!f.fd.ok()) f.error = errno;
    closedFiles_[slot].push_back(std::move(f));
  }
  r.bCLOSED_ALL = !closedFiles_[slot].empty();
  r.bHAS_EXTRAS = true;
}

void StepBackFiles::reopenClosedFiles(int slot) {
  for (ClosedFile& f : closedFiles_[slot]) {
    if (!f.fd.ok()) {
      mbox("note: \r\nthis file cannot be opened again: it was not kept open (" + host::error_text(f.error) + "):\r\n" +
               f.path,
           MessageOwner::emulator());
    } else if (files_->reinstateFile(f.number, f.fd, f.path, f.mode) < 0) {
      mbox("cannot re-open the file with the same file number...\r\nundo is not possible.",
           MessageOwner::emulator());
    } else {
      files_->setFilePosition(f.number, f.position);
    }
  }
}

StepBackFiles::BackupFate StepBackFiles::restoreOpenedFile(const StepRecordState& r, int n, const fs::path& name) {
  const std::string backup = openedNameOf(n);
  const std::string whatStays = "a copy of its old contents";
  if (!r.keptFile.ok()) {
    mbox("note: \r\nthe contents from before this open cannot be put back:\r\nthe file was not kept open (" +
             host::error_text(r.iKEPT_ERROR) + "):\r\n" + name.string() + keepForTheUser(backup, whatStays, name),
         MessageOwner::emulator());
    return BackupFate::LeftForUser;
  }
  // The backup's bytes go into the very file that was opened (kept open since: its owner, mode,
  // attributes, other names and handles stay), or into what an undo made again in its place,
  // while the name still holds it and nobody else changed it since the program last wrote to it.
  const std::string what = "the contents from before this open cannot be put back";
  const std::string stays = keepForTheUser(backup, whatStays, name);
  if (standing(name, renewed(identityOf(r.keptFile.get()))) != AtName::Left) {
    leftAsItIs(what, "the name no longer holds the file that was opened", name, stays);
    return BackupFate::LeftForUser;
  }
  host::FileDescriptor copy;
  const int file = standIn(name, r.keptFile.get(), copy, O_RDWR);
  if (file < 0) throw UndoFailure("cannot open " + name.string() + ": " + host::error_text(errno));
  if (changedSinceWritten(file)) {
    leftAsItIs(what, changedText, name, stays);
    return BackupFate::LeftForUser;
  }
  if (const BackupResult back = backups_.writeInto(backup, file, name, writtenName(idOfSlot(n))); !back.ok())
    throw UndoFailure(back.why);
  lastWritten_[writtenKey(identityOf(file))] = stampOf(file);
  return BackupFate::Used;
}

std::string StepBackFiles::strandedLine(const VeryFileAct& act) {
  return (act.stranded.empty() ? std::string()
                               : "\r\nwhat was there could not be put back under its name and stays in " +
                                     act.stranded.string()) +
         (act.intruder.empty() ? std::string()
                               : "\r\nanother file took the private name that it was set aside under; it stays as it "
                                 "is:\r\n" +
                                     act.intruder.string());
}

VeryAct StepBackFiles::removeAside(int flags) const {
  return [this, flags](const AsideEntry& aside) {
    return backups_.unlinkAt(aside.dir, aside.name, flags) == 0 ? 0 : errno;
  };
}

VeryCheck StepBackFiles::unchangedSinceWritten() const {
  return [this](int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno ? errno : EIO;
    return changedSinceWritten(fd) ? kCheckRefuses : 0;
  };
}

void StepBackFiles::cannotTell(const LookUp& found, const fs::path& name) {
  if (found.momentary())
    throw MomentaryUndoFailure("cannot undo the operation on " + name.string() + " now: " + found.why);
  if (found.couldNotTell()) throw UndoFailure(found.why);
}

void StepBackFiles::momentaryFailure(const VeryFileAct& act, const fs::path& name) {
  if (act.momentary()) throw MomentaryUndoFailure("cannot undo the operation on " + name.string() + " now: " + act.failure(name));
}

StepBackFiles::BackupFate StepBackFiles::restoreRemoved(const StepRecordState& r, int n, const fs::path& name,
                                                        const std::string& what, const std::string& whatStays) {
  const bool free = standing(name, {}) == AtName::Free;
  // The handles still on the file that went follow it when it comes back as a copy: opened on the
  // backup before it takes the name, which is not looked up again.
  const std::vector<HandleOn> on = free ? handlesOn(r.removed) : std::vector<HandleOn>{};
  std::vector<int> accesses;
  for (const HandleOn& h : on) accesses.push_back(accessOf(h.mode));
  PutBack put;
  const BackupResult back = free ? backups_.moveOut(deletedNameOf(n), name, &put, accesses) : BackupResult{};
  // The backup could not be looked up for a moment: the undo is tried again at the next step
  // back, and until then the backup stays where the message says (also past a reset or the end).
  if (back.momentary())
    throw MomentaryUndoFailure("cannot undo the operation on " + name.string() + " now: " + back.why +
                               keepForTheUser(deletedNameOf(n), whatStays, name));
  if (!free || back.nameTaken) {
    leftAsItIs(what, "something else has the file's name now", name, keepForTheUser(deletedNameOf(n), whatStays, name));
    return BackupFate::LeftForUser;
  }
  if (!back.ok()) throw UndoFailure(back.why);
  moveHandlesTo(name, r.removed, on, put);
  return BackupFate::Used;
}

bool StepBackFiles::makeFolderAgain(const fs::path& folder, int32_t mode, FileIdentity& made) {
  // Only the last level: a folder whose parent is gone is not made, nor the parent with it.
  if (backups_.hostCalls().makeFolder(AT_FDCWD, folder.c_str(), mode < 0 ? 0777 : 0700) != 0) {
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) {
      mbox("note: \r\nthe removed folder cannot be made again: the folder that held it is gone:\r\n" + folder.string(),
           MessageOwner::emulator());
      return false;
    }
    if (e != EEXIST) throw UndoFailure("cannot make the folder " + folder.string() + " again: " + host::error_text(e));
    leftAsItIs("the removed folder cannot be made again", "something else has its name now", folder);
    return false;
  }
  // The folder just made is opened once (without following a link): it is known so, and mkdir's
  // bits, cut by the umask, give way to its old ones.
  const host::FileDescriptor again(
      backups_.hostCalls().open(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  made = again.ok() ? identityOf(again.get()) : FileIdentity{};
  if (mode < 0) return true;
  if (!again.ok() || backups_.hostCalls().changeMode(again.get(), static_cast<unsigned>(mode)) != 0)
    throw UndoFailure("cannot give the folder " + folder.string() + " its permissions back: " + host::error_text(errno));
  return true;
}

void StepBackFiles::undoMadeFolders(const StepRecordState& r) {
  if (r.uMADE_DRIVE == 0) return;
  const std::pair<fs::path, const FileIdentity*> made[] = {{drive_folder(folder_, r.uMADE_DRIVE - 1), &r.madeDrive},
                                                           {folder_.vdrive_dir(), &r.madeVdrive}};
  for (const auto& [folder, left] : made) {
    if (left == &r.madeVdrive && !r.bMADE_VDRIVE) break;
    const VeryFileAct act = backups_.actOnVeryFile(folder, renewed(*left), removeAside(AT_REMOVEDIR), {}, false,
                                                   AsideOf::ProgramsEntry);
    if (act.outcome == VeryFileAct::Outcome::Other) {
      leftAsItIs("the folder that this operation made cannot be removed", "the name no longer holds it", folder,
                 strandedLine(act));
      break;
    }
    if (act.outcome == VeryFileAct::Outcome::Failed) {
      mbox("note: \r\nthe folder that this operation made stays (" + act.failure(folder) + "):\r\n" +
               folder.string() + strandedLine(act),
           MessageOwner::emulator());
      break;
    }
  }
}

StepBackFiles::BackupFate StepBackFiles::undoCreate(const StepRecordState& r, int n, const fs::path& name,
                                                    int unrecorded) {
  // The file that the create made goes while the name holds it, unchanged since the program's
  // writes; the file that it replaced then comes back. Where the look-up of its backup cannot
  // tell, nothing is done: a backup is never taken for gone. (Once the file that the create made
  // goes, the backup is the only copy of the one it replaced: the journal says where it belongs
  // first, undoFileOperation.)
  const std::string backup = deletedNameOf(n);
  const LookUp found = backups_.lookUp(backup);
  cannotTell(found, name);
  const bool replaced = found.there();
  if (replaced && unrecorded != 0) return undoCreateBySwap(r, n, name, unrecorded);
  const VeryFileAct act =
      backups_.actOnVeryFile(name, renewed(r.left), removeAside(0), unchangedSinceWritten(), !r.bMADE_VDRIVE,
                             AsideOf::ProgramsEntry);
  momentaryFailure(act, name);
  const std::string stays =
      (replaced ? keepForTheUser(backup, "the file that it replaced", name) : std::string()) + strandedLine(act);
  const BackupFate left = replaced ? BackupFate::LeftForUser : BackupFate::NotNeeded;
  switch (act.outcome) {
    case VeryFileAct::Outcome::Done:
    case VeryFileAct::Outcome::Free:
      break;
    case VeryFileAct::Outcome::Other:
      leftAsItIs("this create cannot be undone", "the name no longer holds the file that it made", name, stays);
      return left;
    case VeryFileAct::Outcome::Refused:
      leftAsItIs("this create cannot be undone", changedText, name, stays);
      return left;
    case VeryFileAct::Outcome::Failed:
      throw UndoFailure("cannot remove " + name.string() + ": " + act.failure(name) + strandedLine(act));
  }
  if (!replaced) return BackupFate::NotNeeded;
  return restoreRemoved(r, n, name, "the file that the create replaced cannot be put back", "the file that it replaced");
}

StepBackFiles::BackupFate StepBackFiles::undoCreateBySwap(const StepRecordState& r, int n, const fs::path& name,
                                                          int unrecorded) {
  // The disk has no room for the record that the backup needs before the name loses the file that
  // the create made: the two swap names in one step instead, which needs none (the user's file is
  // at every moment at its name or in the backup). The handles still on the file that went follow
  // it where it comes back as a copy.
  const std::string backup = deletedNameOf(n);
  const std::string whatStays = "the file that it replaced";
  const std::vector<HandleOn> on = handlesOn(r.removed);
  std::vector<int> accesses;
  for (const HandleOn& h : on) accesses.push_back(accessOf(h.mode));
  PutBack put;
  const VeryFileAct act = backups_.swapOut(backup, name, renewed(r.left), unchangedSinceWritten(), &put, accesses);
  momentaryFailure(act, name);
  const auto stays = [&] { return keepForTheUser(backup, whatStays, name) + strandedLine(act); };
  switch (act.outcome) {
    case VeryFileAct::Outcome::Done:
      moveHandlesTo(name, r.removed, on, put);
      return BackupFate::Used;
    case VeryFileAct::Outcome::Free:
      // The file that the create made is gone already: the backup goes back by a rename alone.
      return restoreRemoved(r, n, name, "the file that the create replaced cannot be put back", whatStays);
    case VeryFileAct::Outcome::Other:
      leftAsItIs("this create cannot be undone", "the name no longer holds the file that it made", name, stays());
      return BackupFate::LeftForUser;
    case VeryFileAct::Outcome::Refused:
      leftAsItIs("this create cannot be undone", changedText, name, stays());
      return BackupFate::LeftForUser;
    case VeryFileAct::Outcome::Failed:
      break;
  }
  // A host that cannot swap two names: the undo is not made, and the backup stays for the user.
  if (act.stranded.empty() && (act.error == EINVAL || act.error == ENOSYS || act.error == EXDEV))
    throw UndoFailure("cannot write the journal of " + backups_.folder().string() + ": " + host::error_text(unrecorded) +
                      keepForTheUser(backup, whatStays, name));
  throw UndoFailure("cannot remove " + name.string() + ": " + act.failure(name) + strandedLine(act));
}

void StepBackFiles::undoRename(const StepRecordState& r, const fs::path& oldName, const fs::path& newName) {
  // What was renamed goes back only while the new name holds it, and only to a free name.
  const std::string what = "this rename cannot be undone";
  // A file changed since the program last left it stays where it is, as for a write.
  const VeryFileAct act = backups_.actOnVeryFile(
      newName, renewed(r.left),
      [&](const AsideEntry& aside) {
        const StepBackHostCalls& calls = backups_.hostCalls();
        return calls.rename(aside.dir, aside.name.c_str(), AT_FDCWD, oldName.c_str(), true) == 0 ? 0 : errno;
      },
      unchangedSinceWritten(), !r.bMADE_VDRIVE);
  momentaryFailure(act, newName);
  switch (act.outcome) {
    case VeryFileAct::Outcome::Done:
      return;
    case VeryFileAct::Outcome::Refused:
      leftAsItIs(what, "the file was changed after the program renamed it", newName, strandedLine(act));
      return;
    case VeryFileAct::Outcome::Free:
    case VeryFileAct::Outcome::Other:
      leftAsItIs(what, "the new name no longer holds what was renamed", newName, strandedLine(act));
      return;
    case VeryFileAct::Outcome::Failed:
      if (act.error == EEXIST && !act.noPrivateName) {
        leftAsItIs(what, "something else has the old name now", oldName, strandedLine(act));
        return;
      }
      if (noSpaceError(act.error) && act.stranded.empty() && act.intruder.empty() && undoRenameInPlace(r, oldName, newName))
        return;
      throw UndoFailure("cannot rename " + newName.string() + " to " + oldName.string() + ": " +
                        act.failure(newName) + strandedLine(act));
  }
}

bool StepBackFiles::undoRenameInPlace(const StepRecordState& r, const fs::path& oldName, const fs::path& newName) {
  // The disk is too full to record a file set aside: the file goes straight back to its old name,
  // never over anything. That move needs no record: at every moment the file stands at one of the
  // user's two names. Whatever the new name held by then (another file put there since the look
  // at it) goes back to it at once.
  const StepBackHostCalls& calls = backups_.hostCalls();
  if (identityAt(newName) != renewed(r.left)) return false;
  if (calls.rename(AT_FDCWD, newName.c_str(), AT_FDCWD, oldName.c_str(), true) != 0) return false;
  if (identityAt(oldName) == renewed(r.left)) return true;
  if (calls.rename(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), true) != 0)
    throw UndoFailure("another file took " + newName.string() + " while it was renamed back; it stays at " +
                      oldName.string());
  return false;
}

void StepBackFiles::undoClose(StepRecordState& r, const fs::path& name) {
  // The handle gets back the file it had (kept open since the close), never whatever now has its
  // name, in the mode it was opened in; where that file came back as a copy, the copy at the name.
  if (!r.keptFile.ok()) {
    mbox("note: \r\nthis close cannot be undone: the file was not kept open (" + host::error_text(r.iKEPT_ERROR) +
             "):\r\n" + name.string(),
         MessageOwner::emulator());
    return;
  }
  const FileIdentity was = identityOf(r.keptFile.get());
  host::FileDescriptor copy;
  if (!(renewed(was) == was)) {
    if (standing(name, was) != AtName::Left) {
      leftAsItIs("this close cannot be undone", "the file came back as a copy, and the name no longer holds it", name);
      return;
    }
    if (standIn(name, r.keptFile.get(), copy, accessOf(r.uFILE_MODE)) < 0)
      throw UndoFailure("cannot open " + name.string() + ": " + host::error_text(errno));
  }
  host::FileDescriptor& file = copy.ok() ? copy : r.keptFile;
  if (files_->reinstateFile(r.iFILE_NUMBER, file, name.string(), r.uFILE_MODE) < 0) {
    mbox("cannot re-open the file with the same file number...\r\nundo is not possible.", MessageOwner::emulator());
  } else {
    files_->setFilePosition(r.iFILE_NUMBER, r.lFILE_POSITION);
  }
}

std::string StepBackFiles::standingBackup(const StepRecordState& r, std::string& whatStays) const {
  const int n = r.iTRACKED_INDEX;
  if (n < 1 || n >= static_cast<int>(slots_.size()) || slots_[n] != Slot::Held) return {};
  std::string backup;
  switch (r.iFILE_IO_OPERATION) {
    case FILE_OP_DELETE:
      backup = deletedNameOf(n);
      whatStays = "the deleted file";
      break;
    case FILE_OP_CREATE:
      backup = deletedNameOf(n);
      whatStays = "the file that it replaced";
      break;
    case FILE_OP_OPEN:
      backup = openedNameOf(n);
      whatStays = "a copy of its old contents";
      break;
    default:
      return {};
  }
  // A backup that could not be looked up may be there: it is named as kept.
  return backups_.lookUp(backup).notThere() ? std::string() : backup;
}

StepBackFiles::BackupFate StepBackFiles::undoOperation(StepRecordState& r) {
  try {
    return undoFileOperation(r);
  } catch (const MomentaryUndoFailure&) {
    throw;  // nothing was undone: the record and its backup stay for the next try
  } catch (...) {
    // The undo failed: its backup stays for the user, and the message says where.
    std::string whatStays;
    const std::string backup = standingBackup(r, whatStays);
    const int n = r.iTRACKED_INDEX;
    const fs::path user = n >= 1 && n < static_cast<int>(sTRACKED_OLD_NAME.size()) ? fs::path(sTRACKED_OLD_NAME[n]) : fs::path();
    throw UndoFailure(failureText(std::current_exception()) +
                      (backup.empty() ? std::string() : keepForTheUser(backup, whatStays, user)));
  }
}

StepBackFiles::BackupFate StepBackFiles::undoFileOperation(StepRecordState& r) {
  const int n = r.iTRACKED_INDEX;
  const bool tracked = n >= 1 && n < static_cast<int>(slots_.size()) && slots_[n] == Slot::Held;
  const int16_t kind = r.iFILE_IO_OPERATION;
  if (!tracked && kind != FILE_OP_NONE && kind != FILE_OP_WRITE_BYTE) {
    // The names were not kept: what can be done without them still is (a create's or an
    // open's handle is closed), and the note says the rest stays.
    mbox("note: \r\nthis file operation cannot be undone:\r\nstep back tracks at most " +
             std::to_string(MAX_TRACKED_FILES) + " file operations\r\nafter a program is loaded or reset.",
         MessageOwner::emulator());
  }
  const fs::path oldName = tracked ? fs::path(sTRACKED_OLD_NAME[n]) : fs::path();
  // The backup that the undo moves back, or writes back, is the user's only copy meanwhile: the
  // undo runs while the journal says where it belongs (a record that cannot be written stops the
  // undo before it changed anything).
  if (!tracked || !backupNotKept(n).empty() ||
      (kind != FILE_OP_DELETE && kind != FILE_OP_CREATE && kind != FILE_OP_OPEN))
    return undoKnown(r, 0);
  const std::string backup = kind == FILE_OP_OPEN ? openedNameOf(n) : deletedNameOf(n);
  const LookUp found = backups_.lookUp(backup);
  if (found.momentary()) cannotTell(found, oldName);
  if (found.notThere()) return undoKnown(r, 0);
  BackupFate fate = BackupFate::NotNeeded;
  const int e = backups_.whileRecorded(backup, oldName, false, [&] { fate = undoKnown(r, 0); });
  if (e == 0) return fate;
  // On a disk too full for the record, a delete is undone without one: its backup goes back by
  // one rename, so that a death at any moment leaves either the backup of a finished delete (the
  // next start treats it as any finished work) or the file at its name; a copy across disks
  // records its own steps and stops where they cannot be written. A create over a file is undone
  // by one swap of the backup with the file that the create made (undoCreateBySwap), which needs
  // no record either. The undo of an open needs the record (the file first loses what the
  // program wrote): it is not made, and the backup stays for the user, named.
  if (noSpaceError(e) && (kind == FILE_OP_DELETE || kind == FILE_OP_CREATE)) return undoKnown(r, e);
  const std::string why = "cannot write the journal of " + backups_.folder().string() + ": " + host::error_text(e);
  if (momentaryError(e)) throw MomentaryUndoFailure("cannot undo the operation on " + oldName.string() + " now: " + why);
  throw UndoFailure(why + keepForTheUser(backup,
                                         kind == FILE_OP_OPEN ? "a copy of its old contents" : "the file that it replaced",
                                         oldName));
}

StepBackFiles::BackupFate StepBackFiles::undoKnown(StepRecordState& r, int unrecorded) {
  const int n = r.iTRACKED_INDEX;
  const bool tracked = n >= 1 && n < static_cast<int>(slots_.size()) && slots_[n] == Slot::Held;
  const fs::path oldName = tracked ? fs::path(sTRACKED_OLD_NAME[n]) : fs::path();
  const fs::path newName = tracked ? fs::path(sTRACKED_NEW_NAME[n]) : fs::path();
  // The backup that an undo outside the drives leaves (the line that says where it stays).
  const auto outside = [&](const std::string& what) {
    std::string whatStays;
    const std::string backup = standingBackup(r, whatStays);
    outsideDrives(what, backup.empty() ? std::string() : keepForTheUser(backup, whatStays, oldName));
    return backup.empty() ? BackupFate::NotNeeded : BackupFate::LeftForUser;
  };
  switch (r.iFILE_IO_OPERATION) {
    case FILE_OP_DELETE:
      if (!tracked) break;
      if (!actsInDrives(n, oldName)) return outside(oldName.string());
      if (!backupNotKept(n).empty()) {
        cannotRestore(n, oldName.string());
        break;
      }
      return restoreRemoved(r, n, oldName, "this delete cannot be undone", "the deleted file");
    case FILE_OP_REMOVE_DIR:
      if (!tracked) break;
      if (!actsInDrives(n, oldName)) outsideDrives(oldName.string());
      else if (FileIdentity made; makeFolderAgain(oldName, r.lOLD_ATTRIBUTES, made)) cameBackAs(r.removed, made, -1);
      break;
    case FILE_OP_RENAME:
      if (!tracked) break;
      if (!actsInDrives(n, oldName, newName)) outsideDrives(oldName.string() + "\r\n" + newName.string());
      else undoRename(r, oldName, newName);
      break;
    case FILE_OP_WRITE_BYTE:
      mbox("note: \r\nbyte-by-byte file write operations cannot be undone, however\r\n"
           "all subsequent write operations are reverted when file open is undone.",
           MessageOwner::emulator());
      // The bytes stay, the handle's position goes back: running the write again writes them
      // over themselves.
      if (r.iFILE_NUMBER >= 1 && r.lFILE_POSITION >= 1 &&
          (!tracked || files_->get_FILENAME_from_FILENUM(r.iFILE_NUMBER) == sTRACKED_OLD_NAME[n]))
        files_->setFilePosition(r.iFILE_NUMBER, r.lFILE_POSITION);
      break;
    case FILE_OP_MAKE_DIR: {
      if (!tracked) break;
      if (!actsInDrives(n, oldName)) {
        outsideDrives(oldName.string());
        break;
      }
      const VeryFileAct act =
          backups_.actOnVeryFile(oldName, renewed(r.left), removeAside(AT_REMOVEDIR), {}, !r.bMADE_VDRIVE,
                                 AsideOf::ProgramsEntry);
      momentaryFailure(act, oldName);
      if (act.outcome == VeryFileAct::Outcome::Other)
        leftAsItIs("the folder that this operation made cannot be removed", "the name no longer holds it", oldName,
                   strandedLine(act));
      else if (act.outcome == VeryFileAct::Outcome::Free)
        throw UndoFailure("path not found: " + oldName.string());
      else if (act.outcome != VeryFileAct::Outcome::Done)
        throw UndoFailure(act.failure(oldName) + ": " + oldName.string() + strandedLine(act));
      break;
    }
    case FILE_OP_CREATE: {
      // The create's handle closes with the undo; a failure of the moment leaves it open, as
      // everything else, for the next try.
      const auto close = [&] { files_->CLOSE_VIRTUAL_FILE(static_cast<int16_t>(r.iFILE_NUMBER + 4)); };
      if (!tracked) {
        close();
        break;
      }
      bool inDrives = false;
      closedUnlessMomentary(close, [&] { inDrives = actsInDrives(n, oldName); });
      if (!inDrives) {
        close();
        return outside(oldName.string());
      }
      if (!backupNotKept(n).empty()) {
        // The file that the create emptied has no backup: it stays as it is, and the note
        // says why its old contents cannot come back.
        close();
        cannotRestore(n, "the file that the create replaced, " + oldName.string() + ",");
        break;
      }
      BackupFate fate = BackupFate::NotNeeded;
      closedUnlessMomentary(close, [&] { fate = undoCreate(r, n, oldName, unrecorded); });
      close();
      return fate;
    }
    case FILE_OP_SEEK:
      if (r.iFILE_NUMBER >= 1 && tracked &&
          files_->get_FILENAME_from_FILENUM(r.iFILE_NUMBER) == sTRACKED_OLD_NAME[n])
        files_->setFilePosition(r.iFILE_NUMBER, r.lFILE_POSITION);
      break;
    case FILE_OP_OPEN: {
      // The look-up of the backup goes first, and where the undo acts: where either cannot tell
      // for a reason of the moment, the step is kept as it is, its handle still open.
      const LookUp found = tracked ? backups_.lookUp(openedNameOf(n)) : LookUp{LookUp::Answer::NotThere, 0, {}};
      if (found.momentary()) cannotTell(found, oldName);
      const auto close = [&] { files_->CLOSE_VIRTUAL_FILE(static_cast<int16_t>(r.iFILE_NUMBER + 4)); };
      bool inDrives = false;
      closedUnlessMomentary(close, [&] { inDrives = tracked && found.there() && actsInDrives(n, oldName); });
      close();
      cannotTell(found, oldName);
      if (!tracked) break;
      if (found.there()) {
        if (!inDrives) return outside(oldName.string());
        return restoreOpenedFile(r, n, oldName);
      }
      if (!backupNotKept(n).empty()) {
        mbox("note: \r\nwhat was written to " + oldName.string() + " since it was opened cannot be undone:\r\n" +
                 backupNotKept(n),
             MessageOwner::emulator());
      }
      break;
    }
    case FILE_OP_CLOSE:
      if (tracked) undoClose(r, oldName);
      break;
    case FILE_OP_ATTRIBUTES: {
      if (!tracked || r.lOLD_ATTRIBUTES < 0) break;
      // Only the very file whose attributes changed gets its old ones back, through the kept
      // descriptor: when the name holds that file, it is the one changed, whatever happens
      // to the name meanwhile.
      if (!r.keptFile.ok()) {
        mbox("note: \r\nthe attributes cannot be put back: the file was not kept (" + host::error_text(r.iKEPT_ERROR) +
                 "):\r\n" + oldName.string(),
             MessageOwner::emulator());
      } else if (standing(oldName, identityOf(r.keptFile.get())) != AtName::Left) {
        leftAsItIs("the attributes cannot be put back", "the name no longer holds the file whose attributes were changed",
                   oldName);
      } else if (host::FileDescriptor copy;
                 backups_.hostCalls().changeMode(standIn(oldName, r.keptFile.get(), copy, O_PATH),
                                                 static_cast<unsigned>(r.lOLD_ATTRIBUTES)) != 0) {
        throw UndoFailure("cannot give " + oldName.string() + " its attributes back: " + host::error_text(errno));
      }
      break;
    }
    default:
      break;
  }
  return BackupFate::NotNeeded;
}

}  // namespace zx
