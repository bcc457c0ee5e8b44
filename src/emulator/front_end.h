// The emulator window's core (Qt-free): the register panel, the memory and disassembly panes and
// the run control around one Emulator, the function-key table process_HotKey that the debugger
// windows share, and the window's commands. It is the Emulator's EmulatorView; the Qt window
// frmEmulation is its PaneView and only paints and forwards events.
//
//   EmulatorFrontEnd front(emu, tools);   // installs itself as emu's view
//   front.setView(&window);               // the window (PaneView)
//   front.installHotKeys();               // process_HotKey runs this table
//
// Commands that change the machine (load, reload, reset, step back, state load) run only while
// no step runs (idle()); a pending step (one that waits for input or time) is dropped by them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "emulator/disassembly_pane.h"
#include "emulator/emulator.h"
#include "emulator/memory_pane.h"
#include "emulator/pane_view.h"
#include "emulator/register_panel.h"
#include "emulator/run_control.h"
#include "emulator/tool_windows.h"

namespace zx {

// Window-side calls of the Emulator that only the Qt layer can answer (empty: neutral).
struct EmulatorWindowSlots {
  std::function<std::optional<std::string>()> closeMemoryWindow;
  std::function<void(const std::string&)> reopenMemoryWindow;
  std::function<void(const std::string&)> load_SYMBOL_TABLE_from_FILE;
  std::function<void(const std::string&)> openSourceFile;
  std::function<void(bool)> busy;
  std::function<void(bool)> loadPreviousStateEnabled;
  // F12: start the outside DOS debugger on the loaded file.
  std::function<void()> startDebugExe;
};

class EmulatorFrontEnd : public EmulatorView, private PaneView {
 public:
  EmulatorFrontEnd(Emulator& e, ToolWindowHooks& tools);
  ~EmulatorFrontEnd() override;
  EmulatorFrontEnd(const EmulatorFrontEnd&) = delete;
  EmulatorFrontEnd& operator=(const EmulatorFrontEnd&) = delete;

  void setView(PaneView* v) { view_ = v ? v : &neutralView_; }
  PaneView& view() { return *view_; }
  // Installs process_HotKey's table (removed again by the destructor).
  void installHotKeys();

  Emulator& emu;
  Machine& machine;
  ToolWindowHooks& tools;
  EmulatorWindowSlots windowSlots;
  MemoryPane memory;
  DisassemblyPane disassembly;
  RegisterPanel registers;
  RunControl run;

  // ---- the window's loading and commands ------------------------------------------------------
  // Processor reset, registers shown, machine set-up (both panes at 0050:0000).
  void Form_Load();
  bool process_HotKey(int keyCode, int shift);
  void cmdBack_Click();
  bool stepBackAvailable() const { return cmdBack_; }
  void reload();
  void load(const std::string& path);  // "" asks for a path
  // The floppy writer's load: the file as the program at 0100:0000 (at most A0000h bytes, no
  // return address, CX kept), after the stop and resets that every load makes (a pending step is
  // dropped, the step-back history starts again). False when nothing was loaded.
  bool loadBinaryAt0100(const std::string& path);
  void resetEmulator();                // "reset"
  void resetEmulatorAndRam();
  void saveState();
  void loadState();
  void setCommandLineParameters();
  // The hardware-interrupt label.
  bool hardwareInterruptShown() const { return hwLabel_; }
  uint8_t hardwareInterruptNumber() const { return hwNumber_; }
  // Ends everything that runs before the window hides (ON_EMULATOR_HIDE_PART1).
  void ON_EMULATOR_HIDE_PART1();
  // The screen window's close box: a run and a pending input stop.
  void screenClosedByUser();
  // A variable clicked in the variables window: first..last marked yellow in the memory pane
  // (scrolled there when first is not shown), first the selected position, and both address
  // boxes name first, also when the scroll had already set the memory box.
  void selectVariableBytes(int32_t first, int32_t last);

