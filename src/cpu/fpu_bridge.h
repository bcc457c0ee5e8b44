// The escape opcodes D8h..DFh, carried out on the machine's 94-byte FPU image.
#pragma once

#include <cstdint>

#include "cpu/machine.h"

namespace zx {

// Executes the escape instruction whose first byte is at curByte; leaves curByte on its last byte.
void do_instruction_D8_DF(Machine& m, uint8_t tbFIRST, int32_t& curByte);

// Puts FPU_STATE into its initial state.
void INIT_FPU(Machine& m);

// The FWAIT step: initialises the FPU state on its first use.
void INIT_FPU_ONCE(Machine& m);

}  // namespace zx
