#pragma once
// The line preprocessor: lst_Source (after INCLUDE, the simplified directives
// and the EQU table) becomes lst_Precompiled, the lines that every pass
// assembles. Comments, COMMENT blocks and directives without code become
// empty lines; equates are substituted; MACRO definitions go to the macro
// store and calls are expanded; #KEY=value# and #MAKE_...# lines are taken;
// the scan stops at END. Calls that appear inside expanded text are expanded
// by further sweeps.
//
// Every line keeps its place in the line map, so an error reported with the
// index of a preprocessed line names the editor line it came from (the INCLUDE
// line for an included line, the call for a macro body line).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/work_units.h"

namespace zx {

class Assembler;

inline constexpr int kMaxMacroSweeps = 500;
// Macro expansion may not make a line longer than this, nor the preprocessed
// lines longer than this together (a body that repeats its parameter would
// otherwise double a line on every sweep). Both end the compile with an error.
inline constexpr std::size_t kMaxExpandedLineLength = 8192;
inline constexpr std::size_t kMaxPreprocessedChars = 16u * 1024u * 1024u;

// True when the line opens a COMMENT block: "COMMENT" and then, after blanks,
// one of * % ! | @ ~ (the character that closes the block).
bool is_COMMENT_start(std::string_view line);

// Fills lst_Precompiled from lst_Source.
void precompile_source(Assembler& a);

// The same in units (work_units.h).
class Precompiler {
 public:
  Walk advance(Assembler& a, std::size_t& budget);

 private:
  enum class Phase : std::uint8_t { Start, Lines, AfterEnd, Tail, Flush };
  enum class Next : std::uint8_t { Line, Stop, Tail, AfterEnd };
  // Preprocesses lst_Source[L_]: what comes next.
  Next one_line(Assembler& a);
  // Appends a line; false (reported) past the line limit.
  bool output(Assembler& a, const std::string& text);
  Phase phase_ = Phase::Start;
  char comment_closer_ = 0;  // the character that ends the open COMMENT block
  std::int32_t comment_line_ = -1;
  bool macro_open_ = false;
  std::int32_t macro_line_ = -1;
  std::size_t chars_ = 0;  // of lst_Precompiled
  std::size_t L_ = 0;      // the line of lst_Source being preprocessed
  std::size_t k_ = 0;      // after END: the line looked at for code
};

// One sweep over lst_Precompiled expanding every macro call in place; lines
// made by this sweep are examined by the next one. Sets bMACROS_EXPANDED when
// it expanded a call. False after an error that ends the compile.
bool expand_MACRO_calls(Assembler& a);

// The same in units (work_units.h); ok() is its result once Done.
class MacroSweep {
 public:
  Walk advance(Assembler& a, std::size_t& budget);
  bool ok() const { return ok_; }

 private:
  enum class Phase : std::uint8_t { Count, Lines, KeepRest, Flush };
  enum class Report : std::uint8_t { None, LineTooLong, TooManyLines, TooMuchText };
  // The sweep stops at line j_: the rest is kept, then `report` is made.
  void end_with(bool ok, Report report);
  Phase phase_ = Phase::Count;
  Report report_ = Report::None;
  bool ok_ = true;
  std::vector<std::string> out_;  // the new list
  std::size_t total_ = 0;         // lines of the list swept
  std::size_t j_ = 0;             // the line looked at next
  std::size_t chars_ = 0;         // of the list as it stands
  std::int32_t index_ = 0;        // the call's index in the new list
};

// The driver's sweeps: at least one sweep, then more while the last one
// expanded a call. A 501st sweep ends the compile with "recursive MACRO
// definition is over 500". False when the compile must end.
bool run_macro_sweeps(Assembler& a);

}  // namespace zx
