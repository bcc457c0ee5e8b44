// Number literals, immediates, the expression evaluator and character constants.
#include <algorithm>
#include <array>
#include <optional>

#include "assembler/assembler.h"
#include "assembler/line_replay.h"
#include "assembler/names.h"
#include "assembler/text_util.h"
#include "foundation/analyser.h"
#include "foundation/convert.h"
#include "foundation/lang.h"
#include "platform/expr.h"

namespace zx {

using namespace asmtext;

namespace {

constexpr std::string_view kOperatorSet = "{}[]+-*/()^~%<>&|";
// The characters at which the symbol look-ups split a word that the evaluation reads whole.
constexpr CharSet kStraySplit{".=#!"};

// CS, DS, ES or SS, alone or as a prefix with its colon.
bool is_segment_register_word(std::string_view word) {
  if (word.size() == 3 && word[2] == ':') word.remove_suffix(1);
  return is_segment_register_name(word);
}

bool is_operator(char c) { return kOperatorSet.find(c) != std::string_view::npos; }

std::string remove_underscores(std::string_view t) {
  std::string s;
  for (char c : t)
    if (c != '_') s += c;
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = up(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal reading: optional sign and digits; nullopt outside the 32-bit range.
std::optional<std::int32_t> read_decimal(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  std::int64_t v = 0;
  for (; i < t.size() && is_digit(t[i]); ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > 2147483648LL) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Hexadecimal or octal reading narrowed to 16 bits and taken as 0..65535;
// nullopt when the value does not fit.
std::optional<std::int32_t> read_base_16bit(std::string_view t, int base) {
  std::uint64_t v = 0;
  for (char c : t) {
    const int d = hex_digit(c);
    if (d < 0 || d >= base) break;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFULL) return std::nullopt;
  }
  std::int32_t s;
  if (v <= 0xFFFF)
    s = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
  else
    s = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  if (s < -32768 || s > 32767) return std::nullopt;
  return to_unsigned_int(static_cast<std::int16_t>(s));
}

std::int64_t read_binary(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) {
    if (c != '0' && c != '1') break;
    v = v * 2 + (c - '0');
    if (v > 0xFFFFFFFFLL) v = 0x100000000LL;  // saturates: later out of range
  }
  return v;
}

// The labels of an expression's value as `linear` gives it (one variable per
// label value written, `labels` in the text's order): a difference when
// their multiples add up to 0, none of them 0, and the labels stand in one
// segment. A label value written negative (a signed offset) stands in the
// text as its magnitude after a minus sign.
template <typename LabelValue>
LabelDifference label_difference_of(const SymbolTable& table, const LinearValue& linear, const LabelValue* labels,
                                    int count) {
  LabelDifference d;
  d.constant = linear.constant;
  for (int j = 0; j < count; ++j) {
    const LabelValue& l = labels[j];
    std::int64_t k = linear.coefficient[static_cast<std::size_t>(j)];
    if (l.value < 0) k = -k;
    int i = 0;
    while (i < d.count && d.row[static_cast<std::size_t>(i)] != l.row) ++i;
    if (i == d.count) {
      if (d.count == LabelDifference::kMaxLabels) return {};
      d.row[static_cast<std::size_t>(i)] = l.row;
      d.multiple[static_cast<std::size_t>(i)] = 0;
      ++d.count;
    }
    std::int32_t& m = d.multiple[static_cast<std::size_t>(i)];
    m = static_cast<std::int32_t>(static_cast<std::uint32_t>(m) + static_cast<std::uint32_t>(k));
  }
  // The labels whose multiples cancel are no part of it.
  int kept = 0;
  std::int64_t sum = 0;
  for (int i = 0; i < d.count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (d.multiple[at] == 0) continue;
    sum += d.multiple[at];
    d.row[static_cast<std::size_t>(kept)] = d.row[at];
    d.multiple[static_cast<std::size_t>(kept)] = d.multiple[at];
    ++kept;
  }
  d.count = static_cast<std::uint8_t>(kept);
  if (kept == 0 || sum != 0) return {};
  const std::string& segment = table.row(d.row[0]).segment;
  for (int i = 1; i < kept; ++i)
    if (table.row(d.row[static_cast<std::size_t>(i)]).segment != segment) return {};
  for (int i = kept; i < LabelDifference::kMaxLabels; ++i) {
    d.row[static_cast<std::size_t>(i)] = 0;
    d.multiple[static_cast<std::size_t>(i)] = 0;
  }
  return d;
}

}  // namespace

std::string Assembler::make_normal_hex(std::string_view t) {
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    std::string s = "0" + std::string(t.substr(2));
    if (s.back() != 'h') s += 'h';
    return s;
  }
  return std::string(t);
}

std::int32_t Assembler::number_kind(std::string_view text, int radix) const {
  if (text == "$") return kLocationKind;
  // A character constant read as a value: its code.
  if (chars_read && !text.empty() && is_quote(text[0]) && char_const_end(text, 0) == text.size())
    return kCharConstKind;
  const std::string s = make_normal_hex(remove_underscores(text));
  if (s.empty() || !is_digit(s[0])) return 0;
  static constexpr std::string_view kinds = "0123456789HOBD";
  const auto k = kinds.find(up(s.back()));
  int kind;
  std::string digits;
  if (k == std::string_view::npos) {
    if (radix == 16) kind = kHexKind;
    else if (radix == 8) kind = kOctalKind;
    else if (radix == 2) kind = kBinaryKind;
    else return 0;
    digits = s;
  } else {
    kind = static_cast<int>(k) + 1;
    digits = kind >= kHexKind ? s.substr(0, s.size() - 1) : s;
    if (kind <= 10) {
      if (radix == 16) kind = kHexKind;
      else if (radix == 8) kind = kOctalKind;
      else if (radix == 2) kind = kBinaryKind;
    }
  }
  for (char c : digits) {
    bool ok;
    switch (kind) {
      case kHexKind: ok = hex_digit(c) >= 0; break;
      case kOctalKind: ok = c >= '0' && c <= '7'; break;
      case kBinaryKind: ok = c == '0' || c == '1'; break;
      default: ok = is_digit(c); break;
    }
    if (!ok) return 0;
  }
  return kind;
}

std::optional<std::int32_t> Assembler::number_value(std::string_view word, int radix, NumberDigits digits) {
  std::string s = make_normal_hex(remove_underscores(word));
  if (s.empty()) return std::nullopt;
  int kind = 0;
  std::string_view d = s;
  if (digits == NumberDigits::Hex) {
    // Every character a hexadecimal digit, no letter after them: "1234" beside "5678h".
    if (!is_digit(s[0])) return std::nullopt;
    kind = 11;
  } else {
    // A hexadecimal number may begin with its letter ("ABCDh") where the caller says so.
    const bool letter_first = digits == NumberDigits::LetterFirst && hex_digit(s[0]) >= 0;
    if (!is_digit(s[0]) && !letter_first) return std::nullopt;
    static constexpr std::string_view kinds = "0123456789HOBD";
    const auto k = kinds.find(up(s.back()));
    if (k == std::string_view::npos || k < 10) {
      kind = radix == 16 ? 11 : radix == 8 ? 12 : radix == 2 ? 13 : 10;
      if (k == std::string_view::npos && kind == 10) return std::nullopt;
    } else {
      kind = static_cast<int>(k) + 1;
      d = d.substr(0, d.size() - 1);
    }
    if (!is_digit(s[0]) && kind != 11) return std::nullopt;
  }
  for (const char c : d) {
    const bool ok = kind == 11 ? hex_digit(c) >= 0 : kind == 12 ? c >= '0' && c <= '7' : kind == 13 ? c == '0' || c == '1' : is_digit(c);
    if (!ok) return std::nullopt;
  }
  // Read as the evaluation reads a number word; a value over 31 bits is held at 7FFFFFFFh.
  switch (kind) {
    case 11:
    case 12: {
      std::uint64_t v = 0;
      for (const char c : d) v = std::min<std::uint64_t>(v * (kind == 11 ? 16 : 8) + static_cast<unsigned>(hex_digit(c)), 0x7FFFFFFF);
      return static_cast<std::int32_t>(v);
    }
    case 13: {
      return static_cast<std::int32_t>(std::min<std::int64_t>(read_binary(d), 0x7FFFFFFF));
    }
    default: return read_decimal(d).value_or(0x7FFFFFFF);
  }
}

std::int16_t Assembler::independent_eval(std::string_view text) const {
  if (text.empty()) return 0;
  std::optional<std::int32_t> v;
  const char last = text.back();
  if ((text.size() >= 2 && text[0] == '0' && up(text[1]) == 'X') || up(last) == 'H') {
    v = read_base_16bit(make_normal_hex(remove_underscores(text)), 16);
  } else if (up(last) == 'B') {
    const std::string s = remove_underscores(text);
    const std::int64_t b = read_binary(s.substr(0, s.size() - 1));
    if (b <= 2147483647LL) v = static_cast<std::int32_t>(b);
  } else if (up(last) == 'O') {
    v = read_base_16bit(remove_underscores(text), 8);
  } else {
    const std::string s = remove_underscores(text);
    if (s == "$") {
      v = location();
    } else {
      v = read_decimal(s);
    }
  }
  if (!v) return 0;
  return to_signed_int(*v);
}

ImmediateTest Assembler::immediate_test(std::string_view text, int mode, int radix) {
  if (mode != 0 && !is_address_register(text)) return {.immediate = true};
  if (radix != current_radix || !use_classify_memo || reads_char_consts(text)) return test_immediate(text, radix);
  ClassifyMemo& m = valid_classify_memo();
  if (const auto it = m.immediate.find(text); it != m.immediate.end()) {
    memo_reads_again(*this, it->second.reads);
    return it->second.test;
  }
  ClassifyMemo::Immediate e;
  const MemoReadMark mark = memo_reads_begin(*this);
  e.test = test_immediate(text, radix);
  e.reads = memo_reads_end(*this, mark);
  valid_classify_memo().immediate.emplace(text, e);
  return e.test;
}

ImmediateTest Assembler::test_immediate(std::string_view text, int radix) {
  ImmediateTest t;
  // A line end stands for a missing operand, which is no value.
  if (text.find('\n') != std::string_view::npos) return t;
  t.number_kind = number_kind(text, radix);
  t.immediate = t.number_kind != 0;
  if (t.immediate) return t;
  const std::string trimmed = trim(text);
  if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']' &&
      is_number(trimmed.substr(1, trimmed.size() - 2), radix))
    return t;
  // The pieces between operators and blanks; a character constant read as
  // a value is one piece, whatever it holds.
  std::size_t pieces = 1;
  int variables = 0;
  enum class Piece { Next, Value, NoValue };
  auto take = [&](std::string_view p) {
    if (is_number(p, radix)) return Piece::Next;
    if (iequals(p, "offset")) return Piece::Value;
    const std::int16_t k = get_symbol_size(p);
    if (k > 0) {
      ++variables;
      t.names_symbol = true;
    } else if (k == -1 || k == -5) {
      t.names_symbol = true;
    } else {
      return Piece::NoValue;
    }
    return Piece::Next;
  };
  Piece ended = Piece::Next;
  if (chars_read) {
    text = before_open_char_const(text);
    static constexpr CharSet kPieceBreaks{"{}[]+-*/()^~%<>&| "};
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (is_quote(text[i])) i = char_const_end(text, i) - 1;
      else if (kPieceBreaks(text[i])) ++pieces;
    }
    for_each_value_word(text, kPieceBreaks, true, [&](std::string_view p) {
      ended = take(p);
      return ended == Piece::Next;
    });
  } else {
    std::string blanked(text);
    for (char& c : blanked)
      if (is_operator(c) || c == ' ') {
        c = ' ';
        ++pieces;
      }
    for (const auto& p : tokens(blanked, " ")) {
      ended = take(p);
      if (ended != Piece::Next) break;
    }
  }
  if (ended != Piece::Next) {
    t.immediate = ended == Piece::Value;
    return t;
  }
  auto stands = [&](char c) {
    return chars_read ? outside_char_consts(text, c) : text.find(c) != std::string_view::npos;
  };
  t.immediate = true;
  if (variables == 0) return t;
  if (variables == 1) {
    if (pieces == 1) {
      t.immediate = false;
      return t;
    }
    t.symbol_arithmetic = true;
    t.immediate = !stands('+') && !stands('[');
    return t;
  }
  t.symbol_arithmetic = !stands('[');
  t.names_symbol = t.symbol_arithmetic;
  t.immediate = t.symbol_arithmetic;
  return t;
}

