// Shared helpers of the instruction families (private to src/cpu).
#pragma once

#include <array>
#include <cstdint>
#include <exception>

#include "cpu/alu.h"
#include "cpu/ea.h"
#include "cpu/executor.h"
#include "cpu/machine.h"
#include "cpu/op_table.h"

namespace zx::ops {

// The common exit after a handler: reports an exception that escaped it, then (unless the
// handler loaded CS:IP itself, or the step stopped or waits for input) moves IP past the
// instruction and re-syncs the disassembly pane after JMP short and near (executor.h).
[[gnu::noinline, gnu::cold]] void handlerFailed(Machine& m, const std::exception* e);
[[gnu::noinline]] void resyncPane(Machine& m);

// One whole step of the first byte `first` whose handler is H.
template <OpHandler H>
[[gnu::flatten]] void stepped(Machine& m, uint8_t first) {
  StepContext ctx;
  ctx.tbFIRST = first;
  try {
    H(m, ctx);
  } catch (const std::exception& e) {
    handlerFailed(m, &e);
  } catch (...) {
    handlerFailed(m, nullptr);
  }
  if (ctx.endedEarly | m.stopOrWaiting()) return;
  const int32_t csBase = static_cast<int32_t>(static_cast<uint16_t>(m.CS)) * 16;
  m.IP = static_cast<int16_t>(static_cast<uint16_t>(m.curByte - csBase + ctx.ipAdjust + 1));
  if (ctx.resync) resyncPane(m);
}

// A handler H<Q> in two forms: with the ALU's quiet form (Q true: nobody watches the flags or
// the ALU registers) inline, with the watched form out of line; the choice is made once per
// instruction.
template <void (*QUIET)(Machine&, StepContext&), void (*WATCHED)(Machine&, StepContext&)>
void quietly(Machine& m, StepContext& ctx) {
  if (alu_detail::watched(m)) [[unlikely]] {
    alu_detail::watched_call<WATCHED>(m, ctx);
    return;
  }
  QUIET(m, ctx);
}

// The step of such a handler: the whole watched step out of line, so that the quiet one keeps
// its step state in registers.
template <OpHandler QUIET, OpHandler WATCHED>
void stepped_quietly(Machine& m, uint8_t first) {
  if (alu_detail::watched(m)) [[unlikely]] {
    alu_detail::watched_call<stepped<WATCHED>>(m, first);
    return;
  }
  stepped<QUIET>(m, first);
}

// The family handlers by first byte and, beside them, each one's whole step.
struct Table {
  std::array<OpHandler, 256> family{};
  std::array<StepHandler, 256> step{};
  template <OpHandler H>
  void set(int b) {
    family[static_cast<size_t>(b)] = H;
    step[static_cast<size_t>(b)] = &stepped<H>;
  }
  template <OpHandler QUIET, OpHandler WATCHED>
  void setQuietly(int b) {
    family[static_cast<size_t>(b)] = quietly<QUIET, WATCHED>;
    step[static_cast<size_t>(b)] = &stepped_quietly<QUIET, WATCHED>;
  }
};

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
[[gnu::always_inline]] inline uint8_t fetch8(Machine& m) {
  ++m.curByte;
  return m.mREAD_BYTE(m.curByte);
}
// The next instruction word: curByte + 1, read the word there, curByte + 1 (on its high byte).
[[gnu::always_inline]] inline int16_t fetch16(Machine& m) {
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

// Byte register n (0..7: AL CL DL BL AH CH DH BH) by a table of its place in the register file.
inline constexpr uint8_t kByteSlot[8] = {0, 2, 4, 6, 1, 3, 5, 7};
static_assert(RegisterFile::byteSlot(5) == 3 && RegisterFile::byteSlot(3) == 6);
inline uint8_t& byte_register(Machine& m, int n) { return m.regBytes[kByteSlot[n & 7]]; }
// The byte at an operand's location (a register pseudo-address -8..-1, else memory), as
// mREAD_BYTE and mWRITE_BYTE treat it.
inline uint8_t read8(Machine& m, int32_t loc) { return loc < 0 && loc >= -8 ? byte_register(m, loc + 8) : m.mREAD_BYTE(loc); }
inline void write8(Machine& m, int32_t loc, uint8_t v) {
  if (loc < 0 && loc >= -8) {
    byte_register(m, loc + 8) = v;
  } else {
    m.mWRITE_BYTE(loc, v);
  }
}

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
