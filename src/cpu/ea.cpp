#include "cpu/ea.h"

namespace zx {

namespace {

constinit EaTable g_table = make_EA_TABLE();

// Row r of the memory forms is built on BP (default segment SS).
constexpr bool uses_BP(uint8_t code) {
  switch (code) {
    case 2: case 3: case 10: case 11: case 14: case 18: case 19: case 22: return true;
    default: return false;
  }
}

constexpr std::array<DecodedModRM, 256> build_decode(const EaTable& t) {
  std::array<DecodedModRM, 256> d{};
  for (int b = 0; b < 256; ++b) {
    d[b] = {EA_ROW_NONE, 0};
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

int16_t segment_register(const Machine& m, SegName s) {
  switch (s) {
    case SegName::ES: return m.ES;
    case SegName::CS: return m.CS;
    case SegName::SS: return m.SS;
    case SegName::DS: return m.DS;
  }
  return m.DS;
}

// Offset of memory row 0..23. `at` is the address of the last consumed byte: it is advanced by
// one before each displacement byte is fetched.
uint16_t memory_offset(const Machine& m, uint8_t row, int32_t& at) {
  const uint8_t mod = row >> 3, rm = row & 7;
  uint16_t disp = 0;
  if (mod == 1) {
    ++at;
    disp = static_cast<uint16_t>(static_cast<int8_t>(m.mREAD_BYTE(at)));
  } else if (mod == 2 || (mod == 0 && rm == 6)) {
    ++at;
    const uint8_t lo = m.mREAD_BYTE(at);
    ++at;
    const uint8_t hi = m.mREAD_BYTE(at);
    disp = static_cast<uint16_t>(lo | (hi << 8));
  }
  if (mod == 0 && rm == 6) return disp;

  const uint16_t bx = static_cast<uint16_t>(m.get_BX());
  const uint16_t bp = static_cast<uint16_t>(m.BP);
  const uint16_t si = static_cast<uint16_t>(m.SI);
  const uint16_t di = static_cast<uint16_t>(m.DI);
  uint16_t base = 0;
  switch (rm) {
    case 0: base = bx + si; break;
    case 1: base = bx + di; break;
    case 2: base = bp + si; break;
    case 3: base = bp + di; break;
    case 4: base = si; break;
    case 5: base = di; break;
    case 6: base = bp; break;
    case 7: base = bx; break;
  }
  return static_cast<uint16_t>(base + disp);
}

// Linear address of memory row 0..23, walking m.curByte.
int32_t memory_address(Machine& m, uint8_t row) {
  const uint16_t off = memory_offset(m, row, m.curByte);
  return get_EA_Segment_Base(m, row) + off;
}

inline bool is_register_row(uint8_t row) { return row >= 24 && row <= 31; }
inline bool is_memory_row(uint8_t row) { return row < 24; }

}  // namespace

namespace detail {
constinit std::array<DecodedModRM, 256> g_modrmDecode = build_decode(make_EA_TABLE());
}

const EaTable& EA_TABLE() { return g_table; }

void init_EA_TABLE_from_formula() { fill_EA_TABLE(make_EA_TABLE()); }

void fill_EA_TABLE(const EaTable& table) {
  g_table = table;
  detail::g_modrmDecode = build_decode(g_table);
}

uint8_t find_in_EA_TABLE(uint8_t modrm, uint8_t column) {
  if (column > 7) return EA_ROW_NONE;
  for (int row = 0; row < 32; ++row)
    if (g_table[row * 8 + column] == modrm) return static_cast<uint8_t>(row);
  return EA_ROW_NONE;
}

int32_t get_EA_Segment_Base(Machine& m, uint8_t code) {
  int16_t seg;
  if (m.bSEGMENT_REPLACEMENT) {
    seg = code == EA_CODE_ES_DI ? m.ES : segment_register(m, m.sSEGMENT_REPLACEMENT_NAME);
    if (!m.bREP_PREFIX && !m.bREPNE_PREFIX) m.bSEGMENT_REPLACEMENT = false;
  } else if (uses_BP(code)) {
    seg = m.SS;
  } else if (code == EA_CODE_ES_DI) {
    seg = m.ES;
  } else {
    seg = m.DS;
  }
  return static_cast<int32_t>(static_cast<uint16_t>(seg)) * 16;
}

EA_LOC_AND_SIZE get_EA_loc_and_size_BYTE(Machine& m, uint8_t row, int32_t modrmAddress) {
  EA_LOC_AND_SIZE r;
  if (is_register_row(row)) {
    r.iSize = 1;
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
  r.iSize = static_cast<int16_t>(1 + (at - modrmAddress));
  r.lLocation = get_EA_Segment_Base(m, row) + off;
  return r;
}

int32_t EA_linear_address(Machine& m, uint8_t bROW) {
  if (!is_memory_row(bROW)) return -1;
  return memory_address(m, bROW);
}

void store_BYTE_at_EA(Machine& m, uint8_t bROW, uint8_t bValue) {
  if (is_register_row(bROW)) {
    m.store_BYTE_RegValue(bROW - 24, bValue);
  } else if (is_memory_row(bROW)) {
    m.mWRITE_BYTE(memory_address(m, bROW), bValue);
  }
}

void store_FOLLOWING_BYTE_at_EA(Machine& m, uint8_t bROW) {
  if (is_register_row(bROW)) {
    ++m.curByte;
    m.store_BYTE_RegValue(bROW - 24, m.mREAD_BYTE(m.curByte));
  } else if (is_memory_row(bROW)) {
    const int32_t a = memory_address(m, bROW);
    ++m.curByte;
    m.mWRITE_BYTE(a, m.mREAD_BYTE(m.curByte));
  }
}

void store_WORD_at_EA(Machine& m, uint8_t bROW, uint8_t bVALUE_lb, uint8_t bVALUE_hb) {
  if (is_register_row(bROW)) {
    m.store_WORD_RegValue(bROW - 24, Machine::word(bVALUE_lb, bVALUE_hb));
  } else if (is_memory_row(bROW)) {
    const int32_t a = memory_address(m, bROW);
    m.mWRITE_BYTE(a, bVALUE_lb);
    m.mWRITE_BYTE(a + 1, bVALUE_hb);
  }
}

void store_FOLLOWING_WORD_at_EA(Machine& m, uint8_t bROW) {
  if (is_register_row(bROW)) {
    ++m.curByte;
    const uint8_t lo = m.mREAD_BYTE(m.curByte);
    ++m.curByte;
    const uint8_t hi = m.mREAD_BYTE(m.curByte);
    m.store_WORD_RegValue(bROW - 24, Machine::word(lo, hi));
  } else if (is_memory_row(bROW)) {
    const int32_t a = memory_address(m, bROW);
    ++m.curByte;
    const uint8_t lo = m.mREAD_BYTE(m.curByte);
    ++m.curByte;
    const uint8_t hi = m.mREAD_BYTE(m.curByte);
    m.mWRITE_BYTE(a, lo);
    m.mWRITE_BYTE(a + 1, hi);
  }
}

uint8_t get_BYTE_at_EA(Machine& m, uint8_t bROW) {
  if (is_register_row(bROW)) return m.get_BYTE_RegValue(bROW - 24);
  if (is_memory_row(bROW)) return m.mREAD_BYTE(memory_address(m, bROW));
  return 0;
}

int16_t get_WORD_at_EA(Machine& m, uint8_t bROW) {
  if (is_register_row(bROW)) return m.get_WORD_RegValue(bROW - 24);
  if (is_memory_row(bROW)) {
    const int32_t a = memory_address(m, bROW);
    return Machine::word(m.mREAD_BYTE(a), m.mREAD_BYTE(a + 1));
  }
  return 0;
}

}  // namespace zx
