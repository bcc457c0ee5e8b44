// The one reading of an instruction operand: see operand_reader.h.
#include "assembler/operand_reader.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "assembler/assembler.h"
#include "assembler/text_util.h"
#include "foundation/lang.h"

namespace zx {

using asmtext::is_quote;
constexpr std::size_t npos = std::string_view::npos;

namespace {

// What stood before the token being read.
enum class Before : std::uint8_t {
  Start,            // nothing, a size or distance word, OFFSET, SEG or an override
  Plus,             // "+"
  Minus,            // "-"
  Operator,         // any other operator character, or ":" not after a segment register
  Open,             // "[" or "("
  Close,            // "]" or ")"
  Value,            // a number, a name or a character constant
  AddressRegister,  // BX, BP, SI or DI
  Register,         // any other register
};

// The characters of a word: a name's, and "." (b., w., dw. and dotted names).
constexpr asmtext::CharSet kWordChars{
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@?$."};

// What a word of an operand is. The words are few and short: compared by
// length first, upper-cased as they are compared.
enum class WordIs : std::uint8_t {
  Value, AddressRegister, SegmentRegister, Register, Byte, Word, Dword, Ptr, Short, Near, Far, Offset, Seg,
};

bool same(std::string_view w, std::string_view upper_word) {
  for (std::size_t i = 0; i < w.size(); ++i)
    if (asmtext::up(w[i]) != upper_word[i]) return false;
  return true;
}

// The word's kind; `code` takes an address register's 16-bit code (3 BX, 5 BP, 6 SI, 7 DI).
WordIs word_is(std::string_view w, int& code) {
  switch (w.size()) {
    case 2: {
      const char a = asmtext::up(w[0]), b = asmtext::up(w[1]);
      const auto is = [&](const char* r) { return a == r[0] && b == r[1]; };
      if (is("BX")) return code = 3, WordIs::AddressRegister;
      if (is("BP")) return code = 5, WordIs::AddressRegister;
      if (is("SI")) return code = 6, WordIs::AddressRegister;
      if (is("DI")) return code = 7, WordIs::AddressRegister;
      if (b == 'S' && (a == 'C' || a == 'D' || a == 'E' || a == 'S')) return WordIs::SegmentRegister;
      if ((b == 'X' || b == 'L' || b == 'H') && (a == 'A' || a == 'B' || a == 'C' || a == 'D')) return WordIs::Register;
      if (is("SP") || is("IP")) return WordIs::Register;
      return WordIs::Value;
    }
    case 3:
      if (same(w, "PTR")) return WordIs::Ptr;
      if (same(w, "FAR")) return WordIs::Far;
      if (same(w, "SEG")) return WordIs::Seg;
      return WordIs::Value;
    case 4:
      if (same(w, "BYTE")) return WordIs::Byte;
      if (same(w, "WORD")) return WordIs::Word;
      if (same(w, "NEAR")) return WordIs::Near;
      return WordIs::Value;
    case 5:
      if (same(w, "DWORD")) return WordIs::Dword;
      if (same(w, "SHORT")) return WordIs::Short;
      return WordIs::Value;
    case 6: return same(w, "OFFSET") ? WordIs::Offset : WordIs::Value;
    default: return WordIs::Value;
  }
}

// The length of a leading "B.", "W." or "DW." size word and its size; 0 when none.
std::size_t size_prefix(std::string_view w, std::uint8_t& size) {
  if (w.size() >= 2 && w[1] == '.') {
    if (asmtext::up(w[0]) == 'B') return size = 1, 2;
    if (asmtext::up(w[0]) == 'W') return size = 2, 2;
  } else if (w.size() >= 3 && w[2] == '.' && asmtext::up(w[0]) == 'D' && asmtext::up(w[1]) == 'W') {
    return size = 4, 3;
  }
  return 0;
}

// An operator that still waits for what it joins.
bool dangling(Before before) { return before == Before::Plus || before == Before::Minus || before == Before::Operator; }

}  // namespace

OperandReading read_operand(std::string_view op) {
  std::size_t length = 0;
  OperandReading r = read_operand(op, length);
  if (length < op.size() && r.unplaced.empty()) r.unplaced = op.substr(length, 1);  // a comma: a second operand
  return r;
}

namespace {

// One reading of one operand: the state between its tokens, and one member
// for each kind of token.
class OperandReader {
 public:
  explicit OperandReader(std::string_view op) : op_(op) {}
  OperandReading read(std::size_t& length);

