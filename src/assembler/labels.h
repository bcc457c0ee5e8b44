#pragma once
// Labels, procedures, segments and the END entry point, and the text routines
// with which the preprocessor and the macro store recognise label prefixes.
//
// The define/close routines run inside a pass on the assembler state: each
// definition appends a row to the pass symbol table with its offset relative
// to the open segment. Mismatched ENDP/ENDS lines are reported with
// "mismatched:" and change nothing.
#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

class Assembler;

// name: / name: rest — a colon after the first character, no quote before
// it, and a name (is_name) or a reserved word before it, blanks trimmed.
bool is_LABEL_definition(std::string_view line);
// The trimmed text after the first colon of a label line; other lines as they are.
std::string cut_LABEL_prefix(std::string_view line);
// The trimmed text up to and including the first colon of a label line; else "".
std::string get_LABEL_prefix(std::string_view line);
// Labelled data lines: " db:" " dw:" " dd:" become " db " " dw " " dd ", and
// " :" becomes ":" (first occurrence each, any case), only when the line holds ":".
std::string normalize_labelled_data(std::string& line);
// CS: DS: ES: SS: at the start, or after a blank or a ".", outside quotes.
bool has_SEGMENT_PREFIX(std::string_view line);

// A line that defines its first word: a label line, or a line whose second
// word (words parted by blanks and colons) is DB, DW, DD, PROC, ENDP, SEGMENT,
// ENDS, EQU, MACRO, LABEL or "=". Such a first word is a name, never the
// directive it may be spelt like.
bool line_defines_first_word(std::string_view line);

// Word tests: any blank-separated word (quotes kept whole) is PROC / ENDP / ENDS.
bool is_PROC_line(std::string_view line);
bool is_ENDP_line(std::string_view line);
bool is_ENDS_line(std::string_view line);
// "STACK" when a word is STACK, else a quoted word without its quotes (upper
// case, trimmed), else "NONE".
std::string get_segment_class(std::string_view line);

// "illegal instruction: " + line + " or wrong parameters.": a line that
// nothing assembles.
std::string illegal_line_message(std::string_view line);
// Why a definition on `line` may not take `name`, "" when it may (is_free_name):
// a reserved word gives "reserved keyword cannot be redefined:" and the word as
// written, so that every use of the word keeps its meaning; any other word that
// is no name (is_name: 1x, a+b, 12) gives illegal_line_message of the line.
std::string unfit_name_message(std::string_view name, std::string_view line);
// Reports unfit_name_message at `line_index` (the name as the offending text):
// true, and the caller defines nothing.
bool report_unfit_name(Assembler& a, std::string_view name, std::string_view line, std::int32_t line_index);

// A label, variable or procedure row at the place of `line` in the open
// segment, unless report_unfit_name reports the name.
void define_symbol_here(Assembler& a, const std::string& name, std::string_view line, std::int16_t size,
                        const std::string& type);

// `line` is the END line with one blank appended: entry_point_name = its field 1.
void set_ENTRY_POINT(Assembler& a, std::string_view line);

// The pass handlers define_LABEL, define_PROC, close_PROC, define_SEGMENT and
// close_SEGMENT are members of Assembler (assembler.h), defined in labels.cpp.

}  // namespace zx
