// Shifts and rotates: D0h..D3h and the 80186 immediate-count forms C0h, C1h, through the ALU's
// shift unit (which masks every count to five bits).
#include "cpu/alu.h"
#include "cpu/ops.h"
#include "cpu/ops_internal.h"

namespace zx {

using namespace ops;

namespace {

// Insertion mode and direction of the reg field: ROL ROR RCL RCR SHL SHR SAL SAR.
constexpr int16_t MODE[8] = {BIT_ROTATE, BIT_ROTATE, BIT_THROUGH_CARRY, BIT_THROUGH_CARRY,
                             BIT_ZERO,   BIT_ZERO,   BIT_ZERO,          BIT_SIGN};
constexpr bool RIGHT[8] = {false, true, false, true, false, true, false, true};

template <bool Q = false>
void shift_byte(Machine& m, const Operand& o, uint8_t v, uint8_t count) {
  int16_t mode = MODE[o.reg];  // a fresh variable: the unit may rewrite it
  if (RIGHT[o.reg]) {
    alu_detail::shift_op<8, true, Q>(m, v, count, &mode);
  } else {
    alu_detail::shift_op<8, false, Q>(m, v, count, &mode);
  }
  m.mWRITE_BYTE(o.loc, GET_C_lb(m));
}

template <bool Q = false>
void shift_word(Machine& m, const Operand& o, int16_t v, uint8_t count) {
  int16_t mode = MODE[o.reg];
  if (RIGHT[o.reg]) {
    alu_detail::shift_op<16, true, Q>(m, static_cast<uint16_t>(v), count, &mode);
  } else {
    alu_detail::shift_op<16, false, Q>(m, static_cast<uint16_t>(v), count, &mode);
  }
  m.mWRITE_WORD_VALUE(o.loc, GET_C_SIGNED(m));
}

// Q: the ALU's quiet form, chosen once per instruction (see ops_arith.cpp).
template <bool Q>
void op_D0(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  shift_byte<Q>(m, o, m.mREAD_BYTE(o.loc), 1);
}
template <bool Q>
void op_D1(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  shift_word<Q>(m, o, m.mREAD_WORD(o.loc), 1);
}
// A count of CL = 0 reads the operand and writes nothing.
template <bool Q>
void op_D2(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  const uint8_t v = m.mREAD_BYTE(o.loc);
  if (m.CL == 0) return;
  shift_byte<Q>(m, o, v, m.CL);
}
template <bool Q>
void op_D3(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  const int16_t v = m.mREAD_WORD(o.loc);
  if (m.CL == 0) return;
  shift_word<Q>(m, o, v, m.CL);
}


void op_C0(Machine& m, StepContext&) { do_instruction_C0(m); }
void op_C1(Machine& m, StepContext&) { do_instruction_C1(m); }

}  // namespace

void do_instruction_C0(Machine& m) {
  silently([&] {
    const Operand o = modrm_operand(m);
    const uint8_t v = m.mREAD_BYTE(o.loc);
    shift_byte(m, o, v, fetch8(m));
  });
}

void do_instruction_C1(Machine& m) {
  silently([&] {
    const Operand o = modrm_operand(m);
    const int16_t v = m.mREAD_WORD(o.loc);
    shift_word(m, o, v, fetch8(m));
  });
}

namespace ops {

void register_shift(Table& t) {
  t.setQuietly<op_D0<true>, op_D0<false>>(0xD0);
  t.setQuietly<op_D1<true>, op_D1<false>>(0xD1);
  t.setQuietly<op_D2<true>, op_D2<false>>(0xD2);
  t.setQuietly<op_D3<true>, op_D3<false>>(0xD3);
  t.set<op_C0>(0xC0);
  t.set<op_C1>(0xC1);
}

}  // namespace ops

}  // namespace zx
