/*
 * Connects the Emulator to the machine, the services and the display. The three hook objects send
 * step-back recording calls to StepBack and window calls to the installed EmulatorView. The
 * constructor installs the hooks and the destructor removes those that are still installed.
 * read_regular_file reads a whole file in bounded chunks for the loaders and the state file.
 */
#include "emulator/emulator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/host.h"

namespace zx {

// ---- hooks ----------------------------------------------------------------------------------

EmulatorMachineHooks::EmulatorMachineHooks(Emulator& e, Services& s)
    : ServicesMachineHooks(s.display, s), e_(e) {}

void EmulatorMachineHooks::keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine&, int32_t a) {
  e_.stepBack.keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(a);
}
void EmulatorMachineHooks::set_bOUT_for_STEPBACK(Machine&, int32_t port, uint8_t v) {
  e_.stepBack.set_bOUT_for_STEPBACK(port, v);
}
void EmulatorMachineHooks::set_wOUT_for_STEPBACK(Machine&, int32_t port, int16_t v) {
  e_.stepBack.set_wOUT_for_STEPBACK(port, v);
}
void EmulatorMachineHooks::set_StepBack_for_FPU(Machine&, const uint8_t* s) {
  e_.stepBack.set_StepBack_for_FPU(s);
}
void EmulatorMachineHooks::ResetStepBackRecording(Machine&) { e_.stepBack.ResetStepBackRecording(); }

void EmulatorMachineHooks::setMEMVALUE(Machine&, int32_t a, uint8_t v) { e_.view_->setMEMVALUE(a, v); }
void EmulatorMachineHooks::disassemble_FROM(Machine&, int32_t a) {
  // While this flag is false (memory being filled in bulk), no disassembly is requested from the
  // view.
  if (e_.bDIS_LIST_ENABLED) e_.view_->disassemble_FROM(a);
}
void EmulatorMachineHooks::selectDisassembledLine(Machine&, int32_t a, uint32_t c) {
  e_.view_->selectDisassembledLine(a, c);
}
void EmulatorMachineHooks::clear_disassembly_list(Machine&) { e_.view_->clear_disassembly_list(); }
void EmulatorMachineHooks::setStackView(Machine&) { e_.view_->setStackView(); }
void EmulatorMachineHooks::stopAutoStep(Machine&) { e_.view_->stopAutoStep(); }
void EmulatorMachineHooks::hideHardwareInterruptLabel(Machine&) { e_.view_->hideHardwareInterruptLabel(); }
void EmulatorMachineHooks::showFPU_STATE(Machine&) { e_.view_->showFPU_STATE(); }

void EmulatorServiceHooks::rerunStepAfter(int ms) { e_.view_->rerunStepAfter(ms); }
void EmulatorServiceHooks::showHardwareInterruptLabel(uint8_t n) { e_.view_->showHardwareInterruptLabel(n); }
void EmulatorServiceHooks::hideHardwareInterruptLabel() { e_.view_->hideHardwareInterruptLabel(); }
void EmulatorServiceHooks::ctrlBreak(Services& s) {
  // The view returns true when it handled the break itself; otherwise the base ServiceHooks
  // behaviour runs.
  if (!e_.view_->ctrlBreak()) ServiceHooks::ctrlBreak(s);
}
uint8_t EmulatorServiceHooks::mouseButtonCount() { return e_.view_->mouseButtonCount(); }
void EmulatorServiceHooks::set_FILE_WRITE_OPERATION_BACKSTEP(int kind, const std::string& first,
                                                             const std::string& second,
                                                             int fileNumber, int mode) {
  // The int arguments are narrowed to the record's types: kind and fileNumber to int16_t, mode to
  // uint8_t.
  e_.stepBack.set_FILE_WRITE_OPERATION_BACKSTEP(static_cast<int16_t>(kind), first, second,
                                                static_cast<int16_t>(fileNumber),
                                                static_cast<uint8_t>(mode));
}

void EmulatorServiceHooks::set_FILE_OPERATION_DONE_BACKSTEP() { e_.stepBack.set_FILE_OPERATION_DONE_BACKSTEP(); }
bool EmulatorServiceHooks::FILE_MOVED_TO_BACKSTEP() { return e_.stepBack.FILE_MOVED_TO_BACKSTEP(); }

