// The one reading of an instruction operand: see operand_reader.h.
#include "assembler/operand_reader.h"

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

OperandReading read_operand(std::string_view op, std::size_t& length) {
  OperandReading r;
  Before before = Before::Start;
  std::size_t before_at = 0;      // where the operator before the token stands
  std::size_t register_at = 0;    // where the last address register stands
  int registers = 0, others = 0;  // registers, and the tokens of any other kind but sizes and overrides
  int square = 0, round = 0;
  std::size_t open_at = 0;
  // The groups open ("[" or "("): whether a register may stand in them (a
  // "[" that adds, never a "(" or a "[" after "-" or "*"), and whether one does.
  struct Group {
    bool adds;
    bool holds_register;
    bool parenthesis;  // the value holds a "(" for it
    char open;         // "[" or "("
  };
  constexpr int kMaxDepth = 32;
  Group groups[kMaxDepth];
  int depth = 0, not_adding = 0;
  bool closed_address_group = false;  // the group closed last was an address (or held a register)
  // Registers outside brackets: such a register is the operand alone.
  std::size_t outside_from = npos, outside_to = 0, second_from = npos, second_to = 0;
  int outside = 0;
  bool other_token = false;  // a token other than a register alone: a value, a size, an operator, a bracket...
  std::size_t distance_from = npos, distance_to = 0;
  std::size_t first_from = npos, first_to = 0;  // the first address register
  char pending = 0;  // the operator before the next part of the value
  auto fail = [&](std::size_t from, std::size_t to) {
    if (r.unplaced.empty()) r.unplaced = op.substr(from, to - from);
  };
  // Appends a part of the value with the operator before it.
  auto add_value = [&](std::string_view part) {
    if (pending != 0) {
      if (!(pending == '+' && r.value.empty())) r.value += pending;
      pending = 0;
    } else if (!r.value.empty()) {
      const char last = r.value.back();
      if (kWordChars(last) || is_quote(last) || last == ')')
        r.value += ' ';  // "1 shl 2", "offset x": words stay apart
    }
    r.value += part;
  };
  // The size written at `from`..`to`: one size only.
  auto set_size = [&](std::uint8_t size, std::size_t from, std::size_t to) {
    if (r.size != 0 && r.size != size) fail(from, to);
    // "1234h b.", "L word": a size after a value stands only after brackets ("[bx] word").
    if (before == Before::Value && !r.brackets) fail(from, to);
    r.size_dotted = op[to - 1] == '.';
    r.size = size;
    if (r.size_word.empty()) r.size_word = op.substr(from, to - from);
    other_token = true;
  };
  auto set_distance = [&](OperandReading::Distance d, std::size_t from, std::size_t to) {
    // A distance word leads the operand: before any value, register or bracket.
    if (r.distance != OperandReading::Distance::None || registers > 0 || others > 0 || r.brackets ||
        !r.override_register.empty())
      fail(from, to);
    r.distance = d;
    distance_from = from, distance_to = to;
    r.distance_word = op.substr(from, to - from);
    other_token = true;
  };
  // A number, a name or a character constant from `from` to `to`: a part of the displacement.
  auto value = [&](std::size_t from, std::size_t to) {
    // "bx 5", "L ?", "L dup", "5 '": nothing joins them.
    if (before == Before::AddressRegister || before == Before::Register || before == Before::Value) fail(from, to);
    if (before == Before::Close && pending == 0 && !r.value.empty() && r.value.back() != '(')
      pending = '+';  // "[bx]5", "[5][bx]": parts side by side are added
    add_value(op.substr(from, to - from));
    r.displacement = true;
    other_token = true;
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
        set_size(size, i, i + p);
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
          } else if (not_adding > 0) {
            fail(i, j);  // "(2+si)", "-[si]", "2*[bx]": a register inside a group that is no sum of addresses
          }
          if (pending == '+') pending = 0;  // the register's "+"
          // BX with BP, or SI with DI, the addressing-mode naming reports by name.
          if (code == 3 || code == 5) {
            if (r.base < 0) r.base = static_cast<std::int8_t>(code), r.base_name = w;
            else if (r.second_register.empty()) r.second_register = w;
          } else if (r.index < 0) {
            r.index = static_cast<std::int8_t>(code), r.index_name = w;
          } else if (r.second_register.empty()) {
            r.second_register = w;
          }
          if (depth > 0) groups[depth - 1].holds_register = true;
          if (first_from == npos) first_from = i, first_to = j;
          register_at = i;
          ++registers;
          if (square == 0) {
            if (outside++ == 0) outside_from = i, outside_to = j;
            else if (second_from == npos) second_from = i, second_to = j;
          }
          before = Before::AddressRegister;
          break;
        case WordIs::SegmentRegister: {
          std::size_t k = j;
          while (k < n && (op[k] == ' ' || op[k] == '\t')) ++k;
          if (k < n && op[k] == ':') {
            // One override, before every register and value ("[bx+es:5]" is none).
            if (!r.override_register.empty() || others > 0 || registers > 0 || dangling(before))
              fail(i, k + 1);
            else
              r.override_register = w;
            before = Before::Start;
            j = k + 1;
            break;
          }
          [[fallthrough]];
        }
        case WordIs::Register:
          // A register that holds no address: the operand alone, never a part of one.
          if (square > 0 || round > 0) fail(i, j);
          r.register_name = w;
          ++registers;
          if (square == 0) {
            if (outside++ == 0) outside_from = i, outside_to = j;
            else if (second_from == npos) second_from = i, second_to = j;
          }
          before = Before::Register;
          break;
        case WordIs::Byte: set_size(1, i, j), before = Before::Start; break;
        case WordIs::Word: set_size(2, i, j), before = Before::Start; break;
        case WordIs::Dword: set_size(4, i, j), before = Before::Start; break;
        case WordIs::Ptr:
          // PTR goes with a size or distance word ("word ptr", "ptr word"), never after a part ("L ptr", "[bx] ptr").
          if (before == Before::Value || before == Before::Close || before == Before::Register ||
              before == Before::AddressRegister)
            fail(i, j);
          other_token = true, before = Before::Start;
          break;
        case WordIs::Short: set_distance(OperandReading::Distance::Short, i, j), before = Before::Start; break;
        case WordIs::Near: set_distance(OperandReading::Distance::Near, i, j), before = Before::Start; break;
        case WordIs::Far: set_distance(OperandReading::Distance::Far, i, j), before = Before::Start; break;
        case WordIs::Offset:
        case WordIs::Seg:
          if (before == Before::AddressRegister || before == Before::Register || before == Before::Value) fail(i, j);
          (w.size() == 3 ? r.seg : r.offset) = true;
          add_value(w);
          other_token = true;
          before = Before::Start;
          break;
        case WordIs::Value: value(i, j); break;
      }
      i = j;
      continue;
    }
    if (c == ',') break;
    other_token = true;
    switch (c) {
      case '[':
      case '(': {
        // A group that adds: at the start, after "+", "[" or a part it stands beside.
        const bool adds = c == '[' && (before == Before::Start || before == Before::Plus || before == Before::Value ||
                                       before == Before::Close || before == Before::AddressRegister ||
                                       (before == Before::Open && (depth == 0 || groups[depth - 1].adds)));
        if (square == 0 && round == 0) open_at = i;
        if (c == '[') {
          ++square;
          r.brackets = true;
          // "wv[bx]", "[bx][5]": side by side, added.
          if (adds && (before == Before::Value || before == Before::Close) && pending == 0) pending = '+';
        } else {
          ++round;
          if (before == Before::Close || before == Before::Value) fail(i, i + 1);  // "[bx](2)": nothing joins them
        }
        // A group that does not add is a part of the value ("-[5]", "(2+3)").
        if (!adds) add_value("(");
        if (depth == kMaxDepth) fail(i, i + 1);
        else groups[depth++] = {adds, false, !adds, c};
        if (!adds) ++not_adding;
        before = Before::Open;
        break;
      }
      case ']':
      case ')': {
        if (dangling(before)) fail(before_at, i + 1);  // "[bx+]": the operator joins nothing
        int& open = c == ']' ? square : round;
        if (open == 0 || depth == 0 || groups[depth - 1].open != (c == ']' ? '[' : '(')) {
          fail(i, i + 1);
        } else {
          --open;
          const Group g = groups[--depth];
          if (!g.adds) --not_adding;
          closed_address_group = g.holds_register || (g.open == '[' && g.adds);
          if (g.holds_register && depth > 0) groups[depth - 1].holds_register = true;
          if (g.parenthesis) r.value += ')';
        }
        before = Before::Close;
        break;
      }
      case '+':
      case '-':
        if (pending != 0) add_value("");  // "5+-3": the sign stays with what follows
        pending = c;
        before = c == '+' ? Before::Plus : Before::Minus;
        break;
      default:
        if (c == ':') r.colon = op.substr(i, 1);
        if (before == Before::AddressRegister) fail(register_at, i + 1);  // "bx*2"
        if (before == Before::Close && closed_address_group) fail(i, i + 1);  // "[bx+1]*2"
        if (pending != 0) add_value("");
        pending = c;
        before = Before::Operator;
        break;
    }
    before_at = i;
    ++i;
  }
  // "[bx]+": an operator at the end. A colon at the end ("JZ L:", "call L :")
  // is no part of the value: the reading notes it.
  if (dangling(before) && op[before_at] == ':' && pending == ':') {
    r.trailing_colon = true;
    pending = 0;
    if (r.colon.data() == op.data() + before_at) r.colon = {};
  } else if (dangling(before)) {
    fail(before_at, before_at + 1);
  }
  if (pending != 0) add_value("");
  length = i;
  op = op.substr(0, i);
  if (square > 0 || round > 0) fail(open_at, open_at + 1);
  // A register outside brackets is the operand alone: with a second one, the
  // second is named; with any other token (an override, OFFSET, a size...), the register.
  if (outside > 0) {
    if (outside > 1) fail(second_from, second_to);
    else if (other_token || !r.override_register.empty()) fail(outside_from, outside_to);
  }
  // A memory operand has no SHORT distance, and a size word is no distance.
  if (r.distance == OperandReading::Distance::Short && (r.brackets || registers > 0 || r.size != 0))
    fail(distance_from, distance_to);
  // OFFSET or SEG of an address: no such value.
  if ((r.offset || r.seg) && first_from != npos) fail(first_from, first_to);
  if (!(outside == 1 && !other_token && r.override_register.empty() && registers == 1 && !r.brackets)) {
    r.register_name = {};
  } else if (r.base >= 0 || r.index >= 0) {
    // BX, BP, SI or DI alone: the register, no address.
    r.register_name = op.substr(outside_from, outside_to - outside_from);
    r.base = r.index = -1;
    r.base_name = r.index_name = r.second_register = {};
  }
  return r;
}

