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

#include "assembler/compile_session.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 16384;
constexpr int kEquates = 256;

// The same program in our syntax or in nasm's (nasm: "bits 16", size words
// without "ptr"; brackets around every memory operand, which ours accepts too).
std::string generate_source(bool nasm) {
  std::string s;
  int lines = 0;
  const std::string ptr = nasm ? "" : " ptr";
  auto line = [&](const std::string& t) {
    s += t;
    s += '\n';
    ++lines;
  };
  if (nasm) line("bits 16");
  line("org 100h");
  for (int k = 0; k < kEquates; ++k) line("KV" + std::to_string(k) + " equ " + std::to_string((k * 3 + 1) % 100));
  int i = 0;
  while (lines < kLines - 2) {
    const std::string n = std::to_string(i);
    const std::string ahead = std::to_string(i - i % 24 + 24);  // the next block's label
    switch (i % 24) {
      case 0: line("L" + n + ": mov ax, " + std::to_string(i & 0x7FFF)); break;
      case 1: line("add bx, ax"); break;
      case 2: line("mov cx, [bx+si+" + std::to_string(i % 100) + "]"); break;
      case 3: line("jz L" + ahead); break;
      case 4: line("push ax"); break;
      case 5: line("pop dx"); break;
      case 6: line("inc si"); break;
      case 7: line("shl dx, 1"); break;
      case 8: line("cmp al, KV" + std::to_string(i % kEquates)); break;
      case 9: line("xor ax, ax"); break;
      case 10: line("mov [bx+di], dx"); break;
      case 11: line("sub sp, KV" + std::to_string((i * 7) % kEquates)); break;
      case 12: line("lea si, [bx+4]"); break;
      case 13: line("and ax, 0FFh"); break;
      case 14: line("mov word" + ptr + " [bp+6], 1234h"); break;
      case 15: line("jmp M" + n); break;
      case 16: line("V" + n + " dw " + n + ", 0ABCDh"); break;
      case 17: line("B" + n + " db 1, 2, 'ab', 3"); break;
      case 18: line("M" + std::to_string(i - 3) + ": mov ax, [V" + std::to_string(i - 2) + "]"); break;
      case 19: line("test byte" + ptr + " [B" + std::to_string(i - 2) + "], 80h"); break;
      case 20: line("call L" + ahead); break;
      case 21: line("loop L" + std::to_string(i - 21)); break;
      case 22: line("mov es, ax"); break;
      case 23: line("or dl, [si+KV" + std::to_string(i % kEquates) + "]"); break;
    }
    ++i;
  }
  // The targets of the last forward jumps and calls.
  line("L" + std::to_string(i - i % 24 + 24) + ": ret");
  line("L" + std::to_string(i - i % 24 + 48) + ": ret");
  return s;
}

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
