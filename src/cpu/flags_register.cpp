/*
 * Unpacks a FLAGS word into the flag cells: each table entry pairs a cell with its bit and writes
 * it through setFlag.
 */
#include "cpu/flags_register.h"

#include "cpu/ea.h"

namespace zx {

void setFLAGS_REGISTER(Machine& m, int16_t w) {
  static constexpr struct {
    Flag f;
    int bit;
  } order[] = {{CF, 0}, {PF, 2}, {AF, 4}, {ZF, 6}, {SF, 7}, {IF_, 9}, {DF, 10}, {OF, 11}};
  for (const auto& e : order)
    m.setFlag(e.f, is_positive(static_cast<int16_t>(w & (1 << e.bit))));
}

}  // namespace zx
