// The arithmetic and logic unit and its shift and rotate unit.
//
// The instructions compute through it: they load the destination into register A and the source
// into B, run one operation, which writes the flag cells, and read the result register C back
// (GET_C_lb, GET_C_hb, GET_C_SIGNED). A, B and C are the machine's m.alu registers, kept as
// 16-bit values whose bits are the cells the ALU window shows. A byte operation touches only the
// low eight bits of A, B and C: the upper bits keep whatever an earlier operation left there, and
// GET_C_hb / GET_C_SIGNED return those stale bits.
//
// Flag policy:
//  - the arithmetic and logic cores write CF, ZF, SF, OF, PF, AF (logic: CF, ZF, SF, PF, OF; AF is
//    left alone) only while m.alu.bSET_FLAGS is true;
//  - the byte operations set bSET_FLAGS true, the word, increment and decrement operations take
//    it from their argument; the value stays for later direct calls of a core;
//  - increment and decrement keep CF whatever bSET_FLAGS is;
//  - PF always looks at the low byte of the result, also for words;
//  - the shift unit ignores bSET_FLAGS and never touches AF.
//
// Everything is computed with integer operations; the ALU window is told (aluChanged) once per
// operation, and only while it is visible. A failing redraw is passed over: the operation and the
// instruction around it go on.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "cpu/machine.h"

