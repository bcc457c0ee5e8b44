// The one table from emulated screen bytes (code page 437) to the characters that show them.
#pragma once

#include <cstdint>

namespace zx {

// Unicode code point of CP437 byte b; the control codes 01h..1Fh and 7Fh give their PC symbols
// (smiling faces, suits, arrows, house), 00h gives a blank.
char32_t cp437ToUnicode(uint8_t b);

}  // namespace zx
