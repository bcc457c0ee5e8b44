// The ALU and its shift unit against a bit-by-bit model written from their rules: a ripple adder
// and subtractor over cells, logic per cell, and shifts one bit step at a time. Every byte operand
// pair is checked, and a large random sample of words.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "cpu/alu.h"
#include "cpu/machine.h"

namespace zx {
namespace {

// ---- the bit-by-bit model ---------------------------------------------------------------------
struct Flags {
  int cf, zf, sf, of, pf, af;
  bool operator==(const Flags&) const = default;
};

// Reads the flags in the same order as Flags' fields (cf, zf, sf, of, pf, af), so the brace
// initializer depends on that order.
Flags flagsOf(const Machine& m) {
  return {m.getFlag(CF), m.getFlag(ZF), m.getFlag(SF), m.getFlag(OF), m.getFlag(PF), m.getFlag(AF)};
}
void setFlags(Machine& m, const Flags& f) {
  m.setFlag(CF, f.cf);
  m.setFlag(ZF, f.zf);
  m.setFlag(SF, f.sf);
  m.setFlag(OF, f.of);
  m.setFlag(PF, f.pf);
  m.setFlag(AF, f.af);
}

// A, B and C mirror the ALU's operand and result cells, one int per bit with cell 0 as the lowest
// bit; f holds the flags the model's rules leave behind.
struct Model {
  std::array<int, 16> A{}, B{}, C{};
  Flags f{};

  // Writes v's bits into cells lo..hi with bit 0 at lo and leaves every other cell alone. For
  // example, load(r, 0x05, 0, 7) gives r[0]=1, r[1]=0, r[2]=1 and r[3..7]=0, while cells 8..15
  // keep whatever they held.
  static void load(std::array<int, 16>& r, unsigned v, int lo, int hi) {
    for (int i = lo; i <= hi; ++i) r[i] = (v >> (i - lo)) & 1;
  }
  unsigned value(const std::array<int, 16>& r, int lo, int hi) const {
    unsigned v = 0;
    // Reads from cell hi down to lo, doubling each time, so cells 2,1,0 holding 1,0,1 give 5.
    for (int i = hi; i >= lo; --i) v = v * 2 + r[i];
    return v;
  }

  // The ripple adder (sub = false) or subtractor over cells 0..top.
  void arith(bool sub, int top, bool setFlags) {
    // intoTop records the carry entering the top cell, and OF compares it with the carry leaving
    // it. For byte 0x7F + 0x01 a carry enters bit 7 but none leaves, so OF = 1.
    int carry = 0, ones = 0, intoTop = 0;
    bool zero = true, aux = false;
    for (int i = 0; i <= top; ++i) {
      // This is checked before cell 4 is computed, so aux is the carry or borrow out of cell 3,
      // which is what AF reports; 0x0F + 0x01 sets it.
      if (i == 4 && carry == 1) aux = true;
      if (i == top && carry == 1) intoTop = 1;
      const int a = A[i], b = B[i], c = carry;
      int out, co;
      if (!sub) {
        const int sum = a + b + c;
        out = sum & 1;
        co = sum >> 1;
      } else {
        // Subtractor table: out = a ^ b ^ c; borrow when a < b + c.
        out = a ^ b ^ c;
        // With a=0, b=1, c=0 the cell gives out 1 and borrow 1. So byte 0 - 1 ripples a borrow
        // through every cell, leaving 0xFF with CF = 1.
        co = a < b + c ? 1 : 0;
      }
      C[i] = out;
      carry = co;
      if (out) {
        zero = false;
        // Parity counts only cells 0..7, so PF reflects the low byte even for word operations,
        // while ZF looks at every cell up to top.
        if (i < 8) ++ones;
      }
    }
    // With setFlags false the flags stay exactly as loaded, which lets the tests check that a
    // disabled flag switch leaves the scrambled flags in place.
    if (setFlags) {
      f.cf = carry;
      f.zf = zero ? 1 : 0;
      f.sf = C[top];
      f.pf = ones % 2 == 0 ? 1 : 0;
      f.af = aux ? 1 : 0;
      f.of = intoTop == carry ? 0 : 1;
    }
  }

