// The FPU window's text: the 14 environment bytes and the eight 10-byte registers of the FPU
// image, each group highest byte first.
#pragma once

#include <array>
#include <string>

#include "cpu/machine.h"

namespace zx::tools {

// The 11 lines: " control register:", the environment (" XX" x 14 then two blanks),
// " FPU registers:", and ST0..ST7 (" XX" x 10 then one blank).
std::array<std::string, 11> fpuLines(const Machine& m);

}  // namespace zx::tools
