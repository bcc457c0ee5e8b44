// The step-back history: what each of the last 200 executed instructions changed, so that they
// can be undone one by one, newest first.
//
// The step driver opens a record before each instruction (record_STEP) and closes it after
// (commit_STEP). While it is open the machine's hooks add what the instruction is about to
// change: the old memory bytes (up to 4000), one OUT byte and one OUT word with the port's old
// value, the FPU state, a screen scroll, one DOS file operation (set_FILE_WRITE_OPERATION_
// BACKSTEP, with backup copies of files in the vdrive folder's "tmp" folder) and the DOS tables
// (drive, folders, DTA, memory blocks) with the Ctrl-Break flag (the INT 21h dispatcher copies
// them into the record's slot before each call, DOS_TABLES_BACKSTEP, and keeps the copy when the
// call changed them).
// DO_STEP_BACK undoes the newest committed record; a file operation it cannot undo (one
// past the 200 tracked names since the last reset of the history, an open of a file too large
// for its backup, a file outside the drives) is named in a note. Which host paths lie in the
// drives is the DOS services' own rule (is_inside_virtual_drives), so that step back keeps
// backups and undoes wherever the services act, a drive folder that is a link included. A
// delete or a create whose file cannot be backed up says so when it runs, before the file goes.
//
// An undo gives every handle back the very host file it had, not whatever now has its name:
// a record keeps a descriptor of the file where the undo needs that file (the close keeps the
// handle's file open, to put it back under its number; an open for writing keeps the file, to
// write its old contents back into it, so that other handles on it still see them; an
// attribute change keeps the file, to give that very file its old permission bits once the name
// is seen to hold it still). The record owns that
// descriptor until the undo uses it or the record's slot is reused or the history is reset.
//
// Cost per instruction: the records are a ring of 201 entries allocated once with the history
// and reused in place; opening a record (inline, in the step driver) moves the ring index and
// copies the registers, the eight flag cells and the prefix state in one block (and the four
// CF/ZF requests of a service to its IRET); nothing is
// allocated and no FLAGS word is packed. The rarely used fields (port, FPU, scroll, file
// operation, overflow) are reset only in a record that used them. The open record's write log is
// lent to the machine, whose memory writers append the old bytes themselves (Machine::
// lendStepWriteLog); committing tells the view only when the command becomes possible. An open record
// that was never committed (the run was stopped inside the instruction) takes its place in the
// order like a committed one.
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "emulator/step_back_backups.h"
#include "foundation/program_folder.h"
#include "platform/host.h"
#include "services/dos_state.h"

