// The whole program: the machine with its screen, services and emulator core, the assembler,
// and the windows that the start-up steps load in their order (ide/startup.h): the screen, the
// editor with its status window, the flags and ALU windows, the emulator window and the
// debugger tool windows, wired to one another. Shut-down runs when the editor closes (which it
// does only once no compile runs).
//
//   zx::Program program(folder, launchDir);
//   if (zx::Main(program, folder, commandLine) == zx::StartupResult::Ended) return 1;
//   return app.exec();
//
// Messages go to the message window; questions to the installed prompter.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "assembler/assembler.h"
#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "display/display.h"
#include "emulator/emulator.h"
#include "emulator/front_end.h"
#include "foundation/program_folder.h"
#include "foundation/windows/frm_mbox.h"
#include "ide/command_line.h"
#include "ide/startup.h"
#include "services/services.h"

namespace zx {

class frmScreen;
class frmMain;
class frmInfo;
class frmFLAGS;
class frmALU;
class frmEmulation;
class ToolWindows;

class Program : public StartupHost {
 public:
  Program(const ProgramFolder& folder, std::filesystem::path launchDir);
  ~Program() override;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // True once the shut-down has ended the process (the event loop is told to quit).
  bool ended() const { return ended_; }

  // The parts, for tests (null before their start-up step).
  Machine& machine() { return machine_; }
  Emulator& emulator() { return emu_; }
  EmulatorFrontEnd& front() { return front_; }
  Assembler* assembler() { return assembler_.get(); }
  frmScreen* screen() { return screen_.get(); }
  frmMain* editor() { return editor_.get(); }
  frmInfo* info() { return info_.get(); }
  frmEmulation* emulation() { return emulation_.get(); }
  ToolWindows* toolWindows() { return toolWindows_.get(); }
  MessageWindowSink& messageWindow() { return messages_; }

  // ---- start-up ----------------------------------------------------------------------------------
  void setProgramSettings() override;
  void makeProgramFolderCurrent() override;
  void message(const std::string& text) override;
  void initExpressionAnalyser() override;
  void initFloatingPoint() override;
  void buildAssemblerTables() override;
  void loadScreen() override;
  void setOutputFolder() override;
  void loadEditor() override;
  void loadEmulator() override;
  void initOutputBuffer() override;
  void sizeVariableRows() override {}  // the variables window keeps its own rows
  void showEditor() override;
  void initStepBack() override;
  void createVirtualDrives() override;
  void dispatchCommandLine(const std::string& text) override;

  // ---- shut-down ---------------------------------------------------------------------------------
  void closeAllVirtualFiles() override;
  void freeStepBack() override;
  void resetLineMap() override;
  void freeArrays() override;
  void freeDisassembly() override;
  void resetDosMemoryBlocks() override;
  void unloadWindows() override;
  void endProcess() override;

  // A file named on the command line or dropped on the status window.
  CommandLineTargets commandLineTargets();

 private:
  void loadInEmulator(const std::string& path);
  void showEmulator();

  const ProgramFolder& folder_;
  std::filesystem::path launchDir_;
  MessageWindowSink messages_;

  // The machine: processor, screen and keyboard, services, emulator core.
  Machine machine_;
  HookHub hub_;
  bool hooksInstalled_;
  Display display_;
  Services services_;
  Emulator emu_;
  ToolWindowHooks tools_;  // the tool windows fill these when they exist
  EmulatorFrontEnd front_;
  std::unique_ptr<Assembler> assembler_;

  // The windows, in the order they are loaded.
  std::unique_ptr<frmScreen> screen_;
  std::unique_ptr<frmMain> editor_;
  std::unique_ptr<frmInfo> info_;
  std::unique_ptr<frmFLAGS> flags_;
  std::unique_ptr<frmALU> alu_;
  std::unique_ptr<frmEmulation> emulation_;
  std::unique_ptr<ToolWindows> toolWindows_;
  bool ended_ = false;
};

}  // namespace zx
