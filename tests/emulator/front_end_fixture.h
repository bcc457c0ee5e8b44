// A whole emulated PC with the emulator window's core attached (no Qt): program folder, machine,
// screen, services, Emulator and EmulatorFrontEnd, with a vector table whose vectors lead to BIOS
// stubs (FF FF CD nn, IRET) and a helper that places a .com-style program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cpu/executor.h"
#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "display/display.h"
#include "emulator/emulator.h"
#include "emulator/front_end.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "services/services.h"

namespace zx::test {

// Records what the core asked of the window.
struct RecordingPaneView : PaneView {
  int rows = 21;
  bool visible = true;
  int memoryPaints = 0, disPaints = 0, runChanges = 0;
  std::vector<int> resumes;  // scheduleResume arguments
  bool backEnabled = false;
  bool deferTools = false;  // a run of the window: the tool windows follow at its pace
  int toolsBehind = 0;
  bool emulatorVisible() override { return visible; }
  bool deferToolWindows() override { return deferTools; }
  void toolWindowsBehind() override { ++toolsBehind; }
  int memoryRows() override { return rows; }
  int disassemblyRows() override { return rows; }
  void memoryPaneChanged() override { ++memoryPaints; }
  void disassemblyPaneChanged() override { ++disPaints; }
  void runControlsChanged() override { ++runChanges; }
  void scheduleResume(int ms) override { resumes.push_back(ms); }
  void stepBackEnabled(bool on) override { backEnabled = on; }
};

class FrontEndFixture {
 public:
  FrontEndFixture()
      : folder(tmp.path()),
        sink_(messages),
        prompter_(prompter),
        display(m),
        services(m, display, folder),
        emu(services, hub),
        front(emu, tools) {
    m.setHooks(&hub);
    front.setView(&view);
    // Vector n -> F000:n*8, where FF FF CD nn and IRET stand.
    for (int n = 0; n < 256; ++n) {
      m.MEMORY[n * 4] = static_cast<uint8_t>(n * 8);
      m.MEMORY[n * 4 + 1] = static_cast<uint8_t>((n * 8) >> 8);
      m.MEMORY[n * 4 + 2] = 0x00;
      m.MEMORY[n * 4 + 3] = 0xF0;
      const int32_t stub = 0xF0000 + n * 8;
      const uint8_t code[] = {0xFF, 0xFF, 0xCD, static_cast<uint8_t>(n), 0xCF};
      for (int i = 0; i < 5; ++i) m.MEMORY[stub + i] = code[i];
    }
    emu.stepBack.Init_Step_Back();
    Reset_CPU_State(m);
    front.registers.show_Registers();
  }

  // Places the bytes at 0700:0100 as a .com program and shows it as the loaders do.
  void place(const std::vector<uint8_t>& code) {
    front.run.stopRunForLoad();
    Reset_CPU_State(m);
    const int32_t base = 0x7100;
    for (size_t i = 0; i < code.size(); ++i) m.MEMORY[base + i] = code[i];
    m.MEMORY[0x7000] = 0xCD;  // INT 20h in the PSP
    m.MEMORY[0x7001] = 0x20;
    m.CS = m.DS = m.ES = m.SS = 0x0700;
    m.IP = 0x0100;
    m.SP = static_cast<int16_t>(0xFFFE);
    m.bTERMINATED = false;
    m.bSTOP_EVERYTHING = false;
    emu.sOpenedExecutable = "prog.com";
    front.memory.show_memory_at_SEG_OFF(m.CS, m.IP);
    front.disassembly.disassemble_FROM(base);
    front.disassembly.selectDisassembledLine(base, BAR_BLUE, false);
    front.registers.show_Registers();
    front.registers.Reset_registers_highlight();
  }

  int32_t csip() const { return Machine::linear(m.CS, m.IP); }

  testing::TempFolder tmp;
  ProgramFolder folder;
  RecordingMessageSink messages;
  ScopedMessageSink sink_;
  ScriptedPrompter prompter;
  ScopedPrompter prompter_;
  Machine m;
  HookHub hub;
  Display display;
  Services services;
  Emulator emu;
  ToolWindowHooks tools;
  EmulatorFrontEnd front;
  RecordingPaneView view;
};

}  // namespace zx::test
