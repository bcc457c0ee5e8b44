// The 16-bit FLAGS image of the eight flag cells and its low byte.
//
// FLAGS_WORD layout: bit 0 CF, 1 always 1, 2 PF, 4 AF, 6 ZF, 7 SF, 9 IF, 10 DF, 11 OF; bits 3, 5,
// 8 (no trap flag) and 12..15 always 0, so the packed word is never negative (reset: 0202h,
// all flags set: 0ED7h).
#pragma once

#include <cstdint>

#include "cpu/machine.h"

namespace zx {

// Packs the eight cells. A cell counts only when it holds 1 (a never-written cell, -1, counts 0).
inline int16_t getFLAGS_REGISTER16(const Machine& m) {
  const auto bit = [&](Flag f, int n) { return (m.flags[f] == 1 ? 1 : 0) << n; };
  return static_cast<int16_t>(2 | bit(CF, 0) | bit(PF, 2) | bit(AF, 4) | bit(ZF, 6) | bit(SF, 7) | bit(IF_, 9) |
                              bit(DF, 10) | bit(OF, 11));
}

// The low byte: SF ZF 0 AF 0 PF 1 CF from bit 7 down.
inline uint8_t getFLAGS_REGISTER8(const Machine& m) { return static_cast<uint8_t>(getFLAGS_REGISTER16(m) & 0xFF); }

// Unpacks a word into the cells CF, PF, AF, ZF, SF, IF, DF, OF in this order; every cell is
// written (and its observers told) even when its value does not change.
void setFLAGS_REGISTER(Machine& m, int16_t w);

}  // namespace zx
