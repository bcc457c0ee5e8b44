// A whole compile of a generated student's program (asm_sources.h), as a
// plain program for callgrind, which counts the host instructions of
// zx::bench::compile_program:
//   asm_compile_steps LINES [settle|plain] [whole]
//                                            compile, print the passes, the
//                                            errors and the longest single step
//                                            (one run_slice(1)) with the stage
//                                            it worked on, by the clock and by
//                                            processor time, then compile
//                                            again on the same assembler, as
//                                            the editor does, and print its
//                                            longest step; `whole`: every stage
//                                            in one step (slice_stages off)
//   asm_compile_steps LINES nasm             print the same program in nasm's syntax
//   asm_compile_steps 0 file PATH            compile the source in PATH instead
//   asm_compile_steps CALLS macros           compile nested_macro_calls(CALLS) instead
//   asm_compile_steps AFTER include [CALLS]  compile included_calls: an INCLUDE of
//                                            CALLS (5000) macro calls, then AFTER lines
// scripts/bench.sh runs both for 1k, 10k, 30k and 100k lines beside nasm.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>

#include "asm_sources.h"
#include "assembler/compile_session.h"

namespace zx::bench {

struct Outcome {
  int passes = 0;
  double longest_step = 0;  // seconds
  const char* longest_stage = "";  // the stage it worked on
  double longest_cpu = 0;  // the most processor time a step took (seconds), and its stage
  const char* longest_cpu_stage = "";
  std::string first_error;
  std::int32_t bytes = 0;
};

// The processor time this process has taken (seconds): a step's own work, without the waits of
// a loaded machine or a busy disk.
double processor_time() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const char* stage_name(CompileSession::Stage stage) {
  static const char* const kNames[] = {"Start",     "Leftovers",  "Split",     "Include",    "Equ",
                                       "Precompile", "MacroSweep", "PrimarySymbols", "PassStart", "PassLines",
                                       "PassEnd",   "PassTable",  "Finish",    "Output",     "Write",
                                       "Listing",   "ListingFile", "SymbolFile", "SymbolFileWrite", "HandOver",
                                       "Done"};
  const auto i = static_cast<std::size_t>(stage);
  return i < std::size(kNames) ? kNames[i] : "?";
}

// One compile through the session, step by step, as the editor runs it.
Outcome run_compile(Assembler& a, const std::string& text, bool settle, const std::filesystem::path& dir) {
  const ProgramFolder folder(dir);
  a.settle_jump_sizes = settle;
  CompileRequest r;
  r.text = text;
  // The main file of an INCLUDE stands in the folder (its own text is `text`).
  if (std::filesystem::exists(dir / "calls.inc")) r.source_file = dir / "main.asm";
  CompileSession s(a, folder, r);
  Outcome o;
  for (;;) {
    const CompileSession::Stage stage = s.stage();
    const double c0 = processor_time();
    const auto t0 = std::chrono::steady_clock::now();
    const CompileSession::Result result = s.run_slice(1);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double c = processor_time() - c0;
    if (t > o.longest_step) {
      o.longest_step = t;
      o.longest_stage = stage_name(stage);
    }
    if (c > o.longest_cpu) {
      o.longest_cpu = c;
      o.longest_cpu_stage = stage_name(stage);
    }
    if (result != CompileSession::Result::Running) break;
  }
  o.passes = s.passes();
  o.first_error = a.report.lstErr.empty() ? std::string() : a.report.lstErr.front();
  o.bytes = a.output_count();
  return o;
}

// The compile that callgrind counts.
__attribute__((noinline)) Outcome compile_program(Assembler& a, const std::string& text, bool settle,
                                                  const std::filesystem::path& dir) {
  return run_compile(a, text, settle, dir);
}

// A second compile on the same assembler (not counted).
Outcome again(Assembler& a, const std::string& text, bool settle, const std::filesystem::path& dir) {
  return run_compile(a, text, settle, dir);
}

}  // namespace zx::bench

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::string mode = argc > 2 ? argv[2] : "settle";
  if (mode == "nasm") {
    std::fputs(zx::asm_sources::student_program(lines, 1, true).c_str(), stdout);
    return 0;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zx-asm-steps-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string text;
  if (mode == "macros") {
    text = zx::asm_sources::nested_macro_calls(lines);
  } else if (mode == "include") {
    std::FILE* f = std::fopen((dir / "calls.inc").c_str(), "wb");
    if (f == nullptr) return 2;
    const std::string inc = zx::asm_sources::include_of_calls(argc > 3 ? std::atoi(argv[3]) : 5000);
    std::fwrite(inc.data(), 1, inc.size(), f);
    std::fclose(f);
    text = zx::asm_sources::included_calls("calls.inc", lines);
  } else if (mode == "file") {
    // A source of one's own (the README's first program, say): asm_compile_steps 0 file PATH.
    if (argc < 4) return 2;
    std::FILE* f = std::fopen(argv[3], "rb");
    if (f == nullptr) return 2;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  } else {
    text = zx::asm_sources::student_program(lines, 1);
  }
  zx::Assembler a;
  a.slice_stages = !(argc > 3 && std::string(argv[3]) == "whole");
  const bool settle = mode != "plain";
  const zx::bench::Outcome o = zx::bench::compile_program(a, text, settle, dir);
  // Outside callgrind's count: the second compile takes the first one's lines and tables apart.
  const zx::bench::Outcome again = zx::bench::again(a, text, settle, dir);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::printf(
      "%d lines: %d passes, %d bytes, longest step %.1f ms, %s; processor time %.1f ms, %s (compiled again: %.1f ms, "
      "%s; %.1f ms, %s)%s%s\n",
      lines, o.passes, o.bytes, o.longest_step * 1000, o.longest_stage, o.longest_cpu * 1000, o.longest_cpu_stage,
      again.longest_step * 1000, again.longest_stage, again.longest_cpu * 1000, again.longest_cpu_stage,
      o.first_error.empty() ? "" : ", first error: ", o.first_error.c_str());
  return o.first_error.empty() ? 0 : 1;
}
