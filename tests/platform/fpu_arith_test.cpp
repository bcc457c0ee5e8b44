// The arithmetic group in all its forms and directions, compares, FTST and FXAM.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fpu_support.h"

using namespace zx;
using namespace zx::fputest;

namespace {

struct RegCase {
  std::uint8_t esc;
  int mode;
  long double st0After;  // with ST0 = 8, ST1 = 2 before
  int depthAfter;
  long double st1After;  // meaningful when depth is 2
};

}  // namespace

TEST(FpuArith, RegisterFormsAndDirections) {
  const RegCase cases[] = {
      {0xD8, 0xC1, 10, 2, 2},    // FADD  ST0, ST1
      {0xD8, 0xC9, 16, 2, 2},    // FMUL  ST0, ST1
      {0xD8, 0xE1, 6, 2, 2},     // FSUB  ST0 := ST0 - ST1
      {0xD8, 0xE9, -6, 2, 2},    // FSUBR ST0 := ST1 - ST0
      {0xD8, 0xF1, 4, 2, 2},     // FDIV  ST0 := ST0 / ST1
      {0xD8, 0xF9, 0.25L, 2, 2}, // FDIVR ST0 := ST1 / ST0
      {0xDC, 0xC1, 8, 2, 10},    // FADD  ST1, ST0
      {0xDC, 0xC9, 8, 2, 16},    // FMUL  ST1, ST0
      {0xDC, 0xE1, 8, 2, 6},     // FSUBR ST1 := ST0 - ST1
      {0xDC, 0xE9, 8, 2, -6},    // FSUB  ST1 := ST1 - ST0
      {0xDC, 0xF1, 8, 2, 4},     // FDIVR ST1 := ST0 / ST1
      {0xDC, 0xF9, 8, 2, 0.25L}, // FDIV  ST1 := ST1 / ST0
      {0xDE, 0xC1, 10, 1, 0},    // FADDP
      {0xDE, 0xC9, 16, 1, 0},    // FMULP
      {0xDE, 0xE1, 6, 1, 0},     // FSUBRP ST1 := ST0 - ST1, pop
      {0xDE, 0xE9, -6, 1, 0},    // FSUBP  ST1 := ST1 - ST0, pop
      {0xDE, 0xF1, 4, 1, 0},     // FDIVRP
      {0xDE, 0xF9, 0.25L, 1, 0}, // FDIVP
      {0xD8, 0xC0, 16, 2, 2},    // FADD ST0, ST0
  };
  for (const auto& c : cases) {
    Fpu f;
    f.fld(2.0L);
    f.fld(8.0L);
    ASSERT_EQ(f.op(c.esc, c.mode), 0);
    SCOPED_TRACE(testing::Message() << std::hex << int(c.esc) << " " << c.mode);
    EXPECT_EQ(f.depth(), c.depthAfter);
    EXPECT_EQ(f.st(0), c.st0After);
    if (c.depthAfter == 2) {
      EXPECT_EQ(f.st(1), c.st1After);
    }
    EXPECT_EQ(f.exceptions(), 0);
  }
}

