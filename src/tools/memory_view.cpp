/*
 * Keeps the memory window's state between events. refresh parses the address box and fills either
 * the table, through showTable, or the list. clickCell and arrowKey move the selection, and
 * typeChar writes nibbles into the selected byte and advances. Every handler refreshes, so the
 * shown bytes follow the writes, and the selection fields are kept only while the table is shown.
 */
#include "tools/memory_view.h"

#include "tools/tool_text.h"

namespace zx::tools {

namespace {
// Any character that is not a hex digit counts as 0.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}
// A text of blanks only becomes empty.
std::string trimBlanks(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
}  // namespace

// Only 20 bits are shown, as five digits.
std::string MemoryView::currentAddrCaption() const {
  return " " + hexText(static_cast<uint32_t>(selAddress_) & 0xFFFFF, 5) + " ";
}

std::vector<int> MemoryView::refresh(bool keepLabel) {
  addressText = trimBlanks(addressText);
  const auto a = parse_address(m_, addressText);
  int32_t seg = 0, off = 0, start = -1;
  if (a) {
    seg = a->segment;
    off = a->offset;
    start = a->linear;
  }
  std::vector<int> changed;
  if (!listMode) {
    showTable(seg, off, start, keepLabel);
    return changed;
  }
  listSegment_ = seg;
  listOffset_ = off;
  start_ = start;
  // The view needs all 129 bytes inside memory; a failed parse also marks it out of memory.
  const bool bad = !a || start < 0 || start + 128 > LAST_BYTE_ADDRESS;
  outOfMemory_ = bad;
  if (list_.size() < 129) list_.resize(129);
  for (int k = 0; k < 129; ++k) {
    std::string line;
    if (!bad) {
      // With offset FFF0h only 16 lines are built before the offset would pass FFFFh.
      if (off + k > 0xFFFF) break;  // the offset does not wrap into the next segment
      const uint8_t b = m_.mREAD_BYTE(start + k);
      line = eaHex(seg, off + k) + ":  " + byteHEX(b) + "  " + byteDEC(b) + "  " + byte_to_CHAR_name(b);
    }
    // Only lines whose text changed are reported, so the window repaints just those.
    if (list_[k] != line) {
      list_[k] = std::move(line);
      changed.push_back(k);
    }
  }
  return changed;
}

void MemoryView::showTable(int32_t seg, int32_t off, int32_t start, bool keepLabel) {
  start_ = start;
  segment_ = seg;
  offset_ = off;
  outOfMemory_ = start < 0 || start + 128 > LAST_BYTE_ADDRESS;
  if (outOfMemory_) {
    rows_.fill("");
    rows_[0] = "out of memory";
  } else {
    const std::string dump = get_memory_dump_text(m_, seg, off, start, 128);
    size_t pos = 0;
    // The dump is cut at each CR LF into exactly eight rows.
    for (int r = 0; r < 8; ++r) {
      const size_t end = dump.find("\r\n", pos);
      rows_[r] = dump.substr(pos, end - pos);
      pos = end + 2;
    }
  }
  // A refresh started by the user clears the selection; moves and edits pass keepLabel to keep it.
  if (!keepLabel) selected_ = false;
}

bool MemoryView::writable() const {
  return selected_ && !outOfMemory_ && selAddress_ >= 0 && selAddress_ <= LAST_BYTE_ADDRESS;
}

void MemoryView::clickCell(int column, int row) {
  refresh(false);
  if (column < 11 || column > 57 || row < 0 || row > 7 || outOfMemory_) return;
  // A click on a byte's second digit selects that byte, and a click on the blank after it finds no
  // first digit.
  const int first = firstDigitColumn(column) ? column : firstDigitColumn(column - 1) ? column - 1 : -1;
  if (first >= 0) {
    selColumn_ = first;
    selRow_ = row;
    // Column 14, row 2 gives byte (14 - 11) / 3 = 1 of row 2, which is start + 33.
    selAddress_ = start_ + 16 * row + (first - 11) / 3;
    selected_ = true;
    secondDigit_ = false;
    return;
  }
  selected_ = false;  // a separator column
  secondDigit_ = false;
}

void MemoryView::arrowKey(int keyCode) {
  if (keyCode < 37 || keyCode > 40) return;
  switch (keyCode) {
    // Left and right stop at the row's first byte (column 11) and last byte (column 56); they do
    // not move to another row.
    case 37: if (selColumn_ >= 12) { selColumn_ -= 3; --selAddress_; } break;
    case 38: if (selRow_ > 0) { --selRow_; selAddress_ -= 16; } break;
    case 39: if (selColumn_ <= 55) { selColumn_ += 3; ++selAddress_; } break;
    case 40: if (selRow_ < 7) { ++selRow_; selAddress_ += 16; } break;
  }
  // The selection flag is saved and restored around the refresh so that the arrow move keeps it.
  const bool was = selected_;
  refresh(true);
  selected_ = was;
}

void MemoryView::typeChar(char c) {
  if (!writable()) return;
  const int v = hexDigitValue(c);
  const uint8_t old = m_.mREAD_BYTE(selAddress_);
  if (!secondDigit_) {
    // The first digit replaces the high nibble and keeps the low one: old 3Ch with '7' gives 7Ch,
    // and a following 'A' gives 7Ah.
    m_.mWRITE_BYTE(selAddress_, static_cast<uint8_t>(v * 16 + (old & 0x0F)));
    secondDigit_ = true;
    refresh(true);
    return;
  }
  m_.mWRITE_BYTE(selAddress_, static_cast<uint8_t>((old & 0xF0) + v));
  secondDigit_ = false;
  refresh(true);
  selColumn_ += 3;
  if (selColumn_ > 56) {
    selColumn_ = 11;
    if (++selRow_ > 7) {
      // After the last byte the address box moves to the next byte within the typed segment, or to
      // a five-digit linear address when that segment would pass FFFFh, and the table scrolls.
      const SegOff so = linear_to_SEG_OFF(selAddress_ + 1, get_segment_from_text(addressText));
      addressText = so.segment > 0xFFFF ? hexText(static_cast<uint32_t>(selAddress_ + 1), 5)
                                        : eaHex(so.segment, so.offset);
      refresh(true);
      selColumn_ = 11;
      selRow_ = 0;
    }
  }
  // Advanced last, so that after a scroll the new start and row 0, column 11 both point at this
  // byte.
  ++selAddress_;
}

}  // namespace zx::tools
