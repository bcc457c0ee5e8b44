#pragma once
// One compile request of the editor: the editor text through every stage of
// the assembler (backup, line splitting, INCLUDE and simplified directives,
// the EQU table, the line preprocessor and the macro sweeps, the first symbol
// fill, up to 50 passes), then the finish (the "Assembled in" status line),
// the choice of the output type with its Yes/No questions, the writer, the
// listing and symbol files, and the hand-over to the emulator.
//
// The session never waits and never lets window events run: it advances in
// slices. A window drives it from a timer,
//
//   CompileSession s(assembler, folder, request, hooks);
//   on every tick:  if (s.run_for(20ms) != CompileSession::Result::Running) stop the timer;
//
// and shows what the assembler reports through its ReportListener (status
// lines, errors, the current line, the pass label, the progress).
//
// A slice is made of units. A unit is one line of a pass; or at most
// Assembler::lines_per_unit lines of a stage that walks over the lines (the
// splitting, INCLUDE, the EQU table, the preprocessor, each macro sweep, the
// first symbol fill, the listing and the symbol file, each keeping its place
// in its own record; work_units.h), or as many lines, rows or records of the
// compile before, or rows of the table the last pass replaced, taken apart;
// or one round of the settling of the jumps' sizes at the end of a pass; or
// one of the steps between them (the start of a pass, the choice of the
// output, the writer, the writing of each file, the hand-over). Of these only
// a round of the settling and the start of a pass (a few numbers per line
// laid out or reset) and the writing of a file grow with the program.
// Between two slices nothing of the compile is half done in a way the window
// can see: a stage takes its lines in order and what the window shows of it
// (errors, status lines, the pass label) stands as a whole stage would leave
// it at that line. cancel() (the status window's Close) stops the request at
// the next unit; tests and the benchmark call run_to_end(). With
// Assembler::slice_stages off, every stage runs whole in one unit (the tests
// compare both).
//
// The questions of the output step go through the Prompter (default answer
// No); showing and loading the emulator go through CompileHandOver.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "assembler/listing.h"
#include "assembler/preprocess.h"
#include "assembler/size_model.h"
#include "assembler/source_split.h"
#include "assembler/symbol_file.h"
#include "assembler/work_units.h"
#include "foundation/program_folder.h"
#include "platform/file_save.h"

namespace zx {

class Prompter;

// What the driver asks of the windows around it. Every call returns at once.
class CompileHandOver {
 public:
  virtual ~CompileHandOver() = default;
  // The status window frmInfo: shown modeless at the start of a request that
  // has text, hidden when the emulator takes over.
  virtual void show_status_window() {}
  virtual void hide_status_window() {}
  // DoShowMe of the emulator window. For an empty editor text the emulator is
  // shown instead of a compile; `clear_terminated` then asks the emulator to
  // clear bTERMINATED first.
  virtual void show_emulator(bool /*clear_terminated*/) {}
  // loadFILEtoEMULATE(path, true, show) of the emulator.
  virtual void load_into_emulator(const std::string& /*path*/, bool /*show*/) {}
  // The status window's entries "run" and "debug.exe" (for the built file in
  // external_run_file()).
  virtual void external_entries(bool /*enabled*/) {}
  // A message to the user; by default through mbox (owner: the editor window).
  virtual void message(const std::string& text);
};

// Seconds on a clock that never goes back; the default is the steady clock.
using CompileClock = std::function<double()>;
double monotonic_seconds();

// Seconds since `start`, cut to whole milliseconds; never negative.
double get_spent_time(double start, double now);
// The shortest decimal text of the 32-bit float (0.047, 1.5, 2).
std::string seconds_text(double seconds);

struct CompileRequest {
  std::string text;                    // the editor text, bytes as they stand
  bool bLOAD = false;                  // load the written file into the emulator
  bool bSHOW = false;                  // show the emulator window
  std::filesystem::path source_file;   // sOpenedFile; empty for a new text
};

struct CompileHooks {
  ReportListener* listener = nullptr;   // installed on the assembler when given
  Prompter* prompter = nullptr;         // nullptr: the installed prompter
  CompileHandOver* hand_over = nullptr; // nullptr: nothing is shown or loaded
  CompileClock clock;                   // empty: monotonic_seconds
};

// Writes the editor text to the program folder's backup file (through a
// temporary file renamed over it). False when it could not be written.
bool anti_crash_save(const ProgramFolder& folder, std::string_view text);

class CompileSession {
 public:
  enum class Result : std::uint8_t {
    Running,   // more to do: call run_slice again
    Finished,  // the request ran to its end (with or without a written file)
    Aborted,   // stopped: cancel, an error of the preparation, a fatal error
  };

