// The passes take every jump's length from the table of the pass before and
// nothing else; the speed-ups beside them (the operand memo, the replay of
// unchanged lines) never change what a compile shows or writes.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>

#include "asm_fixture.h"
#include "assembler/equ.h"
#include "assembler/line_replay.h"
#include "assembler/preprocess.h"
#include "assembler/source_split.h"
#include "differential.h"
#include "foundation/temp_folder.h"

namespace zx {
namespace {

using testing_asm::compile_text;
using testing_asm::CompileOutcome;
using testing_asm::describe;
using testing_asm::hex_bytes;

std::string lines(std::initializer_list<const char*> l) { return testing_asm::crlf_text(l); }
constexpr auto plain = testing_asm::default_switches;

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

// A value of labels that is no difference of them is computed by its
// formula, each label's offset standing for its own variable: the passes
// settle as the plain passes would, with the bytes the offsets give.
TEST(ExactPasses, FormulasOfLabelsSettleInTheirPasses) {
  struct Row {
    const char* what;
    std::string text;
    int passes;
    std::string bytes;
  };
  const std::string zeros_70h = [] {
    std::string z;
    for (int i = 0; i < 0x70; ++i) z += " 00";
    return z;
  }();
  const Row rows[] = {
      // Two labels through different numbers (L2/2 and L1/2) beside formulas of their difference.
      {"labels halved apart",
       lines({"org 100h", "add ax,(L2-L1)/2", "add bx,L2/2-L1/2", "L1: add ax,(L2-L1)/3", "db 70h dup(0)", "jmp L1",
              "L2: nop"}),
       3, "05 3A 00 83 C3 3A 05 27 00" + zeros_70h + " EB 8B 90"},
      {"the later label first",
       lines({"org 100h", "add bx,L1/2-L2/4", "L1: nop", "db 10h dup(0)", "L2: nop"}), 2, "83 C3 3C 90" +
           std::string(" 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00") + " 90"},
  };
  for (const Row& r : rows) {
    const CompileOutcome o = compile_text(r.text, plain);
    EXPECT_TRUE(o.errors.empty()) << r.what << ": " << describe(o);
    EXPECT_EQ(o.passes, r.passes) << r.what;
    EXPECT_EQ(hex_bytes(o.bytes), r.bytes) << r.what;
  }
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

// The value records read once per line: the same compiles as reading the
// symbols again at every question.
TEST(ExactPasses, ValuesReadOncePerLineChangeNothing) {
  expect_same_compiles([](Assembler& a) { a.read_values_once = false; }, "values read at every question", 150);
}

// Each value of an instruction line is evaluated once in a pass: every form
// tried and the bytes of the form matched take that one evaluation.
TEST(ExactPasses, EachValueOfALineIsEvaluatedOncePerPass) {
  struct Row {
    const char* line;
    int values;
  };
  const Row rows[] = {
      {"add bx, 1234h", 1},                      // a word after the signed byte was tried
      {"add bx, 5", 1},                          // the signed byte
      {"cmp al, 80h", 1},                        // a byte at its bound
      {"mov ax, [bx+si+1234h]", 1},              // a displacement, sized and then written
      {"add word ptr [bx+300h], 7Fh", 2},        // a displacement and an immediate
      {"mov word ptr es:[bx+$], 5", 2},          // after an override
      {"shl word ptr [si+4], 3", 2},             // a count and a displacement in every copy
      {"mov bx, wv - 2", 1},                     // a variable's offset
      {"push 300h", 1},
  };
  auto results = [](const std::string& lines, int& passes) {
    Assembler a;
    a.use_classify_memo = false;
    a.replay_unchanged_lines = false;
    const CompileOutcome o = testing_asm::compile_on(a, "org 100h\r\n" + lines + "ret\r\nwv dw 2\r\n");
    EXPECT_TRUE(o.errors.empty()) << lines << describe(o);
    passes = o.passes;
    return a.expression_results;
  };
  for (const Row& r : rows) {
    const std::string line = std::string(r.line) + "\r\n";
    int once = 0, twice = 0;
    const std::uint64_t one = results(line, once), two = results(line + line, twice);
    ASSERT_EQ(once, twice) << r.line;
    EXPECT_EQ(two - one, static_cast<std::uint64_t>(r.values * twice)) << r.line;
  }
}

TEST(ExactPasses, ReplayOfUnchangedLinesChangesNothing) {
  expect_same_compiles([](Assembler& a) { a.replay_unchanged_lines = false; }, "every line assembled", 250);
}

TEST(ExactPasses, PassBookkeepingChangesNothing) {
  expect_same_compiles([](Assembler& a) { a.fast_pass_bookkeeping = false; }, "with the plain table copy and line search",
                       150);
}

// The lines of one source line widened call after call (a macro that calls
// another twice, the calls of an INCLUDE): the same line map, by the row
// widened last or by the search from the start.
TEST(ExactPasses, PassBookkeepingChangesNothingWhereOneLineMakesManyCalls) {
  const std::string put = "put macro v\r\n  add al, v\r\n  inc bx\r\nendm\r\n";
  std::string nested = "org 100h\r\n" + put + "put2 macro a, b\r\n  put a\r\n  nop\r\n  put b\r\nendm\r\n";
  std::string calls, main = "org 100h\r\n" + put + "include calls.inc\r\n";
  for (int i = 0; i < 40; ++i) {
    nested += "put2 " + std::to_string(i) + ", 7\r\n";
    calls += "put " + std::to_string(i) + "\r\n";
    main += "inc bx\r\n";
  }
  nested += "ret\r\n";
  main += "ret\r\n";
  const CompileOutcome fast = compile_text(nested, plain);
  EXPECT_TRUE(fast == compile_text(nested, [](Assembler& a) { a.fast_pass_bookkeeping = false; }));
  EXPECT_TRUE(fast.errors.empty()) << describe(fast);
  testing::TempFolder dir;
  dir.write("calls.inc", calls);
  std::vector<LineCodeRange> maps[2];
  std::vector<std::string> lines[2];
  for (const bool fast : {true, false}) {
    Assembler a;
    a.fast_pass_bookkeeping = fast;
    a.reset_for_compile();
    a.bCOMPILING = true;
    ASSERT_TRUE(split_source_lines(a, main));
    ASSERT_TRUE(expand_INCLUDE_and_MODEL(a, {dir / "main.asm", dir / "inc"}));
    build_EQU_Table(a, a.location_label_count);
    a.bMACROS_EXPANDED = false;
    precompile_source(a);
    ASSERT_TRUE(run_macro_sweeps(a));
    a.flush_line_shifts();
    maps[fast ? 0 : 1] = a.line_map;
    lines[fast ? 0 : 1] = a.lst_Precompiled;
  }
  EXPECT_TRUE(maps[0] == maps[1]);
  EXPECT_TRUE(lines[0] == lines[1]);
  ASSERT_FALSE(maps[0].empty());
  // The INCLUDE's line holds its 40 calls of two lines; the lines after it follow.
  EXPECT_GE(maps[0].back().first_line, 80 + 40);
}

// The operands read in the first pass only: the same compiles, also of
// sources with an operand that holds a token it cannot place (inserted at a
// random line now and then).
TEST(ExactPasses, OperandsReadOnceChangesNothing) {
  expect_same_compiles([](Assembler& a) { a.read_operands_once = false; }, "operands read in every pass", 100);
  const char* const bad[] = {"mov ax, [bx-si]", "mov ax, cs:bx", "inc [si][si]", "jmp offset [bx]"};
  int reported = 0;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::string text = testing_asm::random_source(seed);
    testing_asm::Lcg r{seed};
    std::size_t at = 0;
    for (int k = r.below(40); k > 0; --k) {
      const std::size_t next = text.find("\r\n", at);
      if (next == std::string::npos) break;
      at = next + 2;
    }
    text.insert(at, std::string(bad[seed % 4]) + "\r\n");
    const CompileOutcome once = compile_text(text, plain);
    const CompileOutcome every = compile_text(text, [](Assembler& a) { a.read_operands_once = false; });
    ASSERT_TRUE(once == every) << "seed " << seed << "\n" << text << "\nonce: " << describe(once)
                               << "every pass: " << describe(every);
    for (const std::string& e : once.errors) reported += e.find("not expected here") != std::string::npos ? 1 : 0;
  }
  EXPECT_GT(reported, 30) << "the inserted operands are read and reported";
  // The first pass reads them; the later passes, with the check once, read none.
  const std::string text = lines({"org 100h", "jmp L", "mov ax, [bx+si]", "L: ret"});
  Assembler once, every;
  once.replay_unchanged_lines = every.replay_unchanged_lines = false;  // every line dispatched in every pass
  every.read_operands_once = false;
  const CompileOutcome a = testing_asm::compile_on(once, text);
  const CompileOutcome b = testing_asm::compile_on(every, text);
  ASSERT_EQ(a.passes, 3) << describe(a);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(once.operand_lines_read, 3u) << "jmp, mov and ret, in the first pass";
  EXPECT_EQ(every.operand_lines_read, 9u);
}

// A source whose passes move many lines: every line after the first jumps
// moves in each pass.
std::string long_moving_source() {
  std::string text = "org 100h\r\n";
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    text += "L" + n + ": mov ax, [V" + n + "]\r\njz L" + next + "\r\njmp M" + n + "\r\nV" + n + " dw L" + n +
            "\r\ndb " + std::to_string(i % 7) + " dup(90h)\r\nM" + n + ": loop L" + n + "\r\n";
  }
  return text + "L400: ret\r\n";
}

// The replay keeps the pass count and every byte.
TEST(ExactPasses, ReplayKeepsLongSourcesExact) {
  const std::string text = long_moving_source();
  const CompileOutcome fast = compile_text(text, plain);
  const CompileOutcome slow = compile_text(text, [](Assembler& a) { a.replay_unchanged_lines = false; });
  EXPECT_TRUE(fast == slow) << describe(fast) << describe(slow);
  EXPECT_GT(fast.passes, 2);
  EXPECT_TRUE(fast.errors.empty()) << describe(fast);
}

// The replay is used: of the lines of the plain passes after the first,
// most are replayed (those that read no label that moved), although nearly
// every one of them has moved; off, none is.
TEST(ExactPasses, ReplayReplaysMostLinesOfTheLaterPasses) {
  std::vector<std::string> lines{"org 100h"};
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    for (const std::string& l : std::vector<std::string>{"L" + n + ": mov ax, [V" + n + "]", "jz L" + next, "jmp M" + n,
                                                         "mov cx, 7", "add ax, bx", "shl ax, 1", "xor dx, dx", "inc si", "int 21h", "V" + n + " dw L" + n,
                                                         "db " + std::to_string(i % 7) + " dup(90h)", "M" + n + ": loop L" + n})
      lines.push_back(l);
  }
  lines.push_back("L300: ret");
  Assembler a;
  a.settle_jump_sizes = false;
  const int passes = a.assemble_lines(lines);
  ASSERT_GT(passes, 2);
  EXPECT_TRUE(a.report.lstErr.empty());
  const std::uint64_t later = static_cast<std::uint64_t>(passes - 1) * lines.size();
  EXPECT_GT(a.replayed_lines() * 2, later) << a.replayed_lines() << " of " << later << " lines replayed";