  // Clears CF and OF, sets ZF, SF and PF from the result, and never touches AF.
  void logic(int kind, int top, bool setFlags) {  // 0 or, 1 and, 2 xor
    int ones = 0;
    bool zero = true;
    for (int i = 0; i <= top; ++i) {
      C[i] = kind == 0 ? (A[i] | B[i]) : kind == 1 ? (A[i] & B[i]) : (A[i] ^ B[i]);
      if (C[i]) {
        zero = false;
        if (i < 8) ++ones;
      }
    }
    if (setFlags) {
      f.cf = 0;
      f.zf = zero ? 1 : 0;
      f.sf = C[top];
      f.pf = ones % 2 == 0 ? 1 : 0;
      f.of = 0;
    }
  }

  // One shift operation, one bit step at a time, as the shift unit's rules describe it.
  void shift(bool left, int top, unsigned count, int mode) {
    // Only the low five bits of the count are used, so a count of 33 shifts once and a count of 32
    // shifts not at all.
    const int n = static_cast<int>(count & 0x1F);
    // A zero count copies A into C and leaves every flag untouched, CF included.
    if (n == 0) {
      for (int i = 0; i <= top; ++i) C[i] = A[i];
      return;
    }
    for (int s = 0; s < n; ++s) {
      // oldCF is the carry from before this step. The rotate-through-carry mode (-2) feeds it into
      // the vacated bit, while the new CF takes the bit shifted out.
      const int oldCF = f.cf;
      if (left) {
        f.cf = A[top];
        for (int i = top - 1; i >= 0; --i) C[i + 1] = A[i];
        // This is the fill rule for the vacated bit. A mode of 0 fills with 0 and any positive
        // mode fills with 1; -1 fills with the bit just shifted out (a plain rotate), and -2 fills
        // with the previous carry.
        C[0] = mode >= 0 ? (mode != 0 ? 1 : 0) : mode == -1 ? f.cf : oldCF;
      } else {
        // Mode 5 becomes the current top bit on the first step, so every later step refills with
        // that same sign bit. Because mode is a by-value parameter, the caller's value stays 5.
        if (mode == 5) mode = A[top];
        f.cf = A[0];
        for (int i = 0; i < top; ++i) C[i] = A[i + 1];
        C[top] = mode >= 0 ? (mode != 0 ? 1 : 0) : mode == -1 ? f.cf : oldCF;
      }
      // Copying C back into A makes the next step shift the previous step's result.
      for (int i = 0; i <= top; ++i) A[i] = C[i];
    }
    if (left) {
      // For left shifts, OF compares the final carry with the final top bit. For right shifts it
      // is set only when exactly one step ran; otherwise it keeps its earlier value.
      f.of = f.cf != C[top] ? 1 : 0;
    } else if (n == 1) {
      f.of = C[top] != C[top - 1] ? 1 : 0;
    }
    // Only modes 0 and above update PF, ZF and SF; rotates leave them unchanged, and no shift mode
    // writes AF.
    if (mode >= 0) {
      int ones = 0;
      bool any = false;
      for (int i = 0; i <= top; ++i) {
        if (C[i]) {
          any = true;
          if (i < 8) ++ones;
        }
      }
      f.pf = ones % 2 == 0 ? 1 : 0;
      f.zf = any ? 0 : 1;
      f.sf = C[top];
    }
  }
};

// Copies all 16 cells of the machine's A, B and C, plus its flags, so the model starts from the
// same stale state that scramble left. Only the cells a test then loads are replaced.
void syncModel(Model& r, const Machine& m) {
  Model::load(r.A, m.alu.A, 0, 15);
  Model::load(r.B, m.alu.B, 0, 15);
  Model::load(r.C, m.alu.C, 0, 15);
  r.f = flagsOf(m);
}

// Fails at the first difference in any of the three full 16-bit cells or the six flags; x and y
// only label the message.
void expectSame(const Model& r, const Machine& m, const char* what, unsigned x, unsigned y) {
  ASSERT_EQ(m.alu.A, r.value(r.A, 0, 15)) << what << " A " << x << "," << y;
  ASSERT_EQ(m.alu.B, r.value(r.B, 0, 15)) << what << " B " << x << "," << y;
  ASSERT_EQ(m.alu.C, r.value(r.C, 0, 15)) << what << " C " << x << "," << y;
  ASSERT_EQ(flagsOf(m), r.f) << what << " flags " << x << "," << y;
}

class AluTest : public ::testing::Test {
 protected:
  AluTest() {
    for (Flag f : {CF, ZF, SF, OF, PF, AF, IF_, DF}) m.setFlag(f, 0);
  }
  // Random stale cells and flags before an operation.
  void scramble() {
    m.alu.A = static_cast<uint16_t>(rng());
    m.alu.B = static_cast<uint16_t>(rng());
    m.alu.C = static_cast<uint16_t>(rng());
    setFlags(m, {int(rng() & 1), int(rng() & 1), int(rng() & 1), int(rng() & 1), int(rng() & 1), int(rng() & 1)});
  }
  Machine m;
  std::mt19937 rng{12345};
};

enum Op { ADD, SUB, OR_, AND_, XOR_ };

void runByte(Machine& m, Op op, uint8_t a, uint8_t b) {
  switch (op) {
    case ADD: add_BYTES(m, a, b); break;
    case SUB: sub_BYTES(m, a, b); break;
    case OR_: or_BYTES(m, a, b); break;
    case AND_: and_BYTES(m, a, b); break;
    case XOR_: xor_BYTES(m, a, b); break;
  }
}
void runWord(Machine& m, Op op, int16_t a, int16_t b, bool allow) {
  switch (op) {
    case ADD: add_WORDS(m, a, b, allow); break;
    case SUB: sub_WORDS(m, a, b, allow); break;
    case OR_: or_WORDS(m, a, b, allow); break;
    case AND_: and_WORDS(m, a, b, allow); break;
    case XOR_: xor_WORDS(m, a, b, allow); break;
  }
}
void runModel(Model& r, Op op, int top, bool allow) {
  switch (op) {
    case ADD: r.arith(false, top, allow); break;
    case SUB: r.arith(true, top, allow); break;
    case OR_: r.logic(0, top, allow); break;
    case AND_: r.logic(1, top, allow); break;
    case XOR_: r.logic(2, top, allow); break;
  }
}

TEST_F(AluTest, ByteOperationsMatchTheBitModelForEveryOperandPair) {
  for (Op op : {ADD, SUB, OR_, AND_, XOR_}) {
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned b = 0; b < 256; ++b) {
        scramble();
        Model r;
        syncModel(r, m);
        Model::load(r.A, a, 0, 7);  // cells 8..15 keep their stale bits
        Model::load(r.B, b, 0, 7);
        runModel(r, op, 7, true);
        runByte(m, op, static_cast<uint8_t>(a), static_cast<uint8_t>(b));
        expectSame(r, m, "byte op", a, b);
        // Every byte operation leaves the flag switch on.
        ASSERT_TRUE(m.alu.bSET_FLAGS);
      }
    }
  }
}

