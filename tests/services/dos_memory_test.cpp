// DOS memory blocks (INT 21h AH=48h, 49h, 4Ah) through the processor.
#include <gtest/gtest.h>

#include "services/dos_fixture.h"

namespace zx::test {
namespace {

using MemoryBlockTest = DosTest;

TEST_F(MemoryBlockTest, BlocksFollowTheCounter) {
  EXPECT_EQ(allocate(0x100), 0x3000);
  EXPECT_EQ(allocate(0x200), 0x3500);
  EXPECT_EQ(allocate(0x300), 0x3C00);
  EXPECT_EQ(allocate(0x10), 0x4600);
}

TEST_F(MemoryBlockTest, ALargeFirstBlockIsNotOverlapped) {
  EXPECT_EQ(allocate(0x2000), 0x3000);
  EXPECT_EQ(allocate(0x100), 0x5000);  // after the first block's end, not inside it
  EXPECT_EQ(allocate(0x100), 0x5600);
}

TEST_F(MemoryBlockTest, NoBlockReachesVideoMemory) {
  EXPECT_EQ(allocate(0x100), 0x3000);
  EXPECT_EQ(allocate(0x6000), 0x3500);  // 3500h + 6000h = 9500h: below A000h
  EXPECT_EQ(allocate(0x8000), -8);      // would start at 9500h + ...: refused
  EXPECT_EQ(allocate(0x10), -8);
}

TEST_F(MemoryBlockTest, FreedBlocksServeSmallRequestsOnce) {
  EXPECT_EQ(allocate(0x10), 0x3000);
  EXPECT_EQ(allocate(0x10), 0x3500);
  EXPECT_EQ(allocate(0x6000), 0x3A10);
  EXPECT_EQ(allocate(0x10), -8);  // the counter has passed 9000h
  free(0x3500);
  free(0x3500);   // a second free of the same block is forgotten
  free(0xB800);   // so is a segment that was never handed out
  EXPECT_EQ(allocate(0x600), -8);  // too large for a freed block
  EXPECT_EQ(allocate(0x100), 0x3500);
  EXPECT_EQ(allocate(0x100), -8);  // handed out only once
}

TEST_F(MemoryBlockTest, Resize) {
  run("mov ah, 4Ah\nmov bx, 500h\nint 21h\nhlt");
  EXPECT_FALSE(cf());
  run("mov ah, 4Ah\nmov bx, 501h\nint 21h\nhlt");
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 8);
  EXPECT_EQ(bx(), 0);
}

TEST_F(MemoryBlockTest, ResetStartsAgain) {
  EXPECT_EQ(allocate(0x100), 0x3000);
  s->dos.reset_DOS_MEMORY_BLOCKS();
  EXPECT_EQ(allocate(0x100), 0x3000);
}

}  // namespace
}  // namespace zx::test
