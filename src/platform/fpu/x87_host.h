// The host's x87 unit as the arithmetic engine of the floating-point library.
//
// Every routine here runs one x87 operation on the host under the emulated control word
// (rounding, precision and exception masks) and condition codes, and returns what the host
// unit left: the new ST0 and ST1 and the status word, whose exception flags and condition
// codes are exactly what the emulated unit reports for the same operation. An unmasked
// exception is only recorded, never delivered to the host program: the outcome is taken with
// the non-waiting FNSAVE. The host's own floating-point environment is saved before and
// restored after each operation.
//
// This file and x87_host.cpp are the only places that know the host instruction set.
#pragma once

#include <cstdint>

namespace zx::x87 {

// An 80-bit extended real as it lies in memory: 64-bit significand (explicit integer bit),
// then sign and 15-bit exponent.
struct X80 {
  std::uint64_t mant = 0;
  std::uint16_t se = 0;
  friend bool operator==(const X80&, const X80&) = default;
};

// The two-operand arithmetic of the x87: dest := dest op src.
enum class Arith : std::uint8_t { Add, Mul, Sub, SubR, Div, DivR };

// Memory operand formats.
enum class Mem : std::uint8_t { Real4, Real8, Int16, Int32, Int64, Bcd };

// Operations on ST0 alone (result replaces ST0; Tst and Xam only set condition codes).
enum class Unary : std::uint8_t { Sqrt, Rndint, F2xm1, Tst, Xam };

// Operations on ST0 and ST1. Yl2x, Yl2xp1 and Patan give one result (the new ST0 after their
// pop); Scale and Prem give the new ST0 (ST1 unchanged).
enum class Binary : std::uint8_t { Yl2x, Yl2xp1, Patan, Scale, Prem };

// Operations that replace ST0 and push a second value: v0 is the new ST0, v1 the new ST1.
enum class Split : std::uint8_t { Ptan, Xtract };

// The constants of D9 E8..EE.
enum class Constant : std::uint8_t { One, L2T, L2E, Pi, LG2, LN2, Zero };

// What an operation takes from the emulated unit: its control word (rounding and precision
// control) and its status word (the condition codes, which the host leaves as they were where
// the operation does not define them).
struct Ctl {
  std::uint16_t cw = 0x037F;
  std::uint16_t sw = 0;
};

struct Result {
  X80 v0;
  X80 v1;
  std::uint16_t sw = 0;  // host status word right after the operation
};

// The host control word that carries the emulated rounding and precision control.
std::uint16_t hostControlWord(std::uint16_t emulatedCw);

// a and b are register values (a = destination).
Result arith(Arith op, const X80& a, const X80& b, Ctl ctl);
// a is ST0; src holds a Real4, Real8, Int16 or Int32 operand in little-endian bytes.
Result arithMem(Arith op, Mem kind, const X80& a, const std::uint8_t* src, Ctl ctl);
// FCOM: condition codes of comparing a with b (or with a memory operand).
std::uint16_t compare(const X80& a, const X80& b, Ctl ctl);
std::uint16_t compareMem(Mem kind, const X80& a, const std::uint8_t* src, Ctl ctl);
// Loads a memory operand as an extended real (v0).
Result load(Mem kind, const std::uint8_t* src, Ctl ctl);
// Stores a into a memory operand of the given format (dst receives 2..10 bytes: what the host
// left in the operand, the masked responses - indefinites, infinities - included); returns
// the host status word.
std::uint16_t store(Mem kind, const X80& a, std::uint8_t* dst, Ctl ctl);
Result unary(Unary op, const X80& a, Ctl ctl);
Result binary(Binary op, const X80& st0, const X80& st1, Ctl ctl);
Result split(Split op, const X80& a, Ctl ctl);
Result constant(Constant c, Ctl ctl);

}  // namespace zx::x87
