// Key translation, the 16-key buffer, the line editor and the input waits.
#include "display_fixture.h"

namespace zx::test {
namespace {

// One key press and the buffer entry it should produce.
struct KeyCase {
  const char* name;
  int vk, shift;
  bool caps;
  int scan, ascii;  // ascii -1: the key is ignored
};

// Lets gtest print each case by its name.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyTable : public DisplayTest, public ::testing::WithParamInterface<KeyCase> {};

// An ignored key leaves the buffer empty. Any other key adds exactly one entry.
TEST_P(KeyTable, TranslatesToScanAndAscii) {
  const KeyCase& c = GetParam();
  key(c.vk, c.shift, c.caps);
  if (c.ascii < 0) {
    EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
    return;
  }
  ASSERT_EQ(d.iKB_BUFFER_COUNT, 1);
  EXPECT_EQ(d.uKB_BUFFER[0].scan, c.scan);
  EXPECT_EQ(d.uKB_BUFFER[0].ascii, c.ascii);
}

// Short names for the modifier masks so the table fits.
constexpr int S = SHIFT_MASK, C = CTRL_MASK, A = ALT_MASK;

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(
        KeyCase{"F1", vk::F1, 0, false, 59, 0}, KeyCase{"C", 'C', 0, false, 46, 'c'},
        KeyCase{"ShiftC", 'C', S, false, 46, 'C'}, KeyCase{"CapsA", 'A', 0, true, 30, 'A'},
        KeyCase{"CapsShiftA", 'A', S, true, 30, 'a'}, KeyCase{"CtrlShiftA", 'A', C | S, false, 30, 'A'},
        KeyCase{"AltA", 'A', A, false, 30, 'a'}, KeyCase{"CtrlA", 'A', C, false, 30, 1},
        KeyCase{"CtrlC", 'C', C, false, 46, 3}, KeyCase{"CtrlF1", vk::F1, C, false, 59, 48},
        KeyCase{"CtrlEnter", vk::RETURN, C, false, 28, 10}, KeyCase{"CtrlShiftEnter", vk::RETURN, C | S, false, 28, 10},
        KeyCase{"Enter", vk::RETURN, 0, false, 28, 13}, KeyCase{"Shift2", '2', S, false, 3, '@'},
        KeyCase{"ShiftApostrophe", vk::OEM_7, S, false, 40, '"'}, KeyCase{"ShiftGrave", vk::OEM_3, S, false, 41, '~'},
        KeyCase{"Shift1", '1', S, false, 2, '!'}, KeyCase{"Shift3", '3', S, false, 4, '#'},
        KeyCase{"Shift4", '4', S, false, 5, '$'}, KeyCase{"Shift5", '5', S, false, 6, '%'},
        KeyCase{"Shift9", '9', S, false, 10, '('}, KeyCase{"ShiftSlash", vk::OEM_2, S, false, 53, '?'},
        KeyCase{"Space", vk::SPACE, 0, false, 57, ' '}, KeyCase{"Escape", vk::ESCAPE, 0, false, 1, 27},
        KeyCase{"Backspace", vk::BACK, 0, false, 14, 8}, KeyCase{"Left", vk::LEFT, 0, false, 75, 0},
        KeyCase{"Numpad7", vk::NUMPAD0 + 7, 0, false, 71, '7'}, KeyCase{"F12", vk::F12, 0, false, 88, 0},
        KeyCase{"NumLock", vk::NUMLOCK, 0, false, 69, 0}, KeyCase{"ScrollLock", vk::SCROLL, 0, false, 70, 0},
        KeyCase{"Shift", vk::SHIFT, S, false, 0, -1}, KeyCase{"Control", vk::CONTROL, C, false, 0, -1},
        KeyCase{"Alt", vk::MENU, A, false, 0, -1}, KeyCase{"CapsLock", vk::CAPITAL, 0, true, 0, -1},
        KeyCase{"LeftWindows", vk::LWIN, 0, false, 0, -1}, KeyCase{"RightWindows", vk::RWIN, 0, false, 0, -1},
        KeyCase{"Applications", vk::APPS, 0, false, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The set-1 scan codes of the main block, row by row as the keys lie on the keyboard.
TEST(KeyCodes, ScanCodesFollowTheKeyboardRows) {
  // Scan codes count up by one across each row. For example, Q is 16 and W is 17.
  struct Row {
    const char* keys;
    int first;
  } rows[] = {{"1234567890", 2}, {"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}};
  for (const Row& r : rows)
    for (int i = 0; r.keys[i]; ++i) EXPECT_EQ(vkToScanCode(r.keys[i]), r.first + i) << r.keys[i];
  const struct {
    int vk, scan;
  } others[] = {{vk::OEM_MINUS, 12}, {vk::OEM_PLUS, 13}, {vk::OEM_4, 26}, {vk::OEM_6, 27},
                {vk::OEM_1, 39},     {vk::OEM_7, 40},    {vk::OEM_3, 41}, {vk::OEM_5, 43},
                {vk::OEM_COMMA, 51}, {vk::OEM_PERIOD, 52}, {vk::OEM_2, 53}};
  for (const auto& o : others) EXPECT_EQ(vkToScanCode(o.vk), o.scan) << o.vk;
}

// Every digit and punctuation key with Shift gives the US shifted character.
TEST(KeyCodes, ShiftedCharactersOfTheUsLayout) {
  // The two strings pair up by position. Passing a character that is already shifted returns it
  // unchanged.
  const std::string plain = "1234567890-=[]\\;',./`";
  const std::string shifted = "!@#$%^&*()_+{}|:\"<>?~";
  ASSERT_EQ(plain.size(), shifted.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(shifted_key_char(plain[i]), shifted[i]) << plain[i];
    EXPECT_EQ(shifted_key_char(shifted[i]), shifted[i]) << "already shifted: " << shifted[i];
  }
}

// The caption shows the buffered characters and the count out of 16. The codes list each key's
// ASCII in decimal, or "sc" plus the scan code when ASCII is 0, as for F1.
TEST_F(DisplayTest, BufferHoldsSixteenKeysAndShowsThem) {
  key('A');
  key(vk::RETURN);
  key(vk::F1);
  EXPECT_EQ(d.kbBufferCaption, " a    3/16");
  EXPECT_EQ(d.kbBufferCodes, " 97,13,sc59 ");
  // With the 3 keys above, the buffer fills at loop index 12. Index 15 holds '1' + 12 % 9 = '4',
  // and later keys are not stored.
  for (int i = 0; i < 14; ++i) key('1' + i % 9);
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 16);
  EXPECT_TRUE(d.kbBufferFull());
  key('Z');  // the 17th key is dropped
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 16);
  EXPECT_EQ(d.uKB_BUFFER[15].ascii, '4');
  EXPECT_NE(d.kbBufferCaption.find("16/16"), std::string::npos);
  d.Flush_KB_Buffer();
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
  EXPECT_EQ(d.kbBufferCaption, "   0/16");
  EXPECT_EQ(d.kbBufferCodes, "  ");
}

// The first call only starts the wait: it sets the machine waiting flag and the blink timer. A
// second wait is refused while this one is pending. The result after the key packs scan * 256 +
// ASCII, so Ctrl+C gives 46 * 256 + 3.
TEST_F(DisplayTest, CharacterWaitCompletesWhenAKeyArrives) {
  auto r = d.inputChar_NOECHO();
  EXPECT_TRUE(r.waiting);
  EXPECT_TRUE(m.bWAITING_FOR_INPUT);
  EXPECT_TRUE(d.timerInputRunning());
  EXPECT_FALSE(d.inputWaitReady());
  EXPECT_TRUE(d.inputString(10).value.empty());  // a second wait is refused, the first goes on
  EXPECT_EQ(d.pendingWait(), Display::WaitKind::Char);
  key('C', CTRL_MASK);  // no line input: Ctrl+C is an ordinary key
  EXPECT_EQ(hooks.satisfied, 1);
  EXPECT_EQ(hooks.breaks, 0);
  EXPECT_TRUE(d.inputWaitReady());
  r = d.inputChar_NOECHO();  // the step runs again
  EXPECT_FALSE(r.waiting);
  EXPECT_EQ(r.value, 46 * 256 + 3);
  EXPECT_FALSE(m.bWAITING_FOR_INPUT);
  EXPECT_FALSE(d.timerInputRunning());
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);

  key('B');
  key('D');
  // A key already in the buffer is returned at once and only that key is taken. Here the result is
  // the ASCII alone, with no scan code.
  const auto c = d.inputChar();  // a key in the buffer: no wait at all
  EXPECT_FALSE(c.waiting);
  EXPECT_EQ(c.value, 'b');
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 1);
  EXPECT_EQ(d.pendingWait(), Display::WaitKind::None);
}

// Each new input call shows the screen once, even when it completes at once. Running the step
// again for the same pending wait, or a refused wait, shows nothing more. The key result is 48 *
// 256 + 'b', with 48 as B's scan code.
TEST_F(DisplayTest, EveryInputShowsTheScreenEvenWithAKeyAlreadyWaiting) {
  struct CountingView : DisplayView {
    int shows = 0;
    void DoShowMe() override { ++shows; }
  } view;
  d.setView(&view);
  key('B');
  const auto r = d.inputChar_NOECHO();
  EXPECT_FALSE(r.waiting);
  EXPECT_EQ(r.value, 48 * 256 + 'b');
  EXPECT_EQ(view.shows, 1);
  EXPECT_FALSE(d.timerInputRunning());
  EXPECT_TRUE(d.inputChar().waiting);
  EXPECT_EQ(view.shows, 2);
  EXPECT_TRUE(d.inputChar().waiting);  // the same wait, the step run again
  EXPECT_EQ(view.shows, 2);
  EXPECT_TRUE(d.inputString(5).value.empty());  // refused while the key wait is pending
  EXPECT_EQ(view.shows, 2);
  d.cancelInputWait();
  EXPECT_TRUE(d.inputString(5).waiting);
  EXPECT_EQ(view.shows, 3);
  d.setView(nullptr);
}

// A timer tick during the wait turns the step-delay controls off. Clearing the screen stops the
// blink timer but keeps the Char wait, and the key that completes it turns the controls back on.
TEST_F(DisplayTest, ClearScreenDuringAKeyWaitStopsTheBlinkButTheWaitGoesOn) {
  ASSERT_TRUE(d.inputChar().waiting);
  d.timerInput_Timer();
  EXPECT_FALSE(hooks.stepDelayEnabled);  // no step delay changes while an input waits
  d.clearScreen();
  EXPECT_FALSE(d.timerInputRunning());
  EXPECT_EQ(d.pendingWait(), Display::WaitKind::Char);
  EXPECT_TRUE(d.inputChar().waiting);
  key('K');
  EXPECT_EQ(d.inputChar().value, 'k');
  EXPECT_TRUE(hooks.stepDelayEnabled);
  EXPECT_FALSE(m.bWAITING_FOR_INPUT);
}

// Cancelling clears the machine's waiting flag, so the next call starts a fresh wait.
TEST_F(DisplayTest, StopCancelsAWaitAndTheStepWaitsAgain) {
  EXPECT_TRUE(d.inputChar().waiting);
  d.cancelInputWait();
  EXPECT_FALSE(m.bWAITING_FOR_INPUT);
  EXPECT_EQ(d.pendingWait(), Display::WaitKind::None);
  EXPECT_TRUE(d.inputChar().waiting);
}

// A processor reset while a service waits for a key or a line ends the wait: the next step moves
// IP again.
TEST_F(DisplayTest, ProcessorResetEndsEveryWait) {
  // The loop runs a key wait, then a line wait. After the reset the input mode is 3, as after a
  // finished line. A NOP at CS:0 then moves IP to 1 in one step, so the machine is no longer held
  // waiting.
  for (bool line : {false, true}) {
    SCOPED_TRACE(line ? "line" : "key");
    EXPECT_TRUE(line ? d.inputString(5).waiting : d.inputChar().waiting);
    ASSERT_TRUE(m.bWAITING_FOR_INPUT);
    Reset_CPU_State(m);
    EXPECT_FALSE(m.bWAITING_FOR_INPUT);
    EXPECT_EQ(d.pendingWait(), Display::WaitKind::None);
    EXPECT_FALSE(d.timerInputRunning());
    EXPECT_EQ(d.iINPUT_MODE, 3);
    m.CS = 0x1000;
    m.IP = 0;
    m.MEMORY[Machine::linear(m.CS, 0)] = 0x90;
    doStep(m);
    EXPECT_EQ(m.IP, 1);
  }
}

// Line input starts at column 0 of row 5 with room for 4 characters, and input mode is 0 while it
// runs. finish collects the line by calling inputString again with the same length.
class LineInput : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    d.setCursorPos(0, 5, 0);
    ASSERT_TRUE(d.inputString(4).waiting);
    ASSERT_EQ(d.iINPUT_MODE, 0);
  }
  std::string finish() {
    const auto r = d.inputString(4);
    EXPECT_FALSE(r.waiting);
    return r.value;
  }
};

