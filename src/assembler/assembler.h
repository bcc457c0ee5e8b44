#pragma once
// The assembler: one object holds everything a compile needs (the pass state,
// the output buffer, the symbol tables, the line map, the relocation list, the
// preprocessed line lists and the report model), so a test can make as many
// fresh assemblers as it likes. Nothing here is global; the fixed tables
// (instruction forms, jump opcodes, register and addressing-mode names) are
// read-only data in assembler/tables.h.
//
// Routines work on one preprocessed line at a time. They report through
// addErr with current_line_index; a fatal error also clears bCOMPILING, which
// stops the compile at the driver's next test. Other failures give a neutral
// value (-1, 0, false, the empty text or the input unchanged).
//
// The member routines are spread over several files by theme:
//   state.cpp          output buffer, symbol tables, line map, report model
//   operands.cpp       register names, size words, symbol look-ups, ModR/M
//   expressions.cpp    literals, immediates, evalExpr, character constants
//   operand_forms.cpp  the forms of each instruction and the one match against them
//   encoder.cpp        the bytes of a matched form, the explanations of a refusal
//   families.cpp       the instructions without operands
//   jumps.cpp          Jcc/LOOP, JMP, CALL: their targets and distances
//   prefixes.cpp       REP and segment-override prefixes
//   relocations.cpp    contsegname, add_relocation
//   pass_loop.cpp      line dispatch, one pass, the passes, first symbol fill
//   symbol_file.cpp    the symbol-file writer
// The directive handlers (data definitions, labels, procedures, segments,
// END, EQU, macros, source splitting, the line preprocessor) live in their own
// files; their entry points are declared in the section "Directives" below and
// the line dispatch calls them.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assembler/directive_state.h"
#include "assembler/equ_table.h"
#include "assembler/name_hash.h"
#include "assembler/label_value.h"
#include "assembler/line_texts.h"
#include "assembler/operand_forms.h"
#include "assembler/operand_reader.h"
#include "assembler/work_units.h"
#include "platform/expr.h"

namespace zx {

struct InstructionForm;

enum class WordEncoding : std::uint8_t;

// ---- symbol tables ---------------------------------------------------------------------------

struct SymbolRecord {
  std::string name;      // upper case
  std::int32_t offset = 0;
  std::int16_t size = 0;  // 1 byte, 2 word (DD too), -1 label/procedure, -5 segment
  std::string type;      // "VAR", "LABEL", "NEAR", "FAR", "SEGMENT"
  std::string segment;   // holding segment, "(NOSEG)", "(ITSELF)" or ""
  friend bool operator==(const SymbolRecord&, const SymbolRecord&) = default;
};

inline constexpr std::int16_t kSizeByte = 1;
inline constexpr std::int16_t kSizeWord = 2;
inline constexpr std::int16_t kSizeLabel = -1;
inline constexpr std::int16_t kSizeSegment = -5;

// An ordered table of rows with an index by name. Look-ups give the FIRST row
// whose name matches, exactly as a scan from row 0 would, without scanning.
class SymbolTable {
 public:
  void clear();
  // clear() in units (work_units.h): one index entry or row per line of the budget.
  Walk take_apart(std::size_t& budget);
  void add(SymbolRecord row);
  // Room for `rows` rows and their names, so that adding them never moves
  // the rows or rebuilds the index (a pass reserves the rows of the one before).
  void reserve(std::size_t rows);
  // No room beyond its rows (a table that grew row by row and now stays).
  void shrink_to_fit() { rows_.shrink_to_fit(); }
  // Takes the rows (and their look-up indexes) of `other`, which is left
  // empty: the same table as clear() and add() of each of its rows. Or
  // `other` is left with this table's old rows, for take_apart.
  enum class OldRows : std::uint8_t { Cleared, LeftToTakeApart };
  void take_rows(SymbolTable& other, OldRows old = OldRows::Cleared);
  std::int32_t count() const { return static_cast<std::int32_t>(rows_.size()); }
  const std::vector<SymbolRecord>& rows() const { return rows_; }
  const SymbolRecord& row(std::int32_t i) const { return rows_[static_cast<std::size_t>(i)]; }
  // First row whose name equals `name` exactly; -1 when none.
  std::int32_t find(std::string_view name) const;
  // First row whose name, blanks trimmed at both ends, equals `name`; -1 when none.
  std::int32_t find_trimmed(std::string_view name) const;
  // Moves row i to another offset (the settling of the sizes between passes).
  void set_offset(std::int32_t i, std::int32_t offset);
  // When set, every look-up that finds a row adds the row's index here: the
  // replay of unchanged lines learns which rows a line read.
  mutable std::vector<std::int32_t>* read_log = nullptr;
  // Changes whenever the rows change (clear, add); never repeats within a
  // process, so answers remembered under one value stay valid while it holds.
  std::uint64_t generation() const { return generation_; }

 private:
  // The first row of each name, by open addressing over the rows' own names
  // (no name is copied): a slot holds the row + 1 (0: empty) and the name's hash.
  class FirstRows {
   public:
    std::int32_t find(std::string_view name, std::size_t hash, const std::vector<SymbolRecord>& rows) const;
    // Adds `row` unless a row of the same name is there already.
    void add(std::int32_t row, std::size_t hash, const std::vector<SymbolRecord>& rows);
    void reserve(std::size_t names);
    void clear() {
      slots_.clear();
      used_ = 0;
    }
    // Frees the room at once (the slots are plain numbers).
    void release() {
      std::vector<Slot>().swap(slots_);
      used_ = 0;
    }
    void swap(FirstRows& other) noexcept {
      slots_.swap(other.slots_);
      std::swap(used_, other.used_);
    }

