#include "assembler/names.h"

#include <optional>
#include <unordered_map>

#include "assembler/tables.h"
#include "assembler/text_util.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace {

bool is_letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || asmtext::is_digit(c); }

// The instructions the line dispatch assembles, besides the conditional jumps
// and loops and the shifts and rotates (tables.h holds those, and the registers).
constexpr std::string_view kInstructions[] = {
    "AAA",   "AAD",   "AAM",   "AAS",   "ADC",   "ADD",  "AND",  "CALL", "CBW",   "CLC",   "CLD",   "CLI",
    "CMC",   "CMP",   "CMPSB", "CMPSW", "CWD",   "DAA",  "DAS",  "DEC",  "DIV",   "HLT",   "IDIV",  "IMUL",
    "IN",    "INC",   "INT",   "INTO",  "IRET",  "JMP",  "LAHF", "LDS",  "LEA",   "LES",   "LODSB", "LODSW",
    "MOV",   "MOVSB", "MOVSW", "MUL",   "NEG",   "NOP",  "NOT",  "OR",   "OUT",   "POP",   "POPA",  "POPF",
    "PUSH",  "PUSHA", "PUSHF", "RET",   "RETF",  "RETN", "SAHF", "SBB",  "SCASB", "SCASW", "STC",   "STD",
    "STI",   "STOSB", "STOSW", "SUB",   "TEST",  "XCHG", "XLAT", "XLATB", "XOR"};
// The other words the assembler reads.
constexpr std::string_view kOtherWords[] = {
    // Prefixes
    "REP", "REPE", "REPZ", "REPNE", "REPNZ",
    // Directives
    "DB", "DW", "DD", "ORG", "EQU", "PROC", "ENDP", "SEGMENT", "ENDS", "END", "MACRO", "ENDM", "LOCAL", "LABEL",
    "ASSUME", "INCLUDE", ".RADIX", ".MODEL", ".DATA", ".CODE", ".STACK", ".EXIT", ".STARTUP", ".START", ".8086",
    ".8088", ".186", ".0186", ".MACROS", ".PROCEDURES",
    // The data segment of the simplified segment directives
    "@DATA",
    // The location counter and an unset value
    "$", "?"};
// The operators, size and distance words an expression may hold.
constexpr std::string_view kOperatorWords[] = {"OFFSET", "SEG", "DUP", "PTR",   "BYTE", "WORD", "DWORD",
                                               "B.",     "W.",  "DW.", "SHORT", "NEAR", "FAR"};

template <typename Words>
bool listed(const Words& words, std::string_view word) {
  for (const auto& w : words)
    if (asmtext::iequals(word, w)) return true;
  return false;
}

enum class WordKind { Instruction, Register, Operator, Other };

// Every reserved word in upper case, with its kind: one look-up per word,
// since the line dispatch asks for every line of every pass.
const std::unordered_map<std::string_view, WordKind>& reserved_words() {
  static const std::unordered_map<std::string_view, WordKind> words = [] {
    std::unordered_map<std::string_view, WordKind> m;
    for (const std::string_view w : kInstructions) m.emplace(w, WordKind::Instruction);
    for (const std::string_view w : SHIFT_MNEMONICS) m.emplace(w, WordKind::Instruction);
    for (const JccEntry& j : JCC_TABLE) m.emplace(j.mnemonic, WordKind::Instruction);
    for (const std::string_view w : REGISTER_NAMES_16) m.emplace(w, WordKind::Register);
    for (const std::string_view w : REGISTER_NAMES_8) m.emplace(w, WordKind::Register);
    for (const std::string_view w : REGISTER_NAMES_SEG) m.emplace(w, WordKind::Register);
    m.emplace("IP", WordKind::Register);
    for (const std::string_view w : kOtherWords) m.emplace(w, WordKind::Other);
    for (const std::string_view w : kOperatorWords) m.emplace(w, WordKind::Operator);
    return m;
  }();
  return words;
}

std::optional<WordKind> kind_of(std::string_view word) {
  if (word.empty() || word.size() > 11) return std::nullopt;  // longer than every reserved word
  const asmtext::UpperText up(word);
  const auto& words = reserved_words();
  const auto it = words.find(up.view());
  if (it == words.end()) return std::nullopt;
  return it->second;
}

bool is_break(char c) { return asmtext::kBreakSet(c) || c == '\r' || c == '\n'; }

}  // namespace

bool is_name_char(char c) { return is_letter_or_digit(c) || c == '_' || c == '@' || c == '?' || c == '$'; }

namespace {

// Name characters (and "." where `dots`), no digit first, and more than "?", "$" and ".".
bool name_shaped(std::string_view word, bool dots) {
  if (word.empty() || asmtext::is_digit(word[0])) return false;
  bool more_than_signs = false;
  for (const char c : word) {
    if (!is_name_char(c) && !(dots && c == '.')) return false;
    more_than_signs = more_than_signs || is_letter_or_digit(c) || c == '_' || c == '@';
  }
  return more_than_signs;
}

}  // namespace

bool is_name(std::string_view word) { return name_shaped(word, false); }

bool is_name_or_dotted(std::string_view word) { return name_shaped(word, true); }

bool is_segment_register_name(std::string_view word) { return listed(REGISTER_NAMES_SEG, word); }

bool is_register_name(std::string_view word) { return kind_of(word) == WordKind::Register; }

bool is_instruction_mnemonic(std::string_view word) { return kind_of(word) == WordKind::Instruction; }

bool is_operator_word(std::string_view word) { return kind_of(word) == WordKind::Operator; }

bool is_reserved_name(std::string_view word) { return kind_of(word).has_value(); }

bool is_free_name(std::string_view word) { return is_name(word) && !is_reserved_name(word); }

bool has_whole_word(std::string_view text, std::string_view word) {
  if (word.empty() || word.size() > text.size()) return false;
  char quote = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (at + word.size() > text.size()) break;
    if ((at == 0 || is_break(text[at - 1])) && asmtext::iequals(text.substr(at, word.size()), word) &&
        (at + word.size() == text.size() || is_break(text[at + word.size()])))
      return true;
  }
  return false;
}

}  // namespace zx