TEST_F(AluTest, WordOperationsMatchTheBitModelOnARandomSample) {
  for (int i = 0; i < 200000; ++i) {
    const Op op = static_cast<Op>(i % 5);
    // allow is false for one group of five in every four (i = 0..4, 20..24, ...), so each
    // operation runs with flags disabled a quarter of the time.
    const bool allow = (i / 5) % 4 != 0;
    const unsigned a = rng() & 0xFFFF, b = rng() & 0xFFFF;
    scramble();
    Model r;
    syncModel(r, m);
    Model::load(r.A, a, 0, 15);
    Model::load(r.B, b, 0, 15);
    runModel(r, op, 15, allow);
    runWord(m, op, static_cast<int16_t>(a), static_cast<int16_t>(b), allow);
    expectSame(r, m, "word op", a, b);
    // The word operation leaves the flag switch in the state it was called with.
    ASSERT_EQ(m.alu.bSET_FLAGS, allow);
  }
}

TEST_F(AluTest, IncrementAndDecrementKeepCarryForEveryByteAndFlagSwitch) {
  for (bool allow : {true, false}) {
    for (bool dec : {false, true}) {
      for (unsigned v = 0; v < 256; ++v) {
        scramble();
        Model r;
        syncModel(r, m);
        Model::load(r.A, v, 0, 7);
        Model::load(r.B, 1, 0, 7);
        // Increment and decrement are modelled as adding or subtracting 1, with CF restored
        // afterwards because they keep the carry. For example, 0xFF + 1 sets CF in the model's
        // adder, but the saved CF is put back.
        const int cf = r.f.cf;
        r.arith(dec, 7, allow);
        r.f.cf = cf;
        if (dec) {
          dec_BYTE(m, static_cast<uint8_t>(v), allow);
        } else {
          inc_BYTE(m, static_cast<uint8_t>(v), allow);
        }
        expectSame(r, m, dec ? "dec_BYTE" : "inc_BYTE", v, allow);
      }
    }
  }
  // Words on a sample, including the wrap points.
  for (unsigned v : {0x0000u, 0x0001u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x00FFu, 0x0F0Fu}) {
    for (bool dec : {false, true}) {
      scramble();
      Model r;
      syncModel(r, m);
      Model::load(r.A, v, 0, 15);
      Model::load(r.B, 1, 0, 15);
      const int cf = r.f.cf;
      r.arith(dec, 15, true);
      r.f.cf = cf;
      if (dec) {
        dec_WORD(m, static_cast<int16_t>(v), true);
      } else {
        inc_WORD(m, static_cast<int16_t>(v), true);
      }
      expectSame(r, m, dec ? "dec_WORD" : "inc_WORD", v, 0);
    }
  }
}

