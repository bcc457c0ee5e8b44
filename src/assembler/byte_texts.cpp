#include "assembler/byte_texts.h"

namespace zx {

std::string byteHEX(std::uint8_t b) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

std::string byteDEC(std::uint8_t b) {
  return {static_cast<char>('0' + b / 100), static_cast<char>('0' + b / 10 % 10), static_cast<char>('0' + b % 10)};
}

std::string byte_to_CHAR_name(std::uint8_t b) {
  switch (b) {
    case 0: return "NULL";
    case 7: return "BEEP";
    case 8: return "BACK";
    case 9: return "TAB";
    case 10: return "NEWL";
    case 13: return "CRET";
    case 32: return "SPA";
    case 255: return "RES";
    default: return std::string(1, static_cast<char>(b));
  }
}

}  // namespace zx
