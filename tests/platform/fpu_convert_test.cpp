// Loads and stores of every memory format: integers, packed BCD, short and long reals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fpu_support.h"

using namespace zx;
using namespace zx::fputest;

namespace {

std::int64_t le(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | p[k];
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~0ull << (8 * n);
  return static_cast<std::int64_t>(v);
}

void put(std::uint8_t* p, std::int64_t v, int n) {
  for (int k = 0; k < n; ++k) p[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
}

}  // namespace

TEST(FpuConvert, IntegerLoadsAreExact) {
  struct L {
    std::uint8_t esc;
    int mode;
    int bytes;
    std::int64_t value;
  };
  const L loads[] = {
      {0xDF, 0, 2, -32768}, {0xDF, 0, 2, 12345},
      {0xDB, 0, 4, -2147483647 - 1}, {0xDB, 0, 4, 99},
      {0xDF, 5, 8, std::numeric_limits<std::int64_t>::min()}, {0xDF, 5, 8, 0x7FFFFFFFFFFFFFFFll},
  };
  for (const auto& l : loads) {
    Fpu f;
    std::uint8_t* buf = l.bytes == 2 ? f.word.data() : l.bytes == 4 ? f.int4.data() : f.int8.data();
    put(buf, l.value, l.bytes);
    f.op(l.esc, l.mode);
    EXPECT_EQ(f.st(0), static_cast<long double>(l.value)) << l.value;
    EXPECT_EQ(f.exceptions(), 0);
  }
}

TEST(FpuConvert, IntegerStoresRoundByTheControlWordAndOverflowToTheIndefinite) {
  struct S {
    long double value;
    int rc;
    std::int64_t expected16, expected32, expected64;
    std::uint16_t ex16;  // exceptions of the word store
  };
  const S table[] = {
      {2.5L, 0, 2, 2, 2, PE},      {3.5L, 0, 4, 4, 4, PE},       {-2.5L, 1, -3, -3, -3, PE},
      {2.1L, 2, 3, 3, 3, PE},      {-2.9L, 3, -2, -2, -2, PE},   {7.0L, 0, 7, 7, 7, 0},
      {32767.0L, 0, 32767, 32767, 32767, 0},
      {32768.0L, 0, -32768, 32768, 32768, IE},  // word overflow: integer indefinite
      {-32768.0L, 0, -32768, -32768, -32768, 0},
      {3e9L, 0, -32768, -2147483647 - 1, 3000000000ll, IE},
      {1e19L, 0, -32768, -2147483647 - 1, std::numeric_limits<std::int64_t>::min(), IE},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << t.value << " rc " << t.rc);
    Fpu f;
    f.fldcw(controlWord(t.rc, 3));
    f.fld(t.value);
    f.op(0xDF, 2);  // FIST m16: no pop
    EXPECT_EQ(le(f.word.data(), 2), t.expected16);
    EXPECT_EQ(f.exceptions(), t.ex16);
    EXPECT_EQ(f.depth(), 1);
    f.op(0xDB, 3);  // FISTP m32
    EXPECT_EQ(le(f.int4.data(), 4), t.expected32);
    EXPECT_EQ(f.depth(), 0);
    f.fld(t.value);
    f.op(0xDF, 7);  // FISTP m64
    EXPECT_EQ(le(f.int8.data(), 8), t.expected64);
  }
}

TEST(FpuConvert, PackedBcdBothWays) {
  struct Bcd {
    long double value;
    std::uint8_t bytes[10];  // low digit pair first, sign byte last
  };
  const Bcd table[] = {
      {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1234.0L, {0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-987654321.0L, {0x21, 0x43, 0x65, 0x87, 0x09, 0, 0, 0, 0, 0x80}},
      {999999999999999999.0L, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0}},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << t.value);
    Fpu f;
    std::memcpy(f.bcd10.data(), t.bytes, 10);
    f.op(0xDF, 4);  // FBLD
    EXPECT_EQ(f.st(0), t.value);
    f.bcd10.fill(0xEE);
    f.op(0xDF, 6);  // FBSTP
    EXPECT_EQ(std::memcmp(f.bcd10.data(), t.bytes, 10), 0);
    EXPECT_EQ(f.depth(), 0);
    EXPECT_EQ(f.exceptions(), 0);
  }
  Fpu r;  // FBSTP rounds by the control word
  r.fldcw(controlWord(2, 3));
  r.fld(41.25L);
  r.op(0xDF, 6);
  EXPECT_EQ(r.bcd10[0], 0x42);
  EXPECT_EQ(r.exceptions(), PE);

  Fpu o;  // 10^18 does not fit in 18 digits: BCD indefinite
  o.fld(1e18L);
  o.op(0xDF, 6);
  const std::uint8_t indefinite[10] = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(o.bcd10.data(), indefinite, 10), 0);
  EXPECT_EQ(o.exceptions(), IE);
}

