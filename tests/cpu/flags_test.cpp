// The FLAGS image: packing, unpacking, and what a flag write tells the flags window.
#include <gtest/gtest.h>

#include "cpu/executor.h"
#include "cpu/flags_register.h"
#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "recording_hooks.h"

namespace zx {
namespace {

// Writes v into every flag cell from 0 to FLAG_COUNT - 1. With v = 0 no cell stays unwritten, so
// no -1 reaches the packed image.
void setAll(Machine& m, int v) {
  for (int f = 0; f < FLAG_COUNT; ++f) m.setFlag(static_cast<Flag>(f), v);
}

// Each case sets one flag over all-clear cells. The expected word is that flag's bit plus 0x0002,
// because bit 1 always reads 1: ZF at bit 6 gives 0x40 | 0x02 = 0x42. The byte form keeps the low
// eight bits, so the IF, DF and OF cases give 0x02.
TEST(FlagsRegister, PackingOfSingleFlags) {
  struct Case {
    Flag f;
    int16_t word;
  } const cases[] = {{CF, 0x0003}, {PF, 0x0006}, {AF, 0x0012}, {ZF, 0x0042},
                     {SF, 0x0082}, {IF_, 0x0202}, {DF, 0x0402}, {OF, 0x0802}};
  for (const auto& c : cases) {
    Machine m;
    setAll(m, 0);
    m.setFlag(c.f, 1);
    EXPECT_EQ(getFLAGS_REGISTER16(m), c.word) << int(c.f);
    EXPECT_EQ(getFLAGS_REGISTER8(m), c.word & 0xFF) << int(c.f);
  }
}

TEST(FlagsRegister, ResetAllSetAndUnwritten) {
  Machine m;
  EXPECT_EQ(m.getFlag(CF), -1) << "a cell reads -1 before its first write";
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0002) << "unwritten cells count as clear";
  Reset_CPU_State(m);
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0202);
  EXPECT_EQ(getFLAGS_REGISTER8(m), 0x02);
  // 0x0ED7 is bits 0, 1, 2, 4, 6, 7, 9, 10 and 11: the eight flag bits plus the fixed bit 1.
  setAll(m, 1);
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0ED7) << "bits 12..15 read 0, bit 1 reads 1";
  EXPECT_EQ(getFLAGS_REGISTER8(m), 0xD7);
}

// Unpacking drops bits that are not flag bits. 0xF028 (bits 3, 5 and 12 to 15) and 0x0100 (bit 8)
// read back as 0x0002. 0x0640 keeps ZF, IF and DF and reads 0x0642.
TEST(FlagsRegister, Unpacking) {
  struct Case {
    uint16_t in;
    int16_t packed;
  } const cases[] = {{0xFFFF, 0x0ED7}, {0x0000, 0x0002}, {0x0100, 0x0002}, {0xF028, 0x0002},
                     {0x0ED7, 0x0ED7}, {0x0801, 0x0803}, {0x0640, 0x0642}};
  for (const auto& c : cases) {
    Machine m;
    Reset_CPU_State(m);
    setFLAGS_REGISTER(m, static_cast<int16_t>(c.in));
    EXPECT_EQ(getFLAGS_REGISTER16(m), c.packed) << std::hex << c.in;
    for (int f = 0; f < FLAG_COUNT; ++f) EXPECT_TRUE(m.getFlag(Flag(f)) == 0 || m.getFlag(Flag(f)) == 1);
  }
}

// Only 0, 1 and -1 are stored. Writing 2 or -2 leaves CF at 1, and writing -1 returns the cell to
// its unwritten state.
TEST(FlagsRegister, SetFlagRejectsOtherValues) {
  Machine m;
  m.setFlag(CF, 1);
  m.setFlag(CF, 2);
  m.setFlag(CF, -2);
  EXPECT_EQ(m.getFlag(CF), 1);
  m.setFlag(CF, -1);
  EXPECT_EQ(m.getFlag(CF), -1);
}

// Each hook line names the flag by its enum number, so the order 0, 4, 5, 1, 2, 6, 7, 3 is the
// unpack order.
TEST(FlagsRegister, ObservedWritesAreToldInUnpackOrder) {
  Machine m;
  test::RecordingHooks hooks;
  m.setHooks(&hooks);
  m.setFlag(CF, 1);
  EXPECT_TRUE(hooks.calls.empty()) << "nobody listens yet";
  m.bFLAGS_OBSERVED = true;
  setFLAGS_REGISTER(m, 0x0001);
  EXPECT_EQ(hooks.calls, (std::vector<std::string>{"flag 0=1", "flag 4=0", "flag 5=0", "flag 1=0", "flag 2=0",
                                                   "flag 6=0", "flag 7=0", "flag 3=0"}))
      << "CF PF AF ZF SF IF DF OF, each written even when unchanged";
}

// Listener b removes itself during its first notice, so the second write reaches only a, giving
// a1, b, a0. After setNext(nullptr), the stopAutoStep from an out-of-range write goes nowhere.
TEST(HookHub, ForwardsAndNotifiesListeners) {
  Machine m;
  test::RecordingHooks inner;
  HookHub hub(&inner);
  m.setHooks(&hub);
  std::vector<std::string> seen;
  const int a = hub.addFlagListener([&](Machine& mm, Flag f) { seen.push_back("a" + std::to_string(mm.getFlag(f))); });
  int b = 0;
  b = hub.addFlagListener([&](Machine&, Flag) {
    seen.push_back("b");
    hub.removeListener(b);  // removing itself while notified
  });
  EXPECT_TRUE(hub.hasFlagListeners());
  m.bFLAGS_OBSERVED = true;
  m.setFlag(ZF, 1);
  m.setFlag(ZF, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b", "a0"}));
  EXPECT_EQ(inner.calls, (std::vector<std::string>{"flag 1=1", "flag 1=0"}));

  int alu = 0;
  const int c = hub.addAluListener([&](Machine&) { ++alu; });
  m.hooks->aluChanged(m);
  EXPECT_EQ(alu, 1);
  hub.removeListener(a);
  hub.removeListener(c);
  EXPECT_FALSE(hub.hasFlagListeners());
  m.hooks->aluChanged(m);
  EXPECT_EQ(alu, 1);

  inner.clear();
  m.mWRITE_BYTE(LAST_BYTE_ADDRESS + 1, 0);
  EXPECT_EQ(inner.calls, (std::vector<std::string>{"stopAutoStep"}));
  hub.setNext(nullptr);
  m.mWRITE_BYTE(LAST_BYTE_ADDRESS + 1, 0);  // neutral: nothing to call
  EXPECT_EQ(inner.calls.size(), 1u);
}

}  // namespace
}  // namespace zx
