#pragma once
// What the last compile made (its line lists, symbol tables, line records and
// remembered answers), taken out of the assembler when the next compile
// starts and taken apart in units (work_units.h): freeing a large program's
// lines and records at once would hold the window as long as a stage did.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/line_replay.h"
#include "assembler/work_units.h"

namespace zx {

struct CompileLeftovers {
  std::vector<std::vector<std::string>> lists;
  std::vector<SymbolTable> tables;
  std::vector<std::shared_ptr<LineReplay>> replays;
  std::vector<decltype(Assembler::read_lines)> read_lines;
  std::vector<Assembler::ClassifyMemo> memos;

  // Moves the large parts of `a` in here (`a` keeps empty ones).
  void take_from(Assembler& a);
  // Moves everything of `older` in here.
  void take_from(CompileLeftovers&& older);
  // Frees one element (a line, a row, a record, an answer) per line of the budget.
  Walk take_apart(std::size_t& budget);
};

}  // namespace zx
