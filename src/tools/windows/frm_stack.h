// "stack": the words of SS around SP, one a line, highest offset first, the SP line marked and
// selected. setStackView rewrites only the lines whose text changed, so the scroll position
// stays. A double-click hands the word to the extended value viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "cpu/machine.h"
#include "tools/stack_view.h"
#include "tools/windows/tool_window.h"

class QListWidget;

namespace zx {

class frmStack : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmStack(Machine& m, QWidget* parent = nullptr);
  ~frmStack() override;

  void DoShowMe();
  void setStackView();
  // The one-shot request of the value viewer: select the line of this offset at the next
  // rebuild instead of the SP line.
  void selectEditedWord(uint16_t offset) { editedOffset_ = offset; }

  QListWidget* lstStack = nullptr;
  // Double-click: watch SS:offset in the value viewer.
  std::function<void(uint16_t segment, uint16_t offset)> openInViewer;

 private:
  Machine& m_;
  tools::StackView view_;
  std::optional<uint16_t> editedOffset_;
};

}  // namespace zx
