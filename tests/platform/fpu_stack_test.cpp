// Stack overflow and underflow: the masked responses (indefinites) and the unmasked ones.
#include <gtest/gtest.h>

#include "fpu_support.h"

using namespace zx;
using namespace zx::fputest;

TEST(FpuStack, NinthLoadOverflowsAndPushesTheIndefinite) {
  Fpu f;
  for (int k = 0; k < 8; ++k) f.fld(static_cast<long double>(k));
  EXPECT_EQ(f.exceptions(), 0);
  EXPECT_EQ(f.depth(), 8);
  f.fld(100.0L);
  EXPECT_EQ(f.exceptions(), IE | SF);
  EXPECT_TRUE(f.sw() & C1);  // overflow
  EXPECT_TRUE(isIndefinite(f.stBytes(0)));
  EXPECT_EQ(f.st(1), 7.0L);
  EXPECT_EQ(f.depth(), 8);
}

TEST(FpuStack, EveryPushingInstructionOverflowsTheSameWay) {
  struct Push {
    std::uint8_t esc;
    int mode;
  };
  const Push pushes[] = {{0xD9, 0}, {0xDD, 0}, {0xDB, 0}, {0xDF, 0}, {0xDF, 5}, {0xDF, 4},
                         {0xDB, 5}, {0xD9, 0xC0}, {0xD9, 0xE8}, {0xD9, 0xEB}, {0xD9, 0xEE},
                         {0xD9, 0xF2}, {0xD9, 0xF4}};
  for (const auto& p : pushes) {
    SCOPED_TRACE(testing::Message() << std::hex << int(p.esc) << " " << p.mode);
    Fpu f;
    for (int k = 0; k < 8; ++k) f.fld(1.0L);
    f.op(p.esc, p.mode);
    EXPECT_EQ(f.exceptions(), IE | SF);
    EXPECT_TRUE(f.sw() & C1);
    EXPECT_TRUE(isIndefinite(f.stBytes(0)));

    Fpu u;  // unmasked: nothing is pushed
    u.fldcw(0x037E);
    for (int k = 0; k < 8; ++k) u.fld(1.0L);
    const int top = u.top();
    u.op(p.esc, p.mode);
    EXPECT_EQ(u.sw() & (IE | SF | ES | B), IE | SF | ES | B);
    EXPECT_EQ(u.top(), top);
    EXPECT_EQ(u.st(0), 1.0L);
  }
}

TEST(FpuStack, UnderflowOfRegisterArithmeticGivesTheIndefinite) {
  Fpu f;
  f.fld(2.0L);
  f.op(0xD8, 0xC1);  // FADD ST0, ST1 with ST1 empty
  EXPECT_EQ(f.exceptions(), IE | SF);
  EXPECT_FALSE(f.sw() & C1);
  EXPECT_TRUE(isIndefinite(f.stBytes(0)));

  Fpu p;  // the popping form pops too
  p.fld(2.0L);
  p.op(0xDE, 0xC1);  // FADDP ST1, ST0: ST1 empty
  EXPECT_EQ(p.depth(), 1);
  EXPECT_TRUE(isIndefinite(p.stBytes(0)));

  Fpu m;  // memory operand with an empty ST0
  m.op(0xD8, 0);
  EXPECT_EQ(m.exceptions(), IE | SF);
  EXPECT_TRUE(isIndefinite(m.stBytes(0)));
  EXPECT_EQ(m.depth(), 1);

  Fpu u;  // unmasked: unchanged
  u.fldcw(0x037E);
  u.fld(2.0L);
  u.op(0xDE, 0xC1);
  EXPECT_EQ(u.depth(), 1);
  EXPECT_EQ(u.st(0), 2.0L);
  EXPECT_EQ(u.sw() & (IE | SF | ES), IE | SF | ES);
}

TEST(FpuStack, StoresFromAnEmptyStackWriteTheIndefiniteOfTheirFormat) {
  struct Store {
    std::uint8_t esc;
    int mode;
    std::vector<std::uint8_t> bytes;
  };
  const Store stores[] = {
      {0xD9, 3, {0x00, 0x00, 0xC0, 0xFF}},
      {0xDD, 3, {0, 0, 0, 0, 0, 0, 0xF8, 0xFF}},
      {0xDF, 3, {0x00, 0x80}},
      {0xDB, 3, {0, 0, 0, 0x80}},
      {0xDF, 7, {0, 0, 0, 0, 0, 0, 0, 0x80}},
      {0xDF, 6, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}},
      {0xDB, 7, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}},
  };
  for (const auto& st : stores) {
    SCOPED_TRACE(testing::Message() << std::hex << int(st.esc) << " /" << st.mode);
    Fpu f;
    f.op(st.esc, st.mode);
    const std::uint8_t* buf = nullptr;
    switch (st.esc) {
      case 0xD9: buf = f.real4.data(); break;
      case 0xDD: buf = f.real8.data(); break;
      case 0xDB: buf = st.mode == 7 ? f.ext10.data() : f.int4.data(); break;
      case 0xDF: buf = st.mode == 3 ? f.word.data() : st.mode == 7 ? f.int8.data() : f.bcd10.data(); break;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + st.bytes.size()), st.bytes);
    EXPECT_EQ(f.exceptions(), IE | SF);
    EXPECT_EQ(f.top(), 1);  // popped: the stack "wrapped" from 0 to 1
  }
}

