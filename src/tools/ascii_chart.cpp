/*
 * Builds one chart entry per code: the code text in decimal or in hexadecimal with a leading
 * blank, a name for eight special codes, and its cell in the grid of eight columns of 32.
 */
#include "tools/ascii_chart.h"

#include "tools/tool_text.h"

namespace zx::tools {

AsciiEntry asciiEntry(uint8_t code, bool decimal) {
  AsciiEntry e;
  e.code = decimal ? byteDEC(code) + ": " : " " + byteHEX(code) + ": ";
  switch (code) {
    case 0: e.name = "null"; break;
    case 7: e.name = "beep"; break;
    case 8: e.name = "back"; break;
    case 9: e.name = "tab"; break;
    case 10: e.name = "newl"; break;
    case 13: e.name = "cret"; break;
    case 32: e.name = "spa"; break;
    case 255: e.name = "res"; break;
    default: break;
  }
  // Code 65 lands in column 2, row 1; code 255 lands in column 7, row 31.
  e.column = code / 32;
  e.row = code % 32;
  return e;
}

}  // namespace zx::tools