namespace zx {

// Bit-insertion modes of the shift unit (see below).
inline constexpr int16_t BIT_ZERO = 0, BIT_SIGN = 5, BIT_ROTATE = -1, BIT_THROUGH_CARRY = -2;

namespace alu_detail {

inline int even_parity(unsigned v) { return (__builtin_popcount(v & 0xFFu) & 1) ? 0 : 1; }

// Stores the low byte of an ALU register, leaving its high byte (the register lies in memory as
// on the little-endian host, which machine.h requires).
inline void set_low(uint16_t& r, uint8_t b) { std::memcpy(&r, &b, 1); }

// Tells the ALU window; a window that fails to redraw is passed over and the operation goes on.
void tell_window(Machine& m) noexcept;

// Every operation has two forms of the same code: QUIET stores the flag cells and registers
// directly (nobody listens to flag writes and the ALU window is hidden), the watched form writes
// each flag through setFlag and tells the ALU window. The public operations pick the watched form
// out of line, so that the quiet one inlines into the instructions without any call.
inline bool watched(const Machine& m) { return m.bFLAGS_OBSERVED | m.bALU_WINDOW_VISIBLE; }

template <bool QUIET>
inline void touched(Machine& m) {
  if constexpr (!QUIET) {
    if (m.bALU_WINDOW_VISIBLE) tell_window(m);
  }
}
inline void touched(Machine& m) { touched<false>(m); }

// The eight flag cells read and written as one 64-bit word (cell f is byte f), for the quiet
// forms, which set several cells at once.
static_assert(sizeof(RegisterFile::flags) == 8);
inline constexpr uint64_t cell(Flag f, uint64_t v) { return v << (8 * f); }
inline uint64_t load_cells(const Machine& m) {
  uint64_t c;
  std::memcpy(&c, m.flags.data(), 8);
  return c;
}
inline void store_cells(Machine& m, uint64_t c) { std::memcpy(m.flags.data(), &c, 8); }
// ZF, SF and PF of each byte result, as cells.
inline constexpr std::array<uint64_t, 256> kZeroSignParity8 = [] {
  std::array<uint64_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned bits = 0;
    for (unsigned v = b; v; v >>= 1) bits += v & 1u;
    t[b] = cell(ZF, b == 0 ? 1 : 0) | cell(SF, b >> 7) | cell(PF, (bits & 1u) ? 0 : 1);
  }
  return t;
}();

template <bool QUIET>
inline void put(Machine& m, Flag f, int v) {
  if constexpr (QUIET) {
    m.flags[f] = static_cast<int8_t>(v);
  } else {
    m.setFlag(f, v);
  }
}

// CF, ZF, SF, PF, AF, OF in the order the adder writes them. x = A ^ B ^ result (the carries or
// borrows into every bit); carry = the carry or borrow out of the top bit.
template <int W, bool QUIET = false>
[[gnu::always_inline]] inline void write_arith_flags(Machine& m, unsigned r, unsigned x, unsigned carry) {
  constexpr unsigned MASK = (1u << W) - 1;
  if (!QUIET && !m.bFLAGS_OBSERVED) {  // nobody listens: plain stores, the same values
    write_arith_flags<W, true>(m, r, x, carry);
    return;
  }
  if constexpr (QUIET && W == 8) {  // the six cells in one store, IF and DF kept
    const uint64_t kept = load_cells(m) & (cell(IF_, 0xFF) | cell(DF, 0xFF));
    // AF is bit 4 of x, OF bit 7 of x ^ (carry << 7): each moved to bit 0 of its cell.
    store_cells(m, kept | carry | kZeroSignParity8[r & MASK] | (uint64_t{x & 0x10u} << (8 * AF - 4)) |
                       (uint64_t{(x ^ (carry << 7)) & 0x80u} << (8 * OF - 7)));
    return;
  }
  put<QUIET>(m, CF, static_cast<int>(carry));
  put<QUIET>(m, ZF, (r & MASK) == 0 ? 1 : 0);
  put<QUIET>(m, SF, static_cast<int>((r >> (W - 1)) & 1u));
  put<QUIET>(m, PF, even_parity(r));
  put<QUIET>(m, AF, static_cast<int>((x >> 4) & 1u));
  put<QUIET>(m, OF, static_cast<int>(((x >> (W - 1)) ^ carry) & 1u));
}

template <int W, bool QUIET = false>
[[gnu::always_inline]] inline void write_logic_flags(Machine& m, unsigned r) {
  constexpr unsigned MASK = (1u << W) - 1;
  if (!QUIET && !m.bFLAGS_OBSERVED) {
    write_logic_flags<W, true>(m, r);
    return;
  }
  if constexpr (QUIET && W == 8) {  // CF, OF 0 and ZF, SF, PF in one store; IF, DF, AF kept
    const uint64_t kept = load_cells(m) & (cell(IF_, 0xFF) | cell(DF, 0xFF) | cell(AF, 0xFF));
    store_cells(m, kept | kZeroSignParity8[r & MASK]);
    return;
  }
  put<QUIET>(m, CF, 0);
  put<QUIET>(m, ZF, (r & MASK) == 0 ? 1 : 0);
  put<QUIET>(m, SF, static_cast<int>((r >> (W - 1)) & 1u));
  put<QUIET>(m, PF, even_parity(r));
  put<QUIET>(m, OF, 0);
}

template <int W>
inline void set_C(Machine& m, unsigned r) {
  if constexpr (W == 8) {
    set_low(m.alu.C, static_cast<uint8_t>(r));
  } else {
    m.alu.C = static_cast<uint16_t>(r);
  }
}

// The cores on A and B as loaded; the forms with values take a and b equal to A and B over the
// width (the caller has just loaded them), so that they need not be read back.
template <int W, bool QUIET = false>
[[gnu::always_inline]] inline void make_add(Machine& m, unsigned a, unsigned b) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned r = a + b;
  set_C<W>(m, r);
  if (m.alu.bSET_FLAGS) write_arith_flags<W, QUIET>(m, r & MASK, a ^ b ^ r, (r >> W) & 1u);
  touched<QUIET>(m);
}
template <int W, bool QUIET = false>
[[gnu::always_inline]] inline void make_add(Machine& m) {
  constexpr unsigned MASK = (1u << W) - 1;
  make_add<W, QUIET>(m, m.alu.A & MASK, m.alu.B & MASK);
}

template <int W, bool QUIET = false>
[[gnu::always_inline]] inline void make_sub(Machine& m, unsigned a, unsigned b) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned r = (a - b) & MASK;
  set_C<W>(m, r);
  if (m.alu.bSET_FLAGS) write_arith_flags<W, QUIET>(m, r, a ^ b ^ r, a < b ? 1u : 0u);
  touched<QUIET>(m);
}
template <int W, bool QUIET = false>
[[gnu::always_inline]] inline void make_sub(Machine& m) {
  constexpr unsigned MASK = (1u << W) - 1;
  make_sub<W, QUIET>(m, m.alu.A & MASK, m.alu.B & MASK);
}

