// The passes: the line dispatch that sends each preprocessed line to its
// encoder or directive, one pass over the lines, the repeated passes until
// the symbol table settles, and the first fill of the symbol table. The
// compile session of the editor calls the same routines.
#include "assembler/assembler.h"
#include "assembler/labels.h"
#include "assembler/line_replay.h"
#include "assembler/names.h"
#include "assembler/size_model.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"

namespace zx {

using namespace asmtext;

namespace {

constexpr int kMaxRewrites = 1000;

std::string word_of(const std::string& text, int n) { return upper(blank_word(text, n)); }

// trim(text), in the text's own room.
void trim_in_place(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  text.erase(end);
  std::size_t begin = 0;
  while (begin < text.size() && text[begin] == ' ') ++begin;
  text.erase(0, begin);
}

// An instruction whose operands are read before it is assembled (a word
// alone, as NOP, takes none).
bool operands_first(const AsmWord* word) {
  return word != nullptr && word->kind == WordKind::Instruction && word->encoding != WordEncoding::NoOperands;
}

}  // namespace

LineOutcome Assembler::dispatch_line(std::string& text) {
  int rewrites = 0;
  bool operands_read = false;
  for (;;) {
    trim_in_place(text);
    if (text.empty()) return LineOutcome::NoCode;

    if (is_LABEL_definition(text)) {
      // "es: movsb": an override before the instruction, no label.
      if (cut_line_override(text)) {
        if (text.empty()) return LineOutcome::Code;
        if (rewrites > kMaxRewrites) return LineOutcome::Code;
        ++rewrites;
        continue;
      }
      define_LABEL(text);
      if (text.back() == ':') return LineOutcome::Code;
      text = trim(text.substr(text.find(':') + 1));
      if (rewrites > kMaxRewrites) return LineOutcome::Code;
      ++rewrites;
      continue;
    }
    // An override before the instruction ("es:movsb"); an override in an
    // operand is a part of the operand's record.
    if (!operands_read && cut_line_override(text)) {
      if (text.empty()) return LineOutcome::Code;
      if (rewrites > kMaxRewrites) return LineOutcome::Code;
      ++rewrites;
      continue;
    }

    const std::string W = word_of(text, 0);
    const std::string T = word_of(text, 1);
    // A line that defines its first word is a definition even when the word
    // is a mnemonic or a prefix: the definition reports the word.
    if (T == "LABEL") {
      // A LABEL line the preprocessor left as it stands (its name is a
      // segment register, or it holds a quote) defines nothing: it is reported.
      if (!report_unfit_name(*this, blank_word(text, 0), text, current_line_index))
        err(illegal_line_message(text), text);
      return LineOutcome::NoCode;
    }
    if (T == "PROC") return define_PROC(text), LineOutcome::Code;
    if (T == "ENDP") return close_PROC(text), LineOutcome::NoCode;
    if (T == "SEGMENT") return define_SEGMENT(text), LineOutcome::NoCode;
    if (T == "ENDS") return close_SEGMENT(text), LineOutcome::NoCode;
    if (T == "DB") return process_DB(text), LineOutcome::Code;
    if (T == "DW") return process_DW(text), LineOutcome::Code;
    if (T == "DD") return process_DD(text), LineOutcome::Code;
    const AsmWord* word = find_asm_word(W);
    const WordEncoding encoding = word != nullptr ? word->encoding : WordEncoding::None;
    if (word != nullptr && word->kind == WordKind::Instruction) {
      if (!operands_read && operands_first(word)) {
        // Every operand is read once, as written, before anything of it is
        // assembled; the encoder takes the records of the readings.
        operands_read = true;
        if (!read_line_operands(text, W.size())) return LineOutcome::Code;
      }
      const ListFields operands = list_fields(std::string_view(text).substr(W.size()));
      if (word->two_operands && operands.filled > 2) {
        // A third operand is never dropped silently.
        fatal(cMT("too many operands for") + " " + W, text);
        return LineOutcome::Code;
      }
      if (operands.blank) {
        // A doubled comma is a typo: no operand is left out silently.
        fatal(cMT("wrong parameters:") + " " + text, text);
        return LineOutcome::Code;
      }
      // The operands are matched against the instruction's forms before any
      // encoder runs; an encoder emits the matched form.
      static const Operands kNoOperands;
      const Operands& ops = operands_read && line_operands != nullptr ? *line_operands : kNoOperands;
      if (!match_operand_forms(encoding, text, W.size(), ops)) return LineOutcome::Code;
    }
    switch (encoding) {
      case WordEncoding::Mov:
      case WordEncoding::Lea:
      case WordEncoding::IncDec:
      case WordEncoding::Unary:
      case WordEncoding::Alu:
      case WordEncoding::LdsLes:
      case WordEncoding::Int:
      case WordEncoding::In:
      case WordEncoding::Out:
      case WordEncoding::Ret:
      case WordEncoding::Push:
      case WordEncoding::Pop:
      case WordEncoding::Xchg:
      case WordEncoding::Shift: return emit_form(matched), LineOutcome::Code;
      case WordEncoding::Jmp: return compile_JMP(text), LineOutcome::Code;
      case WordEncoding::Call: return compile_CALL(text), LineOutcome::Code;
      case WordEncoding::JumpIf: return compile_JCC_LOOP(text), LineOutcome::Code;
      case WordEncoding::NoOperands:
        // Only the word alone; anything after it goes on to the other rows.
        if (compile_NO_OPERANDS(text)) return LineOutcome::Code;
        break;
      case WordEncoding::Repeat: {
        emit_REP_prefix(W);
        const auto sp = text.find(' ');
        if (sp == std::string::npos) return LineOutcome::Code;
        text = trim(text.substr(sp + 1));
        if (rewrites > kMaxRewrites) return LineOutcome::Code;
        ++rewrites;
        continue;
      }
      case WordEncoding::None: break;
    }
    if (is_PROC_line(text)) return define_PROC(text), LineOutcome::Code;
    if (is_ENDP_line(text)) return close_PROC(text), LineOutcome::NoCode;
    if (upper(get_word_quoted(text, 1, " ")) == "SEGMENT" || W == "SEGMENT")
      return define_SEGMENT(text), LineOutcome::NoCode;
    if (is_ENDS_line(text)) return close_SEGMENT(text), LineOutcome::NoCode;
    if (W == "DB") return process_DB(text), LineOutcome::Code;
    if (W == "DW") return process_DW(text), LineOutcome::Code;
    if (W == "DD") return process_DD(text), LineOutcome::Code;
    if (W == "ORG") {
      const std::int32_t old = location();
      // The whole expression after ORG: a word it cannot place is reported with the line.
      const std::string f = trim(text.substr(3));
      // An offset, 0..FFFFh: 8000h and above are no negative numbers, so
      // the counter, "$", the labels and the over-FFFFh check read them right.
      const std::int32_t at = to_unsigned_int(evalExpr(f, 0));
      set_location(at);
      lCORRECT_TO_ORG = at;
      if (at == 0x100) {
        org_100h_seen = true;
        if (sMAKE_DIRECTIVE.empty()) output_type_index = 0;
      } else if (at == 0x7C00) {
        org_7C00h_seen = true;
      } else {
        org_delta = at - old;
      }
      return LineOutcome::NoCode;
    }
    if (W == ".RADIX") {
      if (const std::string_view extra = trim_view(blank_word(text, 2)); !extra.empty() && extra != "\n") {
        err(text + " - " + cMT("not expected here:") + " " + std::string(extra), text);
        return LineOutcome::Code;
      }
      std::int32_t r = 0;
      for (char c : T) {
        if (!is_digit(c) || r > 1000) break;
        r = r * 10 + (c - '0');
      }
      current_radix = static_cast<std::int16_t>(r);
      return LineOutcome::Code;
    }

    ++rewrites;
    if (rewrites > kMaxRewrites) {
      addErr(current_line_index, "error 71: " + text, text);
      return LineOutcome::EndPasses;
    }
    if (iequals(text, "endm") || iends(text, " endm") || istarts(text, "endm ")) return LineOutcome::NoCode;
    if (text[0] == '.') {
      bool other = false;
      for (char c : text) other = other || (c != '.' && c != ' ');
      if (!iequals(text, ".macros") && !iequals(text, ".procedures") && text.size() >= 2 && other)
        addErr(current_line_index, text + " - " + cMT("not supported."), text);
      return LineOutcome::NoCode;
    }
    if ((icontains(text, " dup ") || icontains(text, " dup(")) && !icontains(text, " db ") && !W.empty() &&
        !is_digit(W[0])) {
      const auto sp = text.find(' ');
      text = text.substr(0, sp) + " db " + text.substr(sp + 1);
      continue;
    }
    if (istarts(text, "dup(") || istarts(text, "dup ")) {
      addErr(current_line_index, "no size: " + text, text);
      return LineOutcome::EndPasses;
    }
    addErr(current_line_index, illegal_line_message(text), text);
    return LineOutcome::NoCode;
  }
}

void Assembler::begin_pass() {
  // The rows a table change left in the pass table, when no unit took them apart.
  if (pass_symbol_table.count() > 0) clear_pass_symbols();
  // A pass defines the rows of the one before: room for them at once, so
  // that no line of the pass moves the table to a larger one.
  pass_symbol_table.reserve(static_cast<std::size_t>(primary_symbol_table.count()));
  reset_for_pass();
  size_model_begin_pass(*this);
  check_line_map_order();
  placeholder_emitted = false;
  segment_overflow_reported = false;
  clearErrorBuffer_and_Text();
}

PassStep Assembler::run_pass_line(bool report_line) {
  if (current_line_index >= static_cast<std::int32_t>(lst_Precompiled.size())) return PassStep::PassDone;
  if (!bCOMPILING) return PassStep::Stopped;
  const std::int32_t p = current_line_index;
  // The driver's own bookkeeping reads the counters directly: no line is being recorded here.
  set_line_code_start(p, location_counter_ - org_delta);
  if (report_line && report.listener) {
    set_current_text_fast("(" + std::to_string(p + 1) + ") " +
                          check_long_dup_expand_if_any(lst_Precompiled[static_cast<std::size_t>(p)]));
    report.listener->safe_point();
  }
  const std::int32_t bytes_before = output_byte_count_;
  LineTrace trace;
  trace.loc_before = location_counter_;
  trace.seg_before = segment_start_;
  jump_note = {};
  line_moves = 0;
  LineOutcome outcome = LineOutcome::NoCode;
  std::string text;
  std::string_view replayed;
  if (replay_line(*this, p, outcome, replayed)) {
    text = replayed;
  } else {
    LineRecorder recorder(*this, p);
    text = check_long_dup_expand_if_any(lst_Precompiled[static_cast<std::size_t>(p)]);
    outcome = dispatch_line(text);
    recorder.finish(outcome, text);
  }
  if (outcome == LineOutcome::EndPasses) return PassStep::EndPasses;
  trace.loc_after = location_counter_;
  trace.seg_after = segment_start_;
  trace.moves = line_moves;
  if (jump_note.distances == 1 && jump_note.row >= 0 && jump_note.near_len > 0 && line_moves == 0) {
    trace.jump_row = jump_note.row;
    trace.jump_at = jump_note.at - (trace.loc_before - trace.seg_before);
    trace.short_len = jump_note.short_len;
    trace.near_len = jump_note.near_len;
    trace.emitted_len = jump_note.emitted_len;
    trace.form = static_cast<std::uint8_t>(jump_note.form);
    trace.difference = size_model_trace_difference(*this, jump_note.difference);
  }
  size_model_trace_line(*this, p, trace);
  if (outcome == LineOutcome::Code && output_byte_count_ > bytes_before)
    set_line_code_end(p, location_counter_ - org_delta - 1);
  else
    set_line_code_start(p, -1);
  report_unevaluated(p, text);
  if (location_counter_ - segment_start_ > 0x10000 && !segment_overflow_reported) {
    // Offsets past FFFFh would wrap to the start of the segment.
    segment_overflow_reported = true;
    addErr(p, cMT("segment offset is over FFFFh:") + " " + text, "");
  }
  current_line_index = p + 1;
  return PassStep::Line;
}

bool Assembler::end_pass(int passes_left) {
  if (end_pass_settled()) return true;
  size_model_end_pass(*this, passes_left);
  end_pass_table_change();
  return false;
}

bool Assembler::end_pass_settled() {
  every_operand_read = read_operands_once;
  return symbol_Tables_EQUAL() && !placeholder_emitted;
}

void Assembler::end_pass_table_change() {
  replay_table_changes(*this);
  move_pass_symbols_to_primary();
  symbols_placed_ = true;
  lst_Segment_Sizes.clear();
  reset_structure_state();
}

bool Assembler::run_pass() {
  begin_pass();
  for (;;) {
    switch (run_pass_line(true)) {
      case PassStep::Line: continue;
      case PassStep::PassDone: return true;
      case PassStep::EndPasses:
      case PassStep::Stopped: return false;
    }
  }
}

void Assembler::report_unsettled(int passes) {
  addErr(-1, std::to_string(passes) + " " + cMT("passes, sizes did not settle."), "");
  // The first line whose size the last pass changed.
  const std::int32_t p = size_model ? size_model->changed_line : -1;
  if (p >= 0 && p < static_cast<std::int32_t>(lst_Precompiled.size())) {
    const std::string text = trim(lst_Precompiled[static_cast<std::size_t>(p)]);
    addErr(p, cMT("the size of this line kept changing:") + " " + text, text);
  }
}

int Assembler::run_passes(int max_passes) {
  clear_pass_symbols();
  lst_Segment_Sizes.clear();
  for (int j = 1; j <= max_passes; ++j) {
    if (!bCOMPILING) return -1;
    if (report.listener) report.listener->pass_label("pass # " + std::to_string(j));
    if (!run_pass()) return bCOMPILING ? j : -1;
    if (end_pass(max_passes - j)) return j;
  }
  report_unsettled(max_passes);
  return max_passes;
}

bool Assembler::build_primary_SymbolTable() {
  begin_primary_symbols();
  std::size_t budget = kAllLines;
  bool ok = true;
  fill_primary_symbols(budget, ok);
  if (ok) replay_records(*this, budget);
  return ok;
}

void Assembler::begin_primary_symbols() {
  clear_primary_symbols();
  // The table grows as the fill adds rows (most lines define none); each
  // pass then takes room for the rows of the one before at once.
  dword_variable_names.clear();
  symbols_placed_ = false;
  line_replay.reset();
  size_model_start(*this);
  current_line_index = 0;
}

Walk Assembler::fill_primary_symbols(std::size_t& budget, bool& ok) {
  ok = false;
  auto known = [&](const std::string& name) {
    if (get_symbol_size(name) == 0) return false;
    addErr(current_line_index, cMT("duplicate declaration of:") + " " + name, name);
    showErrorBuffer();
    return true;
  };
  while (current_line_index < static_cast<std::int32_t>(lst_Precompiled.size())) {
    if (!take_line(budget)) return Walk::More;
    std::string text = lst_Precompiled[static_cast<std::size_t>(current_line_index)];
    while (is_LABEL_definition(text)) {
      const std::string name = upper(trim(text.substr(0, text.find(':'))));
      // A segment register before a colon is a prefix; no reserved word names a label.
      if (is_free_name(name)) {
        if (known(name)) return Walk::Done;
        add_primary_symbol(name, 0, kSizeLabel, "LABEL", current_segment_name);
      }
      const std::string t = trim(text);
      if (!t.empty() && t.back() == ':') {
        text.clear();
        break;
      }
      text = trim(text.substr(text.find(':') + 1));
    }
    if (icontains(text, "DW ") || icontains(text, "DB ") || icontains(text, "DD ") || icontains(text, "PROC") ||
        icontains(text, "SEGMENT") || icontains(text, "DUP ") || icontains(text, "DUP(")) {
      auto w = [&](int n) { return upper(get_word_quoted(text, n, " ")); };
      const std::string w0 = w(0), w1 = w(1), w2 = w(2);
      std::string name, type;
      std::int16_t size = 0;
      if (w1 == "DB") {
        name = w0, size = kSizeByte, type = "VAR";
      } else if (w1 == "DW" || w1 == "DD") {
        name = w0, size = kSizeWord, type = "VAR";
      } else if (is_PROC_line(text)) {
        name = w0;
        if (w0 == "PROC") {
          const std::string f = asmtext::field_at(text, 1, ' ');
          name = f == kNoWord ? std::string() : upper(f);
        }
        type = iends(trim(text), " FAR") ? "FAR" : "NEAR";
        size = kSizeLabel;
      } else if (w1 == "SEGMENT" || w0 == "SEGMENT") {
        name = w0;
        if (w0 == "SEGMENT") {
          const std::string f = asmtext::field_at(text, 1, ' ');
          name = (f == kNoWord || trim(f).empty()) ? "UNNAMED_SEGMENT_" + std::to_string(unnamed_segment_count++)
                                                   : f;
        }
        name = upper(name);
        if (is_free_name(name)) {
          if (known(name)) return Walk::Done;
          add_primary_symbol(name, 0, kSizeSegment, "SEGMENT", "(ITSELF)");
        }
        current_segment_name = name;
      } else if ((w2 == "DUP" || istarts(w2, "DUP(")) && w0 != "DB" && w0 != "DW" && w0 != "DD") {
        name = w0, size = kSizeByte, type = "VAR";
      }
      // A reserved word or a word that is no name defines nothing: the pass
      // reports it where it stands.
      if (!type.empty() && is_free_name(name)) {
        if (known(name)) return Walk::Done;
        add_primary_symbol(name, 0, size, type, current_segment_name);
        if (w1 == "DD") dword_variable_names.push_back(name);
      }
    }
    ++current_line_index;
  }
  primary_symbol_table.shrink_to_fit();
  replay_compile_start(*this);
  ok = true;
  return Walk::Done;
}

int Assembler::assemble_lines(const std::vector<std::string>& lines, int max_passes) {
  reset_for_compile();
  lst_Precompiled = lines;
  init_line_map(static_cast<std::int32_t>(lines.size()));
  bCOMPILING = true;
  for (const auto& l : lines)
    if (upper(get_word_quoted(l, 1, " ")) == "SEGMENT" && is_free_name(get_word(l, 0, " ")))
        segment_names.push_back(upper(get_word(l, 0, " ")));
  if (!build_primary_SymbolTable()) {
    bCOMPILING = false;
    return -1;
  }
  reset_structure_state();
  const int passes = run_passes(max_passes);
  current_PROC_name.clear();
  if (!current_segment_name.empty() && current_segment_name != "(NOSEG)") current_segment_name = "(NOSEG)";
  showErrorBuffer();
  bCOMPILING = false;
  return passes;
}

}  // namespace zx
