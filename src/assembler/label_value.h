#pragma once
// What a value made of labels is: its 16-bit wrap, and the labels whose
// offsets it follows; and what one evaluation of a value gives.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/expr.h"

namespace zx {

// The value of a result made of labels (label, procedure and variable
// offsets, taken as unsigned 16-bit values, or "$"): itself in
// -32768..65535, otherwise its low 16 bits, as the machine's address
// arithmetic wraps. A number written as such keeps the range rule.
inline std::int32_t label_result(std::int32_t v) {
  if (v >= -32768 && v <= 65535) return v;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

// A value of two or more labels that is no difference of them (or one of
// more labels than a difference holds): the steps that compute it, the
// label values standing as variables, and the label (a row of the primary
// table) of each variable, in the text's order.
struct LabelFormula {
  ExpressionCode code;
  std::vector<std::int32_t> rows;
  friend bool operator==(const LabelFormula&, const LabelFormula&) = default;
};

// A value whose size follows the offsets of the labels it names. Mostly a
// difference of labels: the labels (rows of the primary table, none a
// segment, all in one segment) with their multiples, which add up to 0, and
// a constant. Its value is the constant plus each multiple times the
// unsigned offset of its label: "(A - B) * 2 + 1" is 1 + 2 x A - 2 x B.
// Any other value of two or more labels ("(A - B) / 2", a sum of them) is
// its `formula`. `count` 0 and no formula: no such value.
struct LabelDifference {
  static constexpr int kMaxLabels = 4;
  std::uint8_t count = 0;
  std::array<std::int32_t, kMaxLabels> row{};
  std::array<std::int32_t, kMaxLabels> multiple{};
  std::int32_t constant = 0;
  std::shared_ptr<const LabelFormula> formula;
  bool any() const { return count > 0 || formula != nullptr; }
  // The first label it names.
  std::int32_t first_row() const { return formula ? formula->rows.front() : row[0]; }
  friend bool operator==(const LabelDifference& a, const LabelDifference& b) {
    if (a.count != b.count || a.row != b.row || a.multiple != b.multiple || a.constant != b.constant) return false;
    if (a.formula == b.formula) return true;
    return a.formula && b.formula && *a.formula == *b.formula;
  }
  // The value with the labels' rows at the offsets `offset`(row) gives (as
  // the table stores them; read as unsigned 16-bit offsets), wrapping at 32
  // bits as the evaluation does; none where the evaluation fails (a
  // formula's division by 0).
  template <typename Offset>
  std::optional<std::int32_t> value(Offset offset) const {
    if (formula) {
      std::array<std::int32_t, 64> values{};
      const std::size_t n = formula->rows.size();
      if (n > values.size()) return std::nullopt;
      for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<std::uint16_t>(offset(formula->rows[i]));
      return run_expression(formula->code, values.data(), static_cast<int>(n));
    }
    std::uint32_t v = static_cast<std::uint32_t>(constant);
    for (int i = 0; i < count; ++i)
      v += static_cast<std::uint32_t>(multiple[static_cast<std::size_t>(i)]) *
           static_cast<std::uint16_t>(offset(row[static_cast<std::size_t>(i)]));
    return static_cast<std::int32_t>(v);
  }
};

// One evaluation of a value: what it gives, read once and taken by every
// step that asks (the checks of the forms and the bytes of the form matched).
struct ValueEvaluation {
  std::int16_t value = 0;      // the value as a word; 0 where it cannot be evaluated
  std::int32_t result = 0;     // the value before it is taken as a word: a byte's range is read on it
  bool overflow = false;       // it cannot be evaluated, or lies outside -32768..65535
  bool unknown_word = false;   // a word of it is nothing the evaluation knows (an undefined name)
  bool too_long = false;       // its decimal form is longer than the analyser takes
  // A word the evaluation reads whole in which the symbol look-ups find a
  // name before a ".", "=", "#" or "!" ("wv.", ".wv"): the part no reading
  // takes, where it starts in the text evaluated and its length (0 none).
  // Such a value cannot be evaluated.
  std::uint16_t stray_at = 0, stray_length = 0;
  LabelDifference difference;  // the labels whose offsets it follows (none: count 0, no formula)
};

}  // namespace zx