  // ---- EmulatorView --------------------------------------------------------------------------
  void stopAutoStep() override { run.stopAutoStep(); }
  void setMEMVALUE(int32_t address, uint8_t value) override { memory.setMEMVALUE(address, value, true); }
  void disassemble_FROM(int32_t address) override { disassembly.disassemble_FROM(address); }
  void selectDisassembledLine(int32_t address, uint32_t colour) override {
    disassembly.selectDisassembledLine(address, colour, false);
  }
  void clear_disassembly_list() override { disassembly.clear_disassembly_list(); }
  void setStackView() override;
  void hideHardwareInterruptLabel() override;
  void showFPU_STATE() override;
  void rerunStepAfter(int ms) override { run.rerunStepAfter(ms); }
  void showHardwareInterruptLabel(uint8_t number) override;
  bool ctrlBreak() override;
  void inputWaitSatisfied() override { run.inputWaitSatisfied(); }
  void screenScrolled(int32_t first, int32_t last) override;
  void textPagesCleared() override { memory.refresh_memory_list(); }
  void stepDelayControlsEnabled(bool enabled) override { run.stepDelayControlsEnabled(enabled); }
  void stopRunForLoad() override { run.stopRunForLoad(); }
  void show_Registers() override { registers.show_Registers(); }
  void Reset_registers_highlight() override { registers.Reset_registers_highlight(); }
  void show_memory(int32_t address) override { memory.show_memory(address); }
  void clearMemoryPane() override { memory.clear_memory_list(); }
  void captionChanged(const std::string& caption) override { view_->windowCaptionChanged(caption); }
  std::optional<std::string> closeMemoryWindow() override;
  void reopenMemoryWindow(const std::string& address) override;
  void load_SYMBOL_TABLE_from_FILE(const std::string& programPath) override;
  void openSourceFile(const std::string& path) override;
  void busy(bool on) override;
  void loadPreviousStateEnabled(bool enabled) override;
  // StepBackView
  void cmdBackEnabled(bool enabled) override;
  void registersRestored() override;
  void update_VAR_WINDOW() override;
  void updateMemoryWindow() override;

 private:
  // A command that changes the machine: only between steps.
  template <class F>
  void machineCommand(F&& f) {
    if (!run.idle()) return;
    try {
      f();
    } catch (...) {
    }
  }
  // ---- PaneView: the panes talk to the installed window through these ------------------------
  bool emulatorVisible() override { return view_->emulatorVisible(); }
  int memoryRows() override { return view_->memoryRows(); }
  int disassemblyRows() override { return view_->disassemblyRows(); }
  void memoryPaneChanged() override { view_->memoryPaneChanged(); }
  void disassemblyPaneChanged() override { view_->disassemblyPaneChanged(); }
  void memoryAddressTextChanged() override { view_->memoryAddressTextChanged(); }
  void disassemblyAddressTextChanged() override { view_->disassemblyAddressTextChanged(); }
  void registerBoxChanged(int box) override { view_->registerBoxChanged(box); }
  bool deferToolWindows() override { return view_->deferToolWindows(); }
  void toolWindowsBehind() override { view_->toolWindowsBehind(); }
  void runControlsChanged() override { view_->runControlsChanged(); }
  void scheduleResume(int ms) override { view_->scheduleResume(ms); }
  void stepBackEnabled(bool enabled) override { view_->stepBackEnabled(enabled); }
  void hardwareInterruptLabel(bool shown, uint8_t number) override { view_->hardwareInterruptLabel(shown, number); }
  void windowCaptionChanged(const std::string& caption) override { view_->windowCaptionChanged(caption); }

  PaneView neutralView_;
  PaneView* view_ = &neutralView_;
  bool cmdBack_ = false;
  bool hwLabel_ = false;
  uint8_t hwNumber_ = 0;
  bool hotKeysInstalled_ = false;
};

}  // namespace zx
