// "symbol table": the lines of a text file (a symbol file) in a list that runs on in columns.
// Nothing in the program opens it yet.
#pragma once

#include <string>

#include "tools/windows/tool_window.h"

class QListWidget;

namespace zx {

class frmSymbolTableViewer : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmSymbolTableViewer(QWidget* parent = nullptr);

  // Shows the window filled with the file's lines; a missing file changes nothing and returns
  // false.
  bool DoShowMe_with_SYMBOL_TABLE(const std::string& path);

  QListWidget* lstTable = nullptr;
};

}  // namespace zx
