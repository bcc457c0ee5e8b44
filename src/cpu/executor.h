// The instruction executor: one call of doStep executes one instruction (a prefix is a step of
// its own) at CS:IP.
#pragma once

#include <cstdint>

#include "cpu/machine.h"

namespace zx {

// State of one step, shared by the executor frame and the instruction handlers.
struct StepContext {
  uint8_t tbFIRST = 0;         // first opcode byte
  int16_t ipAdjust = 0;        // added to IP at the common exit (relative transfers, repeats)
  bool resync = false;         // rebuild the disassembly pane at the new CS:IP
  bool jumpCondition = false;  // result of a conditional jump's test
  bool endedEarly = false;     // the handler loaded CS:IP itself: skip the common exit
};

void doStep(Machine& m);

// The unrecognised-opcode path: reports the byte at curByte and stops a run; the common exit
// then moves IP past that byte.
void unknownOpcode(Machine& m, StepContext& ctx);

// Rebuilds the disassembly pane at CS:IP and marks that line (transfers that load CS:IP).
void disassemble_at_CS_IP(Machine& m);

void Reset_CPU_State(Machine& m);

}  // namespace zx
