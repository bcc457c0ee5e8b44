#include "emulator/step_back_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

#include "foundation/lang.h"
#include "foundation/messages.h"
#include "services/dos_drives.h"
#include "services/dos_state.h"

namespace fs = std::filesystem;

namespace zx {

namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The text of an errno value in the notes.
std::string reason(int error) { return host::error_text(error); }

std::string deletedName(int n) { return "deleted_bkp_" + std::to_string(n) + ".dat"; }
std::string openedName(int n) { return "opened_bkp_" + std::to_string(n) + ".dat"; }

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

}  // namespace

void DELETE_FILE(const fs::path& p) {
  try {
    if (!isRegular(p)) return;
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove(p, ec);
  } catch (...) {
  }
}

bool RENAME_FILE(const fs::path& from, const fs::path& to) {
  try {
    if (!isRegular(from)) return false;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
      if (!isRegular(to)) return false;
      DELETE_FILE(to);
    }
    fs::rename(from, to, ec);
    return !ec;
  } catch (...) {
    return false;
  }
}

void reportUndoFailure(std::exception_ptr failure) {
  std::string why;
  try {
    std::rethrow_exception(failure);
  } catch (const UndoFailure& e) {
    why = e.what();
  } catch (const fs::filesystem_error& e) {
    why = reason(e.code().value());
    for (const fs::path* p : {&e.path1(), &e.path2()})
      if (!p->empty()) why += ": " + p->string();
  } catch (const std::exception& e) {
    why = lower(e.what());
  } catch (...) {
    why = "unknown error";
  }
  mbox(cMT("cannot step-back:") + " " + why, MessageOwner::emulator());
}

StepBackFiles::StepBackFiles(const ProgramFolder& folder)
    : folder_(folder),
      vdrive_(folder.vdrive_dir()),
      backups_(folder.tmp_dir()),
      closedFiles_(std::make_unique<std::vector<ClosedFile>[]>(MAXIMUM_STEPS_BACK + 1)) {}

void StepBackFiles::init() {
  MAX_TRACKED_FILES = MAXIMUM_STEPS_BACK;
  sTRACKED_OLD_NAME.assign(MAX_TRACKED_FILES + 1, {});
  sTRACKED_NEW_NAME.assign(MAX_TRACKED_FILES + 1, {});
  sTRACKED_NO_BACKUP.assign(MAX_TRACKED_FILES + 1, {});
}

void StepBackFiles::reset() {
  iTRACKED_COUNT = 0;
  bBACKUP_FOLDER_REFUSAL_SAID = false;
  pendingNote_.clear();
  if (MAX_TRACKED_FILES > 0) {
    for (int n = 0; n <= MAXIMUM_STEPS_BACK; ++n) {
      backups_.remove(deletedName(n));
      backups_.remove(openedName(n));
    }
  }
}

void StepBackFiles::release(StepRecordState& r, int slot) {
  releaseKept(r);
  closedFiles_[slot].clear();
  r.bCLOSED_ALL = false;
}

fs::path StepBackFiles::deletedBackup(int n) const { return backups_.pathOf(deletedName(n)); }
fs::path StepBackFiles::openedBackup(int n) const { return backups_.pathOf(openedName(n)); }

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

void StepBackFiles::done() {
  if (pendingNote_.empty()) return;
  const std::string note = std::move(pendingNote_);
  pendingNote_.clear();
  if (pendingIsFolderRefusal_) bBACKUP_FOLDER_REFUSAL_SAID = true;
  mbox(note, MessageOwner::emulator());
}

void StepBackFiles::backUpRemovedFile(int n, const std::string& name) {
  if (n == -1)
    noBackup(n, {"step back tracks at most " + std::to_string(MAX_TRACKED_FILES) +
                 " file operations after a program is loaded or reset."},
             name, Fate::Goes);
  else if (!underDrives(name))
    noBackup(n, {name + " lies outside the drive folders."}, name, Fate::Goes);
  else
    noBackup(n, backups_.moveIn(name, deletedName(n), MAX_OPENED_BACKUP_SIZE), name, Fate::Goes);
}