TEST_F(LineInput, EchoesEditsAndEndsOnEnter) {
  key('H', SHIFT_MASK);
  key('I');
  key(vk::BACK);
  key('O');
  key('K');
  key('X');
  key('Y');  // the line is full: dropped without echo
  EXPECT_EQ(rowText(5, 0, 5), std::string("Hokx") + '\0');
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);  // keys of a line input never reach the buffer
  EXPECT_TRUE(d.inputString(4).waiting);
  key(vk::RETURN);
  EXPECT_EQ(hooks.satisfied, 1);
  EXPECT_EQ(rowText(5, 0, 5), std::string("Hokx") + '\0');  // Enter is not echoed
  EXPECT_EQ(finish(), "Hokx");
  EXPECT_EQ(d.iINPUT_MODE, 3);
  EXPECT_FALSE(m.bWAITING_FOR_INPUT);
}

// Each echoed key reports the timer as started again. Enter stops it once; after that, keys go to
// the buffer and leave the timer alone.
TEST_F(LineInput, EachEchoRestartsTheBlinkInterval) {
  struct TimerView : DisplayView {
    int starts = 0, stops = 0;
    void inputTimerChanged(bool running) override { ++(running ? starts : stops); }
  } view;
  d.setView(&view);
  key('A');
  key('B');
  EXPECT_EQ(view.starts, 2);
  EXPECT_EQ(view.stops, 0);
  key(vk::RETURN);
  EXPECT_EQ(view.stops, 1);
  key('C');  // the line has ended: the key goes to the buffer, no timer
  EXPECT_EQ(view.starts, 2);
  d.setView(nullptr);
}

