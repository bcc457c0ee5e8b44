/*
 * Turns address texts into linear addresses, segments and offsets of emulated memory. The register
 * names AX to DH are first replaced in the text by the registers' current values. The part before
 * ":" (DS when there is none) picks the segment, and the part after it goes to evalExprHex. That
 * function rewrites hexadecimal words, symbols and brackets into a decimal expression for
 * analyse_expression. BX, SI, DI and BP count as 0 there, and
 * get_offset_from_registers_memory_combination adds their real values afterwards. The four address
 * functions catch every exception and return their failure value.
 */
#include "emulator/address_text.h"

#include <cstring>

#include "emulator/text_util.h"
#include "foundation/analyser.h"
#include "foundation/convert.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace {

// Characters that end a word when looking for register names; they become blanks in a scratch copy
// only.
constexpr std::string_view kRegisterBreaks = "{}[]+-*/()^~%<>&|,.=#!'\":\t";
constexpr std::string_view kOperatorChars = "+-*/()^~%<>&|";

// Keeps only the low four nibbles: 1234Ah gives "234A" and 5 gives "0005".
std::string hex4(uint32_t v) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[i] = digits[v & 15];
  return s;
}

// The part arrives in upper case. The segment register names give their current values. Any other
// text gives its leading hexadecimal value, or -1 when leadingHex yields none.
int32_t segmentOf(const Machine& m, const std::string& part) {
  if (part == "DS") return static_cast<uint16_t>(m.DS);
  if (part == "CS") return static_cast<uint16_t>(m.CS);
  if (part == "ES") return static_cast<uint16_t>(m.ES);
  if (part == "SS") return static_cast<uint16_t>(m.SS);
  const auto v = emu::leadingHex(part, 0xFFFF);
  return v ? static_cast<int32_t>(*v) : -1;
}

// A word of an expression in the hexadecimal mode.
int32_t wordValue(std::string_view word, const SymbolLookup& symbols) {
  // Symbols are tried first, so a symbol whose name is all hexadecimal digits gives its offset
  // instead of its hexadecimal value.
  if (symbols) {
    if (const auto v = symbols(word)) return *v;
  }
  const std::string u = emu::upper(word);
  // Base and index registers count as 0 here because the caller adds their values after
  // evaluation.
  if (u == "BX" || u == "SI" || u == "DI" || u == "BP") return 0;
  if (u.find('.') != std::string::npos) return 0;
  std::string digits;
  // Underscores are skipped and reading stops at the first non-hexadecimal character: "10h" gives
  // digits "10", that is 16.
  for (char c : u) {
    if (c == '_') continue;
    if (emu::hexDigit(c) < 0) break;
    digits += c;
  }
  // Only the last four digits count: "12345" becomes "2345".
  if (digits.size() > 4) digits = digits.substr(digits.size() - 4);
  return static_cast<int32_t>(emu::leadingHex(digits, 0xFFFF).value_or(0));
}

}  // namespace

bool is_HEX_string(std::string_view text) {
  for (char c : text)
    if (emu::hexDigit(c) < 0) return false;
  return true;
}

// Only lower-case names match. Byte registers are padded to four digits, and BX, SI, DI, BP and
// the segment registers give "".
std::string get_register_value(const Machine& m, std::string_view name) {
  if (name == "ax") return hex4(static_cast<uint16_t>(m.get_AX()));
  if (name == "cx") return hex4(static_cast<uint16_t>(m.get_CX()));
  if (name == "dx") return hex4(static_cast<uint16_t>(m.get_DX()));
  if (name == "sp") return hex4(static_cast<uint16_t>(m.SP));
  if (name == "ip") return hex4(static_cast<uint16_t>(m.IP));
  if (name == "al") return hex4(m.AL);
  if (name == "ah") return hex4(m.AH);
  if (name == "bl") return hex4(m.BL);
  if (name == "bh") return hex4(m.BH);
  if (name == "cl") return hex4(m.CL);
  if (name == "ch") return hex4(m.CH);
  if (name == "dl") return hex4(m.DL);
  if (name == "dh") return hex4(m.DH);
  return {};
}

void replace_any_wrong_register_name_inside_with_hex_BY_REF(const Machine& m, std::string& text) {
  try {
    // Words are found in a copy whose break characters are blanks, so "[bx+ax]" splits into "bx"
    // and "ax" while the text keeps its punctuation.
    std::string copy = text;
    for (char& c : copy)
      if (kRegisterBreaks.find(c) != std::string_view::npos) c = ' ';
    static constexpr std::string_view names[] = {"ax", "dx", "cx", "ip", "sp", "al", "ah",
                                                 "bl", "bh", "cl", "ch", "dl", "dh"};
    std::size_t i = 0;
    while (i < copy.size()) {
      while (i < copy.size() && copy[i] == ' ') ++i;
      std::size_t j = i;
      while (j < copy.size() && copy[j] != ' ') ++j;
      // Only two-letter words can be register names.
      if (j - i == 2) {
        const std::string name = emu::lower(copy.substr(i, 2));
        bool known = false;
        for (auto n : names) known = known || n == name;
        if (known) {
          const std::string value = get_register_value(m, name);
          std::string out;
          // Every case-insensitive occurrence of the two letters in the text is replaced: with AX
          // = 0010h, "ES:[DI+ax]" becomes "ES:[DI+0010]". ES, DS and the other segment names are
          // not in the list, so they survive for segmentOf.
          for (std::size_t k = 0; k < text.size();) {
            if (k + 1 < text.size() && emu::lower(text.substr(k, 2)) == name) {
              out += value;
              k += 2;
            } else {
              out += text[k++];
            }
          }
          text = out;
        }
      }
      i = j;
    }
  } catch (...) {
  }
}

