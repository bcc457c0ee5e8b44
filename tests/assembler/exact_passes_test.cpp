// The passes take every jump's length from the table of the pass before and
// nothing else; the speed-ups beside them (the operand memo, the replay of
// unchanged lines) never change what a compile shows or writes.
#include <gtest/gtest.h>

#include <functional>

#include "asm_fixture.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::compile_text;
using testing_asm::CompileOutcome;
using testing_asm::describe;
using testing_asm::hex_bytes;

std::string lines(std::initializer_list<const char*> l) {
  std::string s;
  for (const char* x : l) s += std::string(x) + "\r\n";
  return s;
}

void plain(Assembler&) {}

// The DUP count follows T0-T2, which the LOOPs' lengths move; by the table of
// the pass before the sizes settle at once in the second pass.
TEST(ExactPasses, DupCountFromLabelsAroundJumpsSettlesInTwoPasses) {
  const std::string text = lines({"org 100h", "T0: nop", "db ((T0-T2) & 3) dup(90h)", "jmp T1", "loop T0", "loop T2",
                                  "T1: nop", "call T0", "add bx, T4-T3", "T2: nop", "T3: nop", "T4: nop"});
  const CompileOutcome o = compile_text(text, plain);
  EXPECT_EQ(o.passes, 2);
  EXPECT_TRUE(o.errors.empty()) << describe(o);
  ASSERT_FALSE(o.status.empty());
  EXPECT_EQ(o.status.front().substr(0, 22), "Assembled in 2 passes.");
  EXPECT_FALSE(o.output_file.empty()) << "the .com file is written";
  EXPECT_EQ(hex_bytes(o.bytes), "90 90 EB 04 E2 FA E2 07 90 E8 F4 FF 83 C3 01 90 90 90");
}

// A forward JMP over 127 bytes: in the first table its label stands at 0,
// out of short reach backwards, so the jump is near (3 bytes); from then on
// the label is 128 bytes on, still out of short reach.
TEST(ExactPasses, ForwardJumpOverExactly127BytesStaysNear) {
  const std::string text = lines({"org 100h", "jmp L", "db 127 dup(90h)", "L: ret"});
  const CompileOutcome o = compile_text(text, plain);
  EXPECT_EQ(o.passes, 2);
  EXPECT_TRUE(o.errors.empty()) << describe(o);
  ASSERT_GE(o.bytes.size(), 3u);
  EXPECT_EQ(hex_bytes({o.bytes.begin(), o.bytes.begin() + 3}), "E9 7F 00");
  EXPECT_EQ(o.bytes.size(), 3u + 127u + 1u);
}

// Compiles random sources and every example with `setup` and without it and
// finds everything identical.
void expect_same_compiles(const std::function<void(Assembler&)>& setup, const char* what, std::uint32_t seeds) {
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    const std::string text = testing_asm::random_source(seed);
    const CompileOutcome on = compile_text(text, plain);
    const CompileOutcome off = compile_text(text, setup);
    ASSERT_TRUE(on == off) << "seed " << seed << "\n" << text << "\nas built: " << describe(on) << what << ": "
                           << describe(off);
  }
  for (const auto& path : testing_asm::example_sources()) {
    const std::string text = testing_asm::read_text(path);
    const CompileOutcome on = compile_text(text, plain);
    const CompileOutcome off = compile_text(text, setup);
    EXPECT_TRUE(on == off) << path.filename() << "\nas built: " << describe(on) << what << ": " << describe(off);
    EXPECT_FALSE(on.output_file.empty()) << path.filename() << ": " << describe(on);
  }
}

TEST(ExactPasses, OperandMemoChangesNothing) {
  expect_same_compiles([](Assembler& a) { a.use_classify_memo = false; }, "without the memo", 150);
}

TEST(ExactPasses, ReplayOfUnchangedLinesChangesNothing) {
  expect_same_compiles([](Assembler& a) { a.replay_unchanged_lines = false; }, "every line assembled", 250);
}

TEST(ExactPasses, PassBookkeepingChangesNothing) {
  expect_same_compiles([](Assembler& a) { a.fast_pass_bookkeeping = false; }, "with the plain table copy and line search",
                       150);
}

// Sources whose passes move many lines: the replay keeps the pass count and
// every byte, and replays most lines of the later passes.
TEST(ExactPasses, ReplayKeepsLongSourcesExact) {
  std::string text = "org 100h\r\n";
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    text += "L" + n + ": mov ax, [V" + n + "]\r\njz L" + next + "\r\njmp M" + n + "\r\nV" + n + " dw L" + n +
            "\r\ndb " + std::to_string(i % 7) + " dup(90h)\r\nM" + n + ": loop L" + n + "\r\n";
  }
  text += "L400: ret\r\n";
  const CompileOutcome fast = compile_text(text, plain);
  const CompileOutcome slow = compile_text(text, [](Assembler& a) { a.replay_unchanged_lines = false; });
  EXPECT_TRUE(fast == slow) << describe(fast) << describe(slow);
  EXPECT_GT(fast.passes, 2);
  EXPECT_TRUE(fast.errors.empty()) << describe(fast);
}

}  // namespace
}  // namespace zx