enum class Logic { Or, And, Xor };

template <int W, Logic L, bool QUIET = false>
[[gnu::always_inline]] inline void make_logic(Machine& m, unsigned a, unsigned b) {
  const unsigned r = L == Logic::Or ? (a | b) : L == Logic::And ? (a & b) : (a ^ b);
  set_C<W>(m, r);
  if (m.alu.bSET_FLAGS) write_logic_flags<W, QUIET>(m, r);
  touched<QUIET>(m);
}
template <int W, Logic L, bool QUIET = false>
[[gnu::always_inline]] inline void make_logic(Machine& m) {
  constexpr unsigned MASK = (1u << W) - 1;
  make_logic<W, L, QUIET>(m, m.alu.A & MASK, m.alu.B & MASK);
}

// Add with carry, subtract with borrow: A := d, B := s, C := d + s + CF (d - s - CF).
template <int W, bool QUIET>
[[gnu::always_inline]] inline void adc(Machine& m, unsigned d, unsigned s) {
  constexpr unsigned MASK = (1u << W) - 1;
  d &= MASK;
  s &= MASK;
  const unsigned cin = m.flag(CF) ? 1u : 0u;
  const unsigned r = d + s + cin;
  set_C<W>(m, r);
  write_arith_flags<W, QUIET>(m, r & MASK, d ^ s ^ r, (r >> W) & 1u);
  touched<QUIET>(m);
}

template <int W, bool QUIET>
[[gnu::always_inline]] inline void sbb(Machine& m, unsigned d, unsigned s) {
  constexpr unsigned MASK = (1u << W) - 1;
  d &= MASK;
  s &= MASK;
  const unsigned bin = m.flag(CF) ? 1u : 0u;
  const unsigned r = (d - s - bin) & MASK;
  set_C<W>(m, r);
  write_arith_flags<W, QUIET>(m, r, d ^ s ^ r, d < s + bin ? 1u : 0u);
  touched<QUIET>(m);
}

// The watched form of an operation, kept out of the instructions' code.
template <auto OP, class... A>
[[gnu::noinline, gnu::cold]] void watched_call(Machine& m, A... a) {
  OP(m, a...);
}

// ---- shift unit
template <int W, bool QUIET>
[[gnu::always_inline]] inline void set_PZS_flags(Machine& m, unsigned r) {
  constexpr unsigned MASK = (1u << W) - 1;
  put<QUIET>(m, PF, even_parity(r));
  put<QUIET>(m, ZF, (r & MASK) == 0 ? 1 : 0);
  put<QUIET>(m, SF, static_cast<int>((r >> (W - 1)) & 1u));
}

// Writes the result of a shift of width W into A and C (their other bits unchanged).
template <int W>
inline void set_A_and_C(Machine& m, unsigned r) {
  set_C<W>(m, r);
  if constexpr (W == 8) {
    m.alu.A = static_cast<uint16_t>((m.alu.A & 0xFF00u) | (r & 0xFFu));
  } else {
    m.alu.A = static_cast<uint16_t>(r);
  }
}

// n one-bit left steps of the operand in A, done at once.
template <int W, bool QUIET>
[[gnu::always_inline]] inline void shift_left(Machine& m, uint8_t bCounter, int16_t& mode) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned v = m.alu.A & MASK;
  const unsigned n = bCounter & 0x1Fu;
  if (n == 0) {
    set_C<W>(m, v);
    touched<QUIET>(m);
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
  put<QUIET>(m, CF, static_cast<int>(cf));
  set_A_and_C<W>(m, r);
  put<QUIET>(m, OF, cf != ((r >> (W - 1)) & 1u) ? 1 : 0);
  if (mode >= 0) set_PZS_flags<W, QUIET>(m, r);
  touched<QUIET>(m);
}