std::int16_t Assembler::evalExpr(std::string_view text, int mode) {
  // "$" reads the location counter, which the memo does not follow.
  if (mode != 0 || !use_classify_memo || text.find('$') != std::string_view::npos || reads_char_consts(text))
    return evaluate(text, mode);
  ClassifyMemo& m = valid_classify_memo();
  if (const auto it = m.evaluation.find(text); it != m.evaluation.end()) {
    const ClassifyMemo::Evaluation& e = it->second;
    unknown_word_flag = e.unknown_word;
    if (e.sets_overflow) overflow_flag = true;
    if (e.result_written) {
      expression_result = e.result;
      ++expression_results;
    }
    if (e.size_written) {
      last_variable_size = e.variable_size;
      ++variable_size_sets;
    }
    last_difference = e.difference;
    last_stray_at = last_stray_length = 0;  // a value with a stray part is never remembered
    analyser_text_too_long = e.too_long;
    memo_reads_again(*this, e.reads);
    return e.value;
  }
  const std::uint64_t sizes_before = variable_size_sets, results_before = expression_results;
  // The evaluation only ever sets overflow_flag (and never reads it): start
  // it from false to learn whether it does.
  const bool overflow_before = overflow_flag;
  overflow_flag = false;
  const std::uint64_t undefined_before = undefined_names_met;
  ClassifyMemo::Evaluation e;
  const MemoReadMark mark = memo_reads_begin(*this);
  e.value = evaluate(text, 0);
  e.reads = memo_reads_end(*this, mark);
  e.unknown_word = unknown_word_flag;
  e.sets_overflow = overflow_flag;
  overflow_flag = overflow_before || overflow_flag;
  // A text with an undefined name is evaluated afresh each time, so each
  // evaluation notes the name for its line.
  if (undefined_names_met != undefined_before) return e.value;
  e.result_written = expression_results != results_before;
  e.result = expression_result;
  e.size_written = variable_size_sets != sizes_before;
  e.variable_size = last_variable_size;
  e.difference = last_difference;
  e.too_long = analyser_text_too_long;
  valid_classify_memo().evaluation.emplace(text, e);
  return e.value;
}

