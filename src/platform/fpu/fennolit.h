// The floating-point library: the x87 instruction set reached by the escape opcodes D8h..DFh,
// carried out on a 94-byte state image that the caller owns.
//
// The library keeps no state of its own. Every routine takes the state image, works on it and
// writes it back in place:
//
//   bytes 0..1   control word            bytes 8..9   opcode, high instruction-pointer bits
//   bytes 2..3   status word (TOP 11-13) bytes 10..11 operand pointer (low 16 bits)
//   bytes 4..5   tag word, 2 bits per    bytes 12..13 high operand-pointer bits
//                physical register       bytes 14..93 ST0..ST7, ST0 first, 10-byte reals
//   bytes 6..7   instruction pointer
//
// (the 16-bit real-mode FSAVE image). The pointer words (bytes 6..13) are kept as they are
// loaded, saved and initialised; the routines are not told the instruction's address, so no
// instruction records its pointers there. `mode` is the reg field 0..7 of the ModR/M byte for a
// memory form and the whole ModR/M byte C0h..FFh for a register form. A memory operand that
// the instruction reads is taken from the buffer named for it; an operand that it stores is put
// into that buffer (all little endian, as in memory).
//
// Exceptions: a masked one gets the x87's default response (indefinites, infinities, rounded
// results). An unmasked one sets its flag, ES and B; an unmasked invalid-operation, denormal
// or zero-divide exception leaves the destination and the stack as they were; an unmasked
// overflow or underflow delivers a register result with its exponent bias-adjusted by 24576
// and stops a store to memory (its buffer is left untouched). Nothing is ever delivered to the
// caller as an interrupt: the emulated program sees the status word.
//
// Every routine returns 0 when (opcode, mode) is an instruction of the 8087 set (with the
// aliases that x87 units decode) and 1 when it is not; the state is then unchanged.
//
// Where the 8087 and the later x87 units differ, the library follows the later units:
//   - FNINIT leaves the control word 037Fh (the 8087 left 03FFh with its interrupt mask set);
//   - the infinity-control bit 12 is kept but ignored: infinities are always affine;
//   - a loaded control word (FLDCW, FLDENV, FRSTOR) keeps bits 0-5 and 8-12 only, with bit 6
//     set: the 8087's interrupt mask (bit 7) and bits 13-15 read 0;
//   - unnormals, pseudo-NaNs and pseudo-infinities are invalid operands;
//   - FPTAN takes any |x| < 2^63 (C2 = 1 above), F2XM1 takes -1 <= x <= 1, FSCALE any ST1;
//   - a stack fault sets SF (bit 6) with C1 = 1 for overflow, 0 for underflow; C1 otherwise
//     tells whether an inexact result was rounded up;
//   - FENI and FDISI (and FSETPM) do nothing; B (bit 15) mirrors ES (bit 7), and both follow
//     the pending unmasked exceptions whenever the control word or the state is loaded;
//   - unmasked overflow and underflow are bias-adjusted (the 8087 left them to a handler);
//   - a compare that faults reports "unordered" even when the fault is unmasked;
//   - D9 D8+i (the alias of FSTP ST(i)) with an empty ST0 only pops: no stack fault, ST(i)
//     unchanged;
//   - FLD ST(i) from an empty ST(i) is a stack underflow also when the stack is full;
//   - FFREE and FFREEP clear C1;
//   - FNSTSW AX (DF E0) exists.
// The host's own x87 unit is the reference for each of these: every instruction gives what the
// host unit gives for the same operands, control word and stack.
// Rounding and precision control apply as on the x87; transcendental results are those of the
// host's x87 unit (within one unit in the last place).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zx {

inline constexpr std::size_t FPU_IMAGE_SIZE = 94;

using FpuState = std::array<std::uint8_t, FPU_IMAGE_SIZE>;
using FpuReal4 = std::array<std::uint8_t, 4>;
using FpuInt4 = std::array<std::uint8_t, 4>;
using FpuExt10 = std::array<std::uint8_t, 10>;
using FpuReal8 = std::array<std::uint8_t, 8>;
using FpuEnv = std::array<std::uint8_t, 14>;
using FpuImage = std::array<std::uint8_t, FPU_IMAGE_SIZE>;
using FpuWord = std::array<std::uint8_t, 2>;
using FpuInt8 = std::array<std::uint8_t, 8>;
using FpuBcd10 = std::array<std::uint8_t, 10>;

// One of each operand buffer, as a caller of the escape routines keeps them.
struct FpuBuffers {
  FpuReal4 real4{};
  FpuInt4 int4{};
  FpuExt10 ext10{};
  FpuReal8 real8{};
  FpuEnv env{};
  FpuImage image{};
  FpuWord word{};
  FpuInt8 int8{};
  FpuBcd10 bcd10{};
};

// FNINIT on the state: control word 037Fh, status word 0, every register empty, pointers 0;
// the register bytes themselves are kept.
std::int32_t Fennolit_FINIT(FpuState& state);

// D8: FADD FMUL FCOM FCOMP FSUB FSUBR FDIV FDIVR with a short real or ST(i).
std::int32_t Fennolit_D8_TAB(std::int32_t mode, FpuReal4& real4, FpuState& state);
// D9: FLD/FST/FSTP short real, FLDENV, FLDCW, FNSTENV, FNSTCW; FLD/FXCH ST(i), FNOP, FCHS,
// FABS, FTST, FXAM, the constants, F2XM1 FYL2X FPTAN FPATAN FXTRACT FDECSTP FINCSTP FPREM
// FYL2XP1 FSQRT FRNDINT FSCALE.
std::int32_t Fennolit_D9_TAB(std::int32_t mode, FpuReal4& real4, FpuEnv& env, FpuWord& word,
                             FpuState& state);
// DA: the arithmetic with a short integer.
std::int32_t Fennolit_DA_TAB(std::int32_t mode, FpuInt4& int4, FpuState& state);
// DB: FILD/FIST/FISTP short integer, FLD/FSTP extended real; FENI, FDISI, FNCLEX, FNINIT.
std::int32_t Fennolit_DB_TAB(std::int32_t mode, FpuInt4& int4, FpuExt10& ext10, FpuState& state);
// DC: the arithmetic with a long real, and ST(i) := ST(i) op ST0.
std::int32_t Fennolit_DC_TAB(std::int32_t mode, FpuReal8& real8, FpuState& state);
// DD: FLD/FST/FSTP long real, FRSTOR, FNSAVE, FNSTSW; FFREE, FST/FSTP ST(i).
std::int32_t Fennolit_DD_TAB(std::int32_t mode, FpuReal8& real8, FpuImage& image, FpuWord& word,
                             FpuState& state);
// DE: the arithmetic with a word integer, the popping forms, FCOMPP.
std::int32_t Fennolit_DE_TAB(std::int32_t mode, FpuWord& word, FpuState& state);
// DF: FILD/FIST/FISTP word integer, FBLD, FILD long integer, FBSTP, FISTP long integer;
// FNSTSW AX (status word into the word buffer).
std::int32_t Fennolit_DF_TAB(std::int32_t mode, FpuWord& word, FpuInt8& int8, FpuBcd10& bcd10,
                             FpuState& state);

// The start-up probe: nonzero when the library can work on this host.
std::int32_t Fennolit_T();
// The same as start-up calls it: two 32-bit integers by reference (both 0), neither read nor
// changed.
std::int32_t Fennolit_T(std::int32_t& first, std::int32_t& second);

}  // namespace zx
