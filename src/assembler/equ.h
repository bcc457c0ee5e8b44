#pragma once
// Equates: named texts pasted into source lines before anything is assembled,
// and the small line rewriters that the preprocessing steps share.
//
// define_EQU checks one "name EQU value" line and appends "name value" to
// lst_EQU; expand_EQU replaces every equate name (a whole word outside quotes,
// any case) by its value, recursively. The first definition of a name wins.
#include <cstdint>
#include <string>
#include <string_view>

#include "assembler/work_units.h"

namespace zx {

class Assembler;

// --- text helpers -------------------------------------------------------------
// Position of `what` in `text` from `from` on, without regard to case; npos when absent.
std::size_t ifind(std::string_view text, std::string_view what, std::size_t from = 0);
// Replaces the first occurrence (any case); false when there is none.
bool replace_first_nocase(std::string& text, std::string_view what, std::string_view with);
// Replaces every occurrence of `word` as a whole word outside quotes (word
// breaks as find_word), in one left-to-right scan: a replacement is never
// searched again. Returns the number of replacements.
int replace_whole_words(std::string& text, std::string_view word, std::string_view with);

// --- line rewriters -------------------------------------------------------------
// The text before the first ";" outside quotes (not trimmed).
std::string strip_comment(std::string_view text);
// The same as a view into `text`.
std::string_view before_comment(std::string_view text);
// "name LABEL type" (no quotes in the line) becomes "name:", unless the name
// is a segment register (which would read as a prefix): that line stays.
std::string replace_LABEL_WHATEVER(std::string_view line);
// "name = value" becomes "name equ value" (every "=" when no quote stands
// before the first one); lines starting with "#" stay as they are.
std::string replace_EQUAL_with_EQU(std::string_view line);

// --- equates --------------------------------------------------------------------
inline constexpr int kMaxEquDepth = 100;
inline constexpr std::size_t kMaxEquLineLength = 1000;

// Checks one equate line and appends it to lst_EQU, or reports an error at
// `line_index`. A value that is plain arithmetic with an operator is stored in
// parentheses; one holding brackets, registers, size words or quotes is not.
// A name that no definition may take is reported (unfit_name_message) with
// `written`, the line as the source holds it ("=" not yet rewritten), or with
// `line` when `written` is empty.
void define_EQU(Assembler& a, std::string_view line, std::int32_t line_index, std::string_view written = {});

// `text` with every equate substituted; "" after an error, which is reported
// once for the whole line. A name met again inside its own expansion (x EQU
// x+1, or a EQU b / b EQU a) ends the expansion at once.
std::string expand_EQU(Assembler& a, std::string_view text, int depth, std::int32_t line_index);

// Fills lst_EQU from the EQU lines of lst_Source (up to END) and takes those
// lines out: each becomes empty, or a generated location label when its value
// uses "$" (the "$" then names that label). `location_label_count` counts the
// labels of one compile.
void build_EQU_Table(Assembler& a, std::int32_t& location_label_count);

// The same in units (work_units.h).
class EquTableBuilder {
 public:
  Walk advance(Assembler& a, std::int32_t& location_label_count, std::size_t& budget);

 private:
  bool begun_ = false;
  std::size_t i_ = 0;  // the line of lst_Source to look at next
};

}  // namespace zx
