#include <algorithm>
#include <atomic>
#include <iterator>

#include "assembler/assembler.h"
#include "assembler/leftovers.h"
#include "assembler/line_replay.h"
#include "foundation/lang.h"
#include "foundation/tokenizer.h"

namespace zx {

// ---- SymbolTable -----------------------------------------------------------------------------

std::uint64_t SymbolTable::next_generation() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

void SymbolTable::clear() {
  rows_.clear();
  first_.clear();
  untrimmed_.clear();
  generation_ = next_generation();
}

Walk SymbolTable::take_apart(std::size_t& budget) {
  generation_ = next_generation();
  first_.release();
  while (!untrimmed_.empty()) {
    if (!take_line(budget)) return Walk::More;
    untrimmed_.erase(untrimmed_.begin());
  }
  while (!rows_.empty()) {
    if (!take_line(budget)) return Walk::More;
    rows_.pop_back();
  }
  return Walk::Done;
}

void SymbolTable::reserve(std::size_t rows) {
  rows_.reserve(rows);
  first_.reserve(rows);
}

void SymbolTable::add(SymbolRecord row) {
  const auto index = static_cast<std::int32_t>(rows_.size());
  const bool blanks_around = !row.name.empty() && (row.name.front() == ' ' || row.name.back() == ' ');
  if (blanks_around) untrimmed_.try_emplace(trim_blanks(row.name), index);
  const std::size_t hash = NameHash{}(row.name);
  rows_.push_back(std::move(row));
  first_.add(index, hash, rows_);
  generation_ = next_generation();
}

void SymbolTable::take_rows(SymbolTable& other, OldRows old) {
  // Swapped, so that `other` keeps this table's room for its next rows.
  rows_.swap(other.rows_);
  first_.swap(other.first_);
  untrimmed_.swap(other.untrimmed_);
  generation_ = next_generation();
  if (old == OldRows::Cleared) other.clear();
  else other.generation_ = next_generation();
}

void SymbolTable::set_offset(std::int32_t i, std::int32_t offset) {
  rows_[static_cast<std::size_t>(i)].offset = offset;
  generation_ = next_generation();
}

std::int32_t SymbolTable::find(std::string_view name) const {
  const std::int32_t row = first_.find(name, NameHash{}(name), rows_);
  if (row >= 0 && read_log) read_log->push_back(row);
  return row;
}

std::int32_t SymbolTable::find_trimmed(std::string_view name) const {
  // Every trimmed name is without blanks around it: a name with them matches none.
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) return -1;
  // The first row whose name is `name` itself, or whose name has blanks around `name`.
  std::int32_t row = first_.find(name, NameHash{}(name), rows_);
  if (!untrimmed_.empty()) {
    const auto it = untrimmed_.find(name);
    if (it != untrimmed_.end() && (row < 0 || it->second < row)) row = it->second;
  }
  if (row >= 0 && read_log) read_log->push_back(row);
  return row;
}

std::int32_t SymbolTable::FirstRows::find(std::string_view name, std::size_t hash,
                                          const std::vector<SymbolRecord>& rows) const {
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  const auto h = static_cast<std::uint32_t>(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.row_plus_one == 0) return -1;
    if (s.hash == h && rows[s.row_plus_one - 1].name == name) return static_cast<std::int32_t>(s.row_plus_one - 1);
  }
}

void SymbolTable::FirstRows::add(std::int32_t row, std::size_t hash, const std::vector<SymbolRecord>& rows) {
  if ((used_ + 1) * 2 > slots_.size()) grow(std::max<std::size_t>(16, slots_.size() * 2));
  const std::size_t mask = slots_.size() - 1;
  const auto h = static_cast<std::uint32_t>(hash);
  const std::string& name = rows[static_cast<std::size_t>(row)].name;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.row_plus_one == 0) {
      s = {static_cast<std::uint32_t>(row) + 1, h};
      ++used_;
      return;
    }
    if (s.hash == h && rows[s.row_plus_one - 1].name == name) return;  // the first row keeps the name
  }
}

void SymbolTable::FirstRows::reserve(std::size_t names) {
  std::size_t slots = 16;
  while (slots < names * 2) slots *= 2;
  if (slots > slots_.size()) grow(slots);
}