 private:
  // The groups open ("[" or "("): whether a register may stand in them (a
  // "[" that adds, never a "(" or a "[" after "-" or "*"), and whether one does.
  struct Group {
    bool adds;
    bool holds_register;
    bool parenthesis;  // the value holds a "(" for it
    char open;         // "[" or "("
    std::size_t at;    // where it opens
  };
  static constexpr int kMaxDepth = 32;

  void fail(std::size_t from, std::size_t to) {
    if (r_.unplaced.empty()) r_.unplaced = op_.substr(from, to - from);
  }
  void add_value(std::string_view part);
  void set_size(std::uint8_t size, std::size_t from, std::size_t to);
  void set_distance(OperandReading::Distance d, std::size_t from, std::size_t to);
  void value(std::size_t from, std::size_t to);
  void note_outside(std::size_t from, std::size_t to);
  std::size_t read_quote(std::size_t i);
  std::size_t read_word(std::size_t i);
  void read_address_register(std::string_view w, int code, std::size_t i, std::size_t j);
  std::size_t read_override(std::string_view w, std::size_t i, std::size_t j);
  void read_register(std::string_view w, std::size_t i, std::size_t j);
  void open_group(char c, std::size_t i);
  void close_group(char c, std::size_t i);
  void read_operator(char c, std::size_t i);
  void finish(std::size_t end);

