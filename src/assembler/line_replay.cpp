// Replay of unchanged lines: see line_replay.h.
#include "assembler/line_replay.h"

#include <algorithm>
#include <cstring>

#include "assembler/data_defs.h"
#include "assembler/size_model.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"

namespace zx {

using namespace asmtext;

namespace {

// The label's offset as the jumps read it (get_var_offset, then unsigned).
std::int32_t target_of(const SymbolRecord& row) { return to_unsigned_int(to_signed_int(row.offset)); }

}  // namespace

// ---- the reads a line makes --------------------------------------------------------------------

std::int32_t Assembler::location() const {
  note_location_read();
  return location_counter_;
}

std::int32_t Assembler::segment_base() const {
  note_location_read();
  return segment_start_;
}

void Assembler::note_location_read() const {
  ++location_reads_;
  if (line_reads) line_reads->location = true;
}

std::int32_t Assembler::label_distance(const Operand& x) {
  // The label's row, or the value of an expression of labels ("L+2").
  const std::int32_t row = value_row(x, true);
  const std::int32_t target =
      to_unsigned_int(row >= 0 ? to_signed_int(primary_symbol_table.row(row).offset) : take_value(x));
  const std::int32_t distance = target - (location_counter_ - segment_start_);
  if (line_reads) {
    LineReads& r = *line_reads;
    ++r.label_distances;
    r.label_row = row;
    // From the line's start: a prefix byte the line emitted before the jump
    // (CS:, REP) stands between, and a replay compares from the start.
    r.label_distance = distance + (output_byte_count_ - r.output_start);
  }
  ++jump_note.distances;
  jump_note.row = row;
  jump_note.at = location_counter_ - segment_start_;
  return distance;
}

void Assembler::add_pass_symbol_here(const std::string& name, std::int16_t size, const std::string& type,
                                     const std::string& segment) {
  add_pass_symbol(name, location_counter_ - segment_start_, size, type, segment);
}

void Assembler::set_location(std::int32_t value) {
  if (line_reads) line_reads->decisions = true;
  line_moves |= SizeModel::kMovedByOrg;
  location_counter_ = value;
}

void Assembler::start_segment_here() {
  if (line_reads) line_reads->decisions = true;
  line_moves |= SizeModel::kStartedSegment;
  segment_start_ = location_counter_;
}

std::int32_t Assembler::output_count() const {
  if (line_reads) line_reads->decisions = true;
  return output_byte_count_;
}

bool Assembler::output_has_room(std::int64_t bytes) const {
  const std::int64_t end = static_cast<std::int64_t>(output_byte_count_) + bytes;
  if (line_reads) line_reads->room = std::max(line_reads->room, end - line_reads->output_start);
  return end <= kMaxOutputBytes;
}

bool Assembler::labels_placed() const {
  if (line_reads) line_reads->placed = true;
  return symbols_placed_;
}

std::uint64_t Assembler::replayed_lines() const { return line_replay ? line_replay->replayed : 0; }

void memo_reads_again(Assembler& a, const Assembler::ClassifyMemo::Reads& r) {
  if (r.location) a.note_location_read();
  auto* log = a.primary_symbol_table.read_log;
  if (!log) return;
  if (!r.known && a.line_reads) a.line_reads->unknown_rows = true;
  log->insert(log->end(), r.rows.begin(), r.rows.end());
}

// ---- the pass loop's side ----------------------------------------------------------------------

void LineRecord::keep(std::span<const std::int32_t> rows, std::span<const std::int32_t> symbol_offsets,
                      const std::uint8_t* bytes, std::size_t count, std::string_view text) {
  const std::size_t packed = count + text.size();
  const std::size_t words = rows.size() + symbol_offsets.size();
  const std::size_t need = words + (packed + sizeof(std::int32_t) - 1) / sizeof(std::int32_t);
  block.room(need);
  row_count = static_cast<std::uint32_t>(rows.size());
  symbol_count = static_cast<std::uint16_t>(symbol_offsets.size());
  byte_count = static_cast<std::uint32_t>(count);
  text_length = static_cast<std::uint16_t>(text.size());
  if (!rows.empty()) std::memcpy(block.get(), rows.data(), sizeof(std::int32_t) * rows.size());
  if (!symbol_offsets.empty())
    std::memcpy(block.get() + rows.size(), symbol_offsets.data(), sizeof(std::int32_t) * symbol_offsets.size());
  auto* at = reinterpret_cast<unsigned char*>(block.get() + words);
  if (count > 0) std::memcpy(at, bytes, count);
  if (!text.empty()) std::memcpy(at + count, text.data(), text.size());
}

void replay_compile_start(Assembler& a) {
  a.primary_symbol_table.read_log = nullptr;
  a.line_reads = nullptr;
  if (!a.replay_unchanged_lines) {
    a.line_replay.reset();
    return;
  }
  a.line_replay = std::make_shared<LineReplay>();
  LineReplay& r = *a.line_replay;
  r.lines.reserve(a.lst_Precompiled.size());
  r.offset_changed.assign(static_cast<std::size_t>(a.primary_symbol_table.count()), 0);
}

Walk replay_records(Assembler& a, std::size_t& budget) {
  if (!a.line_replay) return Walk::Done;
  std::vector<LineRecord>& lines = a.line_replay->lines;
  while (lines.size() < a.lst_Precompiled.size()) {
    if (!take_line(budget)) return Walk::More;
    lines.emplace_back();
  }
  return Walk::Done;
}

void replay_table_changes(Assembler& a) {
  if (!a.line_replay) return;
  LineReplay& r = *a.line_replay;
  const SymbolTable& old_table = a.primary_symbol_table;
  const SymbolTable& new_table = a.pass_symbol_table;
  ++r.epoch;
  const std::int32_t n = new_table.count();
  // A row index read before must stand for the same name. Its size and type
  // need no comparison: every table defines each row from the same line with
  // the same directive. Its holding segment differs only between the first
  // fill (which knows no ENDS) and the first pass's table, for rows after an
  // ENDS; only MOV ..., SEG, "seg NAME" and far pointers in data and CALL
  // FAR read it, and those lines emit a relocation or report an error, so
  // they are never recorded. A jump or call reads it to tell its label's
  // segment from its own: the answer it can be recorded with (the same
  // segment) holds for the later tables too (in_other_segment).
  bool same_names = old_table.count() == n;
  for (std::int32_t i = 0; same_names && i < n; ++i) same_names = old_table.row(i).name == new_table.row(i).name;
  if (!same_names) {
    r.min_epoch = r.epoch;
    r.offset_changed.assign(static_cast<std::size_t>(n), 0);
    return;
  }
  for (std::int32_t i = 0; i < n; ++i)
    if (old_table.row(i).offset != new_table.row(i).offset) r.offset_changed[static_cast<std::size_t>(i)] = r.epoch;
}

// The replay rule. A line is replayed (its record applied at its new place
// instead of assembling it) when
//   - it was recorded in an earlier pass, reading rows that still stand for
//     the same names (replay_table_changes);
//   - it starts from the same scratch values (the line before leaves them,
//     and the addressing tests read the flags as they find them);
//   - no row it read has moved since, except the label of a jump or call,
//     which it read only through the distance, and that distance is the same;
//   - when it read its place as a value (location, segment_base), it stands
//     at the same place;
//   - when it read whether the labels are placed, the answer is the same;
//   - the room it asked of the size limit is still there.
// The radix, the open segment and procedure and the segment names need no
// comparison: each pass starts them alike (reset_for_pass and
// reset_structure_state; the segment names are fixed before the passes), and
// only .RADIX, SEGMENT, ENDS, PROC and ENDP lines change them, from their
// text alone, and those lines are never replayed (LineRecorder::finish), so a
// line meets the same ones in every pass.
// A line is recorded only when every effect it had is kept by its record
// (bytes and rows at its place, the scratch values it leaves): see finish. A
// line that noted an undefined name or an open character constant for its end
// is never recorded, so its report is made again in every pass.
bool replay_line(Assembler& a, std::int32_t p, LineOutcome& outcome, std::string_view& text) {
  if (!a.replay_unchanged_lines || !a.line_replay) return false;
  LineReplay& r = *a.line_replay;
  if (p < 0 || static_cast<std::size_t>(p) >= r.lines.size()) return false;
  const LineRecord& rec = r.lines[static_cast<std::size_t>(p)];
  if (!rec.valid || rec.epoch < r.min_epoch || rec.epoch == r.epoch) return false;
  if (!(rec.before == a.scratch())) return false;
  if (rec.reads_placed && rec.placed != a.symbols_placed_) return false;
  const LineRecord::Rare* rare = rec.rare.get();
  if (rec.absolute && (!rare || rare->location != a.location_counter_ || rare->segment_start != a.segment_start_))
    return false;
  if (static_cast<std::int64_t>(a.output_byte_count_) + rec.room > kMaxOutputBytes) return false;
  const std::int32_t C = a.location_counter_ - a.segment_start_;
  const std::int32_t relative_row = rare ? rare->relative_row : -1;
  if (relative_row >= 0 && target_of(a.primary_symbol_table.row(relative_row)) - C != rare->relative_distance)
    return false;
  for (const std::int32_t row : rec.rows())
    if (r.offset_changed[static_cast<std::size_t>(row)] > rec.epoch && row != relative_row) return false;
  // Its symbols are the rows of the table it reads in the places where its
  // pass defined them: the pass so far has defined the rows before them.
  const SymbolTable& table = a.primary_symbol_table;
  if (rec.symbol_count > 0 && (a.pass_symbol_table.count() != rec.first_symbol ||
                               std::int64_t{rec.first_symbol} + rec.symbol_count > table.count()))
    return false;
  std::string_view line_text;
  if (!rec.text_in_source) {
    line_text = rec.text_in_block();
  } else {
    if (static_cast<std::size_t>(p) >= a.lst_Precompiled.size()) return false;
    const std::string& source = a.lst_Precompiled[static_cast<std::size_t>(p)];
    if (rec.text_length > source.size()) return false;
    line_text = std::string_view(source).substr(source.size() - rec.text_length);
  }
  const std::span<const std::int32_t> offsets = rec.symbol_offsets();
  for (std::uint32_t i = 0; i < rec.symbol_count; ++i) {
    const SymbolRecord& s = table.row(rec.first_symbol + static_cast<std::int32_t>(i));
    a.pass_symbol_table.add({s.name, offsets[i] + C, s.size, s.type, s.segment});
  }
  a.emit_code(rec.bytes(), rec.byte_count);
  a.scratch() = rec.after;
  a.jump_note = rare ? rare->jump : Assembler::JumpNote{};
  a.jump_note.at = rare ? rare->jump_at + C : 0;
  outcome = rec.outcome;
  text = line_text;
  ++r.replayed;
  return true;
}

LineRecorder::LineRecorder(Assembler& a, std::int32_t p) : a_(a), p_(p) {
  if (!a.replay_unchanged_lines || !a.line_replay || p < 0 ||
      static_cast<std::size_t>(p) >= a.line_replay->lines.size())
    return;
  r_ = a.line_replay.get();
  r_->lines[static_cast<std::size_t>(p)].valid = false;
  reads_.rows.swap(r_->rows_room);
  reads_.rows.clear();
  a.primary_symbol_table.read_log = &reads_.rows;
  a.line_reads = &reads_;
  reads_.output_start = a.output_byte_count_;
  location_ = a.location_counter_;
  segment_start_ = a.segment_start_;
  bytes_before_ = a.output_byte_count_;
  symbols_before_ = a.pass_symbol_table.count();
  relocations_ = a.lst_Relocation_Table.size();
  errors_ = a.errors_added;
  radix_ = a.current_radix;
  segment_name_ = a.current_segment_name;
  segment_class_ = a.current_segment_class;
  proc_name_ = a.current_PROC_name;
  proc_kind_ = a.current_PROC_kind;
  entry_ = a.entry_point_name;
  unnamed_ = a.unnamed_segment_count;
  type_index_ = a.output_type_index;
  placeholder_ = a.placeholder_emitted;
  compiling_ = a.bCOMPILING;
  segment_sizes_ = a.lst_Segment_Sizes.size();
  before_ = a.scratch();
}

LineRecorder::~LineRecorder() {
  stop_following();
  if (r_) r_->rows_room.swap(reads_.rows);
}

void LineRecorder::stop_following() {
  if (a_.line_reads != &reads_) return;
  a_.line_reads = nullptr;
  a_.primary_symbol_table.read_log = nullptr;
}

void LineRecorder::finish(LineOutcome outcome, const std::string& text) {
  if (!r_) return;
  stop_following();
  Assembler& a = a_;
  const std::int32_t count = a.output_byte_count_ - bytes_before_;
  // Only lines whose every effect is kept here are replayed.
  if (outcome == LineOutcome::EndPasses || reads_.decisions || reads_.unknown_rows || a.overflow_flag ||
      !a.line_notes.empty() ||
      a.location_counter_ - location_ != count || a.segment_start_ != segment_start_ ||
      a.errors_added != errors_ || a.bCOMPILING != compiling_ || a.lst_Relocation_Table.size() != relocations_ ||
      a.lst_Segment_Sizes.size() != segment_sizes_ || a.current_radix != radix_ ||
      a.current_segment_name != segment_name_ || a.current_segment_class != segment_class_ ||
      a.current_PROC_name != proc_name_ || a.current_PROC_kind != proc_kind_ || a.entry_point_name != entry_ ||
      a.unnamed_segment_count != unnamed_ || a.output_type_index != type_index_ ||
      a.placeholder_emitted != placeholder_)
    return;
  LineRecord& rec = r_->lines[static_cast<std::size_t>(p_)];
  const std::int32_t C = location_ - segment_start_;
  std::vector<std::int32_t> symbol_offsets;
  for (std::int32_t i = symbols_before_; i < a.pass_symbol_table.count(); ++i) {
    const SymbolRecord& s = a.pass_symbol_table.row(i);
    if (s.type == "SEGMENT" || s.size == kSizeSegment) return;
    symbol_offsets.push_back(s.offset - C);
  }
  if (symbol_offsets.size() > LineRecord::kMaxSymbols || text.size() > LineRecord::kMaxText ||
      r_->epoch > LineRecord::kMaxEpoch)
    return;
  std::vector<std::int32_t>& rows = reads_.rows;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (const std::int32_t row : rows)
    if (row < 0 || static_cast<std::size_t>(row) >= r_->offset_changed.size()) return;
  rec.epoch = static_cast<std::uint16_t>(r_->epoch);
  rec.before = before_;
  rec.reads_placed = reads_.placed;
  rec.placed = a.symbols_placed_;
  // A jump read one label's distance; more than one, or a distance it could
  // not tie to a row, and the line is kept at its place.
  rec.absolute = reads_.location || reads_.label_distances > 1 || (reads_.label_distances == 1 && reads_.label_row < 0);
  rec.room = static_cast<std::int32_t>(std::min<std::int64_t>(reads_.room, std::int64_t{kMaxOutputBytes} + 1));
  rec.outcome = outcome;
  const std::int32_t relative_row = rec.absolute || reads_.label_distances == 0 ? -1 : reads_.label_row;
  Assembler::JumpNote rest = a.jump_note;
  rest.at = 0;
  if (rest == Assembler::JumpNote{} && a.jump_note.at == 0 && !rec.absolute && relative_row < 0) {
    rec.rare.reset();
  } else {
    if (!rec.rare) rec.rare = std::make_unique<LineRecord::Rare>();
    LineRecord::Rare& x = *rec.rare;
    x.jump = rest;
    x.jump_at = a.jump_note.at - C;
    x.location = location_;
    x.segment_start = segment_start_;
    x.relative_row = relative_row;
    x.relative_distance = reads_.label_distance;
  }
  rec.first_symbol = symbols_before_;
  // The text dispatched is mostly the end of the preprocessed line: only
  // where it is kept.
  const std::string& source = a.lst_Precompiled[static_cast<std::size_t>(p_)];
  const bool at_end = text.size() <= source.size() && std::string_view(source).ends_with(text);
  rec.text_in_source = at_end;
  rec.keep(rows, symbol_offsets, a.output_buffer.data() + bytes_before_,
           static_cast<std::size_t>(a.output_byte_count_ - bytes_before_), at_end ? std::string_view() : text);
  rec.text_length = static_cast<std::uint16_t>(text.size());
  rec.after = a.scratch();
  rec.valid = true;
}

}  // namespace zx
