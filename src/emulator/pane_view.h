// What the emulator window does for the register panel, the memory pane, the disassembly pane
// and the run controls (Qt-free). The panes keep their state in the core; the window paints
// from it when told that something changed. Every member has a neutral default, so the core
// runs headless (tests) with a pane of 21 rows.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/machine.h"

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

  // While true (a run), the tool windows' refresh after a step is gathered and the window
  // calls RegisterPanel::flushToolWindows at its repaint pace (toolWindowsBehind asks for it).
  virtual bool deferToolWindows() { return false; }
  virtual void toolWindowsBehind() {}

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

// The first address a pane moves to on a key: Up (38) one byte back, Down (40) one forward;
// -1 for any other key or a move off either end of memory.
inline int32_t pane_arrow_target(int32_t first, int keyCode) {
  const int32_t next = keyCode == 38 ? first - 1 : keyCode == 40 ? first + 1 : -1;
  return next >= 0 && next <= LAST_BYTE_ADDRESS ? next : -1;
}

// The pane's endless scroll bar: it is kept away from both ends (the value to set back, or -1)
// and every other move shifts the first address by the distance moved (`target`, -1 when that
// leaves memory).
inline int pane_scroll(int& scrollTag, int value, int32_t first, int32_t& target) {
  const int previous = scrollTag;
  scrollTag = value;
  target = -1;
  if (value == 0) return scrollTag = 2;
  if (value == 32767) return scrollTag = 32765;
  const int32_t next = first + value - previous;
  if (next >= 0 && next <= LAST_BYTE_ADDRESS) target = next;
  return -1;
}

}  // namespace zx
