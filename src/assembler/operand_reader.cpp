// The one reading of an instruction operand: see operand_reader.h.
#include "assembler/operand_reader.h"

#include "assembler/names.h"
#include "assembler/text_util.h"
#include "foundation/lang.h"

namespace zx {

using asmtext::iequals;
using asmtext::is_quote;
using asmtext::istarts;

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

bool word_char(char c) { return is_name_char(c) || c == '.'; }

// 3 BX, 5 BP, 6 SI, 7 DI (the 16-bit register codes); -1 for any other word.
int address_register(std::string_view w) {
  if (iequals(w, "BX")) return 3;
  if (iequals(w, "BP")) return 5;
  if (iequals(w, "SI")) return 6;
  if (iequals(w, "DI")) return 7;
  return -1;
}

// The length of a leading "B.", "W." or "DW." size word and its size; 0 when none.
std::size_t size_prefix(std::string_view w, std::uint8_t& size) {
  if (istarts(w, "DW.")) return size = 4, 3;
  if (istarts(w, "B.")) return size = 1, 2;
  if (istarts(w, "W.")) return size = 2, 2;
  return 0;
}

}  // namespace

OperandReading read_operand(std::string_view op) {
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
    if (word_char(c)) {
      std::size_t j = i;
      while (j < n && word_char(op[j])) ++j;
      std::string_view w = op.substr(i, j - i);
      std::uint8_t size = 0;
      if (const std::size_t p = size_prefix(w, size); p > 0) {
        r.size = size;
        before = Before::Start;
        i += p;
        continue;
      }
      if (const int code = address_register(w); code >= 0) {
        if (before == Before::Minus || before == Before::Operator) {
          fail(before_at, j);  // "-si", "*bx": a register is only added
        } else if (before == Before::Value || before == Before::AddressRegister || before == Before::Register) {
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
      } else if (is_segment_register_name(w)) {
        std::size_t k = j;
        while (k < n && (op[k] == ' ' || op[k] == '\t')) ++k;
        if (k < n && op[k] == ':') {
          if (!r.override_register.empty() || others > 0 || registers > 0) fail(i, k + 1);
          else r.override_register = w;
          before = Before::Start;
          i = k + 1;
          continue;
        }
        if (first_register.empty()) first_register = w;
        r.register_name = w;
        ++registers;
        before = Before::Register;
      } else if (is_register_name(w)) {
        if (first_register.empty()) first_register = w;
        r.register_name = w;
        ++registers;
        before = Before::Register;
      } else if (iequals(w, "BYTE")) {
        r.size = 1, before = Before::Start;
      } else if (iequals(w, "WORD")) {
        r.size = 2, before = Before::Start;
      } else if (iequals(w, "DWORD")) {
        r.size = 4, before = Before::Start;
      } else if (iequals(w, "PTR")) {
        before = Before::Start;
      } else if (iequals(w, "SHORT")) {
        r.distance = OperandReading::Distance::Short, before = Before::Start;
      } else if (iequals(w, "NEAR")) {
        r.distance = OperandReading::Distance::Near, before = Before::Start;
      } else if (iequals(w, "FAR")) {
        r.distance = OperandReading::Distance::Far, before = Before::Start;
      } else if (iequals(w, "OFFSET")) {
        r.offset = true, before = Before::Start;
      } else if (iequals(w, "SEG")) {
        r.seg = true, before = Before::Start;
      } else {
        value(i, j);
      }
      i = j;
      continue;
    }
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
        if (square == 0) fail(i, i + 1);
        else --square;
        before = Before::Close;
        break;
      case ')':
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
