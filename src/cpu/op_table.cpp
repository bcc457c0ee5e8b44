#include "cpu/op_table.h"

namespace zx {

const std::array<OpHandler, 256>& familyHandlers() {
  static const std::array<OpHandler, 256> table{};
  return table;
}

}  // namespace zx
