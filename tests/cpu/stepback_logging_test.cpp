// Step-back logging through doStep: for every first byte, random operand bytes and registers,
// every memory byte that the step changes has been logged, and the first log of each address
// holds the byte as it was before the step; both through the hook alone and with a log lent to
// the machine (whose writers fill it directly).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu/executor.h"
#include "cpu/flags_register.h"
#include "cpu/machine.h"
#include "foundation/messages.h"

namespace zx {
namespace {

// Segments stay below 1000h, so every address an instruction can reach lies below 20000h.
constexpr int32_t kReach = 0x20000;

class LoggingHooks : public MachineHooks {
 public:
  std::vector<std::pair<int32_t, uint8_t>> log;
  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine& m, int32_t a) override {
    log.emplace_back(a, m.MEMORY[a]);
  }
};

class QuietSink : public MessageSink {
 public:
  void message(std::string_view, const MessageOwner&) override {}
};

std::string hex2(int b) {
  static const char d[] = "0123456789ABCDEF";
  return std::string{d[b >> 4], d[b & 15]};
}

class StepBackLogging : public ::testing::TestWithParam<int> {};

TEST_P(StepBackLogging, EveryChangedByteIsLoggedWithItsOldValue) {
  const int first = GetParam();
  QuietSink quiet;
  ScopedMessageSink sink(quiet);
  Machine m;
  LoggingHooks hooks;
  m.setHooks(&hooks);
  std::mt19937 rng(static_cast<unsigned>(first) * 7919u + 1);
  for (int32_t a = 0; a < kReach; ++a) m.MEMORY[a] = static_cast<uint8_t>(rng());
  std::vector<uint8_t> before(kReach);
  auto lent = std::make_unique<StepWriteLog>();
  for (int variant = 0; variant < 48; ++variant) {
    SCOPED_TRACE("variant " + std::to_string(variant));
    const bool withLog = variant >= 24;
    m.lendStepWriteLog(withLog ? lent.get() : nullptr);
    lent->iWRITE_COUNT = 0;
    auto seg = [&] { return static_cast<int16_t>(rng() & 0x0FFF); };
    m.CS = seg();
    m.DS = seg();
    m.ES = seg();
    m.SS = seg();
    m.IP = static_cast<int16_t>(rng());
    m.SP = static_cast<int16_t>(rng());
    m.SI = static_cast<int16_t>(rng());
    m.DI = static_cast<int16_t>(rng());
    m.BP = static_cast<int16_t>(rng());
    m.set_AX(static_cast<int16_t>(rng()));
    m.set_BX(static_cast<int16_t>(rng()));
    m.set_CX(static_cast<int16_t>(rng() & 7));
    m.set_DX(static_cast<int16_t>(rng()));
    setFLAGS_REGISTER(m, static_cast<int16_t>(rng()));
    m.bREP_PREFIX = (variant & 3) == 1;
    m.bREPNE_PREFIX = (variant & 3) == 2;
    m.bSEGMENT_REPLACEMENT = (variant & 4) != 0;
    m.bSTEP_BACK_ENABLED = true;
    m.bALLOW_MEMORY_BACKSTEP_RECORDING = true;
    const int32_t at = Machine::linear(m.CS, m.IP);
    m.MEMORY[at] = static_cast<uint8_t>(first);
    for (int i = 1; i < 8; ++i) m.MEMORY[at + i] = static_cast<uint8_t>(rng());
    if (first == 0xFF && variant < 8) m.MEMORY[at + 1] = 0xFF;  // the service trap FF FF CD nn
    if (first == 0xFF && variant < 8) m.MEMORY[at + 2] = 0xCD;

    std::memcpy(before.data(), m.MEMORY.get(), kReach);
    hooks.log.clear();
    doStep(m);

    // The lent log holds the first writes in order; the hook only sees what did not fit.
    std::vector<std::pair<int32_t, uint8_t>> all;
    for (int i = 0; i < lent->iWRITE_COUNT; ++i) all.emplace_back(lent->lADDRESS[i], lent->uOLD_BYTE[i]);
    if (!withLog) { EXPECT_EQ(lent->iWRITE_COUNT, 0); }
    all.insert(all.end(), hooks.log.begin(), hooks.log.end());
    std::map<int32_t, uint8_t> firstLog;
    for (const auto& [a, old] : all) firstLog.emplace(a, old);
    for (const auto& [a, old] : firstLog) {
      ASSERT_LT(a, kReach);
      EXPECT_EQ(old, before[a]) << "logged old byte at " << a;
    }
    for (int32_t a = 0; a < kReach; ++a) {
      if (m.MEMORY[a] != before[a]) { EXPECT_TRUE(firstLog.count(a)) << "unlogged write at " << a; }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFirstByte, StepBackLogging, ::testing::Range(0, 256),
                         [](const auto& info) { return "opcode_" + hex2(info.param); });

}  // namespace
}  // namespace zx
