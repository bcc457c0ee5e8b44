/*
 * Builds the fixed-width texts of one byte: two uppercase hex digits, or three zero-padded decimal
 * digits.
 */
#include "assembler/byte_texts.h"

namespace zx {

std::string byteHEX(std::uint8_t b) {
  std::string s;
  append_byte_hex(s, b);
  return s;
}

std::string byteDEC(std::uint8_t b) {
  return {static_cast<char>('0' + b / 100), static_cast<char>('0' + b / 10 % 10), static_cast<char>('0' + b % 10)};
}


}  // namespace zx
