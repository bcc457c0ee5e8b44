// The base converter's model: one 8-bit or 16-bit value shown at once in hexadecimal, signed
// and unsigned decimal, octal, binary and as characters. The hexadecimal field of the current
// mode is the master: an entry in any other field is turned into hexadecimal first and every
// other field is recomputed from it; the field being typed in keeps its text as typed, unless
// the entry switched the converter to 16 bits, which rewrites every field. Each mode keeps its
// own hexadecimal text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zx::tools {

class BaseConverter {
 public:
  enum Field : int { HEX_8bit, HEX_16bit, DecSigned, DecUnsigned, OCT, BIN, ASCII_H, ASCII_L, FIELD_COUNT };

  BaseConverter();

  bool mode16() const { return mode16_; }
  // The mode buttons: show the other mode's hexadecimal text and recompute from it.
  void setMode16(bool on);
  // The user changed a field's text (characters are code-page bytes).
  void edit(Field f, std::string_view text);
  // Enter in any field: recompute every other field from the hexadecimal field.
  void Update_from_Hex() { update(-1); }
  // The key filter: true for a character the field refuses (compared upper-cased).
  static bool refuses(Field f, char c);

  const std::string& text(Field f) const { return texts_[f]; }

 private:
  void update(int sourceField);

  bool mode16_ = false;
  std::array<std::string, FIELD_COUNT> texts_{};
};

}  // namespace zx::tools