ValueEvaluation Assembler::evaluation_of(std::string_view text) {
  const bool overflow_before = overflow_flag;
  const std::uint64_t results_before = expression_results;
  overflow_flag = false;
  ValueEvaluation e;
  e.value = evalExpr(text, 0);
  e.overflow = overflow_flag;
  e.unknown_word = unknown_word_flag;
  e.result = expression_results != results_before ? expression_result : e.value;
  e.difference = last_difference;
  e.too_long = analyser_text_too_long;
  e.stray_at = last_stray_at;
  e.stray_length = last_stray_length;
  overflow_flag = overflow_before;
  return e;
}

std::int16_t Assembler::evaluate(std::string_view text, int mode) {
  if (chars_read) text = before_open_char_const(text);
  unknown_word_flag = false;
  analyser_text_too_long = false;
  last_difference = {};
  last_stray_at = last_stray_length = 0;
  std::string result, word, pending = " ";
  std::size_t word_at = 0;  // where `word` starts in the text
  bool stray_char = false;  // `word` holds a character the look-ups split at
  bool evaluated = false, malformed = false;
  // The values that are labels' offsets: which value of the text each is
  // (counted from 0), its label's row and the value written.
  struct LabelValue {
    int number = 0;
    std::int32_t row = -1;
    std::int64_t value = 0;
  };
  std::array<LabelValue, kMaxLinearVariables> labels{};
  int label_count = 0, numbers = 0;
  bool too_many_labels = false;
  // A value made of labels (or "$") wraps to 16 bits as addresses do.
  bool of_labels = false;
  // The value of `w` that get_var_offset gave (`v`): a label's offset (a
  // row that is no segment) is unsigned, and noted.
  auto label_value = [&](std::string_view w, std::int16_t v) __attribute__((always_inline)) -> std::int64_t {
    if (mode != 0) return v;
    const UpperText u(trim_view(w));
    const std::int32_t r = primary_symbol_table.find(u.view());
    if (r < 0 || primary_symbol_table.row(r).size == kSizeSegment) return v;
    of_labels = true;
    const std::int64_t value = to_unsigned_int(v);
    if (label_count == kMaxLinearVariables || numbers >= 64) {
      too_many_labels = true;
      return value;
    }
    labels[static_cast<std::size_t>(label_count++)] = {numbers, r, value};
    return value;
  };
  auto append_value = [&](std::int64_t value) {
    ++numbers;
    const std::string v = std::to_string(value);
    if (pending == "+" || pending == " " || pending == "[" || pending == "]") {
      if (result.empty()) {
        result = v;
      } else {
        // Two values with only a blank between them ("1 2") make no expression.
        const std::string t = trim(result);
        if (pending == " " && !t.empty() && (is_digit(t.back()) || t.back() == ')')) malformed = true;
        result += (pending == " " ? " " : "+") + v;
      }
    } else {
      result += pending + v;
    }
    pending.clear();
  };
  // The step of an operator `c` between two values.
  auto take_operator = [&](char c) {
    if (!pending.empty()) {
      const std::string op = (pending == "[" || pending == "]") ? "+" : pending;
      result += " " + op + " ";
    }
    pending = std::string(1, c);
  };
  auto classify = [&]() {
    // A word read whole here in which the look-ups find a name ("wv."): no
    // value, in any reader; the part no reading takes is noted for the line.
    if (stray_char && mode == 0 && take_stray_word(word, word_at)) {
      malformed = true;
      return;
    }
    if (iequals(word, "seg")) {
      // MOV and the data directives read "seg NAME" before they evaluate;
      // anywhere else it has no value here, and is never NAME's offset.
      malformed = true;
      return;
    }
    if (iequals(word, "offset")) {
      // An operator, not a value: "offset" alone, or before a name that is
      // no symbol, leaves nothing evaluated.
      if (pending != " ") result += " " + pending + " ";
      pending.clear();
      return;
    }
    if (is_simple_variable(word)) {
      evaluated = true;
      append_value(label_value(word, get_var_offset(word, 0)));
      return;
    }
    if (const ImmediateTest w = immediate_test(word, mode, current_radix); w.immediate) {
      evaluated = true;
      std::optional<std::int64_t> v;
      if (mode != 0) {
        const std::string s = remove_underscores(word);
        if (s.find('.') != std::string::npos) {
          v = 0;
        } else {
          const auto r = read_base_16bit(s.size() > 4 ? s.substr(s.size() - 4) : s, 16);
          if (r) v = *r;
        }
      } else if (w.number_kind == kHexKind) {
        const auto r = read_base_16bit(make_normal_hex(remove_underscores(word)), 16);
        if (r) v = *r;
      } else if (w.number_kind == kBinaryKind) {
        const std::string s = remove_underscores(word);
        v = read_binary(up(s.back()) == 'B' ? s.substr(0, s.size() - 1) : s);
      } else if (w.number_kind == kOctalKind) {
        const auto r = read_base_16bit(remove_underscores(word), 8);
        if (r) v = *r;
      } else if (w.number_kind == kDecimalKind) {
        const std::string s = remove_underscores(word);
        const auto r = read_decimal(s.substr(0, s.size() - 1));
        if (r) v = *r;
      } else if (w.number_kind == kCharConstKind) {
        // The code of a character constant, a signed word: one below 0 is
        // its magnitude taken away, as "-" and the number would be.
        std::int32_t code = char_const_value(word);
        if (code < 0) {
          take_operator('-');
          code = -code;
        }
        v = code;
      } else if (w.names_symbol) {
        v = label_value(word, get_var_offset(word, w.symbol_arithmetic ? 1 : 0));
      } else if (w.number_kind == kLocationKind) {
        v = location();
        of_labels = true;
      } else {
        const auto r = read_decimal(remove_underscores(word));
        if (r) v = *r;
      }
      if (!v) {
        malformed = true;
        v = 0;
      }
      append_value(*v);
      return;
    }
    if (is_address_register(word)) {
      evaluated = true;
      pending.clear();
      return;
    }
    pending.clear();
    if (is_segment_register_word(upper(word))) return;
    unknown_word_flag = true;
    note_undefined_name(word);
  };
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char c = end ? '\0' : text[i];
    if (!end && chars_read && is_quote(c)) {
      // A character constant read as a value: a word of its own, whatever it holds.
      if (!word.empty()) {
        word_at = i - word.size();
        classify();
      }
      const std::size_t close = char_const_end(text, i);
      word.assign(text.substr(i, close - i));
      word_at = i;
      stray_char = false;  // a character constant is no name
      classify();
      word.clear();
      i = close - 1;
      continue;
    }
    if (!end && !is_operator(c) && c != ' ') {
      word += c;
      stray_char |= kStraySplit(c);
      continue;
    }
    if (!word.empty()) {
      word_at = i - word.size();
      classify();
    }
    if (end) break;
    take_operator(c);
    word.clear();
    stray_char = false;
  }
  if (!evaluated) overflow_flag = true;
  if (pending == ")") result += ")";
  result = trim(result);
  while (!result.empty() && result.back() == '+') result = trim(result.substr(0, result.size() - 1));
  if (malformed) {
    overflow_flag = true;
    last_difference = {};
    return 0;
  }
  std::int32_t value = 0;
  if (!result.empty()) {
    const auto r = try_analyse_expression(result);
    if (!r) {
      // Division by 0, an over-long or malformed text: the line cannot be evaluated.
      analyser_text_too_long = normalise_expression(result).size() >= kAnalyserBufferSize;
      overflow_flag = true;
      last_difference = {};
      return 0;
    }
    value = *r;
  }
  // A value of two or more labels follows their offsets: a difference of
  // them, or the steps that compute it.
  LabelDifference difference;
  if (label_count >= 2 && !too_many_labels && !result.empty()) {
    std::uint64_t variables = 0;
    for (int j = 0; j < label_count; ++j) variables |= std::uint64_t{1} << labels[static_cast<std::size_t>(j)].number;
    const std::string normal = normalise_expression(result);
    if (const auto linear = analyse_linear(normal, variables))
      difference = label_difference_of(primary_symbol_table, *linear, labels.data(), label_count);
    if (!difference.any()) {
      if (auto code = compile_expression(normal, variables)) {
        auto f = std::make_shared<LabelFormula>();
        f->code = std::move(*code);
        for (int j = 0; j < label_count; ++j) f->rows.push_back(labels[static_cast<std::size_t>(j)].row);
        difference.formula = std::move(f);
      }
    }
  }
  if (of_labels) value = label_result(value);
  last_difference = difference;
  expression_result = value;
  ++expression_results;
  if (value >= -32768 && value <= 65535) return to_signed_int(value);
  overflow_flag = true;
  last_difference = {};
  return 0;
}

