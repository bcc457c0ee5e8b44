// The debugger tool windows as the emulator front end reaches them (Qt-free). The tools layer
// (built above the emulator) fills these slots at start-up; an empty slot does nothing. Each slot
// itself tests whether its window is open, so a window that is closed, or not built yet, costs
// one empty call per step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zx {

struct ToolWindowHooks {
  // The registers were shown (after a step, a step back, a load, a reset): the stack, extended
  // viewer, FPU and memory windows refresh what changed.
  std::function<void()> registersShown;
  // After each step, in the step driver's order: the variables window, then the stop condition
  // (which stops the run itself when it holds).
  std::function<void()> update_VAR_WINDOW;
  std::function<void()> checkCondition;
  // The user (or code) set a register through its box: the viewer follows when it watches that
  // 16-bit register ("AX".."ES"), the stack window when SS or SP changed.
  std::function<void(const std::string& register16)> registerEdited;
  // A double-click on a register box, or on a memory pane row.
  std::function<void(const std::string& register16)> extendedViewer_showRegister;
  std::function<void(uint16_t segment, uint16_t offset)> extendedViewer_showMemory;

  // Calls a slot when it is filled.
  template <class F, class... A>
  static void call(const F& f, A&&... a) {
    if (f) f(std::forward<A>(a)...);
  }
};

}  // namespace zx
