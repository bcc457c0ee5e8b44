// The step-back history: what each of the last 200 executed instructions changed, so that they
// can be undone one by one, newest first.
//
// The step driver opens a record before each instruction (record_STEP) and closes it after
// (commit_STEP). While it is open the machine's hooks add what the instruction is about to
// change: the old memory bytes (up to 4000), one OUT byte and one OUT word with the port's old
// value, the FPU state, a screen scroll, one DOS file operation (set_FILE_WRITE_OPERATION_
// BACKSTEP, kept and undone by step_back_files.h) and the DOS tables (drive, folders, DTA,
// memory blocks) with the Ctrl-Break flag (the INT 21h dispatcher copies them into the record's
// slot before each call, DOS_TABLES_BACKSTEP, and keeps the copy when the call changed them).
// DO_STEP_BACK undoes the newest committed record.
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
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "emulator/step_back_files.h"
#include "emulator/step_back_record.h"
#include "foundation/program_folder.h"
#include "services/dos_state.h"

namespace zx {

class Display;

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
  // File operations are undone inside the drives of `folder` (StepBackFiles).
  StepBack(Machine& m, Display& d, const ProgramFolder& folder);
  ~StepBack();
  StepBack(const StepBack&) = delete;
  StepBack& operator=(const StepBack&) = delete;

  // A new view learns at once when the command can already run.
  void setView(StepBackView* v);
  void setFileHost(StepBackFileHost* h) { files_.setFileHost(h); }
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
    if (files_.waiting()) [[unlikely]] files_.done();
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
  // The delete, create or open reported last went through.
  void set_FILE_OPERATION_DONE_BACKSTEP();
  // The file of the delete reported last went to its backup (that move was the deletion); asked
  // once.
  bool FILE_MOVED_TO_BACKSTEP() { return files_.takeMoved(); }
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

  // The file operations: their tracked names, backups and undo.
  StepBackFiles& files() { return files_; }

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

  Machine& m_;
  Display& display_;
  StepBackView neutralView_;
  StepBackView* view_ = &neutralView_;
  StepBackFiles files_;

  // MAXIMUM_STEPS_BACK + 1 entries, a ring, all zero at first (made with the history, so that
  // the per-step code tests nothing).
  std::unique_ptr<StepRecord[]> records_;
  StepRecord* open_;  // entry 0
  std::vector<std::array<uint8_t, FPU_STATE_SIZE>> uFPU_STATES;
  int16_t iFPU_RING_INDEX = 0;
  DosState* dos_ = nullptr;
  // One per ring slot, used by the record of that slot when it keeps the DOS tables; allocated
  // with the history, so that keeping them reuses the storage of an earlier copy.
  std::unique_ptr<DosTablesCopy[]> dosStates_;
};

}  // namespace zx