// ADC and SBB as the 8086 computes them: one operation on D, S and the incoming carry.
TEST_F(AluTest, AddWithCarryAndSubtractWithBorrowEqualTheChipForEveryBytePairAndCarry) {
  for (int cin = 0; cin < 2; ++cin) {
    for (int d = 0; d < 256; ++d) {
      for (int s = 0; s < 256; ++s) {
        for (bool sub : {false, true}) {
          scramble();
          m.setFlag(CF, cin);
          // wide is the exact integer result, so anything outside 0..255 means a carry or borrow.
          // For d=0xFF, s=0, cin=1 it is 256: r = 0, CF = 1, ZF = 1, and AF = 1 because the nibble
          // sum is 16.
          const int wide = sub ? d - s - cin : d + s + cin;
          const int r = wide & 0xFF;
          const int sd = static_cast<int8_t>(d), ss = static_cast<int8_t>(s);
          // OF comes from redoing the operation on signed bytes. For d=0x7F, s=0, cin=1 the signed
          // sum is 128, outside -128..127, so OF = 1.
          const int signedWide = sub ? sd - ss - cin : sd + ss + cin;
          const int nibble = sub ? (d & 15) - (s & 15) - cin : (d & 15) + (s & 15) + cin;
          const Flags want{wide < 0 || wide > 255 ? 1 : 0,
                           r == 0 ? 1 : 0,
                           r >> 7,
                           signedWide < -128 || signedWide > 127 ? 1 : 0,
                           __builtin_popcount(r) % 2 == 0 ? 1 : 0,
                           nibble < 0 || nibble > 15 ? 1 : 0};
          // The high byte is saved before the call so the test can confirm the byte form writes
          // only C's low byte.
          const uint16_t staleC = m.alu.C & 0xFF00;
          if (sub) {
            sbb_BYTES(m, static_cast<uint8_t>(d), static_cast<uint8_t>(s));
          } else {
            adc_BYTES(m, static_cast<uint8_t>(d), static_cast<uint8_t>(s));
          }
          ASSERT_EQ(GET_C_lb(m), r) << d << (sub ? " - " : " + ") << s << " cf " << cin;
          ASSERT_EQ(m.alu.C & 0xFF00, staleC);
          ASSERT_EQ(m.alu.A & 0xFF, d);
          ASSERT_EQ(m.alu.B & 0xFF, s);
          ASSERT_EQ(flagsOf(m), want) << d << (sub ? " - " : " + ") << s << " cf " << cin;
        }
      }
    }
  }
}

