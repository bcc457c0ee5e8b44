#include "cpu/alu.h"

namespace zx {

void alu_detail::tell_window(Machine& m) noexcept {
  try {
    m.hooks->aluChanged(m);
  } catch (...) {
  }
}

using alu_detail::even_parity;
using alu_detail::set_C;
using alu_detail::touched;
using alu_detail::write_arith_flags;

namespace {

template <int W>
void adc(Machine& m, unsigned d, unsigned s) {
  constexpr unsigned MASK = (1u << W) - 1;
  d &= MASK;
  s &= MASK;
  const unsigned cin = m.flag(CF) ? 1u : 0u;
  const unsigned r = d + s + cin;
  set_C<W>(m, r);
  write_arith_flags<W>(m, r & MASK, d ^ s ^ r, (r >> W) & 1u);
  touched(m);
}

template <int W>
void sbb(Machine& m, unsigned d, unsigned s) {
  constexpr unsigned MASK = (1u << W) - 1;
  d &= MASK;
  s &= MASK;
  const unsigned bin = m.flag(CF) ? 1u : 0u;
  const unsigned r = (d - s - bin) & MASK;
  set_C<W>(m, r);
  write_arith_flags<W>(m, r, d ^ s ^ r, d < s + bin ? 1u : 0u);
  touched(m);
}

template <int W>
void set_PZS_flags(Machine& m, unsigned r) {
  constexpr unsigned MASK = (1u << W) - 1;
  m.setFlag(PF, even_parity(r));
  m.setFlag(ZF, (r & MASK) == 0 ? 1 : 0);
  m.setFlag(SF, static_cast<int>((r >> (W - 1)) & 1u));
}

// Writes the result of a shift of width W into A and C (their other bits unchanged).
template <int W>
void set_A_and_C(Machine& m, unsigned r) {
  set_C<W>(m, r);
  if constexpr (W == 8) {
    m.alu.A = static_cast<uint16_t>((m.alu.A & 0xFF00u) | (r & 0xFFu));
  } else {
    m.alu.A = static_cast<uint16_t>(r);
  }
}

// n one-bit left steps of the operand in A, done at once.
template <int W>
void shift_left(Machine& m, uint8_t bCounter, int16_t& mode) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned v = m.alu.A & MASK;
  const unsigned n = bCounter & 0x1Fu;
  if (n == 0) {
    set_C<W>(m, v);
    touched(m);
    return;
  }
  unsigned r, cf;
  if (mode == BIT_ROTATE) {
    const unsigned k = n % W;
    r = ((v << k) | (v >> (W - k))) & MASK;
    cf = r & 1u;
  } else if (mode == BIT_THROUGH_CARRY) {
    // A W + 1 bit rotation of CF:operand.
    constexpr unsigned MASK1 = (1u << (W + 1)) - 1;
    const unsigned x = ((m.flag(CF) ? 1u : 0u) << W) | v;
    const unsigned k = n % (W + 1);
    const unsigned y = ((x << k) | (x >> (W + 1 - k))) & MASK1;
    r = y & MASK;
    cf = y >> W;
  } else {
    const uint64_t fill = mode != 0 ? ((uint64_t{1} << n) - 1) : 0;
    const uint64_t x = (uint64_t{v} << n) | fill;
    r = static_cast<unsigned>(x) & MASK;
    cf = static_cast<unsigned>(x >> W) & 1u;
  }
  m.setFlag(CF, static_cast<int>(cf));
  set_A_and_C<W>(m, r);
  m.setFlag(OF, cf != ((r >> (W - 1)) & 1u) ? 1 : 0);
  if (mode >= 0) set_PZS_flags<W>(m, r);
  touched(m);
}

// n one-bit right steps of the operand in A, done at once.
template <int W>
void shift_right(Machine& m, uint8_t bCounter, int16_t& mode) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned v = m.alu.A & MASK;
  const unsigned n = bCounter & 0x1Fu;
  if (n == 0) {
    set_C<W>(m, v);
    touched(m);
    return;
  }
  // An arithmetic right step inserts the operand's sign bit; from then on it is a literal.
  if (mode == BIT_SIGN) mode = static_cast<int16_t>((v >> (W - 1)) & 1u);
  unsigned r, cf;
  if (mode == BIT_ROTATE) {
    const unsigned k = n % W;
    r = ((v >> k) | (v << (W - k))) & MASK;
    cf = (r >> (W - 1)) & 1u;
  } else if (mode == BIT_THROUGH_CARRY) {
    constexpr unsigned MASK1 = (1u << (W + 1)) - 1;
    const unsigned x = ((m.flag(CF) ? 1u : 0u) << W) | v;
    const unsigned k = n % (W + 1);
    const unsigned y = ((x >> k) | (x << (W + 1 - k))) & MASK1;
    r = y & MASK;
    cf = y >> W;
  } else {
    const uint64_t x = uint64_t{v} | (mode != 0 ? (~uint64_t{0} << W) : 0);
    r = static_cast<unsigned>(x >> n) & MASK;
    cf = static_cast<unsigned>(x >> (n - 1)) & 1u;
  }
  m.setFlag(CF, static_cast<int>(cf));
  set_A_and_C<W>(m, r);
  if (n == 1) m.setFlag(OF, static_cast<int>(((r >> (W - 1)) ^ (r >> (W - 2))) & 1u));
  if (mode >= 0) set_PZS_flags<W>(m, r);
  touched(m);
}

}  // namespace

void adc_BYTES(Machine& m, uint8_t d, uint8_t s) {
  m.alu.bSET_FLAGS = true;
  LOAD_A_lb(m, d);
  LOAD_B_lb(m, s);
  adc<8>(m, d, s);
}
void adc_WORDS(Machine& m, int16_t d, int16_t s) {
  m.alu.bSET_FLAGS = true;
  LOAD_A(m, d);
  LOAD_B(m, s);
  adc<16>(m, static_cast<uint16_t>(d), static_cast<uint16_t>(s));
}
void sbb_BYTES(Machine& m, uint8_t d, uint8_t s) {
  m.alu.bSET_FLAGS = true;
  LOAD_A_lb(m, d);
  LOAD_B_lb(m, s);
  sbb<8>(m, d, s);
}
void sbb_WORDS(Machine& m, int16_t d, int16_t s) {
  m.alu.bSET_FLAGS = true;
  LOAD_A(m, d);
  LOAD_B(m, s);
  sbb<16>(m, static_cast<uint16_t>(d), static_cast<uint16_t>(s));
}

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

void SHL_BYTE(Machine& m, uint8_t bBYTE, uint8_t bCounter, int16_t& iBitToAdd) {
  LOAD_A_lb(m, bBYTE);
  shift_left<8>(m, bCounter, iBitToAdd);
}
void SHR_BYTE(Machine& m, uint8_t bBYTE, uint8_t bCounter, int16_t& iBitToAdd) {
  LOAD_A_lb(m, bBYTE);
  shift_right<8>(m, bCounter, iBitToAdd);
}
void SHL_WORD(Machine& m, int16_t iWORD, uint8_t bCounter, int16_t& iBitToAdd) {
  LOAD_A(m, iWORD);
  shift_left<16>(m, bCounter, iBitToAdd);
}
void SHR_WORD(Machine& m, int16_t iWORD, uint8_t bCounter, int16_t& iBitToAdd) {
  LOAD_A(m, iWORD);
  shift_right<16>(m, bCounter, iBitToAdd);
}

}  // namespace zx
