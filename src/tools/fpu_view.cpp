/*
 * Formats the FPU image as hexadecimal text lines, each group printed from its highest byte down.
 */
#include "tools/fpu_view.h"

#include "tools/tool_text.h"

namespace zx::tools {

std::array<std::string, 11> fpuLines(const Machine& m) {
  std::array<std::string, 11> lines;
  lines[0] = " control register:";
  for (int i = 13; i >= 0; --i) lines[1] += " " + byteHEX(m.FPU_STATE[i]);
  lines[1] += "  ";
  lines[2] = " FPU registers:";
  for (int r = 0; r < 8; ++r) {
    std::string& s = lines[3 + r];
    // Register r occupies bytes 14 + 10r to 23 + 10r: ST1 is bytes 24..33, printed from 33 down.
    for (int j = 9; j >= 0; --j) s += " " + byteHEX(m.FPU_STATE[14 + 10 * r + j]);
    s += " ";
  }
  return lines;
}

}  // namespace zx::tools
