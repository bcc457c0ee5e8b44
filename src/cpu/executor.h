// The instruction executor: one call of doStep executes one instruction (a prefix is a step of
// its own) at CS:IP.
//
// The frame and its handlers share these rules:
// - On entry to a handler m.curByte holds the linear address of the opcode byte and
//   ctx.tbFIRST its value. An operand byte is fetched by first adding 1 to curByte, then
//   reading there. A handler that ends through the common exit leaves curByte on the last byte
//   of its instruction; IP then becomes the offset of the byte after it (wrapping at 64K; the
//   fetch itself does not wrap: an instruction crossing offset FFFFh continues at the next
//   linear address).
// - A relative transfer sets ctx.ipAdjust (added at the common exit) instead of changing IP;
//   JMP short and near also set ctx.resync, which rebuilds the disassembly pane at the new
//   CS:IP after the exit.
// - A handler that loads CS and IP itself calls disassemble_at_CS_IP and sets ctx.endedEarly:
//   the common exit is skipped.
// - The frame executes itself: the segment-override prefixes 26h 2Eh 36h 3Eh, LOCK (F0h), HLT
//   (F4h), WAIT (9Bh), CMC CLC STC CLI STI SAHF LAHF, the escapes D8h..DFh (through
//   do_instruction_D8_DF) and the bytes no 8086/80186 instruction starts with (62h..67h, D6h,
//   F1h). Every other first byte goes to familyHandlers() (op_table.h); a null entry is an
//   unrecognised opcode. A step makes one indexed call through a table that holds both.
// - 0Fh: the frame moves curByte onto the second byte; when that byte is 80h..8Fh it calls the
//   family entry for 0Fh (which reads the byte at curByte, walks on over the displacement and
//   sets ctx.ipAdjust); any other second byte is an unrecognised opcode named by that byte.
// - Each step starts with bSTOP_EVERYTHING, bSTD_DEVICE_HANDLE and bSTD_DEVICE_WRITTEN false.
//   bWAITING_FOR_INPUT belongs to the keyboard waits, which set it when a wait begins and clear
//   it when the wait ends or is cancelled. While it is set after the instruction's work, or a
//   stop was requested meanwhile, the common exit leaves IP unchanged, so the next step runs the
//   instruction again.
// - An exception that escapes a handler is reported as "error on single step: " + its text in
//   lower case, the run stops, and the step ends as it would have (through the common exit
//   unless ctx.endedEarly was set).
#pragma once

#include <cstdint>

#include "cpu/machine.h"

namespace zx {

// State of one step, shared by the executor frame and the instruction handlers.
struct StepContext {
  uint8_t tbFIRST = 0;         // first opcode byte
  bool resync = false;         // rebuild the disassembly pane at the new CS:IP
  bool jumpCondition = false;  // result of a conditional jump's test
  bool endedEarly = false;     // the handler loaded CS:IP itself: skip the common exit
  int16_t ipAdjust = 0;        // added to IP at the common exit (relative transfers, repeats)
};

// Executes one instruction. Allocates nothing and formats no text on the normal path.
void doStep(Machine& m);

// The unrecognised-opcode path: reports the byte at curByte ("unknown opcode skipped: XX",
// "not 8086 instruction - not supported yet.") and stops a run; the common exit then moves IP
// past that byte.
void unknownOpcode(Machine& m, StepContext& ctx);

// Rebuilds the disassembly pane at CS:IP and marks that line (transfers that load CS:IP).
void disassemble_at_CS_IP(Machine& m);

// Processor reset: ends a pending keyboard wait (bWAITING_FOR_INPUT false, cancelInputWait),
// registers (CS = 0050h, the rest 0), prefixes, flags (FLAGS = 0202h), and
// through the hooks the hardware-interrupt label, the step-back history, the disassembly pane,
// the DOS drives and memory blocks; bERROR_REPORTED false, lMEM_FIRST_ADR 500h, byteBREAK_FLAG
// BREAK_FLAG_DEFAULT, the memory-list selection 0, and the FPU state again while the FPU window is loaded and
// the FPU has been used. Keeps memory, the ALU, the run state, curByte and the override name.
void Reset_CPU_State(Machine& m);

}  // namespace zx
