#pragma once
// The one reading of an instruction operand: every token of the text is
// placed (a segment override, a base or index register, a part of the
// displacement, a size or distance word, OFFSET or SEG, a register operand)
// or the reading names the first token it could not place. The line
// dispatch reads each operand of an instruction line once into its record
// (Operand), and the encoders take the records, never the operand text: the
// text as the student wrote it stays beside the record for the messages.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/label_value.h"

namespace zx {

struct OperandReading {
  enum class Distance : std::uint8_t { None, Short, Near, Far };
  std::string_view override_register;  // CS, DS, ES or SS before ":", as written; empty when none
  std::int8_t base = -1;               // 3 BX or 5 BP (the 16-bit register codes); -1 none
  std::int8_t index = -1;              // 6 SI or 7 DI; -1 none
  std::string_view base_name;          // the base and index registers as written
  std::string_view index_name;
  std::string_view second_register;    // a second base or index ("[bx+bp]"), kept for the addressing-mode report
  std::string_view register_name;      // an operand that is one register alone (AX, CL, ES...)
  std::uint8_t size = 0;               // 1 BYTE / B., 2 WORD / W., 4 DWORD / DW.; 0 none written
  std::string_view size_word;          // the size word as written ("byte", "w.")
  bool size_dotted = false;            // the size written as "b.", "w." or "dw."
  Distance distance = Distance::None;  // SHORT, NEAR or FAR
  std::string_view distance_word;      // as written
  bool offset = false;                 // OFFSET stands in it
  bool seg = false;                    // SEG stands in it
  bool brackets = false;               // a "[" stands in it
  bool displacement = false;           // a number, a name or a character constant stands in it
  // The displacement, or the value of an operand that is no memory: its
  // numbers, names, constants, OFFSET and SEG and the operators between
  // them, as written, without the registers, brackets, size words and
  // override; a register's "+" is not kept.
  std::string value;
  // A ":" that joins two parts of the value ("1234h:5678h", "wv:5"), as written; empty when none.
  std::string_view colon;
  // A ":" after the last token ("JZ L:", "call L :"), no part of the value.
  bool trailing_colon = false;
  // The first token that could not be placed (with the sign or operator
  // before it, as "-si"); empty when every token was placed.
  std::string_view unplaced;

