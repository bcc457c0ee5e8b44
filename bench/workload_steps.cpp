// workload_steps WORKLOAD RECORDING STEPS: runs STEPS steps of one workload of workloads.h
// (integer, string or muldiv; recording off or on) and prints what it ran, for a profiler:
//   valgrind --tool=callgrind --toggle-collect='zx::bench::runSteps*'
//            build-bench/bench/workload_steps integer off 1000000
// The instructions counted, divided by STEPS, are the host instructions per emulated instruction;
// it also prints how many of the steps were string elements (MOVS ... SCAS without their prefix
// steps).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "workloads.h"

int main(int argc, char** argv) {
  using namespace zx::bench;
  if (argc != 4) {
    std::fprintf(stderr, "usage: workload_steps integer|string|muldiv off|on STEPS\n");
    return 2;
  }
  Workload w;
  if (!std::strcmp(argv[1], "integer")) w = Workload::Integer;
  else if (!std::strcmp(argv[1], "string")) w = Workload::String;
  else if (!std::strcmp(argv[1], "muldiv")) w = Workload::MulDiv;
  else return 2;
  const bool recording = !std::strcmp(argv[2], "on");
  const long n = std::atol(argv[3]);
  zx::Machine m;
  std::optional<Recording> recorder;
  if (recording) recorder.emplace(m);
  load(m, w);
  runSteps(m, recorder ? &*recorder : nullptr, n);
  // The string elements among those steps, counted on a second machine outside the measured loop.
  long elements = 0;
  {
    zx::Machine c;
    load(c, w);
    for (long i = 0; i < n; ++i) {
      const uint8_t first = c.MEMORY[zx::Machine::linear(c.CS, c.IP)];
      const bool repeatEnds = (c.bREP_PREFIX || c.bREPNE_PREFIX) && c.get_CX() == 0;
      if (first >= 0xA4 && first <= 0xAF && !repeatEnds) ++elements;
      zx::doStep(c);
    }
  }
  std::printf("%s, recording %s: %ld steps, %ld string elements, CS:IP=%04X:%04X AX=%04X CX=%04X\n", name(w),
              recording ? "on" : "off", n, elements, static_cast<unsigned>(static_cast<uint16_t>(m.CS)), static_cast<unsigned>(static_cast<uint16_t>(m.IP)),
              static_cast<unsigned>(static_cast<uint16_t>(m.get_AX())),
              static_cast<unsigned>(static_cast<uint16_t>(m.get_CX())));
  return 0;
}