void SymbolTable::FirstRows::grow(std::size_t slots) {
  std::vector<Slot> old(slots, Slot{});
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  // A slot's place comes from the low bits of its hash, all of them kept.
  for (const Slot& s : old) {
    if (s.row_plus_one == 0) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].row_plus_one != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

// ---- state -----------------------------------------------------------------------------------

Assembler::Assembler() { init_output_buffer(); }

namespace {

template <typename Map>
bool take_apart_map(Map& m, std::size_t& budget) {
  while (!m.empty()) {
    if (!take_line(budget)) return false;
    m.erase(m.begin());
  }
  return true;
}

template <typename T>
bool take_apart_list(std::vector<T>& v, std::size_t& budget) {
  while (!v.empty()) {
    if (!take_line(budget)) return false;
    v.pop_back();
  }
  return true;
}

}  // namespace

void CompileLeftovers::take_from(Assembler& a) {
  for (std::vector<std::string>* l : {&a.lst_Source, &a.lst_Precompiled, &a.lst_Relocation_Table})
    if (!l->empty()) lists.push_back(std::move(*l));
  a.lst_ORIG.release();  // one text and one list: freed at once
  for (SymbolTable* t : {&a.primary_symbol_table, &a.pass_symbol_table})
    if (t->count() > 0) tables.push_back(std::move(*t));
  if (a.line_replay) replays.push_back(std::move(a.line_replay));
  if (!a.read_lines.empty()) read_lines.push_back(std::move(a.read_lines));
  memos.push_back(std::move(a.classify_memo));
}

void CompileLeftovers::take_from(CompileLeftovers&& older) {
  for (auto& l : older.lists) lists.push_back(std::move(l));
  for (auto& t : older.tables) tables.push_back(std::move(t));
  for (auto& r : older.replays) replays.push_back(std::move(r));
  for (auto& r : older.read_lines) read_lines.push_back(std::move(r));
  for (auto& m : older.memos) memos.push_back(std::move(m));
}

Walk CompileLeftovers::take_apart(std::size_t& budget) {
  for (; !lists.empty(); lists.pop_back())
    if (!take_apart_list(lists.back(), budget)) return Walk::More;
  for (; !tables.empty(); tables.pop_back())
    if (tables.back().take_apart(budget) == Walk::More) return Walk::More;
  for (; !replays.empty(); replays.pop_back())
    if (replays.back().use_count() == 1 && !take_apart_list(replays.back()->lines, budget)) return Walk::More;
  for (; !read_lines.empty(); read_lines.pop_back())
    if (!take_apart_map(read_lines.back(), budget)) return Walk::More;
  for (; !memos.empty(); memos.pop_back()) {
    Assembler::ClassifyMemo& m = memos.back();
    if (!take_apart_map(m.simple, budget) || !take_apart_map(m.simple_in_brackets, budget) ||
        !take_apart_map(m.immediate, budget) ||
        !take_apart_map(m.evaluation, budget))
      return Walk::More;
  }
  return Walk::Done;
}

void Assembler::reset_for_compile(OldCompile old) {
  // The large parts of the last compile are kept to be taken apart in units,
  // with what is left of the one before; or freed now.
  std::shared_ptr<CompileLeftovers> kept;
  if (old == OldCompile::TakenApartLater) {
    kept = std::make_shared<CompileLeftovers>();
    if (leftovers) kept->take_from(std::move(*leftovers));
    kept->take_from(*this);
  }
  // Everything a compile produces (the symbol tables, the output bytes, the
  // relocation rows, the segment sizes, the line lists and the line map, the
  // directive state, the remembered answers, the messages) starts as in a new
  // assembler: a kept assembler compiles exactly as a new one. Only the
  // switches, the listener and the status lines (which the session clears
  // through the listener) stay.
  Assembler fresh;
  fresh.replay_unchanged_lines = replay_unchanged_lines;
  fresh.fast_pass_bookkeeping = fast_pass_bookkeeping;
  fresh.use_classify_memo = use_classify_memo;
  fresh.read_operands_once = read_operands_once;
  fresh.read_values_once = read_values_once;
  fresh.settle_jump_sizes = settle_jump_sizes;
  fresh.slice_stages = slice_stages;
  fresh.lines_per_unit = lines_per_unit;
  fresh.write_files_in_parts = write_files_in_parts;
  fresh.report.listener = report.listener;
  fresh.leftovers = std::move(kept);
  fresh.report.lstStatus = std::move(report.lstStatus);
  fresh.report.current_text = std::move(report.current_text);
  const bool errors_shown = !report.lstErr.empty();
  *this = std::move(fresh);
  if (errors_shown && report.listener) report.listener->errors_shown(report.lstErr);
}

void Assembler::reset_structure_state() {
  current_PROC_name.clear();
  current_PROC_kind.clear();
  current_segment_name = "(NOSEG)";
  segment_start_ = 0;
  current_segment_class.clear();
  unnamed_segment_count = 0;
}

void Assembler::reset_for_pass() {
  current_radix = 0;
  reset_output_buffer();
  lst_Relocation_Table.clear();
  current_line_index = 0;
  location_counter_ = 0;
  lCORRECT_TO_ORG = -1;
  org_delta = 0;
  line_notes = {};
}

// ---- output buffer ---------------------------------------------------------------------------

void Assembler::init_output_buffer() {
  output_buffer_upper = 1023;
  output_buffer.assign(1024, 0);
}

void Assembler::reset_output_buffer() { output_byte_count_ = 0; }

void Assembler::emit_output_byte(std::uint8_t b) {
  if (output_byte_count_ >= output_buffer_upper) {
    output_buffer_upper += 512;
    output_buffer.resize(static_cast<std::size_t>(output_buffer_upper) + 1, 0);
  }
  output_buffer[static_cast<std::size_t>(output_byte_count_)] = b;
  ++output_byte_count_;
}

void Assembler::emit_code(const std::uint8_t* bytes, std::size_t n) {
  location_counter_ += static_cast<std::int32_t>(n);
  for (std::size_t i = 0; i < n; ++i) emit_output_byte(bytes[i]);
}

void Assembler::emit_code(std::initializer_list<std::uint8_t> bytes) {
  emit_code(bytes.begin(), bytes.size());
}

std::vector<std::uint8_t> Assembler::output() const {
  return {output_buffer.begin(), output_buffer.begin() + output_byte_count_};
}

// ---- symbol tables ---------------------------------------------------------------------------

void Assembler::add_primary_symbol(const std::string& name, std::int32_t offset, std::int16_t size,
                                   const std::string& type, const std::string& segment) {
  primary_symbol_table.add({name, offset, size, type, segment});
}

void Assembler::add_pass_symbol(const std::string& name, std::int32_t offset, std::int16_t size,
                                const std::string& type, const std::string& segment) {
  pass_symbol_table.add({to_upper(name), offset, size, type, segment});
}

bool Assembler::symbol_Tables_EQUAL() const {
  // Equal row for row and in length: a pass that found fewer or more symbols
  // than the table it used has not settled.
  const std::int32_t n = primary_symbol_table.count();
  if (pass_symbol_table.count() != n) return false;
  for (std::int32_t i = 0; i < n; ++i)
    if (!(primary_symbol_table.row(i) == pass_symbol_table.row(i))) return false;
  return true;
}

void Assembler::copy_pass_symbols_to_primary() {
  primary_symbol_table.clear();
  for (const auto& r : pass_symbol_table.rows()) primary_symbol_table.add(r);
}

void Assembler::move_pass_symbols_to_primary() {
  if (!fast_pass_bookkeeping) {
    copy_pass_symbols_to_primary();
    pass_symbol_table.clear();
    return;
  }
  // The compile session takes the old rows apart in units (clear_pass_symbols).
  primary_symbol_table.take_rows(pass_symbol_table,
                                 slice_stages ? SymbolTable::OldRows::LeftToTakeApart : SymbolTable::OldRows::Cleared);
}

// ---- line map --------------------------------------------------------------------------------

void Assembler::init_line_map(std::int32_t lines) {
  line_map_strict_size = 0;
  line_shift_cursor = 0;
  line_shift_pending = 0;
  line_map.clear();
  for (std::int32_t i = 0; i < lines; ++i) line_map.push_back({i, i, -1, 0});
}

void Assembler::shift_line_positions(std::int32_t p, std::int32_t q) {
  widen_line_row(p, q);
  flush_line_shifts();
}

void Assembler::widen_line_row(std::int32_t p, std::int32_t q) {
  const std::int32_t delta = q - p;
  line_map_strict_size = 0;
  // The preparation widens rows front to back: the row of p then lies at or
  // after the cursor, and the rows after it take the shift only when a later
  // call passes them (or at flush_line_shifts), so a sweep costs one walk.
  const std::size_t cursor = line_shift_cursor;
  if (fast_pass_bookkeeping && cursor > 0 && line_map[cursor - 1].first_line <= p && p <= line_map[cursor - 1].last_line) {
    // Another call in the row widened last (the lines of one source line,
    // an INCLUDE's or a macro's): that row holds its shifts already.
    line_map[cursor - 1].last_line += delta;
    line_shift_pending += delta;
    return;
  }
  if (cursor == 0 || line_map[cursor - 1].last_line < p) {
    for (std::size_t k = cursor; k < line_map.size(); ++k) {
      const std::int32_t first = line_map[k].first_line + line_shift_pending;
      const std::int32_t last = line_map[k].last_line + line_shift_pending;
      if (first > p) break;
      if (p > last) continue;
      for (std::size_t j = cursor; j <= k; ++j) {
        line_map[j].first_line += line_shift_pending;
        line_map[j].last_line += line_shift_pending;
      }
      line_map[k].last_line += delta;
      line_shift_cursor = k + 1;
      line_shift_pending += delta;
      return;
    }
  }
  flush_line_shifts();
  bool found = false;
  for (auto& r : line_map) {
    if (found) {
      r.first_line += delta;
      r.last_line += delta;
    } else if (r.first_line <= p && p <= r.last_line) {
      r.last_line += delta;
      found = true;
    }
  }
}

void Assembler::flush_line_shifts() {
  std::size_t budget = kAllLines;
  flush_line_shifts(budget);
}

Walk Assembler::flush_line_shifts(std::size_t& budget) {
  // The rows before the cursor hold their shifts, the rows from it on lack
  // the pending one: moving the cursor row by row keeps that true.
  for (; line_shift_cursor < line_map.size() && take_line(budget); ++line_shift_cursor) {
    line_map[line_shift_cursor].first_line += line_shift_pending;
    line_map[line_shift_cursor].last_line += line_shift_pending;
  }
  if (line_shift_cursor < line_map.size()) return Walk::More;
  line_shift_cursor = 0;
  line_shift_pending = 0;
  return Walk::Done;
}

// The splitter makes rows that follow each other without gaps, so both
// look-ups below are binary searches (one per line of every pass); a map out
// of order, which the splitter never makes, falls back to the scan.
namespace {

bool ordered_around(const std::vector<LineCodeRange>& map, std::vector<LineCodeRange>::const_iterator it) {
  if (it != map.begin() && std::prev(it)->first_line > it->first_line) return false;
  if (std::next(it) != map.end() && std::next(it)->first_line < it->first_line) return false;
  return true;
}

}  // namespace

void Assembler::set_line_code_start(std::int32_t p, std::int32_t offset) {
  if (line_map_strict()) {
    // Rows strictly in order: the row of p is the only one that starts at p,
    // mostly the one found last or the next (the passes go line by line).
    for (std::size_t k = line_map_cursor; k < line_map.size() && k < line_map_cursor + 2; ++k)
      if (line_map[k].first_line == p) {
        line_map[k].first_code = offset;
        line_map_cursor = k;
        return;
      }
  }
  const auto it = std::lower_bound(line_map.begin(), line_map.end(), p,
                                   [](const LineCodeRange& r, std::int32_t v) { return r.first_line < v; });
  if (it != line_map.end() && ordered_around(line_map, it)) {
    if (it->first_line == p) it->first_code = offset;
    if (it->first_line >= p) return;
  }
  for (auto& r : line_map)
    if (r.first_line == p) {
      r.first_code = offset;
      return;
    }
}

void Assembler::set_line_code_end(std::int32_t p, std::int32_t offset) {
  if (line_map_strict()) {
    for (std::size_t k = line_map_cursor; k < line_map.size() && k < line_map_cursor + 2; ++k)
      if (line_map[k].first_line <= p && p <= line_map[k].last_line) {
        line_map[k].last_code = offset;
        line_map_cursor = k;
        return;
      }
  }
  const auto it = std::lower_bound(line_map.begin(), line_map.end(), p,
                                   [](const LineCodeRange& r, std::int32_t v) { return r.last_line < v; });
  if (it != line_map.end() && ordered_around(line_map, it) && it->first_line <= p && p <= it->last_line) {
    it->last_code = offset;
    return;
  }
  for (auto& r : line_map)
    if (r.first_line <= p && p <= r.last_line) {
      r.last_code = offset;
      return;
    }
}

void Assembler::check_line_map_order() {
  flush_line_shifts();
  line_map_strict_size = 0;
  line_map_cursor = 0;
  if (!fast_pass_bookkeeping) return;
  for (std::size_t k = 0; k < line_map.size(); ++k) {
    const LineCodeRange& r = line_map[k];
    if (r.last_line < r.first_line) return;
    if (k + 1 < line_map.size() && line_map[k + 1].first_line <= r.last_line) return;
  }
  line_map_strict_size = line_map.size();
}

std::int32_t Assembler::find_source_line(std::int32_t p) const {
  // A row from the cursor of the line shifts on still lacks the pending shift.
  const auto first = [this](std::size_t i) {
    return line_map[i].first_line + (i >= line_shift_cursor ? line_shift_pending : 0);
  };
  const auto last = [this](std::size_t i) {
    return line_map[i].last_line + (i >= line_shift_cursor ? line_shift_pending : 0);
  };
  // Rows follow each other without gaps, so their ranges are sorted: the first
  // row whose range holds p is found by binary search over the last lines.
  std::size_t lo = 0, hi = line_map.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (last(mid) < p) lo = mid + 1;
    else hi = mid;
  }
  for (std::size_t j = lo; j < line_map.size(); ++j) {
    if (first(j) <= p && p <= last(j)) return static_cast<std::int32_t>(j);
    if (first(j) > p) break;
  }
  // Unsorted maps (never made by the splitter) fall back to the scan.
  for (std::size_t i = 0; i < line_map.size(); ++i)
    if (first(i) <= p && p <= last(i)) return static_cast<std::int32_t>(i);
  return -1;
}

