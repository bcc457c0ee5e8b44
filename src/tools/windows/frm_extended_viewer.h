// "extended value viewer": one register or memory word in every number form; typing into a
// field rewrites the others and writes the value back into the machine at once.
#pragma once

#include <array>
#include <functional>
#include <string_view>

#include "cpu/machine.h"
#include "tools/value_viewer.h"
#include "tools/windows/tool_window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QGroupBox;

namespace zx {

class frmExtendedViewer : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmExtendedViewer(Machine& m, QWidget* parent = nullptr);

  void showRegister(std::string_view name);
  void showRegister_if_selected(std::string_view name);
  void update_info();
  // Watch the memory word at segment:offset (both hexadecimal texts).
  void watchMemory(const QString& segment, const QString& offset);

  tools::ValueViewer& model() { return model_; }

  QComboBox* comboRegisterName = nullptr;
  QLineEdit *txtMemSegment = nullptr, *txtMemOffset = nullptr;
  QLabel* lblMem_semicolumn = nullptr;
  QRadioButton *optWord = nullptr, *optByte = nullptr;
  std::array<QLineEdit*, tools::ValueViewer::FIELD_COUNT> fields{};
  QGroupBox *fra8bit = nullptr, *fra16bit = nullptr;

 private:
  void showFields(int typedField = -1);
  void show_byte_or_word_fields();

  tools::ValueViewer model_;
  bool busy_ = false;  // the window writes its own controls
};

}  // namespace zx
