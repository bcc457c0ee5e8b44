/*
 * Keeps the program-wide ModR/M table and a 256-entry decode look-up built from it. Both are
 * replaced together, so decode_ModRM keeps giving the table search's results. Also gives an
 * operand's location and byte length without moving curByte, and a memory row's linear address.
 */
#include "cpu/ea.h"

namespace zx {

namespace {

constinit EaTable g_table = make_EA_TABLE();

constexpr std::array<DecodedModRM, 256> build_decode(const EaTable& t) {
  std::array<DecodedModRM, 256> d{};
  for (int b = 0; b < 256; ++b) {
    // Bytes the table lacks keep row 255 and register field 0.
    d[b] = {EA_ROW_NONE, 0};
    // Columns are searched outermost, so the lowest column wins, then the lowest row; with the
    // formula table, 0x46 decodes to row 14, column 0.
    for (int col = 0; col < 8; ++col) {
      bool found = false;
      for (int row = 0; row < 32; ++row) {
        if (t[row * 8 + col] == b) {
          d[b] = {static_cast<uint8_t>(row), static_cast<uint8_t>(col)};
          found = true;
          break;
        }
      }
      if (found) break;
    }
  }
  return d;
}

using detail::is_memory_row;
using detail::is_register_row;
using detail::memory_address;
using detail::memory_offset;

}  // namespace

namespace detail {
constinit std::array<DecodedModRM, 256> g_modrmDecode = build_decode(make_EA_TABLE());
}

const EaTable& EA_TABLE() { return g_table; }

void init_EA_TABLE_from_formula() { fill_EA_TABLE(make_EA_TABLE()); }

void fill_EA_TABLE(const EaTable& table) {
  g_table = table;
  // Rebuilt after every assignment; otherwise decoding would still follow the old table.
  detail::g_modrmDecode = build_decode(g_table);
}

uint8_t find_in_EA_TABLE(uint8_t modrm, uint8_t column) {
  if (column > 7) return EA_ROW_NONE;
  for (int row = 0; row < 32; ++row)
    if (g_table[row * 8 + column] == modrm) return static_cast<uint8_t>(row);
  return EA_ROW_NONE;
}

EA_LOC_AND_SIZE get_EA_loc_and_size_BYTE(Machine& m, uint8_t row, int32_t modrmAddress) {
  EA_LOC_AND_SIZE r;
  if (is_register_row(row)) {
    r.iSize = 1;
    // Rows 24..31 map to pseudo-addresses -8..-1, e.g. row 27 gives -5.
    r.lLocation = static_cast<int32_t>(row) - 32;
    return r;
  }
  if (!is_memory_row(row)) {
    r.iSize = 1;
    r.lLocation = 0;
    return r;
  }
  int32_t at = modrmAddress;
  const uint16_t off = memory_offset(m, row, at);
  // Counts the ModR/M byte plus the displacement bytes memory_offset stepped over; row 14 gives 2.
  r.iSize = static_cast<int16_t>(1 + (at - modrmAddress));
  r.lLocation = get_EA_Segment_Base(m, row) + off;
  return r;
}

int32_t EA_linear_address(Machine& m, uint8_t bROW) {
  if (!is_memory_row(bROW)) return -1;
  return memory_address(m, bROW);
}

}  // namespace zx
