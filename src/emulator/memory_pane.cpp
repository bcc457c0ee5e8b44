/*
 * Keeps a one-byte-per-row view of machine memory and formats segment:offset addresses, hex bytes
 * and the memory window's 16-bytes-a-row dump. show_memory sets the machine's
 * lMEM_FIRST_ADR..lMEM_LAST_ADR range, and rowCount, rowText and rowMark read that range and
 * memory whenever the window paints. The blue and yellow selectors move that range when asked,
 * then call followAddressBox, which writes the address box and remembers the text it wrote so
 * parseAddress can map it back without the parser. Mouse, arrow-key, scroll and Enter events each
 * end in show_memory with a new first address.
 */
#include "emulator/memory_pane.h"

#include <cctype>

namespace zx {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

// Fixed width, upper case, keeping only the low nibbles: hex(12345h, 4) gives "2345".
std::string hex(uint32_t v, int digits) {
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = HEX[v & 15];
  return s;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Trims spaces only; tabs stay.
std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

// The value of the leading hexadecimal digits (0 when none); false when it passes `limit`.
bool leadingHex(const std::string& s, int64_t limit, int64_t& value) {
  // Stops at the first non-hex character, so "12G4" gives 12h and an empty text gives 0. The limit
  // is checked after each digit.
  value = 0;
  for (char c : s) {
    const int d = hexDigit(c);
    if (d < 0) break;
    value = value * 16 + d;
    if (value > limit) return false;
  }
  return true;
}

}  // namespace

SegOff linear_to_SEG_OFF(int32_t address, int16_t preferred) {
  // With preferred 0700h, 7125h gives 0700:0125. 20000h gives offset 19000h, outside 1..FFFEh, so
  // it becomes 2000:0000.
  if (address <= 0) return {0, 0};
  const int32_t off = address - static_cast<int32_t>(static_cast<uint16_t>(preferred)) * 16;
  if (off >= 1 && off <= 0xFFFE) return {static_cast<uint16_t>(preferred), off};
  return {address / 16, address % 16};
}

std::string seg_off_text(SegOff so) {
  return hex(static_cast<uint32_t>(so.segment) & 0xFFFF, 4) + ":" + hex(static_cast<uint32_t>(so.offset) & 0xFFFF, 4);
}

int32_t get_segment_from_text(const std::string& text) {
  const std::string t = trim(text);
  const size_t colon = t.find(':');
  int64_t v = 0;
  if (colon == std::string::npos) {
    // Without a colon, fewer than five characters give 0; "12345" gives 1234h.
    if (t.size() < 5) return 0;
    if (!leadingHex(t, 0x7FFFFFFF, v)) return 0;
    return static_cast<int32_t>(v / 16);
  }
  // With a colon only the part before it counts, and a value over FFFFh gives 0.
  if (!leadingHex(trim(t.substr(0, colon)), 0xFFFF, v)) return 0;
  return static_cast<int32_t>(v);
}


std::string get_memory_dump_text(const Machine& m, int32_t& segment, int32_t& offset,
                                 int32_t& linear, int32_t count) {
  if (count > 1024) count = 1024;
  std::string out;
  int32_t done = 0;
  while (done < count) {
    std::string row = hex(static_cast<uint32_t>(segment) & 0xFFFF, 4) + ":" +
                      hex(static_cast<uint32_t>(offset) & 0xFFFF, 4) + "  ";
    std::string chars;
    for (int i = 0; i < 16 && done < count; ++i, ++done) {
      const uint8_t b = m.mREAD_BYTE(linear);
      row += hex(b, 2);
      row += i == 7 ? '-' : ' ';
      // NUL, BEL, BS, TAB, LF, CR and FFh are shown as '.' in the character column.
      const bool dot = b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 255;
      chars += dot ? '.' : static_cast<char>(b);
      ++linear;
      // At offset FFFFh the offset wraps to 0 and the segment rises by 1000h (10000h bytes), so
      // segment:offset keeps naming `linear`.
      if ((offset & 0xFFFF) == 0xFFFF) {
        offset = 0;
        segment += 0x1000;
      } else {
        ++offset;
      }
    }
    // A full row is 11 address characters plus 16 * 3 byte characters = 59, so only a short last
    // row is padded.
    if (row.size() < 59) row.append(59 - row.size(), ' ');
    out += row + "   " + chars + "\r\n";
  }
  return out;
}

// ---- the pane -----------------------------------------------------------------------------------

MemoryPane::MemoryPane(Machine& m, PaneView& view, ToolWindowHooks& tools)
    : m_(m), view_(view), tools_(tools) {}

int32_t MemoryPane::parseAddress(std::string text) {
  // The pane's own texts name their address without the parser (and do not depend on the
  // registers): the address box is compared after every step.
  if (!ownText_.empty() && text == ownText_) return ownAddress_;
  if (!addressTexts.physical) return -1;
  return addressTexts.physical(text);
}

void MemoryPane::followAddressBox(int32_t address, bool alsoDisassembly) {
  // When the box already names this address it is left alone, and the disassembly box is not
  // notified.
  if (parseAddress(addressText_) == address) return;
  addressText_ = seg_off_text(linear_to_SEG_OFF(address, m_.CS));
  ownText_ = addressText_;
  ownAddress_ = address;
  view_.memoryAddressTextChanged();
  if (alsoDisassembly && onMarkedAddress) onMarkedAddress(addressText_);
}

void MemoryPane::show_memory(int32_t first) {
  // While the emulator window is hidden nothing changes, not even the machine's range.
  if (!view_.emulatorVisible()) return;
  rows_ = view_.memoryRows();
  if (rows_ < 0) rows_ = 0;
  m_.lMEM_FIRST_ADR = first;
  // One byte per row: 20 rows from 1000h cover 1000h..1013h. With 0 rows, last is first - 1 and
  // the range is empty.
  m_.lMEM_LAST_ADR = first + rows_ - 1;
  cleared_ = false;
  // A view that passes the end of memory paints no rows and leaves the address box as it was.
  outOfMemory_ = m_.lMEM_LAST_ADR > LAST_BYTE_ADDRESS;
  view_.memoryPaneChanged();
  if (outOfMemory_) return;
  followAddressBox(first, false);
}

void MemoryPane::show_memory_at_SEG_OFF(int16_t segment, int16_t offset) {
  show_memory(Machine::linear(segment, offset));
}

void MemoryPane::clear_memory_list() {
  cleared_ = true;
  view_.memoryPaneChanged();
}

int MemoryPane::rowCount() const { return cleared_ || outOfMemory_ ? 0 : rows_; }

std::string MemoryPane::rowText(int row) const {
  const int32_t a = rowAddress(row);
  const uint8_t b = m_.mREAD_BYTE(a);
  std::string s = " ";
  // Five hex digits, six above FFFFFh; byte 41h at 100h gives " 00100: 41 065 A".
  s += hex(static_cast<uint32_t>(a), a > 0xFFFFF ? 6 : 5);
  s += ": ";
  s += hex(b, 2);
  s += ' ';
  s += static_cast<char>('0' + b / 100);
  s += static_cast<char>('0' + b / 10 % 10);
  s += static_cast<char>('0' + b % 10);
  s += ' ';
  s += byte_to_CHAR_name(b);
  return s;
}

RowMark MemoryPane::rowMark(int row) const {
  const int32_t a = rowAddress(row);
  // Blue starts as 0..-1, an empty range, so no row is blue until select_memory_blue.
  const bool blue = a >= blueFirst_ && a <= blueLast_;
  const bool yellow = a >= m_.lSELECTED_ADR && a <= m_.lSELECTED_LAST_ADR;
  if (blue && yellow) return RowMark::Both;
  if (blue) return RowMark::Blue;
  if (yellow) return RowMark::Yellow;
  return RowMark::None;
}

void MemoryPane::select_memory_blue(int32_t first, int32_t last, bool showIfOutside) {
  // Outside the view and without showIfOutside, only the address boxes follow and the blue range
  // keeps its old value.
  if (!(first >= m_.lMEM_FIRST_ADR && first <= m_.lMEM_LAST_ADR)) {
    if (!showIfOutside) {
      followAddressBox(first, true);
      return;
    }
    show_memory(first);
  }
  // Checked again because show_memory does nothing while the window is hidden.
  if (first >= m_.lMEM_FIRST_ADR && first <= m_.lMEM_LAST_ADR) {
    blueFirst_ = first;
    blueLast_ = last;
    show_memory(m_.lMEM_FIRST_ADR);
  }
  followAddressBox(first, true);
}

void MemoryPane::select_memory_yellow(int32_t first, int32_t last, bool showIfOutside) {
  if (!(first >= m_.lMEM_FIRST_ADR && first <= m_.lMEM_LAST_ADR)) {
    if (!showIfOutside) {
      followAddressBox(first, true);
      return;
    }
    show_memory(first);
  }
  if (first >= m_.lMEM_FIRST_ADR && first <= m_.lMEM_LAST_ADR) {
    m_.lSELECTED_ADR = first;
    m_.lSELECTED_LAST_ADR = last;
    show_memory(m_.lMEM_FIRST_ADR);
  }
  followAddressBox(first, true);
}

void MemoryPane::setMEMVALUE(int32_t address, uint8_t, bool noCheck) {
  // Any write inside the view redraws it from memory; noCheck redraws even for writes outside the
  // view.
  if (!noCheck && !(address >= m_.lMEM_FIRST_ADR && address <= m_.lMEM_LAST_ADR)) return;
  show_memory(m_.lMEM_FIRST_ADR);
}

void MemoryPane::setAddressText(const std::string& t) {
  addressText_ = t;
}

void MemoryPane::mouseDown(int button, int row) {
  if (button == 2 || row < 0) return;
  // A row maps to first address + row; clicks below the last byte are ignored.
  const int32_t a = m_.lMEM_FIRST_ADR + row;
  if (a > m_.lMEM_LAST_ADR) return;
  // Selects one byte without scrolling the view.
  select_memory_yellow(a, a, false);
  if (onSelectedByte) onSelectedByte();
}

void MemoryPane::doubleClick() {
  // Split preferring CS, as the address box is.
  const SegOff so = linear_to_SEG_OFF(m_.lSELECTED_ADR, m_.CS);
  ToolWindowHooks::call(tools_.extendedViewer_showMemory, static_cast<uint16_t>(so.segment),
                        static_cast<uint16_t>(so.offset));
}

void MemoryPane::keyDown(int keyCode) {
  const int32_t next = pane_arrow_target(m_.lMEM_FIRST_ADR, keyCode);
  // A negative target means the key does not move the view.
  if (next >= 0) show_memory(next);
}

int MemoryPane::scrollChanged(int value) {
  int32_t next = -1;
  const int setBack = pane_scroll(scrollTag_, value, m_.lMEM_FIRST_ADR, next);
  if (next >= 0) show_memory(next);
  return setBack;
}

void MemoryPane::addressEnter() {
  std::string t = addressText_;
  // The parser may rewrite the text, and the box takes back that text. An address it rejects
  // leaves the view where it is.
  const int32_t a = addressTexts.physical ? addressTexts.physical(t) : -1;
  addressText_ = t;
  view_.memoryAddressTextChanged();
  if (a >= 0) show_memory(a);
  scrollTag_ = 17000;
}

}  // namespace zx
