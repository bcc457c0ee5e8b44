// The library against the host's own x87 unit: every instruction below runs on random operands
// under every rounding and precision setting, with all exceptions masked and with several
// exceptions unmasked, from several starting stacks, once through the library and once
// natively on the host, and the two final states (control, status and tag words, every
// non-empty register, the stored memory operand) must agree bit for bit. The native run takes
// its outcome with the non-waiting FNSAVE, so an unmasked exception is never delivered.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "fpu_support.h"

using namespace zx;
using namespace zx::fputest;

#ifdef ZX_HAVE_X87_ORACLE

namespace {

// An 80-bit extended real split as the library and host registers hold it: the 64-bit significand
// with its explicit integer bit in `mant`, then the sign bit and 15-bit exponent in `se`. The
// ORACLE block loads `a` and `b` with FLDT straight from these bytes, so field order matters.
struct Raw {
  std::uint64_t mant = 0;
  std::uint16_t se = 0;
};
// One buffer wide enough for every memory operand kind; the narrower kinds use only the low bytes,
// as kindBytes() reports.
struct Mem10 {
  std::uint8_t b[10];
};
// Room for the host's 28-byte environment. Each native run saves the host state here first and
// restores it at the end.
struct HostEnv {
  std::uint8_t b[28];
};
// Written by FNSAVE in the native run. Control, status and tag words sit at byte offsets 0, 4 and
// 8, and register i is the 10 bytes at 28 + 10 * i.
struct HostImage {  // the 32-bit FNSAVE image: 28-byte environment, then ST0..ST7
  std::uint8_t b[108];
};

// Memory operand kinds of the instruction table.
enum class Kind { None, R4, R8, I16, I32, I64, Bcd, Ext };

// Bytes the library buffer and the comparison cover for each kind. None gives 0, so nothing is
// copied or compared for register forms.
int kindBytes(Kind k) {
  switch (k) {
    case Kind::None: return 0;
    case Kind::I16: return 2;
    case Kind::R4: case Kind::I32: return 4;
    case Kind::R8: case Kind::I64: return 8;
    case Kind::Bcd: case Kind::Ext: return 10;
  }
  // Reached only for a value outside the enumerators.
  return 0;
}

// One instruction to test. Its index in kInsns is also its case number in runHost(), so the two
// must stay in the same order.
struct Insn {
  const char* name;
  std::uint8_t esc;
  // Register forms use the whole second opcode byte (0xC0 and up). Memory forms use the ModRM reg
  // field, 0 to 7.
  int mode;       // as the library takes it
  Kind kind;      // memory operand, if any
  bool stores;    // the memory operand is written
};

// The table; the switch in runHost() runs entry n natively.
const Insn kInsns[] = {
    // register forms, ST0 = a, ST1 = b
    {"fadd st,st1", 0xD8, 0xC1, Kind::None, false},   {"fmul st,st1", 0xD8, 0xC9, Kind::None, false},
    {"fcom st1", 0xD8, 0xD1, Kind::None, false},      {"fcomp st1", 0xD8, 0xD9, Kind::None, false},
    {"fsub st,st1", 0xD8, 0xE1, Kind::None, false},   {"fsubr st,st1", 0xD8, 0xE9, Kind::None, false},
    {"fdiv st,st1", 0xD8, 0xF1, Kind::None, false},   {"fdivr st,st1", 0xD8, 0xF9, Kind::None, false},
    {"fadd st,st", 0xD8, 0xC0, Kind::None, false},
    {"fadd st1,st", 0xDC, 0xC1, Kind::None, false},   {"fmul st1,st", 0xDC, 0xC9, Kind::None, false},
    {"fsubr st1,st", 0xDC, 0xE1, Kind::None, false},  {"fsub st1,st", 0xDC, 0xE9, Kind::None, false},
    {"fdivr st1,st", 0xDC, 0xF1, Kind::None, false},  {"fdiv st1,st", 0xDC, 0xF9, Kind::None, false},
    {"faddp", 0xDE, 0xC1, Kind::None, false},         {"fmulp", 0xDE, 0xC9, Kind::None, false},
    {"fsubrp", 0xDE, 0xE1, Kind::None, false},        {"fsubp", 0xDE, 0xE9, Kind::None, false},
    {"fdivrp", 0xDE, 0xF1, Kind::None, false},        {"fdivp", 0xDE, 0xF9, Kind::None, false},
    {"fcompp", 0xDE, 0xD9, Kind::None, false},
    {"fld st1", 0xD9, 0xC1, Kind::None, false},       {"fxch st1", 0xD9, 0xC9, Kind::None, false},
    {"fchs", 0xD9, 0xE0, Kind::None, false},          {"fabs", 0xD9, 0xE1, Kind::None, false},
    {"ftst", 0xD9, 0xE4, Kind::None, false},          {"fxam", 0xD9, 0xE5, Kind::None, false},
    {"fld1", 0xD9, 0xE8, Kind::None, false},          {"fldl2t", 0xD9, 0xE9, Kind::None, false},
    {"fldl2e", 0xD9, 0xEA, Kind::None, false},        {"fldpi", 0xD9, 0xEB, Kind::None, false},
    {"fldlg2", 0xD9, 0xEC, Kind::None, false},        {"fldln2", 0xD9, 0xED, Kind::None, false},
    {"fldz", 0xD9, 0xEE, Kind::None, false},          {"f2xm1", 0xD9, 0xF0, Kind::None, false},
    {"fyl2x", 0xD9, 0xF1, Kind::None, false},         {"fptan", 0xD9, 0xF2, Kind::None, false},
    {"fpatan", 0xD9, 0xF3, Kind::None, false},        {"fxtract", 0xD9, 0xF4, Kind::None, false},
    {"fdecstp", 0xD9, 0xF6, Kind::None, false},       {"fincstp", 0xD9, 0xF7, Kind::None, false},
    {"fprem", 0xD9, 0xF8, Kind::None, false},         {"fyl2xp1", 0xD9, 0xF9, Kind::None, false},
    {"fsqrt", 0xD9, 0xFA, Kind::None, false},         {"frndint", 0xD9, 0xFC, Kind::None, false},
    {"fscale", 0xD9, 0xFD, Kind::None, false},
    {"ffree st1", 0xDD, 0xC1, Kind::None, false},     {"fst st1", 0xDD, 0xD1, Kind::None, false},
    {"fstp st1", 0xDD, 0xD9, Kind::None, false},
    // memory operands
    {"fadd m32", 0xD8, 0, Kind::R4, false},   {"fmul m32", 0xD8, 1, Kind::R4, false},
    {"fcom m32", 0xD8, 2, Kind::R4, false},   {"fcomp m32", 0xD8, 3, Kind::R4, false},
    {"fsub m32", 0xD8, 4, Kind::R4, false},   {"fsubr m32", 0xD8, 5, Kind::R4, false},
    {"fdiv m32", 0xD8, 6, Kind::R4, false},   {"fdivr m32", 0xD8, 7, Kind::R4, false},
    {"fadd m64", 0xDC, 0, Kind::R8, false},   {"fmul m64", 0xDC, 1, Kind::R8, false},
    {"fcom m64", 0xDC, 2, Kind::R8, false},   {"fcomp m64", 0xDC, 3, Kind::R8, false},
    {"fsub m64", 0xDC, 4, Kind::R8, false},   {"fsubr m64", 0xDC, 5, Kind::R8, false},
    {"fdiv m64", 0xDC, 6, Kind::R8, false},   {"fdivr m64", 0xDC, 7, Kind::R8, false},
    {"fiadd m16", 0xDE, 0, Kind::I16, false}, {"fimul m16", 0xDE, 1, Kind::I16, false},
    {"ficom m16", 0xDE, 2, Kind::I16, false}, {"ficomp m16", 0xDE, 3, Kind::I16, false},
    {"fisub m16", 0xDE, 4, Kind::I16, false}, {"fisubr m16", 0xDE, 5, Kind::I16, false},
    {"fidiv m16", 0xDE, 6, Kind::I16, false}, {"fidivr m16", 0xDE, 7, Kind::I16, false},
    {"fiadd m32", 0xDA, 0, Kind::I32, false}, {"fimul m32", 0xDA, 1, Kind::I32, false},
    {"ficom m32", 0xDA, 2, Kind::I32, false}, {"ficomp m32", 0xDA, 3, Kind::I32, false},
    {"fisub m32", 0xDA, 4, Kind::I32, false}, {"fisubr m32", 0xDA, 5, Kind::I32, false},
    {"fidiv m32", 0xDA, 6, Kind::I32, false}, {"fidivr m32", 0xDA, 7, Kind::I32, false},
    {"fld m32", 0xD9, 0, Kind::R4, false},    {"fld m64", 0xDD, 0, Kind::R8, false},
    {"fild m16", 0xDF, 0, Kind::I16, false},  {"fild m32", 0xDB, 0, Kind::I32, false},
    {"fild m64", 0xDF, 5, Kind::I64, false},  {"fbld", 0xDF, 4, Kind::Bcd, false},
    {"fst m32", 0xD9, 2, Kind::R4, true},     {"fstp m32", 0xD9, 3, Kind::R4, true},
    {"fst m64", 0xDD, 2, Kind::R8, true},     {"fstp m64", 0xDD, 3, Kind::R8, true},
    {"fist m16", 0xDF, 2, Kind::I16, true},   {"fistp m16", 0xDF, 3, Kind::I16, true},
    {"fist m32", 0xDB, 2, Kind::I32, true},   {"fistp m32", 0xDB, 3, Kind::I32, true},
    {"fistp m64", 0xDF, 7, Kind::I64, true},  {"fbstp", 0xDF, 6, Kind::Bcd, true},
    {"fstp m80", 0xDB, 7, Kind::Ext, true},
    {"fld m80", 0xDB, 5, Kind::Ext, false},
    // the aliases that x87 units decode
    {"ffreep st1", 0xDF, 0xC1, Kind::None, false}, {"fstp1 st1", 0xD9, 0xD9, Kind::None, false},
    {"fcom2 st1", 0xDC, 0xD1, Kind::None, false},   {"fcomp3 st1", 0xDC, 0xD9, Kind::None, false},
    {"fxch4 st1", 0xDD, 0xC9, Kind::None, false},   {"fcomp5 st1", 0xDE, 0xD1, Kind::None, false},
    {"fxch7 st1", 0xDF, 0xC9, Kind::None, false},   {"fstp8 st1", 0xDF, 0xD1, Kind::None, false},
    {"fstp9 st1", 0xDF, 0xD9, Kind::None, false},
};

// The native run: a fresh host unit with the control word, `fill` zeros pushed first, then b
// and a; bit 0 of `frees` empties ST1 and bit 1 empties ST0 before the instruction runs.
#define ORACLE(INSN)                                                                           \
  asm volatile("fnstenv %[henv]\n\tfninit\n\tfldenv %[start]\n\t"                              \
               "movl %[fill], %%ecx\n"                                                         \
               "1:\n\ttestl %%ecx, %%ecx\n\tjz 2f\n\tfldz\n\tdecl %%ecx\n\tjmp 1b\n"             \
               "2:\n\tfldt %[b]\n\tfldt %[a]\n\t"                                              \
               "testl $1, %[frees]\n\tjz 3f\n\tffree %%st(1)\n"                                 \
               "3:\n\ttestl $2, %[frees]\n\tjz 4f\n\tffree %%st(0)\n"                          \
               "4:\n\t" INSN "\n\tfnsave %[img]\n\tfldenv %[henv]"                                \
               : [henv] "=m"(henv), [img] "=m"(img), [m] "+m"(mem)                             \
               : [start] "m"(start), [a] "m"(a), [b] "m"(b), [fill] "m"(fill), [frees] "m"(frees) \
               : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "rcx", "cc")

// Runs table entry n natively with ST0 = a, ST1 = b and the memory operand mem.
HostImage runHost(int n, const Raw& a, const Raw& b, Mem10& mem, std::uint16_t cw, std::uint16_t cc, int fill,
                  int frees) {
  // Zeroed, so an index with no case returns an all-zero image and fails the comparison as well as
  // being reported.
  HostImage img{};
  HostEnv henv;
  HostEnv start{};  // the starting environment: control word, condition codes, all empty
  start.b[0] = static_cast<std::uint8_t>(cw);
  start.b[1] = static_cast<std::uint8_t>(cw >> 8);
  // The starting condition codes go into the status word. All other status bits, including the
  // stack top, start at zero.
  start.b[4] = static_cast<std::uint8_t>(cc);
  start.b[5] = static_cast<std::uint8_t>(cc >> 8);
  // The tag word's low 16 bits are set to ones, which marks all eight registers empty before the
  // pushes.
  start.b[8] = start.b[9] = 0xFF;
  // Case n must run the same instruction as kInsns[n]. Register forms and aliases are emitted as
  // the raw `esc` and `mode` bytes of their table entry.
  switch (n) {
    case 0: ORACLE(".byte 0xd8, 0xc1"); break;
    case 1: ORACLE(".byte 0xd8, 0xc9"); break;
    case 2: ORACLE(".byte 0xd8, 0xd1"); break;
    case 3: ORACLE(".byte 0xd8, 0xd9"); break;
    case 4: ORACLE(".byte 0xd8, 0xe1"); break;
    case 5: ORACLE(".byte 0xd8, 0xe9"); break;
    case 6: ORACLE(".byte 0xd8, 0xf1"); break;
    case 7: ORACLE(".byte 0xd8, 0xf9"); break;
    case 8: ORACLE(".byte 0xd8, 0xc0"); break;
    case 9: ORACLE(".byte 0xdc, 0xc1"); break;
    case 10: ORACLE(".byte 0xdc, 0xc9"); break;
    case 11: ORACLE(".byte 0xdc, 0xe1"); break;
    case 12: ORACLE(".byte 0xdc, 0xe9"); break;
    case 13: ORACLE(".byte 0xdc, 0xf1"); break;
    case 14: ORACLE(".byte 0xdc, 0xf9"); break;
    case 15: ORACLE(".byte 0xde, 0xc1"); break;
    case 16: ORACLE(".byte 0xde, 0xc9"); break;
    case 17: ORACLE(".byte 0xde, 0xe1"); break;
    case 18: ORACLE(".byte 0xde, 0xe9"); break;
    case 19: ORACLE(".byte 0xde, 0xf1"); break;
    case 20: ORACLE(".byte 0xde, 0xf9"); break;
    case 21: ORACLE(".byte 0xde, 0xd9"); break;
    case 22: ORACLE(".byte 0xd9, 0xc1"); break;
    case 23: ORACLE(".byte 0xd9, 0xc9"); break;
    case 24: ORACLE(".byte 0xd9, 0xe0"); break;
    case 25: ORACLE(".byte 0xd9, 0xe1"); break;
    case 26: ORACLE(".byte 0xd9, 0xe4"); break;
    case 27: ORACLE(".byte 0xd9, 0xe5"); break;
    case 28: ORACLE(".byte 0xd9, 0xe8"); break;
    case 29: ORACLE(".byte 0xd9, 0xe9"); break;
    case 30: ORACLE(".byte 0xd9, 0xea"); break;
    case 31: ORACLE(".byte 0xd9, 0xeb"); break;
    case 32: ORACLE(".byte 0xd9, 0xec"); break;
    case 33: ORACLE(".byte 0xd9, 0xed"); break;
    case 34: ORACLE(".byte 0xd9, 0xee"); break;
    case 35: ORACLE(".byte 0xd9, 0xf0"); break;
    case 36: ORACLE(".byte 0xd9, 0xf1"); break;
    case 37: ORACLE(".byte 0xd9, 0xf2"); break;
    case 38: ORACLE(".byte 0xd9, 0xf3"); break;
    case 39: ORACLE(".byte 0xd9, 0xf4"); break;
    case 40: ORACLE(".byte 0xd9, 0xf6"); break;
    case 41: ORACLE(".byte 0xd9, 0xf7"); break;
    case 42: ORACLE(".byte 0xd9, 0xf8"); break;
    case 43: ORACLE(".byte 0xd9, 0xf9"); break;
    case 44: ORACLE(".byte 0xd9, 0xfa"); break;
    case 45: ORACLE(".byte 0xd9, 0xfc"); break;
    case 46: ORACLE(".byte 0xd9, 0xfd"); break;
    case 47: ORACLE(".byte 0xdd, 0xc1"); break;
    case 48: ORACLE(".byte 0xdd, 0xd1"); break;
    case 49: ORACLE(".byte 0xdd, 0xd9"); break;
    // AT&T size suffixes pick the operand format: s is a 32-bit real or 16-bit integer, l a 64-bit
    // real or 32-bit integer, ll a 64-bit integer, and t the 80-bit form. They must match the
    // entry's Kind.
    case 50: ORACLE("fadds %[m]"); break;
    case 51: ORACLE("fmuls %[m]"); break;
    case 52: ORACLE("fcoms %[m]"); break;
    case 53: ORACLE("fcomps %[m]"); break;
    case 54: ORACLE("fsubs %[m]"); break;
    case 55: ORACLE("fsubrs %[m]"); break;
    case 56: ORACLE("fdivs %[m]"); break;
    case 57: ORACLE("fdivrs %[m]"); break;
    case 58: ORACLE("faddl %[m]"); break;
    case 59: ORACLE("fmull %[m]"); break;
    case 60: ORACLE("fcoml %[m]"); break;
    case 61: ORACLE("fcompl %[m]"); break;
    case 62: ORACLE("fsubl %[m]"); break;
    case 63: ORACLE("fsubrl %[m]"); break;
    case 64: ORACLE("fdivl %[m]"); break;
    case 65: ORACLE("fdivrl %[m]"); break;
    case 66: ORACLE("fiadds %[m]"); break;
    case 67: ORACLE("fimuls %[m]"); break;
    case 68: ORACLE("ficoms %[m]"); break;
    case 69: ORACLE("ficomps %[m]"); break;
    case 70: ORACLE("fisubs %[m]"); break;
    case 71: ORACLE("fisubrs %[m]"); break;
    case 72: ORACLE("fidivs %[m]"); break;
    case 73: ORACLE("fidivrs %[m]"); break;
    case 74: ORACLE("fiaddl %[m]"); break;
    case 75: ORACLE("fimull %[m]"); break;
    case 76: ORACLE("ficoml %[m]"); break;
    case 77: ORACLE("ficompl %[m]"); break;
    case 78: ORACLE("fisubl %[m]"); break;
    case 79: ORACLE("fisubrl %[m]"); break;
    case 80: ORACLE("fidivl %[m]"); break;
    case 81: ORACLE("fidivrl %[m]"); break;
    case 82: ORACLE("flds %[m]"); break;
    case 83: ORACLE("fldl %[m]"); break;
    case 84: ORACLE("filds %[m]"); break;
    case 85: ORACLE("fildl %[m]"); break;
    case 86: ORACLE("fildll %[m]"); break;
    case 87: ORACLE("fbld %[m]"); break;
    case 88: ORACLE("fsts %[m]"); break;
    case 89: ORACLE("fstps %[m]"); break;
    case 90: ORACLE("fstl %[m]"); break;
    case 91: ORACLE("fstpl %[m]"); break;
    case 92: ORACLE("fists %[m]"); break;
    case 93: ORACLE("fistps %[m]"); break;
    case 94: ORACLE("fistl %[m]"); break;
    case 95: ORACLE("fistpl %[m]"); break;
    case 96: ORACLE("fistpll %[m]"); break;
    case 97: ORACLE("fbstp %[m]"); break;
    case 98: ORACLE("fstpt %[m]"); break;
    case 99: ORACLE("fldt %[m]"); break;
    // Entries 100 to 108 are the alias encodings, given as bytes exactly as in the table.
    case 100: ORACLE(".byte 0xdf, 0xc1"); break;
    case 101: ORACLE(".byte 0xd9, 0xd9"); break;
    case 102: ORACLE(".byte 0xdc, 0xd1"); break;
    case 103: ORACLE(".byte 0xdc, 0xd9"); break;
    case 104: ORACLE(".byte 0xdd, 0xc9"); break;
    case 105: ORACLE(".byte 0xde, 0xd1"); break;
    case 106: ORACLE(".byte 0xdf, 0xc9"); break;
    case 107: ORACLE(".byte 0xdf, 0xd1"); break;
    case 108: ORACLE(".byte 0xdf, 0xd9"); break;
    // Fires only if the table grows without a matching case, which the static_assert below is
    // meant to catch.
    default: ADD_FAILURE() << "no native form for entry " << n; break;
  }
  return img;
}

constexpr int kInsnCount = static_cast<int>(sizeof kInsns / sizeof kInsns[0]);
// Checks only the count. A reordered table or switch still compiles, so the order has to be kept
// by hand.
static_assert(kInsnCount == 109, "the table and the native switch must agree");

// Operands: mostly ordinary numbers, with every special class and the range edges mixed in.
class Operands {
 public:
  // A fixed seed makes every operand sequence, and so every reported failure, repeat from run to
  // run.
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  // Draws `pick` in 0..99 to choose a class by percentage: 45 ordinary, 10 small integers, 7 tiny,
  // 7 huge, 3 each of denormal, zero, infinity, quiet NaN and signalling NaN, 2 unnormal, 7 beyond
  // integer ranges, and 7 near 1. The sign and the significand with its integer bit set are drawn
  // on every call, even when the class ignores them.
  Raw next() {
    const int pick = static_cast<int>(rng_() % 100);
    const std::uint16_t sign = (rng_() & 1) ? 0x8000 : 0;
    const std::uint64_t m = rng_() | 0x8000000000000000ull;
    // Biased exponents from 0x3FFF - 70 to 0x3FFF + 70 give 141 values, magnitudes from about
    // 2^-70 up to below 2^71.
    if (pick < 45) return {m, static_cast<std::uint16_t>(sign | (0x3FFF - 70 + rng_() % 141))};
    if (pick < 55) {  // small integers: exact sums, products, remainders
      // An integer from -1000 to 1000. Its bytes are copied from the host's 80-bit long double:
      // significand in the first 8 bytes, sign and exponent in the next 2.
      const long double v = static_cast<long double>(static_cast<int>(rng_() % 2001) - 1000);
      std::uint64_t mant;
      std::uint16_t se;
      std::memcpy(&mant, &v, 8);
      std::memcpy(&se, reinterpret_cast<const char*>(&v) + 8, 2);
      return {mant, se};
    }
    // Biased exponents 1..40 are normal numbers just above the denormal range.
    if (pick < 62) return {m, static_cast<std::uint16_t>(sign | (rng_() % 40 + 1))};            // tiny
    if (pick < 69) return {m, static_cast<std::uint16_t>(sign | (0x7FFE - rng_() % 40))};       // huge
    // Exponent 0 with the significand shifted right 1 to 63 places. The integer bit is cleared,
    // but the set top bit always leaves a nonzero value, so this class never yields zero.
    if (pick < 72) return {m >> (1 + rng_() % 63), sign};                                        // denormal
    if (pick < 75) return {0, sign};                                                             // zero
    if (pick < 78) return {0x8000000000000000ull, static_cast<std::uint16_t>(sign | 0x7FFF)};   // infinity
    if (pick < 81) return {m | 0x4000000000000000ull, static_cast<std::uint16_t>(sign | 0x7FFF)};  // QNaN
    // A signalling NaN has exponent 0x7FFF, the integer bit set and bit 62 clear.
    if (pick < 84) {                                                                              // SNaN
      std::uint64_t s = (m & ~0x4000000000000000ull);
      // With bit 62 cleared, an all-zero remaining fraction would encode infinity, so bit 0 is
      // forced on.
      if ((s & 0x3FFFFFFFFFFFFFFFull) == 0) s |= 1;
      return {s, static_cast<std::uint16_t>(sign | 0x7FFF)};
    }
    // Shifting clears the integer bit while the exponent stays nonzero (0x3FFF to 0x4012), giving
    // an unnormal encoding.
    if (pick < 86) return {m >> 1, static_cast<std::uint16_t>(sign | (0x3FFF + rng_() % 20))};  // unnormal
    // Unbiased exponents 40 to 69, so magnitudes from 2^40 to below 2^70. These overflow the 16-
    // and 32-bit integer stores and, from 2^63 up, the 64-bit ones and packed BCD.
    if (pick < 93) return {m, static_cast<std::uint16_t>(sign | (0x3FFF + 40 + rng_() % 30))};  // beyond int ranges
    // Unbiased exponents -2 to 3, so values from 0.25 to below 16.
    return {m, static_cast<std::uint16_t>(sign | (0x3FFF - 2 + rng_() % 6))};                   // near 1
  }

