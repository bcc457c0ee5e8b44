// Constants, FSQRT, FSCALE, FRNDINT, FXTRACT, FPREM and the transcendental instructions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fpu_support.h"

using namespace zx;
using namespace zx::fputest;

namespace {

std::uint64_t mantissa(const Fpu& f, int i) {
  std::uint64_t m;
  std::memcpy(&m, f.stBytes(i), 8);
  return m;
}
int exponentField(const Fpu& f, int i) { return f.stBytes(i)[8] | (f.stBytes(i)[9] << 8); }

}  // namespace

TEST(FpuConstants, RoundedByTheRoundingControl) {
  struct K {
    int mode;
    std::uint64_t floorMant;  // the significand truncated to 64 bits
    int exponent;
    bool nearestRoundsUp;
  };
  const K table[] = {
      {0xEB, 0xC90FDAA22168C234ull, 0x4000, true},   // pi
      {0xE9, 0xD49A784BCD1B8AFEull, 0x4000, false},  // log2(10)
      {0xEA, 0xB8AA3B295C17F0BBull, 0x3FFF, true},   // log2(e)
      {0xEC, 0x9A209A84FBCFF798ull, 0x3FFD, true},   // log10(2)
      {0xED, 0xB17217F7D1CF79ABull, 0x3FFE, true},   // ln(2)
  };
  for (const auto& k : table) {
    for (int rc = 0; rc < 4; ++rc) {
      Fpu f;
      f.fldcw(controlWord(rc, 3));
      f.op(0xD9, k.mode);
      const bool up = rc == 2 || (rc == 0 && k.nearestRoundsUp);
      EXPECT_EQ(mantissa(f, 0), k.floorMant + (up ? 1 : 0)) << std::hex << k.mode << " rc " << rc;
      EXPECT_EQ(exponentField(f, 0), k.exponent);
      EXPECT_EQ(f.exceptions() & ~PE, 0);
    }
  }
  Fpu f;
  f.op(0xD9, 0xE8);
  f.op(0xD9, 0xEE);
  EXPECT_EQ(f.st(0), 0.0L);
  EXPECT_EQ(f.st(1), 1.0L);
  EXPECT_EQ(f.exceptions(), 0);
}

TEST(FpuTranscendental, SqrtScaleRndintXtract) {
  Fpu s;
  s.fld(2.0L);
  s.op(0xD9, 0xFA);
  EXPECT_EQ(s.st(0), std::sqrt(2.0L));
  EXPECT_EQ(s.exceptions(), PE);
  s.fld(-1.0L);
  s.op(0xD9, 0xFA);
  EXPECT_TRUE(isIndefinite(s.stBytes(0)));
  EXPECT_TRUE(s.exceptions() & IE);

  Fpu c;  // FSCALE truncates ST1 toward zero (any value, as later units allow)
  c.fld(-3.7L);
  c.fld(1.5L);
  c.op(0xD9, 0xFD);
  EXPECT_EQ(c.st(0), 1.5L / 8);
  EXPECT_EQ(c.st(1), -3.7L);

  const long double values[] = {2.5L, -2.5L, 3.5L, -0.5L, 7.25L};
  const long double expected[4][5] = {{2, -2, 4, -0.0L, 7}, {2, -3, 3, -1, 7}, {3, -2, 4, -0.0L, 8}, {2, -2, 3, -0.0L, 7}};
  for (int rc = 0; rc < 4; ++rc) {
    for (int k = 0; k < 5; ++k) {
      Fpu r;
      r.fldcw(controlWord(rc, 0));  // precision control does not apply to FRNDINT
      r.fld(values[k]);
      r.op(0xD9, 0xFC);
      EXPECT_EQ(r.st(0), expected[rc][k]) << rc << " " << values[k];
      EXPECT_EQ(std::signbit(r.st(0)), std::signbit(expected[rc][k]));
    }
  }

  Fpu x;
  x.fld(-12.0L);
  x.op(0xD9, 0xF4);  // FXTRACT: ST0 significand, ST1 exponent
  EXPECT_EQ(x.st(0), -1.5L);
  EXPECT_EQ(x.st(1), 3.0L);
  EXPECT_EQ(x.depth(), 2);
  Fpu z;
  z.fld(0.0L);
  z.op(0xD9, 0xF4);  // of zero: zero divide, exponent -inf
  EXPECT_EQ(z.st(0), 0.0L);
  EXPECT_EQ(z.st(1), -std::numeric_limits<long double>::infinity());
  EXPECT_EQ(z.exceptions(), ZE);
}

