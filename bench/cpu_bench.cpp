// Instructions per second through doStep on a loop program that mixes ALU, MOV, memory, stack,
// string and jump instructions, with no views attached: once with step-back recording off and
// once with a recording hooks object that logs every written byte as the history does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cpu/executor.h"
#include "cpu/machine.h"

namespace {

using zx::Machine;

// The loop (CS = 1000h, IP = 0):
//   start: mov cx, 100
//   again: mov ax, [si]        add ax, bx          xor dx, ax          inc bx
//          mov [di+4], ax      push ax             pop dx              cmp al, 40h
//          adc bp, 3           shl dx, 1           lodsb               stosb
//          and si, 00FFh       and di, 00FFh       movsb               jz skip
//          sub word [bx+si], 1
//   skip:  loop again
//          jmp start
const std::vector<uint8_t> kProgram = {
    0xB9, 0x64, 0x00,        // mov cx, 100
    0x8B, 0x04,              // again: mov ax, [si]
    0x01, 0xD8,              // add ax, bx
    0x31, 0xC2,              // xor dx, ax
    0x43,                    // inc bx
    0x89, 0x45, 0x04,        // mov [di+4], ax
    0x50,                    // push ax
    0x5A,                    // pop dx
    0x3C, 0x40,              // cmp al, 40h
    0x83, 0xD5, 0x03,        // adc bp, 3
    0xD1, 0xE2,              // shl dx, 1
    0xAC,                    // lodsb
    0xAA,                    // stosb
    0x81, 0xE6, 0xFF, 0x00,  // and si, 00FFh
    0x81, 0xE7, 0xFF, 0x00,  // and di, 00FFh
    0xA4,                    // movsb
    0x74, 0x03,              // jz skip
    0x83, 0x28, 0x01,        // sub word [bx+si], 1
    0xE2, 0xDB,              // skip: loop again
    0xEB, 0xD6,              // jmp start
};

void setUp(Machine& m) {
  m.mCLEAR_RAM();
  for (zx::Flag f : {zx::CF, zx::ZF, zx::SF, zx::OF, zx::PF, zx::AF, zx::IF_, zx::DF}) m.setFlag(f, 0);
  m.CS = 0x1000;
  m.IP = 0;
  m.DS = 0x2000;
  m.ES = 0x3000;
  m.SS = 0x4000;
  m.SP = static_cast<int16_t>(0xFFFE);
  const int32_t base = Machine::linear(m.CS, 0);
  for (size_t i = 0; i < kProgram.size(); ++i) m.MEMORY[base + static_cast<int32_t>(i)] = kProgram[i];
}

// Logs (address, old byte) of every write into the current record, as the step-back history
// does, and starts a new record per step.
class RecordingHooks : public zx::MachineHooks {
 public:
  struct Entry {
    int32_t address;
    uint8_t old;
  };
  std::vector<Entry> record;
  RecordingHooks() { record.reserve(4000); }
  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine& m, int32_t address) override {
    if (address >= 0 && record.size() < 4000) record.push_back({address, m.mREAD_BYTE(address)});
  }
};

constexpr int kStepsPerIteration = 1000;

void BM_doStep(benchmark::State& state) {
  Machine m;
  setUp(m);
  for (auto _ : state) {
    for (int i = 0; i < kStepsPerIteration; ++i) zx::doStep(m);
  }
  benchmark::DoNotOptimize(m.get_AX());
  state.SetItemsProcessed(state.iterations() * kStepsPerIteration);
}
BENCHMARK(BM_doStep);

void BM_doStep_StepBackRecording(benchmark::State& state) {
  Machine m;
  RecordingHooks hooks;
  m.setHooks(&hooks);
  setUp(m);
  m.bSTEP_BACK_ENABLED = true;
  m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
  for (auto _ : state) {
    for (int i = 0; i < kStepsPerIteration; ++i) {
      hooks.record.clear();  // a new record per step
      zx::doStep(m);
    }
  }
  benchmark::DoNotOptimize(hooks.record.data());
  state.SetItemsProcessed(state.iterations() * kStepsPerIteration);
}
BENCHMARK(BM_doStep_StepBackRecording);

}  // namespace
