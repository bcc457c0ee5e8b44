// The limits of the services, each from both sides: the standard-device write up to the last
// byte of memory, the mouse position's rounding of halves, and the CS-relative DTA split up to
// offset FFFEh.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "services/dos_dta.h"
#include "services/dos_fixture.h"
#include "services/nasm_program.h"

namespace zx::test {
namespace {

// ---- INT 21h AH=40h to the screen: the bytes may reach 10FFF1h, not one further ----------------

struct OutputCase {
  const char* name;
  uint16_t count;  // CX, from FFFF:FFFF (linear 10FFEFh) on
  bool refused;
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class StandardOutputEnd : public ServicesProgramTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(StandardOutputEnd, TheLastByteOfMemoryIsTheLimit) {
  const OutputCase& c = GetParam();
  ASSERT_TRUE(load("mov ax, 0FFFFh\n mov ds, ax\n mov dx, 0FFFFh\n mov cx, " + std::to_string(c.count) +
                   "\n mov bx, 1\n mov ah, 40h\n int 21h\n push cs\n pop ds\n mov [result], ax\n int 20h\n"
                   "result dw 0DEADh"));
  for (int32_t a = 0x10FFEF; a <= LAST_BYTE_ADDRESS; ++a) m.MEMORY[a] = 'z';
  run();
  const std::vector<std::string> t = texts();
  const bool reported =
      std::find(t.begin(), t.end(), "DOS OUTPUT REDIRECTION - CX is out of memory") != t.end();
  EXPECT_EQ(reported, c.refused) << lastMessage();
  EXPECT_EQ(m.bERROR_REPORTED, c.refused);
  if (!c.refused) {
    EXPECT_EQ(ax(), c.count);
    EXPECT_EQ(m.MEMORY[0xB8000], 'z') << "shown on the screen";
  } else {
    EXPECT_NE(m.MEMORY[0xB8000], 'z') << "nothing is shown";
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, StandardOutputEnd,
                         ::testing::Values(OutputCase{"up_to_10FFF1h", 3, false},
                                           OutputCase{"one_byte_past_10FFF1h", 4, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- INT 33h AX=3: positions are rounded to the nearest unit, halves to the even one -------------

struct RoundCase {
  const char* name;
  float x, y;      // the picture position (mode 13h: CX = 2x, DX = y)
  uint16_t cx, dx;
};
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }

class MouseRounding : public ServicesProgramTest, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(MouseRounding, HalvesGoToTheEvenNeighbour) {
  const RoundCase& c = GetParam();
  ASSERT_TRUE(load("mov ax, 13h\n int 10h\n mov ax, 3\n int 33h\n int 20h"));
  s.mouse.fMOUSE_X = c.x;
  s.mouse.fMOUSE_Y = c.y;
  run();
  ASSERT_TRUE(m.bGRAPHICS_MODE);
  EXPECT_EQ(cx(), c.cx);
  EXPECT_EQ(dx(), c.dx);
}

INSTANTIATE_TEST_SUITE_P(
    Halves, MouseRounding,
    ::testing::Values(RoundCase{"0.5_to_0", 0.25f, 0.5f, 0, 0}, RoundCase{"1.5_to_2", 0.75f, 1.5f, 2, 2},
                      RoundCase{"2.5_to_2", 1.25f, 2.5f, 2, 2}, RoundCase{"3.5_to_4", 1.75f, 3.5f, 4, 4},
                      RoundCase{"2.6_to_3", 1.3f, 2.6f, 3, 3}, RoundCase{"2.4_to_2", 1.2f, 2.4f, 2, 2},
                      RoundCase{"minus_0.5_to_0", -0.25f, -0.5f, 0, 0},
                      RoundCase{"minus_1.5_to_minus_2", -0.75f, -1.5f, 0xFFFE, 0xFFFE}),
    [](const auto& i) {
      std::string n = i.param.name;
      for (char& ch : n)
        if (ch == '.') ch = '_';
      return n;
    });

// ---- INT 21h AH=2Fh: the DTA comes back CS-relative for offsets 1..FFFEh ---------------------------

TEST_F(DosTest, DtaSplitAroundOffsetFFFEh) {
  struct Case {
    const char* name;
    int32_t dta;
    uint16_t cs, es, bx;
  } cases[] = {
      {"offset 1 of CS", 0x7001, 0x0700, 0x0700, 0x0001},
      {"offset FFFEh of CS", 0x16FFE, 0x0700, 0x0700, 0xFFFE},
      {"offset FFFFh of CS: paragraph form", 0x16FFF, 0x0700, 0x16FF, 0x000F},
      {"below CS: paragraph form", 0x6FFF, 0x0700, 0x06FF, 0x000F},
      {"CS 0, offset FFFEh", 0xFFFE, 0x0000, 0x0000, 0xFFFE},
      {"CS 0, offset FFFFh", 0xFFFF, 0x0000, 0x0FFF, 0x000F},
      {"CS F000h, offset FFFEh (CS unsigned)", 0xFFFFE, 0xF000, 0xF000, 0xFFFE},
      {"CS F000h, offset FFFFh", 0xFFFFF, 0xF000, 0xFFFF, 0x000F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s->dos.lDTA_ADDRESS = c.dta;
    get_DTA_Address(*s, static_cast<int16_t>(c.cs));
    EXPECT_EQ(static_cast<uint16_t>(m.ES), c.es);
    EXPECT_EQ(bx(), c.bx);
  }
}

}  // namespace
}  // namespace zx::test
