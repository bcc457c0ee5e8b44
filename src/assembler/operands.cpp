// Operand classification: register names, size words, segment prefixes,
// symbol look-ups, addressing modes and ModR/M bytes.
#include <algorithm>
#include <array>
#include <optional>

#include "assembler/assembler.h"
#include "assembler/names.h"
#include "assembler/operand_forms.h"
#include "assembler/operand_reader.h"
#include "assembler/line_replay.h"
#include "assembler/tables.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"

namespace zx {

using namespace asmtext;

namespace {

template <std::size_t N>
int index_in(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i)
    if (iequals(names[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool Assembler::read_line_operands(std::string_view text, std::size_t mnemonic_length) {
  ++value_line;  // a new line: the value records of the last one are stale
  if (read_operands_once && every_operand_read) {
    if (const auto it = read_lines.find(text); it != read_lines.end()) {
      // The kept records, each with a value record of its own for this line.
      const std::vector<OperandRecord>& kept = it->second.operands;
      const std::string_view line = it->first;
      std::vector<Operand>& ops = line_operands_read;
      ops.resize(kept.size());
      for (std::size_t i = 0; i < kept.size(); ++i) {
        static_cast<OperandRecord&>(ops[i]) = kept[i];
        ops[i].text.assign(line.substr(kept[i].text_at, kept[i].text_length));
        ops[i].read = OperandValue{};
      }
      line_operands = &ops;
      return true;
    }
  }
  ++operand_lines_read;
  const std::string_view mnemonic = text.substr(0, std::min(mnemonic_length, text.size()));
  const std::string_view rest = text.substr(mnemonic.size());
  const AsmWord* word = find_asm_word(mnemonic);
  const WordEncoding encoding = word != nullptr ? word->encoding : WordEncoding::None;
  // A jump or a call takes "L:" as the label L, and a far address as "seg:off".
  const bool jump = encoding == WordEncoding::Jmp || encoding == WordEncoding::Call;
  const bool labelled = jump || encoding == WordEncoding::JumpIf;
  // The operands are read into a room kept from line to line (no allocation
  // per line), then copied into the line's entry, which takes as many records
  // as the line has (its room kept from the pass before).
  std::vector<Operand>& read = operands_being_read;
  read.clear();
  for (std::size_t from = 0; from <= rest.size();) {
    std::size_t length = 0;
    const OperandReading r = read_operand(rest.substr(from), length);
    const std::string_view op = trim_view(rest.substr(from, length));
    std::string_view unplaced = r.unplaced;
    if (unplaced.empty() && ((!r.colon.empty() && !jump) || (r.trailing_colon && !labelled))) unplaced = ":";
    if (!unplaced.empty()) {
      fatal(unplaced_token_message(op, unplaced), std::string(op));
      return false;
    }
    read.push_back(operand_of(r, op));
    const std::string_view written = asmtext::trim_view(op);  // as operand_of keeps it
    read.back().text_at = static_cast<std::uint32_t>(written.data() - text.data());
    read.back().text_length = static_cast<std::uint32_t>(written.size());
    from += length + 1;
  }
  // "RET": no operand.
  if (read.size() == 1 && read[0].text.empty() && read[0].kind == Operand::Kind::None) read.clear();
  const InstructionForms* forms = instruction_forms(encoding);
  if (read.size() > 1 && forms != nullptr && forms->count == 1 && !list_fields(rest).blank) {
    // A jump, a call or any one-operand instruction with a second operand: never dropped silently.
    fatal(cMT("too many operands for") + " " + upper(mnemonic), std::string(text));
    return false;
  }
  if (read_operands_once) {
    auto it = read_lines.find(text);
    if (it == read_lines.end()) it = read_lines.emplace(std::string(text), ReadLine{}).first;
    it->second.operands.assign(read.begin(), read.end());
    line_operands = &read;
  } else {
    line_operands_read = read;
    line_operands = &line_operands_read;
  }
  return true;
}

int Assembler::get_reg8_index(std::string_view name) { return index_in(REGISTER_NAMES_8, name); }
int Assembler::get_reg16_index(std::string_view name) { return index_in(REGISTER_NAMES_16, name); }
int Assembler::get_segreg_index(std::string_view name) { return index_in(REGISTER_NAMES_SEG, name); }

bool Assembler::is_address_register(std::string_view name) {
  return iequals(name, "BX") || iequals(name, "SI") || iequals(name, "DI") || iequals(name, "BP");
}

std::int16_t Assembler::get_symbol_size(std::string_view text) const {
  const SymbolTable& tab = primary_symbol_table;
  if (tab.count() == 0) return 0;
  // A value has no override: the operand's reading takes it apart.
  const UpperText u(text);
  const std::string_view t = u.view();
  if (trim_view(t).empty()) return 0;
  // The table scan takes, row by row, the first row whose name is the whole
  // text or one of its words; a word "OFFSET" ends the scan with 0. The same
  // answer from the index: the smallest matching row.
  std::int32_t best = tab.find_trimmed(t);
  bool offset_word = false;
  for_each_value_word(t, kBreakSet, chars_read, [&](std::string_view w) {
    if (w == "OFFSET") {
      offset_word = true;
      return false;
    }
    const std::int32_t r = tab.find_trimmed(w);
    if (r >= 0 && (best < 0 || r < best)) best = r;
    return true;
  });
  if (offset_word && best != 0) return 0;  // row 0 met the word "OFFSET"
  return best < 0 ? 0 : tab.row(best).size;
}

std::int16_t Assembler::get_var_offset(std::string_view name, int fallback_mode) {
  const UpperText u(trim_view(name));
  const std::string_view n = u.view();
  const std::int32_t r = primary_symbol_table.find(n);
  if (r >= 0) return to_signed_int(primary_symbol_table.row(r).offset);
  if (fallback_mode == 0) return independent_eval(n);
  return evalExpr(n, 0);
}

std::string Assembler::get_var_segment(std::string_view name) const {
  const std::int32_t r = primary_symbol_table.find(trim(upper(name)));
  return r < 0 ? std::string("0") : primary_symbol_table.row(r).segment;
}

std::string Assembler::get_parameter_from_SYMBOL_TABLE(std::string_view name, int field) const {
  if (name.empty() || field < 0 || field > 4) return {};
  const std::int32_t r = primary_symbol_table.find(upper(name));
  if (r < 0) return {};
  const SymbolRecord& s = primary_symbol_table.row(r);
  switch (field) {
    case 0: return s.name;
    case 1: return std::to_string(s.offset);
    case 2: return std::to_string(s.size);
    case 3: return s.type;
    default: return s.segment;
  }
}

Assembler::ClassifyMemo& Assembler::valid_classify_memo() {
  ClassifyMemo& m = classify_memo;
  // A bound on what one compile remembers (stale answers too); past it, start afresh.
  constexpr std::size_t kMaxRemembered = 1 << 16;
  const bool full =
      m.simple.size() + m.simple_in_brackets.size() + m.immediate.size() + m.evaluation.size() > kMaxRemembered;
  if (full || m.generation != primary_symbol_table.generation() || m.radix != current_radix ||
      m.segment_count != segment_names.size()) {
    if (full) {
      m.simple.clear();
      m.simple_in_brackets.clear();
      m.immediate.clear();
      m.evaluation.clear();
    } else {
      m.simple.renew();
      m.simple_in_brackets.renew();
      m.immediate.renew();
      m.evaluation.renew();
    }
    m.segment_count = segment_names.size();
    m.generation = primary_symbol_table.generation();
    m.radix = current_radix;
  }
  return m;
}

bool Assembler::is_simple_variable(std::string_view op, bool in_brackets) {
  if (!use_classify_memo || reads_char_consts(op)) return test_simple_variable(op, in_brackets);
  ClassifyMemo::Map<ClassifyMemo::SimpleVariable>& memo =
      in_brackets ? valid_classify_memo().simple_in_brackets : valid_classify_memo().simple;
  if (const auto it = memo.find(op); it != memo.end()) {
    const ClassifyMemo::SimpleVariable& e = it->second;
    if (e.tested_expression) {
      last_variable_size = e.variable_size;
      ++variable_size_sets;
    }
    memo_reads_again(*this, e.reads);
    return e.result;
  }
  const std::uint64_t sizes_before = variable_size_sets;
  ClassifyMemo::SimpleVariable e;
  const MemoReadMark mark = memo_reads_begin(*this);
  e.result = test_simple_variable(op, in_brackets);
  e.reads = memo_reads_end(*this, mark);
  e.tested_expression = variable_size_sets != sizes_before;
  e.variable_size = last_variable_size;
  (in_brackets ? valid_classify_memo().simple_in_brackets : valid_classify_memo().simple).emplace(op, e);
  return e.result;
}

bool Assembler::test_simple_variable(std::string_view op, bool in_brackets) {
  if (in_brackets) return is_variable_expression(op, true);
  if (op.empty() || istarts(op, "OFFSET ")) return false;
  // A character constant read as a value stands as its number would.
  if (is_digit(op[0]) || op[0] == '-' || (chars_read && is_quote(op[0]))) {
    if (!is_variable_name(op)) return false;
  }
  if (get_reg8_index(op) >= 0 || get_reg16_index(op) >= 0 || get_segreg_index(op) >= 0) return false;
  return is_variable_expression(op);
}

bool Assembler::is_variable_expression(std::string_view text, bool in_brackets) {
  ++variable_size_sets;  // every way out sets last_variable_size
  int variables = 0, numbers = 0, labels = 0;
  std::int16_t last = 0;
  bool failed = false;
  for_each_value_word(text, kBreakSet, chars_read, [&](std::string_view w) {
    const std::int16_t k = get_symbol_size(w);
    last = k;
    if (k > 0) {
      ++variables;
    } else if (k < 0) {
      ++labels;
    } else if (is_immediate(w, 0, current_radix)) {
      ++numbers;
    } else {
      failed = true;
      return false;
    }
    return true;
  });
  if (failed) {
    last_variable_size = 0;
    return false;
  }
  // Without a variable only a bracketed number is a direct address: "(5)",
  // "$" and "$+5" are values, "[5]" is memory.
  const bool bracketed =
      in_brackets || (chars_read ? outside_char_consts(text, '[') : text.find('[') != std::string_view::npos);
  if ((variables == 0 && numbers == 0) || variables > 1 || labels > 0 || (variables == 0 && !bracketed)) {
    last_variable_size = 0;
    return false;
  }
  last_variable_size = last;
  return true;
}

namespace {

const Operand kNoOperand;

}  // namespace

const Operand& Assembler::operand(const std::vector<Operand>& ops, std::size_t i) {
  return i < ops.size() ? ops[i] : kNoOperand;
}

bool Assembler::is_simple_variable(const Operand& op) {
  if (op.has_address_register() || op.offset || op.seg || op.colon) return false;
  if (op.kind != Operand::Kind::Value && (op.kind != Operand::Kind::Memory || op.value.empty())) return false;
  OperandValue& v = op.read;
  if (asked_first(op, OperandValue::kVariable)) {
    const ReadingChars chars(*this, op.chars);
    // Memory without address registers: in brackets, a number is an address too.
    v.variable = is_simple_variable(op.value, op.kind == Operand::Kind::Memory);
  }
  return v.variable;
}

bool Assembler::dword_variable_in(std::string_view expression) const {
  if (dword_variable_names.empty()) return false;
  const UpperText u(expression);
  bool dword = false;
  for_each_value_word(u.view(), kBreakSet, chars_read, [&](std::string_view w) {
    for (const std::string& n : dword_variable_names) dword = dword || n == w;
    return !dword;
  });
  return dword;
}

bool Assembler::asked_first(const Operand& x, OperandValue::Part part) {
  OperandValue& v = x.read;
  value_of(x);
  if ((v.parts & part) != 0) return false;
  v.parts |= part;
  return true;
}

const OperandValue& Assembler::value_of(const Operand& x) {
  OperandValue& v = x.read;
  if (!read_values_once || v.line != value_line || v.generation != primary_symbol_table.generation()) read_value(x, v);
  return v;
}

void Assembler::read_value(const Operand& x, OperandValue& v) {
  v = OperandValue{};
  v.line = value_line;
  v.generation = primary_symbol_table.generation();
  const std::string_view value = x.value;
  const SymbolTable& tab = primary_symbol_table;
  if (value.empty()) return;
  const UpperText u(value);
  const std::string_view t = u.view();
  // The symbol it names: of the whole value and of its words up to a word
  // "OFFSET", the first row; row 0 alone is met by the word "OFFSET".
  std::int32_t best = trim_view(t).empty() ? -1 : tab.find_trimmed(t);
  bool offset_word = false;
  for_each_value_word(t, kBreakSet, x.chars, [&](std::string_view w) {
    // A word that is the whole value was looked up as it.
    const std::int32_t r = w.size() == t.size() ? best : tab.find_trimmed(w);
    const bool offset = w == "OFFSET";
    if (!offset_word) {
      if (offset) offset_word = true;
      else if (r >= 0 && (best < 0 || r < best)) best = r;
    }
    // A word alone that names a symbol.
    if (!v.names && r >= 0 && !(offset && r != 0) && tab.row(r).size != 0) v.names = true;
    if (!v.dword)
      for (const std::string& n : dword_variable_names) v.dword = v.dword || n == w;
    return true;
  });
  v.symbol_size = best < 0 || (offset_word && best != 0) ? 0 : tab.row(best).size;
}

std::int32_t Assembler::value_row(const Operand& x, bool trimmed) {
  OperandValue& v = x.read;
  if (asked_first(x, OperandValue::kRows)) {
    const UpperText u(x.value);
    const std::string_view t = u.view();
    const std::string_view tt = trim_view(t);
    v.trimmed_row = primary_symbol_table.find(tt);
    v.row = x.value.empty() ? -1 : tt.size() == t.size() ? v.trimmed_row : primary_symbol_table.find(t);
  }
  return trimmed ? v.trimmed_row : v.row;
}

bool Assembler::value_names_segment(const Operand& x) {
  OperandValue& v = x.read;
  if (asked_first(x, OperandValue::kSegment)) {
    v.segment = contsegname(x.value);
  }
  return v.segment;
}

int Assembler::memory_size(const Operand& op) {
  if (op.size != 0) return op.size;
  if (op.value.empty()) return 0;
  // The variable's: a DD variable's double word, else its size.
  const OperandValue& v = value_of(op);
  if (v.dword) return 4;
  return v.symbol_size > 0 ? v.symbol_size : 0;
}

void Assembler::report_mixed_address(const Operand& op) {
  if (op.second_register.empty()) return;
  // BX with BP, or SI with DI: no addressing mode holds both. Reported; the
  // first of the two stands in the address.
  const bool base = op.second_register == "BX" || op.second_register == "BP";
  addErr(current_line_index,
         cMT(base ? "[BX] cannot go with [BP] - wrong addressing!" : "[SI] cannot go with [DI] - wrong addressing!"), "");
}

int Assembler::address_row(const Operand& op, bool* follows_labels) {
  std::int16_t d = 0;
  const ValueEvaluation* e = nullptr;
  if (op.number) {
    d = to_signed_int(*op.number);
  } else if (!op.value.empty()) {
    e = &evaluation(op);
    // A word the evaluation did not know (an undefined name) refuses the operand.
    if (e->unknown_word) return -1;
    d = e->value;
  }
  if (!op.has_address_register()) return 6;
  int rm = 0;
  if (op.base == 3 && op.index == 6) rm = 0;
  else if (op.base == 3 && op.index == 7) rm = 1;
  else if (op.base == 5 && op.index == 6) rm = 2;
  else if (op.base == 5 && op.index == 7) rm = 3;
  else if (op.index == 6) rm = 4;
  else if (op.index == 7) rm = 5;
  else if (op.base == 5) rm = 6;
  else rm = 7;
  // [BP] alone has no form without a displacement: [BP] + 0.
  int mod = d == 0 && rm != 6 ? 0 : d >= -128 && d <= 127 ? 1 : 2;
  if (e != nullptr && e->difference.any()) {
    // A difference of labels on a line that grew while the sizes settled keeps its word.
    if (label_difference_held(e->difference)) mod = 2;
    if (follows_labels) *follows_labels = true;
  }
  return mod * 8 + rm;
}

void Assembler::note_displacement(const Operand& op) {
  if (op.kind != Operand::Kind::Memory || op.number || op.value.empty() || !op.has_address_register()) return;
  // Read as the try read it.
  const int row = address_row(op);
  if (row >= 0) note_displacement_difference(evaluation(op).difference, row >> 3, (row & 7) == 6);
}

int Assembler::rm_row(const Operand& op, int size, bool* follows_labels) {
  switch (op.kind) {
    case Operand::Kind::None: return -1;
    case Operand::Kind::Register:
      return size != 0 && op.reg >= 0 && op.reg_width == size ? 24 + op.reg : -1;
    case Operand::Kind::Value:
      // A value is memory when it names a variable ("wv", "wv+2").
      if (!is_simple_variable(op)) return -1;
      break;
    case Operand::Kind::Memory:
      if (op.offset || op.seg || op.colon) return -1;
      break;
  }
  if (size != 0) {
    // The size written, else the variable's: a byte, a word or a DD variable's double word.
    const int has = memory_size(op);
    if (has != 0 && has != size) return -1;
  }
  return address_row(op, follows_labels);
}

int Assembler::size_read_through(const Operand& op) {
  // NEAR reads a word where no size is written: a DD variable's first word;
  // a byte variable stays a byte, which no jump reads through.
  const int size = memory_size(op);
  return op.distance == Operand::Distance::Near && op.size == 0 && size != 1 ? 2 : size;
}

const ValueEvaluation& Assembler::evaluation(const Operand& x) {
  OperandValue& v = x.read;
  if (asked_first(x, OperandValue::kEvaluation)) {
    const ReadingChars chars(*this, x.chars);
    v.evaluation = evaluation_of(x.value);
  }
  return v.evaluation;
}

std::int16_t Assembler::take_value(const Operand& x) {
  const ValueEvaluation& e = evaluation(x);
  if (e.overflow) overflow_flag = true;
  return e.value;
}

std::int16_t Assembler::direct_address(const Operand& op) {
  if (const std::int32_t r = value_row(op, true); r >= 0) return to_signed_int(primary_symbol_table.row(r).offset);
  return take_value(op);
}

const OperandValue& Assembler::value_kind(const Operand& x) {
  OperandValue& v = x.read;
  if (asked_first(x, OperandValue::kImmediate)) {
    const ReadingChars chars(*this, x.chars);
    v.immediate = is_immediate(x.value, 0, current_radix);
    v.location_word = x.value.find("_location_counter_") != std::string::npos;
  }
  return v;
}

bool Assembler::number_alone(const Operand& x) {
  OperandValue& v = x.read;
  if (asked_first(x, OperandValue::kNumber)) {
    const ReadingChars chars(*this, x.chars);
    v.number_alone = is_number(x.value, current_radix);
  }
  return v.number_alone;
}

bool Assembler::is_immediate_byte(const Operand& op) {
  if (op.kind != Operand::Kind::Value) return false;
  // A segment's paragraph is relocated as a whole word: never a byte immediate.
  if (op.number) return !op.paragraph && *op.number >= -128 && *op.number <= 255;
  if (op.colon) return false;
  if (value_kind(op).location_word) return true;
  // A segment's paragraph is relocated as a whole word: never a byte immediate.
  // A variable's memory is no value, whatever the other operand.
  if (value_names_segment(op) || is_simple_variable(op) || !value_kind(op).immediate) return false;
  const ValueEvaluation& e = evaluation(op);
  return !e.overflow && e.result >= -128 && e.result <= 255;
}

bool Assembler::is_signed_byte_immediate(const Operand& op, bool* follows_labels) {
  if (op.kind != Operand::Kind::Value) return false;
  if (op.number) return !op.paragraph && *op.number >= -128 && *op.number <= 127;
  if (op.colon || value_names_segment(op) || is_simple_variable(op) || !value_kind(op).immediate) return false;
  const ValueEvaluation& e = evaluation(op);
  if (e.overflow) return false;
  // A difference of labels on a line that grew while the sizes settled keeps its word.
  if (e.difference.any()) {
    if (follows_labels) *follows_labels = true;
    if (label_difference_held(e.difference)) return false;
  }
  return e.value >= -128 && e.value <= 127;
}

bool Assembler::is_word_immediate(const Operand& op) {
  if (op.kind != Operand::Kind::Value) return false;
  if (op.number) return *op.number >= -32768 && *op.number <= 65535;
  if (op.colon) return false;
  if (value_kind(op).location_word) return true;
  // A variable's memory is no value, whatever the other operand.
  return !op.value.empty() && !is_simple_variable(op) && value_kind(op).immediate;
}

void Assembler::emit_override(const Operand& op) {
  if (op.override_byte != 0) emit_code({op.override_byte});
}

}  // namespace zx
