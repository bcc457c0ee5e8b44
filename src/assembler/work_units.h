#pragma once
// The stages of a compile that walk over all lines (splitting, INCLUDE, the
// EQU table, the preprocessor, the macro sweeps, the first symbol fill, the
// listing and symbol files) go in units: each call handles at most `budget`
// lines, takes them off the budget, and keeps its place in the stage's own
// record, so the editor's compile session (compile_session.h) never holds the
// window for work that grows with the program. A budget of kAllLines runs
// the stage whole in one call; the result is the same either way. Once the
// compile is stopped (a cancel, or an error that ends it), what is left of a
// stage only keeps what it has made (the line map's shifts, the lines after
// the stop) and is done at once, so that the stop takes effect at the next
// unit.
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zx {

enum class Walk : std::uint8_t {
  More,  // the budget ran out: call again
  Done,  // the stage is complete
};

inline constexpr std::size_t kAllLines = std::numeric_limits<std::size_t>::max();

// Takes one line off the budget; false when none is left.
inline bool take_line(std::size_t& budget) {
  if (budget == 0) return false;
  --budget;
  return true;
}

}  // namespace zx
