#pragma once
// The settling of the sizes between two passes. Every pass is an ordinary
// pass over the primary table; what changes is the table the next pass
// starts from. A pass leaves a trace of where each line stood and how long
// it was, and of every jump to a label whose length follows its distance,
// and of every value whose size follows a difference of labels, however it
// is written ("add bx, (A - B) * 2": a signed byte or a word; "[bx + A - B]":
// no displacement, a byte or a word), which is settled as a jump is (its
// "short" form the byte, its "near" form the word). From that trace the
// jumps' lengths are worked out on numbers alone, without assembling a line:
//   - first as the passes would choose them, pass after pass, each from the
//     table of the one before (the other lines keep their sizes), until the
//     table holds still: the next pass then starts from the table where the
//     passes would have come to rest, and confirms it;
//   - when they would not come to rest within the passes left, every jump
//     starts short and only grows (a jump that grew stays near, and the
//     passes keep it near), which always comes to rest: every short jump
//     reaches its label and every near one does anyway.
// The passes still end only when a pass finds the table it started from, so
// the program written is one the passes themselves assembled.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/work_units.h"

namespace zx {

class Assembler;

// A LabelDifference as a line's trace keeps it: plain numbers, its formula
// (when it has one) in SizeModel::formulas.
struct TracedDifference {
  std::uint8_t count = 0;
  std::array<std::int32_t, LabelDifference::kMaxLabels> row{};
  std::array<std::int32_t, LabelDifference::kMaxLabels> multiple{};
  std::int32_t constant = 0;
  std::int32_t formula = -1;  // its index in SizeModel::formulas; -1: none
};

// One line of the pass that ran last.
struct LineTrace {
  std::int32_t loc_before = 0, seg_before = 0;  // location counter and segment start before it
  std::int32_t loc_after = 0, seg_after = 0;    // and after it
  std::uint8_t moves = 0;                       // kMovedByOrg, kStartedSegment
  // A jump to a label whose length follows the distance; row -1 when none.
  std::int32_t jump_row = -1;  // the label's row in the pass table
  std::int32_t jump_at = 0;    // the jump's offset in its segment, from the line's
  std::uint8_t short_len = 0, near_len = 0, emitted_len = 0;
  // A value whose size follows a difference of labels in place of a jump
  // (jump_row its first label): what it sizes, and the difference with the
  // labels as rows of the pass table.
  std::uint8_t form = 0;  // Assembler::NoteForm
  // Its index in SizeModel::differences; -1: none. Kept beside the traces,
  // which stay small: a pass writes one for every line, few with a difference.
  std::int32_t difference = -1;
  std::int32_t rows_begin = 0, rows_end = 0;  // the pass rows the line defined
};

// A row of the pass table: the line that defined it and its offset from
// that line's start (a segment's row holds its paragraph instead).
struct RowTrace {
  std::int32_t line = -1;
  std::int32_t delta = 0;
  bool segment = false;
};

struct SizeModel {
  static constexpr std::uint8_t kMovedByOrg = 1;
  static constexpr std::uint8_t kStartedSegment = 2;

  std::vector<LineTrace> lines;
  std::vector<RowTrace> rows;
  std::vector<std::int32_t> sizes_before;  // each line's size in the pass before the last
  std::vector<std::uint8_t> held_near;     // per line: a jump kept near
  std::vector<TracedDifference> differences;                  // of this pass's lines
  std::vector<std::shared_ptr<const LabelFormula>> formulas;  // of the lines' differences
  bool holding = false;                    // the jumps only grow from now on
  int passes = 0;                          // passes traced in this compile
  std::int32_t changed_line = -1;          // the first line whose size the last pass changed
};

// The pass loop's side (pass_loop.cpp): the compile's start, a line's trace,
// and the end of a pass that did not settle.
void size_model_start(Assembler& a);
// The lines' traces laid out before the first pass, in units (work_units.h),
// so that the first pass's start finds them and lays out none itself.
Walk size_model_lay_out(Assembler& a, std::size_t& budget);
void size_model_begin_pass(Assembler& a);
void size_model_trace_line(Assembler& a, std::int32_t p, const LineTrace& t);
// The difference `d` as the trace of a line of this pass keeps it: its
// index in SizeModel::differences, -1 when `d` names no label.
std::int32_t size_model_trace_difference(Assembler& a, const LabelDifference& d);
// Before the pass table becomes the primary one: notes the line whose size
// changed and, with the switch on, moves the rows to where the jumps come to
// rest (`max_passes`: the passes the compile may still run).
void size_model_end_pass(Assembler& a, int passes_left);

// The same in units (work_units.h): begin, then advance until Done. The
// walks over the lines' traces take lines of the budget; a round of the
// lay-out (the lines' numbers laid out once, no text) is one call of its own.
class SizeSettling {
 public:
  void begin(Assembler& a, int passes_left);
  Walk advance(Assembler& a, std::size_t& budget);

 private:
  enum class Phase : std::uint8_t { Scan, Rows, AsPasses, GrowFirst, Grow, Finish, Done };
  // The walks of Scan and Rows.
  Walk scan(Assembler& a, std::size_t& budget);
  Phase phase_ = Phase::Done;
  int passes_left_ = 0;
  int round_ = 0;
  std::size_t p_ = 0;  // the line of a walk
  bool only_jumps_changed_ = false;
  bool any_jump_ = false;
  std::vector<std::int32_t> offsets_;  // the rows' offsets to settle
  std::vector<std::int32_t> rest_;     // as the passes would move them
  std::vector<std::int32_t> before_;
  std::vector<std::int32_t> starts_, starts_before_;
  std::vector<std::uint8_t> length_;
};
// Whether the jump of line p is kept near.
bool size_model_holds_near(const Assembler& a, std::int32_t p);

}  // namespace zx
