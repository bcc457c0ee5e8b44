/*
 * Builds the stack window's lines from SS:SP, one word every two bytes from 50 bytes above SP down
 * to 50 below, reusing the previous lines and reporting only those whose text changed.
 */
#include "tools/stack_view.h"

#include <cmath>

#include "tools/tool_text.h"

namespace zx::tools {

namespace {
// (a / 2) rounded to the nearest whole number, halves to the even one.
int halfRoundEven(int32_t a) { return static_cast<int>(std::nearbyint(a / 2.0)); }
}  // namespace

std::vector<int> StackView::setStackView(Machine& m, std::optional<uint16_t> editedOffset) {
  const int32_t ss = static_cast<uint16_t>(m.SS), sp = static_cast<uint16_t>(m.SP);
  // The range is clipped at offset 0 below and pulled to FFFEh above; with SP=FFF0h top becomes
  // FFFEh, so the SP line is (FFFEh-FFF0h)/2 = 7 rather than 25.
  int32_t top = sp + 50;
  int32_t bottom = sp - 50;
  if (bottom < 0) bottom = 0;
  if (top > 0xFFFF) top = 0xFFFE;
  const std::string seg = hexText(static_cast<uint32_t>(ss), 4) + ":";
  std::vector<int> changed;
  int i = 0;
  spLine_ = halfRoundEven(top - sp);
  for (int32_t off = top; off >= bottom; off -= 2, ++i) {
    std::string text = seg + hexText(static_cast<uint32_t>(off), 4) + "  " +
                       hexText(static_cast<uint16_t>(m.mREAD_WORD(ss * 16 + off)), 4);
    if (i == spLine_) text += " <";
    if (i == static_cast<int>(lines_.size())) {
      lines_.push_back(std::move(text));
      changed.push_back(i);
    } else if (lines_[i] != text) {
      lines_[i] = std::move(text);
      changed.push_back(i);
    }
  }
  // Drops lines left over from a longer previous rebuild.
  lines_.resize(i);
  top_ = top;
  selected_ = spLine_;
  if (editedOffset) {
    const int line = halfRoundEven(top - *editedOffset);
    if (line >= 0 && line < i) selected_ = line;
  }
  m.lStackShownFrom = ss * 16 + bottom;
  m.lStackShownUntil = ss * 16 + top;
  return changed;
}

}  // namespace zx::tools
