#pragma once
// What a name is, the words no name may take, and when a word stands whole
// in a text. Every reader that must tell a name from other words asks is_name
// (the label test, the evaluator and the undefined-name reports after it, the
// DD values, "seg NAME" in data); every definition of a label, variable,
// procedure, segment, macro or equate asks is_free_name, which asks both
// is_name and is_reserved_name.
#include <cstdint>
#include <string_view>

namespace zx {

// ---- the words the assembler reads -------------------------------------------------------------

enum class WordKind : std::uint8_t {
  Instruction,  // a mnemonic the line dispatch assembles
  Prefix,       // REP and its forms
  Directive,
  Register,
  Operator,     // an operator, size or distance word of an expression
  Sign,         // "$" and "?"
};

// The encoder the line dispatch hands an instruction or prefix line to.
enum class WordEncoding : std::uint8_t {
  None,
  NoOperands,  // the line is the word alone: its bytes
  Alu, Mov, Lea, LdsLes, Xchg, In, Out,  // two operands at most
  IncDec, Unary, Int, Jmp, Call, Ret, Push, Pop,
  Shift, JumpIf,
  Repeat,      // a prefix byte, then the rest of the line
};

// One row of the word table: the one place that says what a word is. The
// line dispatch, the reserved-name rule (is_reserved_name), the operator test
// (is_operator_word) and the definition test (defines_first_word) read it.
struct AsmWord {
  std::string_view word;  // upper case
  WordKind kind;
  WordEncoding encoding = WordEncoding::None;
  bool two_operands = false;       // a third operand is reported
  std::uint8_t bytes[2] = {0, 0};  // NoOperands and Repeat: the bytes emitted
  std::uint8_t byte_count = 0;
  bool defines_first_word = false;  // a directive that, standing second, defines the line's first word
};

// The row of `word` (any case); nullptr for a word the assembler does not read.
const AsmWord* find_asm_word(std::string_view word);

// True when `word` (any case) is DB, DW, DD, PROC, ENDP, SEGMENT, ENDS, EQU,
// MACRO or LABEL: standing second on a line, it makes the first word a name
// that the line defines.
bool defines_first_word(std::string_view word);

// ---- names -------------------------------------------------------------------------------------

// A character that a name may hold: a letter, a digit, "_", "@", "?" or "$".
// Never ".": the symbol look-ups, the evaluator and the relocation test cut
// words at ".", so a name holding one could be defined but never used (and
// "b.", "w." and "dw." read as size words).
bool is_name_char(char c);

// A word written as a name: name characters only, no digit first, and more
// than the signs "?" and "$" (an unset value, the location counter).
// foo, _foo, @data, ?foo, $foo and msg$ are names; 1x, ?, $, a.b, .foo and a+b
// are not.
bool is_name(std::string_view word);

// A name (is_name), or name parts joined by "." (q.r, .foo): a word that the
// undefined-name reports take for a name meant, although no definition may
// take it.
bool is_name_or_dotted(std::string_view word);

// The register names AX..DI, AL..BH, CS, DS, ES, SS and IP (any case).
bool is_register_name(std::string_view word);
// CS, DS, ES and SS (any case).
bool is_segment_register_name(std::string_view word);

// The instructions the assembler assembles (any case), prefixes not counted.
bool is_instruction_mnemonic(std::string_view word);

// OFFSET, SEG, DUP, PTR and the size and distance words BYTE, WORD, DWORD,
// B., W., DW., SHORT, NEAR and FAR (any case).
bool is_operator_word(std::string_view word);

// The words the assembler reads as something other than a name (any case):
// the instruction mnemonics and prefixes it assembles, its directives and
// @data, the operators and size words, "$" and "?", and the register names. No label,
// variable, procedure, segment, macro or equate may take one, since the
// assembler would read its uses as that word, or the word as the name.
// Words it does not read (TITLE, PAGE, NAME, COMMENT, MOD, LOCK, WAIT, the
// string mnemonics without B or W) stay names.
bool is_reserved_name(std::string_view word);

// A name (is_name) that is no reserved word (is_reserved_name): the words a
// label, variable, procedure, segment, macro or equate may be named.
bool is_free_name(std::string_view word);

// True when `word` stands in `text` as a whole word outside quotes, without
// regard to case: a word break (the tokenizer's break characters, tab among
// them) or the end of the text on each side. A word that itself holds a
// break character, as a.b, is found where it stands whole: the rule reads
// "w.x" as holding x, and "a.b" as holding a.b.
bool has_whole_word(std::string_view text, std::string_view word);

}  // namespace zx
