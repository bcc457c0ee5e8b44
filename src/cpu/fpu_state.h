// The FPU state: the machine's 94-byte FPU_STATE image (16-bit FSAVE layout, see
// platform/fpu/fennolit.h), its initialisation and the FWAIT step.
//
//   bFPU_INITIALIZED   false at start-up; the first escape instruction or FWAIT initialises
//                      the state and sets it; nothing clears it during a run.
//   processor reset    initialises the state again only while the FPU window is loaded and
//                      bFPU_INITIALIZED is set (Reset_CPU_State).
#pragma once

#include "cpu/machine.h"

namespace zx {

// Puts FPU_STATE into its initial state: control word 037Fh, status word 0, every register
// empty, all other bytes 0. Runs to its end without letting any window event in.
void INIT_FPU(Machine& m);

// The same for callers outside the processor (the FPU window).
inline void INIT_FPU_PUB(Machine& m) { INIT_FPU(m); }

// The FWAIT step: initialises the FPU state on its first use; otherwise nothing.
void INIT_FPU_ONCE(Machine& m);

}  // namespace zx