bool Assembler::is_expression_keyword(std::string_view word) {
  return is_operator_word(word) || is_segment_register_word(word) || is_register_name(word);
}

void Assembler::note_undefined_name(std::string_view word) {
  if (!is_name_or_dotted(word) || is_expression_keyword(word)) return;
  ++undefined_names_met;
  for (const std::string& n : line_notes.undefined_names)
    if (iequals(n, word)) return;
  line_notes.undefined_names.emplace_back(word);
}

std::size_t Assembler::stray_split(std::string_view word) const {
  const std::size_t split = word.find_first_of(".=#!");
  if (split == std::string_view::npos || is_quote(word[0])) return std::string_view::npos;
  const UpperText u(word);
  if (primary_symbol_table.find(u.view()) >= 0 || get_symbol_size(word) == 0) return std::string_view::npos;
  return split;
}

bool Assembler::take_stray_word(std::string_view word, std::size_t at) {
  const std::size_t split = stray_split(word);
  if (split == std::string_view::npos) return false;
  // The first of the evaluation, where it stands in the text evaluated.
  if (last_stray_length == 0 && at + word.size() <= 0xFFFF) {
    last_stray_at = static_cast<std::uint16_t>(at + split);
    last_stray_length = static_cast<std::uint16_t>(word.size() - split);
  }
  ++undefined_names_met;  // the evaluation is not remembered: each one notes it again
  for (const auto& [w, p] : line_notes.stray_parts)
    if (w == word) return true;
  line_notes.stray_parts.emplace_back(word, word.substr(split));
  return true;
}

