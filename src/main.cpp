// Start-up: the program folder, the message window and prompter, the machine with its screen,
// services and emulator, the windows, the command line; shut-down when the first window closes.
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
#include "ide/windows/frm_workbench.h"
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
  zx::frmWorkbench workbench(flags, alu, screen, emulation, folder);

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
  emulation.openers.showStack = [&toolWindows] { toolWindows.showStack(); };
  emulation.openers.showFPU = [&toolWindows] { toolWindows.showFPU(); };
  emulation.openers.showStopOnCondition = [&toolWindows, &front] {
    toolWindows.showStopOnCondition(front.memory.addressText());
  };
  emulation.openers.showMemoryAt = [&toolWindows](const std::string& a) { toolWindows.showMemory(a); };
  workbench.viewMenu()->addAction("base converter", [&toolWindows] { toolWindows.showBaseConverter(); });
  workbench.viewMenu()->addAction("expression calculator", [&toolWindows] { toolWindows.showCalculator(); });
  workbench.viewMenu()->addAction("ASCII chart", [&toolWindows] { toolWindows.showAsciiChart(); });
  emulation.openers.closeToolWindows = [&toolWindows] {
    for (QWidget* w : {static_cast<QWidget*>(toolWindows.stack()), static_cast<QWidget*>(toolWindows.fpu()),
                       static_cast<QWidget*>(toolWindows.flagAnalyzer()), static_cast<QWidget*>(toolWindows.viewer()),
                       static_cast<QWidget*>(toolWindows.memory()), static_cast<QWidget*>(toolWindows.stopWindow())})
      if (w) w->close();
  };

  messages.set_known_window(zx::MessageOwner::Kind::None, &workbench);
  messages.set_known_window(zx::MessageOwner::Kind::Emulator, &emulation);
  messages.set_hot_key_hook([&front](int key, int shift) { front.process_HotKey(key, shift); });
  screen.onUserClose = [&front] { front.screenClosedByUser(); };
  emulation.showEditor = [&workbench] { zx::show_and_restore(&workbench); };
  front.windowSlots.startDebugExe = [&emu, &prompter] {
    const std::string error = zx::start_debug_exe(emu.sOpenedExecutable, prompter);
    if (!error.empty()) zx::mbox("debug.exe: " + error, zx::MessageOwner::status());
  };

  emulation.Form_Load();  // processor reset, machine set-up, panes at 0050:0000
  workbench.show();
  const QStringList args = QApplication::arguments();
  if (args.size() > 1) workbench.PROCESS_CMD_Line(args.at(1).toStdString());
  emu.stepBack.Init_Step_Back();
  std::error_code ec;
  std::filesystem::create_directories(folder.vdrive_dir(), ec);

  const int result = app.exec();
  emulation.allowUnload();
  screen.allowUnload();
  flags.unloadForGood();
  return result;
}
