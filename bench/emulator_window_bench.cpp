// The emulator window running a program with the step delay at 1 ms, on the offscreen platform,
// with the screen and flags windows and the memory and disassembly panes shown, and once more with
// every debugger tool window open as well (stack, value viewer, FPU, memory table, variables, flag
// analyser, stop condition):
//   BM_EmulatorWindowRun       steps per second of the real window (its step timer, the register
//                              panel, the panes, the tool windows and the repaints) over 3 s of
//                              the event loop. The timer cannot tick more than 1000 times a
//                              second; the window must reach at least 950.
//   BM_EmulatorWindowStepCost  the processor time of one step with everything it repaints, the
//                              part of each 1 ms tick that the window itself uses.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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
#include "services/services.h"
#include "tools/windows/frm_stop_on_condition.h"
#include "tools/windows/tool_windows.h"

namespace {

namespace fs = std::filesystem;

// An endless loop that writes the emulated screen and changes registers and flags:
//   MOV AX,0B800h / MOV ES,AX / XOR DI,DI
//   loop: INC AX / MOV ES:[DI],AL / PUSH AX / POP BX / ADD DI,2 / AND DI,0FFEh / JMP loop
const std::vector<uint8_t> PROGRAM = {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x31, 0xFF, 0x40, 0x26, 0x88, 0x05,
                                      0x50, 0x5B, 0x83, 0xC7, 0x02, 0x81, 0xE7, 0xFE, 0x0F, 0xEB, 0xF1};

// The program's windows as start-up puts them together, with the program loaded and shown.
struct Rig {
  explicit Rig(bool allToolWindows)
      : dir(fs::temp_directory_path() / ("zx-bench-" + std::to_string(::getpid()))), folder(dir) {
    fs::create_directories(dir);
    for (const char* f : {"INT_VECT", "bios.zorazire", "default.binf", "FLOPPY_0"}) {
      std::error_code ec;
      fs::copy_file(fs::path(ZX_BENCH_BINARY_DIR) / f, dir / f, fs::copy_options::overwrite_existing, ec);
    }
    std::ofstream(dir / "loop.com", std::ios::binary)
        .write(reinterpret_cast<const char*>(PROGRAM.data()), static_cast<std::streamsize>(PROGRAM.size()));
    m.setHooks(&hub);
    front.registers.show_Registers();
    tools.registersShown = [this] { toolWindows.afterStep(); };
    toolWindows.deferStackWrites = [this] { return window.deferToolWindows(); };
    tools.checkCondition = [this] {
      zx::StopCondition& c = toolWindows.stopCondition();
      if (c.bFRM_STOP_ON_CONDITION_LOADED) c.checkCondition(m);
    };
    window.Form_Load();
    emu.stepBack.Init_Step_Back();
    window.show();
    screen.show();
    flags.show();
    front.load((dir / "loop.com").string());
    front.run.set_Step_Delay(1);
    if (allToolWindows) {
      toolWindows.showFlagAnalyzer();
      toolWindows.showStack();
      toolWindows.showFPU();
      toolWindows.showRegisterInViewer("AX");
      toolWindows.showMemory("0700:0100");
      toolWindows.showVars();
      toolWindows.showStopOnCondition();
      toolWindows.stopWindow()->txtExpression->setText("7FFFh");
      toolWindows.stopCondition().comparison = zx::StopCondition::GT;  // never true for AX
    }
    QCoreApplication::processEvents();
  }
  ~Rig() {
    front.run.stopAutoStep();
    window.allowUnload();
    window.close();
    screen.allowUnload();
    flags.unloadForGood();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir;
  zx::RecordingMessageSink messages;
  zx::ScopedMessageSink sink{messages};
  zx::ProgramFolder folder;
  zx::Machine m;
  zx::HookHub hub;
  zx::Display display{m};
  zx::Services services{m, display, folder};
  zx::Emulator emu{services, hub};
  zx::ToolWindowHooks tools;
  zx::EmulatorFrontEnd front{emu, tools};
  zx::frmFLAGS flags{m, hub};
  zx::frmALU alu{m, hub};
  zx::frmScreen screen{display};
  zx::frmEmulation window{front, screen, flags, alu};
  zx::ToolWindows toolWindows{m, hub, folder, &flags};
};

void BM_EmulatorWindowRun(benchmark::State& state) {
  Rig rig(state.range(0) != 0);
  double stepsPerSecond = 0;
  for (auto _ : state) {
    int ticks = 0;
    const QMetaObject::Connection c =
        QObject::connect(rig.window.timerStep, &QTimer::timeout, [&ticks] { ++ticks; });
    rig.front.run.mnuRun_Click();
    // The event loop as the program runs it, for 3 seconds.
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    loop.exec();
    rig.front.run.stopAutoStep();
    // One instruction per tick of the step timer.
    stepsPerSecond = ticks / (t.elapsed() / 1000.0);
    QObject::disconnect(c);
    state.counters["instructions"] = ticks;
  }
  state.counters["steps_per_s"] = stepsPerSecond;
  state.SetLabel(qEnvironmentVariableIsSet("QT_NO_GLIB") ? "Qt event dispatcher" : "default event dispatcher");
  if (stepsPerSecond < 950) {
    static std::string why;
    why = "fewer than 950 steps per second: " + std::to_string(static_cast<int>(stepsPerSecond));
    state.SkipWithError(why.c_str());
  }
}
BENCHMARK(BM_EmulatorWindowRun)->ArgName("all_tool_windows")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EmulatorWindowStepCost(benchmark::State& state) {
  Rig rig(state.range(0) != 0);
  // Running, but the ticks come from here: one step, then whatever it asked the windows to do.
  rig.front.run.mnuRun_Click();
  rig.window.timerStep->stop();
  for (auto _ : state) {
    rig.front.run.timerStep_Timer();
    QCoreApplication::processEvents();
  }
  rig.front.run.stopAutoStep();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmulatorWindowStepCost)->ArgName("all_tool_windows")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
