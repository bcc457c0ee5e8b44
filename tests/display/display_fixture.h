// A machine with its screen attached the way the emulator attaches it: memory writes into video
// memory reach the Display through the machine's hooks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/executor.h"
#include "cpu/machine.h"
#include "display/display.h"
#include "foundation/messages.h"

namespace zx::test {

// Counts each hook call or keeps it as a flag, so tests can check what the Display signalled.
// Tests set pointerShown themselves, and mousePointerOff clears it.
struct RecordingDisplayHooks : DisplayHooks {
  int satisfied = 0, breaks = 0, scrolls = 0, cleared = 0;
  bool pointerShown = false;
  // Starts true, so a test can see the Display turn the step-delay controls off while an input
  // waits and turn them back on when the wait ends.
  bool stepDelayEnabled = true;
  void stepDelayControlsEnabled(bool on) override { stepDelayEnabled = on; }
  void inputWaitSatisfied() override { ++satisfied; }
  void do_INT_21h_23h() override { ++breaks; }
  void screenScrolled(int32_t, int32_t) override { ++scrolls; }
  void textPagesCleared() override { ++cleared; }
  bool mousePointerShown() override { return pointerShown; }
  void mousePointerOff() override { pointerShown = false; }
};

class DisplayTest : public ::testing::Test {
 protected:
  // Members are built in declaration order. The Machine exists before the Display that takes it,
  // and the Display exists before the forwarding hooks that take it.
  Machine m;
  Display d{m};
  DisplayMachineHooks forward{d};
  RecordingDisplayHooks hooks;
  RecordingMessageSink messages;
  // Routes messages to the recording sink for the life of each test.
  ScopedMessageSink scopedSink{messages};

  // Memory writes through the machine's hooks reach d. The Display's own signals go to the
  // recording hooks. Every test starts from Form_Load followed by text mode 3.
  void SetUp() override {
    m.setHooks(&forward);
    d.setHooks(&hooks);
    d.Form_Load();
    d.set_VIDEO_MODE(3);
  }

  // Text memory starts at 0xB8000, pages lie 4096 bytes apart, and each cell is two bytes: the
  // character, then the attribute. In mode 3 with 80 columns, row 1 column 2 of page 0 is 0xB8000
  // + (80 + 2) * 2 = 0xB80A4.
  int32_t cell(int row, int col, int page = 0) const {
    return 0xB8000 + page * 4096 + (row * d.iSCREEN_COLS + col) * 2;
  }
  uint8_t chr(int row, int col, int page = 0) const { return m.MEMORY[cell(row, col, page)]; }
  uint8_t att(int row, int col, int page = 0) const { return m.MEMORY[cell(row, col, page) + 1]; }
  // Returns the page's column from 0x450 + 2 * page and its row from the byte after. For example,
  // setCursorPos(0, 5, 0) reads back as (0, 5).
  std::pair<int, int> cursor(int page = 0) const {
    return {m.MEMORY[0x450 + 2 * page], m.MEMORY[0x451 + 2 * page]};
  }
  // Writes one character at the cursor of the given page, by default light grey on black.
  void putc(uint8_t ch, bool msdos = false, uint8_t attr = 0x07, int page = 0) {
    d.setChar_and_Attribute_at_CurrentPos(ch, attr, true, static_cast<uint8_t>(page), true, msdos);
  }
  // Delivers a key press the way the window does, through Form_KeyDown.
  void key(int vk, int shift = 0, bool caps = false) { d.Form_KeyDown(KeyEvent{vk, shift, caps}); }
  // Collects only the character bytes of n cells and skips the attributes. Zero bytes stay in the
  // string as '\0'.
  std::string rowText(int row, int from, int n, int page = 0) const {
    std::string s;
    for (int c = from; c < from + n; ++c) s.push_back(static_cast<char>(chr(row, c, page)));
    return s;
  }
};

}  // namespace zx::test
