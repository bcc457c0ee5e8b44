// The disassembly pane of the emulator window: a window of code bytes from a first linear address,
// disassembled one instruction per row; the instruction at CS:IP marked blue, the selected line
// yellow (green where both meet); an address box and a relative scroll bar. Qt-free: the window
// paints the lines this object gives and hands it the pane's events.
//
// The code window (lDIS_FIRST_ADR..lDIS_LAST_ADR, which the memory writers test) is the
// machine's. It holds three bytes for each row but the last, plus one, and never more than the
// 201 bytes the buffers hold: a pane taller than 67 rows reads 201 bytes and shows the lines they
// give, and lDIS_LAST_ADR names the last byte actually read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "emulator/memory_pane.h"
#include "emulator/pane_view.h"

namespace zx {

inline constexpr int32_t DIS_MAX_CODE_BYTES = 201;
inline constexpr int32_t DIS_TEXT_SIZE = 4001;
inline constexpr int32_t DIS_MAX_LINES = 201;

// "JMP 0FFFF" followed by more hexadecimal digits (a sign-extended target) loses the four F.
std::string fix_327xo_dis_fix(const std::string& line);

class DisassemblyPane {
 public:
  DisassemblyPane(Machine& m, PaneView& view, MemoryPane& memory);

  // Cleared while memory is filled in bulk (the loaders' bDIS_LIST_ENABLED); null: always set.
  const bool* listEnabled = nullptr;

  // ---- filling and marking --------------------------------------------------------------------
  void disassemble_FROM(int32_t address, bool bySegmentOffset = false, int32_t segment = 0,
                        int32_t offset = 0);
  void draw_disassembly_list();
  void selectDisassembledLine(int32_t address, uint32_t colour, bool markBytes);
  void set_line_color(int line, uint32_t colour);
  void clear_disassembly_list();
  void free_disassembly_memory() { clear_disassembly_list(); }
  // Fill from CS:IP and mark it blue (the transfers that load CS:IP).
  void disassemble_at_CS_IP();
  // "show current instruction (at CS:IP)": mark CS:IP blue with its bytes.
  void mnuSelect_lines_at_CS_IP_Click();
  // A click in the memory pane: fill from the selected byte and mark the first line yellow.
  void select_disassembled_line_according_to_selected_byte();

  // ---- what the window paints -------------------------------------------------------------------
  bool outOfMemory() const { return outOfMemory_; }
  // Lines to paint: 0 .. lastLine() (then the row " ..."); -1 when none.
  int lastLine() const { return cleared_ ? -1 : lDIS_LAST_LINE; }
  const std::string& lineText(int i) const { return lines_[static_cast<size_t>(i)]; }
  RowMark lineMark(int i) const;
  int32_t lineAddress(int i) const { return m_.lDIS_FIRST_ADR + offsets_[static_cast<size_t>(i)]; }
  int32_t lineCount() const { return lDIS_LINE_COUNT; }
  int csIpLine() const { return lDIS_CS_IP_LINE; }
  int selectedLine() const { return lDIS_SELECTED_LINE; }
  int32_t bytesRead() const { return lDIS_BYTE_COUNT; }
  // The address box txtDisAddr.
  const std::string& addressText() const { return addressText_; }
  void setAddressText(const std::string& t) { addressText_ = t; }
  // The memory pane marked a range: its box text follows.
  void followAddressText(const std::string& t);

  // ---- events -------------------------------------------------------------------------------------
  void mouseDown(int row);
  void keyDown(int keyCode);  // 38 up, 40 down
  int scrollChanged(int value);
  int scrollValue() const { return scrollTag_; }
  void cmdDisassemble_Click();  // Enter in the address box; the bar goes back to 17000

 private:
  bool enabled() const { return !listEnabled || *listEnabled; }
  void split_disassembled_text();
  Machine& m_;
  PaneView& view_;
  MemoryPane& memory_;

  std::array<uint8_t, DIS_MAX_CODE_BYTES> code_{};
  std::array<char, DIS_TEXT_SIZE> text_{};
  std::array<int32_t, DIS_MAX_LINES> offsets_{};
  std::vector<std::string> lines_ = std::vector<std::string>(DIS_MAX_LINES);
  int32_t lDIS_BYTE_COUNT = 0;
  int32_t lDIS_LINE_COUNT = 0;
  int32_t lDIS_LAST_LINE = 0;
  int32_t lDIS_CS_IP_LINE = -1;
  int32_t lDIS_SELECTED_LINE = -1;
  bool cleared_ = true;
  bool outOfMemory_ = false;
  std::string addressText_ = "0000:0000";
  int scrollTag_ = 17000;
};

}  // namespace zx