  // A memory operand of the given kind in its own format.
  Mem10 memory(Kind k) {
    Mem10 mem{};
    // Every byte starts random. The kind-specific steps below then steer some operands toward edge
    // classes; pick values not handled there stay fully random.
    for (auto& byte : mem.b) byte = static_cast<std::uint8_t>(rng_());
    const int pick = static_cast<int>(rng_() % 10);
    switch (k) {
      case Kind::R4:
        // For a short real, bytes 0..2 hold the 23 fraction bits and the lowest exponent bit, so
        // clearing them leaves a zero fraction.
        if (pick == 0) std::memset(mem.b, 0, 3);             // zero or denormal-ish / inf
        // Bit 7 of byte 2 and bits 0..6 of byte 3 together make the exponent all ones: infinity or
        // NaN.
        if (pick == 1) { mem.b[2] |= 0x80; mem.b[3] |= 0x7F; }  // inf / NaN
        // The exponent becomes 0x7E or 0x7F, depending on the bit left in byte 2. So values lie in
        // [0.5, 2), about half of all R4 operands.
        if (pick >= 5) { mem.b[3] = static_cast<std::uint8_t>((mem.b[3] & 0x80) | 0x3F); }  // near 1
        break;
      case Kind::R8:
        // Clears the low 48 of the 52 fraction bits of a long real.
        if (pick == 0) std::memset(mem.b, 0, 6);
        // Makes the 11-bit exponent all ones: infinity or NaN.
        if (pick == 1) { mem.b[6] |= 0xF0; mem.b[7] |= 0x7F; }
        // The exponent becomes 0x3F0 to 0x3FF, so values lie in [2^-15, 2).
        if (pick >= 5) { mem.b[7] = static_cast<std::uint8_t>((mem.b[7] & 0x80) | 0x3F); }
        break;
      case Kind::I16:
      case Kind::I32:
      case Kind::I64:
        // Sign-extends byte 0 through the rest: an odd byte 0 gives -255..-1, an even one 0..254.
        // Every integer width then reads a small value.
        if (pick < 3) std::memset(mem.b + 1, (mem.b[0] & 1) ? 0xFF : 0, 9);  // small values
        break;
      case Kind::Bcd:
        // Nine bytes of two decimal digits each give 18 valid packed BCD digits. `k2` keeps the
        // parameter `k` visible.
        for (int k2 = 0; k2 < 9; ++k2)
          mem.b[k2] = static_cast<std::uint8_t>((rng_() % 10) << 4 | (rng_() % 10));
        // The last byte keeps only its sign bit, so the operand is always a well-formed packed
        // decimal.
        mem.b[9] &= 0x80;
        break;
      default:
        break;
    }
    return mem;
  }