TEST_F(AluTest, WordAddWithCarryAndSubtractWithBorrowOnASample) {
  std::vector<unsigned> edge{0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x0FFF, 0x1000, 0x000F};
  for (int i = 0; i < 100000; ++i) {
    // The first 64 iterations walk every pair of the eight edge values (d from i % 8, s from i /
    // 8) before switching to random words.
    const unsigned d = i < 64 ? edge[i % 8] : rng() & 0xFFFF;
    const unsigned s = i < 64 ? edge[i / 8] : rng() & 0xFFFF;
    for (int cin = 0; cin < 2; ++cin) {
      for (bool sub : {false, true}) {
        m.setFlag(CF, cin);
        const long wide = sub ? long(d) - long(s) - cin : long(d) + long(s) + cin;
        const unsigned r = static_cast<unsigned>(wide) & 0xFFFF;
        const long sd = static_cast<int16_t>(d), ss = static_cast<int16_t>(s);
        const long sw = sub ? sd - ss - cin : sd + ss + cin;
        const int nibble = sub ? int(d & 15) - int(s & 15) - cin : int(d & 15) + int(s & 15) + cin;
        const Flags want{wide < 0 || wide > 0xFFFF ? 1 : 0, r == 0 ? 1 : 0, int(r >> 15),
                         sw < -32768 || sw > 32767 ? 1 : 0, __builtin_popcount(r & 0xFF) % 2 == 0 ? 1 : 0,
                         nibble < 0 || nibble > 15 ? 1 : 0};
        if (sub) {
          sbb_WORDS(m, static_cast<int16_t>(d), static_cast<int16_t>(s));
        } else {
          adc_WORDS(m, static_cast<int16_t>(d), static_cast<int16_t>(s));
        }
        ASSERT_EQ(static_cast<unsigned>(static_cast<uint16_t>(GET_C_SIGNED(m))), r);
        ASSERT_EQ(flagsOf(m), want) << d << (sub ? " - " : " + ") << s << " cf " << cin;
      }
    }
  }
}

TEST_F(AluTest, ShiftsMatchOneBitStepsForEveryByteCountModeAndCarry) {
  for (int mode : {0, 5, -1, -2}) {
    for (bool left : {true, false}) {
      // Only right shifts use mode 5, so the left-shift case is skipped.
      if (left && mode == 5) continue;  // no instruction shifts left in mode 5
      for (unsigned v = 0; v < 256; ++v) {
        // Counts run up to 255 so that the five-bit masking of the count is exercised as well.
        for (unsigned count = 0; count < 256; ++count) {
          scramble();
          Model r;
          syncModel(r, m);
          Model::load(r.A, v, 0, 7);
          r.shift(left, 7, count, mode);
          // A fresh copy is made for each call because a right shift can rewrite the mode it is
          // handed, as the sign-mode test below shows.
          int16_t mm = static_cast<int16_t>(mode);
          if (left) {
            SHL_BYTE(m, static_cast<uint8_t>(v), static_cast<uint8_t>(count), mm);
          } else {
            SHR_BYTE(m, static_cast<uint8_t>(v), static_cast<uint8_t>(count), mm);
          }
          // A ends equal to C over the byte when any step ran; a count of 0 leaves A as loaded.
          expectSame(r, m, left ? "SHL_BYTE" : "SHR_BYTE", v, count * 16 + (mode & 15));
        }
      }
    }
  }
}

