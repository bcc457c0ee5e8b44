// The flag analyser's text, the FPU window's lines and the stack window's lines.
#include <gtest/gtest.h>

#include "cpu/hook_hub.h"
#include "tools/flag_analyzer.h"
#include "tools/fpu_view.h"
#include "tools/stack_view.h"

namespace zx::tools {
namespace {

// Flag i gets v[i], so the order of the arguments must follow the order of the Flag enumeration.
void setFlags(Machine& m, int cf, int zf, int sf, int of, int pf, int af, int iF, int df) {
  const int v[] = {cf, zf, sf, of, pf, af, iF, df};
  for (int i = 0; i < FLAG_COUNT; ++i) m.setFlag(static_cast<Flag>(i), v[i]);
}

// Splits on CR LF. A trailing CR LF gives an empty last element, and an empty string gives one
// empty element.
std::vector<std::string> splitCrLf(const std::string& s) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    const size_t e = s.find("\r\n", pos);
    out.push_back(s.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
    if (e == std::string::npos) return out;
    pos = e + 2;
  }
}

// After a reset only IF is set. The text is 15 lines with two blank separators and does not end in
// CR LF.
TEST(FlagAnalyzerTest, StateAfterReset) {
  Machine m;
  setFlags(m, 0, 0, 0, 0, 0, 0, 1, 0);
  const std::string text = AnalyzeFlags(m);
  const std::vector<std::string> expected = {
      "=== unsigned ===", "not below\t(CF=0)", "    above\t(CF=0 and ZF=0)", "",
      "=== signed ===", "not less\t(SF=OF)", "    greater\t(SF=OF and ZF=0)", "",
      "not equal\t(ZF=0)", "positive\t(SF=0)", "no overflow\t(OF=0)", "parity odd \t(PF=0)",
      "not aux carry\t(AF=0)", "hw-int enabled \t(IF=1)", "forward dir \t(DF=0)"};
  EXPECT_EQ(splitCrLf(text), expected);
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");
}

TEST(FlagAnalyzerTest, ComparisonOutcomes) {
  Machine m;
  struct Case {
    int cf, zf, sf, of;
    const char *below, *above, *less, *greater;
  } cases[] = {
      {1, 0, 0, 0, "    below\t(CF=1)", "not above\t(CF=1 or ZF=1)", "not less\t(SF=OF)", "    greater\t(SF=OF and ZF=0)"},
      {0, 1, 0, 0, "not below\t(CF=0)", "not above\t(CF=1 or ZF=1)", "not less\t(SF=OF)", "not greater\t(SF<>OF or ZF=1)"},
      {0, 0, 1, 0, "not below\t(CF=0)", "    above\t(CF=0 and ZF=0)", "    less\t(SF<>OF)", "not greater\t(SF<>OF or ZF=1)"},
      {0, 0, 1, 1, "not below\t(CF=0)", "    above\t(CF=0 and ZF=0)", "not less\t(SF=OF)", "    greater\t(SF=OF and ZF=0)"},
  };
  for (const Case& c : cases) {
    setFlags(m, c.cf, c.zf, c.sf, c.of, 1, 1, 0, 1);
    const auto lines = splitCrLf(AnalyzeFlags(m));
    EXPECT_EQ(lines[1], c.below);
    EXPECT_EQ(lines[2], c.above);
    EXPECT_EQ(lines[5], c.less);
    EXPECT_EQ(lines[6], c.greater);
    EXPECT_EQ(lines[11], "parity even\t(PF=1)");
    EXPECT_EQ(lines[14], "backward dir\t(DF=1)");
  }
}

TEST(FpuViewTest, GroupsHighestByteFirst) {
  Machine m;
  auto lines = fpuLines(m);
  EXPECT_EQ(lines[0], " control register:");
  std::string zeros14;
  for (int i = 0; i < 14; ++i) zeros14 += " 00";
  EXPECT_EQ(lines[1], zeros14 + "  ");
  EXPECT_EQ(lines[2], " FPU registers:");
  const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  std::copy(one, one + 10, m.FPU_STATE.begin() + 14 + 10 * 2);
  m.FPU_STATE[0] = 0x7F;
  m.FPU_STATE[1] = 0x03;
  lines = fpuLines(m);
  EXPECT_EQ(lines[5], " 3F FF 80 00 00 00 00 00 00 00 ");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 8), " 03 7F  ");
}

struct StackFixture : ::testing::Test {
  Machine m;
  StackView view;
};

