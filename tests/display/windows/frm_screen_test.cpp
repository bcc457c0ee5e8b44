// The screen window driven on the offscreen platform: keys typed on the picture reach the
// keyboard buffer, and what the core draws from video memory shows in a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cpu/machine.h"
#include "display/display.h"
#include "display/windows/frm_screen.h"
#include "foundation/messages.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/text_fit.h"

namespace zx::test {
namespace {

class FrmScreenTest : public ::testing::Test {
 protected:
  Machine m;
  Display d{m};
  DisplayMachineHooks forward{d};
  std::unique_ptr<frmScreen> w;

  void SetUp() override {
    m.setHooks(&forward);
    w = std::make_unique<frmScreen>(d);
    w->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    w->allowUnload();
    w.reset();
  }

  void type(int qtKey, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(w->picSCREEN, &press);
  }
  // The picture the checks read; kept as a file only where ZX_SHOT_DIR names a folder for it.
  QImage screenshot(const char* name) {
    QApplication::processEvents();
    const QImage img = w->picSCREEN->grab().toImage().convertToFormat(QImage::Format_RGB32);
    keep(img, name);
    return img;
  }
  static void keep(const QImage& img, const char* name) {
    if (const char* shots = std::getenv("ZX_SHOT_DIR")) img.save(QDir(shots).filePath(name));
  }
};

TEST_F(FrmScreenTest, KeysTypedOnThePictureReachTheBuffer) {
  d.set_VIDEO_MODE(3);
  type(Qt::Key_H, "H", Qt::ShiftModifier);
  type(Qt::Key_I, "i");
  type(Qt::Key_F1, "");
  type(Qt::Key_At, "@", Qt::ShiftModifier);
  type(Qt::Key_Shift, "", Qt::ShiftModifier);  // a modifier alone is no key
  ASSERT_EQ(d.iKB_BUFFER_COUNT, 4);
  EXPECT_EQ(d.uKB_BUFFER[0].ascii, 'H');
  EXPECT_EQ(d.uKB_BUFFER[0].scan, 35);
  EXPECT_EQ(d.uKB_BUFFER[1].ascii, 'i');
  EXPECT_EQ(d.uKB_BUFFER[2].scan, 59);
  EXPECT_EQ(d.uKB_BUFFER[2].ascii, 0);
  EXPECT_EQ(d.uKB_BUFFER[3].ascii, '@');
  EXPECT_EQ(d.uKB_BUFFER[3].scan, 3);
  EXPECT_EQ(w->lblKeyboardBuffer->text(), " Hi @  4/16");
  EXPECT_EQ(w->lblKeyboardBufferASCII->text(), " 72,105,sc59,64 ");
  QApplication::processEvents();
  keep(w->grab().toImage(), "frm_screen_window.png");

  // Caps Lock is read from the text: an upper-case letter without Shift.
  type(Qt::Key_A, "A");
  EXPECT_TRUE(w->capsLockGuess());
  EXPECT_EQ(d.uKB_BUFFER[4].ascii, 'A');
  type(Qt::Key_B, "b", Qt::ShiftModifier);  // Shift with Caps Lock gives lower case
  EXPECT_EQ(d.uKB_BUFFER[5].ascii, 'b');
  type(Qt::Key_C, "c");
  EXPECT_FALSE(w->capsLockGuess());
  EXPECT_EQ(d.uKB_BUFFER[6].ascii, 'c');

  for (int i = 0; i < 12; ++i) type(Qt::Key_X, "x");
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 16);
  EXPECT_TRUE(w->lblKeyboardBuffer->text().endsWith("16/16"));
  EXPECT_EQ(w->lblKeyboardBuffer->palette().color(QPalette::WindowText), QColor(255, 0, 0));

