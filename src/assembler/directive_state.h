#pragma once
// State of the directive handlers (data definitions, labels, procedures,
// segments, END, .binf directives, EQU, macros, source splitting and the line
// preprocessor), held by the assembler object as `directives`. Those files
// add their members here.
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/binf_directives.h"
#include "assembler/macros.h"

namespace zx {

struct DirectiveState {
  std::vector<std::string> long_lines;  // lines stored behind "[LONG-LINE][n]" placeholders
  BinfValues binf;                      // the .binf values of this compile
  frmMacro macros;                      // the macro store and the work area of one expansion
};

}  // namespace zx
