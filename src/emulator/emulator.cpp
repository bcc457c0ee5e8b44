#include "emulator/emulator.h"

#include <fstream>
#include <system_error>

namespace zx {

// ---- hooks ----------------------------------------------------------------------------------

EmulatorMachineHooks::EmulatorMachineHooks(Emulator& e) : DisplayMachineHooks(e.display), e_(e) {}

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

ServiceResult EmulatorMachineHooks::do_INT(Machine& m, uint8_t n) {
  return services ? services->do_INT(m, n) : ServiceResult::Done;
}
void EmulatorMachineHooks::set_DOS_FILE_SYSTEM_DEFAULTS(Machine& m) {
  if (services) services->set_DOS_FILE_SYSTEM_DEFAULTS(m);
}
void EmulatorMachineHooks::CLOSE_ALL_VIRTUAL_FILES(Machine& m) {
  if (services) services->CLOSE_ALL_VIRTUAL_FILES(m);
}
void EmulatorMachineHooks::reset_DOS_MEMORY_BLOCKS(Machine& m) {
  if (services) services->reset_DOS_MEMORY_BLOCKS(m);
}

// ---- the object -----------------------------------------------------------------------------

Emulator::Emulator(Machine& m, HookHub& h, Display& d, const ProgramFolder& f)
    : machine(m),
      hub(h),
      display(d),
      folder(f),
      stepBack(m, d, f.vdrive_dir(), f.output_dir()),
      hooks(*this) {
  previousNext_ = hub.next();
  hub.setNext(&hooks);
  stepBack.Init_Step_Back();
}

Emulator::~Emulator() {
  if (hub.next() == &hooks) hub.setNext(nullptr);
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