namespace zx {

class Display;

inline constexpr int MAXIMUM_STEPS_BACK = 200;
inline constexpr int MAX_BACKSTEP_WRITES = StepWriteLog::CAPACITY;  // 4000
// A file opened for writing is copied for the undo of its open when it is no larger than this.
inline constexpr std::uintmax_t MAX_OPENED_BACKUP_SIZE = 0x100000;

// Kinds of DOS file operations (iFILE_IO_OPERATION).
enum FileOperationKind : int16_t {
  FILE_OP_NONE = 0,          // a failed service: nothing to undo
  FILE_OP_DELETE = 1,        // INT 21h AH=41h, recorded first: the recorder's move deletes
  FILE_OP_REMOVE_DIR = 2,    // AH=3Ah, recorded before removing (the folder's mode is noted)
  FILE_OP_RENAME = 3,        // AH=56h, recorded before renaming
  FILE_OP_WRITE_BYTE = 5,    // one byte written to a file (its undo puts the position back)
  FILE_OP_MAKE_DIR = 6,      // AH=39h, recorded after creating
  FILE_OP_CREATE = 7,        // AH=3Ch, recorded before creating
  FILE_OP_SEEK = 8,          // AH=42h and AH=3Fh (a read moves the position), recorded before
  FILE_OP_OPEN = 9,          // AH=3Dh, recorded before opening an existing file
  FILE_OP_CLOSE = 10,        // AH=3Eh, recorded before closing
  FILE_OP_ATTRIBUTES = 11,   // AH=43h AL=1, recorded before the attributes change
};

// What a record holds besides its write log. The registers, the flag cells (the FLAGS word
// unpacked) and the pending prefix state are the machine's RegisterFile, copied at once.
struct StepRecordState : RegisterFile {
  AluRegisters alu;  // the ALU registers while the ALU window was shown
  // The CF/ZF results that a service left for the IRET of its BIOS stub: the IRET uses them up,
  // so that its undo must give them back.
  bool bSET_CF_ON_IRET = false, bCLEAR_CF_ON_IRET = false;
  bool bSET_ZF_ON_IRET = false, bCLEAR_ZF_ON_IRET = false;
  bool bSCREEN_SCROLL_IN_STEP_FLAG = false;
  bool bMEMORY_OVERFLOW_FLAG = false;
  int32_t lPAGE_BASE = 0;
  int32_t lOUT_BYTE_PORT = -1;
  uint8_t uOUT_OLD_BYTE = 0;
  int32_t lOUT_WORD_PORT = -1;
  int16_t iOUT_OLD_WORD = 0;
  int16_t iFILE_IO_OPERATION = 0;
  int16_t iTRACKED_INDEX = -1;
  int16_t iFILE_NUMBER = 0;
  int32_t lFILE_POSITION = 0;
  uint8_t uFILE_MODE = 0;
  // The host file that the undo of the file operation needs (see above); none open: then
  // iKEPT_ERROR is the errno of the failed attempt to keep it (0: none was made).
  host::FileDescriptor keptFile;
  int16_t iKEPT_ERROR = 0;
  // Permission bits before an attribute change, or of the folder that a removal takes away;
  // -1: none (not a file, not a folder).
  int32_t lOLD_ATTRIBUTES = -1;
  // The instruction made the folder of drive letter 'A' + uMADE_DRIVE - 1 (0: none), and the
  // vdrive folder itself when bMADE_VDRIVE: the undo removes them.
  uint8_t uMADE_DRIVE = 0;
  bool bMADE_VDRIVE = false;
  int16_t iFPU_STATE_INDEX = -1;
  // The DOS tables and the Ctrl-Break flag from before the instruction are kept (at the
  // record's ring slot).
  bool bDOS_STATE_KEPT = false;
  // Keeping them failed (the host had no memory for the copy): the undo says they stay.
  bool bDOS_STATE_LOST = false;
  // The instruction closed every open file (HLT, program end): their files are kept (at the
  // record's ring slot) to be put back under their numbers.
  bool bCLOSED_ALL = false;
  // Set when any field from bSCREEN_SCROLL_IN_STEP_FLAG on left its default: opening the slot
  // again then resets them (most instructions touch none of them).
  bool bHAS_EXTRAS = false;

  int16_t getFLAGS() const;  // the FLAGS word of `flags`
};

// The state before one instruction: the fields above, then the old memory bytes in the order of
// the writes (iWRITE_COUNT, lADDRESS, uOLD_BYTE), so that what every step touches lies together.
struct StepRecord : StepRecordState, StepWriteLog {};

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
  // File position, 1-based (the first byte is position 1); 0 when the number is not open.
  virtual int32_t getFilePosition(int16_t fileNumber) { return 0; }
  virtual void setFilePosition(int16_t fileNumber, int32_t position) {}
};

// What an undo shows. Neutral defaults.
class StepBackView {
 public:
  virtual ~StepBackView() = default;
  virtual void cmdBackEnabled(bool enabled) {}
  // The registers and flags were restored: refresh the register panel and the current line.
  virtual void registersRestored() {}
  virtual void update_VAR_WINDOW() {}
  virtual void updateMemoryWindow() {}
};

class StepBack {
 public:
  // An undo deletes, moves or removes only inside the drives of `folder` (underDrives); the backup
  // files go to its step-back folder.
  StepBack(Machine& m, Display& d, const ProgramFolder& folder);
  ~StepBack();
  StepBack(const StepBack&) = delete;
  StepBack& operator=(const StepBack&) = delete;

  // A new view learns at once when the command can already run.
  void setView(StepBackView* v);
  void setFileHost(StepBackFileHost* h) { files_ = h ? h : &neutralFiles_; }
  // The DOS tables that an undo puts back (DOS_TABLES_BACKSTEP); nullptr: none.
  void setDosState(DosState* d) { dos_ = d; }

