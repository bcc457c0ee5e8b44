// Decimal adjust: AAA, AAS, AAD, AAM, DAA, DAS.
//
// DAA and DAS give the 8086's AL and flags: the second (high-digit) adjustment tests the AL of
// entry (above 99h, or above 9Fh when AF was set on entry) or the CF of entry. AAD takes ZF and SF
// from the new AL.
#include "cpu/alu.h"
#include "cpu/ops.h"
#include "cpu/ops_internal.h"

namespace zx {

using namespace ops;

namespace {

void op_AAA(Machine& m, StepContext&) {
  if ((m.AL & 0x0F) > 9 || m.flag(AF)) {
    add_BYTES(m, m.AL, 6);
    m.AL = GET_C_lb(m);
    inc_BYTE(m, m.AH, true);
    m.AH = GET_C_lb(m);
    m.setFlag(AF, 1);
    m.setFlag(CF, 1);
  } else {
    m.setFlag(AF, 0);
    m.setFlag(CF, 0);
  }
  m.AL &= 0x0F;
  set_parity_flag(m, m.AL);
}

void op_AAS(Machine& m, StepContext&) {
  if ((m.AL & 0x0F) > 9 || m.flag(AF)) {
    sub_BYTES(m, m.AL, 6);
    m.AL = GET_C_lb(m);
    dec_BYTE(m, m.AH, true);
    m.AH = GET_C_lb(m);
    m.setFlag(AF, 1);
    m.setFlag(CF, 1);
  } else {
    m.setFlag(AF, 0);
    m.setFlag(CF, 0);
  }
  m.AL &= 0x0F;
  set_parity_flag(m, m.AL);
}

void op_AAD(Machine& m, StepContext&) {
  const uint8_t base = fetch8(m);
  const int16_t product = wrap16(static_cast<int32_t>(m.AH) * base);
  add_WORDS(m, product, m.AL, true);
  m.AL = GET_C_lb(m);
  m.AH = 0;
  m.setFlag(ZF, m.AL == 0 ? 1 : 0);
  m.setFlag(SF, (m.AL >> 7) & 1);
}

void op_AAM(Machine& m, StepContext& ctx) {
  const uint8_t base = fetch8(m);
  if (base == 0) {
    interrupt_path(m, ctx, 0);
    return;
  }
  const uint8_t al = m.AL;
  m.AH = static_cast<uint8_t>(al / base);
  m.AL = static_cast<uint8_t>(al % base);
  add_BYTES(m, m.AL, 0);
}

// DAA (SUBTRACT false) and DAS (true).
template <bool SUBTRACT>
void decimal_adjust(Machine& m) {
  const uint8_t oldAL = m.AL;
  const bool oldCF = m.flag(CF);
  const bool oldAF = m.flag(AF);
  int mark = 0;
  if ((m.AL & 0x0F) > 9 || oldAF) {
    LOAD_A_lb(m, m.AL);
    LOAD_B_lb(m, 6);
    m.alu.bSET_FLAGS = false;
    if (SUBTRACT) {
      MAKE_sub_BYTES(m);
    } else {
      MAKE_add_BYTES(m);
    }
    m.AL = GET_C_lb(m);
    m.setFlag(AF, 1);
    mark = 1;
  } else {
    m.setFlag(AF, 0);
  }
  if (oldAL > (oldAF ? 0x9F : 0x99) || oldCF) {
    LOAD_A_lb(m, m.AL);
    LOAD_B_lb(m, SUBTRACT ? 0xA0 : 0x60);
    m.alu.bSET_FLAGS = true;
    MAKE_add_BYTES(m);
    m.AL = GET_C_lb(m);
    m.setFlag(CF, 1);
  } else {
    m.setFlag(CF, 0);
    m.setFlag(ZF, m.AL == 0 ? 1 : 0);
    m.setFlag(SF, (m.AL >> 7) & 1);
    set_parity_flag(m, m.AL);
  }
  m.setFlag(AF, mark);
  m.setFlag(OF, 0);
}

void op_DAA(Machine& m, StepContext&) { decimal_adjust<false>(m); }
void op_DAS(Machine& m, StepContext&) { decimal_adjust<true>(m); }

}  // namespace

namespace ops {

void register_bcd(Table& t) {
  t.set<op_AAA>(0x37);
  t.set<op_AAS>(0x3F);
  t.set<op_AAD>(0xD5);
  t.set<op_AAM>(0xD4);
  t.set<op_DAA>(0x27);
  t.set<op_DAS>(0x2F);
}

}  // namespace ops

}  // namespace zx