TEST(FpuTranscendental, PartialRemainderWithQuotientBits) {
  struct R {
    long double a, b, rest;
    std::uint16_t codes;  // C0 C3 C1 = quotient bits 2 1 0, C2 clear
  };
  const R table[] = {
      {10, 3, 1, C3 | C1},         // q = 3
      {-10, 3, -1, C3 | C1},       // the remainder takes the dividend's sign
      {23, 4, 3, C0 | C1},         // q = 5
      {7, 7, 0, C1},               // q = 1
      {2, 3, 2, 0},                // q = 0
  };
  for (const auto& t : table) {
    Fpu f;
    f.fld(t.b);
    f.fld(t.a);
    f.op(0xD9, 0xF8);
    EXPECT_EQ(f.st(0), t.rest) << t.a << " rem " << t.b;
    EXPECT_EQ(f.cc(), t.codes) << t.a << " rem " << t.b;
  }
  Fpu p;  // exponents 64 and more apart: a partial remainder, C2 set, repeat until clear
  p.fld(3.0L);
  p.fld(std::ldexp(1.0L, 200));
  int rounds = 0;
  do {
    p.op(0xD9, 0xF8);
    ++rounds;
  } while ((p.sw() & C2) && rounds < 10);
  EXPECT_GT(rounds, 1);
  EXPECT_FALSE(p.sw() & C2);
  EXPECT_EQ(p.st(0), 1.0L);  // 2^200 = 1 mod 3
}

TEST(FpuTranscendental, ExactCasesOfTheTranscendentalInstructions) {
  Fpu t;
  t.fld(0.0L);
  t.op(0xD9, 0xF2);  // FPTAN of 0: ST1 = tan = 0, ST0 = 1 pushed
  EXPECT_EQ(t.st(0), 1.0L);
  EXPECT_EQ(t.st(1), 0.0L);
  EXPECT_EQ(t.depth(), 2);

  Fpu o;  // beyond 2^63 the later units leave the operand and set C2
  o.fld(std::ldexp(1.0L, 70));
  o.op(0xD9, 0xF2);
  EXPECT_TRUE(o.sw() & C2);
  EXPECT_EQ(o.depth(), 1);
  EXPECT_EQ(o.st(0), std::ldexp(1.0L, 70));

  Fpu l;
  l.fld(3.0L);
  l.fld(8.0L);
  l.op(0xD9, 0xF1);  // FYL2X: 3 * log2(8)
  EXPECT_EQ(l.st(0), 9.0L);
  EXPECT_EQ(l.depth(), 1);

  Fpu z;
  z.fld(0.0L);
  z.fld(-1.0L);
  z.op(0xD9, 0xF1);  // log2 of a negative number: invalid
  EXPECT_TRUE(isIndefinite(z.stBytes(0)));
  EXPECT_TRUE(z.exceptions() & IE);

  Fpu a;
  a.fld(1.0L);
  a.fld(1.0L);
  a.op(0xD9, 0xF3);  // FPATAN: atan(ST1/ST0) = pi/4
  Fpu pi;
  pi.op(0xD9, 0xEB);
  EXPECT_EQ(a.st(0), pi.st(0) / 4);

  Fpu e;
  e.fld(-1.0L);  // F2XM1 takes -1 on the later units
  e.op(0xD9, 0xF0);
  EXPECT_EQ(e.st(0), -0.5L);
}

