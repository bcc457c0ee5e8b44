/*
 * Records and undoes executed instructions over a ring of StepRecord entries, whose entry 0 is
 * open_. The hooks here add extra changes to the open record and set bHAS_EXTRAS, so that
 * record_STEP resets those fields when the slot comes round again. Most hooks return at once while
 * bDOING_STEP_BACK, so the undo's own writes are not recorded. The machine's memory writers log
 * into the record that openSlot lent them. DO_STEP_BACK restores entry 0, then turns the ring back
 * by one and lowers the count.
 */
#include "emulator/step_back.h"

#include <algorithm>
#include <cstring>

#include "cpu/flags_register.h"
#include "display/display.h"
#include "foundation/io_ports.h"
#include "foundation/lang.h"
#include "foundation/messages.h"

namespace zx {

// Packs the eight flag cells into a 16-bit FLAGS word with bit 1 always set. Only a cell holding 1
// sets its bit, so -1 (never written) reads as clear. With CF and ZF on, the word is 2 | 1 | 64 =
// 67.
int16_t StepRecordState::getFLAGS() const {
  auto on = [&](Flag f) { return flags[f] == 1; };
  int w = 2;
  if (on(CF)) w |= 1;
  if (on(PF)) w |= 4;
  if (on(AF)) w |= 16;
  if (on(ZF)) w |= 64;
  if (on(SF)) w |= 128;
  if (on(IF_)) w |= 512;
  if (on(DF)) w |= 1024;
  if (on(OF)) w |= 2048;
  return static_cast<int16_t>(w);
}

// Both rings get MAXIMUM_STEPS_BACK + 1 entries up front, and entry 0 starts at slot 0. Nothing is
// lent to the machine until openSlot or record_STEP runs.
StepBack::StepBack(Machine& m, Display& d, const ProgramFolder& folder)
    : m_(m),
      display_(d),
      files_(folder),
      records_(std::make_unique<StepRecord[]>(MAXIMUM_STEPS_BACK + 1)),
      open_(&records_[0]),
      dosStates_(std::make_unique<DosTablesCopy[]>(MAXIMUM_STEPS_BACK + 1)) {}

StepBack::~StepBack() {
  // The machine lives on: its writers must not log into records that are gone.
  if (m_.hasStepWriteLog(open_)) {
    m_.lendStepWriteLog(nullptr);
    m_.bALLOW_MEMORY_BACKSTEP_RECORDING = false;
  }
}

void StepBack::openSlot(int head) {
  open_ = &records_[head];
  m_.lendStepWriteLog(open_);
}

// Runs from record_STEP only for a slot whose bHAS_EXTRAS is set. The record's ring slot, taken
// from its distance to records_, keys the file data released, and -1 marks each port, the FPU
// index and the tracked index as unused.
void StepBack::clearExtras(StepRecord& r) {
  files_.release(r, static_cast<int>(&r - records_.get()));
  r.lOLD_ATTRIBUTES = -1;
  r.uMADE_DRIVE = 0;
  r.bMADE_VDRIVE = false;
  r.iFILE_IO_OPERATION = 0;
  r.iTRACKED_INDEX = -1;
  r.iFILE_NUMBER = 0;
  r.lFILE_POSITION = 0;
  r.uFILE_MODE = 0;
  r.bSCREEN_SCROLL_IN_STEP_FLAG = false;
  r.bMEMORY_OVERFLOW_FLAG = false;
  r.lOUT_BYTE_PORT = -1;
  r.lOUT_WORD_PORT = -1;
  r.iFPU_STATE_INDEX = -1;
  r.bDOS_STATE_KEPT = false;
  r.bDOS_STATE_LOST = false;
  r.bHAS_EXTRAS = false;
}

void StepBack::showBackEnabled(bool enabled) { view_->cmdBackEnabled(enabled); }

void StepBack::setView(StepBackView* v) {
  // A null view falls back to the neutral one. A view that throws while learning that the command
  // is enabled does not stop the switch.
  view_ = v ? v : &neutralView_;
  if (iSTEP_BACK_COUNT > 0) {
    try {
      showBackEnabled(true);
    } catch (...) {
    }
  }
}

// ---- history ------------------------------------------------------------------------------------

void StepBack::Init_Step_Back() {
  m_.bALLOW_MEMORY_BACKSTEP_RECORDING = false;
  m_.bDOING_STEP_BACK = false;
  m_.bSTEP_BACK_ENABLED = true;
  // The FPU ring holds one zeroed state per record slot, and openSlot(0) lends the machine the
  // first record's log.
  uFPU_STATES.assign(MAXIMUM_STEPS_BACK + 1, {});
  files_.init();
  openSlot(0);
  iSTEP_BACK_COUNT = 0;
  iFPU_RING_INDEX = 0;
}

void StepBack::ResetStepBackRecording() {
  // Releases the file data of every slot by index but keeps open_ where it is, since record_STEP
  // reuses the records themselves.
  for (int i = 0; i <= MAXIMUM_STEPS_BACK; ++i) files_.release(records_[i], i);
  iSTEP_BACK_COUNT = 0;
  iFPU_RING_INDEX = 0;
  m_.bALLOW_MEMORY_BACKSTEP_RECORDING = false;
  try {
    showBackEnabled(false);
  } catch (...) {
  }
  files_.reset();
}

void StepBack::set_bSCREEN_SCROLL_IN_STEP_FLAG() {
  open_->bSCREEN_SCROLL_IN_STEP_FLAG = true;
  open_->bHAS_EXTRAS = true;
}

void StepBack::set_bOUT_for_STEPBACK(int32_t port, uint8_t v) {
  // Each record keeps one port and its old value, so a later OUT in the same instruction replaces
  // the one kept before.
  if (m_.bDOING_STEP_BACK) return;
  open_->lOUT_BYTE_PORT = port;
  open_->uOUT_OLD_BYTE = v;
  open_->bHAS_EXTRAS = true;
}

void StepBack::set_wOUT_for_STEPBACK(int32_t port, int16_t v) {
  if (m_.bDOING_STEP_BACK) return;
  open_->lOUT_WORD_PORT = port;
  open_->iOUT_OLD_WORD = v;
  open_->bHAS_EXTRAS = true;
}

void StepBack::set_StepBack_for_FPU(const uint8_t* state) {
  // Calls are ignored until Init_Step_Back sizes the ring. The ring index wraps from slot
  // MAXIMUM_STEPS_BACK to 0, so the oldest snapshots are overwritten.
  if (m_.bDOING_STEP_BACK || uFPU_STATES.empty() || !state) return;
  std::memcpy(uFPU_STATES[iFPU_RING_INDEX].data(), state, FPU_STATE_SIZE);
  open_->iFPU_STATE_INDEX = iFPU_RING_INDEX;
  open_->bHAS_EXTRAS = true;
  if (++iFPU_RING_INDEX > MAXIMUM_STEPS_BACK) iFPU_RING_INDEX = 0;
}

DosTablesCopy* StepBack::DOS_TABLES_BACKSTEP() {
  // Storage is handed out only until the instruction keeps a copy, so the kept tables are those
  // from before its first changing call. The slot is the open record's ring slot, which
  // DO_STEP_BACK reads back through head().
  if (m_.bDOING_STEP_BACK || !m_.bALLOW_MEMORY_BACKSTEP_RECORDING || open_->bDOS_STATE_KEPT) return nullptr;
  return &dosStates_[head()];
}

void StepBack::keep_DOS_TABLES_BACKSTEP() {
  if (m_.bDOING_STEP_BACK || !m_.bALLOW_MEMORY_BACKSTEP_RECORDING) return;
  open_->bDOS_STATE_KEPT = true;
  open_->bHAS_EXTRAS = true;
}

void StepBack::lose_DOS_TABLES_BACKSTEP() {
  // The copy failed: the record has no DOS tables to give back, and its undo says so.
  if (m_.bDOING_STEP_BACK || !m_.bALLOW_MEMORY_BACKSTEP_RECORDING) return;
  open_->bDOS_STATE_LOST = true;
  open_->bHAS_EXTRAS = true;
}

void StepBack::do_FPU_StepBack(int s) {
  if (s < 0 || s >= static_cast<int>(uFPU_STATES.size())) return;
  std::memcpy(m_.FPU_STATE.data(), uFPU_STATES[s].data(), FPU_STATE_SIZE);
  // The ring index steps back once per restored snapshot and never goes below 0.
  if (iFPU_RING_INDEX > 0) --iFPU_RING_INDEX;
  if (m_.bFRM_FPU_LOADED) m_.hooks->showFPU_STATE(m_);
}

// ---- file operations ------------------------------------------------------------------------------

void StepBack::set_FILE_WRITE_OPERATION_BACKSTEP(int16_t kind, const std::string& name, const std::string& newName,
                                                 int16_t fileNumber, uint8_t mode) {
  if (m_.bDOING_STEP_BACK) return;
  // A slot is free again once the record that holds it has left the history: entries past the
  // committed ones, and entry 200, which the commit of this instruction drops.
  if (!files_.hasFreeSlot())
    for (int i = std::min<int>(iSTEP_BACK_COUNT, MAXIMUM_STEPS_BACK - 1) + 1; i <= MAXIMUM_STEPS_BACK; ++i)
      files_.releaseSlot(records_[slot(i)]);
  files_.record(*open_, kind, name, newName, fileNumber, mode);
}

void StepBack::set_FILE_OPERATION_DONE_BACKSTEP() {
  if (m_.bDOING_STEP_BACK) return;
  files_.wentThrough();
}

void StepBack::set_DRIVE_FOLDER_BACKSTEP(int drive, bool vdriveToo) {
  if (m_.bDOING_STEP_BACK || !m_.bALLOW_MEMORY_BACKSTEP_RECORDING) return;
  files_.recordMadeDriveFolder(*open_, drive, vdriveToo);
}

void StepBack::set_CLOSE_ALL_BACKSTEP() {
  if (m_.bDOING_STEP_BACK || !m_.bALLOW_MEMORY_BACKSTEP_RECORDING) return;
  // Keyed by head(), so that the undo's reopenClosedFiles(head()) finds these files before the
  // ring turns.
  files_.recordCloseAll(*open_, head());
}

void StepBack::DO_STEP_BACK() {
  if (iSTEP_BACK_COUNT <= 0) {
    mbox(cMT("There are no recorded back steps ...."), MessageOwner::emulator());
    return;
  }
  if (m_.bDOING_STEP_BACK) return;
  m_.bDOING_STEP_BACK = true;
  // Writes of the undo are never logged, also into a still-open entry.
  const bool recording = m_.bALLOW_MEMORY_BACKSTEP_RECORDING;
  m_.bALLOW_MEMORY_BACKSTEP_RECORDING = false;
  if (files_.waiting()) files_.done();  // an instruction that was stopped before its commit
  StepRecord& r = *open_;
  Machine& m = m_;

  // The file operation goes first: one that fails for a reason of the moment (no descriptor
  // free) before it changed anything leaves the whole step as it is, so that a later step back
  // tries it again. What became of the operation's backup decides whether it goes: an undo that
  // fails leaves it.
  StepBackFiles::BackupFate backup = StepBackFiles::BackupFate::LeftForUser;
  // A MomentaryUndoFailure ends the step with both machine flags back as they were and nothing
  // else undone. Any other failure is reported, the rest of the step is still undone, and the
  // backup is left for the user.
  try {
    backup = files_.undoOperation(r);
  } catch (const MomentaryUndoFailure&) {
    reportUndoFailure(std::current_exception());
    m_.bALLOW_MEMORY_BACKSTEP_RECORDING = recording;
    m_.bDOING_STEP_BACK = false;
    return;
  } catch (...) {
    reportUndoFailure(std::current_exception());
  }

  undoStep([&] {
    m.AL = r.AL; m.AH = r.AH; m.BL = r.BL; m.BH = r.BH;
    m.CL = r.CL; m.CH = r.CH; m.DL = r.DL; m.DH = r.DH;
    m.DS = r.DS; m.ES = r.ES; m.SI = r.SI; m.DI = r.DI; m.BP = r.BP;
    m.CS = r.CS; m.IP = r.IP; m.SS = r.SS; m.SP = r.SP;
    m.bREP_PREFIX = r.bREP_PREFIX;
    m.bREPNE_PREFIX = r.bREPNE_PREFIX;
    m.bSEGMENT_REPLACEMENT = r.bSEGMENT_REPLACEMENT;
    m.sSEGMENT_REPLACEMENT_NAME = r.sSEGMENT_REPLACEMENT_NAME;
    m.bSET_CF_ON_IRET = r.bSET_CF_ON_IRET;
    m.bCLEAR_CF_ON_IRET = r.bCLEAR_CF_ON_IRET;
    m.bSET_ZF_ON_IRET = r.bSET_ZF_ON_IRET;
    m.bCLEAR_ZF_ON_IRET = r.bCLEAR_ZF_ON_IRET;
  });
  undoStep([&] {
    // Cells never written (-1) come back as they were; the rest through the flag writer, so
    // that the flags window follows.
    for (int f = 0; f < FLAG_COUNT; ++f) {
      if (r.flags[f] == -1) m.flags[f] = -1;
      else m.setFlag(static_cast<Flag>(f), r.flags[f]);
    }
  });
  undoStep([&] {
    // Old bytes go back newest first, so an address written twice ends with its value from before
    // the first write. If bytes 10, 20 and 30 are written in turn, the log holds 10 then 20, and
    // the reverse order writes 20 then 10.
    for (int i = r.iWRITE_COUNT - 1; i >= 0; --i) m.mWRITE_BYTE(r.lADDRESS[i], r.uOLD_BYTE[i]);
  });
  undoStep([&] {
    if (m.bALU_WINDOW_VISIBLE) {
      // The window's own bSET_FLAGS setting survives the restore.
      const bool keepFlags = m.alu.bSET_FLAGS;
      m.alu = r.alu;
      m.alu.bSET_FLAGS = keepFlags;
      m.hooks->aluChanged(m);
    }
  });
  undoStep([&] {
    if (r.bCLOSED_ALL) files_.reopenClosedFiles(head());
  });
  undoStep([&] { files_.undoMadeFolders(r); });
  // Released before the ring turns, while head() is still this record's slot, which the DOS tables
  // step below also needs.
  files_.release(r, head(), backup);
  undoStep([&] {
    if (r.bDOS_STATE_KEPT) {
      if (dos_) dos_->tables() = dosStates_[head()].tables;
      m.byteBREAK_FLAG = dosStates_[head()].byteBREAK_FLAG;
    } else if (r.bDOS_STATE_LOST)
      mbox("note: \r\nthe DOS tables (current drive and folders, DTA, memory blocks) from before this\r\n"
           "instruction could not be kept: they are not restored.",
           MessageOwner::emulator());
  });
  undoStep([&] {
    if (r.bSCREEN_SCROLL_IN_STEP_FLAG) {
      display_.clearScreen();
      mbox("note: \r\nscreen scroll operations cannot be undone.\r\n"
           "it applies both to automatic and manual scroll.\r\nscreen cleared.",
           MessageOwner::emulator());
    }
  });
  undoStep([&] {
    if (r.bMEMORY_OVERFLOW_FLAG) {
      display_.clearScreen();
      mbox("note: \r\nmemory write operation exceeded 4000 bytes.\r\n"
           "when interrupt modifies more than 4000 bytes\r\n"
           "it cannot be undone, it applies to RAM / video memory.\r\nscreen cleared.",
           MessageOwner::emulator());
    }
  });
  undoStep([&] {
    // Redraws only when the instruction changed the page.
    if (r.lPAGE_BASE != m.lVIDEO_PAGE_BASE) {
      m.lVIDEO_PAGE_BASE = r.lPAGE_BASE;
      display_.VMEM_TO_SCREEN();
    }
  });
  undoStep([&] {
    if (r.lOUT_BYTE_PORT != -1) WRITE_IO_BYTE(m.sPORT_FILE, r.lOUT_BYTE_PORT, r.uOUT_OLD_BYTE);
  });
  undoStep([&] {
    if (r.lOUT_WORD_PORT != -1) WRITE_IO_WORD(m.sPORT_FILE, r.lOUT_WORD_PORT, r.iOUT_OLD_WORD);
  });
  undoStep([&] {
    if (r.iFPU_STATE_INDEX != -1) do_FPU_StepBack(r.iFPU_STATE_INDEX);
  });
  undoStep([&] { view_->registersRestored(); });
  undoStep([&] { view_->update_VAR_WINDOW(); });

  // The ring turns back: entry 1 becomes entry 0.
  openSlot((head() + 1) % (MAXIMUM_STEPS_BACK + 1));
  --iSTEP_BACK_COUNT;
  undoStep([&] {
    if (iSTEP_BACK_COUNT < 1) showBackEnabled(false);
  });
  // An undone instruction leaves the machine not terminated, whatever that instruction did.
  m.bTERMINATED = false;
  undoStep([&] { view_->updateMemoryWindow(); });
  undoStep([&] {
    display_.iKB_BUFFER_COUNT = 0;
    display_.show_uKB_BUFFER();
  });
  m_.bDOING_STEP_BACK = false;
}

}  // namespace zx
