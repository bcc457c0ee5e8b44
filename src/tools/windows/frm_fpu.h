// "FPU": the FPU image as hexadecimal bytes, the environment on one line and each register on
// a line of its own; the window grows to fit its text and never shrinks.
#pragma once

#include <array>
#include <string>

#include "cpu/machine.h"
#include "tools/windows/tool_window.h"

namespace zx {

class frmFPU : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmFPU(Machine& m, QWidget* parent = nullptr);
  ~frmFPU() override;

  // Takes the FPU image again; repaints only when a line changed.
  void showFPU_STATE();
  const std::array<std::string, 11>& lines() const { return lines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Machine& m_;
  std::array<std::string, 11> lines_{};
};

}  // namespace zx