   private:
    struct Slot {
      std::uint32_t row_plus_one = 0;
      std::uint32_t hash = 0;
    };
    void grow(std::size_t slots);
    std::vector<Slot> slots_;  // a power of two, at most half of them used
    std::size_t used_ = 0;
  };
  // Names written with blanks around them (rare): the first row of each by
  // its name without them. A name without such blanks is its own trimmed
  // name, and find_trimmed takes it from `first_`.
  using Index = std::unordered_map<std::string, std::int32_t, NameHash, std::equal_to<>>;
  std::vector<SymbolRecord> rows_;
  FirstRows first_;
  Index untrimmed_;
  std::uint64_t generation_ = next_generation();
  static std::uint64_t next_generation();
};

// ---- line map --------------------------------------------------------------------------------

struct LineCodeRange {
  std::int32_t first_line = 0;
  std::int32_t last_line = 0;
  std::int32_t first_code = -1;  // -1: the editor line produced no code
  std::int32_t last_code = 0;
  friend bool operator==(const LineCodeRange&, const LineCodeRange&) = default;
};

// ---- reports ---------------------------------------------------------------------------------

// What the status window shows. The assembler keeps the report state itself
// (status lines, the error buffer, the shown errors); a window installs a
// listener to follow it. Every call returns at once; none waits or pumps.
class ReportListener {
 public:
  virtual ~ReportListener() = default;
  virtual void status_added(const std::string& /*line*/) {}
  virtual void status_cleared() {}
  virtual void errors_shown(const std::vector<std::string>& /*lines*/) {}
  virtual void current_text(const std::string& /*text*/, bool /*cool*/) {}
  virtual void pass_label(const std::string& /*text*/) {}
  virtual void animation(bool /*running*/) {}
  virtual void progress(float /*position*/, bool /*empty*/) {}
  // A safe point between two lines of a pass: the compile session may let
  // window events run here (through its own slicing, never a nested loop).
  virtual void safe_point() {}
};

struct ReportModel {
  std::vector<std::string> lstStatus;
  std::vector<std::string> lstErr;         // the error lines shown to the user
  std::vector<std::string> lstErr_BUFFER;  // collected since the last clear
  std::string last_error_line;
  std::string current_text;
  ReportListener* listener = nullptr;  // not owned; may stay null
};

// ---- the assembler ---------------------------------------------------------------------------

// Outcome of the line dispatch for one line.
enum class LineOutcome : std::uint8_t {
  Code,       // the line counts as a line that made code (even when it emitted none)
  NoCode,     // a line without machine code (directive, empty line)
  EndPasses,  // "error 71" or "no size": the passes end at once
};

// Outcome of one step of a pass.
enum class PassStep : std::uint8_t {
  Line,       // one line assembled; more follow
  PassDone,   // every line of the pass is assembled
  EndPasses,  // "error 71" or "no size": the passes end at once
  Stopped,    // bCOMPILING was cleared
};

struct CompileLeftovers;
struct LineReplay;
struct LineReads;
struct SizeModel;

// What is_immediate found in an operand text: whether it is an immediate
// value, the number_kind of a number word (0 for anything else), whether it
// names a label, segment or variable, and whether a variable stands in
// arithmetic (its offset then read as a value).
struct ImmediateTest {
  bool immediate = false;
  std::int32_t number_kind = 0;
  bool names_symbol = false;
  bool symbol_arithmetic = false;
  friend bool operator==(const ImmediateTest&, const ImmediateTest&) = default;
};

// The scratch values the operand tests and the evaluator leave for the
// routine that called them (and, at a line's end, for the line after it).
// One struct, so a save, a remembered answer or a replayed line copies them
// as a whole.
struct EvalScratch {
  bool overflow_flag = false;
  bool unknown_word_flag = false;
  std::int16_t last_variable_size = 0;
  std::int32_t expression_result = 0;
  friend bool operator==(const EvalScratch&, const EvalScratch&) = default;
};

// The assembler's scratch values are its EvalScratch part: the fields keep
// their established names (overflow_flag, expression_result, ...) and
// scratch() gives them as one value.
class Assembler : public EvalScratch {
 public:
  Assembler();
  EvalScratch& scratch() { return *this; }
  const EvalScratch& scratch() const { return *this; }

  // ---- assembler-wide state (reset by the compile driver) ----
  std::int32_t current_line_index = 0;
  std::int16_t current_radix = 0;
  std::string current_segment_name = "(NOSEG)";
  std::string current_segment_class;
  std::int32_t unnamed_segment_count = 0;
  std::string current_PROC_name;
  std::string current_PROC_kind;
  std::string entry_point_name = "-1";
  std::string name_directive_base = "0000";
  std::string sOUTPUT_FILE;
  std::string sEXE_HEADER_LISTING;
  bool bCOMPILING = false;

  // What the evaluation of the line being assembled could not turn into a
  // value, for the line's end to report (report_unevaluated): names that are
  // no symbol, number, register, size or segment word, each once as first
  // written, and a character constant left open. A line with a note is never
  // replayed: its report comes from assembling it again.
  struct LineNotes {
    std::vector<std::string> undefined_names;
    // Words in which the look-ups find a name before a ".", "=", "#" or "!"
    // ("wv."): each word as written and the part no reading takes (".").
    std::vector<std::pair<std::string, std::string>> stray_parts;
    bool open_quote = false;
    bool empty() const { return undefined_names.empty() && stray_parts.empty() && !open_quote; }
  };
  LineNotes line_notes;
  // Counts every undefined name met, so that the operand memo can tell a call
  // that met one (such a call is not remembered: each call notes it again).
  std::uint64_t undefined_names_met = 0;

  // ---- the location counter and the output count ----
  // Both are read only through these accessors: each read is recorded for
  // the line being assembled (line_replay.h), so no encoder declares what it
  // read. Outside a recorded line they are plain reads.
  //
  // The line's offset as a value ("$", a numeric jump target, an alignment):
  // the line's result follows its place.
  std::int32_t location() const;
  // The offset in the open segment (location() - segment_base()), as a value.
  std::int32_t offset_in_segment() const { return location() - segment_base(); }
  // The paragraph-aligned start of the open segment, as a value.
  std::int32_t segment_base() const;
  // The distance from the line's offset in the segment to the label `x`
  // names (a row of the primary table), or to the value of its expression of
  // labels: the line's result follows the distance, not its place.
  std::int32_t label_distance(const Operand& x);
  // A row defined at the line's own place (labels, variables, procedures):
  // the record keeps its offset relative to the line.
  void add_pass_symbol_here(const std::string& name, std::int16_t size, const std::string& type,
                            const std::string& segment);
  // ORG: the line moves the counter; such a line is never replayed.
  void set_location(std::int32_t value);
  // A segment starts at the (aligned) location; such a line is never replayed.
  void start_segment_here();
  // The number of bytes emitted, as a value: a line that reads it is never replayed.
  std::int32_t output_count() const;
  // The size limit: true when `bytes` more bytes fit; the replay asks again.
  bool output_has_room(std::int64_t bytes) const;
  // True once the primary table holds the offsets of a finished pass (false
  // after the first fill, where every symbol stands at offset 0).
  bool labels_placed() const;
  void set_labels_placed(bool placed) { symbols_placed_ = placed; }
  // For a remembered answer that read the location counter when it was found.
  void note_location_read() const;
  std::uint64_t location_read_count() const { return location_reads_; }
  // The reads of the line being recorded (LineRecorder sets and clears it).
  LineReads* line_reads = nullptr;

