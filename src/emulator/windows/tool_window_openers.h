// The debugger tool windows that the emulator window's buttons and menus open, and that closing
// the emulator window closes. The tool windows sit above the emulator, so start-up fills these
// slots from them; an empty slot does nothing (that window is not built yet).
#pragma once

#include <functional>
#include <string>

namespace zx {

struct ToolWindowOpeners {
  std::function<void()> showVars;             // "vars"
  std::function<void()> showStack;            // "stack"
  std::function<void()> showFPU;              // "FPU" of the "aux" menu
  std::function<void()> showStopOnCondition;  // "stop on condition" of the "aux" menu
  // "memory" of the "aux" menu: show the memory window, write its address box ("0700:0100",
  // CS:IP) and refresh it as its update button does.
  std::function<void(const std::string& address)> showMemoryAt;
  // The emulator window closes: hide or unload the open tool windows (stack, FPU, flag
  // analyser, variables, extended viewer, memory, stop on condition, DTA settings, in this
  // order). The screen, flags and ALU windows are the emulator window's own business.
  std::function<void()> closeToolWindows;
  // The calculators and the code chart ("math" and "view" entries of the "aux" menu).
  std::function<void()> showCalculator;     // "multi base calculator"
  std::function<void()> showBaseConverter;  // "base converter"
  std::function<void()> showAsciiChart;     // "ascii codes"
  // "write '.bin' file to floppy..." of the "aux" menu: the floppy writer with the path of the
  // loaded program.
  std::function<void(const std::string& openedExecutable)> showWriteBinToFloppy;
  // The "examples" submenu of the "file" menu: the caption of example 1..10 and 99 ("" for
  // none) and opening it in the editor.
  std::function<std::string(int index)> exampleCaption;
  std::function<void(int index)> openExample;

  template <class F, class... A>
  static void call(const F& f, A&&... a) {
    if (f) f(std::forward<A>(a)...);
  }
};

}  // namespace zx
