// The memory window's model: 128 bytes from a typed address as a table of eight dump rows, or
// 129 bytes as a list of one line per byte; in the table a byte is selected by its character
// column and row, moved with the arrow keys and overwritten by typing two hexadecimal digits.
//
// An address that cannot be read, lies below 0 or whose 128 bytes run past the end of memory
// shows "out of memory" (the list: empty lines), and typing there writes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/machine.h"

namespace zx::tools {

class MemoryView {
 public:
  explicit MemoryView(Machine& m) : m_(m) {}

  std::string addressText = "0000:0000";
  bool listMode = false;

  // Reads the address box and rebuilds the view. `keepLabel`: a refresh that is part of moving
  // or editing the selection, which keeps the selection shown. Returns the list lines that were
  // set or appended (list view).
  std::vector<int> refresh(bool keepLabel = false);

  // Table view.
  bool outOfMemory() const { return outOfMemory_; }
  const std::array<std::string, 8>& rows() const { return rows_; }  // without line ends
  int32_t startAddress() const { return start_; }
  int32_t segment() const { return segment_; }
  int32_t offset() const { return offset_; }

  // The selection (a byte is selected exactly while `selected()`).
  bool selected() const { return selected_; }
  int selColumn() const { return selColumn_; }
  int selRow() const { return selRow_; }
  int32_t selAddress() const { return selAddress_; }
  std::string currentAddrCaption() const;  // " 0703F "
  // A column where a byte's first hexadecimal digit stands in a table row (11, 14, ..., 56).
  static bool firstDigitColumn(int column) { return column >= 11 && column <= 56 && (column - 11) % 3 == 0; }
  // A click at character column, row: selects the byte there (refreshing first). A separator
  // column clears the selection; outside the table nothing changes.
  void clickCell(int column, int row);
  // Arrow keys: 37 left, 38 up, 39 right, 40 down.
  void arrowKey(int keyCode);
  // A typed character while a byte is selected: the high digit, then the low digit, then the
  // selection moves on (scrolling the table after its last byte). Writes through mWRITE_BYTE.
  void typeChar(char c);

  // List view.
  const std::vector<std::string>& listLines() const { return list_; }
  int32_t listSegment() const { return listSegment_; }
  int32_t listOffset() const { return listOffset_; }

 private:
  void showTable(int32_t seg, int32_t off, int32_t start, bool keepLabel);
  bool writable() const;

  Machine& m_;
  bool outOfMemory_ = false;
  std::array<std::string, 8> rows_{};
  int32_t start_ = 0, segment_ = 0, offset_ = 0;
  bool selected_ = false, secondDigit_ = false;
  int selColumn_ = 0, selRow_ = 0;
  int32_t selAddress_ = 0;
  std::vector<std::string> list_;
  int32_t listSegment_ = 0, listOffset_ = 0;
};

}  // namespace zx::tools
