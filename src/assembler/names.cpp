#include "assembler/names.h"

#include "assembler/text_util.h"

namespace zx {

namespace {

bool is_letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || asmtext::is_digit(c); }

}  // namespace

bool is_name_char(char c) {
  return is_letter_or_digit(c) || c == '_' || c == '@' || c == '?' || c == '$' || c == '.';
}

bool is_name(std::string_view word) {
  if (word.empty() || asmtext::is_digit(word[0])) return false;
  bool more_than_signs = false;
  for (const char c : word) {
    if (!is_name_char(c)) return false;
    more_than_signs = more_than_signs || is_letter_or_digit(c) || c == '_' || c == '@';
  }
  return more_than_signs;
}

bool is_reserved_name(std::string_view word) {
  static constexpr std::string_view kRegisters[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI", "AL", "CL", "DL",
                                                    "BL", "AH", "CH", "DH", "BH", "CS", "DS", "ES", "SS", "IP"};
  for (const std::string_view r : kRegisters)
    if (asmtext::iequals(word, r)) return true;
  return false;
}

}  // namespace zx
