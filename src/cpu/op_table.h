// Handlers of the instruction families, indexed by first opcode byte. The executor frame handles
// prefixes, HLT, WAIT, LOCK, the FPU escapes, the flag instructions and unknown bytes itself and
// hands every other first byte to this table; a null entry is an unrecognised opcode.
#pragma once

#include <array>

#include "cpu/executor.h"

namespace zx {

using OpHandler = void (*)(Machine&, StepContext&);

const std::array<OpHandler, 256>& familyHandlers();

namespace detail {
// What doStep calls for each first byte: the family table with the frame's own opcodes filled in
// and every gap pointing at the unrecognised-opcode path, so a step makes one indexed call.
extern const std::array<OpHandler, 256> g_stepHandlers;
}  // namespace detail

}  // namespace zx