void EmulatorServiceHooks::set_DRIVE_FOLDER_BACKSTEP(int drive, bool vdriveToo) {
  e_.stepBack.set_DRIVE_FOLDER_BACKSTEP(drive, vdriveToo);
}
void EmulatorServiceHooks::set_CLOSE_ALL_BACKSTEP() { e_.stepBack.set_CLOSE_ALL_BACKSTEP(); }
DosTablesCopy* EmulatorServiceHooks::DOS_TABLES_BACKSTEP() { return e_.stepBack.DOS_TABLES_BACKSTEP(); }
void EmulatorServiceHooks::keep_DOS_TABLES_BACKSTEP() { e_.stepBack.keep_DOS_TABLES_BACKSTEP(); }
void EmulatorServiceHooks::lose_DOS_TABLES_BACKSTEP() { e_.stepBack.lose_DOS_TABLES_BACKSTEP(); }

void EmulatorDisplayHooks::inputWaitSatisfied() { e_.view_->inputWaitSatisfied(); }
void EmulatorDisplayHooks::screenScrolled(int32_t first, int32_t last) {
  // The scroll is flagged in the current step-back record before the view repaints.
  e_.stepBack.set_bSCREEN_SCROLL_IN_STEP_FLAG();
  e_.view_->screenScrolled(first, last);
}
void EmulatorDisplayHooks::textPagesCleared() { e_.view_->textPagesCleared(); }
void EmulatorDisplayHooks::stepDelayControlsEnabled(bool on) { e_.view_->stepDelayControlsEnabled(on); }

// ---- the object -----------------------------------------------------------------------------

Emulator::Emulator(Services& s, HookHub& h)
    : services(s),
      machine(s.machine),
      hub(h),
      display(s.display),
      folder(s.folder),
      stepBack(s.machine, s.display, s.folder),
      hooks(*this, s),
      serviceHooks(*this),
      displayHooks(*this, s),
      dosFiles(s) {
  // The file host and the DOS state are handed to StepBack before Init_Step_Back runs. After this,
  // the hub forwards machine calls to hooks.
  stepBack.setFileHost(&dosFiles);
  stepBack.setDosState(&s.dos);
  hub.setNext(&hooks);
  services.hooks = &serviceHooks;
  display.setHooks(&displayHooks);
  stepBack.Init_Step_Back();
}

Emulator::~Emulator() {
  // Each hook is cleared only if it is still this object's, so a hook installed later by someone
  // else stays. The display's hooks are cleared without that check.
  if (hub.next() == &hooks) hub.setNext(nullptr);
  if (services.hooks == &serviceHooks) services.hooks = nullptr;
  display.setHooks(nullptr);
}

void Emulator::setView(EmulatorView* v) {
  // A null view falls back to the neutral one, so view_ is never null. StepBack is given the same
  // view.
  view_ = v ? v : &neutralView_;
  stepBack.setView(view_);
}

std::optional<std::string> read_regular_file(const std::filesystem::path& p, std::size_t limit,
                                             std::string* why) {
  const host::PlacedFile f = host::open_placed_file(p.c_str(), O_RDONLY);
  if (!f.ok()) {
    if (why) {
      switch (f.refusal) {
        case host::PlacedFileRefusal::Missing: *why = "file not found"; break;
        case host::PlacedFileRefusal::Link: *why = "the file is a symbolic link"; break;
        case host::PlacedFileRefusal::NotRegular: *why = "not a regular file"; break;
        default: *why = "cannot read the file"; break;
      }
    }
    return std::nullopt;
  }
  // The buffer starts at `limit` bytes and is read in pieces of at most 1 MiB; EINTR retries, and
  // end of file stops early. For STATE_FILE_SIZE (1114393), a full read takes 1048576 and then
  // 65817 bytes. Bytes past `limit` are not read. The result is trimmed to the bytes actually
  // read.
  std::string data(limit, '\0');
  std::size_t done = 0;
  while (done < limit) {
    const ssize_t n = ::read(f.fd.get(), data.data() + done, std::min<std::size_t>(limit - done, 1 << 20));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (why) *why = "cannot read the file";
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  data.resize(done);
  return data;
}

}  // namespace zx
