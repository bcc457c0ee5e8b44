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

#include <cstdint>

#include "cpu/machine.h"

namespace zx {

namespace alu_detail {

inline int even_parity(unsigned v) { return (__builtin_popcount(v & 0xFFu) & 1) ? 0 : 1; }

// Tells the ALU window; a window that fails to redraw is passed over and the operation goes on.
void tell_window(Machine& m) noexcept;

inline void touched(Machine& m) {
  if (m.bALU_WINDOW_VISIBLE) tell_window(m);
}

// CF, ZF, SF, PF, AF, OF in the order the adder writes them. x = A ^ B ^ result (the carries or
// borrows into every bit); carry = the carry or borrow out of the top bit.
template <int W>
inline void write_arith_flags(Machine& m, unsigned r, unsigned x, unsigned carry) {
  constexpr unsigned MASK = (1u << W) - 1;
  if (!m.bFLAGS_OBSERVED) {  // nobody listens: plain stores, the same values
    m.flags[CF] = static_cast<int8_t>(carry);
    m.flags[ZF] = (r & MASK) == 0 ? 1 : 0;
    m.flags[SF] = static_cast<int8_t>((r >> (W - 1)) & 1u);
    m.flags[PF] = static_cast<int8_t>(even_parity(r));
    m.flags[AF] = static_cast<int8_t>((x >> 4) & 1u);
    m.flags[OF] = static_cast<int8_t>(((x >> (W - 1)) ^ carry) & 1u);
    return;
  }
  m.setFlag(CF, static_cast<int>(carry));
  m.setFlag(ZF, (r & MASK) == 0 ? 1 : 0);
  m.setFlag(SF, static_cast<int>((r >> (W - 1)) & 1u));
  m.setFlag(PF, even_parity(r));
  m.setFlag(AF, static_cast<int>((x >> 4) & 1u));
  m.setFlag(OF, static_cast<int>(((x >> (W - 1)) ^ carry) & 1u));
}

template <int W>
inline void write_logic_flags(Machine& m, unsigned r) {
  constexpr unsigned MASK = (1u << W) - 1;
  if (!m.bFLAGS_OBSERVED) {
    m.flags[CF] = 0;
    m.flags[ZF] = (r & MASK) == 0 ? 1 : 0;
    m.flags[SF] = static_cast<int8_t>((r >> (W - 1)) & 1u);
    m.flags[PF] = static_cast<int8_t>(even_parity(r));
    m.flags[OF] = 0;
    return;
  }
  m.setFlag(CF, 0);
  m.setFlag(ZF, (r & MASK) == 0 ? 1 : 0);
  m.setFlag(SF, static_cast<int>((r >> (W - 1)) & 1u));
  m.setFlag(PF, even_parity(r));
  m.setFlag(OF, 0);
}

template <int W>
inline void set_C(Machine& m, unsigned r) {
  if constexpr (W == 8) {
    m.alu.C = static_cast<uint16_t>((m.alu.C & 0xFF00u) | (r & 0xFFu));
  } else {
    m.alu.C = static_cast<uint16_t>(r);
  }
}

template <int W>
inline void make_add(Machine& m) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned a = m.alu.A & MASK, b = m.alu.B & MASK, r = a + b;
  set_C<W>(m, r);
  if (m.alu.bSET_FLAGS) write_arith_flags<W>(m, r & MASK, a ^ b ^ r, (r >> W) & 1u);
  touched(m);
}

template <int W>
inline void make_sub(Machine& m) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned a = m.alu.A & MASK, b = m.alu.B & MASK, r = (a - b) & MASK;
  set_C<W>(m, r);
  if (m.alu.bSET_FLAGS) write_arith_flags<W>(m, r, a ^ b ^ r, a < b ? 1u : 0u);
  touched(m);
}

enum class Logic { Or, And, Xor };

