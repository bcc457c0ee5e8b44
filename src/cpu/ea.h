// Operand decoding: ModR/M bytes, effective addresses, segment choice and the operand access
// family that every instruction with a ModR/M byte uses.
//
// Operand codes (bROW):
//   0..23   memory forms, mod * 8 + r/m (mod 0, 1, 2)
//   24..31  register operands (mod 3), 24 + r/m; pseudo-address row - 32 (-8..-1)
//   55      the string destination ES:DI (segment choice only)
//   255     a direct 16-bit address without ModR/M byte (segment choice only: DS)
//
// The access family is called with m.curByte on the ModR/M byte and returns with m.curByte on
// the last byte it consumed (displacement, then any immediate).
#pragma once

#include <array>
#include <cstdint>

#include "cpu/machine.h"

namespace zx {

// ---- EA_TABLE -------------------------------------------------------------------------------
// 32 rows x 8 columns of ModR/M bytes; entry (row, column) at row * 8 + column is the byte with
// mod = row / 8, reg = column, r/m = row % 8. Program-wide and read-only once filled at start-up.
using EaTable = std::array<uint8_t, 256>;

inline constexpr uint8_t EA_ROW_NONE = 255;     // find_in_EA_TABLE: not in that column
inline constexpr uint8_t EA_CODE_ES_DI = 55;    // string destination
inline constexpr uint8_t EA_CODE_DIRECT = 255;  // direct address of the accumulator moves

// The table as the formula gives it.
constexpr EaTable make_EA_TABLE() {
  EaTable t{};
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 8; ++col)
      t[row * 8 + col] = static_cast<uint8_t>((row / 8) * 0x40 + col * 8 + (row % 8));
  return t;
}

// The current table (the formula's until the start-up fills it).
const EaTable& EA_TABLE();
// Fills the table from the formula.
void init_EA_TABLE_from_formula();
// Replaces the table (the assembler's start-up fills it from its data list) and rebuilds the
// decoder's look-up so that decoding keeps giving the table search's results.
void fill_EA_TABLE(const EaTable& table);

// 1 when value > 0, else 0 (the number, not a boolean).
constexpr int16_t is_positive(int16_t value) { return value > 0 ? 1 : 0; }

// The first row (searching 0 upwards) whose entry in the column equals the byte; 255 when none
// does or the column is outside 0..7.
uint8_t find_in_EA_TABLE(uint8_t modrm, uint8_t column);

struct DecodedModRM {
  uint8_t row;  // bROW 0..31 (255 when the table lacks the byte)
  uint8_t reg;  // register field 0..7 (0 when the table lacks the byte)
};

namespace detail {
extern std::array<DecodedModRM, 256> g_modrmDecode;
}

// (row, register field) of a ModR/M byte: the first column, searching 0 upwards, that holds the
// byte gives the register field. A precomputed look-up equal to that search.
inline DecodedModRM decode_ModRM(uint8_t modrm) { return detail::g_modrmDecode[modrm]; }

// Segment base (segment * 16, the segment taken unsigned) of an operand code. Uses up a pending
// override unless a repeat flag is set; code 55 always gives ES.
[[gnu::always_inline]] inline int32_t get_EA_Segment_Base(Machine& m, uint8_t code) {
  // The memory rows built on BP (default segment SS): r/m 2, 3 and 6 except the direct address.
  constexpr uint32_t kBpRows = (1u << 2) | (1u << 3) | (1u << 10) | (1u << 11) | (1u << 14) | (1u << 18) |
                               (1u << 19) | (1u << 22);
  int16_t seg;
  if (m.bSEGMENT_REPLACEMENT) {
    if (code == EA_CODE_ES_DI) {
      seg = m.ES;
    } else {
      switch (m.sSEGMENT_REPLACEMENT_NAME) {
        case SegName::ES: seg = m.ES; break;
        case SegName::CS: seg = m.CS; break;
        case SegName::SS: seg = m.SS; break;
        default: seg = m.DS; break;
      }
    }
    if (!m.bREP_PREFIX && !m.bREPNE_PREFIX) m.bSEGMENT_REPLACEMENT = false;
  } else if (code < 24 && ((kBpRows >> code) & 1u)) {
    seg = m.SS;
  } else if (code == EA_CODE_ES_DI) {
    seg = m.ES;
  } else {
    seg = m.DS;
  }
  return static_cast<int32_t>(static_cast<uint16_t>(seg)) * 16;
}