namespace {

// References in 113-bit quad precision (software arithmetic of the compiler's runtime), from
// plain series: far more precise than the 64-bit results they judge.
using Q = __float128;

Q qabs(Q x) { return x < 0 ? -x : x; }

Q qln2() {  // sum of 1 / (k 2^k)
  Q s = 0, p = Q(1) / 2;
  for (int k = 1; k < 140; ++k, p /= 2) s += p / k;
  return s;
}

Q qexpm1(Q u) {  // |u| <= 1
  Q term = u, sum = 0;
  for (int n = 1; n < 60; ++n) {
    sum += term;
    term = term * u / (n + 1);
  }
  return sum;
}

Q qln(Q v) {  // v > 0
  int e = 0;
  while (v >= 2) { v /= 2; ++e; }
  while (v < 1) { v *= 2; --e; }
  const Q z = (v - 1) / (v + 1), z2 = z * z;
  Q term = z, sum = 0;
  for (int k = 0; k < 90; ++k, term *= z2) sum += term / (2 * k + 1);
  return e * qln2() + 2 * sum;
}

Q qsqrt(Q x) {
  Q y = std::sqrt(static_cast<long double>(x));
  for (int k = 0; k < 3; ++k) y = (y + x / y) / 2;
  return y;
}

Q qtan(Q a) {  // |a| < pi/2
  Q s = 0, c = 0, ts = a, tc = 1;
  for (int n = 0; n < 40; ++n) {
    s += ts;
    c += tc;
    ts = -ts * a * a / ((2 * n + 2) * (2 * n + 3));
    tc = -tc * a * a / ((2 * n + 1) * (2 * n + 2));
  }
  return s / c;
}

Q qatan(Q z) {
  int halvings = 0;
  while (qabs(z) > Q(1) / 8) {  // atan z = 2 atan(z / (1 + sqrt(1 + z^2)))
    z = z / (1 + qsqrt(1 + z * z));
    ++halvings;
  }
  Q term = z, sum = 0;
  for (int k = 0; k < 40; ++k, term *= -z * z) sum += term / (2 * k + 1);
  for (int k = 0; k < halvings; ++k) sum *= 2;
  return sum;
}

// Error of an extended result against the quad reference, in units of its last place.
double errorUlps(long double got, Q exact) {
  if (got == 0 && exact == 0) return 0;
  const int e = std::ilogb(got == 0 ? static_cast<long double>(exact) : got);
  const Q ulp = static_cast<Q>(std::ldexp(1.0L, e - 63));
  return static_cast<double>(qabs(static_cast<Q>(got) - exact) / ulp);
}

}  // namespace

TEST(FpuTranscendental, WithinOneUlpOfTheExactValue) {
  const Q ln2 = qln2();
  for (int k = -40; k <= 40; ++k) {
    if (k == 0) continue;
    const long double x = k / 41.0L;  // inside (-1, 1)
    Fpu f;
    f.fld(x);
    f.op(0xD9, 0xF0);  // F2XM1
    EXPECT_LE(errorUlps(f.st(0), qexpm1(static_cast<Q>(x) * ln2)), 1.0) << "f2xm1 " << x;

    const long double v = std::fabs(x) * 37.5L;
    Fpu g;
    g.fld(1.0L);
    g.fld(v);
    g.op(0xD9, 0xF1);  // FYL2X, y = 1
    EXPECT_LE(errorUlps(g.st(0), qln(v) / ln2), 1.0) << "fyl2x " << v;

    const long double small = x * 0.29L;  // |x| < 1 - sqrt(2)/2
    Fpu h;
    h.fld(1.0L);
    h.fld(small);
    h.op(0xD9, 0xF9);  // FYL2XP1
    EXPECT_LE(errorUlps(h.st(0), qln(1 + static_cast<Q>(small)) / ln2), 1.0) << "fyl2xp1 " << small;

    const long double angle = x * 1.5L;
    Fpu t;
    t.fld(angle);
    t.op(0xD9, 0xF2);  // FPTAN
    EXPECT_EQ(t.st(0), 1.0L);
    EXPECT_LE(errorUlps(t.st(1), qtan(angle)), 1.0) << "fptan " << angle;

    Fpu p;
    p.fld(x);     // ST1 = y
    p.fld(0.3L);  // ST0 = x
    p.op(0xD9, 0xF3);  // FPATAN
    EXPECT_LE(errorUlps(p.st(0), qatan(static_cast<Q>(x) / static_cast<Q>(0.3L))), 1.0) << "fpatan " << x;
  }
}