// Builds a decimal expression string for analyse_expression. Numbers go in as decimal, "[" and "]"
// become brackets, and a value directly after another value or a closing bracket is joined with
// "+". For example, "10[BX]" becomes "16+(0)", which gives 16.
std::optional<int32_t> evalExprHex(std::string_view text, const SymbolLookup& symbols) {
  std::string expr;
  bool anyValue = false;
  bool afterValue = false;  // the last token was a value or a closing bracket
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '[') {
      if (afterValue) expr += '+';
      expr += '(';
      afterValue = false;
      ++i;
    } else if (c == ']' || c == ')') {
      expr += ')';
      afterValue = true;
      ++i;
    } else if (kOperatorChars.find(c) != std::string_view::npos) {
      expr += c;
      afterValue = false;
      ++i;
    } else {
      std::size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '[' &&
             text[j] != ']' && kOperatorChars.find(text[j]) == std::string_view::npos)
        ++j;
      if (afterValue) expr += '+';
      expr += std::to_string(wordValue(text.substr(i, j - i), symbols));
      anyValue = true;
      afterValue = true;
      i = j;
    }
  }
  if (!anyValue) return std::nullopt;
  const int32_t v = analyse_expression(expr);
  // Results outside the signed and unsigned word ranges count as no value.
  if (v < -32768 || v > 65535) return std::nullopt;
  return v;
}

std::string get_offset_from_registers_memory_combination(const Machine& m, const std::string& text,
                                                         const SymbolLookup& symbols) {
  try {
    const auto v = evalExprHex(text, symbols);
    if (!v) return "-";
    // The expression is cut to a signed word before the registers are added. Each register named
    // anywhere is added once, whatever sign or count it has in the text. With BX = 0100h and SI =
    // 0020h, "[BX+SI+10]" gives 10h + 100h + 20h = "0130".
    int16_t value = static_cast<int16_t>(*v);
    if (find_word(text, "BX")) value = add_words_wrap(value, m.get_BX());
    if (find_word(text, "SI")) value = add_words_wrap(value, m.SI);
    if (find_word(text, "DI")) value = add_words_wrap(value, m.DI);
    if (find_word(text, "BP")) value = add_words_wrap(value, m.BP);
    return hex4(static_cast<uint16_t>(value));
  } catch (...) {
    return "-";
  }
}

int32_t get_physical_address_from_hex_ea(const Machine& m, std::string& text,
                                         const SymbolLookup& symbols) {
  try {
    text = emu::trim(text);
    // Five or more pure hexadecimal digits are read as a linear address: "B8000" gives B8000h.
    if (text.size() >= 5 && is_HEX_string(text)) {
      const auto v = emu::leadingHex(text, 0x7FFFFFFF);
      return v ? static_cast<int32_t>(*v) : -1;
    }
    std::string t = text;
    replace_any_wrong_register_name_inside_with_hex_BY_REF(m, t);
    const auto colon = t.find(':');
    const std::string segPart = colon == std::string::npos ? "DS" : emu::upper(t.substr(0, colon));
    const std::string offPart = emu::upper(colon == std::string::npos ? t : t.substr(colon + 1));
    const int32_t seg = segmentOf(m, segPart);
    if (seg < 0) return -1;
    const std::string off = get_offset_from_registers_memory_combination(m, offPart, symbols);
    if (off == "-") return -1;
    // A segment and an offset combine as segment * 16 + offset: "0100:0200" gives 1000h + 200h =
    // 1200h.
    return seg * 16 + static_cast<int32_t>(*emu::leadingHex(off, 0xFFFF));
  } catch (...) {
    return -1;
  }
}

// The symbol table is not needed here, since only the segment part is read.
int32_t get_segment_address_from_hex_ea(const Machine& m, const std::string& text, const SymbolLookup&) {
  try {
    std::string t = text;
    replace_any_wrong_register_name_inside_with_hex_BY_REF(m, t);
    const auto colon = t.find(':');
    const std::string segPart = colon == std::string::npos ? "DS" : emu::upper(t.substr(0, colon));
    return segmentOf(m, segPart);
  } catch (...) {
    return -1;
  }
}

int32_t get_offset_address_from_hex_ea(const Machine& m, const std::string& text,
                                       const SymbolLookup& symbols) {
  try {
    std::string t = text;
    replace_any_wrong_register_name_inside_with_hex_BY_REF(m, t);
    const auto colon = t.find(':');
    const std::string offPart = emu::upper(colon == std::string::npos ? t : t.substr(colon + 1));
    const std::string off = get_offset_from_registers_memory_combination(m, offPart, symbols);
    // An offset expression without a value gives 0 rather than the failure value -1.
    if (off == "-") return 0;
    return static_cast<int32_t>(*emu::leadingHex(off, 0xFFFF));
  } catch (...) {
    return -1;
  }
}

}  // namespace zx