// n one-bit right steps of the operand in A, done at once.
template <int W, bool QUIET>
[[gnu::always_inline]] inline void shift_right(Machine& m, uint8_t bCounter, int16_t& mode) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned v = m.alu.A & MASK;
  const unsigned n = bCounter & 0x1Fu;
  if (n == 0) {
    set_C<W>(m, v);
    touched<QUIET>(m);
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
  put<QUIET>(m, CF, static_cast<int>(cf));
  set_A_and_C<W>(m, r);
  if (n == 1) put<QUIET>(m, OF, static_cast<int>(((r >> (W - 1)) ^ (r >> (W - 2))) & 1u));
  if (mode >= 0) set_PZS_flags<W, QUIET>(m, r);
  touched<QUIET>(m);
}

template <int W, bool RIGHT, bool QUIET>
[[gnu::always_inline]] inline void shift_op(Machine& m, uint16_t v, uint8_t count, int16_t* mode) {
  if constexpr (W == 16) {
    m.alu.A = v;
  } else {
    set_low(m.alu.A, static_cast<uint8_t>(v));
  }
  if constexpr (RIGHT) {
    shift_right<W, QUIET>(m, count, *mode);
  } else {
    shift_left<W, QUIET>(m, count, *mode);
  }
}
template <int W, bool RIGHT>
[[gnu::always_inline]] inline void shift_op(Machine& m, uint16_t v, uint8_t count, int16_t& mode) {
  if (watched(m)) [[unlikely]] {
    watched_call<shift_op<W, RIGHT, false>>(m, v, count, &mode);
    return;
  }
  shift_op<W, RIGHT, true>(m, v, count, &mode);
}

}  // namespace alu_detail

// ---- loading the operand registers ----------------------------------------------------------
inline void LOAD_A(Machine& m, int16_t v) { m.alu.A = static_cast<uint16_t>(v); }
inline void LOAD_B(Machine& m, int16_t v) { m.alu.B = static_cast<uint16_t>(v); }
inline void LOAD_A_lb(Machine& m, uint8_t b) { m.alu.A = static_cast<uint16_t>((m.alu.A & 0xFF00u) | b); }
inline void LOAD_B_lb(Machine& m, uint8_t b) { m.alu.B = static_cast<uint16_t>((m.alu.B & 0xFF00u) | b); }
inline void LOAD_A_hb(Machine& m, uint8_t b) {
  m.alu.A = static_cast<uint16_t>((m.alu.A & 0x00FFu) | (static_cast<unsigned>(b) << 8));
}

// ---- reading the result -----------------------------------------------------------------------
inline int32_t GET_C(const Machine& m) { return m.alu.C; }
inline int16_t GET_C_SIGNED(const Machine& m) { return static_cast<int16_t>(m.alu.C); }
inline uint8_t GET_C_lb(const Machine& m) { return static_cast<uint8_t>(m.alu.C); }
inline uint8_t GET_C_hb(const Machine& m) { return static_cast<uint8_t>(m.alu.C >> 8); }

// ---- cores (run on A and B as loaded; flags by bSET_FLAGS) ---------------------------------
inline void MAKE_add_WORDS(Machine& m) { alu_detail::make_add<16>(m); }
inline void MAKE_add_BYTES(Machine& m) { alu_detail::make_add<8>(m); }
inline void MAKE_sub_WORDS(Machine& m) { alu_detail::make_sub<16>(m); }
inline void MAKE_sub_BYTES(Machine& m) { alu_detail::make_sub<8>(m); }
inline void MAKE_or_WORDS(Machine& m) { alu_detail::make_logic<16, alu_detail::Logic::Or>(m); }
inline void MAKE_and_WORDS(Machine& m) { alu_detail::make_logic<16, alu_detail::Logic::And>(m); }
inline void MAKE_xor_WORDS(Machine& m) { alu_detail::make_logic<16, alu_detail::Logic::Xor>(m); }
inline void MAKE_or_BYTES(Machine& m) { alu_detail::make_logic<8, alu_detail::Logic::Or>(m); }
inline void MAKE_and_BYTES(Machine& m) { alu_detail::make_logic<8, alu_detail::Logic::And>(m); }
inline void MAKE_xor_BYTES(Machine& m) { alu_detail::make_logic<8, alu_detail::Logic::Xor>(m); }