TEST(FpuArith, RegisterOperandsDeeperInTheStack) {
  // ST0..ST3 = 1, 2, 4, 8; each case gives the stack afterwards (NaN marks an empty register).
  const long double E = std::numeric_limits<long double>::quiet_NaN();
  struct Deep {
    std::uint8_t esc;
    int mode;
    long double after[5];
  };
  const Deep cases[] = {
      {0xD8, 0xC3, {9, 2, 4, 8, E}},       // FADD  ST0, ST3
      {0xD8, 0xE3, {-7, 2, 4, 8, E}},      // FSUB  ST0, ST3
      {0xD8, 0xEB, {7, 2, 4, 8, E}},       // FSUBR ST0, ST3
      {0xDC, 0xC3, {1, 2, 4, 9, E}},       // FADD  ST3, ST0
      {0xDC, 0xE3, {1, 2, 4, -7, E}},      // FSUBR ST3, ST0
      {0xDC, 0xEB, {1, 2, 4, 7, E}},       // FSUB  ST3, ST0
      {0xDC, 0xF3, {1, 2, 4, 0.125L, E}},  // FDIVR ST3, ST0
      {0xDC, 0xFB, {1, 2, 4, 8, E}},       // FDIV  ST3, ST0
      {0xDE, 0xC2, {2, 5, 8, E, E}},       // FADDP ST2, ST0
      {0xDE, 0xEB, {2, 4, 7, E, E}},       // FSUBP ST3, ST0
      {0xD9, 0xC3, {8, 1, 2, 4, 8}},       // FLD   ST3
      {0xD9, 0xCB, {8, 2, 4, 1, E}},       // FXCH  ST3
      {0xDD, 0xD3, {1, 2, 4, 1, E}},       // FST   ST3
      {0xDD, 0xDA, {2, 1, 8, E, E}},       // FSTP  ST2
      {0xDD, 0xC2, {1, 2, E, 8, E}},       // FFREE ST2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.esc) << " " << c.mode);
    Fpu f;
    for (long double v : {8.0L, 4.0L, 2.0L, 1.0L}) f.fld(v);
    ASSERT_EQ(f.op(c.esc, c.mode), 0);
    for (int i = 0; i < 5; ++i) {
      if (std::isnan(c.after[i])) {
        EXPECT_TRUE(f.empty(i)) << "ST" << i;
      } else {
        EXPECT_FALSE(f.empty(i)) << "ST" << i;
        EXPECT_EQ(f.st(i), c.after[i]) << "ST" << i;
      }
    }
    EXPECT_EQ(f.exceptions(), 0);
  }
  Fpu c;
  for (long double v : {8.0L, 4.0L, 2.0L, 1.0L}) c.fld(v);
  c.op(0xD8, 0xD3);  // FCOM ST3: 1 < 8
  EXPECT_EQ(c.sw() & (C3 | C2 | C0), C0);
}

TEST(FpuArith, MemoryFormsOfEveryFormat) {
  struct MemCase {
    std::uint8_t esc;
    int reg;
    long double expected;  // ST0 = 10, memory operand = 4
  };
  const MemCase cases[] = {
      {0xD8, 0, 14}, {0xD8, 1, 40}, {0xD8, 4, 6}, {0xD8, 5, -6}, {0xD8, 6, 2.5L}, {0xD8, 7, 0.4L},
      {0xDC, 0, 14}, {0xDC, 1, 40}, {0xDC, 4, 6}, {0xDC, 5, -6}, {0xDC, 6, 2.5L}, {0xDC, 7, 0.4L},
      {0xDA, 0, 14}, {0xDA, 1, 40}, {0xDA, 4, 6}, {0xDA, 5, -6}, {0xDA, 6, 2.5L}, {0xDA, 7, 0.4L},
      {0xDE, 0, 14}, {0xDE, 1, 40}, {0xDE, 4, 6}, {0xDE, 5, -6}, {0xDE, 6, 2.5L}, {0xDE, 7, 0.4L},
  };
  for (const auto& c : cases) {
    Fpu f;
    f.fld(10.0L);
    const float r4 = 4.0f;
    const double r8 = 4.0;
    const std::int32_t i4 = 4;
    const std::int16_t i2 = 4;
    std::memcpy(f.real4.data(), &r4, 4);
    std::memcpy(f.real8.data(), &r8, 8);
    std::memcpy(f.int4.data(), &i4, 4);
    std::memcpy(f.word.data(), &i2, 2);
    ASSERT_EQ(f.op(c.esc, c.reg), 0);
    SCOPED_TRACE(testing::Message() << std::hex << int(c.esc) << " /" << c.reg);
    EXPECT_EQ(f.st(0), c.expected);
    EXPECT_EQ(f.depth(), 1);
    // 0.4 is inexact; the quotient of the 64-bit significand is rounded to nearest.
    EXPECT_EQ(f.exceptions(), c.reg == 7 ? PE : 0);
  }
}