namespace detail {
// How memory row 0..23 forms its offset: displacement bytes (0, 1 sign-extended, 2) plus the
// word registers `base` and `index` (by number) under their masks (0 when the row has none).
struct EaForm {
  uint8_t dispBytes, base, index;
  uint16_t baseMask, indexMask;
};
constexpr std::array<EaForm, 24> make_EA_FORMS() {
  // r/m: BX+SI, BX+DI, BP+SI, BP+DI, SI, DI, BP, BX (register numbers BX 3, BP 5, SI 6, DI 7).
  constexpr uint8_t B[8] = {3, 3, 5, 5, 6, 7, 5, 3};
  constexpr uint8_t I[8] = {6, 7, 6, 7, 0, 0, 0, 0};
  std::array<EaForm, 24> t{};
  for (int row = 0; row < 24; ++row) {
    const int mod = row >> 3, rm = row & 7;
    EaForm f{static_cast<uint8_t>(mod == 0 ? 0 : mod), B[rm], I[rm], 0xFFFF, static_cast<uint16_t>(rm < 4 ? 0xFFFF : 0)};
    if (mod == 0 && rm == 6) f = EaForm{2, 0, 0, 0, 0};  // the direct address
    t[static_cast<size_t>(row)] = f;
  }
  return t;
}
inline constexpr std::array<EaForm, 24> kEaForms = make_EA_FORMS();

// Offset of memory row 0..23. `at` is the address of the last consumed byte: it is advanced by
// one before each displacement byte is fetched.
[[gnu::always_inline]] inline uint16_t memory_offset(const Machine& m, uint8_t row, int32_t& at) {
  const EaForm& f = kEaForms[row];
  uint16_t disp = 0;
  if (f.dispBytes == 1) {
    ++at;
    disp = static_cast<uint16_t>(static_cast<int8_t>(m.mREAD_BYTE(at)));
  } else if (f.dispBytes == 2) {
    ++at;
    const uint8_t lo = m.mREAD_BYTE(at);
    ++at;
    const uint8_t hi = m.mREAD_BYTE(at);
    disp = static_cast<uint16_t>(lo | (hi << 8));
  }
  return static_cast<uint16_t>((m.regWords[f.base] & f.baseMask) + (m.regWords[f.index] & f.indexMask) + disp);
}

// Linear address of memory row 0..23, walking m.curByte over its displacement.
[[gnu::always_inline]] inline int32_t memory_address(Machine& m, uint8_t row) {
  const uint16_t off = memory_offset(m, row, m.curByte);
  return get_EA_Segment_Base(m, row) + off;
}
}  // namespace detail

struct EA_LOC_AND_SIZE {
  int16_t iSize = 0;      // ModR/M byte plus displacement: 1, 2 or 3
  int32_t lLocation = 0;  // linear address, or the register pseudo-address -8..-1
};

// Location and length of the operand of row `row` whose ModR/M byte is at `modrmAddress`.
// Does not move m.curByte; a register row calls no segment choice. A row outside 0..31 gives
// size 1, location 0.
EA_LOC_AND_SIZE get_EA_loc_and_size_BYTE(Machine& m, uint8_t row, int32_t modrmAddress);