TEST(FpuStack, UnmaskedStoreFaultLeavesTheBufferAndTheStack) {
  Fpu f;
  f.fldcw(0x037E);
  f.real8.fill(0x5A);
  f.op(0xDD, 3);
  EXPECT_EQ(f.real8, (FpuReal8{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}));
  EXPECT_EQ(f.top(), 0);
  EXPECT_EQ(f.sw() & (IE | SF | ES), IE | SF | ES);
}

TEST(FpuStack, ExchangeCompareAndTwoOperandFaults) {
  Fpu x;
  x.fld(4.0L);
  x.op(0xD9, 0xC9);  // FXCH ST1 with ST1 empty: both become defined, ST1 = 4
  EXPECT_EQ(x.exceptions(), IE | SF);
  EXPECT_TRUE(isIndefinite(x.stBytes(0)));
  EXPECT_EQ(x.st(1), 4.0L);

  Fpu c;
  c.fld(4.0L);
  c.op(0xDE, 0xD9);  // FCOMPP with ST1 empty: unordered, both popped
  EXPECT_EQ(c.sw() & (C3 | C2 | C0), C3 | C2 | C0);
  EXPECT_EQ(c.exceptions(), IE | SF);
  EXPECT_EQ(c.depth(), 0);

  Fpu t;
  t.op(0xD9, 0xE4);  // FTST on an empty stack
  EXPECT_EQ(t.sw() & (C3 | C2 | C0), C3 | C2 | C0);

  Fpu y;
  y.fld(8.0L);
  y.op(0xD9, 0xF1);  // FYL2X needs ST1
  EXPECT_EQ(y.exceptions(), IE | SF);
  EXPECT_EQ(y.depth(), 1);
  EXPECT_TRUE(isIndefinite(y.stBytes(0)));

  Fpu s;
  s.op(0xD9, 0xFA);  // FSQRT on empty
  EXPECT_TRUE(isIndefinite(s.stBytes(0)));
  EXPECT_EQ(s.exceptions(), IE | SF);

  Fpu r;
  r.fld(1.0L);
  r.op(0xDD, 0xD3);  // FST ST3 (empty target is fine)
  EXPECT_EQ(r.exceptions(), 0);
  EXPECT_EQ(r.st(3), 1.0L);
  r.op(0xDD, 0xDB);  // FSTP ST3
  EXPECT_EQ(r.st(2), 1.0L);
  EXPECT_EQ(r.depth(), 1);
}

TEST(FpuStack, EmptySourceOnAFullStackAndTheEmptyStoreAlias) {
  // FLD ST(1) on a full stack whose ST1 is empty: the empty source wins, an underflow (C1 = 0)
  // that pushes the indefinite.
  Fpu f;
  for (int k = 0; k < 8; ++k) f.fld(static_cast<long double>(k));
  f.op(0xDD, 0xC1);  // FFREE ST1
  f.op(0xD9, 0xC1);  // FLD ST1
  EXPECT_EQ(f.exceptions(), IE | SF);
  EXPECT_FALSE(f.sw() & C1);
  EXPECT_TRUE(isIndefinite(f.stBytes(0)));
  EXPECT_EQ(f.st(1), 7.0L);

  // D9 D8+i with an empty ST0: no fault, ST(i) keeps its value, the stack pops.
  Fpu a;
  a.fld(3.0L);
  a.fld(2.0L);
  a.fld(1.0L);
  a.op(0xDD, 0xC0);  // FFREE ST0
  a.op(0xD9, 0xDA);  // the alias of FSTP ST2
  EXPECT_EQ(a.exceptions(), 0);
  EXPECT_EQ(a.depth(), 2);
  EXPECT_EQ(a.st(0), 2.0L);
  EXPECT_EQ(a.st(1), 3.0L);

  // FFREE and FFREEP clear C1 (here left set by a stack overflow).
  for (int esc : {0xDD, 0xDF}) {
    Fpu c;
    for (int k = 0; k < 9; ++k) c.fld(1.0L);
    ASSERT_TRUE(c.sw() & C1);
    c.op(static_cast<std::uint8_t>(esc), 0xC3);
    EXPECT_FALSE(c.sw() & C1) << std::hex << esc;
    EXPECT_TRUE(c.empty(esc == 0xDD ? 3 : 2));
  }
}
