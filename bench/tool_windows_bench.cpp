// The per-step cost of the debugger tool windows: a step of a running program followed by the
// refresh of every tool window (stack, value viewer, FPU, memory table, variables, flag
// analyser) and the stop-condition test, as the step driver runs them. At the 1 ms step delay
// the emulator must still make 950 steps a second with all of them open, so a step plus this
// refresh has to stay well below 50 microseconds on top of the delay.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include "cpu/executor.h"
#include "cpu/hook_hub.h"
#include "cpu/windows/frm_flags.h"
#include "foundation/program_folder.h"
#include "tools/windows/frm_stop_on_condition.h"
#include "tools/windows/tool_windows.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: a QApplication must not outlive Qt's own exit handlers.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

void BM_StepWithAllToolWindowsOpen(benchmark::State& state) {
  app();
  zx::Machine m;
  zx::HookHub hub;
  m.setHooks(&hub);
  zx::Reset_CPU_State(m);
  m.CS = m.DS = m.SS = 0x0700;
  m.IP = 0x0100;
  m.SP = 0x0100;
  // push ax; pop bx; inc ax; jmp short back to push
  const uint8_t code[] = {0x50, 0x5B, 0x40, 0xEB, 0xFB};
  for (size_t i = 0; i < sizeof code; ++i) m.MEMORY[0x7100 + i] = code[i];
  zx::ProgramFolder folder("/tmp");
  zx::frmFLAGS flags(m, hub);
  zx::ToolWindows tools(m, hub, folder, &flags);
  tools.showFlagAnalyzer();
  tools.showStack();
  tools.showFPU();
  tools.showRegisterInViewer("AX");
  tools.showMemory("0700:0100");
  tools.showVars();
  tools.showStopOnCondition();
  tools.stopWindow()->txtExpression->setText("7FFFh");
  zx::StopCondition& stop = tools.stopCondition();
  stop.comparison = zx::StopCondition::GT;  // never true for AX
  for (auto _ : state) {
    zx::doStep(m);
    if (stop.bFRM_STOP_ON_CONDITION_LOADED) stop.checkCondition(m);
    tools.afterStep();
    QApplication::processEvents();  // the repaints of the step
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepWithAllToolWindowsOpen);

}  // namespace