void Assembler::report_stray_parts(std::int32_t p) {
  // A stray part says why the line cannot be evaluated: named once, where no
  // report of the line names it already, in place of the overflow report.
  const std::string prefix = "(" + std::to_string(find_source_line(p)) + ") ";
  for (const auto& [word, part] : line_notes.stray_parts) {
    const std::string named = " - " + cMT("not expected here:") + " " + part;
    bool reported = false;
    for (const std::string& e : report.lstErr_BUFFER)
      reported = reported || (e.compare(0, prefix.size(), prefix) == 0 && e.find(named) != std::string::npos);
    if (!reported) addErr(p, unplaced_token_message(word, part), word);
  }
  line_notes.stray_parts.clear();
  overflow_flag = false;
}

void Assembler::report_unevaluated(std::int32_t p, const std::string& text) {
  if (line_notes.open_quote) overflow_flag = true;
  if (!line_notes.stray_parts.empty()) report_stray_parts(p);
  if (overflow_flag) {
    overflow_flag = false;
    addErr(p, cMT("overflow! - cannot be evaluated:") + " " + text, "");
  }
  line_notes.open_quote = false;
  if (line_notes.undefined_names.empty()) return;
  // A report of the line that already names the word says enough.
  const std::string prefix = "(" + std::to_string(find_source_line(p)) + ") ";
  for (const std::string& name : line_notes.undefined_names) {
    bool named = false;
    for (const std::string& e : report.lstErr_BUFFER)
      named = named || (e.compare(0, prefix.size(), prefix) == 0 &&
                        has_whole_word(std::string_view(e).substr(prefix.size()), name));
    if (!named) addErr(p, cMT("undefined symbol:") + " " + name, name);
  }
  line_notes.undefined_names.clear();
}

bool Assembler::is_quoted(std::string_view t) {
  if (t.empty()) return false;
  return (t.front() == '\'' && t.back() == '\'') || (t.front() == '"' && t.back() == '"');
}

std::int16_t Assembler::char_const_to_word(std::string_view t) {
  if (t.size() > 4 || t.size() < 3 || !is_quoted(t))
    addErr(current_line_index, cMT("cannot convert to 16 bit value: ") + std::string(t), std::string(t));
  return char_const_value(t);
}

std::int16_t Assembler::char_const_value(std::string_view t) {
  if (t.size() > 4 || t.size() < 3 || !is_quoted(t)) return 0;
  const int a = static_cast<std::uint8_t>(t[1]);
  if (t[2] == '\'' || t[2] == '"') return static_cast<std::int16_t>(a);
  return to_signed_int(a * 256 + static_cast<std::uint8_t>(t[2]));
}

}  // namespace zx
