// Handlers of the instruction families, indexed by first opcode byte. The executor frame handles
// prefixes, HLT, WAIT, LOCK, the FPU escapes, the flag instructions and unknown bytes itself and
// hands every other first byte to this table; a null entry is an unrecognised opcode.
#pragma once

#include <array>

#include "cpu/executor.h"

namespace zx {

using OpHandler = void (*)(Machine&, StepContext&);
// A whole step (handler and common exit) for the first byte it is given.
using StepHandler = void (*)(Machine&, uint8_t first);

const std::array<OpHandler, 256>& familyHandlers();

namespace detail {
// What doStep calls for each first byte: the step of the family handler, of the frame's own
// opcodes, or of the unrecognised-opcode path for every gap, so a step makes one indexed jump.
extern const std::array<StepHandler, 256> g_stepHandlers;
}  // namespace detail

}  // namespace zx
