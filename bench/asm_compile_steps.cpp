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
//   asm_compile_steps LINES [settle|plain] once
//                                            one compile as the editor runs it
//                                            (slices of 20 ms), nothing timed
//                                            inside it and no second compile:
//                                            for /usr/bin/time beside nasm
//   asm_compile_steps LINES nasm             print the same program in nasm's syntax
//   asm_compile_steps LINES forms [once|nasm] compile (or print in nasm's syntax)
//                                            the program of assembler_bench
//                                            (instruction_forms, 16,384 lines there)
//   asm_compile_steps 0 file PATH [once]     compile the source in PATH instead
//   asm_compile_steps CALLS macros           compile nested_macro_calls(CALLS) instead
//   asm_compile_steps AFTER include [CALLS]  compile included_calls: an INCLUDE of
//                                            CALLS (5000) macro calls, then AFTER lines
// The first compile's processor time (user + sys) and the process's peak
// memory (resident) are printed too. With ZX_ASM_KEEP=DIR in the
// environment, the files the first compile wrote (program, listing, symbol
// file) are copied into DIR, for a comparison of two builds' outputs.
// scripts/bench.sh runs both for 1k, 10k, 30k and 100k lines beside nasm.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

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

// The process's peak resident memory so far (MB).
double peak_memory_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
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

// One compile as the editor runs it: the text handed over to the session,
// slices of 20 ms on the session's clock.
Outcome compile_once(Assembler& a, std::string text, bool settle, const std::filesystem::path& dir) {
  const ProgramFolder folder(dir);
  a.settle_jump_sizes = settle;
  CompileRequest r;
  r.text = std::move(text);
  if (std::filesystem::exists(dir / "calls.inc")) r.source_file = dir / "main.asm";
  CompileSession s(a, folder, std::move(r));
  while (s.run_for(std::chrono::milliseconds(20)) == CompileSession::Result::Running) {
  }
  Outcome o;
  o.passes = s.passes();
  o.first_error = a.report.lstErr.empty() ? std::string() : a.report.lstErr.front();
  o.bytes = a.output_count();
  return o;
}

// A second compile on the same assembler (not counted).
Outcome again(Assembler& a, const std::string& text, bool settle, const std::filesystem::path& dir) {
  return run_compile(a, text, settle, dir);
}

}  // namespace zx::bench

namespace {
// With ZX_ASM_KEEP=DIR: the files the compile wrote, copied into DIR.
void keep_outputs(const std::filesystem::path& dir) {
  const char* keep = std::getenv("ZX_ASM_KEEP");
  if (keep == nullptr || *keep == 0) return;
  std::error_code ec;
  std::filesystem::create_directories(keep, ec);
  for (const auto& e : std::filesystem::directory_iterator(dir / "output", ec))
    std::filesystem::copy_file(e.path(), std::filesystem::path(keep) / e.path().filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
}
}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::string mode = argc > 2 ? argv[2] : "settle";
  if (mode == "nasm") {
    std::fputs(zx::asm_sources::student_program(lines, 1, true).c_str(), stdout);
    return 0;
  }
  if (mode == "forms" && argc > 3 && std::string(argv[3]) == "nasm") {
    std::fputs(zx::asm_sources::instruction_forms(lines, true).c_str(), stdout);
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
  } else if (mode == "forms") {
    text = zx::asm_sources::instruction_forms(lines, false);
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
  const int how_at = mode == "file" ? 4 : 3;  // after the file's path
  const std::string how = argc > how_at ? argv[how_at] : "";
  a.slice_stages = how != "whole";
  const bool settle = mode != "plain";
  if (how == "once") {
    const double cpu0 = zx::bench::processor_time();
    const zx::bench::Outcome o = zx::bench::compile_once(a, std::move(text), settle, dir);
    const double cpu = zx::bench::processor_time() - cpu0;
    keep_outputs(dir);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (std::getenv("ZX_ASM_KEEP") != nullptr)
      for (const std::string& status : a.report.lstStatus) std::printf("status: %s\n", status.c_str());
    std::printf("%d lines: %d passes, %d bytes, compile processor time %.1f ms, peak memory %.1f MB%s%s\n", lines,
                o.passes, o.bytes, cpu * 1000, zx::bench::peak_memory_mb(), o.first_error.empty() ? "" : ", first error: ",
                o.first_error.c_str());
    return o.first_error.empty() ? 0 : 1;
  }
  const double cpu0 = zx::bench::processor_time();
  const zx::bench::Outcome o = zx::bench::compile_program(a, text, settle, dir);
  const double compile_cpu = zx::bench::processor_time() - cpu0;
  const double compile_peak = zx::bench::peak_memory_mb();
  keep_outputs(dir);
  // Outside callgrind's count: the second compile takes the first one's lines and tables apart.
  const zx::bench::Outcome again = zx::bench::again(a, text, settle, dir);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::printf("%d lines: compile processor time %.1f ms, peak memory %.1f MB\n", lines, compile_cpu * 1000,
              compile_peak);
  std::printf(
      "%d lines: %d passes, %d bytes, longest step %.1f ms, %s; processor time %.1f ms, %s (compiled again: %.1f ms, "
      "%s; %.1f ms, %s)%s%s\n",
      lines, o.passes, o.bytes, o.longest_step * 1000, o.longest_stage, o.longest_cpu * 1000, o.longest_cpu_stage,
      again.longest_step * 1000, again.longest_stage, again.longest_cpu * 1000, again.longest_cpu_stage,
      o.first_error.empty() ? "" : ", first error: ", o.first_error.c_str());
  return o.first_error.empty() ? 0 : 1;
}
