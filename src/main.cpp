// Start-up: the program folder, the message window and prompter, the machine with its screen,
// services and emulator, the windows, the editor as the first window, the command line; shut-down when the editor closes.
#include <QApplication>
#include <filesystem>

#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/display.h"
#include "display/windows/frm_screen.h"
#include "emulator/emulator.h"
#include "emulator/front_end.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/convert.h"
#include "foundation/messages.h"
#include "foundation/paths.h"
#include "foundation/program_folder.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/qt_prompter.h"
#include "ide/source_file.h"
#include "ide/windows/frm_main.h"
#include "platform/expr.h"
#include "services/services.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_flag_analyzer.h"
#include "tools/windows/frm_fpu.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/frm_stack.h"
#include "tools/windows/frm_stop_on_condition.h"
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

  // The machine: processor, screen and keyboard, services, emulator core.
  zx::Machine machine;
  zx::HookHub hub;
  machine.setHooks(&hub);
  machine.sPORT_FILE = folder.port_file().string();
  zx::Display display(machine);
  zx::Services services(machine, display, folder);
  zx::Emulator emu(services, hub);
  zx::ToolWindowHooks tools;  // the tool windows fill these when they exist
  zx::EmulatorFrontEnd front(emu, tools);
  front.installHotKeys();

  // The windows: screen, flags and ALU, the emulator window, the first window.
  zx::frmFLAGS flags(machine, hub);
  zx::frmALU alu(machine, hub);
  zx::frmScreen screen(display);
  zx::frmEmulation emulation(front, screen, flags, alu);

  // The debugger tool windows: what the emulator window's core and buttons reach of them.
  zx::ToolWindows toolWindows(machine, hub, folder, &flags);
  tools.registersShown = [&toolWindows] { toolWindows.afterStep(); };
  tools.checkCondition = [&toolWindows, &machine] {
    zx::StopCondition& c = toolWindows.stopCondition();
    if (c.bFRM_STOP_ON_CONDITION_LOADED) c.checkCondition(machine);
  };
  tools.registerEdited = [&toolWindows](const std::string& r) { toolWindows.registerEdited(r); };
  tools.extendedViewer_showRegister = [&toolWindows](const std::string& r) { toolWindows.showRegisterInViewer(r); };
  tools.extendedViewer_showMemory = [&toolWindows](uint16_t s, uint16_t o) { toolWindows.showMemoryWordInViewer(s, o); };
  toolWindows.registersChanged = [&front] { front.registers.show_Registers(); };
  emulation.openers.showVars = [&toolWindows] { toolWindows.showVars(); };
  emulation.openers.showStack = [&toolWindows] { toolWindows.showStack(); };
  front.windowSlots.load_SYMBOL_TABLE_from_FILE = [&toolWindows](const std::string& path) {
    toolWindows.load_SYMBOL_TABLE_from_FILE(path);
  };
  emulation.openers.showFPU = [&toolWindows] { toolWindows.showFPU(); };
  emulation.openers.showStopOnCondition = [&toolWindows, &front] {
    toolWindows.showStopOnCondition(front.memory.addressText());
  };
  emulation.openers.showMemoryAt = [&toolWindows](const std::string& a) { toolWindows.showMemory(a); };
  emulation.openers.closeToolWindows = [&toolWindows] {
    for (QWidget* w : {static_cast<QWidget*>(toolWindows.stack()), static_cast<QWidget*>(toolWindows.fpu()),
                       static_cast<QWidget*>(toolWindows.flagAnalyzer()), static_cast<QWidget*>(toolWindows.viewer()),
                       static_cast<QWidget*>(toolWindows.memory()), static_cast<QWidget*>(toolWindows.stopWindow())})
      if (w) w->close();
  };

  // The source editor is the first window; closing it ends the program.
  zx::frmMain editor(folder);
  auto showEmulator = [&emulation] { emulation.DoShowMe(); };
  auto loadInEmulator = [&emulation, &front](const std::string& path, bool) {
    emulation.DoShowMe();
    front.load(path);
  };
  editor.compileAndEmulate = showEmulator;
  editor.showEmulator = showEmulator;
  editor.loadInEmulator = loadInEmulator;
  editor.showEvaluator = [&toolWindows] { toolWindows.showCalculator(); };
  editor.showBaseConverter = [&toolWindows] { toolWindows.showBaseConverter(); };
  editor.showAsciiChart = [&toolWindows] { toolWindows.showAsciiChart(); };
  front.windowSlots.openSourceFile = [&editor](const std::string& path) { editor.openSourceFile(path); };
  editor.closed = [] {
    QApplication::closeAllWindows();
    QApplication::quit();
  };

  messages.set_known_window(zx::MessageOwner::Kind::None, &editor);
  messages.set_known_window(zx::MessageOwner::Kind::Emulator, &emulation);
  messages.set_hot_key_hook([&front](int key, int shift) { front.process_HotKey(key, shift); });
  screen.onUserClose = [&front] { front.screenClosedByUser(); };
  emulation.showEditor = [&editor] { zx::show_and_restore(&editor); };
  front.windowSlots.startDebugExe = [&emu, &prompter] {
    const std::string error = zx::start_debug_exe(emu.sOpenedExecutable, prompter);
    if (!error.empty()) zx::mbox("debug.exe: " + error, zx::MessageOwner::status());
  };

  emulation.Form_Load();  // processor reset, machine set-up, panes at 0050:0000
  editor.show();

  // Step back and the virtual drives exist before a file named on the command line is opened.
  emu.stepBack.Init_Step_Back();
  std::error_code ec;
  std::filesystem::create_directories(folder.vdrive_dir(), ec);
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) {
    zx::CommandLineTargets targets;
    targets.launch_dir = std::filesystem::current_path(ec);
    targets.program_dir = folder.root();
    targets.open_in_editor = [&editor](const std::string& path) { editor.openSourceFile(path); };
    targets.load_in_emulator = loadInEmulator;
    zx::PROCESS_CMD_Line(args.at(1).toStdString(), targets);
  }

  const int result = app.exec();
  emulation.allowUnload();
  screen.allowUnload();
  flags.unloadForGood();
  return result;
}