Operand operand_of(const OperandReading& r, std::string_view text) {
  Operand o;
  o.text.assign(asmtext::trim_view(text));
  if (!r.register_name.empty()) {
    o.kind = Operand::Kind::Register;
    o.reg_name.reserve(r.register_name.size());
    for (const char c : r.register_name) o.reg_name += asmtext::up(c);
    if (const int i = Assembler::get_reg8_index(o.reg_name); i >= 0) o.reg = static_cast<std::int8_t>(i), o.reg_width = 1;
    else if (const int k = Assembler::get_reg16_index(o.reg_name); k >= 0) o.reg = static_cast<std::int8_t>(k), o.reg_width = 2;
    else if (const int g = Assembler::get_segreg_index(o.reg_name); g >= 0) o.reg = static_cast<std::int8_t>(g), o.reg_width = 3;
    return o;
  }
  o.base = r.base;
  o.index = r.index;
  o.first_register.assign(r.base_name.empty() ? r.index_name : r.base_name);
  for (const char c : r.second_register) o.second_register += asmtext::up(c);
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
  o.offset = r.offset;
  o.seg = r.seg;
  o.brackets = r.brackets;
  o.colon = !r.colon.empty();
  o.trailing_colon = r.trailing_colon;
  o.value = r.value;
  if (r.memory()) o.kind = Operand::Kind::Memory;
  else if (!r.value.empty()) o.kind = Operand::Kind::Value;
  return o;
}

std::string unplaced_token_message(std::string_view op, std::string_view token) {
  return cMT("wrong addressing:") + " " + std::string(op) + " - " + cMT("not expected here:") + " " +
         std::string(token);
}

}  // namespace zx