void Assembler::shift_line_code_offsets(std::int32_t delta) {
  for (auto& r : line_map)
    if (r.first_code != -1) {
      r.first_code += delta;
      r.last_code += delta;
    }
}

// ---- reports ---------------------------------------------------------------------------------

void Assembler::addErr(std::int32_t lLine, const std::string& message, const std::string& /*copy*/) {
  ++errors_added;
  const std::int32_t n = find_source_line(lLine);
  std::string line = "(" + std::to_string(n) + ") ";
  if (message.find("_location_counter__") != std::string::npos)
    line += cMT("offset calculation error");
  else
    line += message;
  if (line == report.last_error_line) return;
  report.lstErr_BUFFER.push_back(line);
  report.last_error_line = line;
}

void Assembler::addStatus(const std::string& text) {
  report.lstStatus.push_back(text);
  if (report.listener) report.listener->status_added(text);
}

void Assembler::clear_status() {
  report.lstStatus.clear();
  if (report.listener) report.listener->status_cleared();
}

void Assembler::clearErrorBuffer_and_Text() {
  report.last_error_line.clear();
  report.lstErr.clear();
  report.lstErr_BUFFER.clear();
  if (report.listener) report.listener->errors_shown(report.lstErr);
}

void Assembler::showErrorBuffer() {
  report.lstErr = report.lstErr_BUFFER;
  if (report.listener) report.listener->errors_shown(report.lstErr);
}

void Assembler::set_current_text_fast(const std::string& text) {
  report.current_text = text;
  if (report.listener) report.listener->current_text(text, false);
}

void Assembler::set_current_text_cool(const std::string& text) {
  report.current_text = " " + text + " ";
  if (report.listener) report.listener->current_text(report.current_text, true);
}

void Assembler::err(const std::string& message, const std::string& copy) {
  addErr(current_line_index, message, copy);
}

void Assembler::fatal(const std::string& message, const std::string& copy) {
  err(message, copy);
  bCOMPILING = false;
}

}  // namespace zx