TEST(FpuConvert, ShortAndLongRealLoads) {
  Fpu f;
  const float denormal = std::numeric_limits<float>::denorm_min();
  std::memcpy(f.real4.data(), &denormal, 4);
  f.op(0xD9, 0);
  EXPECT_EQ(f.st(0), static_cast<long double>(denormal));
  EXPECT_EQ(f.exceptions(), DE);  // a denormal operand, now a normal extended real
  EXPECT_EQ(f.tagOf(0), 0);

  Fpu s;  // a signalling NaN is quietened with an invalid operation
  const std::uint8_t snan4[4] = {0x01, 0x00, 0x80, 0x7F};
  std::memcpy(s.real4.data(), snan4, 4);
  s.op(0xD9, 0);
  EXPECT_EQ(s.exceptions(), IE);
  std::uint64_t mant;
  std::memcpy(&mant, s.stBytes(0), 8);
  EXPECT_EQ(mant, 0xC000010000000000ull);

  Fpu d;
  const double v = -1.0 / 3.0;
  std::memcpy(d.real8.data(), &v, 8);
  d.op(0xDD, 0);
  EXPECT_EQ(d.st(0), static_cast<long double>(v));
  EXPECT_EQ(d.exceptions(), 0);

  Fpu e;  // FLD m80 takes any encoding as it is, signalling NaN included
  e.fldRaw(0x8000000000000001ull, 0x7FFF);
  EXPECT_EQ(e.exceptions(), 0);
  std::memcpy(&mant, e.stBytes(0), 8);
  EXPECT_EQ(mant, 0x8000000000000001ull);
}

TEST(FpuConvert, ShortAndLongRealStoresRoundAndOverflow) {
  Fpu f;
  f.fld(1.0L / 3.0L);
  f.op(0xD9, 2);  // FST m32
  float x;
  std::memcpy(&x, f.real4.data(), 4);
  EXPECT_EQ(x, 1.0f / 3.0f);
  EXPECT_EQ(f.exceptions(), PE);
  f.op(0xDD, 3);  // FSTP m64
  double y;
  std::memcpy(&y, f.real8.data(), 8);
  EXPECT_EQ(y, 1.0 / 3.0);
  EXPECT_EQ(f.depth(), 0);

  // 1e300 does not fit a short real: +inf to nearest, the largest finite toward zero.
  for (int rc : {0, 3}) {
    Fpu o;
    o.fldcw(controlWord(rc, 3));
    o.fld(1e300L);
    o.op(0xD9, 3);
    float z;
    std::memcpy(&z, o.real4.data(), 4);
    EXPECT_EQ(z, rc == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max());
    EXPECT_EQ(o.exceptions(), OE | PE);
  }

  Fpu u;  // unmasked overflow: memory and stack unchanged
  u.fldcw(0x0377);
  u.fld(1e300L);
  u.real4.fill(0x11);
  u.op(0xD9, 3);
  EXPECT_EQ(u.real4, (FpuReal4{0x11, 0x11, 0x11, 0x11}));
  EXPECT_EQ(u.depth(), 1);
  EXPECT_EQ(u.sw() & (OE | ES), OE | ES);

  Fpu t;  // FSTP m80 is exact
  t.fld(1.0L / 7.0L);
  t.op(0xDB, 7);
  EXPECT_EQ(fromExt(t.ext10.data()), 1.0L / 7.0L);
  EXPECT_EQ(t.depth(), 0);
}
