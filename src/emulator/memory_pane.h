// The memory pane of the emulator window: one row per byte from a first linear address, the
// instruction at CS:IP marked blue, the selected position yellow (green where both meet), an
// address box above it, arrow keys and a relative scroll bar. Qt-free: the window paints the
// rows this object gives and hands it the pane's events.
//
// The range variables the memory writers test (lMEM_FIRST_ADR, lMEM_LAST_ADR) and the selected
// position (lSELECTED_ADR, lSELECTED_LAST_ADR) are the machine's.
//
// Also here: the split of a linear address into segment and offset that several windows use,
// the segment of an address text, and the 16-bytes-a-row text dump of the memory window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cpu/machine.h"
#include "emulator/pane_view.h"
#include "emulator/tool_windows.h"

#include "foundation/convert.h"  // byte_to_CHAR_name

namespace zx {

// Bar colours, packed 00BBGGRRh.
inline constexpr uint32_t BAR_BLUE = 0xFF0000;
inline constexpr uint32_t BAR_YELLOW = 0x96FFFF;
inline constexpr uint32_t BAR_GREEN = 0x009B00;

// How a row of a pane is marked.
enum class RowMark : uint8_t { None, Blue, Yellow, Both };

// The parser of typed address texts (installed by the front end). Each returns -1 when the text
// gives no address; an empty slot gives -1.
struct AddressTexts {
  std::function<int32_t(std::string&)> physical;       // linear address; trims the text
  std::function<int32_t(const std::string&)> segment;  // 0..FFFFh
  std::function<int32_t(const std::string&)> offset;   // 0..FFFFh
};

struct SegOff {
  int32_t segment = 0;
  int32_t offset = 0;
};

// Segment and offset of a linear address, preferring segment `preferred`: its offset when that
// lies in 1..FFFEh, else the normalised form (address / 16, address mod 16); 0:0 for X <= 0.
SegOff linear_to_SEG_OFF(int32_t address, int16_t preferred);
// "SSSS:OOOO" in upper-case hexadecimal.
std::string seg_off_text(SegOff so);
// The segment an address text names: "SSSS:..." its segment, a plain linear address of five or
// more characters that address / 16, else 0.
int32_t get_segment_from_text(const std::string& text);
// The memory window's dump: rows of 16 bytes from segment:offset (= linear), at most 1024
// bytes; the three are advanced past the bytes dumped. "??" on a failure.
std::string get_memory_dump_text(const Machine& m, int32_t& segment, int32_t& offset,
                                 int32_t& linear, int32_t count);
// The name of a byte as the pane shows it: "NULL", "BEEP", "BACK", "TAB", "NEWL", "CRET", "SPA",
// "RES", or the byte itself as a one-character text.

class MemoryPane {
 public:
  MemoryPane(Machine& m, PaneView& view, ToolWindowHooks& tools);

  // Filled by the front end: the disassembly pane's reactions and the parser of address texts.
  std::function<void()> onSelectedByte;                     // fill the disassembly pane from it
  std::function<void(const std::string&)> onMarkedAddress;  // the disassembly box follows
  AddressTexts addressTexts;

  // ---- drawing --------------------------------------------------------------------------------
  void show_memory(int32_t first);
  void show_memory_at_SEG_OFF(int16_t segment, int16_t offset);
  void refresh_memory_list() { show_memory(m_.lMEM_FIRST_ADR); }
  void clear_memory_list();
  void select_memory_blue(int32_t first, int32_t last, bool showIfOutside);
  void select_memory_yellow(int32_t first, int32_t last, bool showIfOutside);
  // The memory writers' hook.
  void setMEMVALUE(int32_t address, uint8_t value, bool noCheck);

  // ---- what the window paints -------------------------------------------------------------------
  bool cleared() const { return cleared_; }
  bool outOfMemory() const { return outOfMemory_; }
  int rowCount() const;                 // rows to paint (0 when cleared or out of memory)
  int32_t rowAddress(int row) const { return m_.lMEM_FIRST_ADR + row; }
  std::string rowText(int row) const;   // " 00100: 41 065 A"
  RowMark rowMark(int row) const;
  int32_t blueFirst() const { return blueFirst_; }
  int32_t blueLast() const { return blueLast_; }
  // The address box txtIntegratedMemoryAddr.
  const std::string& addressText() const { return addressText_; }
  void setAddressText(const std::string& t);  // typed by the user (no action until Enter)

  // ---- events -------------------------------------------------------------------------------------
  void mouseDown(int button, int row);  // button 2 (right) is ignored
  void doubleClick();
  void keyDown(int keyCode);            // 38 up, 40 down
  // The scroll bar scrollMem: its new value. Returns the value the bar must take (the bar jumps
  // back from its ends) or -1 to leave it.
  int scrollChanged(int value);
  int scrollValue() const { return scrollTag_; }
  void addressEnter();                  // Enter in the address box; the bar goes back to 17000

 private:
  void redrawAt(int32_t first);
  void followAddressBox(int32_t address, bool alsoDisassembly);
  int32_t parseAddress(std::string text);
  Machine& m_;
  PaneView& view_;
  ToolWindowHooks& tools_;
  int32_t blueFirst_ = 0, blueLast_ = -1;
  int rows_ = 0;
  bool cleared_ = true;
  bool outOfMemory_ = false;
  std::string addressText_ = "0000:0000";
  std::string ownText_;     // the last text the pane wrote itself, and its address
  int32_t ownAddress_ = -1;
  int scrollTag_ = 17000;
  bool ignoreScroll_ = false;
};

}  // namespace zx