TEST(FpuArith, ComparesSetC3C2C0AndPop) {
  struct Cmp {
    long double st0, other;
    std::uint16_t codes;
  };
  const long double qnan = std::numeric_limits<long double>::quiet_NaN();
  const Cmp table[] = {
      {3, 2, 0}, {2, 3, C0}, {2, 2, C3}, {-0.0L, 0.0L, C3}, {qnan, 1, C3 | C2 | C0},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << t.st0 << " vs " << t.other);
    // FCOM ST1 (D8 D1), FCOMP ST1 (D8 D9), FCOMPP (DE D9), FCOM m64 (DC /2), FICOMP m16 (DE /3)
    Fpu a;
    a.fld(t.other);
    a.fld(t.st0);
    a.op(0xD8, 0xD1);
    EXPECT_EQ(a.sw() & (C3 | C2 | C0), t.codes);
    EXPECT_EQ(a.depth(), 2);
    a.op(0xD8, 0xD9);
    EXPECT_EQ(a.sw() & (C3 | C2 | C0), t.codes);
    EXPECT_EQ(a.depth(), 1);

    Fpu b;
    b.fld(t.other);
    b.fld(t.st0);
    b.op(0xDE, 0xD9);
    EXPECT_EQ(b.sw() & (C3 | C2 | C0), t.codes);
    EXPECT_EQ(b.depth(), 0);

    Fpu c;
    c.fld(t.st0);
    const double d = static_cast<double>(t.other);
    std::memcpy(c.real8.data(), &d, 8);
    c.op(0xDC, 2);
    EXPECT_EQ(c.sw() & (C3 | C2 | C0), t.codes);
    // FCOM with a QNaN operand is an invalid operation (FUCOM would not be).
    EXPECT_EQ(c.exceptions(), std::isnan(t.st0) ? IE : 0);
    if (!std::isnan(t.other)) {
      const std::int16_t i = static_cast<std::int16_t>(t.other);
      std::memcpy(c.word.data(), &i, 2);
      c.op(0xDE, 3);  // FICOMP
      EXPECT_EQ(c.sw() & (C3 | C2 | C0), t.codes);
      EXPECT_EQ(c.depth(), 0);
    }
  }
}

TEST(FpuArith, FtstAndFxamClassify) {
  struct Xam {
    std::uint64_t mant;
    std::uint16_t se;
    std::uint16_t xam;  // C3 C2 C0 (C1 = sign)
    std::uint16_t tst;  // FTST codes
  };
  const Xam table[] = {
      {0x8000000000000000ull, 0x3FFF, C2, 0},                      // +1 normal
      {0x8000000000000000ull, 0xBFFF, C2 | C1, C0},                // -1
      {0, 0, C3, C3},                                              // +0
      {0, 0x8000, C3 | C1, C3},                                    // -0
      {0x8000000000000000ull, 0x7FFF, C2 | C0, 0},                 // +inf
      {0xC000000000000000ull, 0x7FFF, C0, C3 | C2 | C0},           // QNaN
      {0x0000000000000001ull, 0x0000, C3 | C2, 0},                 // denormal
      {0x4000000000000000ull, 0x3FFF, 0, C3 | C2 | C0},            // unnormal: unsupported
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << std::hex << t.se << ":" << t.mant);
    Fpu f;
    f.fldRaw(t.mant, t.se);
    f.op(0xD9, 0xE5);
    EXPECT_EQ(f.cc(), t.xam);
    f.op(0xD9, 0xE4);
    EXPECT_EQ(f.sw() & (C3 | C2 | C0), t.tst);
  }
  Fpu e;  // empty ST0: C3 C0, C1 from the register's sign bit
  e.op(0xD9, 0xE5);
  EXPECT_EQ(e.sw() & (C3 | C2 | C0), C3 | C0);
  EXPECT_EQ(e.exceptions(), 0);
}