// ---- public operations -------------------------------------------------------------------------
namespace alu_detail {
template <int W, int KIND, bool QUIET>  // KIND: 0 add, 1 sub, 2 or, 3 and, 4 xor
[[gnu::always_inline]] inline void run_core(Machine& m, unsigned a, unsigned b) {
  if constexpr (KIND == 0) make_add<W, QUIET>(m, a, b);
  else if constexpr (KIND == 1) make_sub<W, QUIET>(m, a, b);
  else if constexpr (KIND == 2) make_logic<W, Logic::Or, QUIET>(m, a, b);
  else if constexpr (KIND == 3) make_logic<W, Logic::And, QUIET>(m, a, b);
  else make_logic<W, Logic::Xor, QUIET>(m, a, b);
}
template <int KIND, bool QUIET>
[[gnu::always_inline]] inline void word_op(Machine& m, int16_t i1, int16_t i2, bool allow) {
  m.alu.bSET_FLAGS = allow;
  m.alu.A = static_cast<uint16_t>(i1);
  m.alu.B = static_cast<uint16_t>(i2);
  run_core<16, KIND, QUIET>(m, static_cast<uint16_t>(i1), static_cast<uint16_t>(i2));
}
template <int KIND, bool QUIET>
[[gnu::always_inline]] inline void byte_op(Machine& m, uint8_t b1, uint8_t b2) {
  m.alu.bSET_FLAGS = true;
  set_low(m.alu.A, b1);
  set_low(m.alu.B, b2);
  run_core<8, KIND, QUIET>(m, b1, b2);
}
template <int KIND>
[[gnu::always_inline]] inline void word_op(Machine& m, int16_t i1, int16_t i2, bool allow) {
  if (watched(m)) [[unlikely]] {
    watched_call<word_op<KIND, false>>(m, i1, i2, allow);
    return;
  }
  word_op<KIND, true>(m, i1, i2, allow);
}
template <int KIND>
[[gnu::always_inline]] inline void byte_op(Machine& m, uint8_t b1, uint8_t b2) {
  if (watched(m)) [[unlikely]] {
    watched_call<byte_op<KIND, false>>(m, b1, b2);
    return;
  }
  byte_op<KIND, true>(m, b1, b2);
}
}  // namespace alu_detail

inline void add_WORDS(Machine& m, int16_t i1, int16_t i2, bool bALLOW_FLAGS) { alu_detail::word_op<0>(m, i1, i2, bALLOW_FLAGS); }
inline void sub_WORDS(Machine& m, int16_t i1, int16_t i2, bool bALLOW_FLAGS) { alu_detail::word_op<1>(m, i1, i2, bALLOW_FLAGS); }
inline void or_WORDS(Machine& m, int16_t i1, int16_t i2, bool bALLOW_FLAGS) { alu_detail::word_op<2>(m, i1, i2, bALLOW_FLAGS); }
inline void and_WORDS(Machine& m, int16_t i1, int16_t i2, bool bALLOW_FLAGS) { alu_detail::word_op<3>(m, i1, i2, bALLOW_FLAGS); }
inline void xor_WORDS(Machine& m, int16_t i1, int16_t i2, bool bALLOW_FLAGS) { alu_detail::word_op<4>(m, i1, i2, bALLOW_FLAGS); }
inline void add_BYTES(Machine& m, uint8_t b1, uint8_t b2) { alu_detail::byte_op<0>(m, b1, b2); }
inline void sub_BYTES(Machine& m, uint8_t b1, uint8_t b2) { alu_detail::byte_op<1>(m, b1, b2); }
inline void or_BYTES(Machine& m, uint8_t b1, uint8_t b2) { alu_detail::byte_op<2>(m, b1, b2); }
inline void and_BYTES(Machine& m, uint8_t b1, uint8_t b2) { alu_detail::byte_op<3>(m, b1, b2); }
inline void xor_BYTES(Machine& m, uint8_t b1, uint8_t b2) { alu_detail::byte_op<4>(m, b1, b2); }

