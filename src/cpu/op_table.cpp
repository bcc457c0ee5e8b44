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

}  // namespace

const std::array<OpHandler, 256>& familyHandlers() {
  static const std::array<OpHandler, 256> table = build();
  return table;
}

}  // namespace zx
