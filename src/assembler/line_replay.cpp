// Replay of unchanged lines: see line_replay.h.
#include "assembler/line_replay.h"

#include <algorithm>

#include "assembler/text_util.h"
#include "foundation/convert.h"

namespace zx {

using namespace asmtext;

namespace {

LineScratch scratch_of(const Assembler& a) {
  return {a.overflow_flag,      a.unknown_word_flag, a.segment_prefix_cut,     a.last_variable_size,
          a.number_kind,        a.expr_names_symbol, a.expr_symbol_arithmetic, a.expression_result};
}

void set_scratch(Assembler& a, const LineScratch& s) {
  a.overflow_flag = s.overflow;
  a.unknown_word_flag = s.unknown_word;
  a.segment_prefix_cut = s.prefix_cut;
  a.last_variable_size = s.variable_size;
  a.number_kind = s.number_kind;
  a.expr_names_symbol = s.names_symbol;
  a.expr_symbol_arithmetic = s.symbol_arithmetic;
  a.expression_result = s.expression_result;
}

// The label's offset as the jumps read it (get_var_offset, then unsigned).
std::int32_t target_of(const SymbolRecord& row) { return to_unsigned_int(to_signed_int(row.offset)); }

}  // namespace

void memo_reads_again(Assembler& a, const Assembler::ClassifyMemo::Reads& r) {
  if (r.location) ++a.location_reads;
  auto* log = a.primary_symbol_table.read_log;
  if (!log) return;
  if (!r.known && a.line_replay) a.line_replay->unknown_reads = true;
  log->insert(log->end(), r.rows.begin(), r.rows.end());
}

void Assembler::note_relative_jump(std::string_view label, std::int32_t target, bool reads_placed) {
  if (!line_replay || !primary_symbol_table.read_log) return;
  LineReplay& r = *line_replay;
  ++r.relative_notes;
  // The row get_var_offset reads for the label; -1 when it evaluated an expression.
  const std::string stripped = strip_size_words(label);
  r.relative_row = primary_symbol_table.find(upper(strip_segment_prefix_view(stripped)));
  r.relative_target = target;
  r.relative_reads_placed = reads_placed;
}

void replay_compile_start(Assembler& a) {
  a.primary_symbol_table.read_log = nullptr;
  if (!a.replay_unchanged_lines) {
    a.line_replay.reset();
    return;
  }
  a.line_replay = std::make_shared<LineReplay>();
  LineReplay& r = *a.line_replay;
  r.lines.resize(a.lst_Precompiled.size());
  r.offset_changed.assign(static_cast<std::size_t>(a.primary_symbol_table.count()), 0);
  r.meta_changed.assign(static_cast<std::size_t>(a.primary_symbol_table.count()), 0);
}

void replay_table_changes(Assembler& a) {
  if (!a.line_replay) return;
  LineReplay& r = *a.line_replay;
  const SymbolTable& old_table = a.primary_symbol_table;
  const SymbolTable& new_table = a.pass_symbol_table;
  ++r.epoch;
  const std::int32_t n = new_table.count();
  bool same_names = old_table.count() == n;
  for (std::int32_t i = 0; same_names && i < n; ++i) same_names = old_table.row(i).name == new_table.row(i).name;
  if (!same_names) {
    // Other rows: a row index read before may stand for another name now.
    r.min_epoch = r.epoch;
    r.offset_changed.assign(static_cast<std::size_t>(n), 0);
    r.meta_changed.assign(static_cast<std::size_t>(n), 0);
    return;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const SymbolRecord& o = old_table.row(i);
    const SymbolRecord& w = new_table.row(i);
    if (o.offset != w.offset) r.offset_changed[static_cast<std::size_t>(i)] = r.epoch;
    if (o.size != w.size || o.type != w.type || o.segment != w.segment) r.meta_changed[static_cast<std::size_t>(i)] = r.epoch;
  }
}

bool replay_line(Assembler& a, std::int32_t p, LineOutcome& outcome, const std::string*& text) {
  if (!a.replay_unchanged_lines || !a.line_replay) return false;
  LineReplay& r = *a.line_replay;
  if (p < 0 || static_cast<std::size_t>(p) >= r.lines.size()) return false;
  const LineRecord& rec = r.lines[static_cast<std::size_t>(p)];
  if (!rec.valid || rec.epoch < r.min_epoch || rec.epoch == r.epoch) return false;
  if (rec.radix != a.current_radix || rec.segment_count != a.segment_names.size() ||
      (rec.reads_placed && rec.placed != a.symbols_placed) || !(rec.before == scratch_of(a)) ||
      rec.segment_name != a.current_segment_name || rec.proc_kind != a.current_PROC_kind ||
      rec.proc_name != a.current_PROC_name)
    return false;
  if (rec.absolute && (rec.location != a.location_counter || rec.segment_start != a.segment_start)) return false;
  const std::int32_t C = a.location_counter - a.segment_start;
  if (rec.relative_row >= 0 && target_of(a.primary_symbol_table.row(rec.relative_row)) - C != rec.relative_distance)
    return false;
  for (const std::int32_t row : rec.rows) {
    const auto k = static_cast<std::size_t>(row);
    if (r.meta_changed[k] > rec.epoch) return false;
    if (r.offset_changed[k] > rec.epoch && row != rec.relative_row) return false;
  }
  for (const SymbolRecord& s : rec.symbols) a.pass_symbol_table.add({s.name, s.offset + C, s.size, s.type, s.segment});
  a.emit_code(rec.bytes);
  set_scratch(a, rec.after);
  outcome = rec.outcome;
  text = &rec.text;
  return true;
}

LineRecorder::LineRecorder(Assembler& a, std::int32_t p) : a_(a), p_(p) {
  if (!a.replay_unchanged_lines || !a.line_replay || p < 0 ||
      static_cast<std::size_t>(p) >= a.line_replay->lines.size())
    return;
  r_ = a.line_replay.get();
  r_->lines[static_cast<std::size_t>(p)].valid = false;
  r_->log.clear();
  r_->unknown_reads = false;
  r_->relative_notes = 0;
  r_->relative_row = -1;
  a.primary_symbol_table.read_log = &r_->log;
  location_ = a.location_counter;
  segment_start_ = a.segment_start;
  bytes_before_ = a.output_byte_count;
  symbols_before_ = a.pass_symbol_table.count();
  relocations_ = a.lst_Relocation_Table.size();
  segment_sizes_ = a.lst_Segment_Sizes.size();
  errors_ = a.errors_added;
  location_reads_ = a.location_reads;
  radix_ = a.current_radix;
  segment_name_ = a.current_segment_name;
  segment_class_ = a.current_segment_class;
  proc_name_ = a.current_PROC_name;
  proc_kind_ = a.current_PROC_kind;
  entry_ = a.entry_point_name;
  unnamed_ = a.unnamed_segment_count;
  org_ = a.lCORRECT_TO_ORG;
  org_delta_ = a.org_delta;
  type_index_ = a.output_type_index;
  org100_ = a.org_100h_seen;
  org7c00_ = a.org_7C00h_seen;
  placeholder_ = a.placeholder_emitted;
  compiling_ = a.bCOMPILING;
  before_ = scratch_of(a);
}

void LineRecorder::finish(LineOutcome outcome, const std::string& text) {
  if (!r_) return;
  Assembler& a = a_;
  a.primary_symbol_table.read_log = nullptr;
  const std::int32_t count = a.output_byte_count - bytes_before_;
  // Only lines whose every effect is kept here are replayed.
  if (outcome == LineOutcome::EndPasses || r_->unknown_reads || a.overflow_flag || !a.line_notes.empty() ||
      a.segment_prefix_cut ||
      a.location_counter - location_ != count || a.errors_added != errors_ || a.bCOMPILING != compiling_ ||
      a.lst_Relocation_Table.size() != relocations_ || a.lst_Segment_Sizes.size() != segment_sizes_ ||
      a.current_radix != radix_ || a.segment_start != segment_start_ || a.current_segment_name != segment_name_ ||
      a.current_segment_class != segment_class_ || a.current_PROC_name != proc_name_ ||
      a.current_PROC_kind != proc_kind_ || a.entry_point_name != entry_ || a.unnamed_segment_count != unnamed_ ||
      a.lCORRECT_TO_ORG != org_ || a.org_delta != org_delta_ || a.output_type_index != type_index_ ||
      a.org_100h_seen != org100_ || a.org_7C00h_seen != org7c00_ || a.placeholder_emitted != placeholder_)
    return;
  LineRecord& rec = r_->lines[static_cast<std::size_t>(p_)];
  const std::int32_t C = location_ - segment_start_;
  rec.symbols.clear();
  for (std::int32_t i = symbols_before_; i < a.pass_symbol_table.count(); ++i) {
    SymbolRecord s = a.pass_symbol_table.row(i);
    if (s.type == "SEGMENT" || s.size == kSizeSegment) return;
    s.offset -= C;
    rec.symbols.push_back(std::move(s));
  }
  rec.epoch = r_->epoch;
  rec.radix = radix_;
  rec.segment_name = segment_name_;
  rec.proc_name = proc_name_;
  rec.proc_kind = proc_kind_;
  rec.segment_count = a.segment_names.size();
  rec.before = before_;
  rec.reads_placed = r_->relative_notes > 0 && r_->relative_reads_placed;
  rec.placed = a.symbols_placed;
  rec.absolute = a.location_reads != location_reads_ || r_->relative_notes > 1 ||
                 (r_->relative_notes == 1 && r_->relative_row < 0);
  rec.location = location_;
  rec.segment_start = segment_start_;
  rec.rows = r_->log;
  std::sort(rec.rows.begin(), rec.rows.end());
  rec.rows.erase(std::unique(rec.rows.begin(), rec.rows.end()), rec.rows.end());
  for (const std::int32_t row : rec.rows)
    if (row < 0 || static_cast<std::size_t>(row) >= r_->offset_changed.size()) return;
  rec.relative_row = rec.absolute ? -1 : r_->relative_row;
  rec.relative_distance = r_->relative_target - C;
  rec.outcome = outcome;
  rec.bytes.assign(a.output_buffer.begin() + bytes_before_, a.output_buffer.begin() + a.output_byte_count);
  rec.after = scratch_of(a);
  rec.text = text;
  rec.valid = true;
}

}  // namespace zx
