// The state image: initialisation, the FSAVE layout, environment and control instructions.
#include <gtest/gtest.h>

#include "fpu_support.h"

using namespace zx;
using namespace zx::fputest;

TEST(FpuState, FinitOnZeroImageGivesTheLaterUnitsDefaults) {
  FpuState s{};
  s[14] = 0x55;  // register contents survive FNINIT; only the tags say they are empty
  EXPECT_EQ(Fennolit_FINIT(s), 0);
  EXPECT_EQ(s[0] | (s[1] << 8), 0x037F);
  EXPECT_EQ(s[2] | (s[3] << 8), 0x0000);
  EXPECT_EQ(s[4] | (s[5] << 8), 0xFFFF);
  for (int k = 6; k < 14; ++k) EXPECT_EQ(s[k], 0) << k;
  EXPECT_EQ(s[14], 0x55);
}

TEST(FpuState, FninitAndFnclexThroughDB) {
  Fpu f;
  f.fldcw(0x0C7F);
  f.fld(1.0L);
  f.fld(0.0L);
  f.op(0xD8, 0xF9);  // FDIVR: 1/0, zero divide (masked)
  ASSERT_TRUE(f.sw() & ZE);
  f.op(0xDB, 0xE2);  // FNCLEX
  EXPECT_EQ(f.sw() & (EXC | SF | ES | B), 0);
  EXPECT_EQ(f.depth(), 2);
  f.op(0xDB, 0xE3);  // FNINIT
  EXPECT_EQ(f.cw(), 0x037F);
  EXPECT_EQ(f.sw(), 0);
  EXPECT_EQ(f.tw(), 0xFFFF);
}

TEST(FpuState, RegistersLieInStackOrderAndTagsByPhysicalRegister) {
  Fpu f;
  f.fld(1.0L);   // physical 7
  f.fld(0.0L);   // physical 6
  f.fld(2.5L);   // physical 5
  EXPECT_EQ(f.top(), 5);
  EXPECT_EQ(f.st(0), 2.5L);
  EXPECT_EQ(f.st(1), 0.0L);
  EXPECT_EQ(f.st(2), 1.0L);
  // physical 7 valid (00), 6 zero (01), 5 valid (00), the rest empty (11).
  EXPECT_EQ(f.tw(), 0x13FF);
  f.op(0xD9, 0xF7);  // FINCSTP: the view turns, ST0 is now 0.0, the old ST0 is ST7
  EXPECT_EQ(f.top(), 6);
  EXPECT_EQ(f.st(0), 0.0L);
  EXPECT_EQ(f.st(7), 2.5L);
  EXPECT_EQ(f.tw(), 0x13FF);
  f.op(0xD9, 0xF6);  // FDECSTP
  EXPECT_EQ(f.st(0), 2.5L);
  f.op(0xDD, 0xC1);  // FFREE ST1 (physical 6)
  EXPECT_EQ(f.tw(), 0x33FF);
  EXPECT_EQ(f.top(), 5);
}

TEST(FpuState, SpecialTagsForInfinityNanDenormalAndUnnormal) {
  Fpu f;
  f.fldRaw(0x8000000000000000ull, 0x7FFF);  // +inf
  EXPECT_EQ(f.tagOf(0), 2);
  f.fldRaw(0xC000000000000000ull, 0x7FFF);  // QNaN
  EXPECT_EQ(f.tagOf(0), 2);
  f.fldRaw(0x0000000000000001ull, 0x0000);  // denormal
  EXPECT_EQ(f.tagOf(0), 2);
  f.fldRaw(0x4000000000000000ull, 0x3FFF);  // unnormal
  EXPECT_EQ(f.tagOf(0), 2);
  f.fldRaw(0x8000000000000000ull, 0x8000 | 0x3FFF);  // -1.0
  EXPECT_EQ(f.tagOf(0), 0);
}

