// Messages that a running program raises, in the whole program: the message window is owned by
// the window it speaks for, so the window system keeps it above that window, and it keeps the
// keyboard until it is acknowledged, when the keyboard goes back to that window.
#include "app/windows/program.h"
#include "app/windows/program_rig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "display/windows/frm_screen.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"
#include "ide/windows/frm_main.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// True once `window` has the keyboard (within two seconds).
bool waitForKeyboard(const QWidget* window) {
  QElapsedTimer t;
  t.start();
  while (QGuiApplication::focusWindow() != window->windowHandle() && t.elapsed() < 2000) QTest::qWait(5);
  return QGuiApplication::focusWindow() == window->windowHandle();
}

class ProgramMessagesTest : public ::testing::Test, public ProgramRig {
 protected:
  // Start-up with a program on the command line: it is loaded into the shown emulator window,
  // and its messages are shown in the message window.
  void startWith(const std::string& name, const std::string& bytes) {
    dir.write(name, bytes);
    ASSERT_NO_FATAL_FAILURE(start(name, false));
    ASSERT_TRUE(program->emulation()->isVisible());
  }
};

TEST_F(ProgramMessagesTest, ARefusedVideoModeIsSaidAboveTheScreenWhichGetsTheKeyboardBackAfterOk) {
  // MOV AX, 0004h / INT 10h / MOV AH, 0 / INT 16h / RET
  startWith("mode4.com", std::string("\xB8\x04\x00\xCD\x10\xB4\x00\xCD\x16\xC3", 10));
  frmEmulation& emulation = *program->emulation();

  frmScreen& screen = *program->screen();
  QTest::mouseClick(emulation.cmdStep, Qt::LeftButton);  // MOV AX, 0004h
  QTest::mouseClick(emulation.cmdStep, Qt::LeftButton);  // INT 10h: the mode is refused
  for (int i = 0; i < 10 && !emulation.picWaitingForInput->isVisible(); ++i)
    QTest::mouseClick(emulation.cmdStep, Qt::LeftButton);
  ASSERT_TRUE(emulation.picWaitingForInput->isVisible()) << "the program waits in INT 16h";

  frm_mBox* box = program->messageWindow().existing_window();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(box->txtMessage->toPlainText(), "set_VIDEO_MODE: unsupported video mode:  4h\n");
  EXPECT_TRUE(screen.isVisible());
  // Owned by the screen window as a dialog: the window system keeps an owned dialog above its
  // owner (an owner given to a plain window is not passed on to it).
  ASSERT_NE(box->windowHandle(), nullptr);
  EXPECT_EQ(box->windowHandle()->transientParent(), screen.windowHandle());
  EXPECT_EQ(box->windowHandle()->type(), Qt::Dialog);
  // The wait brought the screen forward again; the message keeps the keyboard all the same.
  EXPECT_TRUE(waitForKeyboard(box)) << "the message has the keyboard";

  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);  // OK
  EXPECT_FALSE(box->isVisible());
  ASSERT_TRUE(waitForKeyboard(&screen)) << "the keyboard is back in the screen window";
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A);
  QElapsedTimer t;
  t.start();
  while (emulation.picWaitingForInput->isVisible() && t.elapsed() < 2000) QTest::qWait(5);
  EXPECT_FALSE(emulation.picWaitingForInput->isVisible()) << "the key reached the waiting program";
  EXPECT_EQ(program->machine().AL, 'a');
}

// An emulator that ran on this program folder before was killed and left a backup: the start says
// so while the machine is made, before any window is up. The note stays in front of the editor,
// the first window the user sees (owned by it, with the keyboard), not hidden behind it.
TEST_F(ProgramMessagesTest, ANoteSaidBeforeAnyWindowStaysInFrontOfTheEditor) {
  const fs::path run = folder.tmp_dir() / "run_0123456789ab";
  fs::create_directories(run);
  dir.write(fs::relative(run / "deleted_bkp_1.dat", dir.path()).string(), "the user's text");
  fs::copy_file(fs::path(ZX_BINARY_DIR) / "FLOPPY_0", dir / "FLOPPY_0");  // no other message
  ASSERT_NO_FATAL_FAILURE(start("", false));
  frm_mBox* box = program->messageWindow().existing_window();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isVisible());
  EXPECT_NE(box->txtMessage->toPlainText().indexOf(QString::fromStdString((run / "deleted_bkp_1.dat").string())), -1)
      << box->txtMessage->toPlainText().toStdString();
  ASSERT_TRUE(program->editor()->isVisible());
  ASSERT_NE(box->windowHandle(), nullptr);
  EXPECT_EQ(box->windowHandle()->transientParent(), program->editor()->windowHandle());
  EXPECT_TRUE(waitForKeyboard(box)) << "the note has the keyboard";
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);  // OK
  EXPECT_FALSE(box->isVisible());
  EXPECT_TRUE(waitForKeyboard(program->editor())) << "the keyboard is back in the editor";
}

}  // namespace
}  // namespace zx
