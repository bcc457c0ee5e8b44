// Emulated instructions per second (items/s) of the three workloads of workloads.h, each with
// step-back recording off and on.
#include <benchmark/benchmark.h>

#include <optional>

#include "workloads.h"

namespace {

using namespace zx::bench;

constexpr long kSteps = 10000;

void run(benchmark::State& state, Workload w, bool recording) {
  zx::Machine m;
  std::optional<Recording> recorder;
  if (recording) recorder.emplace(m);
  load(m, w);
  for (auto _ : state) runSteps(m, recorder ? &*recorder : nullptr, kSteps);
  benchmark::DoNotOptimize(m.get_AX());
  state.SetItemsProcessed(state.iterations() * kSteps);
}

BENCHMARK_CAPTURE(run, integer/recording_off, Workload::Integer, false);
BENCHMARK_CAPTURE(run, integer/recording_on, Workload::Integer, true);
BENCHMARK_CAPTURE(run, string/recording_off, Workload::String, false);
BENCHMARK_CAPTURE(run, string/recording_on, Workload::String, true);
BENCHMARK_CAPTURE(run, muldiv/recording_off, Workload::MulDiv, false);
BENCHMARK_CAPTURE(run, muldiv/recording_on, Workload::MulDiv, true);

}  // namespace