  Assembler plain_passes;
  plain_passes.settle_jump_sizes = false;
  plain_passes.replay_unchanged_lines = false;
  EXPECT_EQ(plain_passes.assemble_lines(lines), passes);
  EXPECT_EQ(plain_passes.replayed_lines(), 0u);
  EXPECT_EQ(plain_passes.output(), a.output());
}

// A line that ends by an exception leaves no read log behind it: the next
// look-up of a row would write into the recorder that is gone.
TEST(ExactPasses, ALineThatThrowsLeavesNoReadLog) {
  Assembler a;
  ASSERT_EQ(a.assemble_lines({"org 100h", "L: mov ax, [V]", "V dw L"}), 2);
  try {
    LineRecorder recorder(a, 1);
    EXPECT_NE(a.primary_symbol_table.read_log, nullptr) << "the line's reads are followed";
    throw std::runtime_error("a line that fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(a.primary_symbol_table.read_log, nullptr);
  EXPECT_EQ(a.line_reads, nullptr);
}

// Sources on which the replay once departed from the plain passes, each with
// what the plain passes give; both ways must agree on everything.
struct ReplayCase {
  const char* name;
  std::vector<const char*> lines;
  const char* bytes;  // the start of the output ("" when no check)
  const char* error;  // a text one error holds ("" when none is expected)
  int passes;
};
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class ReplaySources : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplaySources, SameAsThePlainPasses) {
  const ReplayCase& c = GetParam();
  std::string text;
  for (const char* l : c.lines) text += std::string(l) + "\r\n";
  const CompileOutcome fast = compile_text(text, plain);
  const CompileOutcome slow = compile_text(text, [](Assembler& a) { a.replay_unchanged_lines = false; });
  EXPECT_TRUE(fast == slow) << "replayed: " << describe(fast) << "every line assembled: " << describe(slow);
  EXPECT_EQ(slow.passes, c.passes) << describe(slow);
  const std::string bytes = hex_bytes(slow.bytes);
  EXPECT_EQ(bytes.substr(0, std::string(c.bytes).size()), c.bytes);
  std::string errors;
  for (const auto& e : slow.errors) errors += e + "\n";
  if (*c.error) EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
  else EXPECT_EQ(errors, "");
}

const char kSixteenZeros[] = "X: db 65535 dup(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)";
const char kOneByteThenSixteenZeros[] = "X: db 0, 65535 dup(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0)";

INSTANTIATE_TEST_SUITE_P(
    Exact, ReplaySources,
    ::testing::Values(
        // The second ORG moves nothing in the first pass, and 1 byte back later.
        ReplayCase{"org_7C00h_again_after_a_dup_of_label_difference",
                   {"org 7C00h", "db (B-A) dup(0)", "org 7C00h", "A: nop", "B: dw A"}, "00 90 00 7C", "", 2},
        ReplayCase{"org_100h_again_after_a_dup_of_label_difference",
                   {"org 100h", "db (B-A) dup(0)", "org 100h", "A: nop", "B: dw A", "ret"}, "00 90 01 01 C3", "", 3},
        // An ORG that moves nothing still sets the pass's ORG bookkeeping (the line map).
        ReplayCase{"org_dollar_after_org_200h", {"org 200h", "org $", "jmp L", "db 3 dup(0)", "L: ret"}, "EB 03", "", 3},
        // The jump's distance follows its own offset, which the first jump moves.
        ReplayCase{"jmp_to_a_numeric_offset", {"org 100h", "jmp L1", "L1: nop", "jmp 150h", "db 80 dup(90h)", "ret"},
                   "EB 00 90 EB 4B 90", "", 3},
        ReplayCase{"call_to_a_numeric_offset", {"org 100h", "jmp L1", "L1: nop", "call 150h", "db 80 dup(90h)", "ret"},
                   "EB 00 90 E8 4A 00 90", "", 3},
        ReplayCase{"dd_dollar_after_a_jump_that_shrinks", {"org 100h", "jmp L", "L: dd $, $+2", "ret"},
                   "EB 00 02 01 00 00 08 01 00 00 C3", "", 3},
        // The first pass fits the limit; the grown jump of the second does not.
        ReplayCase{"output_over_the_size_limit_once_a_jump_grows",
                   {"org 100h", "jz L", "db 12 dup(0)", kSixteenZeros, "L: ret"}, "75 03 E9",
                   "the program is too large: more than 1048576 bytes", 2},
        // The first line meets the flags the last line of the pass before left:
        // a register operand is no evaluation, and the flags do not refuse it.
        ReplayCase{"jmp_ax_after_a_pass_that_ended_on_an_unknown_word",
                   {"jmp ax", "org 100h", "L: nop", "x dw zz"}, "FF E0 90", "x dw zz", 2},
        // The line asks for the DUP's room after its first byte: 13 bytes before
        // the line and its 1 + 1048560 fit in the first pass; after the grown
        // JZ, 16 bytes before it do not (without that first byte they would).
        ReplayCase{"output_over_the_size_limit_by_the_bytes_before_a_dup",
                   {"org 100h", "jz L", "db 11 dup(0)", kOneByteThenSixteenZeros, "L: ret"}, "75 03 E9",
                   "the program is too large: more than 1048576 bytes", 2},
        // In the first pass, where every label stands at 0, both jumps are out
        // of short reach and hold two NOPs' room for another pass; the second
        // finds that pass asked for already, so it is recorded. In the second
        // pass its distance is the same, but the labels are placed: it takes
        // the long form.
        ReplayCase{"jz_out_of_reach_while_the_labels_stood_at_0",
                   {"L:", "org 200", "jz M", "M: jz L", "ret"}, "74 00 75 03 E9 31 FF C3", "", 2},
        // A name with no values after DB is no row of the first fill (which
        // looks for "DB " with its blank), so a row the first pass read stands
        // for another name in the second: nothing the first pass recorded is
        // replayed, and V is read at its place. (The first MOV meets the flags
        // the compile start or the pass before left, which differ, so it is
        // never replayed; the second is the one that could be.) The line
        // without values is reported, and the passes go on past it.
        ReplayCase{"mov_from_a_variable_after_a_name_the_first_fill_does_not_hold",
                   {"org 100h", "mov ax, v", "mov bx, v", "x db", "v dw 5", "ret"}, "A1 07 01 8B 1E 07 01 05 00 C3",
                   "(3) comma is missing or wrong syntax: x db", 2}),
    [](const ::testing::TestParamInfo<ReplayCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
