/*
 * Keeps the disassembly pane's state: it reads a window of code bytes, has the disassembler turn
 * them into lines with byte offsets, and trims the lines to the rows the view offers.
 * disassemble_FROM is the single filling path. It writes the machine's lDIS_FIRST_ADR and
 * lDIS_LAST_ADR, splits the text into lines_, and draw_disassembly_list tells the view to repaint.
 * Marking is index-based: lDIS_CS_IP_LINE and lDIS_SELECTED_LINE are row numbers, and a mark is
 * valid only for the current fill. Selecting a line also selects its bytes in the memory pane.
 */
#include "emulator/disassembly_pane.h"

#include <algorithm>

#include "platform/disasm.h"

namespace zx {

namespace {

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

// Five or more characters, all hexadecimal digits: a plain linear address.
bool plainLinear(const std::string& t) {
  if (t.size() < 5) return false;
  return std::all_of(t.begin(), t.end(), isHexDigit);
}

}  // namespace

std::string fix_327xo_dis_fix(const std::string& line) {
  // Only a target written with more than the four F (a sign-extended offset) is rewritten: a
  // jump to offset FFFFh itself ("JMP 0FFFFh") stays as it is.
  if (line.size() > 9 && line.compare(0, 9, "JMP 0FFFF") == 0 && isHexDigit(line[9])) {
    // "JMP 0FFFFFF80h" becomes "JMP 0FF80h".
    return "JMP 0" + line.substr(9);
  }
  return line;
}

DisassemblyPane::DisassemblyPane(Machine& m, PaneView& view, MemoryPane& memory)
    : m_(m), view_(view), memory_(memory) {}

void DisassemblyPane::disassemble_FROM(int32_t address, bool bySegmentOffset, int32_t segment,
                                       int32_t offset) {
  if (!enabled()) return;
  // The address box, and the start offset handed to the disassembler.
  SegOff so;
  if (bySegmentOffset) {
    so = {segment, offset};
  } else {
    // An address from 1 to FFFFh past the CS base is shown as CS:offset. Any other address is
    // shown as (address / 16):(address % 16). With CS = 0700h, 7100h shows as "0700:0100" and
    // 20005h shows as "2000:0005".
    const int32_t off = address - static_cast<int32_t>(static_cast<uint16_t>(m_.CS)) * 16;
    if (off >= 1 && off <= 0xFFFF) {
      so = {static_cast<uint16_t>(m_.CS), off};
    } else {
      so = {address / 16, address % 16};
    }
  }
  addressText_ = seg_off_text(so);
  view_.disassemblyAddressTextChanged();

  int rows = view_.disassemblyRows();
  if (rows < 1) rows = 1;
  // Three bytes are read for each row except the last, plus one: 10 rows read 28 bytes, capped at
  // the buffer size.
  const int32_t count = std::min<int32_t>(3 * (rows - 1) + 1, DIS_MAX_CODE_BYTES);
  // The code window is stored on the machine before the range check, so the memory writers always
  // test the latest window.
  m_.lDIS_FIRST_ADR = address;
  m_.lDIS_LAST_ADR = address + count - 1;
  cleared_ = false;
  if (address < 0 || m_.lDIS_LAST_ADR > LAST_BYTE_ADDRESS) {
    outOfMemory_ = true;
    lDIS_LINE_COUNT = 0;
    lDIS_LAST_LINE = 0;
    lDIS_CS_IP_LINE = -1;
    lDIS_SELECTED_LINE = -1;
    view_.disassemblyPaneChanged();
    return;
  }
  outOfMemory_ = false;
  for (int32_t i = 0; i < count; ++i) code_[static_cast<size_t>(i)] = m_.mREAD_BYTE(address + i);
  lDIS_BYTE_COUNT = count;
  const int32_t n = disassemble(text_.data(), DIS_TEXT_SIZE, offsets_.data(), DIS_MAX_LINES,
                                code_.data(), count, static_cast<int32_t>(so.offset & 0xFFFF));
  lDIS_LINE_COUNT = n - 1;
  lDIS_CS_IP_LINE = -1;
  lDIS_SELECTED_LINE = -1;
  split_disassembled_text();
}

void DisassemblyPane::split_disassembled_text() {
  int32_t n = 0;
  std::string line;
  for (int32_t i = 0; i < DIS_TEXT_SIZE && text_[static_cast<size_t>(i)] != 0; ++i) {
    const char c = text_[static_cast<size_t>(i)];
    if (c == '\n') {
      if (n >= DIS_MAX_LINES) break;
      lines_[static_cast<size_t>(n++)] = fix_327xo_dis_fix(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // The line after the last newline is dropped. lDIS_LAST_LINE = n - 2, so 5 lines show rows 0 to
  // 3, and a single line leaves -1.
  if (n > 0) lines_[static_cast<size_t>(n - 1)].clear();  // the last line is never shown
  lDIS_LAST_LINE = std::max<int32_t>(n - 2, -1);
  draw_disassembly_list();
}

void DisassemblyPane::draw_disassembly_list() {
  if (!outOfMemory_ && !cleared_) {
    const int32_t visible = std::max(view_.disassemblyRows() - 2, 0);
    if (lDIS_LAST_LINE > visible) {
      lDIS_LAST_LINE = visible;
      lDIS_LINE_COUNT = visible + 1;
    }
  }
  view_.disassemblyPaneChanged();
}

RowMark DisassemblyPane::lineMark(int i) const {
  const bool blue = i == lDIS_CS_IP_LINE;
  const bool yellow = i == lDIS_SELECTED_LINE;
  if (blue && yellow) return RowMark::Both;
  if (yellow) return RowMark::Yellow;
  if (blue) return RowMark::Blue;
  return RowMark::None;
}

void DisassemblyPane::set_line_color(int line, uint32_t colour) {
  // Any colour other than BAR_BLUE sets the selected line.
  if (colour == BAR_BLUE) {
    lDIS_CS_IP_LINE = line;
  } else {
    lDIS_SELECTED_LINE = line;
  }
  draw_disassembly_list();
}

void DisassemblyPane::selectDisassembledLine(int32_t address, uint32_t colour, bool markBytes) {
  auto usable = [&] { return !cleared_ && !outOfMemory_ && lDIS_LINE_COUNT >= 1; };
  auto mark = [&] {
    for (int32_t i = 0; i < lDIS_LINE_COUNT; ++i) {
      if (lineAddress(i) != address) continue;
      set_line_color(i, colour);
      // A line's bytes run up to the byte before the next line's address; lineAddress(i + 1) stays
      // within the offsets, because the count is one less than the lines the disassembler gave.
      if (markBytes) memory_.select_memory_blue(address, lineAddress(i + 1) - 1, true);
      return true;
    }
    return false;
  };
  // Nothing is marked when the pane shows fewer than two lines.
  if (!usable() || lDIS_LAST_LINE <= 0) return;
  if (address < lineAddress(0) || address > lineAddress(lDIS_LINE_COUNT - 1)) {
    disassemble_FROM(address);
    if (!usable()) return;
  }
  if (mark()) return;
  // The address points into an instruction: fill from it once more.
  disassemble_FROM(address);
  if (usable()) mark();
}

void DisassemblyPane::clear_disassembly_list() {
  lDIS_CS_IP_LINE = 0;
  lDIS_SELECTED_LINE = -1;
  for (auto& l : lines_) l.clear();
  lDIS_LAST_LINE = 0;
  lDIS_LINE_COUNT = 0;
  cleared_ = true;
  outOfMemory_ = false;
  view_.disassemblyPaneChanged();
}

void DisassemblyPane::disassemble_at_CS_IP() {
  const int32_t a = Machine::linear(m_.CS, m_.IP);
  // The fill comes first, so CS:IP is inside the listed range when selectDisassembledLine
  // searches.
  disassemble_FROM(a);
  selectDisassembledLine(a, BAR_BLUE, false);
}

void DisassemblyPane::mnuSelect_lines_at_CS_IP_Click() {
  selectDisassembledLine(Machine::linear(m_.CS, m_.IP), BAR_BLUE, true);
}

void DisassemblyPane::select_disassembled_line_according_to_selected_byte() {
  disassemble_FROM(m_.lSELECTED_ADR);
  set_line_color(0, BAR_YELLOW);
}

void DisassemblyPane::followAddressText(const std::string& t) {
  addressText_ = t;
  view_.disassemblyAddressTextChanged();
}

void DisassemblyPane::mouseDown(int row) {
  // Clicks outside the shown lines, and clicks on an empty or out-of-memory pane, are ignored.
  if (cleared_ || outOfMemory_ || row < 0 || row > lDIS_LAST_LINE) return;
  set_line_color(row, BAR_YELLOW);
  memory_.select_memory_yellow(lineAddress(row), lineAddress(row + 1) - 1, true);
}

void DisassemblyPane::keyDown(int keyCode) {
  const int32_t next = pane_arrow_target(m_.lDIS_FIRST_ADR, keyCode);
  if (next >= 0) disassemble_FROM(next);
}

int DisassemblyPane::scrollChanged(int value) {
  int32_t next = -1;
  // pane_scroll may give a new first address in next, and the method returns the value the bar is
  // set back to.
  const int setBack = pane_scroll(scrollTag_, value, m_.lDIS_FIRST_ADR, next);
  if (next >= 0) disassemble_FROM(next);
  return setBack;
}

void DisassemblyPane::cmdDisassemble_Click() {
  scrollTag_ = 17000;
  const AddressTexts& p = memory_.addressTexts;
  if (!p.physical) return;
  // A copy is passed because the physical callback can trim its text in place.
  std::string t = addressText_;
  const int32_t x = p.physical(t);
  if (x < 0) return;
  const std::string typed = trim(addressText_);
  // A plain linear address is shown in the CS-relative or address/16 form. A typed segment:offset
  // keeps its own form in the box, and the linear form is used only when either part fails.
  if (plainLinear(typed)) {
    disassemble_FROM(x);
  } else {
    const int32_t g = p.segment ? p.segment(typed) : -1;
    const int32_t o = p.offset ? p.offset(typed) : -1;
    if (g < 0 || o < 0) {
      disassemble_FROM(x);
    } else {
      disassemble_FROM(x, true, g, o);
    }
  }
  if (!cleared_ && !outOfMemory_ && lDIS_LINE_COUNT >= 1 && x >= lineAddress(0) &&
      x <= lineAddress(lDIS_LINE_COUNT - 1)) {
    selectDisassembledLine(x, BAR_YELLOW, false);
  }
}

}  // namespace zx
