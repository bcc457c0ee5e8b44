// Escape instructions run through doStep: memory operands of every size, FNSTSW AX, FNSAVE /
// FRSTOR, FWAIT and the first-use initialisation, the processor reset, the failure path, and
// step back of the FPU state and of stored bytes through the snapshot interface.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>

#include "cpu/executor.h"
#include "cpu/fpu_bridge.h"
#include "foundation/messages.h"
#include "recording_hooks.h"

namespace zx {
namespace {

// Records the FPU snapshots and the old bytes of every memory write, as the step-back history
// keeps them, so that a test can undo a step.
class StepBackHooks : public test::RecordingHooks {
 public:
  std::vector<std::array<uint8_t, FPU_STATE_SIZE>> fpuSnapshots;
  std::vector<std::pair<int32_t, uint8_t>> oldBytes;  // of the current step, in write order

  void set_StepBack_for_FPU(Machine& m, const uint8_t* s) override {
    RecordingHooks::set_StepBack_for_FPU(m, s);
    std::array<uint8_t, FPU_STATE_SIZE> copy;
    std::memcpy(copy.data(), s, FPU_STATE_SIZE);
    fpuSnapshots.push_back(copy);
  }
  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine& m, int32_t a) override {
    RecordingHooks::keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(m, a);
    oldBytes.emplace_back(a, m.mREAD_BYTE(a));
  }
};

class FpuBridgeTest : public ::testing::Test {
 protected:
  FpuBridgeTest() : sink_(messages) {
    m.setHooks(&hooks);
    Reset_CPU_State(m);
    hooks.clear();
    m.CS = 0x0050;
    m.IP = 0x0100;
    m.DS = 0x0200;
    m.ES = 0x0300;
    m.SS = 0x0400;
    m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
  }
  void code(std::initializer_list<uint8_t> bytes) {
    int32_t a = Machine::linear(m.CS, m.IP);
    for (uint8_t b : bytes) m.MEMORY[a++] = b;
  }
  void poke(int16_t seg, uint16_t off, const void* data, int n) {
    std::memcpy(&m.MEMORY[Machine::linear(seg, static_cast<int16_t>(off))], data, n);
  }
  template <typename T>
  T peek(int16_t seg, uint16_t off) const {
    T v;
    std::memcpy(&v, &m.MEMORY[Machine::linear(seg, static_cast<int16_t>(off))], sizeof v);
    return v;
  }
  std::uint16_t fpuWord(int offset) const { return static_cast<std::uint16_t>(m.FPU_STATE[offset] | (m.FPU_STATE[offset + 1] << 8)); }
  long double st(int i) const {
    long double v = 0;
    std::memcpy(&v, &m.FPU_STATE[14 + 10 * i], 10);
    return v;
  }
  // Runs n steps, each with a fresh step-back record.
  void steps(int n) {
    for (int k = 0; k < n; ++k) {
      hooks.oldBytes.clear();
      doStep(m);
    }
  }
  // Undoes the last step as the step-back history does: memory bytes in reverse order, then
  // the FPU state from its snapshot.
  void undoLastStep() {
    for (auto it = hooks.oldBytes.rbegin(); it != hooks.oldBytes.rend(); ++it) m.MEMORY[it->first] = it->second;
    ASSERT_FALSE(hooks.fpuSnapshots.empty());
    m.FPU_STATE = hooks.fpuSnapshots.back();
  }