  std::string_view op_;
  OperandReading r_;
  Before before_ = Before::Start;
  std::size_t before_at_ = 0;      // where the operator before the token stands
  std::size_t register_at_ = 0;    // where the last address register stands
  int registers_ = 0, others_ = 0;  // registers, and the tokens of any other kind but sizes and overrides
  int square_ = 0, round_ = 0;
  std::size_t open_at_ = 0;
  Group groups_[kMaxDepth];
  int depth_ = 0, not_adding_ = 0;
  bool closed_address_group_ = false;  // the group closed last was an address (or held a register)
  // Registers outside brackets: such a register is the operand alone.
  std::size_t outside_from_ = npos, outside_to_ = 0, second_from_ = npos, second_to_ = 0;
  int outside_ = 0;
  bool other_token_ = false;  // a token other than a register alone: a value, a size, an operator, a bracket...
  std::size_t distance_from_ = npos, distance_to_ = 0;
  std::size_t first_from_ = npos, first_to_ = 0;  // the first address register
  char pending_ = 0;  // the operator before the next part of the value
};

// Appends a part of the value with the operator before it.
void OperandReader::add_value(std::string_view part) {
  if (pending_ != 0) {
    if (!(pending_ == '+' && r_.value.empty())) r_.value += pending_;
    pending_ = 0;
  } else if (!r_.value.empty()) {
    const char last = r_.value.back();
    if (kWordChars(last) || is_quote(last) || last == ')') r_.value += ' ';  // "1 shl 2", "offset x": words stay apart
  }
  r_.value += part;
}

// The size written at `from`..`to`: one size only.
void OperandReader::set_size(std::uint8_t size, std::size_t from, std::size_t to) {
  if (r_.size != 0 && r_.size != size) fail(from, to);
  // "1234h b.", "L word": a size after a value stands only after brackets ("[bx] word").
  if (before_ == Before::Value && !r_.brackets) fail(from, to);
  r_.size_dotted = op_[to - 1] == '.';
  r_.size = size;
  if (r_.size_word.empty()) r_.size_word = op_.substr(from, to - from);
  other_token_ = true;
  before_ = Before::Start;
}

void OperandReader::set_distance(OperandReading::Distance d, std::size_t from, std::size_t to) {
  // A distance word leads the operand: before any value, register or bracket.
  if (r_.distance != OperandReading::Distance::None || registers_ > 0 || others_ > 0 || r_.brackets ||
      !r_.override_register.empty())
    fail(from, to);
  r_.distance = d;
  distance_from_ = from, distance_to_ = to;
  r_.distance_word = op_.substr(from, to - from);
  other_token_ = true;
  before_ = Before::Start;
}

// A number, a name or a character constant from `from` to `to`: a part of the displacement.
void OperandReader::value(std::size_t from, std::size_t to) {
  // "bx 5", "L ?", "L dup", "5 '", "[bx] 5": nothing joins them.
  if (before_ == Before::AddressRegister || before_ == Before::Register || before_ == Before::Value ||
      (before_ == Before::Close && pending_ == 0))
    fail(from, to);
  add_value(op_.substr(from, to - from));
  r_.displacement = true;
  other_token_ = true;
  ++others_;
  before_ = Before::Value;
}

// A register outside brackets at `from`..`to`.
void OperandReader::note_outside(std::size_t from, std::size_t to) {
  if (square_ != 0) return;
  if (outside_++ == 0) outside_from_ = from, outside_to_ = to;
  else if (second_from_ == npos) second_from_ = from, second_to_ = to;
}

// A character constant: the text up to the same quote, all of it a value.
std::size_t OperandReader::read_quote(std::size_t i) {
  std::size_t j = op_.find(op_[i], i + 1);
  j = j == std::string_view::npos ? op_.size() : j + 1;
  value(i, j);
  return j;
}

void OperandReader::read_address_register(std::string_view w, int code, std::size_t i, std::size_t j) {
  if (before_ == Before::Minus || before_ == Before::Operator) {
    fail(before_at_, j);  // "-si", "*bx": a register is only added
  } else if (before_ == Before::Value || before_ == Before::AddressRegister || before_ == Before::Register ||
             before_ == Before::Close) {
    fail(i, j);  // two tokens with nothing between them
  } else if (code == r_.base || code == r_.index) {
    fail(i, j);  // the same register twice
  } else if (not_adding_ > 0) {
    fail(i, j);  // "(2+si)", "-[si]", "2*[bx]": a register inside a group that is no sum of addresses
  }
  if (pending_ == '+') pending_ = 0;  // the register's "+"
  // BX with BP, or SI with DI, the addressing-mode naming reports by name.
  if (code == 3 || code == 5) {
    if (r_.base < 0) r_.base = static_cast<std::int8_t>(code), r_.base_name = w;
    else if (r_.second_register.empty()) r_.second_register = w;
  } else if (r_.index < 0) {
    r_.index = static_cast<std::int8_t>(code), r_.index_name = w;
  } else if (r_.second_register.empty()) {
    r_.second_register = w;
  }
  if (depth_ > 0) groups_[depth_ - 1].holds_register = true;
  if (first_from_ == npos) first_from_ = i, first_to_ = j;
  register_at_ = i;
  ++registers_;
  note_outside(i, j);
  before_ = Before::AddressRegister;
}

// A segment register: an override when a ":" follows (the end of what it
// read), else a register operand.
std::size_t OperandReader::read_override(std::string_view w, std::size_t i, std::size_t j) {
  std::size_t k = j;
  while (k < op_.size() && (op_[k] == ' ' || op_[k] == '\t')) ++k;
  if (k == op_.size() || op_[k] != ':') {
    read_register(w, i, j);
    return j;
  }
  // One override, before every register and value ("[bx+es:5]" is none).
  if (!r_.override_register.empty() || others_ > 0 || registers_ > 0 || dangling(before_))
    fail(i, k + 1);
  else
    r_.override_register = w;
  before_ = Before::Start;
  return k + 1;
}

// A register that holds no address: the operand alone, never a part of one.
void OperandReader::read_register(std::string_view w, std::size_t i, std::size_t j) {
  if (square_ > 0 || round_ > 0) fail(i, j);
  r_.register_name = w;
  ++registers_;
  note_outside(i, j);
  before_ = Before::Register;
}

// A word: a register, a size or distance word, PTR, OFFSET, SEG or a part of
// the value. Returns where it ends.
std::size_t OperandReader::read_word(std::size_t i) {
  std::size_t j = i;
  while (j < op_.size() && kWordChars(op_[j])) ++j;
  const std::string_view w = op_.substr(i, j - i);
  std::uint8_t size = 0;
  if (const std::size_t p = size_prefix(w, size); p > 0) {
    set_size(size, i, i + p);
    return i + p;
  }
  int code = -1;
  switch (asmtext::is_digit(op_[i]) ? WordIs::Value : word_is(w, code)) {
    case WordIs::AddressRegister: read_address_register(w, code, i, j); break;
    case WordIs::SegmentRegister: return read_override(w, i, j);
    case WordIs::Register: read_register(w, i, j); break;
    case WordIs::Byte: set_size(1, i, j); break;
    case WordIs::Word: set_size(2, i, j); break;
    case WordIs::Dword: set_size(4, i, j); break;
    case WordIs::Ptr:
      // PTR goes with a size or distance word ("word ptr", "ptr word"), never after a part ("L ptr", "[bx] ptr").
      if (before_ == Before::Value || before_ == Before::Close || before_ == Before::Register ||
          before_ == Before::AddressRegister)
        fail(i, j);
      other_token_ = true, before_ = Before::Start;
      break;
    case WordIs::Short: set_distance(OperandReading::Distance::Short, i, j); break;
    case WordIs::Near: set_distance(OperandReading::Distance::Near, i, j); break;
    case WordIs::Far: set_distance(OperandReading::Distance::Far, i, j); break;
    case WordIs::Offset:
    case WordIs::Seg:
      if (before_ == Before::AddressRegister || before_ == Before::Register || before_ == Before::Value) fail(i, j);
      (w.size() == 3 ? r_.seg : r_.offset) = true;
      add_value(w);
      other_token_ = true;
      before_ = Before::Start;
      break;
    case WordIs::Value: value(i, j); break;
  }
  return j;
}

void OperandReader::open_group(char c, std::size_t i) {
  // A group that adds: at the start, after "+", "[" or a part it stands beside.
  const bool adds = c == '[' && (before_ == Before::Start || before_ == Before::Plus || before_ == Before::Value ||
                                 before_ == Before::Close || before_ == Before::AddressRegister ||
                                 (before_ == Before::Open && (depth_ == 0 || groups_[depth_ - 1].adds)));
  if (square_ == 0 && round_ == 0) open_at_ = i;
  if (c == '[') {
    ++square_;
    r_.brackets = true;
    // "wv[bx]", "[bx][5]": side by side, added.
    if (adds && (before_ == Before::Value || before_ == Before::Close) && pending_ == 0) pending_ = '+';
  } else {
    ++round_;
    if (before_ == Before::Close || before_ == Before::Value) fail(i, i + 1);  // "[bx](2)": nothing joins them
  }
  // A group that does not add is a part of the value ("-[5]", "(2+3)").
  if (!adds) add_value("(");
  if (depth_ == kMaxDepth) fail(i, i + 1);
  else groups_[depth_++] = {adds, false, !adds, c, i};
  if (!adds) ++not_adding_;
  before_ = Before::Open;
}

void OperandReader::close_group(char c, std::size_t i) {
  if (dangling(before_)) fail(before_at_, i + 1);  // "[bx+]": the operator joins nothing
  int& open = c == ']' ? square_ : round_;
  if (open == 0 || depth_ == 0 || groups_[depth_ - 1].open != (c == ']' ? '[' : '(')) {
    fail(i, i + 1);
  } else {
    --open;
    const Group g = groups_[--depth_];
    if (before_ == Before::Open) fail(g.at, i + 1);  // "[]", "( )": nothing in them
    if (!g.adds) --not_adding_;
    closed_address_group_ = g.holds_register || (g.open == '[' && g.adds);
    if (g.holds_register && depth_ > 0) groups_[depth_ - 1].holds_register = true;
    if (g.parenthesis) r_.value += ')';
  }
  before_ = Before::Close;
}

void OperandReader::read_operator(char c, std::size_t i) {
  if (c == '+' || c == '-') {
    if (pending_ != 0) add_value("");  // "5+-3": the sign stays with what follows
    pending_ = c;
    before_ = c == '+' ? Before::Plus : Before::Minus;
    return;
  }
  if (c == ':') r_.colon = op_.substr(i, 1);
  if (before_ == Before::AddressRegister) fail(register_at_, i + 1);  // "bx*2"
  if (before_ == Before::Close && closed_address_group_) fail(i, i + 1);  // "[bx+1]*2"
  if (pending_ != 0) add_value("");
  pending_ = c;
  before_ = Before::Operator;
}

// What only the whole operand tells: an operator or a bracket left open, a
// register that is not alone, a distance or OFFSET that does not go with an address.
void OperandReader::finish(std::size_t end) {
  // "[bx]+": an operator at the end. A colon at the end ("JZ L:", "call L :")
  // is no part of the value: the reading notes it.
  if (dangling(before_) && op_[before_at_] == ':' && pending_ == ':') {
    r_.trailing_colon = true;
    pending_ = 0;
    if (r_.colon.data() == op_.data() + before_at_) r_.colon = {};
  } else if (dangling(before_)) {
    fail(before_at_, before_at_ + 1);
  }
  if (pending_ != 0) add_value("");
  op_ = op_.substr(0, end);
  if (square_ > 0 || round_ > 0) fail(open_at_, open_at_ + 1);
  // A register outside brackets is the operand alone: with a second one, the
  // second is named; with any other token (an override, OFFSET, a size...), the register.
  if (outside_ > 0) {
    if (outside_ > 1) fail(second_from_, second_to_);
    else if (other_token_ || !r_.override_register.empty()) fail(outside_from_, outside_to_);
  }
  // A memory operand has no SHORT distance, and a size word is no distance.
  if (r_.distance == OperandReading::Distance::Short && (r_.brackets || registers_ > 0 || r_.size != 0))
    fail(distance_from_, distance_to_);
  // OFFSET or SEG of an address: no such value.
  if ((r_.offset || r_.seg) && first_from_ != npos) fail(first_from_, first_to_);
  if (!(outside_ == 1 && !other_token_ && r_.override_register.empty() && registers_ == 1 && !r_.brackets)) {
    r_.register_name = {};
  } else if (r_.base >= 0 || r_.index >= 0) {
    // BX, BP, SI or DI alone: the register, no address.
    r_.register_name = op_.substr(outside_from_, outside_to_ - outside_from_);
    r_.base = r_.index = -1;
    r_.base_name = r_.index_name = r_.second_register = {};
  }
}

OperandReading OperandReader::read(std::size_t& length) {
  const std::size_t n = op_.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = op_[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (is_quote(c)) {
      i = read_quote(i);
      continue;
    }
    if (kWordChars(c)) {
      i = read_word(i);
      continue;
    }
    if (c == ',') break;
    other_token_ = true;
    if (c == '[' || c == '(') open_group(c, i);
    else if (c == ']' || c == ')') close_group(c, i);
    else read_operator(c, i);
    before_at_ = i;
    ++i;
  }
  length = i;
  finish(i);
  return r_;
}

}  // namespace

OperandReading read_operand(std::string_view op, std::size_t& length) { return OperandReader(op).read(length); }

namespace {

// Whether a word of a value is one that the evaluation reads whole and the
// symbol look-ups split (Operand::split_word).
bool has_split_word(std::string_view v) {
  // The characters the look-ups split a word at and the evaluation does not.
  constexpr std::string_view kSplitOnlyByLookups = ".=#!";
  if (v.find_first_of(kSplitOnlyByLookups) == npos || v.size() > 0xFFFF) return false;
  constexpr std::string_view kEvaluationBreaks = "{}[]+-*/()^~%<>&| \t";
  std::size_t i = 0;
  while (i < v.size()) {
    if (is_quote(v[i])) {  // a character constant: no word
      const std::size_t close = v.find(v[i], i + 1);
      i = close == npos ? v.size() : close + 1;
      continue;
    }
    if (kEvaluationBreaks.find(v[i]) != npos) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < v.size() && kEvaluationBreaks.find(v[end]) == npos && !is_quote(v[end])) ++end;
    if (v.substr(i, end - i).find_first_of(kSplitOnlyByLookups) != npos) return true;
    i = end;
  }
  return false;
}

// The part of `v` before its first ":" (n 0), or after it up to the next
// ":" (n 1): where it lies in `v`. The value holds no blank beside a ":".
std::pair<std::uint16_t, std::uint16_t> colon_field_at(std::string_view v, int n) {
  const std::size_t colon = v.find(':');
  const std::size_t b = n == 0 ? 0 : colon + 1;
  const std::size_t e = n == 0 ? colon : std::min(v.find(':', b), v.size());
  return {static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(e - b)};
}

}  // namespace

namespace {

// A register's name in upper case, as the record keeps it.
OperandWord upper_word(std::string_view name) {
  char upper[OperandWord::kCapacity];
  const std::size_t n = std::min(name.size(), OperandWord::kCapacity);
  for (std::size_t i = 0; i < n; ++i) upper[i] = asmtext::up(name[i]);
  return OperandWord(std::string_view(upper, n));
}

}  // namespace

Operand operand_of(const OperandReading& r, std::string_view text) {
  Operand o;
  o.text.assign(asmtext::trim_view(text));
  if (!r.register_name.empty()) {
    o.kind = Operand::Kind::Register;
    o.reg_name = upper_word(r.register_name);
    if (const int i = Assembler::get_reg8_index(o.reg_name); i >= 0) o.reg = static_cast<std::int8_t>(i), o.reg_width = 1;
    else if (const int k = Assembler::get_reg16_index(o.reg_name); k >= 0) o.reg = static_cast<std::int8_t>(k), o.reg_width = 2;
    else if (const int g = Assembler::get_segreg_index(o.reg_name); g >= 0) o.reg = static_cast<std::int8_t>(g), o.reg_width = 3;
    return o;
  }
  o.base = r.base;
  o.index = r.index;
  o.first_register.assign(r.base_name.empty() ? r.index_name : r.base_name);
  o.second_register = upper_word(r.second_register);
  if (r.override_register.size() == 2) {
    switch (asmtext::up(r.override_register[0])) {
      case 'C': o.override_byte = 0x2E; break;
      case 'D': o.override_byte = 0x3E; break;
      case 'E': o.override_byte = 0x26; break;
      case 'S': o.override_byte = 0x36; break;
      default: break;
    }
  }
  o.size = r.size;
  o.size_dotted = r.size_dotted;
  o.distance = r.distance;
  o.distance_word.assign(r.distance_word);
  o.offset = r.offset;
  o.seg = r.seg;
  o.brackets = r.brackets;
  o.colon = !r.colon.empty();
  o.trailing_colon = r.trailing_colon;
  o.value = r.value;
  o.split_word = has_split_word(o.value);
  if (o.value.find(':') != npos && o.value.size() <= 0xFFFF) {
    std::tie(o.far_segment_at, o.far_segment_length) = colon_field_at(o.value, 0);
    std::tie(o.far_offset_at, o.far_offset_length) = colon_field_at(o.value, 1);
  }
  if (r.memory()) o.kind = Operand::Kind::Memory;
  else if (!r.value.empty()) o.kind = Operand::Kind::Value;
  return o;
}

std::string unplaced_token_message(std::string_view op, std::string_view token) {
  return cMT("wrong addressing:") + " " + std::string(op) + " - " + cMT("not expected here:") + " " +
         std::string(token);
}

}  // namespace zx
