#pragma once
// The preprocessing steps of a compile, in the driver's order, for tests:
// splitting, INCLUDE and simplified directives, the EQU table, the line
// preprocessor and the macro sweeps.
#include <memory>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "assembler/preprocess.h"
#include "assembler/source_split.h"

namespace zx::test {

inline std::unique_ptr<Assembler> preprocess(const std::string& text, const IncludeFolders& folders = {}) {
  auto a = std::make_unique<Assembler>();
  a->reset_for_compile();
  a->bCOMPILING = true;
  if (!split_source_lines(*a, text)) return a;
  if (!expand_INCLUDE_and_MODEL(*a, folders)) return a;
  build_EQU_Table(*a, a->location_label_count);
  a->bMACROS_EXPANDED = false;
  precompile_source(*a);
  if (a->bCOMPILING) run_macro_sweeps(*a);
  return a;
}

// The preprocessed lines joined by "|" with trailing empty lines dropped.
inline std::string dump(const Assembler& a) {
  std::vector<std::string> lines = a.lst_Precompiled;
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
  return out;
}

inline std::string errors(const Assembler& a) {
  std::string out;
  for (std::size_t i = 0; i < a.report.lstErr_BUFFER.size(); ++i) out += (i ? "\n" : "") + a.report.lstErr_BUFFER[i];
  return out;
}

}  // namespace zx::test