TEST(FpuState, FnsaveWritesTheStateLayoutAndReinitialises) {
  Fpu f;
  f.fldcw(0x0E7F);
  f.fld(3.0L);
  f.fld(-4.0L);
  const FpuState before = f.s;
  f.image.fill(0xAA);
  f.op(0xDD, 6);  // FNSAVE
  EXPECT_EQ(f.image, before);
  EXPECT_EQ(f.image[0] | (f.image[1] << 8), 0x0E7F);
  EXPECT_EQ(fromExt(&f.image[14]), -4.0L);
  EXPECT_EQ(fromExt(&f.image[24]), 3.0L);
  EXPECT_EQ(f.cw(), 0x037F);
  EXPECT_EQ(f.tw(), 0xFFFF);
  EXPECT_EQ(f.sw(), 0);

  f.fld(99.0L);  // something else on the stack, then FRSTOR brings the saved state back
  f.op(0xDD, 4);
  EXPECT_EQ(f.s, before);
}

TEST(FpuState, FrstorWithAnotherTopMapsRegistersThroughTheNewTop) {
  Fpu f;
  f.image.fill(0);
  // TOP = 3, ST0 = 1.0 (physical 3), ST1 = 2.0 (physical 4); the rest empty. The saved tags
  // claim "special" for ST0, which FRSTOR recomputes from the contents.
  f.image[2] = 0x00;
  f.image[3] = 3 << 3;
  const std::uint16_t tags = static_cast<std::uint16_t>((0xFFFFu & ~(3u << 6) & ~(3u << 8)) | (2u << 6));
  f.image[4] = static_cast<std::uint8_t>(tags);
  f.image[5] = static_cast<std::uint8_t>(tags >> 8);
  f.image[0] = 0x7F;
  f.image[1] = 0x03;
  const FpuExt10 one = ext(1.0L), two = ext(2.0L);
  std::copy(one.begin(), one.end(), f.image.begin() + 14);
  std::copy(two.begin(), two.end(), f.image.begin() + 24);
  f.op(0xDD, 4);
  EXPECT_EQ(f.top(), 3);
  EXPECT_EQ(f.depth(), 2);
  EXPECT_EQ(f.tagOf(0), 0);
  f.op(0xDE, 0xC1);  // FADDP ST1, ST0
  EXPECT_EQ(f.st(0), 3.0L);
  EXPECT_EQ(f.top(), 4);
}

TEST(FpuState, EnvironmentStoreMasksExceptionsAndLoadRemapsTheStack) {
  Fpu f;
  f.fldcw(0x0372);  // some exceptions unmasked
  f.fld(5.0L);
  f.env.fill(0xEE);
  f.op(0xD9, 6);  // FNSTENV
  EXPECT_EQ(f.env[0] | (f.env[1] << 8), 0x0372);
  EXPECT_EQ(f.env[2] | (f.env[3] << 8), f.sw());
  EXPECT_EQ(f.env[4] | (f.env[5] << 8), f.tw());
  EXPECT_EQ(f.cw(), 0x037F);  // every exception masked afterwards
  EXPECT_EQ(f.st(0), 5.0L);

  // FLDENV with TOP one higher: the register that was ST0 becomes ST7 (and is empty by the
  // loaded tag word's choice, which leaves it as the env said).
  FpuEnv e = f.env;
  const std::uint16_t sw = static_cast<std::uint16_t>((f.sw() & ~0x3800) | (0 << 11));
  e[2] = static_cast<std::uint8_t>(sw);
  e[3] = static_cast<std::uint8_t>(sw >> 8);
  f.env = e;
  f.op(0xD9, 4);
  EXPECT_EQ(f.top(), 0);
  EXPECT_EQ(f.st(7), 5.0L);
  EXPECT_FALSE(f.empty(7));
  EXPECT_EQ(f.cw(), 0x0372);
}

TEST(FpuState, ControlAndStatusWordsThroughTheWordBuffer) {
  Fpu f;
  f.fldcw(0x0A7F);
  f.word = {0, 0};
  f.op(0xD9, 7);  // FNSTCW
  EXPECT_EQ(f.word[0] | (f.word[1] << 8), 0x0A7F);
  f.fld(1.0L);
  f.fld(1.0L);
  f.op(0xD8, 0xD1);  // FCOM ST1: equal, C3
  f.op(0xDD, 7);     // FNSTSW m16
  EXPECT_EQ(f.word[0] | (f.word[1] << 8), f.sw());
  EXPECT_EQ(f.sw() & (C3 | C2 | C0), C3);
  f.word = {0, 0};
  f.op(0xDF, 0xE0);  // FNSTSW AX (into the word buffer)
  EXPECT_EQ(f.word[0] | (f.word[1] << 8), f.sw());
  EXPECT_EQ((f.word[1] >> 3) & 7, 6);  // TOP
}

