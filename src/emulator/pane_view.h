// What the emulator window does for the register panel, the memory pane, the disassembly pane
// and the run controls (Qt-free). The panes keep their state in the core; the window paints
// from it when told that something changed. Every member has a neutral default, so the core
// runs headless (tests) with a pane of 21 rows.
#pragma once

#include <cstdint>
#include <string>

namespace zx {

class PaneView {
 public:
  virtual ~PaneView() = default;

  // The emulator window is shown: the memory pane draws nothing while it is hidden.
  virtual bool emulatorVisible() { return true; }
  // Whole text rows of each pane (its inner height over the text height of "FF").
  virtual int memoryRows() { return 21; }
  virtual int disassemblyRows() { return 21; }

  // Repaint requests (the window coalesces them into one paint).
  virtual void memoryPaneChanged() {}
  virtual void disassemblyPaneChanged() {}
  // The text of the address box above a pane changed.
  virtual void memoryAddressTextChanged() {}
  virtual void disassemblyAddressTextChanged() {}

  // A register box's text or colours changed (index of RegisterPanel's box table).
  virtual void registerBoxChanged(int box) {}

  // The run controls changed: "run" checked, the step timer and its interval, "single step"
  // enabled, the waiting-for-input panel, the step-delay label.
  virtual void runControlsChanged() {}
  // Run the pending step again after `ms` milliseconds (0: as soon as the event loop is free).
  virtual void scheduleResume(int ms) {}
  // The "step back" button.
  virtual void stepBackEnabled(bool enabled) {}
  // The red label " hardware interrupt: NN "; shown false hides it.
  virtual void hardwareInterruptLabel(bool shown, uint8_t number) {}
  virtual void windowCaptionChanged(const std::string& caption) {}
};

}  // namespace zx
