#include "cpu/op_table.h"

#include "cpu/ops_internal.h"

namespace zx {

namespace {

std::array<OpHandler, 256> build() {
  std::array<OpHandler, 256> t{};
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
const std::array<OpHandler, 256> g_table = build();

std::array<OpHandler, 256> buildStep() {
  std::array<OpHandler, 256> t = g_table;
  ops::register_frame(t);
  return t;
}

}  // namespace

// Defined after g_table in this file, so it is built from the filled family table.
const std::array<OpHandler, 256> detail::g_stepHandlers = buildStep();

const std::array<OpHandler, 256>& familyHandlers() { return g_table; }

}  // namespace zx
