// Arithmetic and logic: ADD, OR, ADC, SBB, AND, SUB, XOR, CMP in their six forms, TEST, the
// immediate groups 80h..83h, INC and DEC (40h..4Fh, FEh), CBW and CWD.
//
// ADC and SBB produce the 8086's result and all six of its flags (adc_/sbb_ of the ALU).
#include <string>

#include "cpu/alu.h"
#include "cpu/ops_internal.h"
#include "foundation/lang.h"
#include "foundation/messages.h"

namespace zx {

using namespace ops;

namespace {

// Operation numbers: opcode bits 3..5, also the reg field of the immediate groups; 8 is TEST.
enum : int { ADD = 0, OR_ = 1, ADC = 2, SBB = 3, AND_ = 4, SUB = 5, XOR_ = 6, CMP = 7, TEST = 8 };

constexpr bool stores(int op) { return op != CMP && op != TEST; }

// Q: the quiet form of the ALU (nobody watches the flags or the ALU registers), chosen once per
// instruction (Table::setQuietly).
template <int OP, bool Q>
inline void alu8(Machine& m, uint8_t d, uint8_t s) {
  using namespace alu_detail;
  if constexpr (OP == ADD) byte_op<0, Q>(m, d, s);
  else if constexpr (OP == OR_) byte_op<2, Q>(m, d, s);
  else if constexpr (OP == ADC) carry_op<8, false, Q>(m, d, s);
  else if constexpr (OP == SBB) carry_op<8, true, Q>(m, d, s);
  else if constexpr (OP == AND_ || OP == TEST) byte_op<3, Q>(m, d, s);
  else if constexpr (OP == XOR_) byte_op<4, Q>(m, d, s);
  else byte_op<1, Q>(m, d, s);  // SUB, CMP
}

template <int OP, bool Q>
inline void alu16(Machine& m, int16_t d, int16_t s) {
  using namespace alu_detail;
  if constexpr (OP == ADD) word_op<0, Q>(m, d, s, true);
  else if constexpr (OP == OR_) word_op<2, Q>(m, d, s, true);
  else if constexpr (OP == ADC) carry_op<16, false, Q>(m, static_cast<uint16_t>(d), static_cast<uint16_t>(s));
  else if constexpr (OP == SBB) carry_op<16, true, Q>(m, static_cast<uint16_t>(d), static_cast<uint16_t>(s));
  else if constexpr (OP == AND_ || OP == TEST) word_op<3, Q>(m, d, s, true);
  else if constexpr (OP == XOR_) word_op<4, Q>(m, d, s, true);
  else word_op<1, Q>(m, d, s, true);  // SUB, CMP
}

template <bool Q>
inline void alu8_dyn(Machine& m, int op, uint8_t d, uint8_t s) {
  switch (op) {
    case ADD: alu8<ADD, Q>(m, d, s); break;
    case OR_: alu8<OR_, Q>(m, d, s); break;
    case ADC: alu8<ADC, Q>(m, d, s); break;
    case SBB: alu8<SBB, Q>(m, d, s); break;
    case AND_: alu8<AND_, Q>(m, d, s); break;
    case SUB: alu8<SUB, Q>(m, d, s); break;
    case XOR_: alu8<XOR_, Q>(m, d, s); break;
    default: alu8<CMP, Q>(m, d, s); break;
  }
}

template <bool Q>
inline void alu16_dyn(Machine& m, int op, int16_t d, int16_t s) {
  switch (op) {
    case ADD: alu16<ADD, Q>(m, d, s); break;
    case OR_: alu16<OR_, Q>(m, d, s); break;
    case ADC: alu16<ADC, Q>(m, d, s); break;
    case SBB: alu16<SBB, Q>(m, d, s); break;
    case AND_: alu16<AND_, Q>(m, d, s); break;
    case SUB: alu16<SUB, Q>(m, d, s); break;
    case XOR_: alu16<XOR_, Q>(m, d, s); break;
    default: alu16<CMP, Q>(m, d, s); break;
  }
}


// Form 0: r/m8, r8.
template <int OP, bool Q>
void form0(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  if (is_register_row(o.row)) {  // a register destination, known without testing its location
    uint8_t& d = byte_register(m, o.row - 24);
    alu8<OP, Q>(m, d, byte_register(m, o.reg));
    if (stores(OP)) d = GET_C_lb(m);
    return;
  }
  alu8<OP, Q>(m, read8(m, o.loc), byte_register(m, o.reg));
  if (stores(OP)) write8(m, o.loc, GET_C_lb(m));
}

// Form 1: r/m16, r16.
template <int OP, bool Q>
void form1(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  alu16<OP, Q>(m, m.mREAD_WORD(o.loc), m.get_WORD_RegValue(o.reg));
  if (stores(OP)) m.mWRITE_WORD(o.loc, GET_C_lb(m), GET_C_hb(m));
}

// Form 2: r8, r/m8.
template <int OP, bool Q>
void form2(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  alu8<OP, Q>(m, byte_register(m, o.reg), read8(m, o.loc));
  if (stores(OP)) byte_register(m, o.reg) = GET_C_lb(m);
}

// Form 3: r16, r/m16.
template <int OP, bool Q>
void form3(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  alu16<OP, Q>(m, m.get_WORD_RegValue(o.reg), m.mREAD_WORD(o.loc));
  if (stores(OP)) m.store_WORD_RegValue(o.reg, GET_C_SIGNED(m));
}

// Form 4: AL, imm8.
template <int OP, bool Q>
void form4(Machine& m, StepContext&) {
  const uint8_t imm = fetch8(m);
  alu8<OP, Q>(m, m.AL, imm);
  if (stores(OP)) m.AL = GET_C_lb(m);
}

// Form 5: AX, imm16.
template <int OP, bool Q>
void form5(Machine& m, StepContext&) {
  const int16_t imm = fetch16(m);
  alu16<OP, Q>(m, m.get_AX(), imm);
  if (stores(OP)) {
    m.AL = GET_C_lb(m);
    m.AH = GET_C_hb(m);
  }
}

#define ZX_QUIETLY(h) h<true>, h<false>
#define ZX_QUIETLY_OP(h, op) h<op, true>, h<op, false>

template <int OP>
void register_row(Table& t, int base) {
  t.setQuietly<ZX_QUIETLY_OP(form0, OP)>(base + 0);
  t.setQuietly<ZX_QUIETLY_OP(form1, OP)>(base + 1);
  t.setQuietly<ZX_QUIETLY_OP(form2, OP)>(base + 2);
  t.setQuietly<ZX_QUIETLY_OP(form3, OP)>(base + 3);
  t.setQuietly<ZX_QUIETLY_OP(form4, OP)>(base + 4);
  t.setQuietly<ZX_QUIETLY_OP(form5, OP)>(base + 5);
}

// Immediate groups: 80h and 82h r/m8, imm8; 81h r/m16, imm16; 83h r/m16, sign-extended imm8.
template <bool Q>
void op_80(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  if (is_register_row(o.row)) {  // a register destination, known without testing its location
    uint8_t& r = byte_register(m, o.row - 24);
    alu8_dyn<Q>(m, o.reg, r, fetch8(m));
    if (o.reg != CMP) r = GET_C_lb(m);
    return;
  }
  const uint8_t d = read8(m, o.loc);
  const uint8_t imm = fetch8(m);
  alu8_dyn<Q>(m, o.reg, d, imm);
  if (o.reg != CMP) write8(m, o.loc, GET_C_lb(m));
}

template <bool SIGN_EXTENDED, bool Q>
void op_81_83(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  const int16_t d = m.mREAD_WORD(o.loc);
  const int16_t imm = SIGN_EXTENDED ? sext8(fetch8(m)) : fetch16(m);
  alu16_dyn<Q>(m, o.reg, d, imm);
  if (o.reg != CMP) m.mWRITE_WORD(o.loc, GET_C_lb(m), GET_C_hb(m));
}

// INC r16 (40h..47h), DEC r16 (48h..4Fh): CF keeps its value.
template <bool Q>
void op_INC_r(Machine& m, StepContext& ctx) {
  int16_t& r = m.wordReg(ctx.tbFIRST - 0x40);
  alu_detail::step_one<16, false, Q>(m, static_cast<uint16_t>(r), true);
  r = GET_C_SIGNED(m);
}
template <bool Q>
void op_DEC_r(Machine& m, StepContext& ctx) {
  int16_t& r = m.wordReg(ctx.tbFIRST - 0x48);
  alu_detail::step_one<16, true, Q>(m, static_cast<uint16_t>(r), true);
  r = GET_C_SIGNED(m);
}

[[gnu::noinline, gnu::cold]] void no_such_FE(uint8_t reg) {
  mbox("FE /" + std::to_string(reg) + " - " + cMT("no such opcode in 8086 instruction set."), MessageOwner::Emulator);
}

template <bool Q>
void op_FE(Machine& m, StepContext&) {
  const DecodedModRM d = modrm_byte(m);
  if (d.reg > 1) {
    no_such_FE(d.reg);
    return;
  }
  const int32_t loc = operand_location(m, d.row);
  const uint8_t v = read8(m, loc);
  if (d.reg == 0) {
    alu_detail::step_one<8, false, Q>(m, v, true);
  } else {
    alu_detail::step_one<8, true, Q>(m, v, true);
  }
  write8(m, loc, GET_C_lb(m));
}

void op_CBW(Machine& m, StepContext&) { m.AH = (m.AL & 0x80) ? 0xFF : 0x00; }
void op_CWD(Machine& m, StepContext&) { m.DL = m.DH = (m.AH & 0x80) ? 0xFF : 0x00; }

}  // namespace

namespace ops {

void register_arith(Table& t) {
  register_row<ADD>(t, 0x00);
  register_row<OR_>(t, 0x08);
  register_row<ADC>(t, 0x10);
  register_row<SBB>(t, 0x18);
  register_row<AND_>(t, 0x20);
  register_row<SUB>(t, 0x28);
  register_row<XOR_>(t, 0x30);
  register_row<CMP>(t, 0x38);
  t.setQuietly<ZX_QUIETLY_OP(form0, TEST)>(0x84);
  t.setQuietly<ZX_QUIETLY_OP(form1, TEST)>(0x85);
  t.setQuietly<ZX_QUIETLY_OP(form4, TEST)>(0xA8);
  t.setQuietly<ZX_QUIETLY_OP(form5, TEST)>(0xA9);
  t.setQuietly<ZX_QUIETLY(op_80)>(0x80);
  t.setQuietly<ZX_QUIETLY(op_80)>(0x82);
  t.setQuietly<ZX_QUIETLY_OP(op_81_83, false)>(0x81);
  t.setQuietly<ZX_QUIETLY_OP(op_81_83, true)>(0x83);
  for (int op = 0x40; op <= 0x47; ++op) t.setQuietly<ZX_QUIETLY(op_INC_r)>(op);
  for (int op = 0x48; op <= 0x4F; ++op) t.setQuietly<ZX_QUIETLY(op_DEC_r)>(op);
  t.setQuietly<ZX_QUIETLY(op_FE)>(0xFE);
  t.set<op_CBW>(0x98);
  t.set<op_CWD>(0x99);
}

}  // namespace ops

}  // namespace zx