TEST(FpuState, LoadedControlWordsKeepOnlyTheLaterUnitsBits) {
  // FLDCW, FLDENV and FRSTOR alike: bits 0-5 and 8-12 as given, bit 6 set, bits 7 and 13-15
  // clear.
  const std::pair<std::uint16_t, std::uint16_t> rows[] = {
      {0x0000, 0x0040}, {0xFFFF, 0x1F7F}, {0x00C0, 0x0040}, {0xE000, 0x0040},
      {0x1000, 0x1040}, {0x03BF, 0x037F}, {0x0C72, 0x0C72}};
  for (auto [in, kept] : rows) {
    Fpu f;
    f.fldcw(in);
    EXPECT_EQ(f.cw(), kept) << std::hex << in;

    Fpu g;
    g.env = {static_cast<std::uint8_t>(in), static_cast<std::uint8_t>(in >> 8), 0, 0, 0xFF, 0xFF};
    g.op(0xD9, 4);  // FLDENV
    EXPECT_EQ(g.cw(), kept) << std::hex << in;

    Fpu h;
    h.image = {};
    h.image[0] = static_cast<std::uint8_t>(in);
    h.image[1] = static_cast<std::uint8_t>(in >> 8);
    h.image[4] = h.image[5] = 0xFF;
    h.op(0xDD, 4);  // FRSTOR
    EXPECT_EQ(h.cw(), kept) << std::hex << in;
  }
}

TEST(FpuState, LoadingAControlWordThatUnmasksAPendingExceptionSetsTheSummary) {
  Fpu f;
  f.fld(1.0L);
  f.fld(0.0L);
  f.op(0xD8, 0xF9);  // 1/0 masked
  ASSERT_EQ(f.sw() & (ES | B), 0);
  f.fldcw(0x037B);  // zero-divide unmasked
  EXPECT_EQ(f.sw() & (ES | B), ES | B);
  f.fldcw(0x037F);
  EXPECT_EQ(f.sw() & (ES | B), 0);
}

TEST(FpuState, LaterUnitNoOpsAndUndefinedEncodings) {
  Fpu f;
  f.fld(2.0L);
  const FpuState before = f.s;
  EXPECT_EQ(f.op(0xDB, 0xE0), 0);  // FENI
  EXPECT_EQ(f.op(0xDB, 0xE1), 0);  // FDISI
  EXPECT_EQ(f.op(0xD9, 0xD0), 0);  // FNOP
  EXPECT_EQ(f.s, before);
  // Not 8087 instructions: reported, state unchanged.
  for (auto [esc, mode] : {std::pair{0xD9, 1}, {0xD9, 0xD1}, {0xD9, 0xFE}, {0xDA, 0xE9},
                           {0xDB, 1}, {0xDB, 0xE5}, {0xDD, 5}, {0xDD, 0xE0}, {0xDE, 0xD8},
                           {0xDF, 1}, {0xDF, 0xE1}, {0xD8, 8}, {0xDC, -1}}) {
    EXPECT_EQ(f.op(static_cast<std::uint8_t>(esc), mode), 1) << std::hex << esc << " " << mode;
    EXPECT_EQ(f.s, before);
  }
}

TEST(FpuState, TheLibraryKeepsNoStateBetweenCalls) {
  Fpu a, b;
  a.fld(1.5L);
  b.fld(-7.0L);
  FpuState copy = a.s;
  FpuReal4 r4{};
  Fennolit_D8_TAB(0xC0, r4, copy);  // FADD ST0, ST0 on a copy of a
  Fennolit_D8_TAB(0xC0, r4, b.s);
  EXPECT_EQ(fromExt(&copy[14]), 3.0L);
  EXPECT_EQ(b.st(0), -14.0L);
  EXPECT_EQ(a.st(0), 1.5L);
  EXPECT_EQ(Fennolit_T(), 1);
  std::int32_t first = 0, second = 0;  // as start-up calls it
  EXPECT_EQ(Fennolit_T(first, second), 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
}
