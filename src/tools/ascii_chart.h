// The ASCII code chart's entries: 256 codes in eight columns of 32, each the code (three
// decimal digits, or a blank and two hexadecimal digits) and the character, or a red name for
// the control codes that have one.
#pragma once

#include <cstdint>
#include <string>

namespace zx::tools {

struct AsciiEntry {
  std::string code;  // "065: " or " 41: "
  std::string name;  // "null", "beep", ... for the named codes, else empty (draw the glyph)
  int column = 0;    // code / 32
  int row = 0;       // code % 32
};

AsciiEntry asciiEntry(uint8_t code, bool decimal);

}  // namespace zx::tools