  // Lets the test draw condition codes from the same generator, so the whole run stays
  // reproducible from one seed.
  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_;
};

// Prints the bytes last-first, so little-endian fields read as numbers. For example, bytes {0x34,
// 0x12} print as "1234". `buf` holds two hex digits and the terminator.
std::string hexBytes(const std::uint8_t* p, int n) {
  std::string s;
  char buf[4];
  for (int k = n - 1; k >= 0; --k) {
    std::snprintf(buf, sizeof buf, "%02X", p[k]);
    s += buf;
  }
  return s;
}

}  // namespace

// Starting stacks: two values; a full stack (pushes overflow); ST1 empty; ST0 and ST1 empty
// (the stack faults and their masked responses as the host unit gives them).
struct Scenario {
  // Zeros pushed before `b` and `a`. With 6, the stack holds all eight registers, so any further
  // push overflows.
  int fill;
  // Bit 0 empties ST1 and bit 1 empties ST0, after both values are loaded.
  int frees;
  const char* name;
};
constexpr Scenario kScenarios[] = {
    {0, 0, "two values"}, {6, 0, "full stack"}, {0, 1, "ST1 empty"}, {0, 3, "ST0 and ST1 empty"}};

TEST(FpuOracle, EveryInstructionMatchesTheHostUnitUnderEveryControlSetting) {
  // A fixed seed, so any failure list can be reproduced.
  Operands gen(0x8087'0387'2024ull);
  // Precision-control field values. Value 1 is left out.
  const int pcs[] = {0, 2, 3};
  // All masked; all unmasked; invalid, denormal, zero-divide, overflow, underflow and
  // precision each unmasked alone.
  const std::uint16_t maskSets[] = {0x3F, 0x00, 0x3E, 0x3D, 0x3B, 0x37, 0x2F, 0x1F};
  // Caps reported mismatches at 20 to keep the output readable. Only the instruction and trial
  // loops check it, so the middle loops finish their current pass.
  int failures = 0;
  for (int n = 0; n < kInsnCount && failures < 20; ++n) {
    const Insn& insn = kInsns[n];
    // One index walks every mask set with every scenario. For example, k = 9 gives maskSets[2] (9
    // / 4) with kScenarios[1] (9 % 4).
    for (std::size_t k = 0; k < std::size(maskSets) * std::size(kScenarios); ++k) {
      const std::uint16_t masks = maskSets[k / std::size(kScenarios)];
      const Scenario& sc = kScenarios[k % std::size(kScenarios)];
      for (int rc = 0; rc < 4; ++rc) {
        for (int pc : pcs) {
          const std::uint16_t cw = controlWord(rc, pc, masks);
          // Only the all-masked, two-value case gets 150 trials. Other all-masked scenarios get 10
          // and unmasked ones 6, so the per-instruction cost stays bounded across 8 × 4 × 4 × 3
          // settings.
          const bool usual = masks == 0x3F && sc.fill == 0 && sc.frees == 0;
          const int trials = usual ? 150 : masks == 0x3F ? 10 : 6;
          for (int trial = 0; trial < trials && failures < 20; ++trial) {
            const Raw a = gen.next();
            const Raw b = gen.next();
            // Drawn for every instruction, including register forms, because the native run always
            // binds `mem` as a read-write operand.
            Mem10 mem = gen.memory(insn.kind);
            // Kept because the native run writes into `mem`. The library and the failure message
            // both need the bytes as they were before.
            const Mem10 memBefore = mem;

            Fpu f;
            // Random starting condition codes, so that codes an instruction leaves alone are
            // compared too.
            const std::uint16_t cc = static_cast<std::uint16_t>(gen.rng()() & (C0 | C1 | C2 | C3));
            // The library's 14-byte environment: control word, then status word with the condition
            // codes, then an all-ones tag word, and zero pointers. It matches the host's starting
            // state field for field.
            f.env = {static_cast<std::uint8_t>(cw), static_cast<std::uint8_t>(cw >> 8), static_cast<std::uint8_t>(cc),
                     static_cast<std::uint8_t>(cc >> 8), 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
            f.op(0xD9, 4);  // FLDENV
            // Mirrors the order of the native run exactly: zeros, then b, then a, then the frees.
            // A different order would compare different starting stacks.
            for (int k = 0; k < sc.fill; ++k) f.op(0xD9, 0xEE);  // FLDZ
            f.fldRaw(b.mant, b.se);
            f.fldRaw(a.mant, a.se);
            if (sc.frees & 1) f.op(0xDD, 0xC1);  // FFREE ST1
            if (sc.frees & 2) f.op(0xDD, 0xC0);  // FFREE ST0
            std::uint8_t* buf = nullptr;
            switch (insn.kind) {
              case Kind::R4: buf = f.real4.data(); break;
              case Kind::R8: buf = f.real8.data(); break;
              case Kind::I16: buf = f.word.data(); break;
              case Kind::I32: buf = f.int4.data(); break;
              case Kind::I64: buf = f.int8.data(); break;
              case Kind::Bcd: buf = f.bcd10.data(); break;
              case Kind::Ext: buf = f.ext10.data(); break;
              case Kind::None: break;
            }
            // Puts the same pre-instruction operand bytes in the library's buffer for this kind.
            if (buf) std::memcpy(buf, memBefore.b, kindBytes(insn.kind));
            f.op(insn.esc, insn.mode);

            // Runs after the library step; `mem` still holds the original bytes because the
            // library works only on its own buffers.
            const HostImage host = runHost(n, a, b, mem, cw, cc, sc.fill, sc.frees);
            // The 32-bit image keeps each word in a 4-byte slot, so the words are read from
            // offsets 0, 4 and 8.
            const std::uint16_t hostCw = static_cast<std::uint16_t>(host.b[0] | (host.b[1] << 8));
            const std::uint16_t hostSw = static_cast<std::uint16_t>(host.b[4] | (host.b[5] << 8));
            const std::uint16_t hostTw = static_cast<std::uint16_t>(host.b[8] | (host.b[9] << 8));

            // Empty registers are compared only through the tag word. That covers one side
            // reporting a register empty while the other holds a value.
            bool same = f.cw() == hostCw && f.sw() == hostSw && f.tw() == hostTw;
            for (int i = 0; i < 8 && same; ++i)
              if (!f.empty(i)) same = std::memcmp(f.stBytes(i), &host.b[28 + 10 * i], 10) == 0;
            // For stores, the written bytes must agree as well; loads leave memory to the register
            // comparison.
            if (insn.stores && same) same = std::memcmp(buf, mem.b, kindBytes(insn.kind)) == 0;
            if (!same) {
              ++failures;
              // Each pair shows the library value first and the host value after the slash.
              // Operands are printed as 10 bytes, most significant byte first.
              std::string detail = std::string(insn.name) + " (" + sc.name + ", masks " + std::to_string(masks) + ") rc " + std::to_string(rc) +
                                   " pc " + std::to_string(pc) + "\n  a = " +
                                   hexBytes(reinterpret_cast<const std::uint8_t*>(&a), 10) +
                                   " b = " + hexBytes(reinterpret_cast<const std::uint8_t*>(&b), 10) +
                                   " m = " + hexBytes(memBefore.b, 10) + "\n  sw " + hexBytes(&f.s[2], 2) +
                                   " / " + hexBytes(&host.b[4], 2) + "  tw " + hexBytes(&f.s[4], 2) + " / " +
                                   hexBytes(&host.b[8], 2);
              // All eight registers are listed, empty or not, for diagnosis even though only
              // non-empty ones were compared.
              for (int i = 0; i < 8; ++i)
                detail += "\n  st" + std::to_string(i) + " " + hexBytes(f.stBytes(i), 10) + " / " +
                          hexBytes(&host.b[28 + 10 * i], 10);
              if (insn.stores)
                detail += "\n  mem " + hexBytes(buf, kindBytes(insn.kind)) + " / " + hexBytes(mem.b, kindBytes(insn.kind));
              ADD_FAILURE() << detail;
            }
          }
        }
      }
    }
  }
}

// FRSTOR, FNSAVE, FLDENV and FNSTENV on random images against the host unit's 16-bit forms
// (66h prefix), which use the same 94- and 14-byte layouts. The pointer words (bytes 6..13)
// are left out: the host records its own there.
TEST(FpuOracle, SaveRestoreAndEnvironmentLayoutsMatchTheHostUnit) {
  // The 16-bit FNSAVE image: a 14-byte environment, then eight 10-byte registers.
  struct Block94 {
    std::uint8_t b[94];
  };
  struct Block14 {
    std::uint8_t b[14];
  };
  // A fixed seed, so the 2000 images repeat exactly.
  std::mt19937_64 rng(94);
  int failures = 0;
  for (int trial = 0; trial < 2000 && failures < 10; ++trial) {
    Block94 img;
    for (auto& byte : img.b) byte = static_cast<std::uint8_t>(rng());
    // Any control word (reserved bits included), any status word.
    const std::uint16_t cw = static_cast<std::uint16_t>(rng());
    img.b[0] = static_cast<std::uint8_t>(cw);
    img.b[1] = static_cast<std::uint8_t>(cw >> 8);
    // Bytes 6..13 are zeroed here and skipped in the comparison.
    for (int k = 6; k < 14; ++k) img.b[k] = 0;
    // Register contents: mostly numbers of every class, some raw bit patterns.
    Operands gen(rng());
    for (int i = 0; i < 8; ++i) {
      // About one register in four keeps raw random bytes instead of a generated number.
      if (rng() % 4 == 0) continue;
      const Raw v = gen.next();
      // Each register is stored as 8 significand bytes followed by 2 sign/exponent bytes, at
      // offset 14 + 10 * i.
      std::memcpy(&img.b[14 + 10 * i], &v.mant, 8);
      img.b[22 + 10 * i] = static_cast<std::uint8_t>(v.se);
      img.b[23 + 10 * i] = static_cast<std::uint8_t>(v.se >> 8);
    }
    // A separate random environment, loaded after the save, so FLDENV over a reinitialized unit is
    // checked too.
    Block14 env;
    for (auto& byte : env.b) byte = static_cast<std::uint8_t>(rng());
    const std::uint16_t ecw = static_cast<std::uint16_t>(rng());
    env.b[0] = static_cast<std::uint8_t>(ecw);
    env.b[1] = static_cast<std::uint8_t>(ecw >> 8);
    for (int k = 6; k < 14; ++k) env.b[k] = 0;

    Block94 hostSaved{}, hostAfterEnv{};
    Block14 hostEnv{};
    HostEnv henv;
    // Runs FRSTOR, FNSAVE, FLDENV, FNSTENV, FNSAVE with 66h prefixes, then restores the host
    // environment saved at the start.
    asm volatile(
        "fnstenv %[henv]\n\t"
        // 66h: the 16-bit forms of FRSTOR, FNSAVE, FLDENV and FNSTENV
        ".byte 0x66\n\tfrstor %[img]\n\t.byte 0x66\n\tfnsave %[saved]\n\t"
        ".byte 0x66\n\tfldenv %[env]\n\t.byte 0x66\n\tfnstenv %[outenv]\n\t.byte 0x66\n\tfnsave %[after]\n\t"
        "fldenv %[henv]"
        : [henv] "=m"(henv), [saved] "=m"(hostSaved), [outenv] "=m"(hostEnv), [after] "=m"(hostAfterEnv)
        : [img] "m"(img), [env] "m"(env)
        : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");

    // Repeats the host sequence step for step, so each captured block corresponds to the host's.
    Fpu f;
    std::memcpy(f.image.data(), img.b, 94);
    f.op(0xDD, 4);  // FRSTOR
    f.op(0xDD, 6);  // FNSAVE
    const FpuImage saved = f.image;
    std::memcpy(f.env.data(), env.b, 14);
    f.op(0xD9, 4);  // FLDENV
    f.op(0xD9, 6);  // FNSTENV
    const FpuEnv outEnv = f.env;
    f.op(0xDD, 6);  // FNSAVE
    const FpuImage after = f.image;

    // Compares control, status and tag words (bytes 0..5) and, for full images, the register area.
    // The pointer bytes 6..13 are skipped.
    auto sameLayout = [](const std::uint8_t* mine, const std::uint8_t* host, int n) {
      if (std::memcmp(mine, host, 6) != 0) return false;
      return n <= 14 || std::memcmp(mine + 14, host + 14, n - 14) == 0;
    };
    // For the final image, only the first six bytes are compared.
    const bool ok = sameLayout(saved.data(), hostSaved.b, 94) && sameLayout(outEnv.data(), hostEnv.b, 14) &&
                    std::memcmp(after.data(), hostAfterEnv.b, 6) == 0;
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "image " << hexBytes(img.b, 14) << "\n  saved " << hexBytes(saved.data(), 6) << " / "
                    << hexBytes(hostSaved.b, 6) << "\n  env in " << hexBytes(env.b, 6) << " out "
                    << hexBytes(outEnv.data(), 6) << " / " << hexBytes(hostEnv.b, 6) << "\n  after "
                    << hexBytes(after.data(), 6) << " / " << hexBytes(hostAfterEnv.b, 6);
    }
  }
}

TEST(FpuOracle, LoadedControlWordsReadBackAsOnTheHostUnit) {
  std::mt19937_64 rng(0x037F);
  for (int trial = 0; trial < 4096; ++trial) {
    // The first 16 trials set one bit each, so every bit, reserved ones included, is checked alone
    // before random words.
    const std::uint16_t in = trial < 16 ? static_cast<std::uint16_t>(1u << trial) : static_cast<std::uint16_t>(rng());
    std::uint16_t out = 0;
    HostEnv henv;
    asm volatile("fnstenv %[henv]\n\tfldcw %[in]\n\tfnstcw %[out]\n\tfldenv %[henv]"
                 : [henv] "=m"(henv), [out] "=m"(out)
                 : [in] "m"(in));
    Fpu f;
    f.fldcw(in);
    // Cleared so that stale bytes in the buffer cannot pass for the stored word.
    f.word = {0, 0};
    f.op(0xD9, 7);  // FNSTCW
    // Checks both the stored bytes and the library's own view of the control word. ASSERT stops at
    // the first mismatch.
    ASSERT_EQ(f.word[0] | (f.word[1] << 8), out) << std::hex << in;
    ASSERT_EQ(f.cw(), out) << std::hex << in;
  }
}

TEST(FpuOracle, ConditionCodesLeftOnTheHostDoNotLeakIntoTheEmulatedUnit) {
  // Leave C0 set on the host unit (1 > 0), then run an FPREM whose NaN operand defines no
  // condition codes: the emulated codes must stay as the emulated unit had them.
  asm volatile("fld1\n\tfldz\n\tfcompp" ::: "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
  // The host's C0 is set beforehand, so the `false` case catches codes copied from the host. The
  // `true` case catches codes wrongly cleared.
  for (bool c0Before : {false, true}) {
    Fpu f;
    f.fld(2.0L);
    f.fld(c0Before ? 1.0L : 3.0L);
    f.op(0xD8, 0xD1);  // FCOM ST1: C0 when ST0 < ST1
    ASSERT_EQ((f.sw() & C0) != 0, c0Before);
    // Pushed on top, so the FPREM below sees a NaN in ST0 and the compared 2 in ST1.
    f.fldRaw(0xC000000000000000ull, 0x7FFF);  // QNaN
    f.op(0xD9, 0xF8);
    EXPECT_EQ((f.sw() & C0) != 0, c0Before);
  }
}

#else

// Without the oracle, only this one test is registered, and it reports a skip rather than passing
// silently.
TEST(FpuOracle, EveryInstructionMatchesTheHostUnitUnderEveryControlSetting) {
  GTEST_SKIP() << "the host x87 oracle needs an x86-64 host";
}

#endif
