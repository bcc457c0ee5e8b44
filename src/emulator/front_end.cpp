/*
 * Builds the emulator window's core around one Emulator. It constructs the panes, wires their
 * address parsers and cross-pane callbacks, and installs itself as the emulator's view.
 * Machine-changing commands go through machineCommand, which does nothing unless the run control
 * is idle. Multi-stage actions wrap each stage in step(), so an exception in one stage is
 * swallowed and the next stage still runs. process_HotKey maps function keys to pane and run
 * commands.
 */
#include "emulator/front_end.h"

#include "cpu/executor.h"
#include "emulator/address_text.h"
#include "cpu/hotkeys.h"
#include "foundation/virtual_keys.h"

namespace zx {

namespace {
// Runs one stage and discards any exception it throws, so the caller's sequence continues.
template <class F>
void step(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}
}  // namespace

// Members are built in declaration order (memory, disassembly, registers, run). Each pane receives
// the ones built before it.
EmulatorFrontEnd::EmulatorFrontEnd(Emulator& e, ToolWindowHooks& t)
    : emu(e),
      machine(e.machine),
      tools(t),
      memory(e.machine, *this, t),
      disassembly(e.machine, *this, memory),
      registers(e.machine, *this, t, disassembly),
      run(e, *this, t, registers, disassembly) {
  // The disassembly pane reads the emulator's own flag, so it sees bulk fills as they happen.
  disassembly.listEnabled = &emu.bDIS_LIST_ENABLED;
  Machine& m = e.machine;
  // The parsers capture the Machine by reference, so they rely on it outliving this object.
  memory.addressTexts.physical = [&m](std::string& t) { return get_physical_address_from_hex_ea(m, t); };
  memory.addressTexts.segment = [&m](const std::string& t) { return get_segment_address_from_hex_ea(m, t); };
  memory.addressTexts.offset = [&m](const std::string& t) { return get_offset_address_from_hex_ea(m, t); };
  memory.onSelectedByte = [this] { disassembly.select_disassembled_line_according_to_selected_byte(); };
  memory.onMarkedAddress = [this](const std::string& t) { disassembly.followAddressText(t); };
  // The object becomes the emulator's view only after all panes are wired.
  emu.setView(this);
}

EmulatorFrontEnd::~EmulatorFrontEnd() {
  // The hot-key table is cleared only if this object installed it. setView(nullptr) returns the
  // emulator to its neutral view.
  if (hotKeysInstalled_) setHotKeyTable({});
  emu.setView(nullptr);
}

void EmulatorFrontEnd::installHotKeys() {
  setHotKeyTable([this](int key, int shift) { return process_HotKey(key, shift); });
  hotKeysInstalled_ = true;
}

void EmulatorFrontEnd::Form_Load() {
  // Order: processor reset, then the register display, then machine set-up.
  step([&] { Reset_CPU_State(machine); });
  step([&] { registers.show_Registers(); });
  step([&] { emu.start_emulator(); });
}

// ---- the function-key table ----------------------------------------------------------------------

bool EmulatorFrontEnd::process_HotKey(int keyCode, int shift) {
  // Returns true when the key was consumed, false for unknown keys or when a command throws. Keys
  // are written as vk::F1 + n, so F6 is F1 + 5.
  try {
    switch (keyCode) {
      case vk::F1 + 5:  // F6: step back
        cmdBack_Click();
        return true;
      case vk::F1 + 7:  // F8
        // Plain F8 steps and Ctrl+F8 runs until the selection. Any other modifier consumes the key
        // without doing anything.
        if (shift == 0) {
          run.cmdStep_Click();
        } else if (shift & CTRL_MASK) {
          run.mnuRunUntilSelected_Click();
        }
        return true;
      case vk::F1 + 3:  // F4: reload
        reload();
        return true;
      case vk::F1 + 8:  // F9: run
        run.mnuRun_Click();
        return true;
      // F1 and F11 are consumed with no action, so they go no further.
      case vk::F1:       // help: nothing
      case vk::F1 + 10:  // F11: debug log: nothing
        return true;
      case vk::F1 + 6:  // F7
        if (shift == 0) {
          disassembly.mnuSelect_lines_at_CS_IP_Click();
        } else if ((shift & (CTRL_MASK | SHIFT_MASK)) == (CTRL_MASK | SHIFT_MASK)) {
          run.mnu_set_CS_IP_to_selected_Click();
        }
        return true;
      case vk::F12:
        // F12 is consumed even when no debugger slot is set.
        if (windowSlots.startDebugExe) windowSlots.startDebugExe();
        return true;
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

// ---- commands ---------------------------------------------------------------------------------------

void EmulatorFrontEnd::cmdBack_Click() {
  // Step back needs the button to have been enabled via cmdBackEnabled and no step running. The
  // input wait ends and every run and pending step stops before the history is unwound.
  if (!cmdBack_ || !run.idle()) return;
  step([&] {
    if (run.waitingForInput()) run.cmdStopInput_Click();
  });
  machine.bSTOP_EVERYTHING = true;
  step([&] { run.stopAutoStep(); });
  step([&] { run.stopRunForLoad(); });  // a pending step (waiting for time) is dropped too
  step([&] { emu.DO_STEP_BACK(); });
}

void EmulatorFrontEnd::reload() {
  machineCommand([&] { emu.reload(); });
}

void EmulatorFrontEnd::load(const std::string& path) {
  machineCommand([&] { emu.loadFILEtoEMULATE(path, false, true); });
}

// The result stays false when the run control is not idle or when a stage throws.
bool EmulatorFrontEnd::loadBinaryAt0100(const std::string& path) {
  bool loaded = false;
  machineCommand([&] {
    emu.Reset_Before_Load_Anything();
    loaded = emu.loadBinaryExecutable(path, 0x0100, 0x0000, false, 0xA0000, false);
    registers.Reset_registers_highlight();
    emu.Set_After_Load();
  });
  return loaded;
}

void EmulatorFrontEnd::resetEmulatorAndRam() {
  machineCommand([&] { emu.mnuResetEmulator_and_RAM_Click(); });
}

void EmulatorFrontEnd::resetEmulator() {
  machineCommand([&] { emu.cmdReset_Click(); });
}

void EmulatorFrontEnd::saveState() {
  machineCommand([&] { emu.mnuSaveCurrentState_Click(); });
}

void EmulatorFrontEnd::loadState() {
  machineCommand([&] { emu.mnuLoadPreviousState_Click(); });
}

void EmulatorFrontEnd::setCommandLineParameters() {
  machineCommand([&] { emu.setCommandLineParameters(); });
}

void EmulatorFrontEnd::ON_EMULATOR_HIDE_PART1() {
  // Auto-step and input are stopped before the stop flag is set.
  step([&] { run.chkAutoStep(false); });
  step([&] { run.cmdStopInput_Click(); });
  machine.bSTOP_EVERYTHING = true;
}

// ---- EmulatorView -------------------------------------------------------------------------------

// The stack and FPU windows listen on the hook hub themselves (before these are forwarded).
void EmulatorFrontEnd::setStackView() {}
void EmulatorFrontEnd::showFPU_STATE() {}

void EmulatorFrontEnd::hideHardwareInterruptLabel() {
  hwLabel_ = false;
  // The last interrupt number is kept, so the hidden label still carries it.
  view_->hardwareInterruptLabel(false, hwNumber_);
}

void EmulatorFrontEnd::showHardwareInterruptLabel(uint8_t number) {
  hwLabel_ = true;
  hwNumber_ = number;
  view_->hardwareInterruptLabel(true, number);
}

// Always true, so the services' default break handling is never used while this view is installed.
bool EmulatorFrontEnd::ctrlBreak() {
  run.ctrlBreak();
  return true;
}

void EmulatorFrontEnd::screenScrolled(int32_t first, int32_t last) {
  // Each pane is refreshed only when the scrolled range first..last overlaps the range it shows,
  // using the usual test first <= shownLast && last >= shownFirst.
  if (first <= machine.lMEM_LAST_ADR && last >= machine.lMEM_FIRST_ADR) memory.refresh_memory_list();
  if (first <= machine.lDIS_LAST_ADR && last >= machine.lDIS_FIRST_ADR && emu.bDIS_LIST_ENABLED)
    disassembly.disassemble_FROM(machine.lDIS_FIRST_ADR);
}

std::optional<std::string> EmulatorFrontEnd::closeMemoryWindow() {
  // An empty slot means no memory window: nullopt.
  return windowSlots.closeMemoryWindow ? windowSlots.closeMemoryWindow() : std::nullopt;
}
void EmulatorFrontEnd::reopenMemoryWindow(const std::string& a) {
  if (windowSlots.reopenMemoryWindow) windowSlots.reopenMemoryWindow(a);
}
void EmulatorFrontEnd::load_SYMBOL_TABLE_from_FILE(const std::string& p) {
  if (windowSlots.load_SYMBOL_TABLE_from_FILE) windowSlots.load_SYMBOL_TABLE_from_FILE(p);
}
void EmulatorFrontEnd::openSourceFile(const std::string& p) {
  if (windowSlots.openSourceFile) windowSlots.openSourceFile(p);
}
void EmulatorFrontEnd::busy(bool on) {
  if (windowSlots.busy) windowSlots.busy(on);
}
void EmulatorFrontEnd::loadPreviousStateEnabled(bool on) {
  if (windowSlots.loadPreviousStateEnabled) windowSlots.loadPreviousStateEnabled(on);
}

void EmulatorFrontEnd::cmdBackEnabled(bool enabled) {
  // cmdBack_ is what cmdBack_Click and stepBackAvailable consult.
  cmdBack_ = enabled;
  view_->stepBackEnabled(enabled);
}

void EmulatorFrontEnd::registersRestored() {
  // The boxes take the restored values; those that changed are highlighted, and the current
  // instruction is marked with its bytes.
  registers.Reset_registers_highlight();
  registers.show_Registers();
}

void EmulatorFrontEnd::update_VAR_WINDOW() { ToolWindowHooks::call(tools.update_VAR_WINDOW); }

// The memory window refreshed with the registers (registersRestored) already.
void EmulatorFrontEnd::updateMemoryWindow() {}

void EmulatorFrontEnd::selectVariableBytes(int32_t first, int32_t last) {
  // After marking, the disassembly box follows the memory box only when their texts differ.
  memory.select_memory_yellow(first, last, true);
  if (disassembly.addressText() != memory.addressText()) disassembly.followAddressText(memory.addressText());
}

void EmulatorFrontEnd::screenClosedByUser() {
  // A pending step or input wait is stopped before auto-step ends.
  if (run.waitingForInput() || run.stepPending()) run.cmdStopInput_Click();
  run.stopAutoStep();
}

}  // namespace zx