// add_WORDS, then the 16-bit sum as an unsigned value.
inline int32_t fAdd_WORDS(Machine& m, int16_t i1, int16_t i2, bool bALLOW_FLAGS) {
  add_WORDS(m, i1, i2, bALLOW_FLAGS);
  return GET_C(m);
}

// Increment and decrement: ZF, SF, PF, AF, OF as an addition or subtraction of 1 (when allowed);
// CF keeps its value.
namespace alu_detail {
template <int W, bool SUB, bool QUIET>
[[gnu::always_inline]] inline void step_one(Machine& m, uint16_t v, bool allow) {
  m.alu.bSET_FLAGS = allow;
  if constexpr (W == 16) {
    m.alu.A = v;
    m.alu.B = 1;
  } else {
    set_low(m.alu.A, static_cast<uint8_t>(v));
    set_low(m.alu.B, 1);
  }
  const int cf = m.getFlag(CF);
  constexpr unsigned MASK = (1u << W) - 1;
  if constexpr (SUB) {
    make_sub<W, QUIET>(m, v & MASK, 1);
  } else {
    make_add<W, QUIET>(m, v & MASK, 1);
  }
  if constexpr (QUIET) {
    m.flags[CF] = static_cast<int8_t>(cf);
  } else {
    m.setFlag(CF, cf);
  }
}
template <int W, bool SUB>
[[gnu::always_inline]] inline void step_one(Machine& m, uint16_t v, bool allow) {
  if (watched(m)) [[unlikely]] {
    watched_call<step_one<W, SUB, false>>(m, v, allow);
    return;
  }
  step_one<W, SUB, true>(m, v, allow);
}
}  // namespace alu_detail

inline void inc_WORD(Machine& m, int16_t iWRD, bool bALLOW_FLAGS) {
  alu_detail::step_one<16, false>(m, static_cast<uint16_t>(iWRD), bALLOW_FLAGS);
}
inline void dec_WORD(Machine& m, int16_t iWRD, bool bALLOW_FLAGS) {
  alu_detail::step_one<16, true>(m, static_cast<uint16_t>(iWRD), bALLOW_FLAGS);
}
inline void inc_BYTE(Machine& m, uint8_t iB, bool bALLOW_FLAGS) { alu_detail::step_one<8, false>(m, iB, bALLOW_FLAGS); }
inline void dec_BYTE(Machine& m, uint8_t iB, bool bALLOW_FLAGS) { alu_detail::step_one<8, true>(m, iB, bALLOW_FLAGS); }

// Add with carry and subtract with borrow as the 8086 does them: A := destination, B := source,
// C := D + S + CF (D - S - CF) over the width, and all six flags from that one operation (CF and
// AF the carry or borrow out of the top bit and bit 3, OF the signed overflow). bSET_FLAGS := true.
namespace alu_detail {
template <int W, bool SUB, bool QUIET>
[[gnu::always_inline]] inline void carry_op(Machine& m, uint16_t d, uint16_t s) {
  m.alu.bSET_FLAGS = true;
  if constexpr (W == 16) {
    m.alu.A = d;
    m.alu.B = s;
  } else {
    set_low(m.alu.A, static_cast<uint8_t>(d));
    set_low(m.alu.B, static_cast<uint8_t>(s));
  }
  if constexpr (SUB) {
    sbb<W, QUIET>(m, d, s);
  } else {
    adc<W, QUIET>(m, d, s);
  }
}
template <int W, bool SUB>
[[gnu::always_inline]] inline void carry_op(Machine& m, uint16_t d, uint16_t s) {
  if (watched(m)) [[unlikely]] {
    watched_call<carry_op<W, SUB, false>>(m, d, s);
    return;
  }
  carry_op<W, SUB, true>(m, d, s);
}
}  // namespace alu_detail

