// A small driver for the floating-point library in tests: an FPU state image plus helpers that
// issue (escape opcode, mode) pairs with their memory buffers, and readers for the image.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/fpu/fennolit.h"

// Tests that compare the library with the host's own x87 unit run on x86-64 hosts only.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZX_HAVE_X87_ORACLE 1
#endif

namespace zx::fputest {

static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "the tests compare with the host's 80-bit extended format");

inline constexpr std::uint16_t IE = 0x0001, DE = 0x0002, ZE = 0x0004, OE = 0x0008, UE = 0x0010,
                               PE = 0x0020, SF = 0x0040, ES = 0x0080, C0 = 0x0100, C1 = 0x0200,
                               C2 = 0x0400, C3 = 0x4000, B = 0x8000;
inline constexpr std::uint16_t EXC = 0x003F;
inline constexpr std::uint16_t CC = C0 | C1 | C2 | C3;

// Control words: rounding (bits 10-11) and precision (bits 8-9) over the masked default.
inline std::uint16_t controlWord(int rc, int pc, std::uint16_t masks = 0x3F) {
  return static_cast<std::uint16_t>(0x0040 | masks | (pc << 8) | (rc << 10));
}

inline FpuExt10 ext(long double v) {
  FpuExt10 b{};
  std::memcpy(b.data(), &v, 10);
  return b;
}
inline long double fromExt(const std::uint8_t* p) {
  long double v = 0;
  std::memcpy(&v, p, 10);
  return v;
}

struct Fpu : FpuBuffers {
  FpuState s{};

  Fpu() { Fennolit_FINIT(s); }

  // One escape instruction with the buffers as they stand.
  std::int32_t op(std::uint8_t esc, int mode) {
    switch (esc) {
      case 0xD8: return Fennolit_D8_TAB(mode, real4, s);
      case 0xD9: return Fennolit_D9_TAB(mode, real4, env, word, s);
      case 0xDA: return Fennolit_DA_TAB(mode, int4, s);
      case 0xDB: return Fennolit_DB_TAB(mode, int4, ext10, s);
      case 0xDC: return Fennolit_DC_TAB(mode, real8, s);
      case 0xDD: return Fennolit_DD_TAB(mode, real8, image, word, s);
      case 0xDE: return Fennolit_DE_TAB(mode, word, s);
      case 0xDF: return Fennolit_DF_TAB(mode, word, int8, bcd10, s);
      default: return -1;
    }
  }

  void fld(long double v) {  // FLD TBYTE
    ext10 = ext(v);
    op(0xDB, 5);
  }
  void fldRaw(std::uint64_t mant, std::uint16_t se) {
    std::memcpy(ext10.data(), &mant, 8);
    ext10[8] = static_cast<std::uint8_t>(se);
    ext10[9] = static_cast<std::uint8_t>(se >> 8);
    op(0xDB, 5);
  }
  void fldcw(std::uint16_t w) {
    word = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
    op(0xD9, 5);
  }

  std::uint16_t w(int offset) const { return static_cast<std::uint16_t>(s[offset] | (s[offset + 1] << 8)); }
  std::uint16_t cw() const { return w(0); }
  std::uint16_t sw() const { return w(2); }
  std::uint16_t tw() const { return w(4); }
  int top() const { return (sw() >> 11) & 7; }
  long double st(int i) const { return fromExt(&s[14 + 10 * i]); }
  const std::uint8_t* stBytes(int i) const { return &s[14 + 10 * i]; }
  // Tag of ST(i) (from the physical register it lives in).
  int tagOf(int i) const { return (tw() >> (2 * ((top() + i) & 7))) & 3; }
  bool empty(int i) const { return tagOf(i) == 3; }
  int depth() const {
    int n = 0;
    for (int i = 0; i < 8; ++i) n += !empty(i);
    return n;
  }
  std::uint16_t cc() const { return sw() & CC; }
  std::uint16_t exceptions() const { return sw() & (EXC | SF); }
};

inline bool isIndefinite(const std::uint8_t* p) {
  static const std::uint8_t ind[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};
  return std::memcmp(p, ind, 10) == 0;
}

}  // namespace zx::fputest
