// The long forms of the conditional jumps and loops, run on our own processor:
// for CX in {0, 1, 2} and both values of the tested flag they take the same
// branch as the short form, leave CX as it does and touch no flag.
#include <gtest/gtest.h>

#include "asm_fixture.h"
#include "assembler/tables.h"
#include "cpu/executor.h"
#include "cpu/machine.h"

namespace zx {
namespace {

// Result of one run: whether the target was reached, CX after it, and the flags. The step count is
// kept for the caller's check, but equality ignores it, so a long form that takes more steps still
// compares equal to the short form.
struct Outcome {
  bool taken = false;
  std::uint16_t cx = 0;
  std::string flags;
  int steps = 0;
  bool operator==(const Outcome& o) const { return taken == o.taken && cx == o.cx && flags == o.flags; }
};

// Picks the flag whose value decides the branch: CF, SF, OF or PF for the mnemonics listed, and ZF
// for every other one, including the loops and JCXZ.
Flag tested_flag(std::string_view m) {
  for (std::string_view z : {"JB", "JC", "JNAE", "JAE", "JNB", "JNC"})
    if (m == z) return CF;
  for (std::string_view z : {"JL", "JNGE", "JGE", "JNL", "JS", "JNS"})
    if (m == z) return SF;
  if (m == "JO" || m == "JNO") return OF;
  for (std::string_view z : {"JP", "JPE", "JNP", "JPO"})
    if (m == z) return PF;
  return ZF;
}

// Prints the six flags as one digit each, in the order CF ZF SF OF PF AF; run compares this text
// before and after stepping.
std::string flag_text(const Machine& m) {
  std::string f;
  for (Flag fl : {CF, ZF, SF, OF, PF, AF}) f += static_cast<char>('0' + m.getFlag(fl));
  return f;
}

// Assembled bytes, with the offsets of the fall-through label and of the target.
struct Program {
  std::vector<std::uint8_t> code;
  std::uint16_t after = 0, target = 0;
};

// "<mnemonic> target" with the target at offset `at` (only the branch is executed).
Program assemble(const std::string& mnemonic, int at) {
  Assembler a;
  // The branch comes first and "after" follows it, so "after" is the branch's length. ORG then
  // places the target at `at`: 10 is within short reach and 300 is beyond it, which forces the
  // long form.
  const int passes = a.assemble_lines({mnemonic + " target", "after: NOP", "ORG " + std::to_string(at), "target: NOP"});
  EXPECT_GT(passes, 0);
  EXPECT_TRUE(a.report.lstErr.empty()) << mnemonic;
  const auto off = [&](const char* n) {
    return static_cast<std::uint16_t>(a.primary_symbol_table.row(a.primary_symbol_table.find(n)).offset);
  };
  return {a.output(), off("AFTER"), off("TARGET")};
}

// One machine is created and reset once, then shared by every run. It is never freed, and run sets
// again each register and flag it relies on.
Machine& machine() {
  static Machine* m = [] {
    auto* mm = new Machine;
    Reset_CPU_State(*mm);
    return mm;
  }();
  return *m;
}

Outcome run(const Program& p, int cx, Flag flag, int value) {
  Machine& m = machine();
  m.CS = 0x1000;
  m.IP = 0;
  m.SS = 0x2000;
  m.SP = 0x100;
  m.DS = 0x3000;
  // Copies the program to CS:0, over whatever an earlier run left there.
  for (std::size_t i = 0; i < p.code.size(); ++i)
    m.MEMORY[static_cast<std::size_t>(Machine::linear(m.CS, 0)) + i] = p.code[i];
  m.set_CX(static_cast<std::int16_t>(cx));
  for (Flag f : {CF, ZF, SF, OF, PF, AF}) m.setFlag(f, 0);
  m.setFlag(SF, 1);  // SF != OF by default, so the signed conditions differ from the plain ones
  m.setFlag(flag, value);
  const std::string before = flag_text(m);
  Outcome o;
  // The first time IP reaches "after" or the target ends the run. A long form takes more than one
  // step, and five steps bound a form that reaches neither place.
  while (o.steps < 5) {
    doStep(m);
    ++o.steps;
    const auto ip = static_cast<std::uint16_t>(m.IP);
    if (ip == p.after || ip == p.target) {
      o.taken = ip == p.target;
      break;
    }
  }
  o.cx = static_cast<std::uint16_t>(m.get_CX());
  // The six flags are compared as text, so any flag the long form alters shows up in the message.
  o.flags = flag_text(m) == before ? "unchanged" : "changed to " + flag_text(m);
  return o;
}

class LongForm : public ::testing::TestWithParam<JccEntry> {};

TEST_P(LongForm, SameBranchAsTheShortForm) {
  const std::string mn(GetParam().mnemonic);
  const Flag flag = tested_flag(mn);
  const Program near = assemble(mn, 10), far = assemble(mn, 300);
  // A near program whose "after" is at 2 confirms the branch was built as the two-byte short form.
  // The far program's larger offset confirms the long form.
  EXPECT_EQ(near.after, 2u);
  EXPECT_GT(far.after, 2u);
  for (int cx : {0, 1, 2})
    for (int v : {0, 1}) {
      const Outcome s = run(near, cx, flag, v);
      const Outcome l = run(far, cx, flag, v);
      EXPECT_LT(l.steps, 5) << "the long form reached neither place";
      EXPECT_EQ(s.taken, l.taken) << mn << " CX=" << cx << " flag=" << v;
      EXPECT_EQ(s.cx, l.cx) << mn << " CX=" << cx << " flag=" << v;
      EXPECT_EQ(l.flags, "unchanged") << mn << " CX=" << cx << " flag=" << v;
      EXPECT_EQ(s.flags, "unchanged");
    }
}

TEST(LongForm, LoopSemanticsHold) {
  const Program loop = assemble("LOOP", 300), jcxz = assemble("JCXZ", 300);
  const Program loope = assemble("LOOPE", 300), loopne = assemble("LOOPNE", 300);
  EXPECT_FALSE(run(loop, 1, ZF, 0).taken) << "CX 1 -> 0 falls through";
  EXPECT_TRUE(run(loop, 2, ZF, 0).taken);
  // With CX 0, LOOP decrements it to FFFFh, which is not zero, so the branch is taken.
  EXPECT_TRUE(run(loop, 0, ZF, 0).taken) << "CX 0 -> FFFFh loops";
  EXPECT_EQ(run(loop, 0, ZF, 0).cx, 0xFFFF);
  EXPECT_TRUE(run(jcxz, 0, ZF, 0).taken);
  EXPECT_FALSE(run(jcxz, 1, ZF, 1).taken);
  EXPECT_TRUE(run(loope, 2, ZF, 1).taken);
  EXPECT_FALSE(run(loope, 2, ZF, 0).taken);
  EXPECT_TRUE(run(loopne, 2, ZF, 0).taken);
}

// Each case is named by its mnemonic, taken from the jump table.
INSTANTIATE_TEST_SUITE_P(AllConditions, LongForm, ::testing::ValuesIn(jcc_table()),
                         [](const ::testing::TestParamInfo<JccEntry>& info) {
                           return std::string(info.param.mnemonic);
                         });

}  // namespace
}  // namespace zx
