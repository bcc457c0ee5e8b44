#pragma once
// Replay of unchanged lines. Most lines give the same effects in every later
// pass: a line's result depends only on its text, the symbol rows it reads,
// the state it starts from (radix, open segment and procedure, the scratch
// values left by the line before) and, when it reads the location counter as
// a value, its offset. A jump or call to a label depends on its offset only
// through the distance to the label. Each line's effects (bytes, symbol rows
// relative to its offset, the scratch values it leaves) are kept with what it
// read; a later pass replays them, moved to the line's new offset, when none
// of its inputs changed, and assembles the line again otherwise. A line with
// any other effect (an error, a value it could not evaluate, an undefined
// name or an open character constant noted for the line's end, a
// relocation, a segment, procedure, radix or ORG change) is assembled in
// every pass.
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/assembler.h"

namespace zx {

struct LineScratch {
  bool overflow = false;
  bool unknown_word = false;
  bool prefix_cut = false;
  std::int16_t variable_size = 0;
  std::int32_t number_kind = 0;
  bool names_symbol = false;
  bool symbol_arithmetic = false;
  std::int32_t expression_result = 0;
  friend bool operator==(const LineScratch&, const LineScratch&) = default;
};

struct LineRecord {
  bool valid = false;
  std::int32_t epoch = 0;  // the table version the line read
  // What the line started from.
  std::int16_t radix = 0;
  std::string segment_name;
  std::string proc_name;
  std::string proc_kind;
  std::size_t segment_count = 0;
  LineScratch before;
  bool reads_placed = false;
  bool placed = false;
  bool absolute = false;  // read the location counter: keyed on it
  std::int32_t location = 0;
  std::int32_t segment_start = 0;
  std::vector<std::int32_t> rows;  // symbol rows read
  std::int32_t relative_row = -1;  // a jump's label: read only through the distance
  std::int32_t relative_distance = 0;
  // What it did.
  LineOutcome outcome = LineOutcome::NoCode;
  std::vector<std::uint8_t> bytes;
  std::vector<SymbolRecord> symbols;  // offsets relative to the line's own
  LineScratch after;
  std::string text;  // the line as dispatched, for the messages after it
};

struct LineReplay {
  std::vector<LineRecord> lines;
  std::int32_t epoch = 0;      // passes whose table became the primary one
  std::int32_t min_epoch = 0;  // records older than this read rows that are gone
  // Per primary row: the epoch of the last change of its offset, of its other fields.
  std::vector<std::int32_t> offset_changed;
  std::vector<std::int32_t> meta_changed;
  // The line being assembled.
  std::vector<std::int32_t> log;
  bool unknown_reads = false;
  int relative_notes = 0;
  std::int32_t relative_row = -1;
  std::int32_t relative_target = 0;
  bool relative_reads_placed = false;
};

// The memo's side: what a remembered call read, and reading it again.
struct MemoReadMark {
  bool known = false;
  std::size_t log_size = 0;
  std::uint64_t location_reads = 0;
};
inline MemoReadMark memo_reads_begin(const Assembler& a) {
  const auto* log = a.primary_symbol_table.read_log;
  return {log != nullptr, log ? log->size() : 0, a.location_reads};
}
inline Assembler::ClassifyMemo::Reads memo_reads_end(const Assembler& a, const MemoReadMark& m) {
  Assembler::ClassifyMemo::Reads r;
  const auto* log = a.primary_symbol_table.read_log;
  r.known = m.known && log != nullptr;
  if (r.known) r.rows.assign(log->begin() + static_cast<std::ptrdiff_t>(m.log_size), log->end());
  r.location = a.location_reads != m.location_reads;
  return r;
}
void memo_reads_again(Assembler& a, const Assembler::ClassifyMemo::Reads& r);

// The pass loop's side.
void replay_compile_start(Assembler& a);
// Before the pass table becomes the primary one: which rows changed.
void replay_table_changes(Assembler& a);
// True when line p was replayed (its effects applied, `outcome` set, `text`
// the line as it was dispatched).
bool replay_line(Assembler& a, std::int32_t p, LineOutcome& outcome, const std::string*& text);

// Follows one line while it is assembled, then keeps what it did.
class LineRecorder {
 public:
  LineRecorder(Assembler& a, std::int32_t p);
  void finish(LineOutcome outcome, const std::string& text);

 private:
  Assembler& a_;
  LineReplay* r_ = nullptr;
  std::int32_t p_;
  std::int32_t location_, segment_start_, bytes_before_, symbols_before_;
  std::size_t relocations_, segment_sizes_;
  std::uint64_t errors_, location_reads_;
  std::int16_t radix_;
  std::string segment_name_, segment_class_, proc_name_, proc_kind_, entry_;
  std::int32_t unnamed_, org_, org_delta_, type_index_;
  bool org100_, org7c00_, placeholder_, compiling_;
  LineScratch before_;
};

}  // namespace zx