template <int W, Logic L>
inline void make_logic(Machine& m) {
  constexpr unsigned MASK = (1u << W) - 1;
  const unsigned a = m.alu.A & MASK, b = m.alu.B & MASK;
  const unsigned r = L == Logic::Or ? (a | b) : L == Logic::And ? (a & b) : (a ^ b);
  set_C<W>(m, r);
  if (m.alu.bSET_FLAGS) write_logic_flags<W>(m, r);
  touched(m);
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
#define ZX_ALU_WORD_OP(name, core)                                           \
  inline void name(Machine& m, int16_t i1, int16_t i2, bool bALLOW_FLAGS) { \
    m.alu.bSET_FLAGS = bALLOW_FLAGS;                                         \
    LOAD_A(m, i1);                                                           \
    LOAD_B(m, i2);                                                           \
    core(m);                                                                 \
  }
#define ZX_ALU_BYTE_OP(name, core)                         \
  inline void name(Machine& m, uint8_t b1, uint8_t b2) { \
    m.alu.bSET_FLAGS = true;                               \
    LOAD_A_lb(m, b1);                                      \
    LOAD_B_lb(m, b2);                                      \
    core(m);                                               \
  }
ZX_ALU_WORD_OP(add_WORDS, MAKE_add_WORDS)
ZX_ALU_WORD_OP(sub_WORDS, MAKE_sub_WORDS)
ZX_ALU_WORD_OP(or_WORDS, MAKE_or_WORDS)
ZX_ALU_WORD_OP(and_WORDS, MAKE_and_WORDS)
ZX_ALU_WORD_OP(xor_WORDS, MAKE_xor_WORDS)
ZX_ALU_BYTE_OP(add_BYTES, MAKE_add_BYTES)
ZX_ALU_BYTE_OP(sub_BYTES, MAKE_sub_BYTES)
ZX_ALU_BYTE_OP(or_BYTES, MAKE_or_BYTES)
ZX_ALU_BYTE_OP(and_BYTES, MAKE_and_BYTES)
ZX_ALU_BYTE_OP(xor_BYTES, MAKE_xor_BYTES)
#undef ZX_ALU_WORD_OP
#undef ZX_ALU_BYTE_OP

// add_WORDS, then the 16-bit sum as an unsigned value.
inline int32_t fAdd_WORDS(Machine& m, int16_t i1, int16_t i2, bool bALLOW_FLAGS) {
  add_WORDS(m, i1, i2, bALLOW_FLAGS);
  return GET_C(m);
}

// Increment and decrement: ZF, SF, PF, AF, OF as an addition or subtraction of 1 (when allowed);
// CF keeps its value.
inline void inc_WORD(Machine& m, int16_t iWRD, bool bALLOW_FLAGS) {
  m.alu.bSET_FLAGS = bALLOW_FLAGS;
  LOAD_A(m, iWRD);
  LOAD_B(m, 1);
  const int cf = m.getFlag(CF);
  MAKE_add_WORDS(m);
  m.setFlag(CF, cf);
}
inline void dec_WORD(Machine& m, int16_t iWRD, bool bALLOW_FLAGS) {
  m.alu.bSET_FLAGS = bALLOW_FLAGS;
  LOAD_A(m, iWRD);
  LOAD_B(m, 1);
  const int cf = m.getFlag(CF);
  MAKE_sub_WORDS(m);
  m.setFlag(CF, cf);
}
inline void inc_BYTE(Machine& m, uint8_t iB, bool bALLOW_FLAGS) {
  m.alu.bSET_FLAGS = bALLOW_FLAGS;
  LOAD_A_lb(m, iB);
  LOAD_B_lb(m, 1);
  const int cf = m.getFlag(CF);
  MAKE_add_BYTES(m);
  m.setFlag(CF, cf);
}
inline void dec_BYTE(Machine& m, uint8_t iB, bool bALLOW_FLAGS) {
  m.alu.bSET_FLAGS = bALLOW_FLAGS;
  LOAD_A_lb(m, iB);
  LOAD_B_lb(m, 1);
  const int cf = m.getFlag(CF);
  MAKE_sub_BYTES(m);
  m.setFlag(CF, cf);
}

// Add with carry and subtract with borrow as the 8086 does them: A := destination, B := source,
// C := D + S + CF (D - S - CF) over the width, and all six flags from that one operation (CF and
// AF the carry or borrow out of the top bit and bit 3, OF the signed overflow). bSET_FLAGS := true.
void adc_BYTES(Machine& m, uint8_t d, uint8_t s);
void adc_WORDS(Machine& m, int16_t d, int16_t s);
void sbb_BYTES(Machine& m, uint8_t d, uint8_t s);
void sbb_WORDS(Machine& m, int16_t d, int16_t s);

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
inline constexpr int16_t BIT_ZERO = 0, BIT_SIGN = 5, BIT_ROTATE = -1, BIT_THROUGH_CARRY = -2;

// The count is masked to 0..31; a masked count of 0 copies the operand into C and changes no flag.
// Otherwise: CF := the last bit shifted out; OF: left operations always (CF differs from the
// result's top bit), right operations only for a count of 1 (the result's two top bits differ);
// PF, ZF, SF from the result for modes 0 and above. A ends equal to C over the operand's width.
void SHL_BYTE(Machine& m, uint8_t bBYTE, uint8_t bCounter, int16_t& iBitToAdd);
void SHR_BYTE(Machine& m, uint8_t bBYTE, uint8_t bCounter, int16_t& iBitToAdd);
void SHL_WORD(Machine& m, int16_t iWORD, uint8_t bCounter, int16_t& iBitToAdd);
void SHR_WORD(Machine& m, int16_t iWORD, uint8_t bCounter, int16_t& iBitToAdd);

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
