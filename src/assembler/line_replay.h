#pragma once
// Replay of unchanged lines: a line assembled in one pass keeps what it did,
// and a later pass applies that again instead of assembling the line, when
// nothing the line read has changed since. The rule that decides it lives
// beside the code that enforces it, in line_replay.cpp ("The replay rule").
//
// What a line reads is captured where it is read, never declared by the
// encoders: the symbol table logs every row a look-up finds, and the
// assembler's accessors of the location counter, the output count and the
// placed labels record each read in the LineReads of the line being
// recorded (LineRecorder).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/assembler.h"

namespace zx {

// What the line being assembled has read so far.
struct LineReads {
  std::vector<std::int32_t> rows;  // the primary table's read log
  bool unknown_rows = false;       // a remembered answer whose rows were not followed
  bool location = false;           // the location counter (or the segment's start) read as a value
  int label_distances = 0;         // distances from the line to a label read
  std::int32_t label_row = -1;     // the last one: the label's row (-1: no row) and the distance
  std::int32_t label_distance = 0;
  bool placed = false;             // read whether the labels are placed
  // The size limit: the most room asked for, counted from the line's first
  // output byte (output_start).
  std::int32_t output_start = 0;
  std::int64_t room = 0;
  // An effect no record keeps (ORG, a segment's start or size, the output count read as a value).
  bool decisions = false;
};

// What a line that is never recorded takes is the fixed part alone; a
// recorded line adds one allocation for its rows, its bytes and its text,
// and one more for its symbols, or for its jump note, where it has them.
struct LineRecord {
  std::int64_t room = 0;
  // The rows read, then the bytes and the text packed in the words after
  // them: one block.
  std::unique_ptr<std::int32_t[]> block;
  // The symbols it defined, offsets relative to the line's own (symbol_count of them).
  std::unique_ptr<SymbolRecord[]> symbols;
  // Its jump to a label, for the settling of the sizes; none: the empty note
  // (its `at` is jump_at).
  std::unique_ptr<Assembler::JumpNote> jump;
  // What the line started from.
  EvalScratch before;
  // What it did.
  EvalScratch after;
  std::int32_t epoch = 0;  // the table version the line read
  std::int32_t location = 0;
  std::int32_t segment_start = 0;
  std::int32_t relative_row = -1;  // a jump's label: read only through the distance
  std::int32_t relative_distance = 0;
  std::int32_t jump_at = 0;  // the jump note's `at`, relative to the line's own offset
  std::uint32_t row_count = 0, byte_count = 0, text_length = 0;
  std::uint32_t symbol_count = 0;
  LineOutcome outcome = LineOutcome::NoCode;
  bool valid = false;
  bool reads_placed = false;
  bool placed = false;
  bool absolute = false;  // read the location counter: keyed on it

  // The symbol rows read, sorted.
  std::span<const std::int32_t> rows() const { return {block.get(), row_count}; }
  // The bytes it emitted.
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(block.get() + row_count); }
  // The line as dispatched, for the messages after it.
  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes()) + byte_count, text_length};
  }
  // Keeps the rows, the bytes and the text in one block (the old block
  // reused when it is large enough).
  void keep(std::span<const std::int32_t> rows, const std::uint8_t* bytes, std::size_t byte_count, std::string_view text);

 private:
  std::uint32_t capacity_ = 0;  // of the block, in words
};

struct LineReplay {
  std::vector<LineRecord> lines;
  std::int32_t epoch = 0;      // passes whose table became the primary one
  std::int32_t min_epoch = 0;  // records older than this read rows that are gone
  // Per primary row: the epoch of the last change of its offset, of its other fields.
  std::vector<std::int32_t> offset_changed;
  std::vector<std::int32_t> meta_changed;
  std::uint64_t replayed = 0;  // lines replayed in this compile
  // The room of the read log, lent to the recorder of each line in turn.
  std::vector<std::int32_t> rows_room;
};

// The memo's side: what a remembered call read, and reading it again.
struct MemoReadMark {
  bool known = false;
  std::size_t log_size = 0;
  std::uint64_t location_reads = 0;
};
inline MemoReadMark memo_reads_begin(const Assembler& a) {
  const auto* log = a.primary_symbol_table.read_log;
  return {log != nullptr, log ? log->size() : 0, a.location_read_count()};
}
inline Assembler::ClassifyMemo::Reads memo_reads_end(const Assembler& a, const MemoReadMark& m) {
  Assembler::ClassifyMemo::Reads r;
  const auto* log = a.primary_symbol_table.read_log;
  r.known = m.known && log != nullptr;
  if (r.known) r.rows.assign(log->begin() + static_cast<std::ptrdiff_t>(m.log_size), log->end());
  r.location = a.location_read_count() != m.location_reads;
  return r;
}
void memo_reads_again(Assembler& a, const Assembler::ClassifyMemo::Reads& r);

// The pass loop's side.
// Then one empty record per line, made in units (work_units.h): the records
// are complete once Done.
void replay_compile_start(Assembler& a);
Walk replay_records(Assembler& a, std::size_t& budget);
// Before the pass table becomes the primary one: which rows changed.
void replay_table_changes(Assembler& a);
// True when line p was replayed (its effects applied, `outcome` set, `text`
// the line as it was dispatched, in its record).
bool replay_line(Assembler& a, std::int32_t p, LineOutcome& outcome, std::string_view& text);

// Follows one line while it is assembled, then keeps what it did. The reads
// are followed from construction to destruction, so a line that ends early
// (or throws) leaves nothing pointing into the recorder.
class LineRecorder {
 public:
  LineRecorder(Assembler& a, std::int32_t p);
  ~LineRecorder();
  LineRecorder(const LineRecorder&) = delete;
  LineRecorder& operator=(const LineRecorder&) = delete;
  void finish(LineOutcome outcome, const std::string& text);

 private:
  void stop_following();

  Assembler& a_;
  LineReplay* r_ = nullptr;
  LineReads reads_;
  std::int32_t p_;
  std::int32_t location_, segment_start_, bytes_before_, symbols_before_;
  std::size_t relocations_, segment_sizes_;
  std::uint64_t errors_;
  std::int16_t radix_;
  std::string segment_name_, segment_class_, proc_name_, proc_kind_, entry_;
  std::int32_t unnamed_, type_index_;
  bool placeholder_, compiling_;
  EvalScratch before_;
};

}  // namespace zx
