// The escape opcodes D8h..DFh, carried out on the machine's 94-byte FPU image by the
// floating-point library (platform/fpu/fennolit.h).
#pragma once

#include <cstdint>

#include "cpu/fpu_state.h"
#include "cpu/machine.h"

namespace zx {

// Executes the escape instruction whose first byte tbFIRST is at curByte; leaves curByte on
// its last byte. Initialises the FPU state first when it never was, hands the state as it was
// before the instruction to the step-back history (set_StepBack_for_FPU), moves a memory
// operand between emulated memory and the library's buffers byte by byte, and for FNSTSW AX
// (DF E0) puts the status word into AX. No CPU flag or other register changes.
void do_instruction_D8_DF(Machine& m, uint8_t tbFIRST, int32_t& curByte);

}  // namespace zx
