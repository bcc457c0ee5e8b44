// The preparation in one walk: the line map's rows widened front to back
// (one per include, model line and macro call) end as the eager shifts leave
// them; a source over the line limit is refused before anything is expanded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "asm_fixture.h"
#include "preprocess_pipeline.h"

namespace zx {
namespace {

struct Lcg {
  std::uint32_t state;
  int below(int n) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  }
};

TEST(LineShifts, WideningFrontToBackEndsAsTheEagerShifts) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    Lcg r{seed};
    const int rows = 1 + r.below(40);
    Assembler eager, deferred;
    eager.init_line_map(rows);
    deferred.init_line_map(rows);
    // Positions in the growing list, front to back, now and then one behind
    // (a later sweep's call, or a gap between rows).
    std::int32_t at = 0;
    for (int k = r.below(30); k > 0; --k) {
      at += r.below(4);
      if (r.below(8) == 0) at = r.below(at + 1);
      const std::int32_t to = at + r.below(5);
      eager.shift_line_positions(at, to);
      deferred.widen_line_row(at, to);
      // Error lines are found while the moves are pending.
      for (std::int32_t p = -1; p < at + 10; ++p)
        ASSERT_EQ(deferred.find_source_line(p), eager.find_source_line(p)) << "seed " << seed << ", line " << p;
    }
    deferred.flush_line_shifts();
    EXPECT_EQ(deferred.line_map, eager.line_map) << "seed " << seed;
  }
}

TEST(LineShifts, MacroCallsOfALongSourceMapEveryLine) {
  // Every call widens its row; each editor line finds its own lines.
  std::string text = "m macro\r\n nop\r\n nop\r\nendm\r\n";
  for (int i = 0; i < 3000; ++i) text += i % 3 ? "m\r\n" : "nop\r\n";
  const auto a = test::preprocess(text);
  ASSERT_TRUE(a->bCOMPILING);
  ASSERT_EQ(a->line_map.size(), 4u + 3000u + 2u);  // and the two empty lines at the end
  std::int32_t line = 4;  // the macro's own lines stay, emptied
  for (int i = 0; i < 3000; ++i) {
    const LineCodeRange& r = a->line_map[static_cast<std::size_t>(4 + i)];
    const std::int32_t lines = i % 3 ? 2 : 1;
    EXPECT_EQ(r.first_line, line) << "editor line " << 4 + i;
    EXPECT_EQ(r.last_line, line + lines - 1) << "editor line " << 4 + i;
    line += lines;
  }
}

TEST(SourceLines, ASourceOverTheLimitIsRefusedBeforeItsMacrosAreExpanded) {
  // The calls would reach the macro limit first; the source's own length is reported.
  std::string text = "m macro\n nop\n nop\nendm\n";
  for (int i = 0; i < 200100; ++i) text += "m\n";
  const auto a = test::preprocess(text);
  EXPECT_FALSE(a->bCOMPILING);
  EXPECT_TRUE(a->lst_Precompiled.empty()) << "nothing was expanded";
  EXPECT_EQ(test::errors(*a), "(200000) the source has too many lines (the limit is 200000)");
}

}  // namespace
}  // namespace zx