// ---- operand access family ------------------------------------------------------------------
// Rows outside 0..31 have no operand: reads give 0, writes store nothing, nothing is consumed.
namespace detail {
inline bool is_register_row(uint8_t row) { return row >= 24 && row <= 31; }
inline bool is_memory_row(uint8_t row) { return row < 24; }
// A word stored as two byte writes, each logged and shown on its own.
inline void write_two_bytes(Machine& m, int32_t a, uint8_t lo, uint8_t hi) { m.mWRITE_TWO_BYTES(a, lo, hi); }
}  // namespace detail

inline void store_BYTE_at_EA(Machine& m, uint8_t bROW, uint8_t bValue) {
  if (detail::is_register_row(bROW)) {
    m.store_BYTE_RegValue(bROW - 24, bValue);
  } else if (detail::is_memory_row(bROW)) {
    m.mWRITE_BYTE(detail::memory_address(m, bROW), bValue);
  }
}
inline void store_FOLLOWING_BYTE_at_EA(Machine& m, uint8_t bROW) {
  if (detail::is_register_row(bROW)) {
    ++m.curByte;
    m.store_BYTE_RegValue(bROW - 24, m.mREAD_BYTE(m.curByte));
  } else if (detail::is_memory_row(bROW)) {
    const int32_t a = detail::memory_address(m, bROW);
    ++m.curByte;
    m.mWRITE_BYTE(a, m.mREAD_BYTE(m.curByte));
  }
}
inline void store_WORD_at_EA(Machine& m, uint8_t bROW, uint8_t bVALUE_lb, uint8_t bVALUE_hb) {
  if (detail::is_register_row(bROW)) {
    m.store_WORD_RegValue(bROW - 24, Machine::word(bVALUE_lb, bVALUE_hb));
  } else if (detail::is_memory_row(bROW)) {
    detail::write_two_bytes(m, detail::memory_address(m, bROW), bVALUE_lb, bVALUE_hb);
  }
}
inline void store_FOLLOWING_WORD_at_EA(Machine& m, uint8_t bROW) {
  if (detail::is_register_row(bROW)) {
    ++m.curByte;
    const uint8_t lo = m.mREAD_BYTE(m.curByte);
    ++m.curByte;
    const uint8_t hi = m.mREAD_BYTE(m.curByte);
    m.store_WORD_RegValue(bROW - 24, Machine::word(lo, hi));
  } else if (detail::is_memory_row(bROW)) {
    const int32_t a = detail::memory_address(m, bROW);
    ++m.curByte;
    const uint8_t lo = m.mREAD_BYTE(m.curByte);
    ++m.curByte;
    const uint8_t hi = m.mREAD_BYTE(m.curByte);
    detail::write_two_bytes(m, a, lo, hi);
  }
}
inline uint8_t get_BYTE_at_EA(Machine& m, uint8_t bROW) {
  if (detail::is_register_row(bROW)) return m.get_BYTE_RegValue(bROW - 24);
  if (detail::is_memory_row(bROW)) return m.mREAD_BYTE(detail::memory_address(m, bROW));
  return 0;
}
inline int16_t get_WORD_at_EA(Machine& m, uint8_t bROW) {
  if (detail::is_register_row(bROW)) return m.get_WORD_RegValue(bROW - 24);
  if (detail::is_memory_row(bROW)) {
    const int32_t a = detail::memory_address(m, bROW);
    return Machine::word(m.mREAD_BYTE(a), m.mREAD_BYTE(a + 1));
  }
  return 0;
}

// Convenience for handlers: the word form of store_WORD_at_EA.
inline void store_WORD_VALUE_at_EA(Machine& m, uint8_t bROW, int16_t v) {
  store_WORD_at_EA(m, bROW, static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}

// The linear address of a memory row (0..23), walking m.curByte over its displacement and
// choosing the segment (which uses up a pending override). Handlers that need the address itself
// (LDS, LES, the FPU bridge) may use this; -1 for a row outside 0..23, consuming nothing.
int32_t EA_linear_address(Machine& m, uint8_t bROW);

}  // namespace zx
