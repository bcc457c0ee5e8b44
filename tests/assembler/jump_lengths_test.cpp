// Jump lengths across passes: a pass chooses each jump's length from the
// best distance it knows (labels already met in the pass, labels further on
// at their distance of the pass before), which settles in a few passes where
// the last pass's table alone moves the jumps a little per pass. The build
// must be one that a pass with the table alone reproduces, and the same
// bytes, symbols and line map as with the table alone wherever only one
// layout settles.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asm_fixture.h"

namespace zx {
namespace {

using testing_asm::hex_bytes;

struct Build {
  int passes = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<SymbolRecord> symbols;
  std::vector<LineCodeRange> lines;
  std::vector<std::string> errors;
  // One more pass with the table alone gives the same bytes and table.
  bool settled = false;
};

Build assemble(const std::vector<std::string>& source, bool guess) {
  Assembler a;
  a.guess_jump_lengths = guess;
  Build b;
  b.passes = a.assemble_lines(source);
  b.bytes = a.output();
  b.symbols = a.primary_symbol_table.rows();
  b.lines = a.line_map;
  b.errors = a.report.lstErr;
  a.guess_jump_lengths = false;
  a.bCOMPILING = true;
  a.reset_structure_state();
  a.clear_pass_symbols();
  b.settled = a.run_pass() && a.output() == b.bytes && a.symbol_Tables_EQUAL();
  return b;
}

void expect_same_build(const Build& guessed, const Build& plain, const std::string& what) {
  EXPECT_EQ(guessed.errors, plain.errors) << what;
  EXPECT_EQ(hex_bytes(guessed.bytes), hex_bytes(plain.bytes)) << what;
  EXPECT_TRUE(guessed.symbols == plain.symbols) << what;
  EXPECT_TRUE(guessed.lines == plain.lines) << what;
}

// Blocks of 24 lines as in the assembler benchmark: a short forward JMP (3
// bytes in a first pass by the table alone, where its label stands at 0; 2 in
// the end), a conditional jump and
// a call to the next block, a LOOP back to the block's start, data between.
// `hops` more JMPs of that kind per block make the first pass further off.
std::vector<std::string> benchmark_shaped_source(int lines, int hops) {
  std::vector<std::string> s{"org 100h"};
  int i = 0;
  while (static_cast<int>(s.size()) < lines - 1 || i % 24 != 0) {
    const std::string n = std::to_string(i);
    const std::string ahead = std::to_string(i - i % 24 + 24);
    switch (i % 24) {
      case 0: s.push_back("L" + n + ": mov ax, " + n); break;
      case 1: s.push_back("add bx, ax"); break;
      case 2: s.push_back("mov cx, [bx+si+" + std::to_string(i % 100) + "]"); break;
      case 3: s.push_back("jz L" + ahead); break;
      case 4: s.push_back("push ax"); break;
      case 5: s.push_back("pop dx"); break;
      case 6: s.push_back("inc si"); break;
      case 7: s.push_back("shl dx, 1"); break;
      case 8: s.push_back("cmp al, 7"); break;
      case 9:
        for (int h = 0; h < hops; ++h) {
          s.push_back("jmp H" + n + "_" + std::to_string(h));
          s.push_back("H" + n + "_" + std::to_string(h) + ": xor ax, ax");
        }
        s.push_back("xor ax, ax");
        break;
      case 10: s.push_back("mov [bx+di], dx"); break;
      case 11: s.push_back("sub sp, 12"); break;
      case 12: s.push_back("lea si, [bx+4]"); break;
      case 13: s.push_back("and ax, 0FFh"); break;
      case 14: s.push_back("mov word ptr [bp+6], 1234h"); break;
      case 15: s.push_back("jmp M" + n); break;
      case 16: s.push_back("V" + n + " dw " + n + ", 0ABCDh"); break;
      case 17: s.push_back("B" + n + " db 1, 2, 'ab', 3"); break;
      case 18: s.push_back("M" + std::to_string(i - 3) + ": mov ax, [V" + std::to_string(i - 2) + "]"); break;
      case 19: s.push_back("test byte ptr [B" + std::to_string(i - 2) + "], 80h"); break;
      case 20: s.push_back("call L" + ahead); break;
      case 21: s.push_back("loop L" + std::to_string(i - 21)); break;
      case 22: s.push_back("mov es, ax"); break;
      case 23: s.push_back("or dl, [si+5]"); break;
    }
    ++i;
  }
  s.push_back("L" + std::to_string(i) + ": ret");  // the last block's target
  return s;
}

TEST(JumpLengths, ManyShrinkingJumpsSettleInTwoPasses) {
  struct Case {
    const char* name;
    int lines;
    int hops;
  };
  const Case cases[] = {{"benchmark blocks", 2500, 0}, {"ten more shrinking jumps per block", 2500, 10}};
  for (const auto& c : cases) {
    const auto source = benchmark_shaped_source(c.lines, c.hops);
    const Build guessed = assemble(source, true);
    const Build plain = assemble(source, false);
    EXPECT_TRUE(plain.errors.empty()) << c.name << ": " << (plain.errors.empty() ? "" : plain.errors[0]);
    EXPECT_GT(plain.passes, guessed.passes) << c.name << ": the source no longer settles slowly by the table alone";
    EXPECT_EQ(guessed.passes, 2) << c.name << ": the first pass lays every jump out as the last";
    expect_same_build(guessed, plain, c.name);
  }
}

// A small deterministic generator (the same sequence on every platform).
struct Lcg {
  std::uint32_t state;
  int below(int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  }
};

// Labels in order with jumps of every kind to labels before and after them,
// data of random length between, optionally a second segment, and lines whose
// size follows a label difference (a displacement of one or two bytes).
std::vector<std::string> random_source(std::uint32_t seed, bool segments, bool sized_by_labels) {
  Lcg r{seed};
  const int labels = 6 + r.below(20);
  std::vector<std::string> s;
  auto target = [&] { return "T" + std::to_string(r.below(labels)); };
  if (segments) s.push_back("CODE SEGMENT");
  for (int l = 0; l < labels; ++l) {
    if (segments && l == labels / 2) {
      s.push_back("CODE ENDS");
      s.push_back("MORE SEGMENT");
    }
    s.push_back("T" + std::to_string(l) + ": NOP");
    for (int k = r.below(6); k > 0; --k) {
      switch (r.below(9)) {
        case 0: s.push_back("JZ " + target()); break;
        case 1: s.push_back("JMP " + target()); break;
        case 2: s.push_back("LOOP " + target()); break;
        case 3: s.push_back("JCXZ " + target()); break;
        case 4: s.push_back("CALL " + target()); break;
        case 5: s.push_back("JNE " + target() + ":"); break;
        case 6:
          if (sized_by_labels) s.push_back("MOV AX,[BX+" + target() + "-" + target() + "]");
          break;
        default: {
          std::string d = "DB 1";
          for (int b = r.below(70); b > 0; --b) d += ",2";
          s.push_back(d);
        }
      }
    }
  }
  if (segments) s.push_back("MORE ENDS");
  return s;
}

struct RandomCase {
  const char* name;
  bool segments;
  bool sized_by_labels;
};

class RandomSources : public ::testing::TestWithParam<RandomCase> {};

// Where a source has more than one settled layout (a jump just out of reach
// stays long because it is long), the passes may end in another one than the
// table alone reaches: the test asks for a settled build, whenever the table
// alone settles, in at most one pass more.
TEST_P(RandomSources, SettleWheneverTheTableAloneSettles) {
  const RandomCase& c = GetParam();
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    const auto source = random_source(seed, c.segments, c.sized_by_labels);
    const Build plain = assemble(source, false);
    const Build guessed = assemble(source, true);
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_GT(plain.passes, 0) << what;
    ASSERT_LT(plain.passes, 50) << what;
    EXPECT_LE(guessed.passes, plain.passes + 1) << what;
    EXPECT_TRUE(guessed.errors.empty()) << what << ": " << guessed.errors.front();
    EXPECT_TRUE(guessed.settled) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RandomSources,
                         ::testing::Values(RandomCase{"one_segment", false, false},
                                           RandomCase{"two_segments", true, false},
                                           RandomCase{"sizes_from_label_differences", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string zeros_db(int n) {
  std::string s = "DB 0";
  for (int i = 1; i < n; ++i) s += ",0";
  return s;
}

// Named sources whose build and pass count must not change with guesses.
TEST(JumpLengths, SameBuildAsTheTableAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> source;
    int passes;
  };
  const std::vector<Case> cases = {
      {"no labels", {"JMP $+5", "JZ 7", "NOP"}, 1},
      {"a short forward jump", {"JMP over", "NOP", "over: HLT"}, 2},
      {"forward JZ over 130 bytes", {"JZ target", zeros_db(130), "target: NOP"}, 3},
      {"backward LOOP over 130 bytes", {"top: NOP", zeros_db(130), "LOOP top"}, 2},
      {"a jump at the edge of its reach",
       {"JZ target", zeros_db(100), "JMP far_away", zeros_db(24), "target: NOP", zeros_db(140), "far_away: NOP"},
       3},
      {"labels of another segment",
       {"A SEGMENT", "JMP there", "back: NOP", "A ENDS", "B SEGMENT", "there: JZ back", zeros_db(200),
        "JMP there", "B ENDS"},
       2},
  };
  for (const auto& c : cases) {
    const Build guessed = assemble(c.source, true);
    const Build plain = assemble(c.source, false);
    expect_same_build(guessed, plain, c.name);
    EXPECT_EQ(plain.passes, c.passes) << c.name;
    EXPECT_EQ(guessed.passes, c.passes) << c.name;
    EXPECT_TRUE(guessed.settled) << c.name;
  }
}

// A line whose size shrinks when a label moves on keeps the passes moving;
// they still end after 50 passes with the error, guesses or not.
TEST(JumpLengths, SourcesThatNeverSettleStillEnd) {
  const std::vector<std::string> source{"JZ L2", "JMP L2", "MOV AX,[BX+250-L2]", zeros_db(115), "L2: NOP"};
  for (bool guess : {false, true}) {
    const Build b = assemble(source, guess);
    EXPECT_EQ(b.passes, 50) << "guesses " << guess;
    EXPECT_EQ(b.errors, (std::vector<std::string>{"(-1) 50 passes, sizes did not settle."})) << "guesses " << guess;
  }
  // Guesses give up after a few passes, and the table alone decides the rest.
  Assembler a;
  a.assemble_lines(source, Assembler::kGuessingPasses - 1);
  EXPECT_FALSE(a.guesses_stopped);
  Assembler b;
  b.assemble_lines(source, Assembler::kGuessingPasses);
  EXPECT_TRUE(b.guesses_stopped);
}

// A pass whose table agrees but where a jump took a guessed length is not
// the last: the next pass decides by the table alone.
TEST(JumpLengths, AGuessedLengthNeverEndsThePasses) {
  Assembler a;
  a.lst_Precompiled = {"JZ there", "ORG 300h", "there: NOP"};
  a.init_line_map(3);
  a.bCOMPILING = true;
  a.add_primary_symbol("THERE", 0x300, kSizeLabel, "LABEL", "(NOSEG)");
  a.symbols_placed = true;
  // As if the jump had stood just before its target in the pass before.
  a.jump_at_this_pass = {0x2F0};
  ASSERT_TRUE(a.run_pass());
  EXPECT_EQ(hex_bytes(a.output()), "74 FE 90") << "short by the guess";
  EXPECT_TRUE(a.symbol_Tables_EQUAL());
  EXPECT_FALSE(a.end_pass());
  ASSERT_TRUE(a.run_pass());
  EXPECT_EQ(hex_bytes(a.output()), "75 03 E9 FB 02 90");
  EXPECT_TRUE(a.end_pass());
}


}  // namespace
}  // namespace zx