// Backspace on an empty line leaves the screen untouched. With text set directly and the cursor in
// column 0, it drops the last character, blanks column 0, and the cursor stays there.
TEST_F(LineInput, BackspaceAtTheStartOfTheRowAndOnAnEmptyLine) {
  m.mWRITE_WORD(cell(5, 0), 'q', 0x07);
  key(vk::BACK);  // empty line: nothing
  EXPECT_EQ(chr(5, 0), 'q');
  d.sINPUT_LINE = "ab";
  key(vk::BACK);  // column 0: the text loses a character, column 0 is blanked
  EXPECT_EQ(d.sINPUT_LINE, "a");
  EXPECT_EQ(chr(5, 0), ' ');
  EXPECT_EQ(cursor(), std::make_pair(0, 5));
}

// The cursor moves down one row and keeps column 3; it does not return to column 0.
TEST_F(LineInput, CtrlEnterAppendsALineFeed) {
  d.setCursorPos(3, 5, 0);
  key(vk::RETURN, CTRL_MASK);
  EXPECT_EQ(d.sINPUT_LINE, "\n");
  EXPECT_EQ(cursor(), std::make_pair(3, 6));
}

// byteBREAK_FLAG is left as the fixture has it. Ctrl+C then calls the break hook, ends the wait,
// and puts nothing in the buffer.
TEST_F(LineInput, CtrlCWithTheBreakFlagEndsTheInputAndCallsTheBreakHandler) {
  key('A');
  key('C', CTRL_MASK);
  EXPECT_EQ(hooks.breaks, 1);
  EXPECT_EQ(d.pendingWait(), Display::WaitKind::None);
  EXPECT_FALSE(m.bWAITING_FOR_INPUT);
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
}