  // Answers of the operand tests (is_simple_variable, is_immediate, evalExpr
  // and the addressing-mode tests) remembered per operand text, with the
  // scratch values each call leaves behind, so that a call answered from here
  // has exactly the effect of a fresh one. They depend on the primary table,
  // the radix and the segment names only: a change of any empties them.
  struct ClassifyMemo {
    // The symbol rows a remembered call read and whether it read the
    // location counter, so that an answer from here reads what the call did.
    struct Reads {
      std::vector<std::int32_t> rows;
      bool location = false;
      bool known = false;  // the rows were followed when the call ran
    };
    struct SimpleVariable {
      Reads reads;
      bool result = false;
      bool tested_expression = false;  // last_variable_size was set
      std::int16_t variable_size = 0;
    };
    struct Immediate {
      Reads reads;
      ImmediateTest test;
    };
    struct Evaluation {
      Reads reads;
      std::int16_t value = 0;
      bool unknown_word = false;
      bool sets_overflow = false;
      bool result_written = false;  // expression_result was set
      std::int32_t result = 0;
      bool size_written = false;  // last_variable_size was set
      std::int16_t variable_size = 0;
      LabelDifference difference;
      bool too_long = false;  // analyser_text_too_long
    };
    // The answers by text. A change of what they read (a new primary table,
    // the radix) makes every answer stale at once by a new stamp instead of
    // emptying the map: a pass start frees nothing, and a stale answer's room
    // is taken by the text's next answer.
    template <typename V>
    struct Stamped : V {
      std::uint64_t stamp = 0;
    };
    template <typename V>
    class Map {
      using Inner = std::unordered_map<std::string, Stamped<V>, NameHash, std::equal_to<>>;

     public:
      using iterator = typename Inner::iterator;
      // The answer of this stamp, or end().
      iterator find(std::string_view text) {
        const iterator it = map_.find(text);
        return it != map_.end() && it->second.stamp == stamp_ ? it : map_.end();
      }
      iterator end() { return map_.end(); }
      iterator begin() { return map_.begin(); }
      // Keeps an answer of this stamp already there, as the map's emplace.
      void emplace(std::string_view text, const V& answer) {
        const iterator it = map_.find(text);
        if (it == map_.end()) {
          map_.emplace(std::string(text), Stamped<V>{answer, stamp_});
        } else if (it->second.stamp != stamp_) {
          static_cast<V&>(it->second) = answer;
          it->second.stamp = stamp_;
        }
      }
      void renew() { ++stamp_; }  // every answer so far stale
      // The texts held, stale ones too (the bound on what one compile keeps).
      std::size_t size() const { return map_.size(); }
      bool empty() const { return map_.empty(); }
      void erase(iterator it) { map_.erase(it); }
      void clear() { map_.clear(); }

     private:
      Inner map_;
      std::uint64_t stamp_ = 1;
    };
    std::uint64_t generation = 0;
    std::int16_t radix = 0;
    Map<SimpleVariable> simple;
    Map<SimpleVariable> simple_in_brackets;  // the same test of a memory operand's value
    Map<Immediate> immediate;
    Map<Evaluation> evaluation;  // evalExpr in mode 0 of texts without "$"
    std::size_t segment_count = 0;
  };
  ClassifyMemo classify_memo;
  // Off: every operand test runs afresh (the tests compare both ways).
  bool use_classify_memo = true;
  // Count the calls that set the scratch values, so the memo can tell which
  // of them a call set.
  std::uint64_t variable_size_sets = 0;   // last_variable_size
  std::uint64_t expression_results = 0;   // expression_result
  std::uint64_t errors_added = 0;         // addErr
  // The memo, its answers stale first when the primary table or the radix changed.
  ClassifyMemo& valid_classify_memo();

  // Compile start, the one reset of everything a compile produces: the
  // assembler becomes a new one but for the switches (replay, memo, pass
  // bookkeeping), the report listener and the status lines. Every compile,
  // also one that stops before its passes, starts here.
  // The parts of the compile before: freed at once, or (for the editor's
  // compile session) kept in `leftovers` to be taken apart in units.
  enum class OldCompile : std::uint8_t { Freed, TakenApartLater };
  void reset_for_compile(OldCompile old = OldCompile::Freed);
  std::shared_ptr<CompileLeftovers> leftovers;
  // Pass start / structure reset as the driver does.
  void reset_for_pass();
  void reset_structure_state();  // open segment and procedure closed

  // ---- output buffer ----
  std::vector<std::uint8_t> output_buffer;
  std::int32_t output_buffer_upper = -1;
  void init_output_buffer();
  void reset_output_buffer();
  void emit_output_byte(std::uint8_t b);
  // Adds the number of bytes to the location counter, then emits them.
  void emit_code(const std::uint8_t* bytes, std::size_t n);
  void emit_code(std::initializer_list<std::uint8_t> bytes);
  void emit_code(const std::vector<std::uint8_t>& bytes) { emit_code(bytes.data(), bytes.size()); }

  // ---- symbol tables ----
  SymbolTable primary_symbol_table;
  SymbolTable pass_symbol_table;
  std::vector<std::string> segment_names;
  // The variables a DD line defines (upper case), from the first fill of the
  // compile: the table records them as words, and a jump or call through one
  // is far.
  std::vector<std::string> dword_variable_names;
  // True when a label `x` names stands in a named segment other than the
  // open one: no displacement reaches it.
  bool in_other_segment(const Operand& x);
  void clear_primary_symbols() { primary_symbol_table.clear(); }
  void clear_pass_symbols() { pass_symbol_table.clear(); }
  void add_primary_symbol(const std::string& name, std::int32_t offset, std::int16_t size,
                          const std::string& type, const std::string& segment);
  void add_pass_symbol(const std::string& name, std::int32_t offset, std::int16_t size,
                       const std::string& type, const std::string& segment);
  bool symbol_Tables_EQUAL() const;
  void copy_pass_symbols_to_primary();
  // The end of a pass that did not settle: the pass table becomes the primary
  // one and the pass table is emptied (with slice_stages, it holds the old
  // primary rows until taken apart: begin_pass, or the compile session's units).
  void move_pass_symbols_to_primary();
  void clear_segment_names() { segment_names.clear(); }
  void add_segment_name(const std::string& name) { segment_names.push_back(name); }
  // Writes the primary table to `output_path` + ".symbol.txt"; false on failure.
  bool save_SYMBOL_TABLE_to_FILE(const std::string& output_path, bool header_flag);
  // The text of that file (lines joined by CR LF), dated with `date_time`.
  std::string symbol_file_text(const std::string& file_stem, const std::string& date_time) const;

