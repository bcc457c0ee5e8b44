// Start-up: the program folder, the message window and prompter, the machine with its windows.
#include <QApplication>
#include <filesystem>

#include "cpu/executor.h"
#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/display.h"
#include "display/windows/frm_screen.h"
#include "foundation/convert.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/qt_prompter.h"
#include "ide/source_file.h"
#include "ide/windows/frm_main.h"
#include "ide/windows/frm_workbench.h"
#include "platform/expr.h"
#include "tools/windows/tool_windows.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("zentrix");

  const zx::ProgramFolder folder = zx::ProgramFolder::locate();
  zx::seed_random_from_clock();
  zx::kelb_init_analyser();

  zx::MessageWindowSink messages;
  zx::QtPrompter prompter;
  zx::ScopedPrompter usePrompter(prompter);

  zx::Machine machine;
  zx::HookHub hub;
  machine.setHooks(&hub);
  machine.sPORT_FILE = folder.port_file().string();

  zx::Display display(machine);
  zx::DisplayMachineHooks screenHooks(display);
  hub.setNext(&screenHooks);

  zx::frmFLAGS flags(machine, hub);
  zx::frmALU alu(machine, hub);
  zx::frmScreen screen(display);
  zx::Reset_CPU_State(machine);
  zx::ToolWindows tools(machine, hub, folder, &flags);  // debugger tool windows (flags "analyse")

  // The emulator's windows until the emulator window exists: its stand-in shows them.
  zx::frmWorkbench workbench(flags, alu, screen);
  auto showEmulator = [&workbench] {
    workbench.show();
    workbench.raise();
  };

  // The source editor is the first window; closing it ends the program.
  zx::frmMain editor(folder);
  messages.set_known_window(zx::MessageOwner::Kind::None, &editor);
  editor.compileAndEmulate = showEmulator;
  editor.showEmulator = showEmulator;
  editor.loadInEmulator = [&](const std::string&, bool) { showEmulator(); };
  editor.showEvaluator = [&tools] { tools.showCalculator(); };
  editor.showBaseConverter = [&tools] { tools.showBaseConverter(); };
  editor.showAsciiChart = [&tools] { tools.showAsciiChart(); };
  editor.closed = [] {
    QApplication::closeAllWindows();
    QApplication::quit();
  };
  editor.show();

  // The virtual drives exist before a file named on the command line is opened.
  std::error_code ec;
  std::filesystem::create_directories(folder.vdrive_dir(), ec);
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) {
    zx::CommandLineTargets targets;
    targets.launch_dir = std::filesystem::current_path(ec);
    targets.program_dir = folder.root();
    targets.open_in_editor = [&editor](const std::string& path) { editor.openSourceFile(path); };
    targets.load_in_emulator = editor.loadInEmulator;
    zx::PROCESS_CMD_Line(args.at(1).toStdString(), targets);
  }

  const int result = app.exec();
  screen.allowUnload();
  flags.unloadForGood();
  return result;
}