TEST_F(AluTest, WordShiftsMatchOneBitStepsOnASample) {
  for (int i = 0; i < 100000; ++i) {
    const int mode = std::array<int, 4>{0, 5, -1, -2}[i % 4];
    // Mode 5 always shifts right; the other modes alternate direction every four iterations.
    const bool left = mode != 5 && (i / 4) % 2 == 0;
    const unsigned v = rng() & 0xFFFF, count = rng() & 0xFF;
    scramble();
    Model r;
    syncModel(r, m);
    Model::load(r.A, v, 0, 15);
    r.shift(left, 15, count, mode);
    int16_t mm = static_cast<int16_t>(mode);
    if (left) {
      SHL_WORD(m, static_cast<int16_t>(v), static_cast<uint8_t>(count), mm);
    } else {
      SHR_WORD(m, static_cast<int16_t>(v), static_cast<uint8_t>(count), mm);
    }
    expectSame(r, m, left ? "SHL_WORD" : "SHR_WORD", v, count);
  }
}

TEST_F(AluTest, ArithmeticRightShiftRewritesTheCallersModeToTheSignBit) {
  int16_t mode = BIT_SIGN;
  // 0x81 shifted right once, with its sign bit copied in, gives 0xC0, and the caller's mode
  // becomes that sign bit, 1.
  SHR_BYTE(m, 0x81, 1, mode);
  EXPECT_EQ(GET_C_lb(m), 0xC0);
  EXPECT_EQ(mode, 1);
  mode = BIT_SIGN;
  SHR_WORD(m, 0x4000, 3, mode);
  EXPECT_EQ(mode, 0);
  mode = BIT_SIGN;
  // A count of 31 passes the five-bit mask unchanged. Every step refills with 1, so 0xFFFF stays
  // 0xFFFF, and the last bit shifted out leaves CF = 1.
  SHR_WORD(m, static_cast<int16_t>(0xFFFF), 31, mode);
  EXPECT_EQ(static_cast<uint16_t>(GET_C_SIGNED(m)), 0xFFFF);
  EXPECT_EQ(m.getFlag(CF), 1);
}

TEST_F(AluTest, ArithmeticAndLogicLeaveTheInterruptAndDirectionCells) {
  // Also a cell never written (-1) stays so; logic leaves AF too.
  for (int ifCell : {-1, 0, 1}) {
    for (int dfCell : {-1, 0, 1}) {
      for (Op op : {ADD, SUB, OR_, AND_, XOR_}) {
        for (bool byte : {true, false}) {
          // IF_, DF and AF are set on every pass because all passes share one machine.
          m.setFlag(IF_, ifCell);
          m.setFlag(DF, dfCell);
          m.setFlag(AF, -1);
          if (byte) runByte(m, op, 0x8F, 0x71);
          else runWord(m, op, 0x7F8F, 0x0071, true);
          const std::string what = std::string(byte ? "byte" : "word") + " op " + std::to_string(op);
          EXPECT_EQ(m.getFlag(IF_), ifCell) << what;
          EXPECT_EQ(m.getFlag(DF), dfCell) << what;
          if (op == OR_ || op == AND_ || op == XOR_) { EXPECT_EQ(m.getFlag(AF), -1) << what; }
          if (op == ADD) { EXPECT_EQ(m.getFlag(AF), 1) << what; }  // F + 1 carries out of bit 3
          if (op == SUB) { EXPECT_EQ(m.getFlag(AF), 0) << what; }  // F - 1 borrows nothing
        }
      }
    }
  }
}