  // ---- line map ----
  std::vector<LineCodeRange> line_map;  // LineCodeRange, one row per editor line
  // Widens the row that holds preprocessed line p to end q lines later and
  // moves the rows after it.
  void shift_line_positions(std::int32_t p, std::int32_t q);
  // The same for the sweeps of the preparation: calls front to back cost one
  // walk in all; the moves not yet made are made by flush_line_shifts
  // (find_source_line counts them in meanwhile), which each sweep calls at its end.
  void widen_line_row(std::int32_t p, std::int32_t q);
  void flush_line_shifts();
  // The same in units (work_units.h).
  Walk flush_line_shifts(std::size_t& budget);
  std::size_t line_shift_cursor = 0;
  std::int32_t line_shift_pending = 0;
  void set_line_code_start(std::int32_t p, std::int32_t offset);
  void set_line_code_end(std::int32_t p, std::int32_t offset);
  std::int32_t find_source_line(std::int32_t p) const;
  void shift_line_code_offsets(std::int32_t delta);
  void reset_code_selector() {
    line_map.clear();
    line_shift_cursor = 0;
    line_shift_pending = 0;
    line_map_strict_size = 0;
  }
  // One row per line, first = last = own index (the splitter's start).
  void init_line_map(std::int32_t lines);
  // Notes whether the rows are strictly in order (each range within itself
  // and before the next), for the look-ups of the pass bookkeeping.
  void check_line_map_order();

  // ---- relocations ----
  std::vector<std::string> lst_Relocation_Table;  // "offset segstart" in hex
  bool contsegname(std::string_view operand) const;
  // Records the word that starts `back` bytes before the location counter (2:
  // the word just emitted).
  void add_relocation(std::int32_t back = 2);

  // ---- preprocessed line lists and the driver's public values ----
  std::vector<std::string> lst_Source;
  // The lines at the end of lst_Source (and so of lst_Precompiled) that are
  // no line of the source: the empty line the splitter appends, and the empty
  // text after the text's last line end when it has one (source_split.h).
  std::size_t working_tail_lines = 2;
  LineTexts lst_ORIG;  // the editor's lines as the listing shows them
  std::vector<std::string> lst_Precompiled;
  EquList lst_EQU;
  std::vector<std::string> lst_Segment_Sizes;
  std::int32_t lCORRECT_TO_ORG = -1;
  bool bTINY_MODEL = false;
  bool bEXE_MODEL = false;
  bool bMACROS_EXPANDED = false;
  std::string sMAKE_DIRECTIVE;
  std::int32_t lMAKE_DIRECTIVE_LINE = -1;
  std::int32_t output_type_index = -1;  // Combo_output_type: 0 COM, 1 EXE, 2 BIN, 3 BOOT
  std::int32_t location_label_count = 0;
  // The ORG step's bookkeeping for one pass.
  std::int32_t org_delta = 0;
  // Jumps: a placeholder emitted for a far conditional jump to a not yet
  // placed label (labels_placed()) forces one more pass.
  bool placeholder_emitted = false;
  // Replay of unchanged lines (line_replay.h): a line whose inputs did not
  // change since the pass it was last assembled in gives the same effects
  // again, moved to its new offset. Off: every line is assembled in every
  // pass (the tests compare both).
  bool replay_unchanged_lines = true;
  // The pass bookkeeping: on, the pass table hands its rows and indexes over
  // to the primary table instead of being copied row by row, the line map
  // finds a line's row from the row of the line before, and a pass writes its
  // line traces over the last pass's. Off: the plain copy, search and cleared
  // traces (the tests compare both).
  bool fast_pass_bookkeeping = true;
  // The operand reading: on, the operands of the lines are read whole (every
  // token placed, operand_reader.h) in the passes until one ends, and a later
  // pass takes the line each reading wrote (read_lines) without reading it
  // again: the reading is of the line's text alone, the texts stay from pass
  // to pass, and a pass that read a token it could not place never ended.
  // Off: read in every pass (the tests compare both).
  bool read_operands_once = true;
  bool every_operand_read = false;  // a pass of this compile ended with the check on
  // The value records (OperandValue): on, an operand's value is looked up in
  // the symbol table once per line, at the line's first question, and every
  // later question of the line takes the record. Off: read again at each
  // question (the tests compare both).
  bool read_values_once = true;
  std::uint64_t value_line = 1;  // the line being assembled, as the value records know it
  // The settling of the sizes (size_model.h): on, between two passes the
  // jumps' lengths are worked out from the pass's trace and the next pass
  // starts from the table where they come to rest. Off: each pass starts
  // from the table of the pass before (the tests compare both).
  bool settle_jump_sizes = true;
  // The compile session's units (compile_session.h): on, a stage that walks
  // over all lines takes at most `lines_per_unit` of them in one unit and
  // keeps its place. Off: each stage runs whole in one unit (the tests
  // compare both).
  bool slice_stages = true;
  std::size_t lines_per_unit = 256;
  // The listing and symbol files: on, each unit of their stages writes the
  // rows it made to the file (the text is never held whole, and no step
  // writes all of it). Off: the whole text is made, then written in one step
  // (the tests compare both).
  bool write_files_in_parts = true;
  std::shared_ptr<SizeModel> size_model;
  // The jump to a label on the line being assembled, as the jump encoders
  // note it: how often a label distance was read, the label's primary row,
  // the jump's offset in its segment, and its short, near and emitted lengths.
  // A value whose size follows a difference of labels (a signed byte
  // immediate, a displacement) is noted the same way: `difference` is its
  // value, `row` its first label's row, `form` what it sizes, and the lengths
  // are those of its byte and word forms.
  enum class NoteForm : std::uint8_t {
    Jump,
    Immediate,         // a signed byte or a word
    Displacement,      // none (the value 0), a byte or a word
    DisplacementBP,    // [BP] alone: a byte or a word
  };
  struct JumpNote {
    int distances = 0;
    std::int32_t row = -1;
    std::int32_t at = 0;
    std::uint8_t short_len = 0, near_len = 0, emitted_len = 0;
    NoteForm form = NoteForm::Jump;
    LabelDifference difference;
    friend bool operator==(const JumpNote&, const JumpNote&) = default;
  };
  JumpNote jump_note;
  void note_jump_forms(std::uint8_t short_len, std::uint8_t near_len, std::uint8_t emitted_len) {
    jump_note.short_len = short_len;
    jump_note.near_len = near_len;
    jump_note.emitted_len = emitted_len;
  }
  // The one rule of a jump's reach: a label `distance` bytes from the jump's
  // first byte is reached by the short form.
  static bool short_jump_reaches(std::int32_t distance);
  // The jump on the line being assembled is kept near (it grew while the sizes settled).
  bool jump_held_near() const;
  // The immediate of a matched form whose value is the difference of labels
  // `d`, noted for the settling of the sizes: taken as a signed byte
  // (`byte`) or a word.
  void note_label_difference(const LabelDifference& d, bool byte);
  // The same for a displacement: `mod` (0 none, 1 a byte, 2 a word) as
  // address_row chose it, `bp_alone` for [BP] without registers beside it.
  void note_displacement_difference(const LabelDifference& d, int mod, bool bp_alone);
  // Whether a value whose size follows the difference of labels `d` keeps
  // its word: its line grew while the sizes settled.
  bool label_difference_held(const LabelDifference& d) const;
  // The label difference the last evaluation (evalExpr) found; none when its
  // value was no difference of labels. Read into the evaluation's record
  // (evaluation_of), which is what the steps after it take.
  LabelDifference last_difference;
  // The stray part the last evaluation (evalExpr) found (ValueEvaluation::stray_at); 0 none.
  std::uint16_t last_stray_at = 0, last_stray_length = 0;
  // What the line being assembled did to the counters: SizeModel::kMovedByOrg, kStartedSegment.
  std::uint8_t line_moves = 0;
  std::uint64_t operand_lines_read = 0;  // lines whose operands were read (the tests look)
  // The operands of an instruction line as read (operand_reader.h).
  struct ReadLine {
    std::vector<OperandRecord> operands;
  };
  std::unordered_map<std::string, ReadLine, NameHash, std::equal_to<>> read_lines;
  // Reads every operand of the instruction line `text` (its mnemonic the
  // first `mnemonic_length` characters) into its record: false, with the
  // line reported, when an operand holds a token that stands nowhere or the
  // instruction takes no such operands; else line_operands holds the
  // records. With read_operands_once, a line read in a pass that ended is
  // taken as it was read then.
  bool read_line_operands(std::string_view text, std::size_t mnemonic_length);
  // Matches the operand records of the instruction line `text` against the
  // forms of its encoding (operand_forms.h): false, with the token or the
  // operand named, when no form takes one of them.
  bool match_operand_forms(WordEncoding encoding, std::string_view text, std::size_t mnemonic_length,
                           const std::vector<Operand>& ops);
  const std::vector<Operand>* line_operands = nullptr;
  std::vector<Operand> line_operands_read;  // the operands of a line whose records were kept, or are not kept
  std::vector<Operand> operands_being_read;  // read_line_operands' room, kept from line to line
  std::size_t line_map_cursor = 0;
  std::size_t line_map_strict_size = 0;  // begin_pass: the map's size when its rows are strictly ordered, else 0
  bool line_map_strict() const { return line_map_strict_size != 0 && line_map_strict_size == line_map.size(); }
  std::shared_ptr<LineReplay> line_replay;
  // Lines replayed in the last compile (0 with the replay off).
  std::uint64_t replayed_lines() const;
  bool segment_overflow_reported = false;
  bool org_100h_seen = false;
  bool org_7C00h_seen = false;

