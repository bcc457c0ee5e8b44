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

// The words of a line record's block: up to kInline of them in place (no
// allocation: most lines read a row or none and emit a few bytes), more in
// one allocation. The old room is reused when it is large enough.
class RecordWords {
 public:
  static constexpr std::uint32_t kInline = 2;
  RecordWords() = default;
  ~RecordWords() { release(); }
  RecordWords(RecordWords&& o) noexcept { take(o); }
  RecordWords& operator=(RecordWords&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  RecordWords(const RecordWords&) = delete;
  RecordWords& operator=(const RecordWords&) = delete;
  std::int32_t* get() { return capacity_ > kInline ? heap_ : local_; }
  const std::int32_t* get() const { return capacity_ > kInline ? heap_ : local_; }
  // Room for `words` words (what they held is not kept).
  void room(std::size_t words) {
    if (words <= kInline) {
      release();
    } else if (words > capacity_) {
      release();
      heap_ = new std::int32_t[words];
      capacity_ = static_cast<std::uint32_t>(words);
    }
  }

 private:
  void release() {
    if (capacity_ > kInline) delete[] heap_;
    capacity_ = kInline;
    local_[0] = local_[1] = 0;
  }
  void take(RecordWords& o) {
    capacity_ = o.capacity_;
    if (capacity_ > kInline) {
      heap_ = o.heap_;
    } else {
      local_[0] = o.local_[0];
      local_[1] = o.local_[1];
    }
    o.capacity_ = kInline;
    o.local_[0] = o.local_[1] = 0;
  }
  union {
    std::int32_t* heap_;
    std::int32_t local_[kInline] = {0, 0};
  };
  std::uint32_t capacity_ = kInline;
};

// What a line that is never recorded takes is the fixed part alone; a
// recorded line adds its block (rows, symbols' offsets, bytes and text: in
// place when they are few) and one allocation for its jump note where it
// has one.
struct LineRecord {
  // The rows read, the offsets of the symbols it defined, then the bytes
  // and the text packed in the words after them: one block.
  RecordWords block;
  // What few lines have: a jump's note and label, a place read as a value.
  // None: the empty note at 0, no label read through a distance, and the
  // line is not `absolute`.
  struct Rare {
    // Its jump to a label, for the settling of the sizes (its `at` is jump_at).
    Assembler::JumpNote jump;
    std::int32_t jump_at = 0;  // the jump note's `at`, relative to the line's own offset
    std::int32_t location = 0;
    std::int32_t segment_start = 0;
    std::int32_t relative_row = -1;  // a jump's label: read only through the distance
    std::int32_t relative_distance = 0;
  };
  std::unique_ptr<Rare> rare;
  // What the line started from.
  EvalScratch before;
  // What it did.
  EvalScratch after;
  // The room it asked of the size limit (LineReads::room), at most one byte
  // over the limit: asked from any output, that much is never there.
  std::int32_t room = 0;
  std::uint32_t row_count = 0, byte_count = 0;
  // The length of the text it was dispatched as; a line of a longer text is
  // not recorded.
  static constexpr std::size_t kMaxText = 0xFFFF;
  std::uint16_t text_length = 0;
  // The table version the line read; a line is recorded only up to version
  // kMaxEpoch (a compile of that many passes replays none after it).
  static constexpr std::int32_t kMaxEpoch = 0xFFFF;
  std::uint16_t epoch = 0;
  // The symbols it defined: the rows first_symbol.. of the table of the pass
  // that recorded it, which every table it is replayed from has in the same
  // places (each row standing for the same name, defined by the same line);
  // their offsets, relative to the line's own, are in the block.
  std::int32_t first_symbol = 0;
  static constexpr std::size_t kMaxSymbols = 0xFFFF;  // a line that defines more is not recorded
  std::uint16_t symbol_count = 0;
  LineOutcome outcome = LineOutcome::NoCode;
  bool valid : 1 = false;
  bool reads_placed : 1 = false;
  bool placed : 1 = false;
  bool absolute : 1 = false;  // read the location counter: keyed on it
  // The text it was dispatched as (text_length characters) is the end of
  // its preprocessed line (most lines): kept there, not in the block.
  bool text_in_source : 1 = false;

  // The symbol rows read, sorted.
  std::span<const std::int32_t> rows() const { return {block.get(), row_count}; }
  // The offsets of the symbols it defined, relative to the line's own.
  std::span<const std::int32_t> symbol_offsets() const { return {block.get() + row_count, symbol_count}; }
  // The bytes it emitted.
  const std::uint8_t* bytes() const {
    return reinterpret_cast<const std::uint8_t*>(block.get() + row_count + symbol_count);
  }
  // The line as dispatched, for the messages after it, when the block holds
  // it (not text_in_source).
  std::string_view text_in_block() const {
    return {reinterpret_cast<const char*>(bytes()) + byte_count, text_length};
  }
  // Keeps the rows, the symbols' offsets, the bytes and the text (empty:
  // none kept) in one block (the old block reused when it is large enough).
  void keep(std::span<const std::int32_t> rows, std::span<const std::int32_t> symbol_offsets,
            const std::uint8_t* bytes, std::size_t byte_count, std::string_view text);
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
