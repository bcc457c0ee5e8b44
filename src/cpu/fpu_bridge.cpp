#include "cpu/fpu_bridge.h"

namespace zx {

void do_instruction_D8_DF(Machine&, uint8_t, int32_t&) {}
void INIT_FPU(Machine&) {}
void INIT_FPU_ONCE(Machine& m) { m.bFPU_INITIALIZED = true; }

}  // namespace zx