bool StepBackFiles::putBackAfterFailedCreate(int n) {
  if (n < 1 || n > iTRACKED_COUNT || !backups_.has(deletedName(n))) return true;
  const fs::path old = sTRACKED_OLD_NAME[n];
  struct stat st;
  const BackupResult back = ::lstat(old.c_str(), &st) == 0 ? BackupResult{"something else has its name now"}
                                                           : backups_.moveOut(deletedName(n), old);
  if (back.ok()) return true;
  mbox("note: \r\nthe create failed, and the file that it had moved to its backup cannot be put back (" + back.why +
           "):\r\n" + old.string() + "\r\nit stays in " + deletedBackup(n).string() +
           ";\r\nstep back over this instruction to bring it back.",
       MessageOwner::emulator());
  return false;
}

void StepBackFiles::outsideDrives(const std::string& what) {
  mbox("note: \r\nthis file operation cannot be undone: it acts outside the drive folders:\r\n" + what,
       MessageOwner::emulator());
}

void StepBackFiles::cannotRestore(int n, const std::string& what) {
  mbox(cMT("cannot step-back:") + " " + what + " cannot be restored: " + backupNotKept(n),
       MessageOwner::emulator());
}

bool StepBackFiles::underDrives(const fs::path& p) const { return is_inside_virtual_drives(folder_, p); }

int16_t StepBackFiles::add_to_tracked_files_or_paths(const std::string& name, const std::string& newName) {
  if (MAX_TRACKED_FILES <= 0 || iTRACKED_COUNT >= MAX_TRACKED_FILES) return -1;
  ++iTRACKED_COUNT;
  sTRACKED_OLD_NAME[iTRACKED_COUNT] = name;
  sTRACKED_NEW_NAME[iTRACKED_COUNT] = newName;
  if (iTRACKED_COUNT < static_cast<int>(sTRACKED_NO_BACKUP.size())) sTRACKED_NO_BACKUP[iTRACKED_COUNT].clear();
  return iTRACKED_COUNT;
}