  // State of the directive, EQU, macro and preprocessing files.
  DirectiveState directives;

  // ---- reports ----
  ReportModel report;
  void addErr(std::int32_t lLine, const std::string& message, const std::string& copy);
  void addStatus(const std::string& text);
  void clearErrorBuffer_and_Text();
  void showErrorBuffer();
  void clear_status();
  void set_current_text_fast(const std::string& text);
  void set_current_text_cool(const std::string& text);
  // Shorthand: addErr(current_line_index, message, copy).
  void err(const std::string& message, const std::string& copy = std::string());
  // Shorthand for a fatal error: err(...) and bCOMPILING = false.
  void fatal(const std::string& message, const std::string& copy = std::string());

  // ---- operands (register names, size words, symbols, addressing modes) ----
  static int get_reg8_index(std::string_view name);
  static int get_reg16_index(std::string_view name);
  static int get_segreg_index(std::string_view name);
  static bool is_address_register(std::string_view name);
  std::int16_t get_symbol_size(std::string_view text) const;
  bool is_variable_name(std::string_view text) const { return get_symbol_size(text) > 0; }
  std::int16_t get_var_offset(std::string_view name, int fallback_mode);
  std::string get_var_segment(std::string_view name) const;
  // Field 0 name, 1 offset (decimal), 2 size (decimal), 3 type, 4 segment; "" when none.
  std::string get_parameter_from_SYMBOL_TABLE(std::string_view name, int field) const;
  // An expression that names one variable and numbers only ("wv", "wv+2",
  // "[1234h]": in brackets a number alone is an address too).
  // `in_brackets`: the text stood in brackets (a memory operand's value), so a number alone is
  // an address and the tests of a bare value (a register, a leading digit) do not apply.
  bool is_simple_variable(std::string_view expression, bool in_brackets = false);
  bool test_simple_variable(std::string_view expression, bool in_brackets);  // not remembered
  bool is_variable_expression(std::string_view text, bool in_brackets = false);
  // True when a word of `expression` is a DD variable.
  bool dword_variable_in(std::string_view expression) const;

