// Machine set-up: the generated vector table and BIOS image, custom memory maps, floppies, reset.
#include <gtest/gtest.h>

#include "emulator_fixture.h"

namespace zx::test {
namespace {

TEST(MachineFiles, EveryVectorLeadsToItsOwnTrapAndIret) {
  EmulatorRig r;
  r.emu->start_emulator();
  for (int n = 0; n < 256; ++n) {
    // Each vector is offset then segment, so its stub is at segment × 16 + offset.
    const int32_t stub = r.wordAt(n * 4 + 2) * 16 + r.wordAt(n * 4);
    ASSERT_GE(stub, 0xF4000) << "vector " << n;
    // Each stub is two FFh bytes, then INT n (CDh n), then IRET (CFh).
    EXPECT_EQ(r.at(stub), 0xFF) << "vector " << n;
    EXPECT_EQ(r.at(stub + 1), 0xFF) << "vector " << n;
    EXPECT_EQ(r.at(stub + 2), 0xCD) << "vector " << n;
    EXPECT_EQ(r.at(stub + 3), n) << "vector " << n;
    EXPECT_EQ(r.at(stub + 4), 0xCF) << "vector " << n;
  }
  // The BIOS data cells that INT 11h, INT 12h and the screen read.
  EXPECT_EQ(r.wordAt(0x413), 640);
  EXPECT_EQ(r.at(0x410) & 0x30, 0x20);  // 80 x 25 colour
  EXPECT_EQ(r.wordAt(0x44A), 80);
  EXPECT_EQ(r.at(0x484), 24);
  // start_emulator creates FLOPPY_0 as a 1.44 MB image.
  EXPECT_EQ(std::filesystem::file_size(r.dir / "FLOPPY_0"), 1474560u);
}

TEST(MachineFiles, AnInterruptRunsItsServiceAndReturns) {
  EmulatorRig r;
  r.emu->start_emulator();
  // INT 12h at 0700:0100, then HLT.
  const uint8_t code[] = {0xCD, 0x12, 0xF4};
  for (int i = 0; i < 3; ++i) r.m.MEMORY[0x7100 + i] = code[i];
  r.m.CS = r.m.SS = 0x700;
  r.m.IP = 0x100;
  r.m.SP = static_cast<int16_t>(0xFFFE);
  for (int i = 0; i < 3; ++i) doStep(r.m);  // INT, trap, IRET
  EXPECT_EQ(r.u(r.m.CS), 0x700);
  // 102h is the next instruction after the two-byte INT 12h, and AX holds the 640 that INT 12h
  // reads from 413h.
  EXPECT_EQ(r.u(r.m.IP), 0x102);
  EXPECT_EQ(r.u(r.m.get_AX()), 640);
}

TEST(MachineSetup, TwoFloppiesAreCountedIntoTheEquipmentByte) {
  EmulatorRig r;
  r.writeFile("FLOPPY_1", {0});
  r.emu->start_emulator();
  EXPECT_EQ(r.emu->byteFLOPPY_COUNT, 2);
  // Bits 6-7 of the equipment byte hold the floppy count minus one: 1 for two drives. The low bits
  // stay 23h.
  EXPECT_EQ(r.at(0x410) >> 6, 1);
  EXPECT_EQ(r.at(0x410) & 0x3F, 0x23);
  // No program is loaded yet, so the machine starts terminated.
  EXPECT_TRUE(r.m.bTERMINATED);
  EXPECT_FALSE(r.emu->bCUSTOM_MEMORY_MAP_LOADED);
}

TEST(MachineSetup, CountingStopsAtTheFirstGap) {
  EmulatorRig r;
  // FLOPPY_2 without FLOPPY_1 is not counted, because counting stops at the first missing number.
  r.writeFile("FLOPPY_2", {0});
  r.emu->start_emulator();
  EXPECT_EQ(r.emu->byteFLOPPY_COUNT, 1);
  EXPECT_EQ(r.at(0x410) >> 6, 0);
}

TEST(MachineSetup, NoFloppyLeavesTheEquipmentByteAndSaysSo) {
  EmulatorRig r;
  std::filesystem::remove(r.dir / "FLOPPY_0");
  r.emu->start_emulator();
  EXPECT_EQ(r.emu->byteFLOPPY_COUNT, 0);
  // With no drive, bits 6-7 stay 0 and the byte keeps 23h.
  EXPECT_EQ(r.at(0x410), 0x23);
  EXPECT_EQ(r.texts().back(), "cannot find FLOPPY_0 file!");
}

TEST(MachineSetup, MissingImagesAreReported) {
  EmulatorRig r(false);
  r.emu->start_emulator();
  ASSERT_FALSE(r.texts().empty());
  // The first text reports that INT_VECT is not found, and the vector table stays zero.
  EXPECT_EQ(r.texts().front(), "file not found: " + r.path("INT_VECT"));
  EXPECT_EQ(r.at(0), 0);
}

// The map's lines end in CR LF, LF or a lone CR: each is read as a line.
class CustomMemoryMapLineEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(CustomMemoryMapLineEnds, EntriesLoadInsteadOfTheImages) {
  const std::string end = GetParam();
  EmulatorRig r;
  r.writeFile("mybios.bin", {1, 2, 3});
  r.writeFile("screen.bin", {'A', 0x1F});
  // Lines starting with ";", even after spaces, are skipped, so skipped.bin is never read. Spaces
  // around "-" are optional.
  r.dir.write("custom_memory_map.inf", "; my machine" + end + "  ;F400:0000 - skipped.bin" + end +
                                           "F400:0000 - mybios.bin" + end + "B800:0000-screen.bin" + end);
  r.emu->start_emulator();
  EXPECT_TRUE(r.emu->bCUSTOM_MEMORY_MAP_LOADED);
  EXPECT_EQ(r.at(0xF4000), 1);
  EXPECT_EQ(r.at(0xF4002), 3);
  EXPECT_EQ(r.at(0xB8000), 'A');
  EXPECT_EQ(r.at(0xB8001), 0x1F);
  EXPECT_EQ(r.at(0), 0) << "the vector table is not loaded with a custom map";
}

INSTANTIATE_TEST_SUITE_P(Ends, CustomMemoryMapLineEnds, ::testing::Values("\r\n", "\n", "\r"),
                         [](const auto& info) {
                           const std::string end = info.param;
                           return end == "\r\n" ? std::string("crlf") : end == "\n" ? "lf" : "lone_cr";
                         });

TEST(CustomMemoryMap, NoSysInfoLeavesTheEquipmentByteAlone) {
  EmulatorRig r;
  r.m.MEMORY[0x410] = 0x55;
  r.writeFile("FLOPPY_1", {0});
  // no_sys_info sets the flag in both emu and d, and the equipment byte keeps 55h even though
  // there is a second floppy.
  r.dir.write("custom_memory_map.inf", "; nothing to load\nno_sys_info\n");
  r.emu->start_emulator();
  EXPECT_TRUE(r.emu->bNO_SYS_INFO);
  EXPECT_TRUE(r.d.bNO_SYS_INFO);
  EXPECT_EQ(r.at(0x410), 0x55);
  EXPECT_EQ(r.texts().back(), "custom memory map is loaded successfully.");
}

TEST(CustomMemoryMap, ABadAddressFallsBackToTheImages) {
  EmulatorRig r;
  r.writeFile("a.bin", {7});
  // 0600:0000 is loaded first. The five-digit segment on the next line is the fault, so the map is
  // dropped and the images are loaded.
  r.dir.write("custom_memory_map.inf", "0600:0000 - a.bin\n10000:0000 - a.bin\n");
  r.emu->start_emulator();
  EXPECT_FALSE(r.emu->bCUSTOM_MEMORY_MAP_LOADED);
  EXPECT_EQ(r.at(0x6000), 7) << "entries before the fault stay";
  EXPECT_EQ(r.at(0xF4000), 0xFF) << "the images are loaded instead";
}

TEST(CustomMemoryMap, AFileReachingPastMemoryStopsAtItsEnd) {
  EmulatorRig r;
  r.writeFile("big.bin", std::vector<uint8_t>(100, 0xAA));
  // FFFF:FFC0 is linear FFFF0h + FFC0h = 10FFB0h. The 100 bytes are copied up to the last byte of
  // memory, with one "end of memory" note and no error.
  r.dir.write("custom_memory_map.inf", "FFFF:FFC0 - big.bin\n");
  r.emu->start_emulator();
  EXPECT_EQ(r.at(LAST_BYTE_ADDRESS), 0xAA);
  int endMessages = 0;
  for (const auto& t : r.texts()) endMessages += t.find("end of memory") != std::string::npos;
  EXPECT_EQ(endMessages, 1);
  EXPECT_FALSE(r.m.bERROR_REPORTED);
}

TEST(Reset, ResetClearsMemoryAndReloadsTheProgram) {
  EmulatorRig r;
  r.emu->start_emulator();
  r.writeFile("p.com", {0x90, 0xF4});
  r.emu->loadFILEtoEMULATE(r.path("p.com"));
  r.m.MEMORY[0x20000] = 0x77;
  r.m.MEMORY[0x7100] = 0xCC;
  r.m.IP = 0x105;
  r.d.iKB_BUFFER_COUNT = 3;
  // Reset clears memory, reloads the images and the last program, resets IP to 100h and empties
  // the keyboard buffer.
  r.emu->cmdReset_Click();
  EXPECT_EQ(r.at(0x20000), 0);
  EXPECT_EQ(r.at(0x7100), 0x90);
  EXPECT_EQ(r.u(r.m.IP), 0x100);
  EXPECT_EQ(r.at(0xF4000), 0xFF);
  EXPECT_EQ(r.d.iKB_BUFFER_COUNT, 0);
  EXPECT_FALSE(r.m.bTERMINATED);
}

}  // namespace
}  // namespace zx::test
