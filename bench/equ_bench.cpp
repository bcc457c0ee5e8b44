// Preprocessing speed: a source of N equates and N lines that use them, through
// splitting, the equate table and the line preprocessor. Equate substitution
// looks names up by index, so the time grows with the lines, not with
// lines x equates: doubling N should roughly double the time per run.
#include <benchmark/benchmark.h>

#include <string>

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "assembler/preprocess.h"
#include "assembler/source_split.h"

namespace {

std::string equate_source(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "e" + std::to_string(i) + " EQU " + std::to_string(i) + "*2\r\n";
  for (int i = 0; i < n; ++i) {
    const int j = (i * 7919) % n;
    s += "mov ax, e" + std::to_string(j) + " + e" + std::to_string((j + 1) % n) + "\r\n";
  }
  return s;
}

void BM_PreprocessEquates(benchmark::State& state) {
  const std::string source = equate_source(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zx::Assembler a;
    a.reset_for_compile();
    a.bCOMPILING = true;
    zx::split_source_lines(a, source);
    zx::expand_INCLUDE_and_MODEL(a, {});
    zx::build_EQU_Table(a, a.location_label_count);
    zx::precompile_source(a);
    benchmark::DoNotOptimize(a.lst_Precompiled.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreprocessEquates)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
