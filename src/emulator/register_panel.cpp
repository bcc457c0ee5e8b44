/*
 * Keeps the seventeen register boxes as upper-case hexadecimal text, one per BOXES entry, and ties
 * edits of that text to the Machine's registers. show_Registers copies each register into its box
 * through write while bSHOWING_REGISTERS is set, so changed only highlights the box and tells the
 * view. Any other text change (setText) also runs store, which parses the text with boxValue into
 * the register, tells the tool windows and, for CS or IP, reselects the disassembly lines.
 * Tool-window refreshes are gathered as flags by toolWindowsFollow and run by flushToolWindows,
 * either at once or when the view asks.
 */
#include "emulator/register_panel.h"

#include "emulator/disassembly_pane.h"

namespace zx {

namespace {

// Indexed directly by the RegisterBox number, so its order must match the enum; halves have 2
// digits and give the full register's name to the viewer.
const RegisterBoxInfo BOXES[REGISTER_BOX_COUNT] = {
    {"txtAH", "AH", 2, "AX"}, {"txtAL", "AL", 2, "AX"}, {"txtBH", "BH", 2, "BX"},
    {"txtBL", "BL", 2, "BX"}, {"txtCH", "CH", 2, "CX"}, {"txtCL", "CL", 2, "CX"},
    {"txtDH", "DH", 2, "DX"}, {"txtDL", "DL", 2, "DX"}, {"txtCS", "CS", 4, "CS"},
    {"txtIP", "IP", 4, "IP"}, {"txtSS", "SS", 4, "SS"}, {"txtSP", "SP", 4, "SP"},
    {"txtBP", "BP", 4, "BP"}, {"txtSI", "SI", 4, "SI"}, {"txtDI", "DI", 4, "DI"},
    {"txtDS", "DS", 4, "DS"}, {"txtES", "ES", 4, "ES"},
};

// -1 marks a non-hex character, where boxValue stops reading.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The caller keeps box within 0..REGISTER_BOX_COUNT-1; there is no range check.
const RegisterBoxInfo& registerBoxInfo(int box) { return BOXES[box]; }

RegisterPanel::RegisterPanel(Machine& m, PaneView& view, ToolWindowHooks& tools, DisassemblyPane& dis)
    : m_(m), view_(view), tools_(tools), dis_(dis) {
  // Boxes start at zero, so a first show_Registers highlights only the registers that are not zero
  // (write skips equal text).
  for (int b = 0; b < REGISTER_BOX_COUNT; ++b) boxes_[static_cast<size_t>(b)].text = BOXES[b].digits == 2 ? "00" : "0000";
}

std::string RegisterPanel::format(int box, int32_t value) {
  static constexpr char H[] = "0123456789ABCDEF";
  const int digits = BOXES[box].digits;
  std::string s(static_cast<size_t>(digits), '0');
  // Masking to the box width turns negatives into their two's complement: IP = -2 gives 0xFFFE,
  // "FFFE"; AL = 0x107 gives "07".
  uint32_t v = static_cast<uint32_t>(value) & (digits == 2 ? 0xFFu : 0xFFFFu);
  for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = H[v & 15];
  return s;
}

// Reading stops at the first non-hex character: "1G" gives 1, "" gives 0. 16-bit boxes sign-extend
// ("FFFE" gives -2); 8-bit boxes give 0..255.
int32_t RegisterPanel::boxValue(int box) const {
  // The leading hexadecimal digits; none gives 0. Only the register's width counts.
  uint32_t v = 0;
  for (char c : boxes_[static_cast<size_t>(box)].text) {
    const int d = hexDigit(c);
    if (d < 0) break;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  if (BOXES[box].digits == 2) return static_cast<int32_t>(v & 0xFF);
  return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

void RegisterPanel::write(int box, int32_t value) {
  Box& b = boxes_[static_cast<size_t>(box)];
  std::string t = format(box, value);
  if (t == b.text) return;  // the same text: no change, the colours stay
  b.text = std::move(t);
  changed(box);
}

// Text longer than the box is cut to its width ("12345" into IP becomes "1234"); an out-of-range
// box or unchanged text does nothing.
void RegisterPanel::setText(int box, const std::string& text) {
  if (box < 0 || box >= REGISTER_BOX_COUNT) return;
  Box& b = boxes_[static_cast<size_t>(box)];
  const size_t maxLength = static_cast<size_t>(BOXES[box].digits);
  std::string t = text.size() > maxLength ? text.substr(0, maxLength) : text;
  if (t == b.text) return;
  b.text = std::move(t);
  changed(box);
}

// Under the display guard the register already holds the value, so only the highlight and repaint
// happen; otherwise the text goes back into the register.
void RegisterPanel::changed(int box) {
  boxes_[static_cast<size_t>(box)].highlighted = true;
  view_.registerBoxChanged(box);
  if (bSHOWING_REGISTERS) return;
  store(box);
  ToolWindowHooks::call(tools_.registerEdited, std::string(BOXES[box].viewer));
  if (box == BOX_CS || box == BOX_IP) dis_.mnuSelect_lines_at_CS_IP_Click();
}

// The halves take the low byte and the 16-bit registers the low word of boxValue.
void RegisterPanel::store(int box) {
  const int32_t v = boxValue(box);
  const uint8_t b = static_cast<uint8_t>(v);
  const int16_t w = static_cast<int16_t>(v);
  switch (box) {
    case BOX_AH: m_.AH = b; break;
    case BOX_AL: m_.AL = b; break;
    case BOX_BH: m_.BH = b; break;
    case BOX_BL: m_.BL = b; break;
    case BOX_CH: m_.CH = b; break;
    case BOX_CL: m_.CL = b; break;
    case BOX_DH: m_.DH = b; break;
    case BOX_DL: m_.DL = b; break;
    case BOX_CS: m_.CS = w; break;
    case BOX_IP: m_.IP = w; break;
    case BOX_SS: m_.SS = w; break;
    case BOX_SP: m_.SP = w; break;
    case BOX_BP: m_.BP = w; break;
    case BOX_SI: m_.SI = w; break;
    case BOX_DI: m_.DI = w; break;
    case BOX_DS: m_.DS = w; break;
    case BOX_ES: m_.ES = w; break;
    default: break;
  }
}

void RegisterPanel::show_Registers() {
  bSHOWING_REGISTERS = true;
  // Swallows any exception from the CS:IP selections and the tool-window refresh, so a failure
  // there does not stop the writes after it.
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  write(BOX_AL, m_.AL);
  write(BOX_AH, m_.AH);
  write(BOX_BL, m_.BL);
  write(BOX_BH, m_.BH);
  write(BOX_CL, m_.CL);
  write(BOX_CH, m_.CH);
  write(BOX_DL, m_.DL);
  write(BOX_DH, m_.DH);
  write(BOX_CS, m_.CS);
  write(BOX_IP, m_.IP);
  // Computed only after CS and IP are both written, so the marked line matches the new CS:IP.
  const int32_t linear = Machine::linear(m_.CS, m_.IP);
  if (selectCodeStub) step([&] { selectCodeStub(linear); });
  step([&] { dis_.selectDisassembledLine(linear, BAR_BLUE, true); });
  write(BOX_SS, m_.SS);
  write(BOX_SP, m_.SP);
  write(BOX_BP, m_.BP);
  write(BOX_SI, m_.SI);
  write(BOX_DI, m_.DI);
  write(BOX_DS, m_.DS);
  write(BOX_ES, m_.ES);
  // The stack, extended-viewer, FPU and memory windows follow the shown registers.
  step([&] { toolWindowsFollow(false); });
  bSHOWING_REGISTERS = false;
}

// Each call sets one flag; finishStep's show_Registers (false) followed by toolWindowsFollow(true)
// leaves both set. While deferred, the flags pile up until flushToolWindows.
void RegisterPanel::toolWindowsFollow(bool variablesToo) {
  if (variablesToo) {
    variablesBehind_ = true;
  } else {
    registersBehind_ = true;
  }
  if (view_.deferToolWindows()) {
    view_.toolWindowsBehind();
  } else {
    flushToolWindows();
  }
}

void RegisterPanel::flushToolWindows() {
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  // Each flag is cleared before its hook runs, so a throwing hook is not repeated on the next
  // flush; registers go before variables.
  if (registersBehind_) {
    registersBehind_ = false;
    step([&] { ToolWindowHooks::call(tools_.registersShown); });
  }
  if (variablesBehind_) {
    variablesBehind_ = false;
    step([&] { ToolWindowHooks::call(tools_.update_VAR_WINDOW); });
  }
}

void RegisterPanel::Reset_registers_highlight() {
  for (int b = 0; b < REGISTER_BOX_COUNT; ++b) {
    Box& box = boxes_[static_cast<size_t>(b)];
    // Only boxes that are highlighted are cleared and repainted.
    if (!box.highlighted) continue;
    box.highlighted = false;
    view_.registerBoxChanged(b);
  }
}

void RegisterPanel::doubleClick(int box) {
  if (box < 0 || box >= REGISTER_BOX_COUNT) return;
  // AH and AL both open the viewer on "AX", from the viewer column of BOXES.
  ToolWindowHooks::call(tools_.extendedViewer_showRegister, std::string(BOXES[box].viewer));
}

}  // namespace zx
