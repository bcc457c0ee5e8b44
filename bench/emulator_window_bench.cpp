// The emulator window running a program with the step delay at 1 ms, on the offscreen platform,
// with the screen and flags windows and the memory and disassembly panes shown: steps per second
// of the real window (its step timer, the register panel, the panes and the screen's repaints).
// The timer cannot tick more than 1000 times a second; the window must reach at least 950.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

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

namespace {

// An endless loop that writes the emulated screen and changes registers and flags:
//   MOV AX,0B800h / MOV ES,AX / XOR DI,DI
//   loop: INC AX / MOV ES:[DI],AL / ADD DI,2 / AND DI,0FFEh / JMP loop
const std::vector<uint8_t> PROGRAM = {0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x31, 0xFF, 0x40, 0x26, 0x88,
                                      0x05, 0x83, 0xC7, 0x02, 0x81, 0xE7, 0xFE, 0x0F, 0xEB, 0xF3};

void BM_EmulatorWindowRun(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zx-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* f : {"INT_VECT", "bios.zorazire", "default.binf", "FLOPPY_0"}) {
    std::error_code ec;
    fs::copy_file(fs::path(ZX_BENCH_BINARY_DIR) / f, dir / f, fs::copy_options::overwrite_existing, ec);
  }
  std::ofstream(dir / "loop.com", std::ios::binary)
      .write(reinterpret_cast<const char*>(PROGRAM.data()), static_cast<std::streamsize>(PROGRAM.size()));

  zx::RecordingMessageSink messages;
  zx::ScopedMessageSink sink(messages);
  zx::ProgramFolder folder(dir);
  zx::Machine m;
  zx::HookHub hub;
  m.setHooks(&hub);
  zx::Display display(m);
  zx::Services services(m, display, folder);
  zx::Emulator emu(services, hub);
  zx::ToolWindowHooks tools;
  zx::EmulatorFrontEnd front(emu, tools);
  zx::frmFLAGS flags(m, hub);
  zx::frmALU alu(m, hub);
  zx::frmScreen screen(display);
  zx::frmEmulation window(front, screen, flags, alu);
  window.Form_Load();
  emu.stepBack.Init_Step_Back();
  window.show();
  screen.show();
  flags.show();
  front.load((dir / "loop.com").string());
  front.run.set_Step_Delay(1);

  double stepsPerSecond = 0;
  for (auto _ : state) {
    int steps = 0;
    int ticks = 0;
    const QMetaObject::Connection c =
        QObject::connect(window.timerStep, &QTimer::timeout, [&ticks] { ++ticks; });
    const int16_t before = m.get_AX();
    front.run.mnuRun_Click();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    front.run.stopAutoStep();
    const double seconds = t.elapsed() / 1000.0;
    // One instruction per tick of the step timer.
    steps = ticks;
    stepsPerSecond = steps / seconds;
    QObject::disconnect(c);
    state.counters["instructions"] = steps;
    (void)before;
  }
  state.counters["steps_per_s"] = stepsPerSecond;
  state.SetLabel(qEnvironmentVariableIsSet("QT_NO_GLIB") ? "Qt event dispatcher" : "default event dispatcher");
  if (stepsPerSecond < 950) state.SkipWithError("fewer than 950 steps per second");
  window.allowUnload();
  window.close();
  screen.allowUnload();
  flags.unloadForGood();
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_EmulatorWindowRun)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