TEST(FpuArith, MaskedSpecialResults) {
  Fpu f;
  f.fld(0.0L);
  f.fld(0.0L);
  f.op(0xD8, 0xF1);  // 0/0: invalid, indefinite
  EXPECT_TRUE(isIndefinite(f.stBytes(0)));
  EXPECT_EQ(f.exceptions(), IE);

  Fpu g;
  g.fld(0.0L);
  g.fld(-3.0L);
  g.op(0xD8, 0xF1);  // -3/0: zero divide, -inf
  EXPECT_EQ(g.st(0), -std::numeric_limits<long double>::infinity());
  EXPECT_EQ(g.exceptions(), ZE);

  Fpu h;  // overflow: largest finite squared -> +inf, OE and PE, C1 (rounded up)
  h.fldRaw(0xFFFFFFFFFFFFFFFFull, 0x7FFE);
  h.op(0xD8, 0xC8);
  EXPECT_EQ(h.st(0), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(h.exceptions(), OE | PE);
  EXPECT_TRUE(h.sw() & C1);
}

TEST(FpuArith, UnmaskedInvalidAndZeroDivideLeaveTheOperandsAlone) {
  Fpu f;
  f.fldcw(0x037A);  // invalid and zero divide unmasked
  f.fld(5.0L);
  f.fld(0.0L);
  f.op(0xDE, 0xF9);  // FDIVP ST1, ST0: 5/0
  EXPECT_EQ(f.depth(), 2);
  EXPECT_EQ(f.st(1), 5.0L);
  EXPECT_EQ(f.sw() & (ZE | ES | B), ZE | ES | B);
  f.op(0xDB, 0xE2);
  f.fld(0.0L);
  f.op(0xD8, 0xF1);  // 0/0 invalid unmasked: nothing changes but the flags
  EXPECT_EQ(f.st(0), 0.0L);
  EXPECT_EQ(f.depth(), 3);
  EXPECT_EQ(f.sw() & (IE | ES), IE | ES);

  Fpu p;  // an unmasked precision exception still delivers the result
  p.fldcw(0x035F);
  p.fld(3.0L);
  p.fld(1.0L);
  p.op(0xD8, 0xF1);
  EXPECT_EQ(p.st(0), 1.0L / 3.0L);
  EXPECT_EQ(p.sw() & (PE | ES), PE | ES);
}

TEST(FpuArith, UnmaskedOverflowAndUnderflowDeliverBiasAdjustedResults) {
  Fpu o;
  o.fldcw(0x0377);  // overflow unmasked
  o.fldRaw(0xFFFFFFFFFFFFFFFFull, 0x7FFE);
  o.op(0xD8, 0xC8);  // FMUL ST0, ST0: 2^32768 (just below) is 2^24576 too large
  EXPECT_EQ(o.stBytes(0)[8] | (o.stBytes(0)[9] << 8), 0xBFFE - 0x6000);
  EXPECT_EQ(o.sw() & (OE | ES | B), OE | ES | B);

  Fpu u;
  u.fldcw(0x036F);  // underflow unmasked
  u.fldRaw(0x8000000000000000ull, 0x0001);  // the smallest normal
  u.fld(0.5L);
  u.op(0xD8, 0xC9);  // exact, but tiny: still an underflow, scaled up by 2^24576
  EXPECT_EQ(u.stBytes(0)[8] | (u.stBytes(0)[9] << 8), 0x0000 + 0x6000);
  EXPECT_EQ(u.sw() & (UE | PE | ES), UE | ES);
}

TEST(FpuArith, RoundingAndPrecisionControlApplyTo1Over3) {
  // 1/3 = 1.0101...b x 2^-2: the kept significand by precision (24, 53, 64 bits) and rounding
  // (nearest, down, up, toward zero).
  const std::uint64_t expected[3][4] = {
      {0xAAAAAB0000000000ull, 0xAAAAAA0000000000ull, 0xAAAAAB0000000000ull, 0xAAAAAA0000000000ull},
      {0xAAAAAAAAAAAAA800ull, 0xAAAAAAAAAAAAA800ull, 0xAAAAAAAAAAAAB000ull, 0xAAAAAAAAAAAAA800ull},
      {0xAAAAAAAAAAAAAAABull, 0xAAAAAAAAAAAAAAAAull, 0xAAAAAAAAAAAAAAABull, 0xAAAAAAAAAAAAAAAAull},
  };
  const int pcs[3] = {0, 2, 3};
  for (int p = 0; p < 3; ++p) {
    for (int rc = 0; rc < 4; ++rc) {
      Fpu f;
      f.fldcw(controlWord(rc, pcs[p]));
      f.fld(3.0L);
      f.fld(1.0L);
      f.op(0xD8, 0xF1);  // 1/3
      std::uint64_t mant;
      std::memcpy(&mant, f.stBytes(0), 8);
      EXPECT_EQ(mant, expected[p][rc]) << "pc " << pcs[p] << " rc " << rc;
      EXPECT_EQ(f.stBytes(0)[8] | (f.stBytes(0)[9] << 8), 0x3FFD);
      EXPECT_EQ(f.exceptions(), PE);
      // C1 tells that the result was rounded up.
      EXPECT_EQ((f.sw() & C1) != 0, expected[p][rc] != expected[p][3]);
    }
  }
}