  // ---- what the encoders ask of an operand record ----
  // The value record of `x` for the line being assembled: read at the line's
  // first question (read_value), then taken as it stands.
  const OperandValue& value_of(const Operand& x);
  // True when `part` of x's record is asked for the first time in the line:
  // it is then marked as read, and the caller fills it.
  bool asked_first(const Operand& x, OperandValue::Part part);
  // Reads what `x`'s value names in the pass's table, in one walk over its words.
  void read_value(const Operand& x, OperandValue& v);
  // The parts of the record read at their first question in the line.
  // The row the whole value names (`trimmed`: blanks around it left out); -1 none.
  std::int32_t value_row(const Operand& x, bool trimmed);
  // A word of the value is a segment's name (its paragraph is relocated).
  bool value_names_segment(const Operand& x);
  // Operand i of `ops`, or an operand of kind None.
  static const Operand& operand(const std::vector<Operand>& ops, std::size_t i);
  // A direct address that names one variable and numbers only ("wv", "[wv+2]", "es:wv", "[1234h]").
  bool is_simple_variable(const Operand& op);
  // The operand's size as memory: the size written, else the size of the
  // variable it names (4 for a DD variable); 0 when neither says one.
  int memory_size(const Operand& op);
  // The size of the memory a jump or call through `op` reads: NEAR with no
  // size written reads a word (a DD variable's first word), else memory_size.
  int size_read_through(const Operand& op);
  // The row of the operand in the addressing table: 0..23 a memory operand
  // of `size` (1 or 2; 0 any size), 24..31 a register of `size`; -1 none.
  // `follows_labels` (when given) is set where the displacement is a
  // difference of labels, whose size the settling follows once a form is matched.
  int rm_row(const Operand& op, int size, bool* follows_labels = nullptr);
  // The row of a memory operand's address registers and displacement
  // (0..23); -1 when none (a word the evaluation does not know). Of two base
  // or two index registers the first stands in the address (the line names
  // them: report_mixed_address). Only answers: the settling hears of the
  // displacement from note_displacement.
  int address_row(const Operand& op, bool* follows_labels = nullptr);
  // Two base or two index registers in a memory operand ("[bx+bp]"): reported (the first stands in the address).
  void report_mixed_address(const Operand& op);
  // A memory operand of a matched form: its displacement, when its size
  // follows a difference of labels, is noted for the settling of the sizes.
  void note_displacement(const Operand& op);
  // What the value of `x` is to the forms (a variable, a value, a number
  // alone): read at the line's first question.
  const OperandValue& value_kind(const Operand& x);
  // The value is one number written alone ("21h", 'a'), no expression.
  bool number_alone(const Operand& x);
  // The one evaluation of `x`'s value in the line: read at its first
  // question, taken by every step after it. Reading it reports nothing; a
  // word it does not know is noted as an undefined name of the line.
  const ValueEvaluation& evaluation(const Operand& x);
  // The value the bytes of a matched form take: the evaluation's word; one
  // that cannot be evaluated is the line's report.
  std::int16_t take_value(const Operand& x);
  // The address of a direct operand: the variable's offset, or the value.
  std::int16_t direct_address(const Operand& op);
  // A value (no memory, no register) of the range.
  bool is_immediate_byte(const Operand& op);
  // `follows_labels` (when given) is set where the value is a difference of
  // labels, whose size the settling follows once a form is matched.
  bool is_signed_byte_immediate(const Operand& op, bool* follows_labels = nullptr);
  bool is_word_immediate(const Operand& op);
  // The operand's override byte, when it has one.
  void emit_override(const Operand& op);

  // ---- literals and expressions ----
  bool is_number(std::string_view text, int radix) { return number_kind(text, radix) != 0; }
  // How a number word is written: 0 when it is no number, 1 to 10 a decimal
  // number without its letter (the digit it ends with, plus one), kHexKind,
  // kOctalKind, kBinaryKind or kDecimalKind for its radix, by letter or by
  // the .RADIX in force, kCharConstKind for a character constant read as a
  // value, kLocationKind for "$".
  static constexpr std::int32_t kHexKind = 11, kOctalKind = 12, kBinaryKind = 13, kDecimalKind = 14,
                                kCharConstKind = 15, kLocationKind = 16;
  std::int32_t number_kind(std::string_view text, int radix) const;
  static std::string make_normal_hex(std::string_view text);
  std::int16_t independent_eval(std::string_view text) const;
  // How number_value reads a number word's digits.
  enum class NumberDigits : std::uint8_t {
    AsWritten,    // as the evaluation reads it: a digit first, the radix letter or the current radix
    LetterFirst,  // as written, and a hexadecimal number may begin with its letter ("ABCDh")
    Hex,          // every character a hexadecimal digit, no radix letter ("1234" beside "5678h")
  };
  // The value of one number word, read as the evaluation reads a number
  // (a value over 31 bits held at 7FFFFFFFh); nullopt when the word is no
  // such number.
  std::optional<std::int32_t> number_value(std::string_view word, int radix, NumberDigits digits);
  bool is_immediate(std::string_view text, int mode, int radix) { return immediate_test(text, mode, radix).immediate; }
  // is_immediate's answer with what it found on the way, which the
  // evaluation of a word takes.
  ImmediateTest immediate_test(std::string_view text, int mode, int radix);
  ImmediateTest test_immediate(std::string_view text, int radix);  // immediate_test past its mode test
  std::int16_t evalExpr(std::string_view text, int mode);
  // One evaluation of `text` (evalExpr) as a record. The line's overflow is
  // left as it was; an undefined name is noted for the line.
  ValueEvaluation evaluation_of(std::string_view text);
  std::int16_t evaluate(std::string_view text, int mode);  // evalExpr, not remembered
  // Set by each evaluation: its decimal text was over the analyser's limit
  // (99 characters).
  bool analyser_text_too_long = false;
  // A word that an expression may hold besides the values: a register, a size,
  // distance or segment word, or an operator word (OFFSET, SEG, PTR, DUP).
  static bool is_expression_keyword(std::string_view word);
  // Notes `word` as an undefined name when it looks like one (a name that is
  // no keyword); the caller has found that it is no symbol or number.
  void note_undefined_name(std::string_view word);
  // Where a word that the evaluation reads whole holds a name that the
  // symbol look-ups find before a ".", "=", "#" or "!" while the word whole
  // is no symbol ("wv.", ".wv", "wv#"): the index of that character; npos
  // when the word is read the same by both. Such a word is never a value.
  std::size_t stray_split(std::string_view word) const;
  // The evaluation's word `word` (at `at` in the text evaluated) when it has
  // a stray part: the part noted for the line's end and for the evaluation's
  // record (last_stray_at), true. False for any other word.
  [[gnu::cold]] bool take_stray_word(std::string_view word, std::size_t at);
  // The line's end: each noted stray part that no report of line p names yet.
  [[gnu::cold]] void report_stray_parts(std::int32_t p);
  // The end of line p of a pass: the driver's "overflow! - cannot be
  // evaluated:" report (also for a character constant left open), then one
  // "undefined symbol:" report for each noted name that no report of the
  // line names already. Empties the notes.
  void report_unevaluated(std::int32_t p, const std::string& text);
  static bool is_quoted(std::string_view text);
  std::int16_t char_const_to_word(std::string_view text);
  // The value of a whole character constant as char_const_to_word gives it, without its report.
  static std::int16_t char_const_value(std::string_view text);
  // On, the operand value being read holds character constants that are
  // values (Operand::chars): the evaluation and the operand tests read each
  // as a number, and one left open as nothing.
  bool chars_read = false;
  // Sets chars_read for the reading of one operand's value, then restores it.
  class ReadingChars {
   public:
    ReadingChars(Assembler& a, bool chars) : a_(a), before_(a.chars_read) { a.chars_read = chars; }
    ~ReadingChars() { a_.chars_read = before_; }
    ReadingChars(const ReadingChars&) = delete;
    ReadingChars& operator=(const ReadingChars&) = delete;

