// Operand classification: register names, size words, segment prefixes,
// symbol look-ups, addressing modes and ModR/M bytes.
#include <algorithm>
#include <array>
#include <optional>

#include "assembler/assembler.h"
#include "assembler/names.h"
#include "assembler/operand_reader.h"
#include "assembler/line_replay.h"
#include "assembler/tables.h"
#include "assembler/text_util.h"
#include "cpu/ea.h"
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

namespace {

std::uint8_t override_byte_of(std::string_view reg) {
  if (reg.size() != 2 || up(reg[1]) != 'S') return 0;
  switch (up(reg[0])) {
    case 'C': return 0x2E;
    case 'D': return 0x3E;
    case 'E': return 0x26;
    case 'S': return 0x36;
    default: return 0;
  }
}

// How many operands an instruction takes: the fewest and the most.
std::pair<int, int> operand_count(WordEncoding e) {
  switch (e) {
    case WordEncoding::Alu:
    case WordEncoding::Mov:
    case WordEncoding::Lea:
    case WordEncoding::LdsLes:
    case WordEncoding::Xchg:
    case WordEncoding::In:
    case WordEncoding::Out:
    case WordEncoding::Shift: return {2, 2};
    case WordEncoding::Ret: return {0, 1};
    default: return {1, 1};
  }
}

}  // namespace

bool Assembler::read_line_operands(std::string& text, std::size_t mnemonic_length) {
  if (read_operands_once && every_operand_read) {
    if (const auto it = read_lines.find(text); it != read_lines.end()) {
      if (it->second.override_byte != 0) emit_code({it->second.override_byte});
      read_operand_size = it->second.first_size;
      text = it->second.text;
      return true;
    }
  }
  ++operand_lines_read;
  const std::string_view mnemonic = std::string_view(text).substr(0, std::min(mnemonic_length, text.size()));
  const std::string_view rest = std::string_view(text).substr(mnemonic.size());
  const AsmWord* word = find_asm_word(mnemonic);
  const WordEncoding encoding = word != nullptr ? word->encoding : WordEncoding::None;
  ReadLine line;
  line.text.assign(mnemonic);
  std::string operands;
  int count = 0;
  bool second_is_register = false;
  for (std::size_t from = 0; from <= rest.size();) {
    std::size_t length = 0;
    OperandReading r = read_operand(rest.substr(from), length);
    const std::string_view op = trim_view(rest.substr(from, length));
    if (!r.unplaced.empty()) {
      fatal(unplaced_token_message(op, r.unplaced), std::string(op));
      return false;
    }
    if (!r.override_register.empty()) {
      if (line.override_byte == 0) line.override_byte = override_byte_of(r.override_register);
      r.override_register = {};
    }
    // NEAR takes a word: through a DD variable too, the jump stays near.
    if (count == 0) line.first_size = r.size == 0 && r.distance == OperandReading::Distance::Near ? 2 : r.size;
    if (count == 1) second_is_register = !r.register_name.empty();
    // The blanks before each operand stay as written: the line's messages quote it.
    if (count > 0) operands += ',';
    const std::string_view raw = rest.substr(from, length);
    operands.append(raw.substr(0, std::min(raw.size(), raw.find_first_not_of(" \t"))));
    operands += operand_text(r);
    ++count;
    from += length + 1;
  }
  if (count == 1 && operands.empty()) count = 0;  // "RET": no operand
  if (count > 1 && operand_count(encoding).second == 1 && !list_fields(rest).blank) {
    // A jump, a call or any one-operand instruction with a second operand: never dropped silently.
    fatal(cMT("too many operands for") + " " + upper(mnemonic), text);
    return false;
  }
  if (encoding == WordEncoding::LdsLes && second_is_register) {
    // A far pointer is loaded from memory only.
    fatal(cMT("wrong parameters:") + " " + text, text);
    return false;
  }
  if (count > 0) line.text += operands;
  if (line.override_byte != 0) emit_code({line.override_byte});
  read_operand_size = line.first_size;
  if (read_operands_once) read_lines.insert_or_assign(text, line);
  text = std::move(line.text);
  return true;
}

int Assembler::get_reg8_index(std::string_view name) { return index_in(REGISTER_NAMES_8, name); }
int Assembler::get_reg16_index(std::string_view name) { return index_in(REGISTER_NAMES_16, name); }
int Assembler::get_segreg_index(std::string_view name) { return index_in(REGISTER_NAMES_SEG, name); }