  // ---- the history ----------------------------------------------------------------------------
  void Init_Step_Back();
  void ResetStepBackRecording();
  // Before each instruction (while bSTEP_BACK_ENABLED).
  void record_STEP() {
    StepRecord* const first = records_.get();
    // The ring turns by one: the old entry 200 is dropped, entry 0 becomes a fresh slot.
    const StepRecord& prev = *open_;  // entry 1 from now on
    StepRecord& r = *(open_ == first ? first + MAXIMUM_STEPS_BACK : open_ - 1);
    open_ = &r;
    Machine& m = m_;
    static_cast<RegisterFile&>(r) = m;  // registers, flag cells, prefix state
    r.bSET_CF_ON_IRET = m.bSET_CF_ON_IRET;
    r.bCLEAR_CF_ON_IRET = m.bCLEAR_CF_ON_IRET;
    r.bSET_ZF_ON_IRET = m.bSET_ZF_ON_IRET;
    r.bCLEAR_ZF_ON_IRET = m.bCLEAR_ZF_ON_IRET;
    r.iWRITE_COUNT = 0;
    // The ALU registers are kept only while the ALU window is shown; otherwise the record keeps
    // those of the record before (copied whole, padding too, in one move).
    std::memcpy(&r.alu, m.bALU_WINDOW_VISIBLE ? &m.alu : &prev.alu, sizeof(AluRegisters));
    r.lPAGE_BASE = m.lVIDEO_PAGE_BASE;
    if (r.bHAS_EXTRAS) [[unlikely]] clearExtras(r);
    m.lendStepWriteLog(&r);
    m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
  }
  // After it, only when the run was not stopped during it.
  void commit_STEP() {
    m_.bALLOW_MEMORY_BACKSTEP_RECORDING = false;
    const int16_t count = iSTEP_BACK_COUNT;
    if (count < MAXIMUM_STEPS_BACK) {
      iSTEP_BACK_COUNT = static_cast<int16_t>(count + 1);
      // The view is told when the command becomes possible; every way back to an empty history
      // tells it the command is not.
      if (count == 0) [[unlikely]] showBackEnabled(true);
    }
  }
  void DO_STEP_BACK();
  // The "step back" command: nothing while it is disabled (no committed record).
  bool canStepBack() const { return iSTEP_BACK_COUNT > 0; }
  int16_t iSTEP_BACK_COUNT = 0;

  // ---- recording hooks ------------------------------------------------------------------------
  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(int32_t address) {
    if (!m_.bALLOW_MEMORY_BACKSTEP_RECORDING || address < 0 || address > LAST_BYTE_ADDRESS) return;
    StepRecord& r = *open_;
    if (r.iWRITE_COUNT < MAX_BACKSTEP_WRITES) {
      r.lADDRESS[r.iWRITE_COUNT] = address;
      r.uOLD_BYTE[r.iWRITE_COUNT] = m_.MEMORY[address];
      ++r.iWRITE_COUNT;
    } else {
      r.bMEMORY_OVERFLOW_FLAG = true;
      r.bHAS_EXTRAS = true;
    }
  }
  void set_bSCREEN_SCROLL_IN_STEP_FLAG();
  void set_bOUT_for_STEPBACK(int32_t port, uint8_t oldValue);
  void set_wOUT_for_STEPBACK(int32_t port, int16_t oldValue);
  void set_StepBack_for_FPU(const uint8_t* state94);
  // One DOS file or folder operation of the running instruction (kinds: FileOperationKind).
  // Names are host paths.
  void set_FILE_WRITE_OPERATION_BACKSTEP(int16_t kind, const std::string& name,
                                         const std::string& newName, int16_t fileNumber,
                                         uint8_t mode);
  // The running instruction made the folder of drive `drive` (0 = A) in the vdrive folder, and
  // the vdrive folder too when `vdriveToo`.
  void set_DRIVE_FOLDER_BACKSTEP(int drive, bool vdriveToo);
  // The running instruction is about to close every open file: each is kept open for the undo.
  void set_CLOSE_ALL_BACKSTEP();

  // Storage for the DOS tables and the Ctrl-Break flag as they are before an INT 21h call of the
  // running instruction; nullptr outside a recorded instruction and once the instruction has kept
  // a copy (the first one is the state before it).
  DosTablesCopy* DOS_TABLES_BACKSTEP();
  // The call changed the tables: the copy in that storage is kept for the undo.
  void keep_DOS_TABLES_BACKSTEP();
  // Copying the tables into that storage failed: the undo says that they stay as they are.
  void lose_DOS_TABLES_BACKSTEP();

  // ---- tracked names and backups ----------------------------------------------------------------
  int16_t add_to_tracked_files_or_paths(const std::string& name, const std::string& newName);
  int16_t MAX_TRACKED_FILES = 0;
  int16_t iTRACKED_COUNT = 0;
  std::filesystem::path deletedBackup(int n) const;
  std::filesystem::path openedBackup(int n) const;
  // Why the backup of tracked slot n was not kept ("" when it was, or none was needed).
  const std::string& backupNotKept(int n) const;
  // True when the host path belongs to the drives (is_inside_virtual_drives of the DOS services).
  bool underDrives(const std::filesystem::path& p) const;
  // The backup folder; a test puts in a rename that fails as across file systems.
  StepBackBackups& backups() { return backups_; }

