// Start-up: the program folder, the message window and prompter, the machine with its windows.
#include <QApplication>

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

  zx::frmWorkbench workbench(flags, alu, screen);
  messages.set_known_window(zx::MessageOwner::Kind::None, &workbench);
  workbench.show();

  const int result = app.exec();
  screen.allowUnload();
  flags.unloadForGood();
  return result;
}
