// The stack window's lines: the words of SS around SP, highest offset first, the SP line marked
// with " <". A rebuild touches only the lines whose text changed, so a list that shows them
// keeps its scroll position, and it publishes the shown range in the machine
// (lStackShownFrom / lStackShownUntil) for the memory writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cpu/machine.h"

namespace zx::tools {

class StackView {
 public:
  // Rebuilds from SS and SP. `editedOffset`: the one-shot request of the value viewer, the
  // offset of the word it wrote; its line is selected when the list has it, else the SP line.
  // Returns the indexes of the lines that were set or appended (removed lines are gone from
  // lines() afterwards).
  std::vector<int> setStackView(Machine& m, std::optional<uint16_t> editedOffset = std::nullopt);

  const std::vector<std::string>& lines() const { return lines_; }
  int selected() const { return selected_; }
  int spLine() const { return spLine_; }
  // The offset of line i of the last rebuild.
  int32_t offsetOfLine(int i) const { return top_ - 2 * i; }

 private:
  std::vector<std::string> lines_;
  int selected_ = -1;
  int spLine_ = -1;
  int32_t top_ = 0;
};

}  // namespace zx::tools