TEST_F(StackFixture, NormalView) {
  m.SS = 0x0700;
  m.SP = 0x0100;
  m.MEMORY[0x7100] = 0x34;
  m.MEMORY[0x7101] = 0x12;
  view.setStackView(m);
  const auto& l = view.lines();
  ASSERT_EQ(l.size(), 51u);
  EXPECT_EQ(l[0], "0700:0132  0000");
  EXPECT_EQ(l[50], "0700:00CE  0000");
  EXPECT_EQ(l[25], "0700:0100  1234 <");
  EXPECT_EQ(view.selected(), 25);
  EXPECT_EQ(m.lStackShownFrom, 0x70CE);
  EXPECT_EQ(m.lStackShownUntil, 0x7132);
}

// The list stops at the segment's edges: with SP=0 only 0032h down to 0000h show, which is 26
// lines, and with SP=FFCDh, FFCDh + 32h = FFFFh still fits all 51.
TEST_F(StackFixture, EdgesOfTheSegment) {
  struct Case {
    uint16_t sp;
    size_t count;
    int spLine;
    const char* first;
  } cases[] = {{0x0000, 26, 25, "0000:0032  0000"}, {0x0001, 26, 25, "0000:0033  0000"},
               {0xFFFE, 26, 0, "0000:FFFE  0000 <"}, {0xFFFB, 27, 2, "0000:FFFE  0000"},
               {0xFFCD, 51, 25, "0000:FFFF  0000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sp);
    StackView v;
    m.SS = 0;
    m.SP = static_cast<int16_t>(c.sp);
    v.setStackView(m);
    EXPECT_EQ(v.lines().size(), c.count);
    EXPECT_EQ(v.spLine(), c.spLine);
    EXPECT_EQ(v.lines()[0], c.first);
    EXPECT_EQ(v.lines()[c.spLine].substr(v.lines()[c.spLine].size() - 2), " <");
  }
  // The word at FFFFh takes its high byte from SS x 16 + 10000h.
  m.SS = 0x0100;
  m.SP = static_cast<int16_t>(0xFFCD);
  m.MEMORY[0x1000 + 0xFFFF] = 0x11;
  m.MEMORY[0x1000 + 0x10000] = 0x22;
  StackView v;
  v.setStackView(m);
  // The low byte 11h is at 1000h + FFFFh and the high byte 22h at 1000h + 10000h, so the word
  // reads 2211.
  EXPECT_EQ(v.lines()[0], "0100:FFFF  2211");
}

TEST_F(StackFixture, OnlyChangedLinesAreRewritten) {
  m.SS = 0x0700;
  m.SP = 0x0100;
  EXPECT_EQ(view.setStackView(m).size(), 51u);
  EXPECT_TRUE(view.setStackView(m).empty());
  m.MEMORY[0x7104] = 0xAA;
  EXPECT_EQ(view.setStackView(m), std::vector<int>{23});
  m.SP = 0x00FE;  // every word moves one line down
  EXPECT_EQ(view.setStackView(m).size(), 51u);
}

TEST_F(StackFixture, EditedWordSelectionFallsBackToSpLine) {
  m.SS = 0x0700;
  m.SP = 0x0100;
  view.setStackView(m, uint16_t{0x0110});
  EXPECT_EQ(view.selected(), 17);
  view.setStackView(m);
  EXPECT_EQ(view.selected(), 25);
  view.setStackView(m, uint16_t{0x8000});  // no shown line has it
  EXPECT_EQ(view.selected(), 25);
  EXPECT_EQ(m.lStackShownUntil, 0x7132);
}

// Counts the calls that reach the stack window's hook.
struct StackHooks : MachineHooks {
  int calls = 0;
  void setStackView(Machine&) override { ++calls; }
};

// With the window marked loaded and showing 70CEh..7132h, a push writes inside that range and
// calls the hook once.
TEST_F(StackFixture, PushIntoTheShownRangeReachesTheView) {
  StackHooks hooks;
  m.setHooks(&hooks);
  m.SS = 0x0700;
  m.SP = 0x0100;
  m.bFRM_STACK_LOADED = true;
  view.setStackView(m);
  m.stackPUSH(0x55);
  EXPECT_EQ(hooks.calls, 1);
  m.mWRITE_BYTE(0x7200, 1);  // outside the shown range
  EXPECT_EQ(hooks.calls, 1);
}

}  // namespace
}  // namespace zx::tools
