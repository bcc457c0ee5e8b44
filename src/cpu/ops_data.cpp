// Data transfer and stack: MOV, XCHG, LEA, LDS, LES, XLAT, PUSH and POP in their forms, PUSHF,
// POPF, the 80186 PUSHA, POPA, PUSH immediate, ENTER and LEAVE, and NOP.
#include <string>

#include "cpu/alu.h"
#include "cpu/flags_register.h"
#include "cpu/ops.h"
#include "cpu/ops_internal.h"
#include "foundation/convert.h"
#include "foundation/lang.h"
#include "foundation/messages.h"

namespace zx {

using namespace ops;

namespace {

// Decoding faults: reported, curByte stays on the ModR/M byte, the run goes on.
void decode_fault(const std::string& text) { mbox(text, MessageOwner::Emulator); }

// The two low bits pick the segment in encoding order ES, CS, SS, DS, and any higher bits are
// ignored.
int16_t& segment_ref(Machine& m, uint8_t n) {
  switch (n & 3) {
    case 0: return m.ES;
    case 1: return m.CS;
    case 2: return m.SS;
    default: return m.DS;
  }
}

// ---- MOV ---------------------------------------------------------------------------------------
void op_88(Machine& m, StepContext&) {
  // The reg field names the byte register that is read and the row names the destination, register
  // or memory; 8Ah below uses the same fields the other way round.
  const DecodedModRM d = modrm_byte(m);
  store_BYTE_at_EA(m, d.row, m.get_BYTE_RegValue(d.reg));
}

void op_89(Machine& m, StepContext&) {
  const DecodedModRM d = modrm_byte(m);
  const int16_t v = m.get_WORD_RegValue(d.reg);
  // The word is passed on as its low and high byte.
  store_WORD_at_EA(m, d.row, lo8(v), hi8(v));
}

void op_8A(Machine& m, StepContext&) {
  const DecodedModRM d = modrm_byte(m);
  m.store_BYTE_RegValue(d.reg, get_BYTE_at_EA(m, d.row));
}

void op_8B(Machine& m, StepContext&) {
  const DecodedModRM d = modrm_byte(m);
  m.store_WORD_RegValue(d.reg, get_WORD_at_EA(m, d.row));
}

void op_8C(Machine& m, StepContext&) {
  const DecodedModRM d = modrm_byte(m);
  // Only fields 0..3 name segment registers; fields 4..7 are reported and nothing is stored.
  if (d.reg > 3) {
    decode_fault("wrong EA for [8C]");
    return;
  }
  const int16_t v = segment_ref(m, d.reg);
  store_WORD_at_EA(m, d.row, lo8(v), hi8(v));
}

// MOV sreg, r/m16. Field 1 loads CS as the processor does; the next instruction is then fetched
// at the old IP's successor in the new code segment. Fields 4..7 load nothing.
void op_8E(Machine& m, StepContext& ctx) {
  const DecodedModRM d = modrm_byte(m);
  switch (d.reg) {
    case 0: m.ES = get_WORD_at_EA(m, d.row); break;
    case 2: m.SS = get_WORD_at_EA(m, d.row); break;
    case 3: m.DS = get_WORD_at_EA(m, d.row); break;
    case 1: {
      const int16_t cs = get_WORD_at_EA(m, d.row);
      // IP is worked out while CS still holds the old segment: curByte + 1 is the linear address
      // just past this instruction, so its offset must be taken against the old base before CS
      // changes.
      const int16_t ip = wrap16(offset_in_CS(m, m.curByte + 1) + ctx.ipAdjust);
      m.CS = cs;
      m.IP = ip;
      disassemble_at_CS_IP(m);
      // endedEarly stops the common exit from recomputing IP from curByte against the new CS base.
      ctx.endedEarly = true;
      break;
    }
    default: break;
  }
}

// The direct address of the accumulator moves (DS unless an override is pending).
int32_t direct_address(Machine& m) {
  const uint8_t lo = fetch8(m);
  const uint8_t hi = fetch8(m);
  // The 16-bit offset is added to the segment base with no wrap: base 12340h and offset FFFFh give
  // 2233Fh.
  return get_EA_Segment_Base(m, EA_CODE_DIRECT) + (lo | (hi << 8));
}

void op_A0(Machine& m, StepContext&) { m.AL = m.mREAD_BYTE(direct_address(m)); }
void op_A1(Machine& m, StepContext&) {
  const int32_t a = direct_address(m);
  // The word is read as two bytes at a and a + 1, the low one into AL.
  m.AL = m.mREAD_BYTE(a);
  m.AH = m.mREAD_BYTE(a + 1);
}
void op_A2(Machine& m, StepContext&) { m.mWRITE_BYTE(direct_address(m), m.AL); }
void op_A3(Machine& m, StepContext&) {
  const int32_t a = direct_address(m);
  m.mWRITE_TWO_BYTES(a, m.AL, m.AH);
}

// The low three opcode bits name the byte register in the order AL CL DL BL AH CH DH BH, so B4h
// loads AH.
void op_B0_B7(Machine& m, StepContext& ctx) { m.store_BYTE_RegValue(ctx.tbFIRST - 0xB0, fetch8(m)); }
void op_B8_BF(Machine& m, StepContext& ctx) {
  const uint8_t lo = fetch8(m);
  const uint8_t hi = fetch8(m);
  m.store_WORD_RegValue(ctx.tbFIRST - 0xB8, Machine::word(lo, hi));
}

void op_C6(Machine& m, StepContext&) {
  const uint8_t b = fetch8(m);
  // Table column 0 turns the ModR/M byte into a row; curByte is on that byte here, which is where
  // a fault leaves it.
  const uint8_t row = find_in_EA_TABLE(b, 0);
  if (row == EA_ROW_NONE) {
    decode_fault("wrong C6 address on doStep()");
    return;
  }
  store_FOLLOWING_BYTE_at_EA(m, row);
}

void op_C7(Machine& m, StepContext&) {
  const uint8_t b = fetch8(m);
  const uint8_t row = find_in_EA_TABLE(b, 0);
  if (row == EA_ROW_NONE) {
    decode_fault("wrong C7 address on doStep()");
    return;
  }
  store_FOLLOWING_WORD_at_EA(m, row);
}

// ---- exchanges ---------------------------------------------------------------------------------
void op_NOP(Machine&, StepContext&) {}

void op_XCHG_AX(Machine& m, StepContext& ctx) {
  // 91h..97h give registers 1..7; 90h would swap AX with itself and is registered as NOP instead.
  const int n = ctx.tbFIRST - 0x90;
  const int16_t t = m.get_AX();
  m.set_AX(m.get_WORD_RegValue(n));
  m.store_WORD_RegValue(n, t);
}

void op_86(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  // Both old values are read before either write; a register operand's loc is a pseudo-address
  // -8..-1 that mREAD_BYTE and mWRITE_BYTE accept too.
  const uint8_t v = m.get_BYTE_RegValue(o.reg);
  const uint8_t x = m.mREAD_BYTE(o.loc);
  m.mWRITE_BYTE(o.loc, v);
  m.store_BYTE_RegValue(o.reg, x);
}

void op_87(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  const int16_t v = m.get_WORD_RegValue(o.reg);
  const int16_t x = m.mREAD_WORD(o.loc);
  m.mWRITE_WORD_VALUE(o.loc, v);
  m.store_WORD_RegValue(o.reg, x);
}

// ---- address loads and XLAT -------------------------------------------------------------------
// The segment base that the next segment choice for `row` will use (without using it up).
int32_t peek_segment_base(const Machine& m, uint8_t row) {
  int16_t seg = m.DS;
  if (m.bSEGMENT_REPLACEMENT) {
    switch (m.sSEGMENT_REPLACEMENT_NAME) {
      case SegName::ES: seg = m.ES; break;
      case SegName::CS: seg = m.CS; break;
      case SegName::SS: seg = m.SS; break;
      case SegName::DS: seg = m.DS; break;
    }
  } else {
    switch (row) {
      // These rows take SS when no override is pending; every other row takes DS.
      case 2: case 3: case 10: case 11: case 14: case 18: case 19: case 22: seg = m.SS; break;
      default: break;
    }
  }
  // The segment is made unsigned before the multiply, so F000h gives base F0000h, not a negative
  // number.
  return static_cast<int32_t>(static_cast<uint16_t>(seg)) * 16;
}

void op_LEA(Machine& m, StepContext&) {
  const DecodedModRM d = modrm_byte(m);
  if (is_register_row(d.row)) {
    // No effective address: the register's pseudo-address less the data segment base (the
    // override's base instead, which is used up).
    const int32_t base = get_EA_Segment_Base(m, EA_CODE_DIRECT);
    m.store_WORD_RegValue(d.reg, to_signed_int(static_cast<int64_t>(d.row) - 32 - base));
    return;
  }
  // The base must be peeked before operand_location, which uses up a pending override; subtracting
  // it leaves the offset, e.g. base 10000h and location 10123h give 0123h.
  const int32_t base = peek_segment_base(m, d.row);
  const int32_t loc = operand_location(m, d.row);
  m.store_WORD_RegValue(d.reg, wrap16(loc - base));
}

template <bool DS>
void op_LxS(Machine& m, StepContext&) {
  const Operand o = modrm_operand(m);
  // The far pointer is the offset word at loc and the segment word at loc + 2; the register gets
  // the offset before the segment register is loaded.
  const int16_t off = m.mREAD_WORD(o.loc);
  const int16_t seg = m.mREAD_WORD(o.loc + 2);
  m.store_WORD_RegValue(o.reg, off);
  // C4h instantiates this with false and loads ES, C5h with true and loads DS.
  if (DS) {
    m.DS = seg;
  } else {
    m.ES = seg;
  }
}

void op_XLAT(Machine& m, StepContext&) {
  const int32_t base = get_EA_Segment_Base(m, 0);
  // BX + AL wraps to 16 bits before the base is added: BX = FFFFh and AL = 02h give offset 0001h.
  m.AL = m.mREAD_BYTE(base + static_cast<uint16_t>(static_cast<uint16_t>(m.get_BX()) + m.AL));
}

// ---- stack -------------------------------------------------------------------------------------
// PUSH SP stores the value SP had before the instruction.
void op_PUSH_r(Machine& m, StepContext& ctx) { m.stackPUSH(m.get_WORD_RegValue(ctx.tbFIRST - 0x50)); }
void op_POP_r(Machine& m, StepContext& ctx) {
  const int16_t v = m.stackPOP();
  m.store_WORD_RegValue(ctx.tbFIRST - 0x58, v);
}

void op_8F(Machine& m, StepContext&) {
  const DecodedModRM d = modrm_byte(m);
  // Only field 0 is defined for 8Fh; other fields are reported and nothing is popped.
  if (d.reg != 0) {
    decode_fault("8F /" + std::to_string(d.reg) + "    -   " + cMT("no such opcode in 8086 instruction set."));
    return;
  }
  // The pop happens first, and curByte is still on the ModR/M byte, as operand_location requires.
  const int16_t v = m.stackPOP();
  const int32_t loc = operand_location(m, d.row);
  m.mWRITE_WORD_VALUE(loc, v);
}

// Bits 3 and 4 of the opcode pick the segment: 06h, 0Eh, 16h and 1Eh give ES, CS, SS and DS.
void op_PUSH_seg(Machine& m, StepContext& ctx) { m.stackPUSH(segment_ref(m, (ctx.tbFIRST >> 3) & 3)); }
// Only 07h, 17h and 1Fh are registered for this, so CS is never loaded here.
void op_POP_seg(Machine& m, StepContext& ctx) { segment_ref(m, (ctx.tbFIRST >> 3) & 3) = m.stackPOP(); }

void op_PUSHF(Machine& m, StepContext&) { m.stackPUSH(getFLAGS_REGISTER16(m)); }
void op_POPF(Machine& m, StepContext&) { setFLAGS_REGISTER(m, m.stackPOP()); }

void op_PUSHA(Machine& m, StepContext&) {
  // SP is copied before the first push, so the fifth word pushed is SP as it stood before the
  // instruction.
  const int16_t t = m.SP;
  m.stackPUSH(m.get_AX());
  m.stackPUSH(m.get_CX());
  m.stackPUSH(m.get_DX());
  m.stackPUSH(m.get_BX());
  m.stackPUSH(t);
  m.stackPUSH(m.BP);
  m.stackPUSH(m.SI);
  m.stackPUSH(m.DI);
}

void op_POPA(Machine& m, StepContext&) {
  // Pops run in the reverse order of PUSHA; the fourth word is discarded rather than loaded into
  // SP.
  m.DI = m.stackPOP();
  m.SI = m.stackPOP();
  m.BP = m.stackPOP();
  (void)m.stackPOP();  // the saved SP is skipped
  m.set_BX(m.stackPOP());
  m.set_DX(m.stackPOP());
  m.set_CX(m.stackPOP());
  m.set_AX(m.stackPOP());
}

// The byte is sign-extended: 6Ah FFh pushes FFFFh, while 6Ah 7Fh pushes 007Fh.
void op_PUSH_imm8(Machine& m, StepContext&) { m.stackPUSH(sext8(fetch8(m))); }
void op_PUSH_imm16(Machine& m, StepContext&) { m.stackPUSH(fetch16(m)); }

void op_C8(Machine& m, StepContext&) { do_instruction_C8(m); }
void op_C9(Machine& m, StepContext&) { do_instruction_C9(m); }

}  // namespace

void do_instruction_C8(Machine& m) {
  // A 16-bit frame size comes first, then a nesting byte whose low five bits give a level 0..31.
  const int16_t size = fetch16(m);
  const uint8_t level = fetch8(m) & 0x1F;
  m.stackPUSH(m.BP);
  // t becomes the new frame pointer: SP just after the old BP was pushed.
  const int16_t t = m.SP;
  if (level > 0) {
    // For level L, L - 1 outer frame pointers are copied, each by moving BP down 2 through the ALU
    // and pushing the word at SS:BP; t is pushed last, so level 2 pushes one copy and then t.
    for (int i = 1; i < level; ++i) {
      sub_WORDS(m, m.BP, 2, false);
      m.BP = GET_C_SIGNED(m);
      m.stackPUSH(m.mREAD_WORD(Machine::linear(m.SS, m.BP)));
    }
    m.stackPUSH(t);
  }
  m.BP = t;
  // Local space is SP - size modulo 10000h; level 0 amounts to push BP, BP = SP, SP - size.
  sub_WORDS(m, m.SP, size, false);
  m.SP = GET_C_SIGNED(m);
}

void do_instruction_C9(Machine& m) {
  // SP drops back to the frame pointer before the saved BP is popped, undoing ENTER.
  m.SP = m.BP;
  m.BP = m.stackPOP();
}

namespace ops {

// A later set on the same byte replaces the earlier entry; 0Fh, which would be POP CS, is left to
// the executor frame.
void register_data(Table& t) {
  t.set<op_88>(0x88);
  t.set<op_89>(0x89);
  t.set<op_8A>(0x8A);
  t.set<op_8B>(0x8B);
  t.set<op_8C>(0x8C);
  t.set<op_8E>(0x8E);
  t.set<op_A0>(0xA0);
  t.set<op_A1>(0xA1);
  t.set<op_A2>(0xA2);
  t.set<op_A3>(0xA3);
  for (int op = 0xB0; op <= 0xB7; ++op) t.set<op_B0_B7>(op);
  for (int op = 0xB8; op <= 0xBF; ++op) t.set<op_B8_BF>(op);
  t.set<op_C6>(0xC6);
  t.set<op_C7>(0xC7);
  t.set<op_NOP>(0x90);
  for (int op = 0x91; op <= 0x97; ++op) t.set<op_XCHG_AX>(op);
  t.set<op_86>(0x86);
  t.set<op_87>(0x87);
  t.set<op_LEA>(0x8D);
  t.set<op_LxS<false>>(0xC4);
  t.set<op_LxS<true>>(0xC5);
  t.set<op_XLAT>(0xD7);
  for (int op = 0x50; op <= 0x57; ++op) t.set<op_PUSH_r>(op);
  for (int op = 0x58; op <= 0x5F; ++op) t.set<op_POP_r>(op);
  t.set<op_8F>(0x8F);
  t.set<op_PUSH_seg>(0x06);
  t.set<op_PUSH_seg>(0x0E);
  t.set<op_PUSH_seg>(0x16);
  t.set<op_PUSH_seg>(0x1E);
  t.set<op_POP_seg>(0x07);
  t.set<op_POP_seg>(0x17);
  t.set<op_POP_seg>(0x1F);
  t.set<op_PUSHF>(0x9C);
  t.set<op_POPF>(0x9D);
  t.set<op_PUSHA>(0x60);
  t.set<op_POPA>(0x61);
  t.set<op_PUSH_imm8>(0x6A);
  t.set<op_PUSH_imm16>(0x68);
  t.set<op_C8>(0xC8);
  t.set<op_C9>(0xC9);
}

}  // namespace ops

}  // namespace zx
