// Virtual floppy sector I/O (INT 13h AH=00h, 02h, 03h) through the processor.
#include <gtest/gtest.h>

#include "services/dos_fixture.h"
#include "services/floppy.h"

namespace zx::test {
namespace {

class FloppyTest : public DosTest {
 protected:
  // A full image whose sector k holds bytes (k + i) & FFh.
  void makeImage(int drive, int sectors = 2880) {
    std::string bytes(sectors * 512, '\0');
    for (int k = 0; k < sectors; ++k)
      for (int i = 0; i < 512; ++i) bytes[k * 512 + i] = static_cast<char>((k + i) & 0xFF);
    write("FLOPPY_" + std::to_string(drive), bytes);
  }
  // INT 13h with AX, CX, DX and ES:BX = 2000:0000 (linear 20000h).
  void int13(uint16_t ax, uint16_t cx, uint16_t dx) {
    run("mov ax, 2000h\nmov es, ax\nxor bx, bx\nmov ax, " + std::to_string(ax) + "\nmov cx, " +
        std::to_string(cx) + "\nmov dx, " + std::to_string(dx) + "\nint 13h\nhlt");
  }
  bool sectorAt(int32_t address, int k) const {
    for (int i = 0; i < 512; ++i)
      if (m.MEMORY[address + i] != static_cast<uint8_t>((k + i) & 0xFF)) return false;
    return true;
  }
};

TEST_F(FloppyTest, ResetSucceeds) {
  int13(0x0000, 0, 0);
  EXPECT_FALSE(cf());
}

TEST_F(FloppyTest, ReadsSectorsAcrossTheHead) {
  makeImage(0);
  int13(0x0201, 0x0001, 0x0000);  // cylinder 0, sector 1, head 0, drive 0, one sector
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 0x0001);
  EXPECT_TRUE(sectorAt(0x20000, 0));

  int13(0x0202, 0x0012, 0x0000);  // sector 18 of head 0, then sector 1 of head 1
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 0x0002);
  EXPECT_TRUE(sectorAt(0x20000, 17));
  EXPECT_TRUE(sectorAt(0x20200, 18));
}

TEST_F(FloppyTest, ReadFailures) {
  makeImage(1, 4);
  for (int i = 0; i < 4 * 512; ++i) m.MEMORY[0x20000 + i] = 0xEE;
  struct Case {
    const char* name;
    uint16_t ax, cx, dx;
  } cases[] = {{"sector 0", 0x0201, 0x0000, 0x0001},
               {"past the end of a short image", 0x0201, 0x0005, 0x0001},
               {"no image for drive 80h", 0x0201, 0x0001, 0x0080}};
  for (const auto& c : cases) {
    int13(c.ax, c.cx, c.dx);
    EXPECT_TRUE(cf()) << c.name;
    EXPECT_EQ(ax(), 0x0200) << c.name;  // AL = 0, AH unchanged
    EXPECT_EQ(m.MEMORY[0x20000], 0xEE) << c.name;
  }
  // Two sectors from sector 4 of a four-sector image: the first arrives, then CF = 1.
  int13(0x0202, 0x0004, 0x0001);
  EXPECT_TRUE(cf());
  EXPECT_EQ(m.AL, 0);
  EXPECT_TRUE(sectorAt(0x20000, 3));
  EXPECT_EQ(m.MEMORY[0x20200], 0xEE);  // not stale bytes of the sector before
}

TEST_F(FloppyTest, WritesTheLastSectorAndLengthensShortImages) {
  makeImage(0);
  for (int i = 0; i < 512; ++i) m.MEMORY[0x20000 + i] = 0xA5;
  int13(0x0301, 0x4F12, 0x0100);  // cylinder 79, sector 18, head 1
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 0x0001);
  const std::string image = read("FLOPPY_0");
  ASSERT_EQ(image.size(), 1474560u);
  EXPECT_EQ(image.substr(image.size() - 512), std::string(512, '\xA5'));
  EXPECT_EQ(static_cast<uint8_t>(image[image.size() - 513]), static_cast<uint8_t>((2878 + 511) & 0xFF));

  write("FLOPPY_2", "");
  int13(0x0301, 0x0003, 0x0002);  // sector index 2 of an empty image
  EXPECT_FALSE(cf());
  const std::string grown = read("FLOPPY_2");
  ASSERT_EQ(grown.size(), 3u * 512);
  EXPECT_EQ(grown.substr(0, 1024), std::string(1024, '\0'));

  int13(0x0301, 0x0001, 0x0003);  // no FLOPPY_3: nothing is created
  EXPECT_TRUE(cf());
  EXPECT_EQ(m.AL, 0);
  EXPECT_FALSE(exists("FLOPPY_3"));
}

// The transfer's own result is the carry it leaves for the IRET: a caller outside an
// interrupt (the floppy writer) reads it from the return value.
TEST_F(FloppyTest, TheResultIsTheCarryLeftForTheIret) {
  makeImage(0, 4);
  struct Case {
    const char* name;
    bool write;
    uint8_t count, sector, drive;
    bool ok;
  } cases[] = {
      {"read of the last sector", false, 1, 4, 0, true},
      {"read past the end", false, 2, 4, 0, false},
      {"read of sector 0", false, 1, 0, 0, false},
      {"write of one sector", true, 1, 2, 0, true},
      {"write to a missing image", true, 1, 1, 3, false},
      {"write of sector 0", true, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m.bSET_CF_ON_IRET = m.bCLEAR_CF_ON_IRET = false;
    int32_t address = 0x20000;
    const bool ok = c.write ? write_sectors(*s, c.count, 0, c.sector, 0, c.drive, address)
                            : read_sectors(*s, c.count, 0, c.sector, 0, c.drive, address);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(m.bSET_CF_ON_IRET, !c.ok);
    EXPECT_EQ(m.bCLEAR_CF_ON_IRET, c.ok);
  }
}

TEST_F(FloppyTest, CountZeroMovesNothing) {
  makeImage(0);
  int13(0x0200, 0x0001, 0x0000);
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 0);
}

TEST_F(FloppyTest, OtherFunctionsAreRefused) {
  int13(0x0800, 0, 0);
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], "INT 13h, AH=08h   - not supported yet.\r\nrefer to the list of supported interrupts");
  EXPECT_TRUE(m.bERROR_REPORTED);
}

}  // namespace
}  // namespace zx::test
