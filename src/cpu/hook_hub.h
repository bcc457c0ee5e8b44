// One MachineHooks object serves every layer. HookHub is the object that Machine::setHooks
// receives: it forwards every hook to the layer that fills the hooks (the emulator front end
// installs its implementation with setNext) and lets windows of any layer listen to the flag
// and ALU notifications without owning the hooks object.
//
//   HookHub hub;                 // lives as long as the machine
//   m.setHooks(&hub);
//   hub.setNext(&emulatorHooks); // at start-up, once the front end exists
//   int id = hub.addFlagListener([](Machine&, Flag f) { ... });
//   hub.removeListener(id);
//
// Listeners run in the order they were added, before the notification is forwarded. A
// listener may add or remove listeners while it runs; the change takes effect with the next
// notification.
#pragma once

#include <deque>
#include <functional>

#include "cpu/machine.h"

namespace zx {

class HookHub : public MachineHooks {
 public:
  using FlagListener = std::function<void(Machine&, Flag)>;
  using AluListener = std::function<void(Machine&)>;

  explicit HookHub(MachineHooks* next = nullptr) { setNext(next); }

  // The layer's implementation that receives every hook (nullptr: neutral behaviour).
  void setNext(MachineHooks* next) { next_ = next ? next : &neutral_; }
  MachineHooks* next() const { return next_; }

  int addFlagListener(FlagListener l);
  int addAluListener(AluListener l);
  void removeListener(int id);
  bool hasFlagListeners() const {
    for (const auto& e : flagListeners_)
      if (e.id != 0) return true;
    return false;
  }

  // The debugger's stack and FPU windows, set while they are open: they run before the
  // setStackView / showFPU_STATE hooks are forwarded.
  std::function<void(Machine&)> stackViewListener;
  std::function<void(Machine&)> fpuListener;

  // ---- MachineHooks -------------------------------------------------------------------------
  void flagWritten(Machine& m, Flag f) override;
  void aluChanged(Machine& m) override;

  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine& m, int32_t a) override {
    next_->keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(m, a);
  }
  void set_bOUT_for_STEPBACK(Machine& m, int32_t port, uint8_t v) override { next_->set_bOUT_for_STEPBACK(m, port, v); }
  void set_wOUT_for_STEPBACK(Machine& m, int32_t port, int16_t v) override { next_->set_wOUT_for_STEPBACK(m, port, v); }
  void set_StepBack_for_FPU(Machine& m, const uint8_t* s) override { next_->set_StepBack_for_FPU(m, s); }
  void ResetStepBackRecording(Machine& m) override { next_->ResetStepBackRecording(m); }
  void show_if_not_visible(Machine& m) override { next_->show_if_not_visible(m); }
  void updateScreen_at_loc(Machine& m, int32_t a) override { next_->updateScreen_at_loc(m, a); }
  void updatePIXEL_at_loc(Machine& m, int32_t a, bool two) override { next_->updatePIXEL_at_loc(m, a, two); }
  void setMEMVALUE(Machine& m, int32_t a, uint8_t v) override { next_->setMEMVALUE(m, a, v); }
  void disassemble_FROM(Machine& m, int32_t a) override { next_->disassemble_FROM(m, a); }
  void selectDisassembledLine(Machine& m, int32_t a, uint32_t c) override { next_->selectDisassembledLine(m, a, c); }
  void clear_disassembly_list(Machine& m) override { next_->clear_disassembly_list(m); }
  void setStackView(Machine& m) override {
    if (stackViewListener) stackViewListener(m);
    next_->setStackView(m);
  }
  void stopAutoStep(Machine& m) override { next_->stopAutoStep(m); }
  void cancelInputWait(Machine& m) override { next_->cancelInputWait(m); }
  void hideHardwareInterruptLabel(Machine& m) override { next_->hideHardwareInterruptLabel(m); }
  void showFPU_STATE(Machine& m) override {
    if (fpuListener) fpuListener(m);
    next_->showFPU_STATE(m);
  }
  ServiceResult do_INT(Machine& m, uint8_t n) override { return next_->do_INT(m, n); }
  void set_DOS_FILE_SYSTEM_DEFAULTS(Machine& m) override { next_->set_DOS_FILE_SYSTEM_DEFAULTS(m); }
  void CLOSE_ALL_VIRTUAL_FILES(Machine& m) override { next_->CLOSE_ALL_VIRTUAL_FILES(m); }
  void reset_DOS_MEMORY_BLOCKS(Machine& m) override { next_->reset_DOS_MEMORY_BLOCKS(m); }

 private:
  template <class L>
  struct Entry {
    int id;
    L fn;
  };
  MachineHooks neutral_;
  MachineHooks* next_ = &neutral_;
  std::deque<Entry<FlagListener>> flagListeners_;  // deque: adding keeps running entries in place
  std::deque<Entry<AluListener>> aluListeners_;
  int nextId_ = 1;
  int depth_ = 0;  // notifications running
  bool deadEntries_ = false;  // removed listeners not yet erased (flag writes are a hot path)
  void compact();
};

}  // namespace zx
