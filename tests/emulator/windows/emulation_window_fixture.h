// The emulator window on the offscreen platform with the flags, ALU and screen windows it hands
// over to, over a fresh program folder that holds the machine files and one program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/display.h"
#include "display/windows/frm_screen.h"
#include "emulator/emulator.h"
#include "emulator/front_end.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "services/services.h"
#include "tools/windows/tool_windows.h"

namespace zx {

class EmulationWindowFixture : public ::testing::Test {
 protected:
  // Writes `program` into the folder as `name` and builds the windows (not shown yet).
  EmulationWindowFixture(const std::vector<uint8_t>& program, const char* name) : programPath(dir.path() / name) {
    for (const char* f : {"INT_VECT", "bios.zorazire", "default.binf", "FLOPPY_0"})
      std::filesystem::copy_file(std::filesystem::path(ZX_BINARY_DIR) / f, dir.path() / f);
    std::ofstream(programPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
    m.setHooks(&hub);
    m.sPORT_FILE = folder.port_file().string();
    emu = std::make_unique<Emulator>(services, hub);
    front = std::make_unique<EmulatorFrontEnd>(*emu, tools);
    flags = std::make_unique<frmFLAGS>(m, hub);
    alu = std::make_unique<frmALU>(m, hub);
    screen = std::make_unique<frmScreen>(display);
    w = std::make_unique<frmEmulation>(*front, *screen, *flags, *alu);
    front->installHotKeys();
  }
  ~EmulationWindowFixture() override {
    w->allowUnload();
    w->close();
    screen->allowUnload();
    flags->unloadForGood();
  }
  // Shows the window and loads the program, as start-up and "load" do.
  void showAndLoad() {
    w->Form_Load();
    emu->stepBack.Init_Step_Back();
    w->show();
    front->load(programPath.string());
  }

  testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  RecordingMessageSink messages;
  ScopedMessageSink sink{messages};
  ScriptedPrompter prompts;
  ScopedPrompter usePrompts{prompts};
  Machine m;
  HookHub hub;
  Display display{m};
  Services services{m, display, folder};
  ToolWindowHooks tools;
  std::filesystem::path programPath;
  std::unique_ptr<Emulator> emu;
  std::unique_ptr<EmulatorFrontEnd> front;
  std::unique_ptr<frmFLAGS> flags;
  std::unique_ptr<frmALU> alu;
  std::unique_ptr<frmScreen> screen;
  std::unique_ptr<frmEmulation> w;
};

}  // namespace zx