   private:
    Assembler& a_;
    bool before_;
  };
  // Whether the value being read is a text the memo cannot answer for: one with
  // character constants that are values.
  bool reads_char_consts(std::string_view text) const {
    return chars_read && text.find_first_of("'\"") != std::string_view::npos;
  }

  // ---- table-driven encoder and its families ----
  using Operands = std::vector<Operand>;
  // The form the line's operands matched (match_operand_forms): what the encoders emit.
  FormMatch matched;
  // The first whole form of the family of `e` that takes both operands, for
  // `mnemonic`; false when none does. Fills `matched`.
  // `jump`, where given, receives the reading of a jump's target made by the
  // first jump slot tried (neither a target nor a refusal where none was tried).
  bool match_pair(WordEncoding e, std::string_view mnemonic, const Operand& a, const Operand& b,
                  std::size_t from = 0, JumpRead* jump = nullptr);
  bool match_whole_form(WordEncoding e, std::string_view text, std::size_t mnemonic_length, const Operands& ops);
  // Whether an operand is what a form's slot takes; a try only answers.
  // `follows_labels`: as is_signed_byte_immediate gives it.
  bool slot_takes(Slot s, const Operand& x, bool* follows_labels = nullptr);
  // Whether the jump slot `s` of family `e` takes the target `r` read from `x`.
  static bool jump_slot_takes(Slot s, WordEncoding e, const Operand& x, const JumpRead& r);
  // The part of a word of the operand's value that no reading takes: a word
  // the evaluation reads whole ("wv.", "wv.5") but in which the symbol
  // look-ups find a name before a "." (or "=", "#", "!"): from that character
  // to the word's end. Empty when every word is read the same by both.
  std::string_view unread_part(const Operand& x);
  // The whole-form match of each family: false, reported, when no form takes the operands.
  bool match_MOV(std::string_view text, const Operand& a, const Operand& b);
  bool match_LEA(std::string_view text, const Operands& ops);
  bool match_INT(std::string_view text, const Operands& ops);
  bool match_RET(std::string_view text, const std::string& mnemonic, const Operands& ops);
  bool match_SHIFT(std::string_view text, const std::string& mnemonic, const Operands& ops);
  // An immediate that cannot be evaluated (over 16 bits, an undefined name):
  // "cannot be evaluated:", then why; the line's overflow is cleared.
  void report_unevaluated_immediate(const Operand& x);
  // The same for the immediate of the form matched, where one is; true when reported.
  bool report_matched_overflow();
  // Why `x` is no value where an instruction reads a number (RET, INT, PUSH):
  // a register, a character constant, memory, an operator with no value before it.
  void report_not_a_value(const Operand& x);
  // A jump's or a call's operand as family `e` (JMP, CALL, a conditional
  // jump or loop) reads it: a label of this or another segment, a number,
  // "seg:off", a register or memory, near or far; or why it is none the
  // family reaches. Reports nothing and raises nothing (a value that cannot
  // be evaluated is the reading's overflow); the jump slots take what it finds.
  JumpRead read_jump_target(WordEncoding e, const Operand& x);
  // The family's report of a jump or call no form took, from its reading `r`.
  void report_no_jump_form(WordEncoding e, std::string_view text, const Operand& x, const JumpRead& r);
  // What a name alone is to CALL: a procedure, a LABEL, another symbol or none.
  enum class CallName : std::uint8_t { None, Near, Far, Label, Other };
  CallName call_name(const Operand& x);
  // The bytes of the matched form of a table-driven family.
  void emit_form(const FormMatch& m);
  // What "seg NAME" stands for, as MOV loads it and the data directives store
  // it: the segment that holds NAME as its SEGMENT line wrote it, "CS" when
  // NAME stands in no segment, "" after an ENDS, NAME itself when it is a
  // segment or no symbol, "seg " + NAME when NAME is no name (a number).
  std::string seg_operand(const std::string& name) const;
  // The same as a record, as MOV takes it: NAME is no name; NAME stands in no
  // segment (CS); NAME is in the segment of `row`'s `segment` ("" after an
  // ENDS); NAME stands for itself (a segment, or no symbol).
  struct SegmentOfName {
    enum class Kind : std::uint8_t { NotAName, CodeSegment, Segment, Itself };
    Kind kind = Kind::Itself;
    std::int32_t row = -1;  // Segment: the row of NAME
  };
  SegmentOfName segment_of_name(std::string_view name) const;
  // The operands of a form of the table: the r/m operand, the register of
  // the reg field (its code; -1 none), the register the opcode adds, the
  // immediate, and whether the immediate is a segment's paragraph (relocated).
  struct FormOperands {
    const Operand* rm = nullptr;
    int reg = -1;
    int plus = 0;
    std::int32_t immediate = 0;
    bool relocate = false;
  };
  // The bytes of row `row` of the form table; false when the r/m operand has no addressing mode.
  bool encode_by_form_table(int row, const FormOperands& f);
  void report_operand_mismatch(const Operand& a, const Operand& b);
  // XCHG's: the mismatch, or the value it does not take.
  void report_xchg_mismatch(const Operand& a, const Operand& b);
  // IN's and OUT's explanation of operands no form of theirs takes.
  void report_in_out(WordEncoding e, std::string_view line, const Operand& a, const Operand& b);
  // The operand whose character constants are values, as the encoders and
  // the explanations of a refused operand read it (Operand::chars): a
  // constant that is no byte or word is reported here, and one left open is
  // cut off the value (the line cannot be evaluated as written).
  Operand with_chars_read(const Operand& op);
  // The same into `out` (its room kept).
  void read_chars_into(Operand& out, const Operand& op);
  // The r/m rule: ModR/M byte and displacement of `op` with reg-field `column`.
  // False (nothing appended, error reported) when the operand has no addressing mode.
  bool encode_rm(int column, const Operand& op, std::vector<std::uint8_t>& out);

