// Instructions without operands.
#include "assembler/assembler.h"
#include "assembler/names.h"

namespace zx {

bool Assembler::compile_NO_OPERANDS(const std::string& line) {
  const AsmWord* w = find_asm_word(line);
  // A line whose word is unknown, or whose word takes operands, is refused with false and emits
  // nothing.
  if (w == nullptr || w->encoding != WordEncoding::NoOperands) return false;
  // The word's stored bytes are its whole encoding and are written unchanged.
  emit_code(w->bytes, w->byte_count);
  return true;
}

}  // namespace zx
