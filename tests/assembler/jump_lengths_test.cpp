// Jump lengths across passes: each pass takes a jump's length and its
// displacement from the table of the pass before, so a source whose jumps
// move a little per pass needs as many passes as that takes, and the build
// it ends with is one that a further pass reproduces byte for byte.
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
  // One more pass gives the same bytes and table.
  bool settled = false;
};

Build assemble(const std::vector<std::string>& source, bool settle_jump_sizes = true) {
  Assembler a;
  a.settle_jump_sizes = settle_jump_sizes;
  Build b;
  b.passes = a.assemble_lines(source);
  b.bytes = a.output();
  b.symbols = a.primary_symbol_table.rows();
  b.lines = a.line_map;
  b.errors = a.report.lstErr;
  a.bCOMPILING = true;
  a.reset_structure_state();
  a.clear_pass_symbols();
  b.settled = a.run_pass() && a.output() == b.bytes && a.symbol_Tables_EQUAL();
  return b;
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

// Every forward jump of a block starts long (its label stands at 0 in the
// first table) and shrinks once the labels are placed; the jumps before it
// shrinking moves it again, so the plain passes run until the last one is
// placed. The settling of the sizes lays them out at once: the same build in
// three passes.
TEST(JumpLengths, ManyShrinkingJumpsSettleByTheTable) {
  struct Case {
    const char* name;
    int lines;
    int hops;
    int plain_passes;
    int passes;
  };
  const Case cases[] = {{"benchmark blocks", 2500, 0, 4, 3}, {"ten more shrinking jumps per block", 2500, 10, 8, 3}};
  for (const auto& c : cases) {
    const Build plain = assemble(benchmark_shaped_source(c.lines, c.hops), false);
    const Build b = assemble(benchmark_shaped_source(c.lines, c.hops));
    EXPECT_TRUE(b.errors.empty()) << c.name << ": " << (b.errors.empty() ? "" : b.errors[0]);
    EXPECT_EQ(plain.passes, c.plain_passes) << c.name;
    EXPECT_EQ(b.passes, c.passes) << c.name;
    EXPECT_TRUE(b.settled) << c.name;
    EXPECT_TRUE(plain.bytes == b.bytes && plain.symbols == b.symbols) << c.name;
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
  // With two segments a jump goes to a label of its own segment: no displacement reaches another.
  int first = 0, end = labels;
  auto target = [&] { return "T" + std::to_string(first + r.below(end - first)); };
  if (segments) s.push_back("CODE SEGMENT");
  for (int l = 0; l < labels; ++l) {
    if (segments) {
      first = l < labels / 2 ? 0 : labels / 2;
      end = l < labels / 2 ? labels / 2 : labels;
    }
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

// The passes end on a build that one more pass reproduces.
TEST_P(RandomSources, EndOnASettledBuild) {
  const RandomCase& c = GetParam();
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    const Build b = assemble(random_source(seed, c.segments, c.sized_by_labels));
    const std::string what = "seed " + std::to_string(seed);
    ASSERT_GT(b.passes, 0) << what;
    ASSERT_LT(b.passes, 50) << what;
    EXPECT_TRUE(b.errors.empty()) << what << ": " << b.errors.front();
    EXPECT_TRUE(b.settled) << what;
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

// Named sources with their pass counts and bytes.
TEST(JumpLengths, NamedSources) {
  struct Case {
    const char* name;
    std::vector<std::string> source;
    int passes;
    const char* bytes;  // bytes the build holds
    std::vector<std::string> errors = {};
  };
  const std::vector<Case> cases = {
      {"no labels", {"JMP $+5", "JZ 7", "NOP"}, 1, "EB 03 74 05 90"},
      {"a short forward jump", {"JMP over", "NOP", "over: HLT"}, 2, "EB 01 90 F4"},
      {"forward JZ over 130 bytes", {"JZ target", zeros_db(130), "target: NOP"}, 3, "75 03 E9 82 00 00"},
      {"backward LOOP over 130 bytes", {"top: NOP", zeros_db(130), "LOOP top"}, 2, "00 00 E2 02 EB 03 E9 76 FF"},
      {"a jump at the edge of its reach",
       {"JZ target", zeros_db(100), "JMP far_away", zeros_db(24), "target: NOP", zeros_db(140), "far_away: NOP"},
       3, "74 7F 00"},
      // No displacement reaches another segment: the jumps there are reported.
      {"labels of another segment",
       {"A SEGMENT", "JMP there", "back: NOP", "A ENDS", "B SEGMENT", "there: JZ back", zeros_db(200),
        "JMP there", "B ENDS"},
       2, "90",
       {"(1) the label is in another segment (no near or short jump reaches it): JMP there",
        "(5) the label is in another segment (no near or short jump reaches it): JZ back"}},
      {"a far jump to another segment",
       {"A SEGMENT", "JMP FAR there", "back: NOP", "A ENDS", "B SEGMENT", "there: NOP", zeros_db(200),
        "JMP there", "B ENDS"},
       2, "EA 00 00 01 00 90"},
  };
  for (const auto& c : cases) {
    const Build b = assemble(c.source);
    EXPECT_EQ(b.errors, c.errors) << c.name;
    EXPECT_EQ(b.passes, c.passes) << c.name;
    EXPECT_NE(hex_bytes(b.bytes).find(c.bytes), std::string::npos) << c.name << ": " << hex_bytes(b.bytes);
    EXPECT_TRUE(b.settled) << c.name;
  }
}

// A line whose size shrinks when a label moves on keeps the passes moving;
// they still end after 50 passes with the error.
TEST(JumpLengths, SourcesThatNeverSettleStillEnd) {
  const std::vector<std::string> source{"JZ L2", "JMP L2", "MOV AX,[BX+250-L2]", zeros_db(115), "L2: NOP"};
  const Build b = assemble(source);
  EXPECT_EQ(b.passes, 50);
  EXPECT_EQ(b.errors, (std::vector<std::string>{"(-1) 50 passes, sizes did not settle.",
                                                "(2) the size of this line kept changing: MOV AX,[BX+250-L2]"}));
}

}  // namespace
}  // namespace zx
