// "variables": one line per variable of the loaded program with its current values; for the
// selected variable the size of an element, the element count and the number system; "edit"
// (or a double-click) opens " edit variable or buffer" and writes the typed values back.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "cpu/machine.h"
#include "tools/variables.h"
#include "tools/windows/tool_window.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zx {

class frmEditVariable : public QDialog {
  Q_OBJECT
 public:
  explicit frmEditVariable(QWidget* parent = nullptr);
  void setValue(const QString& text);
  QString sValue;
  QLineEdit* txtValue = nullptr;
  QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;
};

class frmVars : public ToolWindow {
  Q_OBJECT
 public:
  frmVars(Machine& m, tools::ProgramVariables& vars, std::function<int32_t()> loadAddress, QWidget* parent = nullptr);

  void DoShowMe();
  void update_VAR_WINDOW();
  // The edit of the selected variable with this text (the dialog's answer).
  void editSelected(const std::string& text);

  QComboBox *comboSize = nullptr, *comboNumSystem = nullptr;
  QLineEdit* txtElements = nullptr;
  QPushButton* cmdEdit = nullptr;
  QListWidget* listVars = nullptr;
  // Asks for the new text (the modal dialog); tests replace it.
  std::function<std::optional<std::string>(const std::string& shown)> askValue;
  // Filled by the owner: marks first..last yellow in the emulator's memory pane, scrolls it
  // there and sets both address boxes (a mouse button released over a variable).
  std::function<void(int32_t first, int32_t last)> selectMemory;
  // Filled by the owner: an edit wrote memory (the other windows that show it follow).
  std::function<void()> memoryWritten;

  // The selectors show row `index`; with `highlightBytes` its first element is marked in the
  // emulator's memory pane as well.
  void show_value_properties(int index, bool highlightBytes = false);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void cmdEdit_Click();

  Machine& m_;
  tools::ProgramVariables& vars_;
  std::function<int32_t()> loadAddress_;
  tools::VariablesView view_;
  bool bSETTING_PROPERTIES = false;
};

}  // namespace zx
