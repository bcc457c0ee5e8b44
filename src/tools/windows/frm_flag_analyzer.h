// "lexical flag analyser": the current flags explained in words, rebuilt whenever a flag changes
// while the window is open.
#pragma once

#include <functional>

#include "cpu/machine.h"
#include "tools/windows/tool_window.h"

class QPlainTextEdit;

namespace zx {

class frmFlagAnalyzer : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmFlagAnalyzer(const Machine& m, QWidget* parent = nullptr);
  ~frmFlagAnalyzer() override;

  void AnalyzeFlags();
  void DoShowMe();

  QPlainTextEdit* txtResults = nullptr;
  std::function<void()> onClosed;

 private:
  const Machine& m_;
};

}  // namespace zx
