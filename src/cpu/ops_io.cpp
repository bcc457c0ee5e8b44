// Port input and output through the port file: IN, OUT and the 80186 INS and OUTS.
//
// INS and OUTS repeat under F3h/F2h like MOVS (CX times, one element per step), and OUTS records
// the old port value for step back as OUT does. Their DI or SI moves through the ALU with flag
// writing off (the ALU window shows that pointer arithmetic).
#include "cpu/alu.h"
#include "cpu/ops.h"
#include "cpu/ops_internal.h"
#include "foundation/io_ports.h"

namespace zx {

using namespace ops;

namespace {

inline int32_t dx_port(const Machine& m) { return static_cast<uint16_t>(m.get_DX()); }

void op_E4(Machine& m, StepContext&) { port_IN_AL(m, fetch8(m)); }
void op_E5(Machine& m, StepContext&) { port_IN_AX(m, fetch8(m)); }
void op_E6(Machine& m, StepContext&) { port_OUT_AL(m, fetch8(m)); }
void op_E7(Machine& m, StepContext&) { port_OUT_AX(m, fetch8(m)); }
void op_EC(Machine& m, StepContext&) { port_IN_AL(m, dx_port(m)); }
void op_ED(Machine& m, StepContext&) { port_IN_AX(m, dx_port(m)); }
void op_EE(Machine& m, StepContext&) { port_OUT_AL(m, dx_port(m)); }
void op_EF(Machine& m, StepContext&) { port_OUT_AX(m, dx_port(m)); }

// The pointer of a port string element moves by n through the ALU with its flag switch off:
// up when DF = 0, down when DF = 1, modulo 10000h; no flag changes.
inline int16_t step_pointer(Machine& m, int16_t p, int16_t n) {
  if (m.flag(DF)) {
    sub_WORDS(m, p, n, false);
  } else {
    add_WORDS(m, p, n, false);
  }
  return GET_C_SIGNED(m);
}

void insb(Machine& m) {
  const uint8_t b = READ_IO_BYTE(m.sPORT_FILE, dx_port(m));
  (void)get_EA_Segment_Base(m, EA_CODE_ES_DI);  // uses up an override without applying it
  m.mWRITE_BYTE(Machine::linear(m.ES, m.DI), b);
  m.DI = step_pointer(m, m.DI, 1);
}
void insw(Machine& m) {
  const int16_t w = READ_IO_WORD(m.sPORT_FILE, dx_port(m));
  (void)get_EA_Segment_Base(m, EA_CODE_ES_DI);
  m.mWRITE_WORD_VALUE(Machine::linear(m.ES, m.DI), w);
  m.DI = step_pointer(m, m.DI, 2);
}
void outsb(Machine& m) {
  const int32_t s = get_EA_Segment_Base(m, 0);
  const uint8_t b = m.mREAD_BYTE(s + static_cast<uint16_t>(m.SI));
  const int32_t port = dx_port(m);
  if (m.bSTEP_BACK_ENABLED) m.hooks->set_bOUT_for_STEPBACK(m, port, READ_IO_BYTE(m.sPORT_FILE, port));
  WRITE_IO_BYTE(m.sPORT_FILE, port, b);
  m.SI = step_pointer(m, m.SI, 1);
}
void outsw(Machine& m) {
  const int32_t s = get_EA_Segment_Base(m, 0);
  const int16_t w = m.mREAD_WORD(s + static_cast<uint16_t>(m.SI));
  const int32_t port = dx_port(m);
  if (m.bSTEP_BACK_ENABLED) m.hooks->set_wOUT_for_STEPBACK(m, port, READ_IO_WORD(m.sPORT_FILE, port));
  WRITE_IO_WORD(m.sPORT_FILE, port, w);
  m.SI = step_pointer(m, m.SI, 2);
}

void op_6C(Machine& m, StepContext& ctx) { do_instruction_6C(m, ctx); }
void op_6D(Machine& m, StepContext& ctx) { do_instruction_6D(m, ctx); }
void op_6E(Machine& m, StepContext& ctx) { do_instruction_6E(m, ctx); }
void op_6F(Machine& m, StepContext& ctx) { do_instruction_6F(m, ctx); }

}  // namespace

void port_IN_AL(Machine& m, int32_t port) { m.AL = READ_IO_BYTE(m.sPORT_FILE, port); }

void port_IN_AX(Machine& m, int32_t port) {
  m.AL = READ_IO_BYTE(m.sPORT_FILE, port);
  m.AH = READ_IO_BYTE(m.sPORT_FILE, port + 1);
}

void port_OUT_AL(Machine& m, int32_t port) {
  if (m.bSTEP_BACK_ENABLED) m.hooks->set_bOUT_for_STEPBACK(m, port, READ_IO_BYTE(m.sPORT_FILE, port));
  WRITE_IO_BYTE(m.sPORT_FILE, port, m.AL);
}

void port_OUT_AX(Machine& m, int32_t port) {
  if (m.bSTEP_BACK_ENABLED) m.hooks->set_wOUT_for_STEPBACK(m, port, READ_IO_WORD(m.sPORT_FILE, port));
  WRITE_IO_BYTE(m.sPORT_FILE, port, m.AL);
  WRITE_IO_BYTE(m.sPORT_FILE, port + 1, m.AH);
}

void do_instruction_6C(Machine& m, StepContext& ctx) {
  silently([&] { string_moving_form(m, ctx, insb); });
}
void do_instruction_6D(Machine& m, StepContext& ctx) {
  silently([&] { string_moving_form(m, ctx, insw); });
}
void do_instruction_6E(Machine& m, StepContext& ctx) {
  silently([&] { string_moving_form(m, ctx, outsb); });
}
void do_instruction_6F(Machine& m, StepContext& ctx) {
  silently([&] { string_moving_form(m, ctx, outsw); });
}

namespace ops {

void register_io(Table& t) {
  t.set<op_E4>(0xE4);
  t.set<op_E5>(0xE5);
  t.set<op_E6>(0xE6);
  t.set<op_E7>(0xE7);
  t.set<op_EC>(0xEC);
  t.set<op_ED>(0xED);
  t.set<op_EE>(0xEE);
  t.set<op_EF>(0xEF);
  t.set<op_6C>(0x6C);
  t.set<op_6D>(0x6D);
  t.set<op_6E>(0x6E);
  t.set<op_6F>(0x6F);
}

}  // namespace ops

}  // namespace zx