// With the flag cleared, Ctrl+C is stored as byte 3 and echoed like any other character.
TEST_F(LineInput, CtrlCWithoutTheBreakFlagIsAnOrdinaryCharacter) {
  m.byteBREAK_FLAG = 0;
  key('C', CTRL_MASK);
  EXPECT_EQ(hooks.breaks, 0);
  EXPECT_EQ(d.sINPUT_LINE, "\x03");
  EXPECT_EQ(chr(5, 0), 3);
}

// Clearing the screen satisfies the wait, and the typed text, lower-case 'z' since Shift was not
// held, becomes the line.
TEST_F(LineInput, ClearScreenEndsTheLineWithWhatWasTyped) {
  key('Z');
  d.clearScreen();
  EXPECT_EQ(hooks.satisfied, 1);
  EXPECT_EQ(finish(), "z");
}

// The four-character wait from SetUp is cancelled first, because a second wait would be refused.
// With length 0, typed keys are not kept and Enter returns an empty line.
TEST_F(LineInput, ZeroLengthAcceptsNothing) {
  d.cancelInputWait();
  ASSERT_TRUE(d.inputString(0).waiting);
  key('A');
  EXPECT_TRUE(d.sINPUT_LINE.empty());
  key(vk::RETURN);
  EXPECT_EQ(d.inputString(0).value, "");
}

