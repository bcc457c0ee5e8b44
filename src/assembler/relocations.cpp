// Words that the loader must add the load segment to.
#include "assembler/assembler.h"
#include "assembler/text_util.h"

namespace zx {

using namespace asmtext;

bool Assembler::contsegname(std::string_view operand) const {
  if (segment_names.empty()) return false;
  // The words get_word_quoted gives for 0, 1, 2, ..., in one walk.
  WordWalker words(operand, kBreakChars, true);
  std::string_view w;
  for (int i = 0;; ++i) {
    if (!words.next(w) || w == kNoWord) return false;
    if (w.empty()) {
      if (i > 64 * 1024) return false;
      continue;
    }
    for (const auto& s : segment_names)
      if (iequals(w, s)) return true;
  }
}

void Assembler::add_relocation(std::int32_t back) {
  auto hex = [](std::int64_t v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto u = static_cast<std::uint32_t>(v);
    std::string s;
    do {
      s.insert(s.begin(), digits[u & 15]);
      u >>= 4;
    } while (u != 0);
    return s;
  };
  lst_Relocation_Table.push_back(hex(offset_in_segment() - back) + " " + hex(segment_base()));
}

}  // namespace zx
