#include "emulator/emulator.h"

#include <fstream>
#include <system_error>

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
  if (!e_.view_->ctrlBreak()) ServiceHooks::ctrlBreak(s);
}
uint8_t EmulatorServiceHooks::mouseButtonCount() { return e_.view_->mouseButtonCount(); }
void EmulatorServiceHooks::set_FILE_WRITE_OPERATION_BACKSTEP(int kind, const std::string& first,
                                                             const std::string& second,
                                                             int fileNumber, int mode) {
  e_.stepBack.set_FILE_WRITE_OPERATION_BACKSTEP(static_cast<int16_t>(kind), first, second,
                                                static_cast<int16_t>(fileNumber),
                                                static_cast<uint8_t>(mode));
}

void EmulatorServiceHooks::set_DOS_STATE_BACKSTEP(const DosState& d) { e_.stepBack.set_DOS_STATE_BACKSTEP(d); }

void EmulatorDisplayHooks::inputWaitSatisfied() { e_.view_->inputWaitSatisfied(); }
void EmulatorDisplayHooks::screenScrolled(int32_t first, int32_t last) {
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
      stepBack(s.machine, s.display, s.folder.vdrive_dir(), s.folder.output_dir()),
      hooks(*this, s),
      serviceHooks(*this),
      displayHooks(*this, s),
      dosFiles(s) {
  stepBack.setFileHost(&dosFiles);
  stepBack.setDosState(&s.dos);
  hub.setNext(&hooks);
  services.hooks = &serviceHooks;
  display.setHooks(&displayHooks);
  stepBack.Init_Step_Back();
}

Emulator::~Emulator() {
  if (hub.next() == &hooks) hub.setNext(nullptr);
  if (services.hooks == &serviceHooks) services.hooks = nullptr;
  display.setHooks(nullptr);
}

void Emulator::setView(EmulatorView* v) {
  view_ = v ? v : &neutralView_;
  stepBack.setView(view_);
}

std::optional<std::string> read_regular_file(const std::filesystem::path& p, std::size_t limit) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data;
  data.resize(limit);
  in.read(data.data(), static_cast<std::streamsize>(limit));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

}  // namespace zx
