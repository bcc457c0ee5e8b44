// The settling of the sizes between two passes: see size_model.h.
#include "assembler/size_model.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "assembler/assembler.h"
#include "assembler/line_replay.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"

namespace zx {

namespace {

// A label's offset as the jumps read it (get_var_offset, then unsigned).
std::int32_t target_of(std::int32_t offset) { return to_unsigned_int(to_signed_int(offset)); }

// The padding of a SEGMENT line: zero bytes up to a multiple of 16.
std::int32_t paragraph_up(std::int32_t location) {
  while (location % 16 != 0) ++location;
  return location;
}

// The lines laid out again with the jumps' lengths in `length`: `offsets`
// (one per pass row) gets the rows' new offsets, `starts` each line's offset
// in its segment. `choose`(line, jump offset, rows so far) gives a jump's
// length; the rows of the lines before it already hold their new offsets.
template <typename Choose>
void lay_out(const SizeModel& m, std::vector<std::uint8_t>& length, std::vector<std::int32_t>& offsets,
             std::vector<std::int32_t>& starts, Choose choose) {
  std::int32_t loc = 0, seg = 0;
  const auto n = static_cast<std::int32_t>(m.lines.size());
  for (std::int32_t p = 0; p < n; ++p) {
    const LineTrace& t = m.lines[static_cast<std::size_t>(p)];
    const std::int32_t start = loc - seg;
    starts[static_cast<std::size_t>(p)] = start;
    // A label stands before the instruction of its line.
    for (std::int32_t i = t.rows_begin; i < t.rows_end; ++i) {
      const RowTrace& r = m.rows[static_cast<std::size_t>(i)];
      if (!r.segment) offsets[static_cast<std::size_t>(i)] = start + r.delta;
    }
    if (t.moves & SizeModel::kMovedByOrg) {
      loc = t.loc_after;
    } else if (t.moves & SizeModel::kStartedSegment) {
      loc = paragraph_up(loc);
      seg = loc;
      loc += t.loc_after - t.seg_after;
    } else {
      std::int32_t size = t.loc_after - t.loc_before;
      if (t.jump_row >= 0) {
        const std::uint8_t len = choose(p, start + t.jump_at, offsets);
        size += len - t.emitted_len;
        length[static_cast<std::size_t>(p)] = len;
      }
      loc += size;
    }
    for (std::int32_t i = t.rows_begin; i < t.rows_end; ++i)
      if (m.rows[static_cast<std::size_t>(i)].segment) offsets[static_cast<std::size_t>(i)] = seg / 16;
  }
}

bool reaches(std::int32_t target_offset, std::int32_t at) {
  return Assembler::short_jump_reaches(target_of(target_offset) - at);
}

// The 16-bit value an evaluation gives for the full value `v` of a value
// made of labels: none when it cannot be evaluated.
std::optional<std::int16_t> word_value(std::optional<std::int32_t> v) {
  if (!v) return std::nullopt;
  return to_signed_int(label_result(*v));
}

// The value of a line's difference with the rows at `offset`(row), as
// LabelDifference::value gives it.
template <typename Offset>
std::optional<std::int32_t> traced_value(const SizeModel& m, const TracedDifference& d, Offset offset) {
  if (d.formula >= 0) {
    const LabelFormula& f = *m.formulas[static_cast<std::size_t>(d.formula)];
    std::array<std::int32_t, 64> values{};
    if (f.rows.size() > values.size()) return std::nullopt;
    for (std::size_t i = 0; i < f.rows.size(); ++i) values[i] = static_cast<std::uint16_t>(offset(f.rows[i]));
    return run_expression(f.code, values.data(), static_cast<int>(f.rows.size()));
  }
  std::uint32_t v = static_cast<std::uint32_t>(d.constant);
  for (int i = 0; i < d.count; ++i)
    v += static_cast<std::uint32_t>(d.multiple[static_cast<std::size_t>(i)]) *
         static_cast<std::uint16_t>(offset(d.row[static_cast<std::size_t>(i)]));
  return static_cast<std::int32_t>(v);
}

// The length of the line's jump at `at`, or of its value that follows a
// difference of labels, as a pass makes it; `offset`(row) gives a row's offset.
template <typename Offset>
std::uint8_t form_length(const SizeModel& m, const LineTrace& t, std::int32_t at, Offset offset) {
  using Form = Assembler::NoteForm;
  const auto form = static_cast<Form>(t.form);
  if (form == Form::Jump) return reaches(offset(t.jump_row), at) ? t.short_len : t.near_len;
  static const TracedDifference kNone;
  const TracedDifference& traced = t.difference >= 0 ? m.differences[static_cast<std::size_t>(t.difference)] : kNone;
  const std::optional<std::int16_t> v = word_value(traced_value(m, traced, offset));
  if (form == Form::Immediate) return v && *v >= -128 && *v <= 127 ? t.short_len : t.near_len;
  // A displacement that cannot be evaluated counts as 0.
  const std::int16_t d = v ? *v : 0;
  if (d == 0 && form == Form::Displacement) return 0;
  return d >= -128 && d <= 127 ? t.short_len : t.near_len;
}

}  // namespace

namespace {

// The note of a value whose size follows the difference of labels `d`, its lengths `short_len` (a byte) and `near_len` (a word) and the
// length it takes; false when there is none to note. The form a line
// matched notes each of its values once; the same value noted again stays one note.
bool note_difference(Assembler& a, const LabelDifference& d, Assembler::NoteForm form, std::uint8_t emitted_len) {
  if (!d.any()) return false;
  Assembler::JumpNote note = a.jump_note;
  note.row = d.first_row();
  note.form = form;
  note.difference = d;
  note.short_len = 1;
  note.near_len = 2;
  note.emitted_len = emitted_len;
  if (a.jump_note.distances > 0) {
    Assembler::JumpNote same = a.jump_note;
    same.emitted_len = emitted_len;
    if (same == note) {
      a.jump_note = note;
      return true;
    }
  }
  ++note.distances;
  a.jump_note = note;
  return true;
}

}  // namespace

void Assembler::note_label_difference(const LabelDifference& d, bool byte) {
  note_difference(*this, d, NoteForm::Immediate, byte ? 1 : 2);
}

void Assembler::note_displacement_difference(const LabelDifference& d, int mod, bool bp_alone) {
  note_difference(*this, d, bp_alone ? NoteForm::DisplacementBP : NoteForm::Displacement,
                  static_cast<std::uint8_t>(mod));
}

bool Assembler::label_difference_held(const LabelDifference& d) const {
  return d.any() && size_model_holds_near(*this, current_line_index);
}

void size_model_start(Assembler& a) {
  a.size_model = std::make_shared<SizeModel>();
  a.size_model->held_near.assign(a.lst_Precompiled.size(), 0);
}

Walk size_model_lay_out(Assembler& a, std::size_t& budget) {
  if (!a.size_model || !a.fast_pass_bookkeeping) return Walk::Done;
  std::vector<LineTrace>& lines = a.size_model->lines;
  const std::size_t n = a.lst_Precompiled.size();
  if (lines.empty()) lines.reserve(n);
  while (lines.size() < n) {
    if (!take_line(budget)) return Walk::More;
    lines.emplace_back();
  }
  return Walk::Done;
}

std::int32_t size_model_trace_difference(Assembler& a, const LabelDifference& d) {
  if (!d.any() || !a.size_model) return -1;
  TracedDifference t;
  t.count = d.count;
  t.row = d.row;
  t.multiple = d.multiple;
  t.constant = d.constant;
  if (d.formula) {
    t.formula = static_cast<std::int32_t>(a.size_model->formulas.size());
    a.size_model->formulas.push_back(d.formula);
  }
  std::vector<TracedDifference>& all = a.size_model->differences;
  all.push_back(t);
  return static_cast<std::int32_t>(all.size() - 1);
}

void size_model_begin_pass(Assembler& a) {
  if (!a.size_model) size_model_start(a);
  SizeModel& m = *a.size_model;
  m.formulas.clear();
  m.differences.clear();
  m.sizes_before.resize(m.lines.size());
  for (std::size_t p = 0; p < m.lines.size(); ++p) m.sizes_before[p] = m.lines[p].loc_after - m.lines[p].loc_before;
  // A pass that comes to its end has written every line's trace before the
  // settling or the next pass reads one: the last pass's traces need no
  // clearing (the plain bookkeeping clears them all the same).
  if (a.fast_pass_bookkeeping)
    m.lines.resize(a.lst_Precompiled.size());
  else
    m.lines.assign(a.lst_Precompiled.size(), LineTrace{});
  m.rows.clear();
  m.held_near.resize(a.lst_Precompiled.size(), 0);
}

void size_model_trace_line(Assembler& a, std::int32_t p, const LineTrace& t) {
  SizeModel& m = *a.size_model;
  if (p < 0 || static_cast<std::size_t>(p) >= m.lines.size()) return;
  LineTrace& line = m.lines[static_cast<std::size_t>(p)];
  line = t;
  line.rows_begin = static_cast<std::int32_t>(m.rows.size());
  const std::int32_t start = t.loc_before - t.seg_before;
  for (std::int32_t i = line.rows_begin; i < a.pass_symbol_table.count(); ++i) {
    const SymbolRecord& row = a.pass_symbol_table.row(i);
    const bool segment = row.size == kSizeSegment;
    m.rows.push_back({p, segment ? 0 : row.offset - start, segment});
  }
  line.rows_end = static_cast<std::int32_t>(m.rows.size());
}

bool size_model_holds_near(const Assembler& a, std::int32_t p) {
  if (!a.size_model || !a.size_model->holding || p < 0) return false;
  const auto& held = a.size_model->held_near;
  return static_cast<std::size_t>(p) < held.size() && held[static_cast<std::size_t>(p)] != 0;
}

bool Assembler::jump_held_near() const { return size_model_holds_near(*this, current_line_index); }

void size_model_end_pass(Assembler& a, int passes_left) {
  SizeSettling settling;
  settling.begin(a, passes_left);
  std::size_t budget = kAllLines;
  while (settling.advance(a, budget) == Walk::More) {
  }
}

void SizeSettling::begin(Assembler& a, int passes_left) {
  phase_ = Phase::Done;
  if (!a.size_model) return;
  SizeModel& m = *a.size_model;
  ++m.passes;
  m.changed_line = -1;
  passes_left_ = passes_left;
  // Whether only jumps (and the padding after them) changed their sizes in
  // the last pass: the sizes of the other lines are then taken to hold. A
  // line whose size follows the labels in another way (a DUP count, a
  // displacement) leaves the next pass to the table of this one.
  only_jumps_changed_ = m.sizes_before.size() == m.lines.size() && m.passes > 1;
  p_ = 0;
  phase_ = Phase::Scan;
}

Walk SizeSettling::scan(Assembler& a, std::size_t& budget) {
  SizeModel& m = *a.size_model;
  if (phase_ == Phase::Scan) {
    if (m.sizes_before.size() == m.lines.size() && m.passes > 1)
      for (; p_ < m.lines.size(); ++p_) {
        if (!take_line(budget)) return Walk::More;
        const LineTrace& t = m.lines[p_];
        if (t.loc_after - t.loc_before == m.sizes_before[p_]) continue;
        if (m.changed_line < 0) m.changed_line = static_cast<std::int32_t>(p_);
        if (t.jump_row < 0 && t.moves == 0) only_jumps_changed_ = false;
      }
    phase_ = Phase::Done;
    if (!a.settle_jump_sizes || !(only_jumps_changed_ || m.holding)) return Walk::Done;
    if (static_cast<std::int32_t>(m.rows.size()) != a.pass_symbol_table.count()) return Walk::Done;
    p_ = 0;
    any_jump_ = false;
    phase_ = Phase::Rows;
  }
  // The jumps' labels as rows of the pass table (they were read in the primary one).
  SymbolTable& rows = a.pass_symbol_table;
  const SymbolTable& primary = a.primary_symbol_table;
  const bool same_rows = primary.count() == rows.count();
  for (; p_ < m.lines.size(); ++p_) {
    if (!take_line(budget)) return Walk::More;
    LineTrace& t = m.lines[p_];
    if (t.jump_row < 0) continue;
    const auto pass_row = [&](std::int32_t r) {
      if (r < 0 || r >= primary.count()) return -1;
      if (!same_rows || primary.row(r).name != rows.row(r).name) return rows.find(primary.row(r).name);
      return r;
    };
    t.jump_row = pass_row(t.jump_row);
    TracedDifference none;
    TracedDifference& d = t.difference >= 0 ? m.differences[static_cast<std::size_t>(t.difference)] : none;
    for (int i = 0; i < d.count && t.jump_row >= 0; ++i) {
      std::int32_t& row = d.row[static_cast<std::size_t>(i)];
      row = pass_row(row);
      if (row < 0) t.jump_row = -1;
    }
    if (d.formula >= 0 && t.jump_row >= 0) {
      std::shared_ptr<const LabelFormula>& formula = m.formulas[static_cast<std::size_t>(d.formula)];
      std::vector<std::int32_t> moved = formula->rows;
      for (std::int32_t& row : moved) {
        row = pass_row(row);
        if (row < 0) t.jump_row = -1;
      }
      if (moved != formula->rows) {
        auto f = std::make_shared<LabelFormula>(*formula);
        f->rows = std::move(moved);
        formula = std::move(f);
      }
    }
    any_jump_ = any_jump_ || t.jump_row >= 0;
  }
  phase_ = Phase::Done;
  if (!any_jump_) return Walk::Done;
  offsets_.resize(static_cast<std::size_t>(rows.count()));
  for (std::int32_t i = 0; i < rows.count(); ++i) offsets_[static_cast<std::size_t>(i)] = rows.row(i).offset;
  round_ = 0;
  if (m.holding) {
    phase_ = Phase::GrowFirst;
    return Walk::More;
  }
  // The passes as they would run with only the jumps changing: each from
  // the rows of the one before, on a copy of the rows.
  rest_ = offsets_;
  length_.assign(m.lines.size(), 0);
  starts_.assign(m.lines.size(), 0);
  phase_ = Phase::AsPasses;
  return Walk::More;
}

Walk SizeSettling::advance(Assembler& a, std::size_t& budget) {
  if (phase_ == Phase::Done) return Walk::Done;
  if (phase_ == Phase::Scan || phase_ == Phase::Rows) return scan(a, budget);
  SizeModel& m = *a.size_model;
  const std::size_t n = m.lines.size();
  switch (phase_) {
    case Phase::AsPasses:
      // One pass: true, with the rows where they rest, when it finds the
      // table it started from within the passes left.
      if (round_ < passes_left_) {
        ++round_;
        before_ = rest_;
        lay_out(m, length_, rest_, starts_, [&](std::int32_t p, std::int32_t at, const std::vector<std::int32_t>&) {
          const LineTrace& t = m.lines[static_cast<std::size_t>(p)];
          const auto before = [&](std::int32_t row) { return before_[static_cast<std::size_t>(row)]; };
          return form_length(m, t, at, before);
        });
        if (rest_ != before_) return Walk::More;
        offsets_.swap(rest_);
        phase_ = Phase::Finish;
        return Walk::More;
      }
      m.holding = true;
      phase_ = Phase::GrowFirst;
      return Walk::More;
    case Phase::GrowFirst:
      // Every jump short unless it is held or found out of reach, and held
      // near from then on: the lengths only grow, so this comes to rest. The
      // rows of the lines before a jump hold their new offsets; a row further
      // on is taken where it stood, moved as far as the jump itself moved since.
      length_.assign(n, 0);
      starts_.assign(n, 0);
      starts_before_.assign(n, 0);
      lay_out(m, length_, offsets_, starts_before_, [&](std::int32_t p, std::int32_t, const std::vector<std::int32_t>&) {
        const LineTrace& t = m.lines[static_cast<std::size_t>(p)];
        return m.held_near[static_cast<std::size_t>(p)] ? t.near_len : t.short_len;
      });
      round_ = 0;
      phase_ = Phase::Grow;
      return Walk::More;
    case Phase::Grow: {
      // Every round holds at least one more jump; past the limit all are held.
      constexpr int kRounds = 64;
      const bool all = round_ >= kRounds;
      lay_out(m, length_, offsets_, starts_, [&](std::int32_t p, std::int32_t at, const std::vector<std::int32_t>& rows) {
        const LineTrace& t = m.lines[static_cast<std::size_t>(p)];
        std::uint8_t& held = m.held_near[static_cast<std::size_t>(p)];
        if (held || all) {
          held = 1;
          return t.near_len;
        }
        const auto estimate = [&](std::int32_t row) {
          std::int32_t offset = rows[static_cast<std::size_t>(row)];
          if (m.rows[static_cast<std::size_t>(row)].line > p)
            offset += starts_[static_cast<std::size_t>(p)] - starts_before_[static_cast<std::size_t>(p)];
          return offset;
        };
        const std::uint8_t len = form_length(m, t, at, estimate);
        if (len == t.near_len) held = 1;
        return len;
      });
      // The short jumps against the rows as they now stand.
      bool grew = false;
      for (std::size_t p = 0; p < n; ++p) {
        const LineTrace& t = m.lines[p];
        if (t.jump_row < 0 || m.held_near[p] || length_[p] == t.near_len) continue;
        const auto now = [&](std::int32_t row) { return offsets_[static_cast<std::size_t>(row)]; };
        const std::uint8_t len = form_length(m, t, starts_[p] + t.jump_at, now);
        if (len != length_[p]) {
          if (len == t.near_len) m.held_near[p] = 1;
          grew = true;
        }
      }
      ++round_;
      if (grew && !all) {
        starts_before_.swap(starts_);
        return Walk::More;
      }
      // A line held near is assembled again: its record kept the short form.
      if (a.line_replay)
        for (std::size_t p = 0; p < m.held_near.size() && p < a.line_replay->lines.size(); ++p)
          if (m.held_near[p]) a.line_replay->lines[p].valid = false;
      phase_ = Phase::Finish;
      return Walk::More;
    }
    case Phase::Finish: {
      SymbolTable& rows = a.pass_symbol_table;
      for (std::int32_t i = 0; i < rows.count(); ++i)
        if (rows.row(i).offset != offsets_[static_cast<std::size_t>(i)])
          rows.set_offset(i, offsets_[static_cast<std::size_t>(i)]);
      phase_ = Phase::Done;
      return Walk::Done;
    }
    case Phase::Scan:
    case Phase::Rows:
    case Phase::Done:
      break;
  }
  return Walk::Done;
}

}  // namespace zx
