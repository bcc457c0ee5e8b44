// Lines per second of a whole compile: a generated 16,384-line source (equates,
// every common instruction form, memory operands, data lines, labels, forward
// jumps and calls) through the real compile session, from the editor text to
// the written .com file, with the replay of unchanged lines (replay:1) and
// with every line assembled in every pass (replay:0). BM_Nasm assembles the equivalent source with Debian's
// nasm (when it is installed) on the same machine, process start included,
// for comparison: both report "lines/s".
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "asm_sources.h"
#include "assembler/compile_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 16384;

std::string generate_source(bool nasm) { return zx::asm_sources::instruction_forms(kLines, nasm); }

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("zx-asm-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// state.range(0): 1 replays the lines whose inputs did not change (the
// build), 0 assembles every line in every pass (the plain passes).
void BM_CompileSession(benchmark::State& state) {
  const std::string text = generate_source(false);
  TempDir dir;
  const zx::ProgramFolder folder(dir.path);
  int passes = 0;
  std::string first_error;
  for (auto _ : state) {
    zx::Assembler a;
    a.replay_unchanged_lines = state.range(0) != 0;
    zx::CompileRequest r;
    r.text = text;
    zx::CompileSession s(a, folder, r);
    s.run_to_end();
    passes = s.passes();
    first_error = a.report.lstErr.empty() ? std::string() : a.report.lstErr.front();
    benchmark::DoNotOptimize(a.output_count());
  }
  if (!first_error.empty()) state.SkipWithError(("the generated source has errors: " + first_error).c_str());
  state.counters["passes"] = passes;
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileSession)->ArgName("replay")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Nasm(benchmark::State& state) {
  if (std::system("nasm -v > /dev/null 2>&1") != 0) {
    state.SkipWithError("nasm is not installed");
    return;
  }
  TempDir dir;
  const fs::path in = dir.path / "gen.asm", out = dir.path / "gen.com";
  std::ofstream(in) << generate_source(true);
  const std::string cmd = "nasm -f bin -o '" + out.string() + "' '" + in.string() + "' 2> '" +
                          (dir.path / "nasm.log").string() + "'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      std::ifstream log(dir.path / "nasm.log");
      std::string first;
      std::getline(log, first);
      state.SkipWithError(("nasm failed on the generated source: " + first).c_str());
      break;
    }
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Nasm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