void StepBackFiles::record(StepRecordState& r, int16_t kind, const std::string& name, const std::string& newName,
                           int16_t fileNumber, uint8_t mode) {
  if (MAX_TRACKED_FILES <= 0) return;
  try {
    r.bHAS_EXTRAS = true;
    const int16_t earlierKind = r.iFILE_IO_OPERATION, earlierNumber = r.iFILE_NUMBER;
    // The note held back for the operation reported before: a failure report means that it did
    // not happen, any other report that the service went on.
    if (kind == FILE_OP_NONE) pendingNote_.clear();
    else done();
    // A write that fails part way stays the write's record: the bytes before the failure were
    // written, and its undo puts the position back and notes them as for a write that completes.
    if (kind == FILE_OP_NONE && earlierKind == FILE_OP_WRITE_BYTE && earlierNumber > 0 &&
        files_->getFilePosition(earlierNumber) != r.lFILE_POSITION)
      return;
    // The create failed after its file was moved to the backup: the file goes back at once, or
    // the record stays the create's, whose undo brings it back.
    if (kind == FILE_OP_NONE && earlierKind == FILE_OP_CREATE && !putBackAfterFailedCreate(r.iTRACKED_INDEX)) return;
    // One file operation per record: a later report replaces an earlier one, and what it kept.
    releaseKept(r);
    r.lOLD_ATTRIBUTES = -1;
    r.iFILE_IO_OPERATION = kind;
    r.iTRACKED_INDEX = add_to_tracked_files_or_paths(name, newName);
    r.iFILE_NUMBER = fileNumber;
    const int n = r.iTRACKED_INDEX;
    switch (kind) {
      case FILE_OP_DELETE:
      case FILE_OP_CREATE:
        // The file leaves its place for the backup: for a delete this move is the deletion.
        // Only regular files inside the drives are moved.
        if (isRegular(name)) backUpRemovedFile(n, name);
        break;
      case FILE_OP_REMOVE_DIR: {
        // Reported before the folder goes: its permission bits come back with it.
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
              noBackup(n, {"the file was not kept open (" + reason(e) + ")."}, name, Fate::Opened);
          } else if (!underDrives(name)) {
            noBackup(n, {name + " lies outside the drive folders."}, name, Fate::Opened);
          } else {
            noBackup(n, backups_.copyIn(r.keptFile.get(), name, openedName(n), MAX_OPENED_BACKUP_SIZE), name,
                     Fate::Opened);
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
      mbox("note: \r\nthis file cannot be opened again: it was not kept open (" + reason(f.error) + "):\r\n" +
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

void StepBackFiles::restoreOpenedFile(const StepRecordState& r, int n, const fs::path& name) {
  if (!r.keptFile.ok()) {
    mbox("note: \r\nthe contents from before this open cannot be put back:\r\nthe file was not kept open (" +
             reason(r.iKEPT_ERROR) + "):\r\n" + name.string(),
         MessageOwner::emulator());
    return;
  }
  // Written into the very file that was opened: every other handle on it sees the old contents
  // again, at its own position.
  if (const BackupResult back = backups_.copyOutInto(openedName(n), r.keptFile.get()); !back.ok())
    throw UndoFailure(back.why);
}

void StepBackFiles::makeFolderAgain(const fs::path& folder, int32_t mode) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);  // a failure: the folder's own mkdir says why
  if (::mkdir(folder.c_str(), mode < 0 ? 0777 : 0700) != 0) {
    const int e = errno;
    struct stat st;
    if (e == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;  // a folder is there again
    throw UndoFailure("cannot make the folder " + folder.string() + " again: " + reason(e));
  }
  if (mode < 0) return;
  // mkdir's bits are cut by the umask: the folder just made (opened without following a link)
  // gets its old ones.
  const host::FileDescriptor made(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!made.ok() || host::change_mode(made.get(), static_cast<unsigned>(mode)) != 0)
    throw UndoFailure("cannot give the folder " + folder.string() + " its permissions back: " + reason(errno));
}

void StepBackFiles::undoMadeFolders(const StepRecordState& r) {
  if (r.uMADE_DRIVE == 0) return;
  const fs::path drive = vdrive_ / std::string(1, static_cast<char>('A' + r.uMADE_DRIVE - 1));
  for (const fs::path& folder : {drive, vdrive_}) {
    if (folder == vdrive_ && !r.bMADE_VDRIVE) break;
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) {
      mbox("note: \r\nthe folder that this operation made stays (" + reason(errno) + "):\r\n" + folder.string(),
           MessageOwner::emulator());
      break;
    }
  }
}

void StepBackFiles::undoOperation(StepRecordState& r) {
  const int n = r.iTRACKED_INDEX;
  const bool tracked = n >= 1 && n <= iTRACKED_COUNT && n < static_cast<int>(sTRACKED_OLD_NAME.size());
  const int16_t kind = r.iFILE_IO_OPERATION;
  if (!tracked && kind != FILE_OP_NONE && kind != FILE_OP_WRITE_BYTE) {
    // The names were not kept: what can be done without them still is (a create's or an
    // open's handle is closed), and the note says the rest stays.
    mbox("note: \r\nthis file operation cannot be undone:\r\nstep back tracks at most " +
             std::to_string(MAX_TRACKED_FILES) + " file operations\r\nafter a program is loaded or reset.",
         MessageOwner::emulator());
  }
  const fs::path oldName = tracked ? fs::path(sTRACKED_OLD_NAME[n]) : fs::path();
  const fs::path newName = tracked ? fs::path(sTRACKED_NEW_NAME[n]) : fs::path();
  std::error_code ec;
  switch (r.iFILE_IO_OPERATION) {
    case FILE_OP_DELETE:
      if (!tracked) break;
      if (!underDrives(oldName)) outsideDrives(oldName.string());
      else if (!backupNotKept(n).empty()) cannotRestore(n, oldName.string());
      else if (const BackupResult back = backups_.moveOut(deletedName(n), oldName); !back.ok())
        throw UndoFailure(back.why);
      break;
    case FILE_OP_REMOVE_DIR:
      if (!tracked) break;
      if (!underDrives(oldName)) outsideDrives(oldName.string());
      else makeFolderAgain(oldName, r.lOLD_ATTRIBUTES);
      break;
    case FILE_OP_RENAME:
      if (!tracked) break;
      if (!underDrives(oldName) || !underDrives(newName)) {
        outsideDrives(oldName.string() + "\r\n" + newName.string());
        break;
      }
      if (fs::exists(oldName, ec)) throw UndoFailure("file already exists: " + oldName.string());
      if (::rename(newName.c_str(), oldName.c_str()) != 0)
        throw UndoFailure("cannot rename " + newName.string() + " to " + oldName.string() + ": " + reason(errno));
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
    case FILE_OP_MAKE_DIR:
      if (!tracked) break;
      if (!underDrives(oldName)) outsideDrives(oldName.string());
      else if (!fs::remove(oldName, ec))
        throw UndoFailure(ec ? reason(ec.value()) + ": " + oldName.string() : "path not found: " + oldName.string());
      break;
    case FILE_OP_CREATE:
      files_->CLOSE_VIRTUAL_FILE(static_cast<int16_t>(r.iFILE_NUMBER + 4));
      if (!tracked) break;
      if (!underDrives(oldName)) {
        outsideDrives(oldName.string());
      } else if (!backupNotKept(n).empty()) {
        // The file that the create emptied has no backup: it stays as it is, and the note
        // says why its old contents cannot come back.
        cannotRestore(n, "the file that the create replaced, " + oldName.string() + ",");
      } else {
        if (isRegular(oldName)) DELETE_FILE(oldName);
        if (backups_.has(deletedName(n))) {
          if (const BackupResult back = backups_.moveOut(deletedName(n), oldName); !back.ok())
            throw UndoFailure(back.why);
        }
      }
      break;
    case FILE_OP_SEEK:
      if (r.iFILE_NUMBER >= 1 && tracked &&
          files_->get_FILENAME_from_FILENUM(r.iFILE_NUMBER) == sTRACKED_OLD_NAME[n])
        files_->setFilePosition(r.iFILE_NUMBER, r.lFILE_POSITION);
      break;
    case FILE_OP_OPEN:
      files_->CLOSE_VIRTUAL_FILE(static_cast<int16_t>(r.iFILE_NUMBER + 4));
      if (!tracked) break;
      if (backups_.has(openedName(n))) {
        if (underDrives(oldName)) restoreOpenedFile(r, n, oldName);
        else outsideDrives(oldName.string());
      } else if (!backupNotKept(n).empty()) {
        mbox("note: \r\nwhat was written to " + oldName.string() + " since it was opened cannot be undone:\r\n" +
                 backupNotKept(n),
             MessageOwner::emulator());
      }
      break;
    case FILE_OP_CLOSE:
      // The handle gets back the file it had (kept open since the close), never whatever now
      // has its name, in the mode it was opened in.
      if (!tracked) break;
      if (!r.keptFile.ok()) {
        mbox("note: \r\nthis close cannot be undone: the file was not kept open (" + reason(r.iKEPT_ERROR) +
                 "):\r\n" + oldName.string(),
             MessageOwner::emulator());
      } else if (files_->reinstateFile(r.iFILE_NUMBER, r.keptFile, sTRACKED_OLD_NAME[n], r.uFILE_MODE) < 0) {
        mbox("cannot re-open the file with the same file number...\r\nundo is not possible.",
             MessageOwner::emulator());
      } else {
        files_->setFilePosition(r.iFILE_NUMBER, r.lFILE_POSITION);
      }
      break;
    case FILE_OP_ATTRIBUTES: {
      if (!tracked || r.lOLD_ATTRIBUTES < 0) break;
      // Only the very file whose attributes changed gets its old ones back, through the kept
      // descriptor: when the name holds that file, it is the one changed, whatever happens
      // to the name meanwhile.
      struct stat kept, now;
      if (!r.keptFile.ok()) {
        mbox("note: \r\nthe attributes cannot be put back: the file was not kept (" + reason(r.iKEPT_ERROR) +
                 "):\r\n" + oldName.string(),
             MessageOwner::emulator());
      } else if (::fstat(r.keptFile.get(), &kept) != 0 || ::lstat(oldName.c_str(), &now) != 0 ||
                 !S_ISREG(now.st_mode) || now.st_dev != kept.st_dev || now.st_ino != kept.st_ino) {
        mbox("note: \r\nthe attributes cannot be put back: the name no longer holds\r\n"
             "the file whose attributes were changed:\r\n" + oldName.string(),
             MessageOwner::emulator());
      } else if (host::change_mode(r.keptFile.get(), static_cast<unsigned>(r.lOLD_ATTRIBUTES)) != 0) {
        throw UndoFailure("cannot give " + oldName.string() + " its attributes back: " + reason(errno));
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace zx
