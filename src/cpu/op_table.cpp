#include "cpu/op_table.h"

#include "cpu/ops_internal.h"

namespace zx {

namespace {

ops::Table build() {
  ops::Table t;
  ops::register_control(t);
  ops::register_data(t);
  ops::register_arith(t);
  ops::register_muldiv(t);
  ops::register_shift(t);
  ops::register_bcd(t);
  ops::register_string(t);
  ops::register_io(t);
  return t;
}

// Filled once while the program starts (before main), so that the executor's per-step look-up
// pays no guard of a function-local static. Nothing steps the processor during static
// initialisation.
const ops::Table g_built = build();
const std::array<OpHandler, 256> g_table = g_built.family;

std::array<StepHandler, 256> buildStep() {
  ops::Table t = g_built;
  ops::register_frame(t);
  return t.step;
}

}  // namespace

// Defined after g_built in this file, so it is built from the filled family table.
const std::array<StepHandler, 256> detail::g_stepHandlers = buildStep();

const std::array<OpHandler, 256>& familyHandlers() { return g_table; }

}  // namespace zx
