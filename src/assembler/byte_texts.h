#pragma once
// The texts of one byte that every memory and value view shows.
#include <cstdint>
#include <string>

#include "foundation/convert.h"  // byte_to_CHAR_name

namespace zx {

std::string byteHEX(std::uint8_t b);          // "00".."FF"

// Appends byteHEX(b) to `out`.
inline void append_byte_hex(std::string& out, std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}
std::string byteDEC(std::uint8_t b);          // "000".."255"

}  // namespace zx
