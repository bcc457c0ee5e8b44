#pragma once
// Whether a program that a test compares with is installed: `command_line` runs and ends with
// success. What it prints goes into a temporary folder of its own.
#include <cstdlib>
#include <string>

#include "foundation/temp_folder.h"

namespace zx::testing {

inline bool program_runs(const std::string& command_line) {
  const TempFolder dir;
  const std::string out = (dir / "answer.txt").string();
  return std::system((command_line + " > '" + out + "' 2>&1").c_str()) == 0;
}

}  // namespace zx::testing