  RecordingMessageSink messages;
  ScopedMessageSink sink_;
  Machine m;
  StepBackHooks hooks;
};

TEST_F(FpuBridgeTest, FirstEscapeInitialisesAndLoadsAShortRealWithoutTouchingMemory) {
  const float v = 2.5f;
  m.set_BX(0x0010);
  poke(m.DS, 0x0010, &v, 4);
  code({0xD9, 0x07});  // FLD DWORD PTR [BX]
  ASSERT_FALSE(m.bFPU_INITIALIZED);
  steps(1);
  EXPECT_TRUE(m.bFPU_INITIALIZED);
  EXPECT_EQ(m.IP, 0x0102);
  EXPECT_EQ(st(0), 2.5L);
  EXPECT_EQ(fpuWord(0), 0x037F);
  EXPECT_EQ(peek<float>(m.DS, 0x0010), 2.5f);
  EXPECT_TRUE(hooks.oldBytes.empty());
  // The snapshot is the initialised state before the load.
  ASSERT_EQ(hooks.fpuSnapshots.size(), 1u);
  std::array<uint8_t, FPU_STATE_SIZE> init{};
  init[0] = 0x7F;
  init[1] = 0x03;
  init[4] = init[5] = 0xFF;
  EXPECT_EQ(hooks.fpuSnapshots[0], init);
}

TEST_F(FpuBridgeTest, ArithmeticProgramStoresALongRealAndStepsBack) {
  const double a = 1.25, b = 3.5;
  m.SI = 0x0040;
  poke(m.DS, 0x0040, &a, 8);
  poke(m.DS, 0x0048, &b, 8);
  code({0xDD, 0x04,        // FLD QWORD PTR [SI]
        0xDD, 0x44, 0x08,  // FLD QWORD PTR [SI+8]
        0xDE, 0xC9,        // FMULP ST1, ST0
        0xDD, 0x1C});      // FSTP QWORD PTR [SI]
  steps(3);
  EXPECT_EQ(m.IP, 0x0107);
  EXPECT_EQ(st(0), 4.375L);
  const auto stateBeforeStore = m.FPU_STATE;
  steps(1);
  EXPECT_EQ(m.IP, 0x0109);
  EXPECT_EQ(peek<double>(m.DS, 0x0040), 4.375);
  EXPECT_EQ(hooks.oldBytes.size(), 8u);
  EXPECT_EQ(fpuWord(4), 0xFFFF);  // popped: empty again

  undoLastStep();
  EXPECT_EQ(peek<double>(m.DS, 0x0040), 1.25);
  EXPECT_EQ(m.FPU_STATE, stateBeforeStore);
}

TEST_F(FpuBridgeTest, IntegerAndExtendedStoresWriteTheirSizes) {
  m.DI = 0x0080;
  std::uint8_t guard[16];
  std::memset(guard, 0xCC, sizeof guard);
  poke(m.DS, 0x0080, guard, 16);
  code({0xD9, 0xE8,   // FLD1
        0xD9, 0xEB,   // FLDPI
        0xDB, 0x1D,   // FISTP DWORD PTR [DI]
        0xDB, 0x3D}); // FSTP TBYTE PTR [DI]
  steps(3);
  EXPECT_EQ(peek<std::int32_t>(m.DS, 0x0080), 3);
  EXPECT_EQ(hooks.oldBytes.size(), 4u);
  EXPECT_EQ(m.MEMORY[Machine::linear(m.DS, 0x0084)], 0xCC);
  steps(1);
  EXPECT_EQ(hooks.oldBytes.size(), 10u);
  long double one;
  std::memcpy(&one, &m.MEMORY[Machine::linear(m.DS, 0x0080)], 10);
  EXPECT_EQ(one, 1.0L);
  EXPECT_EQ(m.MEMORY[Machine::linear(m.DS, 0x008A)], 0xCC);
}

TEST_F(FpuBridgeTest, FnsaveThenFrstorOnTheSameBlock) {
  m.set_BX(0x0100);
  code({0xD9, 0xE8,        // FLD1
        0xD9, 0xEE,        // FLDZ
        0xDD, 0x37,        // FNSAVE [BX]
        0xD9, 0xEB,        // FLDPI
        0xDD, 0x27});      // FRSTOR [BX]
  steps(2);
  const auto saved = m.FPU_STATE;
  steps(1);
  EXPECT_EQ(std::memcmp(&m.MEMORY[Machine::linear(m.DS, 0x0100)], saved.data(), FPU_STATE_SIZE), 0);
  EXPECT_EQ(fpuWord(4), 0xFFFF);  // FNSAVE initialises
  long double r0, r1;
  std::memcpy(&r0, &m.MEMORY[Machine::linear(m.DS, 0x0100 + 14)], 10);
  std::memcpy(&r1, &m.MEMORY[Machine::linear(m.DS, 0x0100 + 24)], 10);
  EXPECT_EQ(r0, 0.0L);  // ST0 at offset 14
  EXPECT_EQ(r1, 1.0L);  // ST1 at offset 24
  steps(2);
  EXPECT_EQ(m.FPU_STATE, saved);
  EXPECT_EQ(m.IP, 0x010A);
}

TEST_F(FpuBridgeTest, FnstswToAxAndToMemory) {
  m.set_BX(0x0020);
  m.set_AX(0x1234);
  poke(m.DS, 0x0020, "\x55\x55", 2);
  code({0xD9, 0xE8,   // FLD1
        0xD9, 0xE4,   // FTST: ST0 > 0, C3 C2 C0 clear
        0xD9, 0xEE,   // FLDZ
        0xD9, 0xE4,   // FTST: zero, C3
        0xDD, 0x3F,   // FNSTSW [BX]
        0xDF, 0xE0}); // FNSTSW AX
  steps(5);
  const std::uint16_t sw = fpuWord(2);
  EXPECT_EQ(sw & 0x4500, 0x4000);
  EXPECT_EQ((sw >> 11) & 7, 6);
  EXPECT_EQ(peek<std::uint16_t>(m.DS, 0x0020), sw);
  EXPECT_EQ(m.get_AX(), 0x1234);
  steps(1);
  EXPECT_EQ(static_cast<std::uint16_t>(m.get_AX()), sw);
  EXPECT_EQ(m.IP, 0x010C);
  // The classic test: SAHF after FNSTSW AX puts C3 into ZF.
  code({0x9E});
  steps(1);
  EXPECT_EQ(m.getFlag(ZF), 1);
}

TEST_F(FpuBridgeTest, EscapesChangeNoCpuFlagOrOtherRegister) {
  m.set_BX(0x0030);
  code({0xD9, 0xE8, 0xD8, 0xC0, 0xDB, 0x17, 0xDF, 0xE0});  // FLD1, FADD ST,ST, FIST [BX], FNSTSW AX
  for (Flag f : {CF, ZF, SF, OF, PF, AF}) m.setFlag(f, 1);
  hooks.clear();
  const int16_t cx = m.get_CX(), si = m.SI, bp = m.BP;
  steps(3);
  for (const auto& c : hooks.calls) EXPECT_EQ(c.rfind("flag", 0), std::string::npos) << c;
  EXPECT_EQ(m.get_BX(), 0x0030);
  EXPECT_EQ(m.get_CX(), cx);
  EXPECT_EQ(m.SI, si);
  EXPECT_EQ(m.BP, bp);
  EXPECT_EQ(peek<std::int32_t>(m.DS, 0x0030), 2);
}

TEST_F(FpuBridgeTest, D9Slash1IsSkippedWithItsDisplacement) {
  code({0xD9, 0xE8, 0xD9, 0x8E, 0x00, 0x02});  // FLD1; D9 /1 [BP+0200h]
  steps(1);
  const auto before = m.FPU_STATE;
  steps(1);
  EXPECT_EQ(m.IP, 0x0106);
  EXPECT_EQ(m.FPU_STATE, before);
  EXPECT_TRUE(messages.texts().empty());
}

TEST_F(FpuBridgeTest, SegmentOverrideAndDefaultSegments) {
  const float es = 7.0f, ds = 9.0f, ss = 11.0f;
  m.set_BX(0x0010);
  m.BP = 0x0010;
  poke(m.ES, 0x0010, &es, 4);
  poke(m.DS, 0x0010, &ds, 4);
  poke(m.SS, 0x0010, &ss, 4);
  code({0x26, 0xD9, 0x07,   // FLD DWORD PTR ES:[BX]
        0xD9, 0x07,         // FLD DWORD PTR [BX] (DS again: the override is used up)
        0xD9, 0x46, 0x00}); // FLD DWORD PTR [BP+0] (SS)
  steps(2);
  EXPECT_EQ(st(0), 7.0L);
  EXPECT_FALSE(m.bSEGMENT_REPLACEMENT);
  steps(2);
  EXPECT_EQ(st(0), 11.0L);
  EXPECT_EQ(st(1), 9.0L);
  EXPECT_EQ(st(2), 7.0L);
  EXPECT_EQ(m.IP, 0x0108);
}

TEST_F(FpuBridgeTest, FwaitInitialisesOnceOnly) {
  code({0x9B, 0x9B});
  steps(1);
  EXPECT_TRUE(m.bFPU_INITIALIZED);
  EXPECT_EQ(fpuWord(0), 0x037F);
  EXPECT_EQ(fpuWord(4), 0xFFFF);
  m.FPU_STATE[0] = 0x72;  // a second FWAIT leaves the state alone
  steps(1);
  EXPECT_EQ(m.FPU_STATE[0], 0x72);
  EXPECT_EQ(m.IP, 0x0102);
}

TEST_F(FpuBridgeTest, InitialisationRunsWithoutCallingOutAndClearsTheWholeImage) {
  m.FPU_STATE.fill(0xA5);
  hooks.clear();
  INIT_FPU(m);
  EXPECT_TRUE(hooks.calls.empty());  // no view, no history, nothing runs inside it
  std::array<uint8_t, FPU_STATE_SIZE> init{};
  init[0] = 0x7F;
  init[1] = 0x03;
  init[4] = init[5] = 0xFF;
  EXPECT_EQ(m.FPU_STATE, init);
}

TEST_F(FpuBridgeTest, ResetReinitialisesOnlyWhileTheFpuWindowIsLoaded) {
  code({0xD9, 0xEB});  // FLDPI
  steps(1);
  const auto used = m.FPU_STATE;
  hooks.clear();
  Reset_CPU_State(m);  // window closed: the state of the earlier program stays
  EXPECT_EQ(m.FPU_STATE, used);
  for (const auto& c : hooks.calls) EXPECT_NE(c, "showFPU_STATE");

  m.bFRM_FPU_LOADED = true;
  Reset_CPU_State(m);
  EXPECT_EQ(fpuWord(4), 0xFFFF);
  EXPECT_EQ(fpuWord(2), 0x0000);
  EXPECT_EQ(std::count(hooks.calls.begin(), hooks.calls.end(), "showFPU_STATE"), 1);

  Machine fresh;  // never initialised: a reset with the window loaded does not initialise
  fresh.bFRM_FPU_LOADED = true;
  Reset_CPU_State(fresh);
  EXPECT_FALSE(fresh.bFPU_INITIALIZED);
  EXPECT_EQ(fresh.FPU_STATE, (std::array<uint8_t, FPU_STATE_SIZE>{}));
}

TEST_F(FpuBridgeTest, FailureReportsStopsAndKeepsTheState) {
  code({0xD9, 0xE8, 0xD9, 0xEB});
  steps(1);
  const auto before = m.FPU_STATE;
  hooks.throwIn = "fpu-stepback";
  hooks.clear();
  steps(1);
  EXPECT_EQ(m.FPU_STATE, before);
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], "FPU ERROR: overflow in fpu-stepback");
  EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "stopAutoStep"), hooks.calls.end());
  EXPECT_EQ(m.IP, 0x0104);  // the whole instruction is passed
}

TEST_F(FpuBridgeTest, StoreStoppedByAnUnmaskedExceptionLeavesMemoryAlone) {
  const std::uint16_t cw = 0x0377;  // overflow unmasked
  const long double huge = 1e300L;
  m.set_BX(0x0050);
  poke(m.DS, 0x0060, &cw, 2);
  poke(m.DS, 0x0070, &huge, 10);
  poke(m.DS, 0x0050, "\x11\x22\x33\x44", 4);
  code({0xD9, 0x2E, 0x60, 0x00,   // FLDCW [0060h]
        0xDB, 0x2E, 0x70, 0x00,   // FLD TBYTE PTR [0070h]
        0xD9, 0x1F});             // FSTP DWORD PTR [BX]: overflows a short real
  steps(3);
  EXPECT_EQ(peek<std::uint32_t>(m.DS, 0x0050), 0x44332211u);
  EXPECT_EQ(st(0), 1e300L);       // not popped
  EXPECT_EQ(fpuWord(2) & 0x0088, 0x0088);  // OE and ES
}

}  // namespace
}  // namespace zx
