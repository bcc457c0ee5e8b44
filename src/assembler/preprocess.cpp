#include "assembler/preprocess.h"

#include <algorithm>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/binf_directives.h"
#include "assembler/equ.h"
#include "assembler/labels.h"
#include "assembler/macros.h"
#include "assembler/names.h"
#include "assembler/source_split.h"
#include "assembler/text_util.h"
#include "foundation/lang.h"
#include "foundation/paths.h"
#include "foundation/tokenizer.h"

namespace zx {

namespace {

constexpr std::string_view kCommentClosers = "*%!|@~";
// Lines of one such character are emptied. Not "_": it is a name (a macro
// may take it), and a line holding only it is reported like any other word.
constexpr std::string_view kLoneCharacters = ".,:$/\\]-'\"`~!@#%^&*()+[>< ";

std::string word_at(std::string_view s, int n) {
  static constexpr asmtext::CharSet kBlankOrColon{" :"};
  const std::string_view w = asmtext::word_view(s, n, kBlankOrColon, true);
  return w == kNoWord ? std::string() : to_upper(w);
}

void report_too_many_lines(Assembler& a, std::int32_t index) {
  a.addErr(index, cMT("macro expansion makes too many lines (the limit is") + " " + std::to_string(kMaxSourceLines) + ")", "");
  a.bMACROS_EXPANDED = false;
  a.bCOMPILING = false;
}

void report_line_too_long(Assembler& a, std::int32_t index) {
  a.addErr(index, cMT("macro expansion makes a line too long (the limit is") + " " +
                      std::to_string(kMaxExpandedLineLength) + " " + cMT("characters)"), "");
  a.bMACROS_EXPANDED = false;
  a.bCOMPILING = false;
}

void report_too_much_text(Assembler& a, std::int32_t index) {
  a.addErr(index, cMT("macro expansion makes the source too large (the limit is") + " " +
                      std::to_string(kMaxPreprocessedChars) + " " + cMT("characters)"), "");
  a.bMACROS_EXPANDED = false;
  a.bCOMPILING = false;
}

std::size_t total_chars(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.size();
  return n;
}

enum class CallResult { Expanded, Unterminated, LineTooLong };

// Fills the work area for the call `line` and gives the lines to insert (the
// label of the call in front of the first one).
CallResult expand_call(Assembler& a, const std::string& line, std::vector<std::string>& out) {
  frmMacro& m = a.directives.macros;
  const std::string prefix = get_LABEL_prefix(line);
  const std::string call = cut_LABEL_prefix(line);
  m.lstVal.clear();
  for (int n = 1;; ++n) {
    const std::string w = get_word_quoted(call, n, " ,");
    if (w == kNoWord || static_cast<std::size_t>(n) > call.size()) break;
    m.lstVal.push_back(trim_blanks(w));
  }
  const std::int32_t index = m.get_MACRO_index(call);
  m.lstParameters.clear();
  m.lstCurrent.clear();
  if (index < 0 || static_cast<std::size_t>(index) >= m.lstMacros.size()) return CallResult::Unterminated;
  const std::string& head = m.lstMacros[static_cast<std::size_t>(index)];
  for (int n = 2;; ++n) {
    const std::string w = get_word(head, n, " ,");
    if (w == kNoWord || static_cast<std::size_t>(n) > head.size()) break;
    m.lstParameters.push_back(trim_blanks(w));
  }
  std::size_t k = static_cast<std::size_t>(index) + 1;
  for (;; ++k) {
    if (k >= m.lstMacros.size() || k > 32766) return CallResult::Unterminated;
    if (has_whole_word(m.lstMacros[k], "ENDM")) break;
    m.lstCurrent.push_back(m.lstMacros[k]);
  }
  m.prepare_MACRO_CODE(a);
  out = m.lstCurrent;
  if (!prefix.empty()) {
    // The call's label stays defined even when the body is empty.
    if (out.empty()) out.push_back(prefix);
    else out.front() = prefix + " " + out.front();
  }
  for (const std::string& l : out)
    if (l.size() > kMaxExpandedLineLength) return CallResult::LineTooLong;
  return CallResult::Expanded;
}

}  // namespace

bool is_COMMENT_start(std::string_view line) {
  if (!starts_with(line, "COMMENT")) return false;
  std::size_t i = 7;
  while (i < line.size() && line[i] == ' ') ++i;
  return i < line.size() && kCommentClosers.find(line[i]) != std::string_view::npos;
}

void precompile_source(Assembler& a) {
  Precompiler precompile;
  std::size_t budget = kAllLines;
  precompile.advance(a, budget);
}

bool Precompiler::output(Assembler& a, const std::string& text) {
  // The source's own lines are within the limit (the splitter refused a longer
  // one): past it, the macros made the lines.
  if (over_line_limit(a, a.lst_Precompiled.size() + 1)) {
    report_too_many_lines(a, static_cast<std::int32_t>(a.lst_Precompiled.size()));
    return false;
  }
  a.lst_Precompiled.push_back(text);
  chars_ += text.size();
  return true;
}

Walk Precompiler::advance(Assembler& a, std::size_t& budget) {
  if (phase_ == Phase::Start) {
    frmMacro& macros = a.directives.macros;
    a.lst_Precompiled.clear();
    a.clear_segment_names();
    macros.resetMacro();
    a.directives.long_lines.clear();
    a.lMAKE_DIRECTIVE_LINE = -1;
    a.sMAKE_DIRECTIVE.clear();
    // A line for each source line; the lines of macro definitions and
    // calls grow it as they come.
    a.lst_Precompiled.reserve(std::min(a.lst_Source.size(), kMaxWorkingLines));
    phase_ = Phase::Lines;
  }
  while (phase_ == Phase::Lines) {
    if (L_ >= a.lst_Source.size()) {
      phase_ = Phase::Tail;
      break;
    }
    if (!take_line(budget)) return Walk::More;
    switch (one_line(a)) {
      case Next::Line:
        ++L_;
        break;
      case Next::Stop:
        phase_ = Phase::Flush;
        break;
      case Next::Tail:
        phase_ = Phase::Tail;
        break;
      case Next::AfterEnd:
        k_ = L_ + 1;
        phase_ = Phase::AfterEnd;
        break;
    }
  }
  // After END: a note when code follows.
  for (; phase_ == Phase::AfterEnd && k_ < a.lst_Source.size(); ++k_) {
    if (!take_line(budget)) return Walk::More;
    const std::string later = trim_blanks(a.lst_Source[k_]);
    if (later.size() > 2 && later[0] != ';') {
      a.addStatus(cMT("any code after 'END' directive is ignored."));
      break;
    }
  }
  if (phase_ == Phase::AfterEnd) phase_ = Phase::Tail;
  if (phase_ == Phase::Tail) {
    if (macro_open_) {
      a.addErr(macro_line_, cMT("no endm"), "");
      a.showErrorBuffer();
    }
    if (comment_closer_ != 0) {
      a.addErr(comment_line_, cMT("unterminated comment block."), "");
      a.showErrorBuffer();
    }
    phase_ = Phase::Flush;
  }
  // The rows of the line map take their shifts by the end of the sweep.
  std::size_t all = kAllLines;
  return a.flush_line_shifts(a.bCOMPILING ? budget : all);
}

Precompiler::Next Precompiler::one_line(Assembler& a) {
  frmMacro& macros = a.directives.macros;
  if (!a.bCOMPILING) return Next::Stop;
  // The index this line takes in lst_Precompiled: the line map knows its editor line.
  const auto here = static_cast<std::int32_t>(a.lst_Precompiled.size());
  std::string S = replace_LABEL_WHATEVER(asmtext::trim_view(before_comment(a.lst_Source[L_])));
  if (starts_with(S, ".org ")) S.erase(0, 1);
  if (comment_closer_ == 0 && S.size() == 1 && kLoneCharacters.find(S[0]) != std::string_view::npos) S.clear();
  S = expand_EQU(a, S, 0, here);
  const std::string W0 = word_at(S, 0);
  const std::string W1 = word_at(S, 1);

  if (comment_closer_ != 0) {
    if (S.find(comment_closer_) != std::string::npos) comment_closer_ = 0;
    if (!output(a, "")) return Next::Stop;
    return Next::Line;
  }
  if (is_COMMENT_start(S)) {
    std::size_t i = 7;
    while (i < S.size() && S[i] == ' ') ++i;
    const char closer = S[i];
    if (S.find(closer, i + 1) == std::string::npos) {
      comment_closer_ = closer;
      comment_line_ = here;
    }
    if (!output(a, "")) return Next::Stop;
    return Next::Line;
  }
  if (macro_open_) {
    if (W0 == "MACRO" || W1 == "MACRO") {
      a.addErr(here, cMT("MACRO definition inside a MACRO definition:") + " " + S, S);
      return Next::Tail;
    }
    if (!S.empty()) macros.lstMacros.push_back(S);
    if (!output(a, "")) return Next::Stop;
    if (has_whole_word(S, "ENDM")) macro_open_ = false;
    return Next::Line;
  }

  std::string out = S;
  // A word followed by ":" or by a defining word (DB, PROC, SEGMENT ...) is
  // a name being defined, never the directive PAGE, TITLE, NAME, END or
  // ASSUME nor the start of a macro: the definition reports a reserved word.
  // A macro named TITLE, PAGE or NAME is called by its name (asked only of
  // those lines: the macro look-up below serves every other line).
  const bool defines_name = line_defines_first_word(S);
  const auto directive = [&] { return !defines_name && macros.get_MACRO_index(S) == -1; };
  if ((W0 == "PAGE" || W0 == "TITLE") && directive()) {
    out.clear();
  } else if (W0 == "NAME" && directive()) {
    const std::size_t at = ifind(S, "NAME");
    a.name_directive_base = make_DOS_name(trim_blanks(std::string_view(S).substr(at + 4)));
    out.clear();
  } else if (W1 == "MACRO" || (W0 == "MACRO" && !defines_name)) {
    macros.lstMacro_Locations.push_back(std::to_string(macros.lstMacros.size()));
    macros.lstMacros.push_back(S);
    macros.Add_MACRO_Name(a, get_word_quoted(S, W1 == "MACRO" ? 0 : 1, " :"), S, here);
    macro_open_ = true;
    macro_line_ = here;
    out.clear();
  } else if (W0 == "DB" || W1 == "DB" || W0 == "DW" || W1 == "DW") {
    if (W0 == "DB" || W1 == "DB")
      for (char& c : out)
        if (static_cast<unsigned char>(c) == 145 || static_cast<unsigned char>(c) == 146) c = '"';
    normalize_labelled_data(out);
    if (out.size() > kLongLineLength) out = create_dup_replacer_for(a, out);
  } else if (macros.get_MACRO_index(S) != -1) {
    std::vector<std::string> lines;
    const CallResult r = expand_call(a, S, lines);
    if (r == CallResult::Unterminated) {
      a.addErr(macro_line_ >= 0 ? macro_line_ : here, cMT("unterminated MACRO definition! (i_err)"), "");
      a.showErrorBuffer();
      a.bMACROS_EXPANDED = false;
      return Next::Stop;
    }
    if (r == CallResult::LineTooLong) {
      report_line_too_long(a, here);
      return Next::Stop;
    }
    if (over_line_limit(a, a.lst_Precompiled.size() + lines.size())) {
      report_too_many_lines(a, here);
      return Next::Stop;
    }
    const std::size_t added = total_chars(lines);
    if (chars_ + added > kMaxPreprocessedChars) {
      report_too_much_text(a, here);
      return Next::Stop;
    }
    chars_ += added;
    a.lst_Precompiled.insert(a.lst_Precompiled.end(), lines.begin(), lines.end());
    a.widen_line_row(here, here + static_cast<std::int32_t>(lines.size()) - 1);
    a.bMACROS_EXPANDED = true;
    return Next::Line;
  } else if (W0 == "SEGMENT" || W1 == "SEGMENT") {
    const std::string f = asmtext::field_at(S, 0, ' ');
    // A segment named like a register, or by a word that is no name, is reported and named nothing.
    if (W0 == "SEGMENT" || is_free_name(f)) a.add_segment_name(f == kNoWord ? std::string() : f);
  } else if (W0 == "END" && starts_with(S, "end:")) {
    // a label named end
  } else if (W0 == "END" && !defines_name) {
    set_ENTRY_POINT(a, S + " ");
    // The list ends with END's line: every line of it is a source line.
    a.working_tail_lines = 0;
    output(a, "");
    return Next::AfterEnd;
  } else if (!S.empty() && S[0] == '#' && !starts_with(S, "#MAKE_")) {
    PROCESS_BINF_DIRECTIVE(a.directives.binf, S);
    out.clear();
  } else if (starts_with(S, "#MAKE_")) {
    const std::string up = to_upper(S);
    if (a.lMAKE_DIRECTIVE_LINE == -1 || up == to_upper(a.sMAKE_DIRECTIVE)) {
      a.sMAKE_DIRECTIVE = S;
      int type = -1;
      if (up == "#MAKE_COM#") type = 0;
      else if (up == "#MAKE_EXE#") type = 1;
      else if (up == "#MAKE_BIN#") type = 2;
      else if (up == "#MAKE_BOOT#") type = 3;
      if (type < 0) {
        a.addErr(here, cMT("wrong output type: ") + S, "");
      } else {
        a.output_type_index = type;
        if (type == 3) set_BINF_boot_defaults(a.directives.binf);
        a.lMAKE_DIRECTIVE_LINE = here;
      }
    } else {
      if (a.lMAKE_DIRECTIVE_LINE != -255) a.addErr(a.lMAKE_DIRECTIVE_LINE, cMT("first output type directive"), "");
      a.addErr(here, cMT("output type is set here again!"), "");
      a.lMAKE_DIRECTIVE_LINE = -255;
    }
    out.clear();
  } else if (W0 == "ASSUME" && !defines_name) {
    out.clear();
  } else if (S.empty() || S == "\x1A") {
    // Nothing, or the end-of-file mark of a DOS text alone. A line that
    // starts with another control character goes on and is reported where
    // it stands, never dropped.
    out.clear();
  } else if (ends_with(S, "@data")) {
    const std::size_t at = ifind(out, "@data");
    out.replace(at, 5, a.bTINY_MODEL ? "CS" : "data");
  }
  return output(a, out) ? Next::Line : Next::Stop;
}

bool expand_MACRO_calls(Assembler& a) {
  MacroSweep sweep;
  std::size_t budget = kAllLines;
  sweep.advance(a, budget);
  return sweep.ok();
}

// The sweep builds the new list in one pass; the line map is widened at each
// call's position in the new list, which is where the in-place walk would
// have found it.
Walk MacroSweep::advance(Assembler& a, std::size_t& budget) {
  if (phase_ == Phase::Count) {
    if (j_ == 0) total_ = a.lst_Precompiled.size();
    // (A stopped compile needs no count: the sweep stops at its first line.)
    for (; j_ < total_ && a.bCOMPILING; ++j_) {
      if (!take_line(budget)) return Walk::More;
      chars_ += a.lst_Precompiled[j_].size();
    }
    out_.reserve(std::min(total_, kMaxWorkingLines));
    j_ = 0;
    phase_ = Phase::Lines;
  }
  frmMacro& macros = a.directives.macros;
  for (; phase_ == Phase::Lines && j_ < total_; ++j_) {
    if (!take_line(budget)) return Walk::More;
    if (!a.bCOMPILING) {
      end_with(false, Report::None);
      break;
    }
    std::string& line = a.lst_Precompiled[j_];
    if (macros.get_MACRO_index(line) == -1) {
      out_.push_back(std::move(line));
      continue;
    }
    index_ = static_cast<std::int32_t>(out_.size());
    a.current_line_index = index_;
    std::vector<std::string> lines;
    const CallResult r = expand_call(a, line, lines);
    if (r == CallResult::Unterminated) {
      a.addErr(index_, cMT("unterminated inner MACRO definition!"), "");
      a.showErrorBuffer();
      end_with(true, Report::None);
      a.bMACROS_EXPANDED = false;
      break;
    }
    if (r == CallResult::LineTooLong) {
      end_with(false, Report::LineTooLong);
      break;
    }
    if (over_line_limit(a, out_.size() + lines.size() + (total_ - j_ - 1))) {
      end_with(false, Report::TooManyLines);
      break;
    }
    const std::size_t added = total_chars(lines);
    if (chars_ - line.size() + added > kMaxPreprocessedChars) {
      end_with(false, Report::TooMuchText);
      break;
    }
    chars_ = chars_ - line.size() + added;
    for (std::string& l : lines) out_.push_back(std::move(l));
    a.widen_line_row(index_, index_ + static_cast<std::int32_t>(lines.size()) - 1);
    a.bMACROS_EXPANDED = true;
  }
  if (phase_ == Phase::Lines) {
    a.lst_Precompiled = std::move(out_);
    // The list stays through every pass: no room beyond its lines.
    a.lst_Precompiled.shrink_to_fit();
    phase_ = Phase::Flush;
  }
  if (phase_ == Phase::KeepRest) {
    // The lines after a stop stay as they were.
    std::size_t all = kAllLines;
    std::size_t& rest = a.bCOMPILING ? budget : all;
    for (; j_ < total_; ++j_) {
      if (!take_line(rest)) return Walk::More;
      out_.push_back(std::move(a.lst_Precompiled[j_]));
    }
    a.lst_Precompiled = std::move(out_);
    switch (report_) {
      case Report::None: break;
      case Report::LineTooLong: report_line_too_long(a, index_); break;
      case Report::TooManyLines: report_too_many_lines(a, index_); break;
      case Report::TooMuchText: report_too_much_text(a, index_); break;
    }
    phase_ = Phase::Flush;
  }
  // The rows of the line map take their shifts by the end of the sweep.
  std::size_t all = kAllLines;
  return a.flush_line_shifts(a.bCOMPILING ? budget : all);
}

void MacroSweep::end_with(bool ok, Report report) {
  ok_ = ok;
  report_ = report;
  phase_ = Phase::KeepRest;
}

bool run_macro_sweeps(Assembler& a) {
  int sweeps = 0;
  a.current_line_index = 0;
  do {
    if (!a.bCOMPILING) return false;
    a.bMACROS_EXPANDED = false;
    if (!expand_MACRO_calls(a)) return false;
    ++sweeps;
    if (sweeps > kMaxMacroSweeps) {
      a.addErr(a.current_line_index, cMT("recursive MACRO definition is over ") + std::to_string(kMaxMacroSweeps), "");
      return false;
    }
  } while (a.bMACROS_EXPANDED);
  return true;
}

}  // namespace zx