TEST_F(AluTest, ByteOperationsLeaveTheUpperCellsOfCStale) {
  // 0x1234 + 1 leaves C = 0x1235. The byte add then replaces only the low byte with 0x02, so the
  // high byte 0x12 survives.
  add_WORDS(m, 0x1234, 0x0001, true);
  add_BYTES(m, 0x01, 0x01);
  EXPECT_EQ(GET_C_lb(m), 0x02);
  EXPECT_EQ(GET_C_hb(m), 0x12);
  EXPECT_EQ(static_cast<uint16_t>(GET_C_SIGNED(m)), 0x1202);
  LOAD_A(m, 0x5500);
  // A's low byte is 0x00, so its complement 0xFF goes into C's low byte while C's high byte stays
  // 0x12.
  NOT_A_lb_to_C_lb(m);
  EXPECT_EQ(static_cast<uint16_t>(GET_C_SIGNED(m)), 0x12FF);
}

TEST_F(AluTest, FlagSwitchStaysForDirectCoreCalls) {
  // With allow false this turns the flag switch off, and the direct core calls below leave it off.
  inc_BYTE(m, 0x7F, false);
  EXPECT_FALSE(m.alu.bSET_FLAGS);
  const Flags before = flagsOf(m);
  LOAD_A_lb(m, 0xFF);
  LOAD_B_lb(m, 0x01);
  // 0xFF + 0x01 wraps to 0x00, yet the flags still equal the earlier snapshot because the switch
  // is off.
  MAKE_add_BYTES(m);
  EXPECT_EQ(GET_C_lb(m), 0x00);
  EXPECT_EQ(flagsOf(m), before);
  // set_parity_flag writes PF even with the switch off: 0x03 has two set bits, so PF = 1, and 0x07
  // has three, so PF = 0.
  set_parity_flag(m, 0x03);
  EXPECT_EQ(m.getFlag(PF), 1);
  set_parity_flag(m, 0x07);
  EXPECT_EQ(m.getFlag(PF), 0);
  // The returned sum, 32768, does not fit in 16 bits, while C read as signed holds the wrapped
  // value -32768.
  EXPECT_EQ(fAdd_WORDS(m, 0x7FFF, 1, true), 32768);
  EXPECT_EQ(GET_C_SIGNED(m), -32768);
  // 1 shifted left 15 places lands in the top bit, and 16 places shifts it out entirely, leaving
  // 0.
  shiftL_WORD(m, 1, 15);
  EXPECT_EQ(static_cast<uint16_t>(GET_C_SIGNED(m)), 0x8000);
  shiftL_WORD(m, 1, 16);
  EXPECT_EQ(GET_C_SIGNED(m), 0);
  EXPECT_FALSE(m.alu.bSET_FLAGS);
}

class CountingHooks : public MachineHooks {
 public:
  int aluChanges = 0;
  void aluChanged(Machine&) override { ++aluChanges; }
};

TEST_F(AluTest, TheWindowIsToldOnlyWhileVisibleAndStepBackStateFollowsVisibility) {
  CountingHooks hooks;
  m.setHooks(&hooks);
  add_WORDS(m, 1, 2, true);
  int16_t mode = 0;
  SHL_WORD(m, 1, 9, mode);  // one notice per operation, not per bit step
  EXPECT_EQ(hooks.aluChanges, 0);
  // While the window is hidden, reads return 0 even though C now holds 0x0200, and the write below
  // is dropped.
  EXPECT_EQ(returnALU_STATE(m, 3), 0);
  setALU_STATE(m, 1, 0x1234);
  EXPECT_NE(m.alu.A, 0x1234);

  m.bALU_WINDOW_VISIBLE = true;
  // 1 shifted left 9 places gives 0x0200, which index 3 then returns; the hook counts a single
  // notice for the operation.
  SHL_WORD(m, 1, 9, mode);
  EXPECT_EQ(hooks.aluChanges, 1);
  EXPECT_EQ(returnALU_STATE(m, 3), 0x0200);
  EXPECT_EQ(returnALU_STATE(m, 4), 0);
  setALU_STATE(m, 2, 0xBEEF);
  EXPECT_EQ(returnALU_STATE(m, 2), 0xBEEF);
  // Clears the machine's pointer to the local hooks before they go out of scope.
  m.setHooks(nullptr);
}

}  // namespace
}  // namespace zx
