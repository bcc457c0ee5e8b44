// Step back over a DOS call whose copy of the DOS tables could not be made (the host had no
// memory for it): the undo says that those tables stay as they are, instead of saying nothing.
//
// The copy's failure is made by this test program's own allocator: while armed, it refuses every
// allocation from a given size on, as a host out of memory would. It is a program of its own, so
// that no other test runs on the replaced allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "emulator/emulator_fixture.h"

namespace {
std::atomic<std::size_t> g_refuseFrom{0};  // 0: every allocation is served

void* allocate(std::size_t n) {
  const std::size_t limit = g_refuseFrom.load(std::memory_order_relaxed);
  if (limit != 0 && n >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zx::test {
namespace {

// Refuses allocations of `bytes` or more while it lives.
struct RefuseLargeAllocations {
  explicit RefuseLargeAllocations(std::size_t bytes) { g_refuseFrom = bytes; }
  ~RefuseLargeAllocations() { g_refuseFrom = 0; }
};

class DosStateLost : public ::testing::Test, public EmulatorRig {
 protected:
  DosStateLost() { emu->start_emulator(); }
  void step() {
    emu->record_STEP();
    doStep(m);
    if (!m.bSTOP_EVERYTHING) emu->commit_STEP();
  }
};

TEST_F(DosStateLost, TheUndoSaysTheTablesStay) {
  // Set the DTA (AH=1Ah), a call that changes the DOS tables.
  ASSERT_TRUE(loadComSource("mov dx, 1234h\nmov ah, 1Ah\nint 21h\nhlt"));
  // Many memory blocks: copying the tables needs one large allocation.
  s.dos.blocks.assign(100000, DosMemoryBlock{0x2000, 1});
  const int32_t dtaBefore = s.dos.lDTA_ADDRESS;
  int steps = 0;
  {
    const RefuseLargeAllocations outOfMemory(256 * 1024);
    while (s.dos.lDTA_ADDRESS == dtaBefore && steps < 20) {
      step();
      ++steps;
    }
  }
  ASSERT_EQ(s.dos.lDTA_ADDRESS, 0x7000 + 0x1234) << "the program set the DTA";
  messages.entries.clear();
  for (int i = 0; i < steps; ++i) emu->DO_STEP_BACK();
  EXPECT_EQ(s.dos.lDTA_ADDRESS, 0x7000 + 0x1234) << "nothing was kept to restore";
  EXPECT_EQ(texts(), std::vector<std::string>{
                         "note: \r\nthe DOS tables (current drive and folders, DTA, memory blocks) from before this\r\n"
                         "instruction could not be kept: they are not restored."});

  // With memory to spare, the same run is undone whole and silently.
  ASSERT_TRUE(loadComSource("mov dx, 1234h\nmov ah, 1Ah\nint 21h\nhlt"));
  const int32_t dtaAfterLoad = s.dos.lDTA_ADDRESS;
  steps = 0;
  while (s.dos.lDTA_ADDRESS == dtaAfterLoad && steps < 20) {
    step();
    ++steps;
  }
  messages.entries.clear();
  for (int i = 0; i < steps; ++i) emu->DO_STEP_BACK();
  EXPECT_EQ(s.dos.lDTA_ADDRESS, dtaAfterLoad);
  EXPECT_EQ(texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zx::test
