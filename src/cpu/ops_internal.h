// Shared helpers of the instruction families (private to src/cpu).
#pragma once

#include <array>
#include <cstdint>

#include "cpu/ea.h"
#include "cpu/executor.h"
#include "cpu/machine.h"
#include "cpu/op_table.h"

namespace zx::ops {

using Table = std::array<OpHandler, 256>;

// Each family file fills its opcodes.
void register_control(Table& t);
void register_data(Table& t);
void register_arith(Table& t);
void register_muldiv(Table& t);
void register_shift(Table& t);
void register_bcd(Table& t);
void register_string(Table& t);
void register_io(Table& t);
// The executor frame's own first bytes (prefixes, flag instructions, HLT, WAIT, LOCK, 0Fh, the FPU
// escapes, the unrecognised bytes), over the family entries; every remaining gap becomes the
// unrecognised-opcode path (executor.cpp).
void register_frame(Table& t);

// The repeat scheme of the moving string forms around one element (ops_string.cpp).
void string_moving_form(Machine& m, StepContext& ctx, void (*element)(Machine&));

// The next instruction byte: curByte + 1, then read there.
inline uint8_t fetch8(Machine& m) {
  ++m.curByte;
  return m.mREAD_BYTE(m.curByte);
}
// The next instruction word: curByte + 1, read the word there, curByte + 1 (on its high byte).
inline int16_t fetch16(Machine& m) {
  ++m.curByte;
  const int16_t v = m.mREAD_WORD(m.curByte);
  ++m.curByte;
  return v;
}

inline int16_t sext8(uint8_t b) { return static_cast<int16_t>(static_cast<int8_t>(b)); }
inline uint8_t lo8(int16_t v) { return static_cast<uint8_t>(v); }
inline uint8_t hi8(int16_t v) { return static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8); }
inline int16_t wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The offset of a linear address in the code segment, modulo 10000h.
inline int16_t offset_in_CS(const Machine& m, int32_t linear) {
  return wrap16(linear - static_cast<int32_t>(static_cast<uint16_t>(m.CS)) * 16);
}

// A decoded ModR/M operand: row, register field and location (linear address or register
// pseudo-address -8..-1).
struct Operand {
  uint8_t row;
  uint8_t reg;
  int32_t loc;
};

// ModR/M byte at curByte + 1; the location of its operand; curByte ends on the last byte of the
// ModR/M byte and its displacement.
[[gnu::always_inline]] inline Operand modrm_operand(Machine& m) {
  const uint8_t b = fetch8(m);
  const DecodedModRM d = decode_ModRM(b);
  if (d.row < 24) return {d.row, d.reg, detail::memory_address(m, d.row)};
  if (d.row <= 31) return {d.row, d.reg, static_cast<int32_t>(d.row) - 32};
  return {d.row, d.reg, 0};  // a byte the table lacks: no operand
}

// The ModR/M byte at curByte + 1 decoded only (curByte ends on it).
inline DecodedModRM modrm_byte(Machine& m) { return decode_ModRM(fetch8(m)); }

// The location of an already decoded row whose ModR/M byte is at curByte; curByte ends on the
// last displacement byte.
[[gnu::always_inline]] inline int32_t operand_location(Machine& m, uint8_t row) {
  if (row < 24) return detail::memory_address(m, row);
  if (row <= 31) return static_cast<int32_t>(row) - 32;
  return 0;  // a byte the table lacks: no operand
}

inline bool is_register_row(uint8_t row) { return row >= 24 && row <= 31; }

inline void write_word(Machine& m, int32_t loc, int16_t v) { m.mWRITE_WORD(loc, lo8(v), hi8(v)); }

// The 80186 procedures (C0h, C1h, 69h, 6Bh, INS, OUTS) end at a failure without a report; the step
// then goes to its common exit with curByte where the procedure left it.
template <class F>
inline void silently(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace zx::ops