TEST_F(DisplayTest, BlinkingCursorIsDrawnAndErasedWithXor) {
  d.setCursorPos(2, 1, 0);
  const uint32_t before = d.pixel(2 * 8, 16 + 12);
  ASSERT_TRUE(d.inputChar().waiting);
  d.timerInput_Timer();
  EXPECT_TRUE(d.bCURSOR_DRAWN);
  EXPECT_EQ(d.pixel(2 * 8, 16 + 12), before ^ 0x00FFFFFFu);
  EXPECT_EQ(d.pixel(2 * 8, 16 + 11), before);  // scan line 6 of 8 starts at pixel row 12 of 16
  key('Q');
  EXPECT_FALSE(d.inputChar().waiting);
  EXPECT_FALSE(d.bCURSOR_DRAWN);  // ending the wait erased the image
  EXPECT_EQ(d.pixel(2 * 8, 16 + 12), before);
}

// Scan lines are doubled for the 16-row cell: start 6 gives pixel row 12 and bottom 7 gives 14.
// When start exceeds bottom, as in 7, 2, the image runs from the bottom line to the start line,
// giving rows 4..14. Each timer tick toggles the image between drawn and erased.
TEST_F(DisplayTest, CursorShapesScaleToTheCellHeight) {
  struct {
    uint8_t start, bottom;
    int firstRow, lastRow;  // pixel rows of the 16-row cell that the image covers
  } cases[] = {{6, 7, 12, 14}, {0, 7, 0, 14}, {3, 3, 6, 6}, {7, 2, 4, 14}, {2, 3, 4, 6}};
  d.setCursorPos(4, 3, 0);
  ASSERT_TRUE(d.inputChar().waiting);
  for (const auto& c : cases) {
    d.setCursorSize(c.start, c.bottom);
    const uint32_t bg = d.pixel(4 * 8, 3 * 16);
    d.timerInput_Timer();
    ASSERT_TRUE(d.bCURSOR_DRAWN);
    for (int y = 0; y < 16; ++y) {
      const bool inverted = y >= c.firstRow && y <= c.lastRow;
      EXPECT_EQ(d.pixel(4 * 8 + 7, 3 * 16 + y), inverted ? (bg ^ 0x00FFFFFFu) : bg)
          << int(c.start) << "-" << int(c.bottom) << " row " << y;
    }
    d.timerInput_Timer();  // erased again
    EXPECT_FALSE(d.bCURSOR_DRAWN);
  }
  d.setDefaultCursorType();
  EXPECT_EQ(d.getCursor_StartLine(), 6);
  EXPECT_EQ(d.getcursor_BottomLine(), 7);
}

}  // namespace
}  // namespace zx::test
