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
#include <string_view>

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

// One sweep over lst_Precompiled expanding every macro call in place; lines
// made by this sweep are examined by the next one. Sets bMACROS_EXPANDED when
// it expanded a call. False after an error that ends the compile.
bool expand_MACRO_calls(Assembler& a);

// The driver's sweeps: at least one sweep, then more while the last one
// expanded a call. A 501st sweep ends the compile with "recursive MACRO
// definition is over 500". False when the compile must end.
bool run_macro_sweeps(Assembler& a);

}  // namespace zx
