#include "assembler/names.h"

#include <array>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "assembler/tables.h"
#include "assembler/text_util.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace {

bool is_letter_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || asmtext::is_digit(c); }

using E = WordEncoding;
using K = WordKind;

// The words the assembler reads, each with its kind and what the line
// dispatch and the checks need. The conditional jumps and loops, the shifts
// and rotates and the register names come from the tables of tables.h.
constexpr AsmWord kWords[] = {
    // Instructions without operands: their bytes are the form table's row
    // (PUSHA and POPA, of the 80186, have none: their bytes are written here)
    {"AAA", K::Instruction, E::NoOperands},
    {"AAD", K::Instruction, E::NoOperands},
    {"AAM", K::Instruction, E::NoOperands},
    {"AAS", K::Instruction, E::NoOperands},
    {"CBW", K::Instruction, E::NoOperands},
    {"CLC", K::Instruction, E::NoOperands},
    {"CLD", K::Instruction, E::NoOperands},
    {"CLI", K::Instruction, E::NoOperands},
    {"CMC", K::Instruction, E::NoOperands},
    {"CMPSB", K::Instruction, E::NoOperands},
    {"CMPSW", K::Instruction, E::NoOperands},
    {"CWD", K::Instruction, E::NoOperands},
    {"DAA", K::Instruction, E::NoOperands},
    {"DAS", K::Instruction, E::NoOperands},
    {"HLT", K::Instruction, E::NoOperands},
    {"INTO", K::Instruction, E::NoOperands},
    {"IRET", K::Instruction, E::NoOperands},
    {"LAHF", K::Instruction, E::NoOperands},
    {"LODSB", K::Instruction, E::NoOperands},
    {"LODSW", K::Instruction, E::NoOperands},
    {"MOVSB", K::Instruction, E::NoOperands},
    {"MOVSW", K::Instruction, E::NoOperands},
    {"NOP", K::Instruction, E::NoOperands},
    {"POPA", K::Instruction, E::NoOperands, false, {0x61}, 1},
    {"POPF", K::Instruction, E::NoOperands},
    {"PUSHA", K::Instruction, E::NoOperands, false, {0x60}, 1},
    {"PUSHF", K::Instruction, E::NoOperands},
    {"SAHF", K::Instruction, E::NoOperands},
    {"SCASB", K::Instruction, E::NoOperands},
    {"SCASW", K::Instruction, E::NoOperands},
    {"STC", K::Instruction, E::NoOperands},
    {"STD", K::Instruction, E::NoOperands},
    {"STI", K::Instruction, E::NoOperands},
    {"STOSB", K::Instruction, E::NoOperands},
    {"STOSW", K::Instruction, E::NoOperands},
    {"XLAT", K::Instruction, E::NoOperands},
    {"XLATB", K::Instruction, E::NoOperands},
    // Instructions with operands: their encoder, and whether they take two at most
    {"ADC", K::Instruction, E::Alu, true},
    {"ADD", K::Instruction, E::Alu, true},
    {"AND", K::Instruction, E::Alu, true},
    {"CMP", K::Instruction, E::Alu, true},
    {"OR", K::Instruction, E::Alu, true},
    {"SBB", K::Instruction, E::Alu, true},
    {"SUB", K::Instruction, E::Alu, true},
    {"TEST", K::Instruction, E::Alu, true},
    {"XOR", K::Instruction, E::Alu, true},
    {"MOV", K::Instruction, E::Mov, true},
    {"LEA", K::Instruction, E::Lea, true},
    {"LDS", K::Instruction, E::LdsLes, true},
    {"LES", K::Instruction, E::LdsLes, true},
    {"XCHG", K::Instruction, E::Xchg, true},
    {"IN", K::Instruction, E::In, true},
    {"OUT", K::Instruction, E::Out, true},
    {"INC", K::Instruction, E::IncDec},
    {"DEC", K::Instruction, E::IncDec},
    {"NEG", K::Instruction, E::Unary},
    {"NOT", K::Instruction, E::Unary},
    {"MUL", K::Instruction, E::Unary},
    {"DIV", K::Instruction, E::Unary},
    {"IMUL", K::Instruction, E::Unary},
    {"IDIV", K::Instruction, E::Unary},
    {"INT", K::Instruction, E::Int},
    {"JMP", K::Instruction, E::Jmp},
    {"CALL", K::Instruction, E::Call},
    {"RET", K::Instruction, E::Ret},
    {"RETN", K::Instruction, E::Ret},
    {"RETF", K::Instruction, E::Ret},
    {"PUSH", K::Instruction, E::Push},
    {"POP", K::Instruction, E::Pop},
    // Repeat prefixes: their byte is the form table's row
    {"REP", K::Prefix, E::Repeat},
    {"REPE", K::Prefix, E::Repeat},
    {"REPZ", K::Prefix, E::Repeat},
    {"REPNE", K::Prefix, E::Repeat},
    {"REPNZ", K::Prefix, E::Repeat},
    // Directives; those that, standing second on a line, define its first word
    {"DB", K::Directive, E::None, false, {}, 0, true},
    {"DW", K::Directive, E::None, false, {}, 0, true},
    {"DD", K::Directive, E::None, false, {}, 0, true},
    {"PROC", K::Directive, E::None, false, {}, 0, true},
    {"ENDP", K::Directive, E::None, false, {}, 0, true},
    {"SEGMENT", K::Directive, E::None, false, {}, 0, true},
    {"ENDS", K::Directive, E::None, false, {}, 0, true},
    {"EQU", K::Directive, E::None, false, {}, 0, true},
    {"MACRO", K::Directive, E::None, false, {}, 0, true},
    {"LABEL", K::Directive, E::None, false, {}, 0, true},
    {"ORG", K::Directive},
    {"END", K::Directive},
    {"ENDM", K::Directive},
    {"LOCAL", K::Directive},
    {"ASSUME", K::Directive},
    {"INCLUDE", K::Directive},
    {".RADIX", K::Directive},
    {".MODEL", K::Directive},
    {".DATA", K::Directive},
    {".CODE", K::Directive},
    {".STACK", K::Directive},
    {".EXIT", K::Directive},
    {".STARTUP", K::Directive},
    {".START", K::Directive},
    {".8086", K::Directive},
    {".8088", K::Directive},
    {".186", K::Directive},
    {".0186", K::Directive},
    {".MACROS", K::Directive},
    {".PROCEDURES", K::Directive},
    {"@DATA", K::Directive},  // the data segment of the simplified segment directives
    // The location counter and an unset value
    {"$", K::Sign},
    {"?", K::Sign},
    // The operators, size and distance words an expression may hold
    {"OFFSET", K::Operator},
    {"SEG", K::Operator},
    {"DUP", K::Operator},
    {"PTR", K::Operator},
    {"BYTE", K::Operator},
    {"WORD", K::Operator},
    {"DWORD", K::Operator},
    {"B.", K::Operator},
    {"W.", K::Operator},
    {"DW.", K::Operator},
    {"SHORT", K::Operator},
    {"NEAR", K::Operator},
    {"FAR", K::Operator},
};

