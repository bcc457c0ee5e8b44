// The compile request in slices: preparation stages, the passes line by line,
// the finish and the output step.
#include "assembler/compile_session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "assembler/binf_directives.h"
#include "assembler/equ.h"
#include "assembler/leftovers.h"
#include "assembler/line_replay.h"
#include "assembler/listing.h"
#include "assembler/preprocess.h"
#include "assembler/size_model.h"
#include "assembler/source_split.h"
#include "assembler/symbol_file.h"
#include "assembler/text_util.h"
#include "assembler/writers.h"
#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/paths.h"

namespace zx {

using namespace asmtext;

// ---- small routines ----------------------------------------------------------------------------

void CompileHandOver::message(const std::string& text) { mbox(text, MessageOwner::none()); }

// Seconds since the steady clock's epoch; the epoch is unspecified, so only the difference of two
// readings, as in get_spent_time, means anything.
double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double get_spent_time(double start, double now) {
  // A negative or NaN difference both fail the test below, since every comparison with NaN is
  // false.
  double d = now - start;
  if (!(d > 0)) return 0;  // a clock that went back, or NaN
  // Cut to milliseconds; the small allowance keeps a difference such as
  // 100.047 - 100 (0.04699999...) at 47 ms.
  const double whole = std::floor(d);
  // The fraction is truncated, never rounded: d = 2.3456 gives whole 2, then floor(345.6 +
  // 0.000001) = 345, so the result is 2.345.
  return whole + std::floor((d - whole) * 1000.0 + 1e-6) / 1000.0;
}

std::string seconds_text(double seconds) {
  char buf[64];
  // Fixed format without a precision gives the shortest digits that read back as the same float,
  // with no exponent; the narrowing to float decides which digits those are.
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(seconds), std::chars_format::fixed);
  // Any conversion error yields "0" instead of a partial text.
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

bool anti_crash_save(const ProgramFolder& folder, std::string_view text) {
  std::string error;
  // Only the success flag is returned; the error text the writer fills is dropped here.
  return write_file_replacing(folder.backup_file(), text, error);
}

// ---- the session -------------------------------------------------------------------------------

CompileSession::CompileSession(Assembler& a, const ProgramFolder& folder, CompileRequest request, CompileHooks hooks)
    : a_(a),
      folder_(folder),
      request_(std::move(request)),
      hooks_(std::move(hooks)),
      hand_over_(hooks_.hand_over ? *hooks_.hand_over : default_hand_over_),
      bLOAD_(request_.bLOAD),
      bSHOW_(request_.bSHOW) {
  // default_hand_over_ is declared before hand_over_, so the reference binds to a member already
  // built; the session cannot be copied, which keeps that reference pointing into itself. The
  // hooks' listener replaces the assembler's only when one is given.
  if (hooks_.listener) a_.report.listener = hooks_.listener;
}

// A hook clock replaces the steady clock both for run_for's slice timing and for the pass time in
// the "Assembled in" status line.
double CompileSession::now() const { return hooks_.clock ? hooks_.clock() : monotonic_seconds(); }

bool CompileSession::unit() {
  // unit_lines_ counts only this unit; a stage that makes no walk leaves it at zero.
  unit_lines_ = 0;
  bool more = false;
  try {
    more = step();
  } catch (const std::exception& e) {
    // Any exception thrown by a stage becomes an error line and abort(), so the request ends
    // Aborted instead of the throw reaching the caller.
    fail(e.what());
  } catch (...) {
    fail("");
  }
  // A unit is counted even when it failed or ended the request.
  ++units_;
  if (unit_lines_ > most_unit_lines_) most_unit_lines_ = unit_lines_;
  return more && result_ == Result::Running;
}

CompileSession::Result CompileSession::run_slice(int budget) {
  if (result_ != Result::Running) return result_;
  // A budget below one is raised to one, so every call on a running session makes at least one
  // unit of progress.
  if (budget < 1) budget = 1;
  // The loop has no body: unit() does the work and stops it early once the request ends or a stage
  // reports nothing more.
  for (int i = 0; i < budget && unit(); ++i) {
  }
  if (result_ == Result::Running) report_progress();
  return result_;
}

CompileSession::Result CompileSession::run_for(std::chrono::microseconds time) {
  if (result_ != Result::Running) return result_;
  // Every unit is short. The clock is read after each one while units take
  // a noticeable part of the slice; while a run of units takes less than a
  // 64th of it, the next run between two readings is twice as long (up to 64
  // units), and a longer one halves it: a slice ends within a few such short
  // units of its time, and a stage of one-line units reads the clock seldom.
  const double slice = std::chrono::duration<double>(time).count();
  double last = now();
  const double until = last + slice;
  // Example: a 20 ms slice of 0.01 ms units reads the clock after runs of 1, 2, 4, 8, 16, 32
  // units; 32 units take 0.32 ms, and 0.32 × 64 is not below 20, so the stride then swings between
  // 16 and 32.
  std::size_t stride = 1, since = 0;
  // The first unit always runs before any clock reading, so even a zero time makes progress.
  while (unit()) {
    if (++since < stride) continue;
    since = 0;
    const double t = now();
    // Written as a negated less-than so a NaN reading also ends the slice.
    if (!(t < until)) break;
    if ((t - last) * 64 < slice)
      stride = std::min<std::size_t>(stride * 2, 64);
    else
      stride = std::max<std::size_t>(stride / 2, 1);
    last = t;
  }
  if (result_ == Result::Running) report_progress();
  return result_;
}

std::size_t CompileSession::unit_budget() const {
  // With stage slicing off a stage gets kAllLines and walks to its end in one unit; a zero or
  // negative lines_per_unit is taken as one line.
  if (!a_.slice_stages) return kAllLines;
  return a_.lines_per_unit > 0 ? a_.lines_per_unit : 1;
}

bool CompileSession::walked(Walk w, const std::size_t& budget_left) {
  // A unit takes from one budget, whatever the walks it makes.
  unit_lines_ = unit_budget() - budget_left;
  return w == Walk::Done;
}

CompileSession::Result CompileSession::run_to_end() {
  // Each slice allows 2^20 units; between slices report_progress updates the current line and the
  // progress bar.
  while (run_slice(1 << 20) == Result::Running) {
  }
  return result_;
}

// Nothing stops here: each stage that tests bCOMPILING turns the cleared flag into abort() at its
// next unit.
void CompileSession::cancel() { a_.bCOMPILING = false; }

void CompileSession::report_progress() {
  ReportListener* l = a_.report.listener;
  if (!l || stage_ != Stage::PassLines) return;
  const std::int32_t n = line_count();
  const std::int32_t p = a_.current_line_index;
  // The index test keeps the text lookup inside lst_Precompiled when the pass has run past the
  // last line.
  if (p < n) a_.set_current_text_fast("(" + std::to_string(p + 1) + ") " + a_.lst_Precompiled[static_cast<std::size_t>(p)]);
  // Example: index 250 of 1000 preprocessed lines shows "(251) " with that line's text and a
  // progress of 0.25; with no lines the bar shows 1.
  l->progress(n > 0 ? static_cast<float>(p) / static_cast<float>(n) : 1.0f, false);
  l->safe_point();
}

void CompileSession::abort() {
  // stop_precompile_animation(true)
  if (a_.report.listener) {
    a_.report.listener->animation(false);
    a_.report.listener->pass_label("");
  }
  a_.set_current_text_cool(cMT("there are errors."));
  a_.showErrorBuffer();
  a_.bCOMPILING = false;
  if (a_.report.listener) a_.report.listener->progress(0, true);
  a_.current_radix = 0;
  stage_ = Stage::Done;
  result_ = Result::Aborted;
}

void CompileSession::fail(const std::string& what) {
  std::string text;
  // Only ASCII capitals are lowered, byte by byte, so the search below matches a message such as
  // "File Not Found: x" in any letter case.
  for (char c : what) text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // An empty message, as from a throw that is not a std::exception, or any file-not-found message
  // becomes the access-denied text; all others get the assembler-error prefix.
  if (text.empty() || text.find("file not found") != std::string::npos)
    text = cMT("access denied.");
  else
    text = cMT("assembler error: ") + text;
  // A throw while recording the error is swallowed so that abort() still runs and the session
  // never stays Running.
  try {
    a_.addErr(-1, text, "");
  } catch (...) {
  }
  abort();
}

bool CompileSession::step() {
  // The budget is fresh for each unit; the walks of the current stage take their lines from it.
  std::size_t budget = unit_budget();
  switch (stage_) {
    case Stage::Start:
      start();
      // start() may end the request at once for an empty text, so the answer follows result_.
      return result_ == Result::Running;
    case Stage::Leftovers:
      // No leftovers of an earlier compile means nothing to take apart; either way the stage moves
      // on and returns true, so Split starts with the next unit's full budget.
      if (!a_.leftovers || walked(a_.leftovers->take_apart(budget), budget)) {
        a_.leftovers.reset();
        stage_ = Stage::Split;
      }
      return true;
    case Stage::Split:
      // Each walking stage builds its record on its first unit and resets it when done, so the
      // record lives only while the stage runs.
      if (!split_) split_.emplace(request_.text);
      if (walked(split_->advance(a_, budget), budget)) {
        split_.reset();
        stage_ = Stage::Include;
      }
      return true;
    case Stage::Include:
      if (!include_) {
        // The cancel flag is tested once, before the first INCLUDE unit; later units of the stage
        // go on without it.
        if (!a_.bCOMPILING) {
          abort();
          return false;
        }
        include_.emplace(IncludeFolders{request_.source_file, folder_.inc_dir()});
      }
      if (!walked(include_->advance(a_, budget), budget)) return true;
      // ok() is read only after the walk is complete; a failed expansion aborts before the EQU
      // stage.
      if (!include_->ok()) {
        include_.reset();
        abort();
        return false;
      }
      include_.reset();
      stage_ = Stage::Equ;
      return true;
    case Stage::Equ:
      // The stage has no stop of its own: a cancel ends it at the next unit.
      if (!a_.bCOMPILING) {
        abort();
        return false;
      }
      if (!equ_) equ_.emplace();
      if (walked(equ_->advance(a_, a_.location_label_count, budget), budget)) {
        equ_.reset();
        stage_ = Stage::Precompile;
      }
      return true;
    case Stage::Precompile:
      if (!precompile_) {
        // The expansion flag starts cleared here and again at every sweep's start, so after a
        // sweep it tells only whether that sweep expanded something.
        a_.bMACROS_EXPANDED = false;
        precompile_.emplace();
      }
      if (walked(precompile_->advance(a_, budget), budget)) {
        precompile_.reset();
        sweeps_ = 0;
        // current_line_index starts at zero for the sweeps; the recursion error below reports it.
        a_.current_line_index = 0;
        stage_ = Stage::MacroSweep;
      }
      return true;
    case Stage::MacroSweep: {
      // At least one sweep, then more while the last one expanded a call.
      if (!sweep_) {
        if (!a_.bCOMPILING) {
          abort();
          return false;
        }
        a_.bMACROS_EXPANDED = false;
        sweep_.emplace();
      }
      if (!walked(sweep_->advance(a_, budget), budget)) return true;
      const bool ok = sweep_->ok();
      sweep_.reset();
      if (!ok) {
        abort();
        return false;
      }
      ++sweeps_;
      // sweeps_ counts completed sweeps and is tested before the expansion flag: with
      // kMaxMacroSweeps = N, the (N + 1)th completed sweep always reports the error and aborts.
      if (sweeps_ > kMaxMacroSweeps) {
        a_.addErr(a_.current_line_index,
                  cMT("recursive MACRO definition is over ") + std::to_string(kMaxMacroSweeps), "");
        abort();
        return false;
      }
      if (!a_.bMACROS_EXPANDED) stage_ = Stage::PrimarySymbols;
      return true;
    }
    case Stage::PrimarySymbols: {
      // Checked before every unit: a cancel ends the stage at the next one.
      if (!a_.bCOMPILING) {
        abort();
        return false;
      }
      // The phase record makes the one-off setup and the fill run once each although the stage is
      // re-entered on every unit.
      if (symbols_phase_ == SymbolsPhase::Begin) {
        symbols_phase_ = SymbolsPhase::Fill;
        // The passes read the preprocessed lines alone: the source's lines go.
        std::vector<std::string>().swap(a_.lst_Source);
        a_.begin_primary_symbols();
      }
      if (symbols_phase_ == SymbolsPhase::Fill) {
        bool ok = false;
        // ok is meaningful only once the fill walk is Done; until then the stage returns and comes
        // back on the next unit.
        if (!walked(a_.fill_primary_symbols(budget, ok), budget)) return true;
        if (!ok) {
          abort();
          return false;
        }
        symbols_phase_ = SymbolsPhase::Records;
      }
      // Both walks are called on every later unit of the Records phase until Done: the size layout
      // is reached only after the replay reports Done, and both take lines from the same unit
      // budget.
      if (!walked(replay_records(a_, budget), budget)) return true;
      if (!walked(size_model_lay_out(a_, budget), budget)) return true;
      a_.reset_structure_state();
      a_.showErrorBuffer();
      // Any error collected by the preparation stops the request here, before a single pass.
      if (!a_.report.lstErr.empty()) {
        abort();
        return false;
      }
      // The pass timer starts only now, so "Time spent" covers the passes and not the preparation
      // stages.
      start_time_ = now();
      a_.clear_pass_symbols();
      a_.lst_Segment_Sizes.clear();
      if (a_.report.listener) {  // stop_precompile_animation(false)
        a_.report.listener->animation(false);
        a_.report.listener->pass_label("");
      }
      pass_ = 0;
      stage_ = Stage::PassStart;
      return true;
    }
    case Stage::PassStart:
      // pass_ counts from one; the pass label and the kMaxPasses limit use the same count.
      ++pass_;
      a_.current_radix = 0;
      if (a_.report.listener) a_.report.listener->pass_label("pass # " + std::to_string(pass_));
      a_.begin_pass();
      if (!a_.bCOMPILING) {
        abort();
        return false;
      }
      if (a_.report.listener) a_.report.listener->progress(0, true);
      stage_ = Stage::PassLines;
      return true;
    case Stage::PassLines:
      // A pass always takes one line per unit, whatever lines_per_unit says; Stopped aborts the
      // request.
      switch (a_.run_pass_line(false)) {
        case PassStep::Line:
          return true;
        case PassStep::PassDone:
          stage_ = Stage::PassEnd;
          return true;
        case PassStep::EndPasses:
          stage_ = Stage::Finish;
          return true;
        case PassStep::Stopped:
          abort();
          return false;
      }
      return true;
    case Stage::PassEnd:
      // The settling of the sizes goes round by round (once stopped, its
      // rest at once: the next unit then ends the request).
      if (!settling_) {
        // A pass whose sizes are already settled skips the settling and the pass table and goes
        // straight to Finish.
        if (a_.end_pass_settled()) {
          stage_ = Stage::Finish;
          return true;
        }
        settling_.emplace();
        // The settling is given the passes still allowed, for example 47 after pass 3 of at most
        // 50.
        settling_->begin(a_, kMaxPasses - pass_);
      }
      {
        std::size_t all = kAllLines;
        // After a cancel, use binds to a separate all-lines budget so the rest of the settling
        // runs in this unit; walked still reads the unit budget, so those lines go uncounted.
        std::size_t& use = a_.bCOMPILING ? budget : all;
        // With slicing off the loop repeats rounds within one unit until Done; with slicing on and
        // no cancel, a round not yet Done returns and the settling continues on the next unit.
        while (!walked(settling_->advance(a_, use), budget))
          if (a_.slice_stages && a_.bCOMPILING) return true;
      }
      settling_.reset();
      a_.end_pass_table_change();
      // At the pass limit the request goes on to Finish even with unsettled sizes, after the
      // report below.
      if (pass_ >= kMaxPasses) {
        // Building from symbols that still move would give wrong code.
        a_.report_unsettled(pass_);
        after_pass_table_ = Stage::Finish;
      } else {
        after_pass_table_ = Stage::PassStart;
      }
      // Either way the rows of the replaced pass table are taken apart first; after_pass_table_
      // keeps where to go next.
      stage_ = Stage::PassTable;
      return true;
    case Stage::PassTable:
      // The rows the pass table held before it became the primary one.
      if (walked(a_.pass_symbol_table.take_apart(budget), budget)) stage_ = after_pass_table_;
      return true;
    case Stage::Finish:
      // finish_passes ends the request when errors were found, so the answer follows result_.
      finish_passes();
      return result_ == Result::Running;
    case Stage::Output:
      output_step();
      return result_ == Result::Running;
    case Stage::Write:
      write_step();
      // write_step always sets the next stage, so the request goes on.
      return true;
    case Stage::Listing:
      // A listing that cannot be written never stops the compile.
      try {
        if (!listing_) {
          const std::filesystem::path path = listing_file_path(a_.sOUTPUT_FILE);
          listing_.emplace(a_, path.stem().string(), asmtext::file_stamp_now(), a_.write_files_in_parts);
          if (a_.write_files_in_parts) {
            listing_file_.emplace();
            // begin returns an error text, empty on success; when the file cannot be opened the
            // listing is skipped and the symbol file comes next.
            if (!listing_file_->begin(path.c_str()).empty()) {
              listing_.reset();
              listing_file_.reset();
              stage_ = Stage::SymbolFile;
              return true;
            }
          }
        }
        const bool done = walked(listing_->advance(a_, budget), budget);
        if (listing_file_) {
          // A failed write is kept: finish reports it.
          listing_file_->append(listing_->pending());
          listing_->drop_pending();
        }
        if (done) stage_ = Stage::ListingFile;
      } catch (...) {
        listing_.reset();
        listing_file_.reset();
        stage_ = Stage::SymbolFile;
      }
      return true;
    case Stage::ListingFile:
      try {
        const std::filesystem::path path = listing_file_path(a_.sOUTPUT_FILE);
        if (listing_file_) {
          if (listing_file_->finish().empty()) report_listing_saved(a_, path);
        } else {
          // Without parts the whole listing text is taken at the end and written in one go.
          write_listing_text(a_, path, listing_->take());
        }
      } catch (...) {
      }
      // Whatever happened to the listing, its records are released and the symbol file follows.
      listing_.reset();
      listing_file_.reset();
      stage_ = Stage::SymbolFile;
      return true;
    case Stage::SymbolFile:
      // Unlike the listing stage, this one and the next catch nothing: a throw reaches unit() and
      // aborts the request.
      if (!symbols_) {
        const std::filesystem::path path = symbol_file_path(a_.sOUTPUT_FILE);
        symbols_.emplace(a_, path.stem().string(), asmtext::file_stamp_now());
        if (a_.write_files_in_parts) {
          symbol_file_.emplace();
          // A file that cannot be opened skips the symbol file and goes to the hand-over.
          if (!symbol_file_->begin(path.c_str()).empty()) {
            symbols_.reset();
            symbol_file_.reset();
            stage_ = Stage::HandOver;
            return true;
          }
        }
      }
      {
        const bool done = walked(symbols_->advance(a_, budget), budget);
        if (symbol_file_) {
          symbol_file_->append(symbols_->pending());
          symbols_->drop_pending();
        }
        if (done) stage_ = Stage::SymbolFileWrite;
      }
      return true;
    case Stage::SymbolFileWrite: {
      const std::filesystem::path path = symbol_file_path(a_.sOUTPUT_FILE);
      if (symbol_file_) {
        if (symbol_file_->finish().empty()) report_symbol_file_saved(a_, path);
      } else {
        write_symbol_text(a_, path, symbols_->take());
      }
      symbols_.reset();
      symbol_file_.reset();
      stage_ = Stage::HandOver;
      return true;
    }
    case Stage::HandOver:
      // The hand-over is the last unit: it ends the request Finished, so false is returned.
      hand_over_step();
      return false;
    case Stage::Done:
      return false;
  }
  return false;
}

void CompileSession::start() {
  a_.sEXE_HEADER_LISTING.clear();
  // The backup is written first, even for an empty text, and its result is not checked.
  anti_crash_save(folder_, request_.text);
  // The old compile's structures are left for the Leftovers stage to take apart unit by unit.
  a_.reset_for_compile(Assembler::OldCompile::TakenApartLater);
  // An empty text never compiles: the emulator is shown or a hint is given, and the request ends
  // Finished.
  if (request_.text.empty()) {
    if (bSHOW_)
      hand_over_.show_emulator(true);
    else
      hand_over_.message(cMT("no code to assemble.... :( ") + "\r\n" + cMT("type something like: HLT  ; at least...  "));
    stage_ = Stage::Done;
    result_ = Result::Finished;
    return;
  }
  external_run_file_.clear();
  hand_over_.external_entries(false);
  if (a_.report.listener) a_.report.listener->animation(true);
  a_.set_current_text_cool("");
  a_.clear_status();
  a_.clearErrorBuffer_and_Text();
  // bCOMPILING is set before the first walking stage; clearing it later is how cancel() takes
  // effect.
  a_.bCOMPILING = true;
  hand_over_.show_status_window();
  a_.set_current_text_cool(cMT("please wait..."));
  a_.name_directive_base = "0000";
  clear_BINF(a_.directives.binf);
  a_.reset_structure_state();
  a_.entry_point_name = "-1";
  stage_ = Stage::Leftovers;
}

void CompileSession::finish_passes() {
  a_.current_PROC_name.clear();
  if (!a_.current_segment_name.empty() && a_.current_segment_name != "(NOSEG)") a_.current_segment_name = "(NOSEG)";
  // The time runs from the end of the primary symbols to now, cut to milliseconds, giving for
  // example "Time spent: 0.047 seconds."
  a_.addStatus(cMT("Assembled in") + " " + std::to_string(pass_) + " " + cMT("passes. Time spent:") + " " +
               seconds_text(get_spent_time(start_time_, now())) + " " + cMT("seconds."));
  a_.set_current_text_cool("");
  ReportListener* l = a_.report.listener;
  if (l) l->pass_label("");
  // A program that produced no output bytes gets two errors, which the check below turns into an
  // end without output.
  if (a_.output_count() < 1) {
    a_.addErr(-1, cMT("not enough instructions..."), "");
    a_.addErr(-1, cMT("should be at least 1 instruction outside macro or before the 'END' directive"), "");
  }
  a_.showErrorBuffer();
  if (l) l->progress(1, false);
  a_.bCOMPILING = false;
  // Errors found here end the request Finished, not Aborted, with a status line telling of errors.
  if (!a_.report.lstErr.empty()) {
    a_.addStatus(cMT("there are errors!"));
    if (l) l->progress(0, true);
    a_.current_radix = 0;
    stage_ = Stage::Done;
    result_ = Result::Finished;
    return;
  }
  stage_ = Stage::Output;
}

bool CompileSession::ask(const std::string& question, const std::string& title) {
  Prompter& p = hooks_.prompter ? *hooks_.prompter : prompter();
  // Every question is asked with No as its default answer.
  return p.ask_yes_no(question, title, DefaultAnswer::No);
}

namespace {
constexpr std::int32_t kBootSectorBytes = 512;
}  // namespace

void CompileSession::end_request() {
  // Ends with the progress bar reset and the radix cleared; the early returns of output_step skip
  // this.
  stage_ = Stage::Done;
  result_ = Result::Finished;
  if (a_.report.listener) a_.report.listener->progress(0, true);
  a_.current_radix = 0;
}

void CompileSession::output_step() {
  Assembler& a = a_;
  // A request that ends here, without a file, ends without the last report.
  stage_ = Stage::Done;
  // Done and Finished are set first so every early return below, such as a No answer, ends the
  // request; only the end of the step sets Write and Running again.
  result_ = Result::Finished;
  const std::string CRLF = "\r\n";

  // 1. The output type.
  int index = a.output_type_index;
  // A #make directive with a type 0 to 3 decides the type; otherwise org 100h or the tiny model
  // gives COM (0), a stack, an END entry or the exe model gives EXE (1), and the rest plain binary
  // (2). Boot (3) comes only from the directive.
  if (a.lMAKE_DIRECTIVE_LINE != -1 && index >= 0 && index <= 3) {
    static const char* const detected[] = {"#make_com#  detected.", "#make_exe#  detected.", "#make_bin#  detected.",
                                           "#make_boot# detected (.bin)"};
    a.addStatus(cMT(detected[index]));
  } else if (a.org_100h_seen || a.bTINY_MODEL) {
    // Example: org 100h with a stack segment and no directive chooses COM here, and write_step
    // then refuses the COM because of the stack.
    index = 0;
  } else if (get_STACK_size(a) != 0 || !is_END_entry_empty(a) || a.bEXE_MODEL) {
    index = 1;
  } else {
    index = 2;
    a.addStatus(cMT("creating plain binary file."));
  }
  a.output_type_index = index;

  // 2. The entry point of an executable.
  if (index == 1) {
    // With no END entry, a symbol named startup of nonzero size becomes the entry, else "code"
    // when the text mentions a code segment or .code in any letter case; an END entry naming a
    // symbol of size zero aborts.
    if (is_END_entry_empty(a)) {
      if (a.get_symbol_size("startup") != 0)
        a.entry_point_name = "startup";
      else if (icontains(request_.text, "code segment") || icontains(request_.text, ".code"))
        a.entry_point_name = "code";
    } else if (a.get_symbol_size(a.entry_point_name) == 0) {
      a.addErr(a.current_line_index, cMT("wrong entry point!") + " END " + a.entry_point_name, a.entry_point_name);
      abort();
      return;
    }
  }

  // 3. The questions where the source contradicts the type (default No).
  a.sOUTPUT_FILE.clear();
  if (index == 1 && a.org_100h_seen &&
      !ask(cMT("directive: org 100h - found!") + CRLF + cMT("generally only .COM programs require") + " " +
               cMT("location counter to be set to 100h bytes.") + CRLF + cMT("continue anyway?"),
           "ORG 100h")) {
    a.addStatus(cMT("EXE file not built, aborted - ORG 100h found!"));
    return;
  }
  if (index == 1 && a.org_7C00h_seen &&
      !ask(cMT("Line \"ORG 7C00H\" - found!") + CRLF + cMT("Generally only .BIN programs (boot sectors) begin") + " " +
               cMT("with a 7C00H byte prefix.") + CRLF + cMT("Continue anyway?"),
           "ORG 7C00H")) {
    a.addStatus(cMT("EXE file not built, aborted - \"ORG 7C00H\" found!"));
    return;
  }
  if (index == 3 && !a.org_7C00h_seen) {
    if (!ask(cMT("line \"org 7c00h\" - not found in the begining of the file!") + CRLF +
                 cMT("generally a boot sector is loaded") + " " + cMT("at address 0000:7c00h.") + CRLF +
                 cMT("continue anyway?"),
             "org 7c00h")) {
      a.addStatus(cMT("boot record file not built, aborted - \"org 7c00h\" not found!"));
      return;
    }
    // A boot file built without org 7C00h has its lines' code offsets moved by 7C00h, as the org
    // would have placed them.
    a.shift_line_code_offsets(0x7C00);
  }
  if (index == 0 && !a.org_100h_seen) {
    if (!ask(cMT("directive: org 100h - not found!") + CRLF + cMT("usually a .COM program must set location counter") +
                 " " + cMT("to 100h bytes.") + CRLF + CRLF + cMT("the incorrect listing may be generated!") + CRLF +
                 CRLF + cMT("continue anyway?"),
             "ORG 100H")) {
      a.addStatus(cMT("COM file not built, aborted - ORG 100h not found!"));
      return;
    }
    // Likewise a COM without org 100h has its lines' code offsets moved by 100h.
    a.shift_line_code_offsets(0x100);
  }

  // A boot sector is one 512-byte sector: more is never loaded with it.
  if (index == 3 && a.output_count() > kBootSectorBytes) {
    a.addErr(a.lMAKE_DIRECTIVE_LINE, cMT("a boot sector cannot be over 512 bytes:") + " " +
                                         add_thousands_separators(static_cast<std::uint32_t>(a.output_count())) +
                                         " " + cMT("bytes."),
             "");
    a.showErrorBuffer();
    a.addStatus(cMT("boot record file not built, aborted - over 512 bytes!"));
    // The request ends Finished, with the errors shown, rather than Aborted.
    end_request();
    return;
  }

  // The choice is carried to write_step, which runs on the next unit.
  output_index_ = index;
  stage_ = Stage::Write;
  result_ = Result::Running;
}

void CompileSession::write_step() {
  Assembler& a = a_;
  // Index 0 is COM, 1 EXE, 2 plain binary and 3 boot sector, which is written as a .bin like the
  // plain binary.
  const int index = output_index_;
  // 4. The writer.
  const OutputPlace place{folder_.output_dir(), request_.source_file};
  std::string error;
  bool written = false;
  bool tried = true;
  if (index == 1) {
    written = build_EXE(a, place, bLOAD_, bSHOW_, error);
  } else if (index == 2 || index == 3) {
    written = build_BIN(a, place, bLOAD_, "bin", bSHOW_, error);
  } else if (get_STACK_size(a) != 0) {
    hand_over_.message(cMT("Cannot generate a COM file. Remove the stack segment."));
    a.addStatus(cMT("executable file is not created!"));
    bLOAD_ = false;
    tried = false;
  } else {
    written = build_COM(a, place, bLOAD_, bSHOW_, error);
  }
  if (tried) {
    if (!written) {
      // A failed writer's message is shown only when it gave one; the status line tells of the
      // failure either way.
      if (!error.empty()) hand_over_.message(error);
      a.addStatus(cMT("executable file is not created!"));
    } else {
      std::error_code ec;
      // A size that cannot be read shows as 0 bytes instead of failing the request.
      const auto size = std::filesystem::file_size(a.sOUTPUT_FILE, ec);
      a.addStatus("\"" + std::filesystem::path(a.sOUTPUT_FILE).filename().string() + "\" " +
                  cMT(index == 1 ? "is compiled successfully into" : "is assembled successfully into") + " " +
                  add_thousands_separators(ec ? 0u : static_cast<std::uint32_t>(size)) + " " + cMT("bytes."));
      // Only a written file enables the status window's run and debug entries at the hand-over.
      external_run_file_ = a.sOUTPUT_FILE;
    }
  }

  // 5. Listing, symbol file, hand-over.
  stage_ = a.sOUTPUT_FILE.empty() ? Stage::HandOver : Stage::Listing;
}

void CompileSession::hand_over_step() {
  Assembler& a = a_;
  // The emulator is loaded only when a file was written and loading was asked; with bSHOW_ the
  // status window is hidden before the emulator is shown and loaded.
  if (!a.sOUTPUT_FILE.empty() && bLOAD_) {
    if (bSHOW_) {
      hand_over_.hide_status_window();
      hand_over_.show_emulator(false);
    }
    hand_over_.load_into_emulator(a.sOUTPUT_FILE, bSHOW_);
  }
  if (!external_run_file_.empty()) hand_over_.external_entries(true);
  end_request();
}

}  // namespace zx
