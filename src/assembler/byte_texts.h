#pragma once
// The texts of one byte that every memory and value view shows.
#include <cstdint>
#include <string>

#include "foundation/convert.h"  // byte_to_CHAR_name

namespace zx {

std::string byteHEX(std::uint8_t b);          // "00".."FF"
std::string byteDEC(std::uint8_t b);          // "000".."255"

}  // namespace zx