// The form table's row of a word without operands, where its key is more
// than the word.
constexpr std::pair<std::string_view, std::string_view> kRowKeys[] = {
    {"XLAT", "XLAT mb"},        {"REP", "REP (prefix)"},     {"REPE", "REPE (prefix)"},
    {"REPZ", "REPZ (prefix)"},  {"REPNE", "REPNE (prfix)"},  {"REPNZ", "REPNZ (prfix)"},
};

// A word without operands or a repeat prefix takes its bytes from its row of
// the form table: one definition of them.
AsmWord with_row_bytes(AsmWord w) {
  if ((w.encoding != E::NoOperands && w.encoding != E::Repeat) || w.byte_count != 0) return w;
  std::string_view key = w.word;
  for (const auto& [word, row_key] : kRowKeys)
    if (word == w.word) key = row_key;
  if (const int row = find_instruction_form(key); row >= 0) {
    const InstructionForm& f = instruction_form_table()[static_cast<std::size_t>(row)];
    w.bytes[0] = f.bytes[0];
    w.bytes[1] = f.bytes[1];
    w.byte_count = f.byte_count;
  }
  return w;
}

template <typename Words>
bool listed(const Words& words, std::string_view word) {
  for (const auto& w : words)
    if (asmtext::iequals(word, w)) return true;
  return false;
}

// Every word in upper case with its row: one look-up per word, since the
// line dispatch asks for every line of every pass. An open-addressed table
// of the rows' indexes (far more slots than words, so a probe is short),
// made in one go without a node per word.
class WordRows {
 public:
  WordRows() {
    slots_.fill(-1);
    rows_.reserve(std::size(kWords) + SHIFT_MNEMONICS.size() + jcc_table().size() + REGISTER_NAMES_16.size() +
                  REGISTER_NAMES_8.size() + REGISTER_NAMES_SEG.size() + 1);
    for (const AsmWord& w : kWords) add(with_row_bytes(w));
    for (const std::string_view w : SHIFT_MNEMONICS) add(AsmWord{w, K::Instruction, E::Shift, true});
    for (const JccEntry& j : jcc_table()) add(AsmWord{j.mnemonic, K::Instruction, E::JumpIf});
    for (const auto* names : {&REGISTER_NAMES_16, &REGISTER_NAMES_8})
      for (const std::string_view w : *names) add(AsmWord{w, K::Register});
    for (const std::string_view w : REGISTER_NAMES_SEG) add(AsmWord{w, K::Register});
    add(AsmWord{"IP", K::Register});
  }
  // The row of an upper-case word, or nullptr.
  const AsmWord* find(std::string_view word) const {
    for (std::size_t i = hash(word) & kMask;; i = (i + 1) & kMask) {
      const std::int16_t r = slots_[i];
      if (r < 0) return nullptr;
      if (rows_[static_cast<std::size_t>(r)].word == word) return &rows_[static_cast<std::size_t>(r)];
    }
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  static std::size_t hash(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  static constexpr std::size_t kMask = kSlots - 1;
  // The first row of a word stays (a word listed twice keeps its first row).
  void add(const AsmWord& w) {
    std::size_t i = hash(w.word) & kMask;
    for (; slots_[i] >= 0; i = (i + 1) & kMask)
      if (rows_[static_cast<std::size_t>(slots_[i])].word == w.word) return;
    slots_[i] = static_cast<std::int16_t>(rows_.size());
    rows_.push_back(w);
  }
  std::array<std::int16_t, kSlots> slots_{};
  std::vector<AsmWord> rows_;
};

const WordRows& word_rows() {
  static const WordRows words;
  return words;
}

std::optional<WordKind> kind_of(std::string_view word) {
  const AsmWord* w = find_asm_word(word);
  if (w == nullptr) return std::nullopt;
  return w->kind;
}

bool is_break(char c) { return asmtext::kBreakSet(c) || c == '\r' || c == '\n'; }

}  // namespace

const AsmWord* find_asm_word(std::string_view word) {
  if (word.empty() || word.size() > 11) return nullptr;  // longer than every word of the table
  const asmtext::UpperText up(word);
  return word_rows().find(up.view());
}

bool defines_first_word(std::string_view word) {
  const AsmWord* w = find_asm_word(word);
  return w != nullptr && w->defines_first_word;
}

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
    if (asmtext::is_quote(c)) {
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