  // The newest record (entry 0): the open one while an instruction runs.
  const StepRecord& newest() const { return *open_; }
  const StepRecord& entry(int i) const { return records_[slot(i)]; }

 private:
  // Ring slot of entry 0, and of entry i.
  int head() const { return static_cast<int>(open_ - records_.get()); }
  int slot(int i) const { return (head() + i) % (MAXIMUM_STEPS_BACK + 1); }
  // The record at ring slot `head` becomes entry 0 (the machine's writers log into it).
  void openSlot(int head);
  [[gnu::noinline]] void clearExtras(StepRecord& r);
  // Tells the view whether the "step back" command can run.
  [[gnu::noinline]] void showBackEnabled(bool enabled);
  void do_FPU_StepBack(int slot);
  // The backup of slot n could not be kept: the reason stays with the slot for its undo, and
  // a backup folder that cannot hold backups is said once per history. With `going` (the file
  // that a delete or a create is about to remove) any other reason is said at once too, before
  // the file goes.
  void noBackup(int n, const BackupResult& why, const std::string& going = {});
  // The file that a delete or a create is about to remove from `name` goes to backup n.
  void backUpRemovedFile(int n, const std::string& name);
  // A create failed after its file went to backup n: the file goes back at once. False (and
  // said) when it cannot: the record then stays the create's, whose undo brings the file back.
  bool putBackAfterFailedCreate(int n);
  // The undo of a file operation on `what`, outside the drives, is not done: says so.
  void outsideDrives(const std::string& what);
  // The undo of slot n's file cannot bring `what` back: says why, once.
  void cannotRestore(int n, const std::string& what);
  void undoFileOperation(StepRecord& r);
  // The undo of an open for writing: the backup's contents go back into the kept file.
  void restoreOpenedFile(const StepRecord& r, int n, const std::filesystem::path& name);
  void undoMadeFolders(const StepRecord& r);
  // The undo of a folder's removal: the folder again, with its old permission bits (`mode`; -1:
  // unknown, the host's default).
  void makeFolderAgain(const std::filesystem::path& folder, int32_t mode);
  void reopenClosedFiles(int slot);
  void releaseClosedFiles(int slot) { closedFiles_[slot].clear(); }
  // Lets go of the file that the record keeps.
  static void releaseKept(StepRecord& r) {
    r.keptFile.reset();
    r.iKEPT_ERROR = 0;
  }

  Machine& m_;
  Display& display_;
  ProgramFolder folder_;
  std::filesystem::path vdrive_;
  StepBackView neutralView_;
  StepBackFileHost neutralFiles_;
  StepBackView* view_ = &neutralView_;
  StepBackFileHost* files_ = &neutralFiles_;

  // MAXIMUM_STEPS_BACK + 1 entries, a ring, all zero at first (made with the history, so that
  // the per-step code tests nothing).
  std::unique_ptr<StepRecord[]> records_;
  StepRecord* open_;  // entry 0
  std::vector<std::array<uint8_t, FPU_STATE_SIZE>> uFPU_STATES;
  int16_t iFPU_RING_INDEX = 0;
  std::vector<std::string> sTRACKED_OLD_NAME, sTRACKED_NEW_NAME;  // slots 1..200 (0 unused)
  std::vector<std::string> sTRACKED_NO_BACKUP;                    // slots 1..200: backupNotKept
  StepBackBackups backups_;
  bool bBACKUP_FOLDER_REFUSAL_SAID = false;
  DosState* dos_ = nullptr;
  // One per ring slot, used by the record of that slot when it keeps the DOS tables; allocated
  // with the history, so that keeping them reuses the storage of an earlier copy.
  std::unique_ptr<DosTablesCopy[]> dosStates_;
  // One per ring slot: the files that the record of that slot keeps after closing all of them.
  struct ClosedFile {
    int16_t number = 0;
    host::FileDescriptor fd;  // none open: could not be kept (error: errno)
    int error = 0;
    std::string path;
    uint8_t mode = 0;
    int32_t position = 0;  // 1-based
  };
  std::unique_ptr<std::vector<ClosedFile>[]> closedFiles_;
};

// The program-wide file routines. DELETE_FILE ignores every failure; RENAME_FILE replaces an
// existing target and tells whether the rename worked. Both act on regular files only.
void DELETE_FILE(const std::filesystem::path& p);
bool RENAME_FILE(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zx
