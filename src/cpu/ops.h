// Entry points of the instruction families that other parts of the processor (and the services'
// hardware-interrupt entry) call directly. The executor reaches every family through
// familyHandlers() (op_table.h).
#pragma once

#include <cstdint>

#include "cpu/executor.h"
#include "cpu/machine.h"

namespace zx {

// The interrupt path: number v, m.curByte on the last byte of the causing instruction. Reads the
// vector, pushes FLAGS, CS and the offset after the instruction, clears IF, loads CS:IP, re-syncs
// the disassembly pane and ends the step (ctx.endedEarly).
void interrupt_path(Machine& m, StepContext& ctx, uint8_t v);

// 0Fh 80h..8Fh cw: m.curByte on the second byte b at the call, on the last byte at return.
// Returns the displacement when the condition of b - 10h holds, else 0.
int16_t do_instruction_0F(Machine& m, uint8_t b);

// The condition of the short conditional jump 70h..7Fh.
bool jump_condition(const Machine& m, uint8_t opcode);

// The 80186 forms (m.curByte on the opcode at the call, on the instruction's last byte at return).
// C0h, C1h, 69h, 6Bh and 6Ch..6Fh end silently at a failure, leaving curByte where they stopped.
void do_instruction_C0(Machine& m);
void do_instruction_C1(Machine& m);
void do_instruction_C8(Machine& m);
void do_instruction_C9(Machine& m);
void do_instruction_69(Machine& m);
void do_instruction_6B(Machine& m);
void do_instruction_6C(Machine& m, StepContext& ctx);
void do_instruction_6D(Machine& m, StepContext& ctx);
void do_instruction_6E(Machine& m, StepContext& ctx);
void do_instruction_6F(Machine& m, StepContext& ctx);

// String-instruction helpers.
void step_SI(Machine& m, int16_t n);
void step_DI(Machine& m, int16_t n);
void decrement_CX(Machine& m);
// How many bytes before the opcode at linear address `opcode` its repeat prefix lies, passing
// over any number of segment-override and LOCK prefixes; 0 when none precedes it, -1 when the
// opcode lies at linear 0.
int32_t repeat_prefix_distance(const Machine& m, int32_t opcode);
// The IP adjustment for a repetition that goes on (back to the repeat prefix), or 0 after
// clearing the repeat flags and the override when no repeat prefix precedes the opcode.
int16_t step_BACK_to_prefix(Machine& m);

// Port transfers through the port file (m.sPORT_FILE).
void port_IN_AL(Machine& m, int32_t port);
void port_IN_AX(Machine& m, int32_t port);
void port_OUT_AL(Machine& m, int32_t port);
void port_OUT_AX(Machine& m, int32_t port);

}  // namespace zx
