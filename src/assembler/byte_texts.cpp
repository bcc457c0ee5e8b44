#include "assembler/byte_texts.h"

namespace zx {

std::string byteHEX(std::uint8_t b) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

std::string byteDEC(std::uint8_t b) {
  return {static_cast<char>('0' + b / 100), static_cast<char>('0' + b / 10 % 10), static_cast<char>('0' + b % 10)};
}


}  // namespace zx
