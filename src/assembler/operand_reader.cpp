// The one reading of an instruction operand: see operand_reader.h.
#include "assembler/operand_reader.h"

#include "assembler/text_util.h"
#include "foundation/lang.h"

namespace zx {

using asmtext::is_quote;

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

OperandReading read_operand(std::string_view op, std::size_t& length) {
  OperandReading r;
  Before before = Before::Start;
  std::size_t before_at = 0;      // where the operator before the token stands
  std::size_t register_at = 0;    // where the last register stands
  std::string_view first_register;
  int registers = 0, others = 0;  // registers, and the tokens of any other kind but sizes and overrides
  int square = 0, round = 0;
  std::size_t open_at = 0;
  auto fail = [&](std::size_t from, std::size_t to) {
    if (r.unplaced.empty()) r.unplaced = op.substr(from, to - from);
  };
  // A number, a name or a character constant from `from` to `to`: a part of the displacement.
  auto value = [&](std::size_t from, std::size_t to) {
    if (before == Before::AddressRegister) fail(from, to);  // "bx 5": nothing joins them
    r.displacement = true;
    ++others;
    before = Before::Value;
  };
  const std::size_t n = op.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = op[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (is_quote(c)) {
      // A character constant: the text up to the same quote, all of it a value.
      std::size_t j = op.find(c, i + 1);
      j = j == std::string_view::npos ? n : j + 1;
      value(i, j);
      i = j;
      continue;
    }
    if (kWordChars(c)) {
      std::size_t j = i;
      while (j < n && kWordChars(op[j])) ++j;
      std::string_view w = op.substr(i, j - i);
      std::uint8_t size = 0;
      if (const std::size_t p = size_prefix(w, size); p > 0) {
        r.size = size;
        before = Before::Start;
        i += p;
        continue;
      }
      int code = -1;
      switch (asmtext::is_digit(c) ? WordIs::Value : word_is(w, code)) {
        case WordIs::AddressRegister:
          if (before == Before::Minus || before == Before::Operator) {
            fail(before_at, j);  // "-si", "*bx": a register is only added
          } else if (before == Before::Value || before == Before::AddressRegister || before == Before::Register ||
                     before == Before::Close) {
            fail(i, j);  // two tokens with nothing between them
          } else if (code == r.base || code == r.index) {
            fail(i, j);  // the same register twice
          }
          // BX with BP, or SI with DI, the addressing-mode naming reports by name.
          if (code == 3 || code == 5) {
            if (r.base < 0) r.base = static_cast<std::int8_t>(code);
          } else if (r.index < 0) {
            r.index = static_cast<std::int8_t>(code);
          }
          if (first_register.empty()) first_register = w;
          register_at = i;
          ++registers;
          before = Before::AddressRegister;
          break;
        case WordIs::SegmentRegister: {
          std::size_t k = j;
          while (k < n && (op[k] == ' ' || op[k] == '\t')) ++k;
          if (k < n && op[k] == ':') {
            if (!r.override_register.empty() || others > 0 || registers > 0) fail(i, k + 1);
            else r.override_register = w;
            before = Before::Start;
            j = k + 1;
            break;
          }
          [[fallthrough]];
        }
        case WordIs::Register:
          if (first_register.empty()) first_register = w;
          r.register_name = w;
          ++registers;
          before = Before::Register;
          break;
        case WordIs::Byte: r.size = 1, before = Before::Start; break;
        case WordIs::Word: r.size = 2, before = Before::Start; break;
        case WordIs::Dword: r.size = 4, before = Before::Start; break;
        case WordIs::Ptr: before = Before::Start; break;
        case WordIs::Short: r.distance = OperandReading::Distance::Short, before = Before::Start; break;
        case WordIs::Near: r.distance = OperandReading::Distance::Near, before = Before::Start; break;
        case WordIs::Far: r.distance = OperandReading::Distance::Far, before = Before::Start; break;
        case WordIs::Offset: r.offset = true, before = Before::Start; break;
        case WordIs::Seg: r.seg = true, before = Before::Start; break;
        case WordIs::Value: value(i, j); break;
      }
      i = j;
      continue;
    }
    if (c == ',') break;
    switch (c) {
      case '[':
        if (square == 0) open_at = i;
        ++square;
        r.brackets = true;
        before = Before::Open;
        break;
      case '(':
        if (square == 0 && round == 0) open_at = i;
        ++round;
        before = Before::Open;
        break;
      case ']':
        if (dangling(before)) fail(before_at, i + 1);  // "[bx+]": the operator joins nothing
        if (square == 0) fail(i, i + 1);
        else --square;
        before = Before::Close;
        break;
      case ')':
        if (dangling(before)) fail(before_at, i + 1);
        if (round == 0) fail(i, i + 1);
        else --round;
        before = Before::Close;
        break;
      case '+':
        before = Before::Plus;
        break;
      case '-':
        before = Before::Minus;
        break;
      default:
        if (before == Before::AddressRegister) fail(register_at, i + 1);  // "bx*2"
        before = Before::Operator;
        break;
    }
    before_at = i;
    ++i;
  }
  // "[bx]+": an operator at the end ("JZ L:" names a label as it is written).
  if (dangling(before) && op[before_at] != ':') fail(before_at, before_at + 1);
  length = i;
  op = op.substr(0, i);
  if (square > 0 || round > 0) fail(open_at, open_at + 1);
  // A register is memory only inside brackets: an override or OFFSET before
  // a register outside them has nothing to stand for.
  if (registers > 0 && !first_register.empty()) {
    const std::size_t at = static_cast<std::size_t>(first_register.data() - op.data());
    if (!r.override_register.empty() && !r.brackets) fail(at, at + first_register.size());
    if (r.offset || r.seg) fail(at, at + first_register.size());
  }
  if (!(registers == 1 && others == 0 && !r.brackets && r.override_register.empty())) r.register_name = {};
  return r;
}

std::string unplaced_token_message(std::string_view op, std::string_view token) {
  return cMT("wrong addressing:") + " " + std::string(op) + " - " + cMT("not expected here:") + " " +
         std::string(token);
}

}  // namespace zx
