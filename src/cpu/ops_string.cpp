// String instructions, repeat prefixes and the direction flag instructions.
//
// A repeated string instruction performs one element per step; while elements remain it sends IP
// back to its repeat prefix, so the next step executes the prefix again and the one after it the
// next element. The moving forms (MOVS, STOS, LODS and the port forms INS, OUTS) repeat until
// CX = 0; the comparing forms (CMPS, SCAS) also stop on the first difference (F3h) or match (F2h).
#include <string>

#include "cpu/alu.h"
#include "cpu/ops.h"
#include "cpu/ops_internal.h"
#include "foundation/messages.h"

namespace zx {

using namespace ops;

namespace {

inline bool repeating(const Machine& m) { return m.repeatPending(); }

inline void end_repetition(Machine& m, StepContext& ctx) {
  m.bREP_PREFIX = false;
  m.bREPNE_PREFIX = false;
  m.bSEGMENT_REPLACEMENT = false;
  ctx.ipAdjust = 0;
}

inline bool cx_zero(const Machine& m) { return m.CL == 0 && m.CH == 0; }

inline int32_t es_di(const Machine& m) { return Machine::linear(m.ES, m.DI); }

// step_BACK_to_prefix for a string instruction whose step has fetched nothing beyond its opcode
// (curByte is CS:IP): a repeat prefix right before the opcode is found at once, every other
// layout by the full search.
[[gnu::always_inline]] inline int16_t back_to_prefix(Machine& m) {
  const int32_t before = m.curByte - 1;
  if (before >= 0) [[likely]] {
    if ((m.MEMORY[before] | 1) == 0xF3) return -2;  // F2h or F3h
  }
  return step_BACK_to_prefix(m);
}

// The repeat bookkeeping before one element of MOVS, STOS, LODS, INS or OUTS: false when the
// repetition ends here instead.
inline bool next_moving_element(Machine& m, StepContext& ctx) {
  if (repeating(m)) {
    if (cx_zero(m)) {
      end_repetition(m, ctx);
      return false;
    }
    decrement_CX(m);
    ctx.ipAdjust = back_to_prefix(m);
  }
  return true;
}

// MOVS, STOS, LODS.
template <void (*ELEMENT)(Machine&)>
void moving_form(Machine& m, StepContext& ctx) {
  if (next_moving_element(m, ctx)) ELEMENT(m);
}

// CMPS, SCAS.
template <void (*ELEMENT)(Machine&)>
void comparing_form(Machine& m, StepContext& ctx) {
  if (!repeating(m)) {
    ELEMENT(m);
    return;
  }
  if (cx_zero(m)) {
    end_repetition(m, ctx);
    return;
  }
  ELEMENT(m);
  decrement_CX(m);
  if (!m.flag(ZF) && m.bREP_PREFIX) {
    end_repetition(m, ctx);
  } else if (m.flag(ZF) && m.bREPNE_PREFIX) {
    end_repetition(m, ctx);
  } else {
    ctx.ipAdjust = back_to_prefix(m);
  }
}

// ---- elements ----------------------------------------------------------------------------------
void movsb(Machine& m) {
  const int32_t s = get_EA_Segment_Base(m, 0);
  m.mWRITE_BYTE(es_di(m), m.mREAD_BYTE(s + static_cast<uint16_t>(m.SI)));
  step_SI(m, 1);
  step_DI(m, 1);
}
void movsw(Machine& m) {
  const int32_t s = get_EA_Segment_Base(m, 0);
  m.mWRITE_WORD_VALUE(es_di(m), m.mREAD_WORD(s + static_cast<uint16_t>(m.SI)));
  step_SI(m, 2);
  step_DI(m, 2);
}
void cmpsb(Machine& m) {
  const int32_t s = get_EA_Segment_Base(m, 0);
  const uint8_t a = m.mREAD_BYTE(s + static_cast<uint16_t>(m.SI));
  const uint8_t b = m.mREAD_BYTE(es_di(m));
  sub_BYTES(m, a, b);
  step_SI(m, 1);
  step_DI(m, 1);
}
void cmpsw(Machine& m) {
  const int32_t s = get_EA_Segment_Base(m, 0);
  const int16_t a = m.mREAD_WORD(s + static_cast<uint16_t>(m.SI));
  const int16_t b = m.mREAD_WORD(es_di(m));
  sub_WORDS(m, a, b, true);
  step_SI(m, 2);
  step_DI(m, 2);
}
void stosb(Machine& m) {
  (void)get_EA_Segment_Base(m, EA_CODE_ES_DI);  // uses up an override without applying it
  m.mWRITE_BYTE(es_di(m), m.AL);
  step_DI(m, 1);
}
void stosw(Machine& m) {
  (void)get_EA_Segment_Base(m, EA_CODE_ES_DI);
  const int32_t a = es_di(m);
  m.mWRITE_TWO_BYTES(a, m.AL, m.AH);
  step_DI(m, 2);
}
void lodsb(Machine& m) {
  const int32_t s = get_EA_Segment_Base(m, 0);
  m.AL = m.mREAD_BYTE(s + static_cast<uint16_t>(m.SI));
  step_SI(m, 1);
}
void lodsw(Machine& m) {
  const int32_t a = get_EA_Segment_Base(m, 0) + static_cast<uint16_t>(m.SI);
  m.AL = m.mREAD_BYTE(a);
  m.AH = m.mREAD_BYTE(a + 1);
  step_SI(m, 2);
}
void scasb(Machine& m) {
  sub_BYTES(m, m.AL, m.mREAD_BYTE(es_di(m)));
  step_DI(m, 1);
}
void scasw(Machine& m) {
  sub_WORDS(m, m.get_AX(), m.mREAD_WORD(es_di(m)), true);
  step_DI(m, 2);
}

void op_REP(Machine& m, StepContext&) { m.bREP_PREFIX = true; }
void op_REPNE(Machine& m, StepContext&) { m.bREPNE_PREFIX = true; }
void op_CLD(Machine& m, StepContext&) { m.setFlag(DF, 0); }
void op_STD(Machine& m, StepContext&) { m.setFlag(DF, 1); }

inline bool is_passable_prefix(uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0;
}

}  // namespace

void step_SI(Machine& m, int16_t n) {
  m.SI = wrap16(m.flag(DF) ? static_cast<uint16_t>(m.SI) - n : static_cast<uint16_t>(m.SI) + n);
}
void step_DI(Machine& m, int16_t n) {
  m.DI = wrap16(m.flag(DF) ? static_cast<uint16_t>(m.DI) - n : static_cast<uint16_t>(m.DI) + n);
}
void decrement_CX(Machine& m) { m.set_CX(wrap16(static_cast<uint16_t>(m.get_CX()) - 1)); }

// The repeat prefix is looked for right before the opcode; any number of segment-override and
// LOCK prefixes between it and the opcode are passed over (F3h 26h A4h repeats with the override,
// as the processor does).
int32_t repeat_prefix_distance(const Machine& m, int32_t opcode) {
  // An instruction, prefixes included, never spans more than one segment.
  for (int32_t j = 1; j <= 0xFFFF; ++j) {
    const int32_t a = opcode - j;
    if (a < 0 || a > LAST_BYTE_ADDRESS) return j > 1 ? 0 : -1;
    const uint8_t b = m.MEMORY[a];
    if (b == 0xF3 || b == 0xF2) return j;
    if (!is_passable_prefix(b)) return 0;
  }
  return 0;
}

[[gnu::noinline]] int16_t step_BACK_to_prefix(Machine& m) {
  const int32_t j = repeat_prefix_distance(m, Machine::linear(m.CS, m.IP));
  if (j > 0) return static_cast<int16_t>(-(j + 1));
  if (j < 0) {
    // Only an opcode at linear 0 has no byte before it at all; a look-back past a prefix that
    // lies at linear 0 simply ends there.
    mbox("step_BACK_to_prefix: subscript out of range", MessageOwner::Emulator);
    return 0;
  }
  m.bREP_PREFIX = false;
  m.bREPNE_PREFIX = false;
  m.bSEGMENT_REPLACEMENT = false;
  return 0;
}

namespace ops {

// Used by the port string forms in ops_io.cpp.
void string_moving_form(Machine& m, StepContext& ctx, void (*element)(Machine&)) {
  if (next_moving_element(m, ctx)) element(m);
}

void register_string(Table& t) {
  t.set<moving_form<movsb>>(0xA4);
  t.set<moving_form<movsw>>(0xA5);
  t.set<comparing_form<cmpsb>>(0xA6);
  t.set<comparing_form<cmpsw>>(0xA7);
  t.set<moving_form<stosb>>(0xAA);
  t.set<moving_form<stosw>>(0xAB);
  t.set<moving_form<lodsb>>(0xAC);
  t.set<moving_form<lodsw>>(0xAD);
  t.set<comparing_form<scasb>>(0xAE);
  t.set<comparing_form<scasw>>(0xAF);
  t.set<op_REP>(0xF3);
  t.set<op_REPNE>(0xF2);
  t.set<op_CLD>(0xFC);
  t.set<op_STD>(0xFD);
}

}  // namespace ops

}  // namespace zx