bool Assembler::is_address_register(std::string_view name) {
  return iequals(name, "BX") || iequals(name, "SI") || iequals(name, "DI") || iequals(name, "BP");
}

bool Assembler::has_WORD_prefix(std::string_view op) {
  return istarts(op, "W.") || istarts(op, "WORD ") || istarts(op, "WORD[");
}

bool Assembler::has_BYTE_prefix(std::string_view op) {
  return istarts(op, "B.") || istarts(op, "BYTE ") || istarts(op, "BYTE[");
}

std::string Assembler::strip_size_words(std::string_view op) {
  const auto ptr = ifind(op, " ptr");
  if (ptr != std::string_view::npos) {
    const auto b = ifind(op, "byte ");
    const auto w = ifind(op, "word ");
    std::string_view size;
    if (b != std::string_view::npos && b < ptr)
      size = "byte ";
    else if (w != std::string_view::npos && w < ptr)
      size = "word ";
    if (!size.empty()) return trim(iremove_first(iremove_first(op, size), "ptr"));
  }
  if (op.find('.') != std::string_view::npos) {
    std::string s = iremove_first(op, " b.");
    s = iremove_first(s, " w.");
    s = iremove_first(s, " dw.");
    if (istarts(s, "b.") || istarts(s, "w.")) s = s.substr(2);
    return trim(s);
  }
  return trim(op);
}

std::string_view Assembler::strip_segment_prefix_view(std::string_view op) {
  const auto colon = op.find(':');
  if (colon == std::string_view::npos) return op;
  const std::string_view before = trim_view(op.substr(0, colon));
  if (!iequals(before, "DS") && !iequals(before, "CS") && !iequals(before, "SS") && !iequals(before, "ES"))
    return op;
  if (op.size() < 2) return op;
  const std::string_view rest = trim_view(op.substr(2));
  if (rest.empty() || rest[0] != ':') return op;
  return trim_view(rest.substr(1));
}

std::string Assembler::strip_segment_prefix(std::string_view op) {
  return std::string(strip_segment_prefix_view(op));
}

