// The register panel of the emulator window (Qt-free): seventeen boxes holding the registers as
// upper-case hexadecimal, the boxes the last step changed highlighted (blue on white), and the
// box protocol: writing a box's text stores the value into its register as if the user typed
// it (the step back, "set CS:IP to selected position", the DOS console and the extended value
// viewer set registers that way), while the display itself writes the boxes under a guard that
// only recolours them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "cpu/machine.h"
#include "emulator/pane_view.h"
#include "emulator/tool_windows.h"

namespace zx {

class DisassemblyPane;

// The boxes in the panel's order (also the order of Reset_registers_highlight's table below).
enum RegisterBox : int {
  BOX_AH, BOX_AL, BOX_BH, BOX_BL, BOX_CH, BOX_CL, BOX_DH, BOX_DL,
  BOX_CS, BOX_IP, BOX_SS, BOX_SP, BOX_BP, BOX_SI, BOX_DI, BOX_DS, BOX_ES,
  REGISTER_BOX_COUNT
};

struct RegisterBoxInfo {
  const char* control;  // "txtAH"
  const char* label;    // "AH"
  int digits;           // 2 or 4
  const char* viewer;   // name given to the extended value viewer ("AX" for AH and AL)
};
const RegisterBoxInfo& registerBoxInfo(int box);

class RegisterPanel {
 public:
  RegisterPanel(Machine& m, PaneView& view, ToolWindowHooks& tools, DisassemblyPane& dis);

  // Called after CS:IP is marked: the source-line map (empty: no build has produced a file).
  std::function<void(int32_t linear)> selectCodeStub;

  void show_Registers();
  void Reset_registers_highlight();

  // The tool windows follow the shown registers (ToolWindowHooks::registersShown) and, after a
  // step, the variables window (update_VAR_WINDOW). While the window defers them (a run) they
  // are gathered, and flushToolWindows runs what was gathered, in that order.
  void toolWindowsFollow(bool variablesToo);
  void flushToolWindows();

  // ---- the boxes --------------------------------------------------------------------------------
  const std::string& text(int box) const { return boxes_[static_cast<size_t>(box)].text; }
  bool highlighted(int box) const { return boxes_[static_cast<size_t>(box)].highlighted; }
  // Writes a box's text as the user or another part of the program does (change handling).
  void setText(int box, const std::string& text);
  // The register's value as the box text reads it ("&H" + text).
  int32_t boxValue(int box) const;
  // Double-click: the extended value viewer watching the box's register.
  void doubleClick(int box);

  // The box text of a register value ("07", "FFFE").
  static std::string format(int box, int32_t value);

 private:
  struct Box {
    std::string text;
    bool highlighted = false;
  };
  void write(int box, int32_t value);  // a display write (under the guard)
  void changed(int box);
  void store(int box);
  Machine& m_;
  PaneView& view_;
  ToolWindowHooks& tools_;
  DisassemblyPane& dis_;
  std::array<Box, REGISTER_BOX_COUNT> boxes_;
  bool bSHOWING_REGISTERS = false;
  bool registersBehind_ = false, variablesBehind_ = false;
};

}  // namespace zx