  static constexpr int kMaxPasses = 50;

  CompileSession(Assembler& a, const ProgramFolder& folder, CompileRequest request, CompileHooks hooks = {});
  CompileSession(const CompileSession&) = delete;
  CompileSession& operator=(const CompileSession&) = delete;

  enum class Stage : std::uint8_t {
    Start, Leftovers, Split, Include, Equ, Precompile, MacroSweep, PrimarySymbols, PassStart, PassLines, PassEnd,
    PassTable, Finish, Output, Write, Listing, ListingFile, SymbolFile, SymbolFileWrite, HandOver, Done,
  };

  // Advances the request by `budget` units of work and returns.
  Result run_slice(int budget);
  // Advances for about `time` on the session's clock: unit after unit, at
  // least one, until the time is over (read after each unit, or after a run
  // of units that are short against the slice: at most 64 units past it).
  Result run_for(std::chrono::microseconds time);
  // Runs the request to its end.
  Result run_to_end();
  // Stops the request at the next line (bCOMPILING cleared).
  void cancel();

  Result result() const { return result_; }
  bool running() const { return result_ == Result::Running; }

  // After the passes: the number of passes run (0 before).
  int passes() const { return pass_; }
  // The written output file, "" when none was written.
  const std::string& output_file() const { return a_.sOUTPUT_FILE; }
  // The built file offered to the status window's "run" and "debug.exe".
  const std::string& external_run_file() const { return external_run_file_; }
  // The load flag as the request ends (cleared when nothing was written).
  bool load_requested() const { return bLOAD_; }
  // The request's line count of the preprocessed lines (for progress texts).
  std::int32_t line_count() const { return static_cast<std::int32_t>(a_.lst_Precompiled.size()); }

  // The stage the next unit works on.
  Stage stage() const { return stage_; }
  // Units run so far, and the most lines one of them took of a stage that
  // walks over the lines.
  std::size_t units() const { return units_; }
  std::size_t most_lines_in_a_unit() const { return most_unit_lines_; }

 private:
  // One unit with its failures caught and its lines counted; false when the
  // request ended.
  bool unit();
  // One unit of work; false when the request ended.
  bool step();
  // The lines a unit may take of a stage.
  std::size_t unit_budget() const;
  // Counts the lines a stage's walk took; true when the stage is complete.
  // (`budget_left` is read after the walk that takes from it.)
  bool walked(Walk w, const std::size_t& budget_left);
  void start();
  void abort();
  void fail(const std::string& what);
  void finish_passes();
  // The output type and its questions; then the writer; then the hand-over.
  void output_step();
  void write_step();
  void hand_over_step();
  void end_request();
  bool ask(const std::string& question, const std::string& title);
  void report_progress();
  double now() const;

  Assembler& a_;
  const ProgramFolder& folder_;
  CompileRequest request_;
  CompileHooks hooks_;
  CompileHandOver default_hand_over_;
  CompileHandOver& hand_over_;

  Stage stage_ = Stage::Start;
  Result result_ = Result::Running;
  bool bLOAD_ = false;
  bool bSHOW_ = false;
  int pass_ = 0;
  int sweeps_ = 0;
  bool settled_ = false;
  bool ended_early_ = false;  // error 71 / no size ended the passes
  double start_time_ = 0;
  std::string external_run_file_;
  int output_index_ = 0;
  Stage after_pass_table_ = Stage::PassStart;
  // The records of the stages that walk over the lines, while they run.
  std::optional<SourceSplitter> split_;
  std::optional<IncludeExpander> include_;
  std::optional<EquTableBuilder> equ_;
  std::optional<Precompiler> precompile_;
  std::optional<MacroSweep> sweep_;
  std::optional<SizeSettling> settling_;
  enum class SymbolsPhase : std::uint8_t { Begin, Fill, Records };
  SymbolsPhase symbols_phase_ = SymbolsPhase::Begin;
  std::optional<ListingText> listing_;
  std::optional<SymbolFileText> symbols_;
  // The listing and symbol files, written a unit's rows at a time
  // (Assembler::write_files_in_parts).
  std::optional<host::FileInParts> listing_file_;
  std::optional<host::FileInParts> symbol_file_;
  std::size_t units_ = 0;
  std::size_t unit_lines_ = 0;
  std::size_t most_unit_lines_ = 0;
};

}  // namespace zx