std::int16_t Assembler::get_symbol_size(std::string_view text) const {
  const SymbolTable& tab = primary_symbol_table;
  if (tab.count() == 0) return 0;
  const UpperText u(text);
  const std::string_view t = strip_segment_prefix_view(u.view());
  if (trim_view(t).empty()) return 0;
  // The table scan takes, row by row, the first row whose name is the whole
  // text or one of its words; a word "OFFSET" ends the scan with 0. The same
  // answer from the index: the smallest matching row.
  std::int32_t best = tab.find_trimmed(t);
  bool offset_word = false;
  for_each_word(t, kBreakSet, [&](std::string_view w) {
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
  const std::string stripped = strip_size_words(name);
  const UpperText u(strip_segment_prefix_view(stripped));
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
  const std::int32_t r = primary_symbol_table.find(strip_segment_prefix(upper(name)));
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

namespace {

// overflow_flag and unknown_word_flag are read by the addressing-mode tests
// and belong to the key; the other scratch values are only written.
constexpr std::uint32_t kKeyFields = (1u << 0) | (1u << 1);
constexpr std::uint32_t kAllFields = (1u << EvalScratch::kFields) - 1;

// The operand with the two flags it is tested under, as the memo's key.
class AddressingKey {
 public:
  AddressingKey(std::string_view op, bool overflow, bool unknown) {
    const char flags = static_cast<char>('0' + (overflow ? 1 : 0) + (unknown ? 2 : 0));
    if (op.size() < sizeof buf_) {
      std::copy(op.begin(), op.end(), buf_);
      buf_[op.size()] = flags;
      view_ = std::string_view(buf_, op.size() + 1);
    } else {
      big_.assign(op);
      big_ += flags;
      view_ = big_;
    }
  }
  AddressingKey(const AddressingKey&) = delete;
  AddressingKey& operator=(const AddressingKey&) = delete;
  std::string_view view() const { return view_; }

 private:
  char buf_[120];
  std::string big_;
  std::string_view view_;
};

// Answers `test`() for `op` from `map` when a remembered answer holds for the
// present scratch values, else runs it and remembers what it did. A test that
// reported an error or met an undefined name, or an operand that reads the
// location counter, is not remembered.
template <typename Test>
void remembered_addressing(Assembler& a, Assembler::ClassifyMemo::Map<Assembler::ClassifyMemo::Addressing>& map,
                           std::string_view op, Assembler::ClassifyMemo::Addressing& answer, Test test) {
  using Addressing = Assembler::ClassifyMemo::Addressing;
  if (!a.use_classify_memo || op.find('$') != std::string_view::npos) {
    test(answer);
    return;
  }
  const EvalScratch before = a.scratch();
  const AddressingKey key(op, a.overflow_flag, a.unknown_word_flag);
  // What is known from an earlier call (copied: the test below may empty the memo).
  std::optional<Addressing> earlier;
  if (const auto it = map.find(key.view()); it != map.end()) {
    const Addressing& e = it->second;
    const std::uint32_t undecided = kAllFields & ~(e.written | e.untouched);
    if ((undecided & EvalScratch::differing(before, e.after)) == 0) {
      a.scratch().take(e.after, e.written);
      answer.value = e.value;
      answer.mode = e.mode;
      memo_reads_again(a, e.reads);
      return;
    }
    earlier = e;
  }
  const std::uint64_t errors_before = a.errors_added, undefined_before = a.undefined_names_met;
  const MemoReadMark mark = memo_reads_begin(a);
  test(answer);
  if (a.errors_added != errors_before || a.undefined_names_met != undefined_before) return;
  Addressing n;
  n.reads = memo_reads_end(a, mark);
  n.value = answer.value;
  n.mode = answer.mode;
  n.after = a.scratch();
  const std::uint32_t changed = EvalScratch::differing(n.after, before) & ~kKeyFields;
  n.written = kKeyFields | changed;
  if (earlier) {
    // Left equal under this value: the earlier call may have seen another one.
    const Addressing& e = *earlier;
    const std::uint32_t same = kAllFields & ~kKeyFields & ~changed;
    const std::uint32_t from_earlier = same & e.written;
    n.written |= from_earlier;
    n.after.take(e.after, from_earlier);
    n.untouched |= same & ~e.written & (e.untouched | EvalScratch::differing(e.after, before));
  }
  map.insert_or_assign(std::string(key.view()), std::move(n));
}

}  // namespace

std::string Assembler::describe_EA(std::string_view op) {
  ClassifyMemo::Addressing answer;
  remembered_addressing(*this, valid_classify_memo().ea_mode, op, answer,
                        [&](ClassifyMemo::Addressing& r) { r.mode = find_EA_mode(op); });
  return answer.mode;
}

int Assembler::get_EA_index_word(std::string_view op) {
  ClassifyMemo::Addressing answer;
  remembered_addressing(*this, valid_classify_memo().ea_word, op, answer,
                        [&](ClassifyMemo::Addressing& r) { r.value = find_EA_index_word(op); });
  return answer.value;
}

int Assembler::get_EA_index_byte(std::string_view op) {
  ClassifyMemo::Addressing answer;
  remembered_addressing(*this, valid_classify_memo().ea_byte, op, answer,
                        [&](ClassifyMemo::Addressing& r) { r.value = find_EA_index_byte(op); });
  return answer.value;
}

Assembler::ClassifyMemo& Assembler::valid_classify_memo() {
  ClassifyMemo& m = classify_memo;
  // A bound on what one compile remembers; past it, start afresh.
  constexpr std::size_t kMaxRemembered = 1 << 16;
  if (m.generation != primary_symbol_table.generation() || m.radix != current_radix ||
          m.segment_count != segment_names.size() ||
      m.simple.size() + m.immediate.size() + m.evaluation.size() + m.ea_word.size() + m.ea_byte.size() +
              m.ea_mode.size() > kMaxRemembered) {
    m.simple.clear();
    m.immediate.clear();
    m.evaluation.clear();
    m.ea_word.clear();
    m.ea_byte.clear();
    m.ea_mode.clear();
    m.segment_count = segment_names.size();
    m.generation = primary_symbol_table.generation();
    m.radix = current_radix;
  }
  return m;
}

bool Assembler::is_simple_variable(std::string_view op) {
  if (!use_classify_memo) return test_simple_variable(op);
  ClassifyMemo& m = valid_classify_memo();
  if (const auto it = m.simple.find(op); it != m.simple.end()) {
    const ClassifyMemo::SimpleVariable& e = it->second;
    if (e.tested_expression) {
      last_variable_size = e.variable_size;
      ++variable_size_sets;
    }
    if (e.tested_immediate) {
      ++immediate_tests;
      set_immediate_scratch(e.scratch);
    }
    memo_reads_again(*this, e.reads);
    return e.result;
  }
  const std::uint64_t tests_before = immediate_tests, sizes_before = variable_size_sets;
  ClassifyMemo::SimpleVariable e;
  const MemoReadMark mark = memo_reads_begin(*this);
  e.result = test_simple_variable(op);
  e.reads = memo_reads_end(*this, mark);
  e.tested_expression = variable_size_sets != sizes_before;
  e.variable_size = last_variable_size;
  e.tested_immediate = immediate_tests != tests_before;
  e.scratch = immediate_scratch();
  valid_classify_memo().simple.emplace(op, e);
  return e.result;
}

bool Assembler::test_simple_variable(std::string_view op) {
  if (op.empty() || istarts(op, "OFFSET ")) return false;
  if (is_digit(op[0]) || op[0] == '-') {
    if (!is_variable_name(op)) return false;
  }
  if (get_reg8_index(op) >= 0 || get_reg16_index(op) >= 0 || get_segreg_index(op) >= 0) return false;
  std::string s = strip_size_words(op);
  const std::string_view cut = strip_segment_prefix_view(s);
  if (cut != s) s = "[" + std::string(cut) + "]";
  return is_variable_expression(s);
}

bool Assembler::is_variable_expression(std::string_view text) {
  ++variable_size_sets;  // every way out sets last_variable_size
  int variables = 0, numbers = 0, labels = 0;
  std::int16_t last = 0;
  bool failed = false;
  for_each_word(text, kBreakSet, [&](std::string_view w) {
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
  const bool bracketed = text.find('[') != std::string_view::npos;
  if ((variables == 0 && numbers == 0) || variables > 1 || labels > 0 || (variables == 0 && !bracketed)) {
    last_variable_size = 0;
    return false;
  }
  last_variable_size = last;
  return true;
}

std::string Assembler::find_EA_mode(std::string_view op) {
  if (get_reg16_index(op) >= 0) return "ew=" + upper(op);
  if (get_reg8_index(op) >= 0) return "eb=" + upper(op);
  if (is_simple_variable(op)) return std::string(op);
  // The operand's own evaluations never reach the line's report; a value of
  // the line evaluated before it (an instruction's immediate) keeps its overflow.
  const bool overflow_before = overflow_flag;
  const std::int16_t d = evalExpr(op, 0);
  if (std::to_string(d) == op) return {};
  // A word the evaluation did not know ("dword", "dw", an undefined name)
  // refuses the operand whatever its displacement: the byte-range test of the
  // displacement below evaluates again and would clear the flag.
  const bool unknown_word = unknown_word_flag;
  const bool bx = has_whole_word(op, "BX"), si = has_whole_word(op, "SI");
  const bool di = has_whole_word(op, "DI"), bp = has_whole_word(op, "BP");
  std::string m;
  auto pick = [&](std::string_view suffix) -> std::string {
    if (bx && si) return "[BX + SI]" + std::string(suffix);
    if (bx && di) return "[BX + DI]" + std::string(suffix);
    if (bp && si) return "[BP + SI]" + std::string(suffix);
    if (bp && di) return "[BP + DI]" + std::string(suffix);
    if (si) return "[SI]" + std::string(suffix);
    if (di) return "[DI]" + std::string(suffix);
    if (bp) return "[BP]" + std::string(suffix);
    if (bx) return "[BX]" + std::string(suffix);
    return {};
  };
  const bool byte_displacement = d != 0 && is_signed_byte_immediate(std::to_string(d));
  unknown_word_flag = unknown_word;
  if (byte_displacement) {
    m = pick(" + d8");
  } else if (d != 0) {
    m = pick(" + d16");
  } else {
    if (bx && si) m = "[BX + SI]";
    else if (bx && di) m = "[BX + DI]";
    else if (bp && si) m = "[BP + SI]";
    else if (bp && di) m = "[BP + DI]";
    else if (si) m = "[SI]";
    else if (di) m = "[DI]";
    else if (bx) m = "[BX]";
    else if (bp) m = "[BP] + d8";
  }
  // No register: a bracketed address is a direct one ("[back]", "word ptr [1234h]").
  if (!bx && !si && !di && !bp && op.find('[') != std::string_view::npos) m = std::string(kModeDirect);
  overflow_flag = overflow_before;
  if (bx && bp) addErr(current_line_index, cMT("[BX] cannot go with [BP] - wrong addressing!"), "");
  if (si && di) addErr(current_line_index, cMT("[SI] cannot go with [DI] - wrong addressing!"), "");
  return m;
}

int Assembler::find_EA_index_word(std::string_view op) {
  const std::string s = strip_segment_prefix(op);
  if (has_BYTE_prefix(s)) return -1;
  if (s.size() < op.size()) return 6;
  if (is_simple_variable(s)) {
    const std::int16_t k = get_symbol_size(s);
    return (has_WORD_prefix(s) || k == 2 || k == 0) ? 6 : -1;
  }
  last_variable_size = 0;
  const std::string m = describe_EA(s);
  if (unknown_word_flag) {
    unknown_word_flag = false;
    return -1;
  }
  if (!icontains(op, "offset ") && last_variable_size == 1 && !has_WORD_prefix(s)) return -1;
  if (m.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (EA_MODE_NAMES_WORD[static_cast<std::size_t>(i)] == m) return i;
  return -1;
}

int Assembler::find_EA_index_byte(std::string_view op) {
  const std::string s = strip_segment_prefix(op);
  if (has_WORD_prefix(s)) return -1;
  if (s.size() < op.size()) return 6;
  if (is_simple_variable(s)) {
    const std::int16_t k = get_symbol_size(s);
    return (has_BYTE_prefix(s) || k == 1 || k == 0) ? 6 : -1;
  }
  last_variable_size = 0;
  const std::string m = describe_EA(s);
  if (unknown_word_flag) {
    unknown_word_flag = false;
    return -1;
  }
  if (last_variable_size == 2 && !has_BYTE_prefix(s)) return -1;
  if (m.empty()) return -1;
  for (int i = 0; i < 32; ++i)
    if (EA_MODE_NAMES_BYTE[static_cast<std::size_t>(i)] == m) return i;
  return -1;
}

bool Assembler::is_word_memory_operand(std::string_view op) {
  if (get_reg8_index(op) >= 0 || get_reg16_index(op) >= 0) return false;
  return get_EA_index_word(op) != -1 || strip_segment_prefix(op).size() < op.size();
}

bool Assembler::is_byte_memory_operand(std::string_view op) {
  if (get_reg8_index(op) >= 0 || get_reg16_index(op) >= 0) return false;
  return get_EA_index_byte(op) != -1 || strip_segment_prefix(op).size() < op.size();
}

bool Assembler::is_memory_operand(std::string_view op) {
  return is_word_memory_operand(op) || is_byte_memory_operand(op);
}

int Assembler::getTabIndex(std::string_view text) {
  const std::string u = upper(text);
  for (int i = 0; i < 8; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (u == REGISTER_NAMES_16[k] || u == REGISTER_NAMES_8[k] || u == REGISTER_CODE_DIGITS[k]) return i;
  }
  for (int i = 0; i < 4; ++i)
    if (u == REGISTER_NAMES_SEG[static_cast<std::size_t>(i)]) return i;
  return -1;
}

int Assembler::getRowIndex(std::string_view mode) {
  for (int i = 0; i < 32; ++i)
    if (EA_MODE_NAMES_WORD[static_cast<std::size_t>(i)] == mode) return i;
  for (int i = 24; i < 32; ++i)
    if (EA_MODE_NAMES_BYTE[static_cast<std::size_t>(i)] == mode) return i;
  return -1;
}

std::uint8_t Assembler::getTableEA_byte(std::string_view reg, std::string_view mode, bool* ok) {
  if (ok) *ok = false;
  if (reg.empty() || mode.empty()) return 0;
  const int col = getTabIndex(reg);
  const int row = getRowIndex(mode);
  if (col < 0 || row < 0) return 0;
  if (ok) *ok = true;
  return EA_TABLE()[static_cast<std::size_t>(row * 8 + col)];
}

}  // namespace zx