  // A memory operand: brackets, an address register or an override, or a
  // size word before a value ("word ptr 1234h", not OFFSET or SEG).
  bool memory() const {
    return brackets || base >= 0 || index >= 0 || !override_register.empty() || (size != 0 && !offset && !seg);
  }
  bool empty() const { return register_name.empty() && !memory() && value.empty(); }
};

// Reads `op` (one operand, without its comma). The views point into `op`.
OperandReading read_operand(std::string_view op);
// Reads the first operand of `text`, up to its first comma outside quotes;
// `length` takes the length of that operand (its comma not counted).
OperandReading read_operand(std::string_view text, std::size_t& length);

// What an operand's value names in the symbol table of the pass, read once
// for the line being assembled (Assembler::value_of): every step of the
// line's match, its encoders and its jumps take it from here, never from the
// text again. One walk over the value's words gives the symbol, its size,
// the DD variables and the words that are symbols; the whole value's row,
// the segment names and the other segment are read at their first question
// in the line (most lines never ask them). The operand record stays from
// pass to pass and serves every line of the same text, while the table and
// the segment a line stands in change: the record is the line's and the
// table's it was read for.
struct OperandValue {
  // The parts read so far (the walk is read with the record).
  enum Part : std::uint8_t {
    kRows = 1,
    kSegment = 2,
    kOtherSegment = 4,
    kVariable = 8,
    kImmediate = 16,
    kNumber = 32,
    kEvaluation = 64,
    kFarAddress = 128,
  };
  std::uint64_t line = 0;        // the line it was read for (0: never read)
  std::uint64_t generation = 0;  // the symbol table it was read in
  std::uint8_t parts = 0;        // Part bits
  // The walk.
  std::int16_t symbol_size = 0;  // the size of the symbol it names (-1 a label, 0 none): the first row met
  bool dword = false;            // a word of it is a DD variable
  bool names = false;            // a word of it, alone, is a symbol (a label, a variable, a procedure)
  // kRows: the row named by the whole value as written, and blanks around it left out; -1 none.
  std::int32_t row = -1, trimmed_row = -1;
  // kSegment: a word of it is a segment's name: its paragraph, which the loader relocates.
  bool segment = false;
  // kOtherSegment: a label of it stands in another named segment than the line.
  bool other_segment = false;
  // What the value is to the forms that take a value or a variable:
  bool variable = false;       // kVariable: a variable's memory ("wv", "wv+2", "[5]", no address register)
  bool immediate = false;      // kImmediate: a value (numbers, labels, variables' offsets and operators)
  bool location_word = false;  // kImmediate: it holds the word that stands for the location counter
  bool number_alone = false;   // kNumber: one number written alone ("21h", 'a'), no expression
  // kEvaluation: its one evaluation in the line ("$" is where the line's
  // bytes begin, its override and all, in every step and every copy).
  ValueEvaluation evaluation;
  // kFarAddress: "seg:off" written as two numbers, each read once: the offset
  // and the segment, and whether either is over a word (none: no such address).
  struct FarAddress {
    std::int32_t offset = 0, segment = 0;
    bool overflow = false;
  };
  std::optional<FarAddress> far_address;
};

// A register's or a distance word's name in an operand record: held in the
// record itself (these words are at most five letters; a longer text keeps
// its first kCapacity characters, which no such word reaches).
class OperandWord {
 public:
  static constexpr std::size_t kCapacity = 7;
  OperandWord() = default;
  OperandWord(std::string_view s) { assign(s); }  // NOLINT: a word is its text
  OperandWord& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  void assign(std::string_view s) {
    size_ = static_cast<std::uint8_t>(std::min(s.size(), kCapacity));
    for (std::size_t i = 0; i < size_; ++i) text_[i] = s[i];
  }
  std::string_view view() const { return {text_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT: read as its text
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  friend bool operator==(const OperandWord& a, std::string_view b) { return a.view() == b; }

 private:
  char text_[kCapacity] = {};
  std::uint8_t size_ = 0;
};

// An instruction operand as its line keeps it from pass to pass: what its
// reading placed, and the text the student wrote, for the messages and the
// listing.
struct OperandRecord {
  enum class Kind : std::uint8_t {
    None,      // nothing written
    Register,  // one register alone
    Value,     // a value: a number, a name, an expression (a variable's name is memory to the encoders)
    Memory,    // brackets, an address register, an override, or a size word before a value
  };
  using Distance = OperandReading::Distance;
  Kind kind = Kind::None;
  // A register operand: its code (AL..BH and AX..DI 0..7, ES CS SS DS 0..3,
  // -1 for IP) and its width: 1 an 8-bit, 2 a 16-bit, 3 a segment register.
  std::int8_t reg = -1;
  std::uint8_t reg_width = 0;
  OperandWord reg_name;  // upper case ("AX")
  std::int8_t base = -1;   // 3 BX or 5 BP; -1 none
  std::int8_t index = -1;  // 6 SI or 7 DI; -1 none
  OperandWord first_register;   // the first address register as written ("si"): a jump to a label names it
  OperandWord second_register;  // a second base or index, upper case ("BP" in "[bx+bp]")
  std::uint8_t override_byte = 0;  // 26h ES, 2Eh CS, 36h SS, 3Eh DS; 0 none
  std::uint8_t size = 0;           // the size written: 1, 2 or 4; 0 none
  bool size_dotted = false;        // written as "b.", "w." or "dw."
  Distance distance = Distance::None;
  OperandWord distance_word;    // the distance word as written ("short")
  bool offset = false;          // OFFSET stands in it
  bool seg = false;             // SEG stands in it
  bool brackets = false;        // a "[" stands in it
  bool colon = false;           // a ":" joins two parts of the value ("1234h:5678h")
  bool trailing_colon = false;  // a ":" after it ("L:")
  // The displacement, or the value of an operand that is no memory, as an
  // expression (registers, brackets, sizes and override left out).
  std::string value;
  // A value the match has already read, which no step reads again from text:
  // the address a value written first stands for (MOV 1234h,AX), the offset
  // LEA loads. The displacement or immediate in place of `value`'s evaluation.
  std::optional<std::int32_t> number;
  // `number` is a segment's paragraph ("seg NAME" read from the segment's
  // row), which the loader relocates: a word, never a byte.
  bool paragraph = false;
  // Its character constants are values ('a', "AB"), which the evaluation
  // reads itself: set where the instruction takes them.
  bool chars = false;
  // Where the operand as written (Operand::text) lies in its line's text.
  std::uint32_t text_at = 0, text_length = 0;
  // A word of `value` that the evaluation reads whole and the symbol
  // look-ups split at a ".", "=", "#" or "!" ("wv.", "wv.5") stands in it.
  // Whether the part before the split is a symbol is the evaluation's question.
  bool split_word = false;
  // A far address ("1234h:5678h", "$ : 5"): where its segment and its offset
  // lie in `value` (the texts before the first ":" and after it, up to a
  // next one); the lengths are 0 where a part is missing.
  std::uint16_t far_segment_at = 0, far_segment_length = 0;
  std::uint16_t far_offset_at = 0, far_offset_length = 0;

  bool is_register(int width) const { return kind == Kind::Register && reg_width == width && reg >= 0; }
  bool is_register(std::string_view upper_name) const { return kind == Kind::Register && reg_name == upper_name; }
  bool has_address_register() const { return base >= 0 || index >= 0; }
};

// An operand of the line being assembled, as the encoders take it: its
// record and the value record of the line (Assembler::value_of), which is
// stale once the line is done and so is never kept with the record.
struct Operand : OperandRecord {
  std::string text;  // the operand as written, without the blanks around it
  mutable OperandValue read;
};

// The record of a reading; `text` is the operand as written.
Operand operand_of(const OperandReading& r, std::string_view text);

// The message for an operand with an unplaced token.
std::string unplaced_token_message(std::string_view op, std::string_view token);

}  // namespace zx
