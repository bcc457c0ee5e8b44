// The settling of the sizes between two passes: see size_model.h.
#include "assembler/size_model.h"

#include <algorithm>
#include <memory>

#include "assembler/assembler.h"
#include "assembler/line_replay.h"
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

// The passes as they would run with only the jumps changing: each from the
// rows of the one before. True, with `offsets` where they rest, when a pass
// within `budget` would find the table it started from.
bool run_as_passes(const SizeModel& m, std::vector<std::int32_t>& offsets, int budget) {
  std::vector<std::uint8_t> length(m.lines.size(), 0);
  std::vector<std::int32_t> starts(m.lines.size(), 0);
  std::vector<std::int32_t> before;
  for (int pass = 0; pass < budget; ++pass) {
    before = offsets;
    lay_out(m, length, offsets, starts, [&](std::int32_t p, std::int32_t at, const std::vector<std::int32_t>&) {
      const LineTrace& t = m.lines[static_cast<std::size_t>(p)];
      return reaches(before[static_cast<std::size_t>(t.jump_row)], at) ? t.short_len : t.near_len;
    });
    if (offsets == before) return true;
  }
  return false;
}

// Every jump short unless it is held or found out of reach, and held near
// from then on: the lengths only grow, so this comes to rest. The rows of
// the lines before a jump hold their new offsets; a row further on is taken
// where it stood, moved as far as the jump itself moved since.
void grow_until_reached(SizeModel& m, std::vector<std::int32_t>& offsets) {
  const std::size_t n = m.lines.size();
  std::vector<std::uint8_t> length(n, 0);
  std::vector<std::int32_t> starts(n, 0), starts_before(n, 0);
  lay_out(m, length, offsets, starts_before, [&](std::int32_t p, std::int32_t, const std::vector<std::int32_t>&) {
    const LineTrace& t = m.lines[static_cast<std::size_t>(p)];
    return m.held_near[static_cast<std::size_t>(p)] ? t.near_len : t.short_len;
  });
  // Every round holds at least one more jump; past the limit all are held.
  constexpr int kRounds = 64;
  for (int round = 0;; ++round) {
    const bool all = round >= kRounds;
    lay_out(m, length, offsets, starts, [&](std::int32_t p, std::int32_t at, const std::vector<std::int32_t>& rows) {
      const LineTrace& t = m.lines[static_cast<std::size_t>(p)];
      std::uint8_t& held = m.held_near[static_cast<std::size_t>(p)];
      if (held || all) {
        held = 1;
        return t.near_len;
      }
      const RowTrace& r = m.rows[static_cast<std::size_t>(t.jump_row)];
      std::int32_t target = rows[static_cast<std::size_t>(t.jump_row)];
      if (r.line > p) target += starts[static_cast<std::size_t>(p)] - starts_before[static_cast<std::size_t>(p)];
      if (reaches(target, at)) return t.short_len;
      held = 1;
      return t.near_len;
    });
    // The short jumps against the rows as they now stand.
    bool grew = false;
    for (std::size_t p = 0; p < n; ++p) {
      const LineTrace& t = m.lines[p];
      if (t.jump_row < 0 || m.held_near[p] || length[p] == t.near_len) continue;
      if (!reaches(offsets[static_cast<std::size_t>(t.jump_row)], starts[p] + t.jump_at)) {
        m.held_near[p] = 1;
        grew = true;
      }
    }
    if (!grew || all) return;
    starts_before.swap(starts);
  }
}

}  // namespace

void size_model_start(Assembler& a) {
  a.size_model = std::make_shared<SizeModel>();
  a.size_model->held_near.assign(a.lst_Precompiled.size(), 0);
}

void size_model_begin_pass(Assembler& a) {
  if (!a.size_model) size_model_start(a);
  SizeModel& m = *a.size_model;
  m.sizes_before.resize(m.lines.size());
  for (std::size_t p = 0; p < m.lines.size(); ++p) m.sizes_before[p] = m.lines[p].loc_after - m.lines[p].loc_before;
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
  if (!a.size_model) return;
  SizeModel& m = *a.size_model;
  ++m.passes;
  m.changed_line = -1;
  // Whether only jumps (and the padding after them) changed their sizes in
  // the last pass: the sizes of the other lines are then taken to hold. A
  // line whose size follows the labels in another way (a DUP count, a
  // displacement) leaves the next pass to the table of this one.
  bool only_jumps_changed = m.sizes_before.size() == m.lines.size() && m.passes > 1;
  if (m.sizes_before.size() == m.lines.size() && m.passes > 1)
    for (std::size_t p = 0; p < m.lines.size(); ++p) {
      const LineTrace& t = m.lines[p];
      if (t.loc_after - t.loc_before == m.sizes_before[p]) continue;
      if (m.changed_line < 0) m.changed_line = static_cast<std::int32_t>(p);
      if (t.jump_row < 0 && t.moves == 0) only_jumps_changed = false;
    }
  if (!a.settle_jump_sizes || !(only_jumps_changed || m.holding)) return;
  SymbolTable& rows = a.pass_symbol_table;
  const SymbolTable& primary = a.primary_symbol_table;
  if (static_cast<std::int32_t>(m.rows.size()) != rows.count()) return;
  // The jumps' labels as rows of the pass table (they were read in the primary one).
  const bool same_rows = primary.count() == rows.count();
  bool any_jump = false;
  for (LineTrace& t : m.lines) {
    if (t.jump_row < 0) continue;
    std::int32_t r = t.jump_row;
    if (r >= primary.count()) {
      r = -1;
    } else if (!same_rows || primary.row(r).name != rows.row(r).name) {
      r = rows.find(primary.row(r).name);
    }
    t.jump_row = r;
    any_jump = any_jump || r >= 0;
  }
  if (!any_jump) return;
  std::vector<std::int32_t> offsets(static_cast<std::size_t>(rows.count()));
  for (std::int32_t i = 0; i < rows.count(); ++i) offsets[static_cast<std::size_t>(i)] = rows.row(i).offset;
  if (!m.holding) {
    std::vector<std::int32_t> rest = offsets;
    if (run_as_passes(m, rest, passes_left)) {
      offsets.swap(rest);
    } else {
      m.holding = true;
    }
  }
  if (m.holding) {
    grow_until_reached(m, offsets);
    // A line held near is assembled again: its record kept the short form.
    if (a.line_replay)
      for (std::size_t p = 0; p < m.held_near.size() && p < a.line_replay->lines.size(); ++p)
        if (m.held_near[p]) a.line_replay->lines[p].valid = false;
  }
  for (std::int32_t i = 0; i < rows.count(); ++i)
    if (rows.row(i).offset != offsets[static_cast<std::size_t>(i)]) rows.set_offset(i, offsets[static_cast<std::size_t>(i)]);
}

}  // namespace zx
