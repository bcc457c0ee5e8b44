#pragma once
// Whether a program that a test compares with is installed: `command_line` runs and ends with
// success. What it prints goes into a temporary folder of its own.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/temp_folder.h"

namespace zx::testing {

inline bool program_runs(const std::string& command_line) {
  const TempFolder dir;
  const std::string out = (dir / "answer.txt").string();
  return std::system((command_line + " > '" + out + "' 2>&1").c_str()) == 0;
}

// What `command` prints on its standard output (empty when it cannot be started).
inline std::string program_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace zx::testing
