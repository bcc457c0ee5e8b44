// The loaders' and the set-up's limits, each from both sides: the floppies counted (four at
// most, no gap), the .bin load area 500h..9FFFFh, CX after a .com load, and the MZ relocation
// that must lie inside memory.
#include <gtest/gtest.h>

#include <ostream>

#include "emulator_fixture.h"

namespace zx::test {
namespace {

// ---- floppies FLOPPY_0..FLOPPY_3 without a gap -------------------------------------------------------

struct FloppyCase {
  const char* name;
  std::vector<int> images;  // FLOPPY_n present
  int count;
};
// gtest calls PrintTo to show a failing parameter by its name instead of its raw bytes.
void PrintTo(const FloppyCase& c, std::ostream* os) { *os << c.name; }

class FloppyCount : public ::testing::TestWithParam<FloppyCase> {};

TEST_P(FloppyCount, CountsAtMostFourWithoutAGap) {
  EmulatorRig r;
  // The rig copies FLOPPY_0 from the build, so it is removed first and each case decides every
  // image itself.
  std::filesystem::remove(r.dir / "FLOPPY_0");
  for (int n : GetParam().images) r.writeFile("FLOPPY_" + std::to_string(n), {0});
  r.emu->start_emulator();
  const int count = GetParam().count;
  EXPECT_EQ(r.emu->byteFLOPPY_COUNT, count);
  if (count > 0) {
    // The byte at 0410h holds the count minus one in its top two bits, so four floppies read as 3;
    // with no floppy that byte is not checked.
    EXPECT_EQ(r.at(0x410) >> 6, count - 1);
  }
}

// A gap ends the count: FLOPPY_1 alone gives 0, FLOPPY_0 with FLOPPY_2 gives 1, and a fifth image
// is not counted past four.
INSTANTIATE_TEST_SUITE_P(
    Images, FloppyCount,
    ::testing::Values(FloppyCase{"none", {}, 0}, FloppyCase{"only_FLOPPY_1", {1}, 0},
                      FloppyCase{"FLOPPY_0", {0}, 1}, FloppyCase{"FLOPPY_0_and_2", {0, 2}, 1},
                      FloppyCase{"FLOPPY_0_to_3", {0, 1, 2, 3}, 4},
                      FloppyCase{"FLOPPY_0_to_4", {0, 1, 2, 3, 4}, 4}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- the .bin load area ---------------------------------------------------------------------------------

struct AreaCase {
  const char* name;
  uint16_t segment, offset;  // from the side file
  bool moved;                // loaded at 0100:0000 instead, after the message
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class BinLoadArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(BinLoadArea, OnlyFrom500hBelowA0000h) {
  const AreaCase& c = GetParam();
  EmulatorRig r;
  r.emu->start_emulator();
  r.writeFile("img.bin", {0x42});
  char binf[32];
  // The side file gives the load segment and offset, each as four hex digits on its own line.
  std::snprintf(binf, sizeof binf, "%04X\n%04X\n", c.segment, c.offset);
  r.dir.write("img.binf", binf);
  // Prompts from start-up are dropped, so only the load's own message is looked at.
  r.prompts.asked.clear();
  r.emu->loadFILEtoEMULATE(r.path("img.bin"));
  // rfind from position 0 is a starts-with test on the last prompt.
  const bool said = !r.prompts.asked.empty() &&
                    r.prompts.asked.back().rfind("message: can not load in this memory area!", 0) == 0;
  EXPECT_EQ(said, c.moved);
  if (c.moved) {
    EXPECT_EQ(r.at(0x1000), 0x42);
    EXPECT_EQ(r.u(r.m.CS), 0x0100);
    EXPECT_EQ(r.u(r.m.IP), 0);
  } else {
    EXPECT_EQ(r.at(c.segment * 16 + c.offset), 0x42);
    EXPECT_EQ(r.u(r.m.CS), c.segment);
    EXPECT_EQ(r.u(r.m.IP), c.offset);
  }
}

// Linear ends: 0000:04FF is 4FFh, one below the area; 9000:FFFF is 9FFFFh, its last byte;
// 9001:FFF0 is 90010h + FFF0h = A0000h, refused though its segment alone lies below A000h.
INSTANTIATE_TEST_SUITE_P(
    Area, BinLoadArea,
    ::testing::Values(AreaCase{"at_4FFh", 0x0000, 0x04FF, true}, AreaCase{"at_500h", 0x0050, 0x0000, false},
                      AreaCase{"at_9FFFFh", 0x9000, 0xFFFF, false}, AreaCase{"at_A0000h", 0xA000, 0x0000, true},
                      AreaCase{"at_A0000h_by_offset", 0x9001, 0xFFF0, true}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- CX after a .com load: the length's low 16 bits, 0 from 98,304 bytes on ---------------------------

struct CxCase {
  const char* name;
  size_t length;
  uint16_t cx;
};
void PrintTo(const CxCase& c, std::ostream* os) { *os << c.name; }

class ComLength : public ::testing::TestWithParam<CxCase> {};

TEST_P(ComLength, CxHoldsTheLengthAsASigned16BitValue) {
  EmulatorRig r;
  r.emu->start_emulator();
  r.writeFile("prog.com", std::vector<uint8_t>(GetParam().length, 0x90));
  r.emu->loadFILEtoEMULATE(r.path("prog.com"));
  EXPECT_EQ(r.u(r.m.get_CX()), GetParam().cx);
  EXPECT_EQ(r.u(r.m.CS), 0x0700);
}

// CX keeps the length's low 16 bits: 10001h gives 1, and 98303 is 17FFFh, so CX is 7FFFh.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ComLength,
    ::testing::Values(CxCase{"1_byte", 1, 1}, CxCase{"7FFFh_bytes", 0x7FFF, 0x7FFF}, CxCase{"8000h_bytes", 0x8000, 0x8000},
                      CxCase{"FFFFh_bytes", 0xFFFF, 0xFFFF}, CxCase{"10000h_bytes", 0x10000, 0},
                      CxCase{"10001h_bytes", 0x10001, 1}, CxCase{"98303_bytes", 98303, 0x7FFF},
                      CxCase{"98304_bytes", 98304, 0}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- MZ relocations: the word must lie whole inside memory ---------------------------------------------

// Header of 2 paragraphs, one relocation at segment:offset, entry 0000:0000, an image of 4 bytes.
std::vector<uint8_t> mzWithRelocation(uint16_t segment, uint16_t offset) {
  // The 32 bytes are the 2 paragraphs put at 08h; 06h holds the relocation count, 10h the initial
  // SP, 18h where the relocation table starts, and 1Ch and 1Eh its one offset and segment.
  std::vector<uint8_t> f(32, 0);
  auto put = [&](size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  f[0] = 'M';
  f[1] = 'Z';
  put(0x06, 1);
  put(0x08, 2);
  put(0x10, 0x0100);
  put(0x18, 0x1C);
  put(0x1C, offset);
  put(0x1E, segment);
  for (uint8_t b : {0x90, 0x90, 0x90, 0xF4}) f.push_back(b);
  return f;
}

struct RelocCase {
  const char* name;
  uint16_t segment, offset;  // (0710h + segment) x 16 + offset
  bool loads;
};
void PrintTo(const RelocCase& c, std::ostream* os) { *os << c.name; }

class MzRelocationEnd : public ::testing::TestWithParam<RelocCase> {};

TEST_P(MzRelocationEnd, TheWordEndsAtTheLastByteAtMost) {
  const RelocCase& c = GetParam();
  EmulatorRig r;
  r.emu->start_emulator();
  r.writeFile("prog.exe", mzWithRelocation(c.segment, c.offset));
  r.emu->loadFILEtoEMULATE(r.path("prog.exe"));
  // For word_at_10FFF0h: (0710h + FFFFh) x 16 + 8F00h = 1070F0h + 8F00h = 10FFF0h; a word there
  // loads and one at 10FFF1h is refused, so 10FFF1h is the last byte a relocated word may reach.
  const int32_t target = (0x0710 + c.segment) * 16 + c.offset;
  const bool refused = !r.texts().empty() && r.texts().back().rfind("executable load error:", 0) == 0;
  EXPECT_EQ(refused, !c.loads);
  // A refused program leaves no opened executable name behind.
  EXPECT_EQ(r.emu->sOpenedExecutable.empty(), !c.loads);
  if (c.loads) {
    EXPECT_EQ(r.wordAt(target), 0x0710) << "the load segment added";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, MzRelocationEnd,
    ::testing::Values(RelocCase{"word_at_10FFF0h", 0xFFFF, 0x8F00, true},
                      RelocCase{"word_at_10FFF1h", 0xFFFF, 0x8F01, false},
                      RelocCase{"word_at_10FFEFh", 0xFFFF, 0x8EFF, true}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zx::test
