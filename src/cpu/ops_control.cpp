// Control transfer: interrupts and the BIOS trap, jumps, calls, returns, IRET, the LOOP family and
// the group FFh.
#include "cpu/alu.h"
#include "cpu/flags_register.h"
#include "cpu/ops.h"
#include "cpu/ops_internal.h"

namespace zx {

using namespace ops;

namespace {

// Transfers that load CS:IP themselves end the step here.
inline void end_with_new_CS_IP(Machine& m, StepContext& ctx) {
  // Ending early tells the executor that this step is over and that CS:IP already hold the
  // destination. The disassembly pane is re-synced first so that it shows the new location.
  disassemble_at_CS_IP(m);
  ctx.endedEarly = true;
}

void op_INT3(Machine& m, StepContext& ctx) { interrupt_path(m, ctx, 3); }

void op_INTO(Machine& m, StepContext& ctx) {
  // When OF is clear, INTO does nothing and the step ends normally.
  if (m.flag(OF)) interrupt_path(m, ctx, 4);
}

void op_INT(Machine& m, StepContext& ctx) { interrupt_path(m, ctx, fetch8(m)); }

void op_JMP_short(Machine& m, StepContext& ctx) {
  // The displacement byte is sign-extended, so F0h gives -16. resync asks the executor to re-sync
  // the disassembly pane after applying the adjustment.
  ctx.ipAdjust = sext8(fetch8(m));
  ctx.resync = true;
}

void op_JMP_near(Machine& m, StepContext& ctx) {
  ctx.ipAdjust = fetch16(m);
  ctx.resync = true;
}

void op_JMP_far(Machine& m, StepContext& ctx) {
  // curByte starts on the opcode. It steps onto the offset word, then onto the segment word, and
  // both are read before CS:IP change.
  ++m.curByte;
  const int16_t ip = m.mREAD_WORD(m.curByte);
  m.curByte += 2;
  const int16_t cs = m.mREAD_WORD(m.curByte);
  m.IP = ip;
  m.CS = cs;
  end_with_new_CS_IP(m, ctx);
}

void op_Jcc(Machine& m, StepContext& ctx) {
  const uint8_t d = fetch8(m);
  // The displacement is fetched whether or not the jump is taken, so curByte always passes over
  // it. jumpCondition is recorded for the executor in both cases.
  ctx.jumpCondition = jump_condition(m, ctx.tbFIRST);
  if (ctx.jumpCondition) ctx.ipAdjust = sext8(d);
}

void op_JCXZ(Machine& m, StepContext& ctx) {
  const uint8_t d = fetch8(m);
  // Testing CL and CH separately is the same as testing CX for zero.
  ctx.jumpCondition = m.CL == 0 && m.CH == 0;
  if (ctx.jumpCondition) ctx.ipAdjust = sext8(d);
}

// 0Fh: the executor has moved curByte onto the second byte.
void op_0F(Machine& m, StepContext& ctx) {
  const uint8_t b = m.mREAD_BYTE(m.curByte);
  // Only 80h..8Fh (the near conditional jumps with a 16-bit displacement) are recognised after
  // 0Fh. Any other second byte takes the unrecognised-opcode path.
  if ((b & 0xF0) == 0x80) {
    ctx.ipAdjust = do_instruction_0F(m, b);
  } else {
    unknownOpcode(m, ctx);
  }
}

void op_CALL_near(Machine& m, StepContext& ctx) {
  ctx.ipAdjust = fetch16(m);
  // After fetch16, curByte is on the instruction's last byte, so curByte + 1 is the return offset.
  m.stackPUSH(offset_in_CS(m, m.curByte + 1));
}

void op_CALL_far(Machine& m, StepContext& ctx) {
  // The target comes from the instruction bytes, which the processor has fetched before it
  // pushes anything (a push cannot change them any more).
  ++m.curByte;
  const int16_t ip = m.mREAD_WORD(m.curByte);
  m.curByte += 2;
  const int16_t cs = m.mREAD_WORD(m.curByte);
  m.stackPUSH(m.CS);
  // curByte is on the first byte of the segment word, so +2 is the byte after the instruction. CS
  // is pushed before the offset, matching the pop order of RETF.
  m.stackPUSH(offset_in_CS(m, m.curByte + 2));
  m.IP = ip;
  m.CS = cs;
  end_with_new_CS_IP(m, ctx);
}

void op_RET(Machine& m, StepContext& ctx) {
  m.IP = m.stackPOP();
  end_with_new_CS_IP(m, ctx);
}

void op_RET_n(Machine& m, StepContext& ctx) {
  ++m.curByte;
  const int16_t n = m.mREAD_WORD(m.curByte);
  m.IP = m.stackPOP();
  // IP is popped first, then n bytes are released. wrap16 keeps SP to 16 bits, so SP FFFEh plus 4
  // gives 0002h.
  m.SP = wrap16(static_cast<uint16_t>(m.SP) + static_cast<uint16_t>(n));
  end_with_new_CS_IP(m, ctx);
}

void op_RETF(Machine& m, StepContext& ctx) {
  m.IP = m.stackPOP();
  m.CS = m.stackPOP();
  end_with_new_CS_IP(m, ctx);
}

void op_RETF_n(Machine& m, StepContext& ctx) {
  ++m.curByte;
  const int16_t n = m.mREAD_WORD(m.curByte);
  m.IP = m.stackPOP();
  m.CS = m.stackPOP();
  m.SP = wrap16(static_cast<uint16_t>(m.SP) + static_cast<uint16_t>(n));
  end_with_new_CS_IP(m, ctx);
}

// IRET applies the carry and zero results that the last service left, then forgets them, so
// that a later IRET of an ordinary handler returns the FLAGS it popped.
void op_IRET(Machine& m, StepContext& ctx) {
  m.IP = m.stackPOP();
  m.CS = m.stackPOP();
  // FLAGS is popped last, reversing the FLAGS, CS, IP push order of interrupt_path.
  setFLAGS_REGISTER(m, m.stackPOP());
  if (m.bSET_CF_ON_IRET) m.setFlag(CF, 1);
  // If both a set and a clear are pending, the clear wins because it runs later.
  if (m.bCLEAR_CF_ON_IRET) m.setFlag(CF, 0);
  if (m.bSET_ZF_ON_IRET) m.setFlag(ZF, 1);
  if (m.bCLEAR_ZF_ON_IRET) m.setFlag(ZF, 0);
  m.bSET_CF_ON_IRET = m.bCLEAR_CF_ON_IRET = false;
  m.bSET_ZF_ON_IRET = m.bCLEAR_ZF_ON_IRET = false;
  end_with_new_CS_IP(m, ctx);
}

template <int KIND>  // 0 LOOPNE, 1 LOOPE, 2 LOOP
void op_LOOP(Machine& m, StepContext& ctx) {
  // CX is decremented before it is tested, so a CX of 1 on entry falls through.
  decrement_CX(m);
  const uint8_t d = fetch8(m);
  const bool cx = m.CL != 0 || m.CH != 0;
  bool go = cx;
  if (KIND == 0) go = cx && !m.flag(ZF);
  if (KIND == 1) go = cx && m.flag(ZF);
  ctx.jumpCondition = go;
  if (go) ctx.ipAdjust = sext8(d);
}

template <bool Q>
void op_FF(Machine& m, StepContext& ctx) {
  // This is where the ModR/M byte lies. It is recorded before the fetch because the
  // effective-address decoder and the far-call return offset both count from it.
  const int32_t modrmAt = m.curByte + 1;
  const uint8_t modrm = fetch8(m);
  const DecodedModRM d = decode_ModRM(modrm);
  if (d.reg == 7) {
    // The service trap FF FF CD nn.
    const uint8_t b = fetch8(m);
    // Only the exact bytes FF FF CD reach the service. Any other /7 form returns having consumed
    // one extra byte.
    if (modrm == 0xFF && b == 0xCD) {
      const uint8_t n = fetch8(m);
      const ServiceResult r = m.hooks->do_INT(m, n);
      // A service that waits for the keyboard leaves IP on the trap: the step runs again.
      if (r == ServiceResult::Waiting || m.bWAITING_FOR_INPUT) ctx.endedEarly = true;
    }
    return;
  }
  if (d.reg <= 1) {  // INC, DEC r/m16
    const int32_t loc = operand_location(m, d.row);
    const int16_t w = m.mREAD_WORD(loc);
    if (d.reg == 0) {
      alu_detail::step_one<16, false, Q>(m, static_cast<uint16_t>(w), true);
    } else {
      alu_detail::step_one<16, true, Q>(m, static_cast<uint16_t>(w), true);
    }
    m.mWRITE_WORD(loc, GET_C_lb(m), GET_C_hb(m));
    return;
  }
  const EA_LOC_AND_SIZE e = get_EA_loc_and_size_BYTE(m, d.row, modrmAt);
  const int32_t loc = e.lLocation;
  switch (d.reg) {
    case 2: {
      // The target is read before the return address is pushed (it may lie where the push
      // writes, or be SP itself).
      m.curByte += e.iSize - 1;
      const int16_t target = m.mREAD_WORD(loc);
      m.stackPUSH(offset_in_CS(m, m.curByte + 1));
      m.IP = target;
      end_with_new_CS_IP(m, ctx);
      return;
    }
    case 3: {
      // The far call leaves curByte where it is and derives the return offset as modrmAt's offset
      // plus iSize instead.
      const int16_t r = offset_in_CS(m, modrmAt);
      const int16_t cs = m.CS;
      const int16_t ip = m.mREAD_WORD(loc);
      // Both words of the far pointer are read before anything is pushed.
      const int16_t ncs = m.mREAD_WORD(loc + 2);
      m.stackPUSH(cs);
      m.stackPUSH(wrap16(static_cast<uint16_t>(r) + e.iSize));
      m.IP = ip;
      m.CS = ncs;
      end_with_new_CS_IP(m, ctx);
      return;
    }
    case 4:
      m.curByte += e.iSize - 1;
      m.IP = m.mREAD_WORD(loc);
      end_with_new_CS_IP(m, ctx);
      return;
    case 5: {
      const int16_t ip = m.mREAD_WORD(loc);
      const int16_t cs = m.mREAD_WORD(loc + 2);
      m.IP = ip;
      m.CS = cs;
      end_with_new_CS_IP(m, ctx);
      return;
    }
    case 6: {
      m.curByte += e.iSize - 1;
      // The operand is read before the push changes SP or memory.
      m.stackPUSH(m.mREAD_WORD(loc));
      return;
    }
    default:
      return;
  }
}

}  // namespace

bool jump_condition(const Machine& m, uint8_t opcode) {
  // Each even low nibble tests a condition and the following odd nibble tests its negation.
  switch (opcode & 0x0F) {
    case 0x0: return m.flag(OF);
    case 0x1: return !m.flag(OF);
    case 0x2: return m.flag(CF);
    case 0x3: return !m.flag(CF);
    case 0x4: return m.flag(ZF);
    case 0x5: return !m.flag(ZF);
    case 0x6: return m.flag(CF) || m.flag(ZF);
    case 0x7: return !m.flag(CF) && !m.flag(ZF);
    case 0x8: return m.flag(SF);
    case 0x9: return !m.flag(SF);
    case 0xA: return m.flag(PF);
    case 0xB: return !m.flag(PF);
    case 0xC: return m.flag(SF) != m.flag(OF);
    case 0xD: return m.flag(SF) == m.flag(OF);
    case 0xE: return m.flag(SF) != m.flag(OF) || m.flag(ZF);
    default: return m.flag(SF) == m.flag(OF) && !m.flag(ZF);
  }
}

int16_t do_instruction_0F(Machine& m, uint8_t b) {
  const int16_t d = fetch16(m);
  // Subtracting 10h maps 80h..8Fh onto 70h..7Fh, so both jump forms share one condition table.
  return jump_condition(m, static_cast<uint8_t>(b - 0x10)) ? d : 0;
}

void interrupt_path(Machine& m, StepContext& ctx, uint8_t v) {
  // The return offset and the old CS are taken before the vector overwrites CS:IP.
  const int16_t r = offset_in_CS(m, m.curByte + 1);
  const int16_t cs = m.CS;
  // The vector table lies at linear v * 4 as an offset word followed by a segment word. For v =
  // 21h these are read at 84h and 86h.
  const int32_t vec = static_cast<int32_t>(v) * 4;
  const int16_t ip = m.mREAD_WORD(vec);
  const int16_t ncs = m.mREAD_WORD(vec + 2);
  m.IP = ip;
  m.CS = ncs;
  // FLAGS is read before IF is cleared, so the pushed copy keeps the caller's IF.
  const int16_t f = getFLAGS_REGISTER16(m);
  m.stackPUSH(f);
  m.stackPUSH(cs);
  m.stackPUSH(r);
  m.setFlag(IF_, 0);
  end_with_new_CS_IP(m, ctx);
}

namespace ops {

void register_control(Table& t) {
  t.set<op_INT3>(0xCC);
  t.set<op_INT>(0xCD);
  t.set<op_INTO>(0xCE);
  t.set<op_JMP_short>(0xEB);
  t.set<op_JMP_near>(0xE9);
  t.set<op_JMP_far>(0xEA);
  for (int op = 0x70; op <= 0x7F; ++op) t.set<op_Jcc>(op);
  t.set<op_JCXZ>(0xE3);
  t.set<op_0F>(0x0F);
  t.set<op_CALL_near>(0xE8);
  t.set<op_CALL_far>(0x9A);
  t.set<op_RET>(0xC3);
  t.set<op_RET_n>(0xC2);
  t.set<op_RETF>(0xCB);
  t.set<op_RETF_n>(0xCA);
  t.set<op_IRET>(0xCF);
  t.set<op_LOOP<0>>(0xE0);
  t.set<op_LOOP<1>>(0xE1);
  t.set<op_LOOP<2>>(0xE2);
  // FFh gets two variants: the quiet one and the one that drives the visible flags and ALU.
  t.setQuietly<op_FF<true>, op_FF<false>>(0xFF);
}

}  // namespace ops

}  // namespace zx