inline void adc_BYTES(Machine& m, uint8_t d, uint8_t s) { alu_detail::carry_op<8, false>(m, d, s); }
inline void adc_WORDS(Machine& m, int16_t d, int16_t s) {
  alu_detail::carry_op<16, false>(m, static_cast<uint16_t>(d), static_cast<uint16_t>(s));
}
inline void sbb_BYTES(Machine& m, uint8_t d, uint8_t s) { alu_detail::carry_op<8, true>(m, d, s); }
inline void sbb_WORDS(Machine& m, int16_t d, int16_t s) {
  alu_detail::carry_op<16, true>(m, static_cast<uint16_t>(d), static_cast<uint16_t>(s));
}

inline void move_C_to_A(Machine& m) {
  m.alu.A = m.alu.C;
  alu_detail::touched(m);
}
inline void move_C_lb_to_A_lb(Machine& m) {
  m.alu.A = static_cast<uint16_t>((m.alu.A & 0xFF00u) | (m.alu.C & 0x00FFu));
  alu_detail::touched(m);
}

// C := wrd shifted left by bitsToShift (16 or more gives 0; a negative count counts as 0); no
// flag; bSET_FLAGS := false.
void shiftL_WORD(Machine& m, int16_t wrd, int16_t bitsToShift);

// PF from the parity of the byte, whatever bSET_FLAGS is.
inline void set_parity_flag(Machine& m, uint8_t byteValue) { m.setFlag(PF, alu_detail::even_parity(byteValue)); }

// Step back: register 1 = A, 2 = B, 3 = C as 0..65535 while the ALU window is visible; 0 while
// it is hidden or for any other number. setALU_STATE does nothing while the window is hidden.
inline int32_t returnALU_STATE(const Machine& m, int16_t iABC) {
  if (!m.bALU_WINDOW_VISIBLE) return 0;
  switch (iABC) {
    case 1: return m.alu.A;
    case 2: return m.alu.B;
    case 3: return m.alu.C;
    default: return 0;
  }
}
void setALU_STATE(Machine& m, int16_t iABC, int32_t lValue);

// ---- shift and rotate unit ---------------------------------------------------------------------
// Bit-insertion modes of iBitToAdd: 0 inserts 0 (SHL, SAL, SHR); 5 inserts the operand's sign bit
// on every right step (SAR; the right operations rewrite the caller's variable to that bit);
// -1 inserts the bit just shifted out (ROL, ROR); -2 inserts the CF from before the step (RCL,
// RCR); any other value of 0 or more inserts 1 when it is non-zero.

// The count is masked to 0..31; a masked count of 0 copies the operand into C and changes no flag.
// Otherwise: CF := the last bit shifted out; OF: left operations always (CF differs from the
// result's top bit), right operations only for a count of 1 (the result's two top bits differ);
// PF, ZF, SF from the result for modes 0 and above. A ends equal to C over the operand's width.
inline void SHL_BYTE(Machine& m, uint8_t bBYTE, uint8_t bCounter, int16_t& iBitToAdd) {
  alu_detail::shift_op<8, false>(m, bBYTE, bCounter, iBitToAdd);
}
inline void SHR_BYTE(Machine& m, uint8_t bBYTE, uint8_t bCounter, int16_t& iBitToAdd) {
  alu_detail::shift_op<8, true>(m, bBYTE, bCounter, iBitToAdd);
}
inline void SHL_WORD(Machine& m, int16_t iWORD, uint8_t bCounter, int16_t& iBitToAdd) {
  alu_detail::shift_op<16, false>(m, static_cast<uint16_t>(iWORD), bCounter, iBitToAdd);
}
inline void SHR_WORD(Machine& m, int16_t iWORD, uint8_t bCounter, int16_t& iBitToAdd) {
  alu_detail::shift_op<16, true>(m, static_cast<uint16_t>(iWORD), bCounter, iBitToAdd);
}

// C := NOT A over the byte (cells 8..15 of C unchanged) or the word; no flag.
inline void NOT_A_lb_to_C_lb(Machine& m) {
  m.alu.C = static_cast<uint16_t>((m.alu.C & 0xFF00u) | (~m.alu.A & 0x00FFu));
  alu_detail::touched(m);
}
inline void NOT_A_to_C(Machine& m) {
  m.alu.C = static_cast<uint16_t>(~m.alu.A);
  alu_detail::touched(m);
}

}  // namespace zx