  // A click on either label empties the buffer.
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), w->lblKeyboardBuffer->mapToGlobal(QPointF(2, 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->lblKeyboardBufferASCII, &click);
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
  EXPECT_EQ(w->lblKeyboardBuffer->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

// A full buffer of long codes never runs past the window's edge; the last keys stay visible,
// also after the window was made narrower.
TEST_F(FrmScreenTest, KeyCodeLineStaysInsideTheWindow) {
  d.set_VIDEO_MODE(3);
  for (int i = 0; i < 15; ++i) type(Qt::Key_F1, "");
  type(Qt::Key_F2, "");
  ASSERT_EQ(d.iKB_BUFFER_COUNT, 16);
  for (int width : {498, 380}) {
    SCOPED_TRACE(width);
    w->resize(width, w->height());
    QApplication::processEvents();
    QLabel* codes = w->lblKeyboardBufferASCII;
    EXPECT_LE(codes->geometry().right(), w->width() - 1);
    EXPECT_LE(codes->fontMetrics().horizontalAdvance(codes->text()), codes->width());
    EXPECT_TRUE(codes->text().endsWith("sc59,sc60 ")) << codes->text().toStdString();
  }
  d.Flush_KB_Buffer();
  EXPECT_EQ(w->lblKeyboardBufferASCII->text(), "  ");
}

TEST_F(FrmScreenTest, LineInputEchoesTypedKeysOnTheScreen) {
  d.set_VIDEO_MODE(3);
  d.clearScreen();  // attribute 07h everywhere, as after a load
  ASSERT_TRUE(d.inputString(10).waiting);
  EXPECT_TRUE(w->timerInput->isActive());
  type(Qt::Key_O, "o");
  type(Qt::Key_K, "k");
  // One blink: the cursor box from scan line 4 to 7 covers pixel rows 8..14 of the cell after "ok".
  d.setCursorSize(4, 7);
  d.timerInput_Timer();
  const QImage img = screenshot("frm_screen_cursor.png");
  auto px = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; };
  const uint32_t bg = w->palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
  EXPECT_EQ(px(2 * 8 + 3, 7), bg);
  EXPECT_EQ(px(2 * 8 + 3, 8), bg ^ 0xFFFFFFu);
  EXPECT_EQ(px(2 * 8 + 7, 14), bg ^ 0xFFFFFFu);
  EXPECT_EQ(px(2 * 8 + 7, 15), bg);
  EXPECT_EQ(px(3 * 8, 12), bg);
  EXPECT_EQ(px(3, 5), w->palette().color(QPalette::Text).rgb() & 0xFFFFFFu);  // top bar of the echoed 'o'
  type(Qt::Key_Return, "\r");
  EXPECT_FALSE(w->timerInput->isActive());
  EXPECT_EQ(screenshot("frm_screen_cursor_off.png").pixel(2 * 8 + 3, 8) & 0xFFFFFFu, bg);  // Enter erased it
  EXPECT_EQ(d.inputString(10).value, "ok");
  EXPECT_EQ(m.MEMORY[0xB8000], 'o');
  EXPECT_EQ(m.MEMORY[0xB8002], 'k');
}

TEST_F(FrmScreenTest, TextPageFromMemoryLooksRight) {
  d.set_VIDEO_MODE(3);
  QApplication::processEvents();
  ASSERT_EQ(d.iSCREEN_COLS, 80);
  ASSERT_EQ(d.iSCREEN_ROWS, 25);
  EXPECT_EQ(w->windowTitle(), "emulator screen (80x25 chars)");
  const std::string hello = "Hello, 8086!";
  for (size_t i = 0; i < hello.size(); ++i) m.mWRITE_WORD(0xB8000 + 2 * int(i), uint8_t(hello[i]), 0x1E);
  for (int c = 0; c < 16; ++c) m.mWRITE_WORD(0xB8000 + 160 + 4 * c, 0xDB, uint8_t(c));         // row 1: colours
  for (int c = 0; c < 16; ++c) m.mWRITE_WORD(0xB8000 + 160 + 4 * c + 2, 0x01, uint8_t(c << 4 | 0x0F));
  m.mWRITE_WORD(0xB8000 + 24 * 160 + 79 * 2, 'Z', 0x4F);  // last cell

  const QImage img = screenshot("frm_screen_text.png");
  ASSERT_GE(img.width(), 640);
  ASSERT_GE(img.height(), 400);
  auto px = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; };
  // 'H' of the 8 x 16 font: row 2 is C6h (ink in columns 0, 1, 5, 6).
  EXPECT_EQ(px(0, 2), 0xFFFF00u);
  EXPECT_EQ(px(2, 2), 0x000080u);
  EXPECT_EQ(px(5, 2), 0xFFFF00u);
  EXPECT_EQ(px(7, 0), 0x000080u);
  // Full blocks in the 16 attribute colours; 0 and 7 are the window's own colours.
  const QPalette pal = w->palette();
  const uint32_t expected[16] = {pal.color(QPalette::Base).rgb() & 0xFFFFFFu, 0x000080, 0x008000, 0x008080,
                                 0x800000, 0x800080, 0x808000, pal.color(QPalette::Text).rgb() & 0xFFFFFFu,
                                 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(px(16 * c + 4, 16 + 8), expected[c]) << c;
  // Bright backgrounds (bit 7) next to each block: top row of the smiling face is paper.
  EXPECT_EQ(px(16 * 9 + 8, 16), 0x0000FFu);
  EXPECT_EQ(px(16 * 15 + 8, 16), 0xFFFFFFu);
  // 'Z' on red in the bottom right cell, and the cell before it untouched.
  EXPECT_EQ(px(79 * 8 + 7, 24 * 16 + 15), 0x800000u);
  EXPECT_EQ(px(79 * 8 + 1, 24 * 16 + 3), 0xFFFFFFu);  // top bar of 'Z'
}

// The title bar shows the whole caption in every mode: the small graphics picture of mode 13h is
// shown at a whole multiple of its size, the others at their own.
struct ModeCaption {
  const char* name;
  uint8_t mode;
  int pictureW, pictureH;  // the picture's size in host pixels
};
void PrintTo(const ModeCaption& c, std::ostream* os) { *os << c.name; }

class ScreenCaptionTest : public FrmScreenTest, public ::testing::WithParamInterface<ModeCaption> {};

TEST_P(ScreenCaptionTest, TheWindowShowsItsWholeCaption) {
  const ModeCaption& c = GetParam();
  d.set_VIDEO_MODE(c.mode);
  QApplication::processEvents();
  EXPECT_GE(w->width(), captionWidth(w.get())) << w->windowTitle().toStdString();
  EXPECT_EQ(w->picSCREEN->size(), QSize(c.pictureW, c.pictureH));
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenCaptionTest,
                         ::testing::Values(ModeCaption{"text_40_columns", 0x01, 320, 400},
                                           ModeCaption{"text_80_columns", 0x03, 640, 400},
                                           ModeCaption{"vga_640x480", 0x12, 640, 480},
                                           ModeCaption{"vga_320x200_doubled", 0x13, 640, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrmScreenTest, Mode13hPaletteBarLooksRight) {
  d.set_VIDEO_MODE(0x13);
  QApplication::processEvents();
  EXPECT_EQ(w->windowTitle(), "emulator screen (40x25 chars)(320x200 pixels)");
  EXPECT_FALSE(w->cmdChangeFont->isEnabled());
  for (int y = 80; y < 120; ++y)
    for (int x = 0; x < 256; ++x) m.mWRITE_BYTE(0xA0000 + y * 320 + x, uint8_t(x));
  d.setCursorPos(0, 0, 0);
  d.add_to_SCREEN_with_attrib("VGA", 0, true, false, 0x0E, true, false);

  const QImage img = screenshot("frm_screen_mode13.png");
  ASSERT_GE(img.width(), 320);
  ASSERT_GE(img.height(), 200);
  const double sx = img.width() / 320.0, sy = img.height() / 200.0;
  auto px = [&](int x, int y) { return img.pixel(int((x + 0.5) * sx), int((y + 0.5) * sy)) & 0xFFFFFFu; };
  EXPECT_EQ(px(1, 100), 0x0000AAu);
  EXPECT_EQ(px(6, 100), 0xAA5500u);
  EXPECT_EQ(px(15, 100), 0xFFFFFFu);
  EXPECT_EQ(px(17, 100), 0x141414u);
  EXPECT_EQ(px(32, 100), 0x0000FFu);
  EXPECT_EQ(px(40, 100), 0xFF0000u);
  EXPECT_EQ(px(104, 100), 0x000071u);
  EXPECT_EQ(px(176, 100), 0x000041u);
  EXPECT_EQ(px(255, 100), 0x000000u);
  EXPECT_EQ(px(300, 100), px(300, 10));  // right of the bar: untouched memory (colour 0)
  // 'V' in the 8 x 8 font: row 0 is C6h, yellow ink on palette entry 0.
  EXPECT_EQ(px(0, 0), 0xFFFF55u);
  EXPECT_EQ(px(2, 0), 0x000000u);
}

TEST_F(FrmScreenTest, ClosingHidesTheWindowAndKeepsItLoaded) {
  int closes = 0;
  w->onUserClose = [&] { ++closes; };
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(d.bFRM_SCREEN_LOADED);
  EXPECT_EQ(closes, 1);
  d.DoShowMe();
  EXPECT_TRUE(w->isVisible());
}

TEST_F(FrmScreenTest, ClearScreenRunsTheCommandBoxAndEmptiesTheBuffer) {
  d.set_VIDEO_MODE(3);
  EXPECT_EQ(w->txtCommandPrompt->text(), "CLS");
  EXPECT_FALSE(w->txtCommandPrompt->isVisible());
  m.mWRITE_WORD(0xB8000 + 2 * 4096, 'X', 0x1E);
  d.setCursorPos(5, 6, 2);
  type(Qt::Key_Q, "q");
  w->cmdClearScreen->click();
  EXPECT_EQ(m.MEMORY[0xB8000 + 2 * 4096], 0);
  EXPECT_EQ(m.mREAD_WORD(0x454), 0);
  EXPECT_EQ(d.iKB_BUFFER_COUNT, 0);
  EXPECT_EQ(w->txtCommandPrompt->text(), "");  // the box is left empty
  d.clearScreen();
  EXPECT_EQ(w->txtCommandPrompt->text(), "");
}

TEST_F(FrmScreenTest, GridFollowsTheWindowSize) {
  d.set_VIDEO_MODE(3);
  w->resize(8 * 100 + 3, 16 * 30 + frmScreen::kPicHeightMargin + 5);
  QApplication::processEvents();
  EXPECT_EQ(d.iSCREEN_COLS, 100);
  EXPECT_EQ(d.iSCREEN_ROWS, 30);
  EXPECT_EQ(w->windowTitle(), "emulator screen (100x30 chars)");
  EXPECT_EQ(m.mREAD_WORD(0x44A), 100);
  w->resize(1, 1);
  QApplication::processEvents();
  EXPECT_GE(d.iSCREEN_COLS, 1);
  EXPECT_GE(d.iSCREEN_ROWS, 1);
}

TEST_F(FrmScreenTest, ChangeFontFallsBackToTheBitmapFontAndKeepsTheAttribute) {
  d.set_VIDEO_MODE(3);
  ScriptedPrompter p;
  ScopedPrompter scoped(p);
  p.inputs = {std::string("Fixedsys"), std::string("12")};
  w->cmdChangeFont->click();
  ASSERT_EQ(p.asked.size(), 2u);
  EXPECT_EQ(p.asked[0], "input: font name?");
  EXPECT_EQ(p.asked[1], "input: font size?");
  EXPECT_EQ(d.get_DEFAULT_ATTRIB(), 0x07);
  EXPECT_FALSE(d.hostFontInUse());
  EXPECT_EQ(d.iSCREEN_COLS, 80);

  // A host font, when the host has one, draws the text and sets the grid from its "W".
  const QStringList fams = QFontDatabase::families();
  if (fams.isEmpty()) GTEST_SKIP() << "no host fonts";
  m.mWRITE_WORD(0xB8000, 'W', 0x1E);
  p.inputs = {fams.front().toStdString(), std::string("20")};
  w->cmdChangeFont->click();
  EXPECT_TRUE(d.hostFontInUse());
  const QFontMetrics fm(w->hostFont());
  EXPECT_EQ(d.iCELL_WIDTH, std::max(1, fm.horizontalAdvance('W')));
  EXPECT_EQ(d.iSCREEN_COLS, std::max(1, w->picSCREEN->width() / d.iCELL_WIDTH));
  const QImage img = screenshot("frm_screen_hostfont.png");
  int ink = 0;
  for (int y = 0; y < d.iCELL_HEIGHT; ++y)
    for (int x = 0; x < d.iCELL_WIDTH; ++x) ink += (img.pixel(x, y) & 0xFFFFFFu) != 0x000080u;
  EXPECT_GT(ink, 0);
}


// ---- messages about the screen -------------------------------------------------------------------

// A refused video mode is said in a message that the screen window owns. The screen window may
// never have been open when a running program's first output comes: it is shown before the
// message, so that the window system keeps the message above it.
TEST(ScreenMessageTest, ARefusedModeShowsTheScreenWindowBeforeItsMessage) {
  Machine m;
  Display d{m};
  DisplayMachineHooks forward{d};
  m.setHooks(&forward);
  MessageWindowSink messages;
  frmScreen w(d);
  w.allowUnload();
  ASSERT_FALSE(w.isVisible());
  bool screenShownFirst = false;
  struct Watch : QObject {
    std::function<void()> seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show) seen();
      return false;
    }
  } watch;
  watch.seen = [&] { screenShownFirst = w.isVisible(); };
  messages.window().installEventFilter(&watch);
  d.set_VIDEO_MODE(4);
  frm_mBox* box = messages.existing_window();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(screenShownFirst) << "the screen window is shown before the message it owns";
  ASSERT_NE(box->windowHandle(), nullptr);
  EXPECT_EQ(box->windowHandle()->transientParent(), w.windowHandle());
  EXPECT_TRUE(w.isVisible());
}

// When the screen window is brought forward (a program waits for a key), a shown window that it
// owns, directly or through a window that it owns, keeps the keyboard: a message, until it is
// acknowledged; among two, the one that has it. With none, the screen window takes the keyboard.
struct ScreenKeyboardCase {
  const char* name;
  enum Owned { Nothing, ARefusedModeMessage, AMessageOfADialogItOwns, TwoDialogs } owned;
  int withTheKeyboard = 0;  // TwoDialogs: which of the two has the keyboard
};
void PrintTo(const ScreenKeyboardCase& c, std::ostream* os) { *os << c.name; }

// Gives `window` the keyboard; true once it has it (a dialog owned by the active window counts as
// active before it has the keyboard itself).
bool giveKeyboard(QWidget* window) {
  window->activateWindow();
  for (int i = 0; i < 400 && QGuiApplication::focusWindow() != window->windowHandle(); ++i) QTest::qWait(5);
  return QGuiApplication::focusWindow() == window->windowHandle();
}

class ScreenKeyboardTest : public FrmScreenTest, public ::testing::WithParamInterface<ScreenKeyboardCase> {};

TEST_P(ScreenKeyboardTest, BroughtForwardTheScreenLeavesTheKeyboardWithWhatItOwns) {
  const ScreenKeyboardCase& c = GetParam();
  MessageWindowSink messages;
  QWidget first(w.get(), Qt::Dialog), second(w.get(), Qt::Dialog);  // owned by the screen window
  first.setWindowTitle("first");
  second.setWindowTitle("second");
  QWidget* keyboard = w.get();
  switch (c.owned) {
    case ScreenKeyboardCase::Nothing: break;
    case ScreenKeyboardCase::ARefusedModeMessage:
      d.set_VIDEO_MODE(4);
      keyboard = messages.existing_window();
      break;
    case ScreenKeyboardCase::AMessageOfADialogItOwns:
      first.show();
      mbox("cannot set the same back and fore color.", message_owner(&first));
      keyboard = messages.existing_window();
      break;
    case ScreenKeyboardCase::TwoDialogs:
      first.show();
      second.show();
      keyboard = c.withTheKeyboard == 0 ? &first : &second;
      break;
  }
  ASSERT_NE(keyboard, nullptr);
  ASSERT_TRUE(giveKeyboard(keyboard));
  if (c.owned == ScreenKeyboardCase::Nothing) {
    QWidget elsewhere;  // the keyboard is in another window of the program
    elsewhere.show();
    ASSERT_TRUE(giveKeyboard(&elsewhere));
    d.DoShowMe();
    QTest::qWait(20);
    EXPECT_EQ(QGuiApplication::focusWindow(), w->windowHandle()) << "the screen window takes the keyboard";
    return;
  }
  // Every window that gets the keyboard on the way: the screen window must not take it, not
  // even for a moment before the window it owns takes it back.
  std::vector<QWindow*> focused;
  const QMetaObject::Connection watch = QObject::connect(
      qApp, &QGuiApplication::focusWindowChanged, [&focused](QWindow* window) { focused.push_back(window); });
  d.DoShowMe();  // as the wait for a key does
  QTest::qWait(20);
  QObject::disconnect(watch);
  QWindow* focus = QGuiApplication::focusWindow();
  EXPECT_EQ(focus, keyboard->windowHandle()) << "the keyboard went to " << (focus ? focus->title().toStdString() : "none");
  EXPECT_EQ(std::count(focused.begin(), focused.end(), w->windowHandle()), 0)
      << "the screen window took the keyboard on the way";
  EXPECT_TRUE(w->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Owned, ScreenKeyboardTest,
    ::testing::Values(ScreenKeyboardCase{"nothing", ScreenKeyboardCase::Nothing},
                      ScreenKeyboardCase{"a_refused_mode_message", ScreenKeyboardCase::ARefusedModeMessage},
                      ScreenKeyboardCase{"a_message_of_a_dialog_it_owns", ScreenKeyboardCase::AMessageOfADialogItOwns},
                      ScreenKeyboardCase{"two_dialogs_the_first_with_the_keyboard", ScreenKeyboardCase::TwoDialogs, 0},
                      ScreenKeyboardCase{"two_dialogs_the_second_with_the_keyboard", ScreenKeyboardCase::TwoDialogs, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx::test