  bool compile_NO_OPERANDS(const std::string& line);

  // The jumps' encoders: the matched target, short or near by its distance.
  void compile_JCC_LOOP(const std::string& line);
  static std::uint8_t get_JCC_opcode(std::string_view mnemonic);
  // The form table's row of the matched form, and the ModR/M column of its "/n".
  const InstructionForm& matched_row() const;
  int matched_column() const;
  // JMP's opcode of the form of slot `s` (short or near), from the form table.
  static std::uint8_t jmp_opcode(Slot s);
  static std::uint8_t get_inverse_JCC(std::uint8_t opcode);
  void compile_JMP(const std::string& line);
  // A distance word written chooses JMP's form: SHORT the short one, NEAR the
  // near one; with none (or FAR before a target of this segment), the reach chooses.
  static bool jump_size_written(const Operand& x);
  // The distance from the first byte of a jump to the label `x` names, as
  // label_distance reads it after the override written on the label: for the
  // match's choice of form (reads and notes nothing).
  std::int32_t jump_distance(const Operand& x);
  void compile_CALL(const std::string& line);
  // A jump or call whose label stands in another segment, where no
  // displacement reaches: reported.
  void report_other_segment(const std::string& line);
  // The far target that `x` names: its label's offset and its segment's
  // paragraph, into `r`. False when no segment holds the label.
  bool read_far_label(const Operand& x, JumpRead& r);
  // The far jump or call `opcode` to the matched far target; a label's segment is relocated.
  void emit_far(std::uint8_t opcode);
  // The jump or call through the register or memory `x` (FF /column), its override first.
  void emit_indirect(const Operand& x, int column);
  // The address "seg:off" written in numbers, as a far jump (`call` false)
  // or call reads it, into `r`; false when they are no numbers. Its two
  // parts are where the reading of `x` found them (Operand::far_segment_at,
  // far_offset_at), read once for the line into its record; a part over
  // 16 bits is `r`'s overflow.
  bool read_far_address(const Operand& x, bool call, JumpRead& r);
  // The far address "seg:off" as its two numbers, read once for the line
  // into the operand's record by read_far_address.
  std::optional<OperandValue::FarAddress> far_address_of(const Operand& x, bool call);
  // The value of a jump's target from the line's evaluation; one that cannot
  // be evaluated is `r`'s overflow, which the match reports.
  std::int16_t target_value(const Operand& x, JumpRead& r);
  // A jump to a label through an address register ("jmp L[si]"), and its report.
  static bool register_on_label(const Operand& x);
  void report_register_on_label(const Operand& x);
  // A jump's operand that names a code label (written bare, in brackets or
  // with an override): the jump's target, never memory to read it from.
  bool names_label(const Operand& x);

  // ---- prefixes ----
  bool emit_REP_prefix(std::string_view word);
  // The override byte of a line that starts with a segment register and a
  // colon ("es: movsb", "es:"): emitted, and the text after the colon is
  // what is left of the line. False when the line starts otherwise.
  bool cut_line_override(std::string& text);

  // ---- the passes ----
  // The line dispatch of one preprocessed line (the text may be rewritten:
  // labels and prefixes cut). The compile session and the tests both call it.
  LineOutcome dispatch_line(std::string& text);
  // A pass in steps, so that a compile can be resumed between two lines:
  // begin_pass, then run_pass_line until it gives something else than Line,
  // then end_pass after a finished pass. `report_line` shows the line in the
  // current-text box and gives the listener its safe point.
  void begin_pass();
  PassStep run_pass_line(bool report_line);
  // True when the tables agree and the passes end; otherwise the pass table
  // becomes the primary one and the next pass is prepared.
  // `passes_left`: how many more passes the compile may run.
  bool end_pass(int passes_left = 49);
  // The same in parts: true when the pass settled; else the sizes are
  // settled (size_model.h, SizeSettling) and then the pass table becomes the
  // primary one.
  bool end_pass_settled();
  void end_pass_table_change();
  // One pass over lst_Precompiled. False when the passes must end now
  // (error 71, no size, or bCOMPILING cleared).
  bool run_pass();
  // Passes 1..max_passes until the symbol tables agree; gives the number of
  // passes run, or -1 when the compile was stopped (bCOMPILING cleared).
  // Passes that never settle are reported as an error.
  int run_passes(int max_passes = 50);
  // The first fill of the primary table from lst_Precompiled; false after a
  // duplicate declaration.
  bool build_primary_SymbolTable();
  // The same in units (work_units.h): begin, then fill until Done; `ok` is
  // the result once Done.
  void begin_primary_symbols();
  Walk fill_primary_symbols(std::size_t& budget, bool& ok);
  // The error of passes that never settled.
  void report_unsettled(int passes);
  // Headless: preprocessed lines in, passes run (for tests and tools).
  int assemble_lines(const std::vector<std::string>& lines, int max_passes = 50);
  // Bytes 0 .. output_count() - 1.
  std::vector<std::uint8_t> output() const;

 private:
  std::int32_t location_counter_ = 0;
  std::int32_t segment_start_ = 0;
  std::int32_t output_byte_count_ = 0;
  bool symbols_placed_ = false;
  mutable std::uint64_t location_reads_ = 0;  // reads of the location counter as a value
  friend class LineRecorder;
  friend bool replay_line(Assembler&, std::int32_t, LineOutcome&, std::string_view&);

 public:

  // ---- Directives (their own files; see directive_state.h) ----
  bool is_LABEL_definition(const std::string& text);
  void define_LABEL(const std::string& text);
  bool has_SEGMENT_PREFIX(const std::string& text);
  bool is_PROC_line(const std::string& text);
  void define_PROC(const std::string& text);
  bool is_ENDP_line(const std::string& text);
  void close_PROC(const std::string& text);
  void define_SEGMENT(const std::string& text);
  bool is_ENDS_line(const std::string& text);
  void close_SEGMENT(const std::string& text);
  void process_DB(const std::string& text);
  void process_DW(const std::string& text);
  void process_DD(const std::string& text);
  std::string check_long_dup_expand_if_any(const std::string& text);
};

}  // namespace zx
