#include "cpu/alu.h"

namespace zx {

void alu_detail::tell_window(Machine& m) noexcept {
  try {
    m.hooks->aluChanged(m);
  } catch (...) {
  }
}

using alu_detail::touched;

void shiftL_WORD(Machine& m, int16_t wrd, int16_t bitsToShift) {
  m.alu.bSET_FLAGS = false;
  LOAD_A(m, wrd);
  const int n = bitsToShift < 0 ? 0 : bitsToShift;
  m.alu.C = n >= 16 ? 0 : static_cast<uint16_t>(static_cast<unsigned>(m.alu.A) << n);
  touched(m);
}

void setALU_STATE(Machine& m, int16_t iABC, int32_t lValue) {
  if (!m.bALU_WINDOW_VISIBLE) return;
  // Cell i takes bit i of the value; only 0..65535 (what returnALU_STATE gives) is meaningful.
  const uint16_t v = static_cast<uint16_t>(lValue);
  switch (iABC) {
    case 1: m.alu.A = v; break;
    case 2: m.alu.B = v; break;
    case 3: m.alu.C = v; break;
    default: break;
  }
}

}  // namespace zx
