// Address texts typed into the address boxes of the emulator, memory and stop-condition windows:
// "0100:0200", "B8000" (five or more hexadecimal digits: a linear address), "ES:DI",
// "DS:[BX+SI+10]", register names and expressions. They become linear addresses of emulated
// memory, or their segment and offset parts, with the registers' current values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/machine.h"

namespace zx {

// The offset of a name of the assembler's symbol table; nullopt when there is no such name.
using SymbolLookup = std::function<std::optional<int32_t>(std::string_view name)>;

// Linear address (at most FFFF:FFFF = 10FFEFh), -1 when the text gives none. The text loses its
// leading and trailing blanks in place.
int32_t get_physical_address_from_hex_ea(const Machine& m, std::string& text,
                                         const SymbolLookup& symbols = {});
// Segment 0..FFFFh (DS when the text has no ":"), -1 on failure.
int32_t get_segment_address_from_hex_ea(const Machine& m, const std::string& text,
                                        const SymbolLookup& symbols = {});
// Offset 0..FFFFh; 0 when the offset expression gives no value, -1 on any other failure.
int32_t get_offset_address_from_hex_ea(const Machine& m, const std::string& text,
                                       const SymbolLookup& symbols = {});
// Replaces AX CX DX SP IP AL AH BL BH CL CH DL DH (any case, wherever a word of the text is one
// of them) by the register's four hexadecimal digits.
void replace_any_wrong_register_name_inside_with_hex_BY_REF(const Machine& m, std::string& text);
// The offset expression as four upper-case hexadecimal digits, BX SI DI BP adding their values
// once each; "-" when the expression gives no value.
std::string get_offset_from_registers_memory_combination(const Machine& m, const std::string& text,
                                                         const SymbolLookup& symbols = {});
// "ax" "cx" "dx" "sp" "ip" "al" .. "dh" (lower case only): four upper-case hexadecimal digits;
// "" for any other name.
std::string get_register_value(const Machine& m, std::string_view name);
// Every character a hexadecimal digit; true for "".
bool is_HEX_string(std::string_view text);

// The value of an operand expression in the hexadecimal mode of the assembler's evaluator:
// hexadecimal numbers (the last four digits count; "_" is ignored; a word with "." is 0), symbol
// names, BX SI DI BP as 0, "[" "]" as "+" around a bracketed term. nullopt when the text holds no
// value or the result lies outside -32768..65535.
std::optional<int32_t> evalExprHex(std::string_view text, const SymbolLookup& symbols = {});

}  // namespace zx
