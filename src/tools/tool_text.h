// Texts and numbers shared by the debugger tool windows: hexadecimal fields, the byte texts of
// the memory views, the typed-number evaluator and the address texts of the memory boxes.
//
// Everything here is Qt-free and never throws; a text that cannot be read gives std::nullopt
// (or the neutral value the routine names), so a window can tell "cannot be read" from 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/machine.h"

#include "foundation/convert.h"

namespace zx::tools {

// Upper-case hexadecimal digits of v, filled on the left with "0" to `width` (never cut).
std::string hexText(uint32_t v, int width);
// The digits of a hexadecimal text up to its first character that is no hexadecimal digit; an
// empty text reads 0. Reading stops after 8 digits' worth of value (no overflow).
uint32_t readHex(std::string_view text);
// True when every character is a hexadecimal digit (also for the empty text).
bool is_HEX_string(std::string_view text);

// The byte texts of every memory view: "0A", "010", and the character or its name.
std::string byteHEX(uint8_t b);
std::string byteDEC(uint8_t b);
using zx::byte_to_CHAR_name;

// The full value of a typed number expression: decimal, hexadecimal ("0FFh", "0x1F"), octal
// ("17o"), binary ("101b"), decimal with "d", character constants ('A', 'AB'), "_" inside
// numbers, and the operators ~ * / % + - << >> & ^ | with parentheses. nullopt when a word is
// no number, when the arithmetic fails (1/0) or when the text is too long for the analyser.
std::optional<int32_t> evalFull(std::string_view text);
// The same as a signed 16-bit value: nullopt also when the value lies outside -32768..65535
// (65535 reads -1).
std::optional<int16_t> evalWord(std::string_view text);

// ---- address texts of the memory boxes ---------------------------------------------------

struct SegOff {
  int32_t segment = 0;
  int32_t offset = 0;
};
// Segment and offset of a linear address: 0:0 for 0 or less; the preferred segment when the
// offset falls in 1..FFFEh; else address div 16 : address mod 16.
SegOff linear_to_SEG_OFF(int32_t address, int32_t preferredSegment);
// The segment a "SSSS:OOOO" text names (hexadecimal before ":"); a text without ":" gives 0
// below 5 characters, else its value div 16.
int32_t get_segment_from_text(std::string_view text);

// A typed address: a text of 5 or more hexadecimal digits is a linear address; otherwise
// "SEG:OFF" with SEG one of DS, CS, ES, SS or a hexadecimal number and OFF a hexadecimal
// expression that may name registers (BX, SI, DI, BP, AX, ...); without ":" the segment is DS.
// nullopt when a part cannot be read.
struct TypedAddress {
  int32_t linear = 0;
  int32_t segment = 0;
  int32_t offset = 0;
  bool isLinear = false;
};
std::optional<TypedAddress> parse_address(const Machine& m, std::string_view text);

// "SSSS:OOOO" of the low 16 bits of each.
std::string eaHex(int32_t segment, int32_t offset);

// The dump text of `count` (at most 1024) bytes from `linear` on, 16 a line: "SSSS:OOOO  "
// then the bytes ("-" after the eighth), blanks to 59 characters, three blanks, the bytes as
// characters ("." for 0, 7, 8, 9, 10, 13, 255) and CR LF.
std::string get_memory_dump_text(const Machine& m, int32_t segment, int32_t offset, int32_t linear,
                                 int32_t count);

}  // namespace zx::tools
