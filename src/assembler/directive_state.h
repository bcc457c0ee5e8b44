#pragma once
// State of the directive handlers (data definitions, labels, procedures,
// segments, END, .binf directives, EQU, macros, source splitting and the line
// preprocessor), held by the assembler object as `directives`. Those files
// add their members here.
#include <cstdint>
#include <string>
#include <vector>

namespace zx {

struct DirectiveState {
  std::vector<std::string> long_lines;  // lines stored behind "[LONG-LINE][n]" placeholders
};

}  // namespace zx
