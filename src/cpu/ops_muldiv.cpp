// Multiply, divide and the F6h/F7h group (TEST, NOT, NEG, MUL, IMUL, DIV, IDIV), and the 80186
// three-operand IMUL (69h, 6Bh). A division that cannot be carried out enters interrupt 0.
#include "cpu/alu.h"
#include "cpu/ops.h"
#include "cpu/ops_internal.h"

namespace zx {

using namespace ops;

namespace {

// OF and CF always take the same value here, 1 when the product does not fit the low half.
inline void set_mul_flags(Machine& m, bool overflow) {
  m.setFlag(OF, overflow ? 1 : 0);
  m.setFlag(CF, overflow ? 1 : 0);
}

void op_F6(Machine& m, StepContext& ctx) {
  const Operand o = modrm_operand(m);
  // The operand is read for every field before the switch; field 0's immediate follows the
  // displacement that modrm_operand has already passed.
  const uint8_t x = m.mREAD_BYTE(o.loc);
  switch (o.reg) {
    case 0: {
      const uint8_t imm = fetch8(m);
      // For TEST, the AND only sets flags and nothing is written back.
      and_BYTES(m, x, imm);
      return;
    }
    case 2:
      LOAD_A_lb(m, x);
      NOT_A_lb_to_C_lb(m);
      m.mWRITE_BYTE(o.loc, GET_C_lb(m));
      return;
    case 3:
      // NEG is 0 - x through the ALU, and the result is taken from its C register.
      sub_BYTES(m, 0, x);
      m.mWRITE_BYTE(o.loc, GET_C_lb(m));
      return;
    case 4: {
      // AL = 10h times x = 10h gives AX = 0100h; AH is nonzero, so OF and CF are set.
      const unsigned p = static_cast<unsigned>(m.AL) * x;
      m.set_AX(wrap16(static_cast<int32_t>(p)));
      set_mul_flags(m, m.AH != 0);
      return;
    }
    case 5: {
      // Both factors are signed: 80h (-128) times FFh (-1) gives +128, which is too large for a
      // signed byte, so AX = 0080h with OF and CF set.
      const int p = static_cast<int8_t>(m.AL) * static_cast<int8_t>(x);
      m.set_AX(wrap16(p));
      set_mul_flags(m, p < -128 || p > 127);
      return;
    }
    case 6: {
      const unsigned dividend = static_cast<uint16_t>(m.get_AX());
      // A zero divisor or a quotient above FFh enters interrupt 0 with AX untouched; AX = 1000h
      // divided by 10h would give 100h and takes that path.
      if (x == 0 || dividend / x > 0xFF) {
        interrupt_path(m, ctx, 0);
        return;
      }
      m.AL = static_cast<uint8_t>(dividend / x);
      m.AH = static_cast<uint8_t>(dividend % x);
      return;
    }
    case 7: {
      const int dividend = m.get_AX();
      const int divisor = static_cast<int8_t>(x);
      if (divisor == 0) {
        interrupt_path(m, ctx, 0);
        return;
      }
      const int q = dividend / divisor;
      if (q < -128 || q > 127) {
        interrupt_path(m, ctx, 0);
        return;
      }
      m.AL = static_cast<uint8_t>(q);
      // The quotient truncates toward zero, so the remainder has the dividend's sign: -7 / 2 gives
      // AL = FDh (-3) and AH = FFh (-1).
      m.AH = static_cast<uint8_t>(dividend - q * divisor);
      return;
    }
    default:
      return;  // reg 1: nothing
  }
}

void op_F7(Machine& m, StepContext& ctx) {
  const Operand o = modrm_operand(m);
  const int16_t x = m.mREAD_WORD(o.loc);
  switch (o.reg) {
    case 0: {
      const int16_t imm = fetch16(m);
      and_WORDS(m, x, imm, true);
      return;
    }
    case 2:
      LOAD_A(m, x);
      NOT_A_to_C(m);
      m.mWRITE_WORD_VALUE(o.loc, GET_C_SIGNED(m));
      return;
    case 3:
      sub_WORDS(m, 0, x, true);
      m.mWRITE_WORD_VALUE(o.loc, GET_C_SIGNED(m));
      return;
    case 4: {
      const uint32_t p = static_cast<uint32_t>(static_cast<uint16_t>(m.get_AX())) * static_cast<uint16_t>(x);
      m.set_DX_AX(static_cast<int32_t>(p));
      set_mul_flags(m, (p >> 16) != 0);
      return;
    }
    case 5: {
      // Both 16-bit factors are signed, so the product always fits int32; it is flagged when
      // outside -32768..32767.
      const int32_t p = static_cast<int32_t>(m.get_AX()) * x;
      m.set_DX_AX(p);
      set_mul_flags(m, p < -32768 || p > 32767);
      return;
    }
    case 6: {
      const uint32_t dividend = (static_cast<uint32_t>(static_cast<uint16_t>(m.get_DX())) << 16) |
                                static_cast<uint16_t>(m.get_AX());
      const uint32_t divisor = static_cast<uint16_t>(x);
      if (divisor == 0 || dividend / divisor > 0xFFFF) {
        interrupt_path(m, ctx, 0);
        return;
      }
      m.set_AX(wrap16(static_cast<int32_t>(dividend / divisor)));
      m.set_DX(wrap16(static_cast<int32_t>(dividend % divisor)));
      return;
    }
    case 7: {
      // DX:AX is read as a signed 32-bit value and widened to 64 bits, so dividing -80000000h by
      // -1 gives a quotient the range check can reject instead of overflowing int32.
      const int64_t dividend = static_cast<int32_t>(
          (static_cast<uint32_t>(static_cast<uint16_t>(m.get_DX())) << 16) | static_cast<uint16_t>(m.get_AX()));
      const int64_t divisor = x;
      if (divisor == 0) {
        interrupt_path(m, ctx, 0);
        return;
      }
      const int64_t q = dividend / divisor;
      if (q < -32768 || q > 32767) {
        interrupt_path(m, ctx, 0);
        return;
      }
      m.set_AX(static_cast<int16_t>(q));
      m.set_DX(static_cast<int16_t>(dividend - q * divisor));
      return;
    }
    default:
      return;  // reg 1: nothing
  }
}

void three_operand_imul(Machine& m, bool imm8) {
  const DecodedModRM d = modrm_byte(m);
  const int16_t x = get_WORD_at_EA(m, d.row);
  // The immediate follows the r/m operand and its displacement; the byte form (6Bh) is
  // sign-extended.
  const int16_t imm = imm8 ? sext8(fetch8(m)) : fetch16(m);
  const int32_t p = static_cast<int32_t>(x) * imm;
  m.store_WORD_RegValue(d.reg, wrap16(p));
  // 300 times 200 gives 60000: the register receives EA60h and OF and CF are set.
  set_mul_flags(m, p < -32768 || p > 32767);
}

void op_69(Machine& m, StepContext&) { do_instruction_69(m); }
void op_6B(Machine& m, StepContext&) { do_instruction_6B(m); }

}  // namespace

void do_instruction_69(Machine& m) {
  // A failure ends the instruction without a report, and the step's common exit still runs from
  // wherever curByte was left.
  silently([&] { three_operand_imul(m, false); });
}
void do_instruction_6B(Machine& m) {
  silently([&] { three_operand_imul(m, true); });
}

namespace ops {

// F6h and F7h each dispatch on the reg field inside a single handler.
void register_muldiv(Table& t) {
  t.set<op_F6>(0xF6);
  t.set<op_F7>(0xF7);
  t.set<op_69>(0x69);
  t.set<op_6B>(0x6B);
}

}  // namespace ops

}  // namespace zx
