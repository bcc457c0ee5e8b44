// "Random Access Memory": 128 bytes from a typed address as an editable table of eight dump
// rows, or 129 bytes as a list of one byte a line. In the table a click selects a byte, the
// arrow keys move the selection and two typed hexadecimal digits overwrite the byte through
// the memory writer; a double-click hands the place to the extended value viewer.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "cpu/machine.h"
#include "tools/memory_view.h"
#include "tools/windows/tool_window.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QFrame;
class QPainter;

namespace zx {

class MemoryTable;

class frmMemory : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmMemory(Machine& m, QWidget* parent = nullptr);
  ~frmMemory() override;

  // The "update" button: read the address box and redraw.
  void EMITATE_ShowMemory_Click();
  // After a step: redraw keeping the selected list line.
  void Update_List_or_Table();
  void set_list_or_table();

  tools::MemoryView& model() { return model_; }

  // A list line and a table row as shown: their bytes as characters of the screen's code page.
  static QString listLineText(const std::string& line);
  static QString tableRowText(const std::string& row);

  QLineEdit* txtMemoryAddr = nullptr;
  QPushButton* cmdShowMemory = nullptr;
  QRadioButton *optList = nullptr, *optTable = nullptr;
  QListWidget* lstMemory = nullptr;
  MemoryTable* picMemView = nullptr;
  QLabel* lblCurrentAddr = nullptr;

  std::function<void(uint16_t segment, uint16_t offset)> openInViewer;
  // A byte typed into the table was written (the other windows that show memory follow).
  std::function<void()> memoryWritten;
  std::function<void()> onClosed;

 private:
  friend class MemoryTable;
  void showModel();

  Machine& m_;
  tools::MemoryView model_;
  // What the table shows now: it repaints only when this changes.
  std::array<std::string, 8> drawnRows_{};
  int drawnSelection_ = -1;
  int drawnSelectedByte_ = -1;
};

// The table view: draws the dump rows and the blue selection box, takes clicks and keys.
class MemoryTable : public QWidget {
  Q_OBJECT
 public:
  explicit MemoryTable(frmMemory& owner);
  // The table's cells, one geometry for drawing and hit test: a character column is the font's
  // fractional advance wide, a row its height high.
  qreal cellWidth() const;
  int rowHeight() const;
  // Character column and row of a point; false for a proportional font. A point in a byte's box
  // (its margin reaches into the cells beside the digits) is in that byte's first digit.
  bool cellAt(QPointF p, int& column, int& row) const;
  QRectF cellRect(int column, int row) const;
  // The first whole pixel of a cell.
  QPoint cellOrigin(int column, int row) const;
  // The box of the byte whose first digit is at `column` of `row`, in whole pixels: its two
  // digits' cells with a margin of two pixels on the left and one above. The selected byte's box
  // is drawn, and a click anywhere in a byte's box selects that byte.
  QRect byteBox(int column, int row) const;
  // The blue box around the selected byte (empty when none is shown).
  QRect selectionBox() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  // Draws `text` one character a cell from `column` of `row`.
  void drawCells(QPainter& p, int column, int row, const QString& text) const;
  frmMemory& owner_;
};

}  // namespace zx
