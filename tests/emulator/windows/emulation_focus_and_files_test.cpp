// The emulator window handing over to other windows: "screen" brings the screen window to the
// keyboard also when it is open already, so that the key typed next reaches the program that
// waits for it and not the emulator window's boxes; "listing" and "symbol table" of the aux menu
// open their file through the desktop, or say that they could not and name the file.
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "display/display.h"
#include "display/windows/frm_screen.h"
#include "emulator/emulator.h"
#include "emulator/front_end.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "services/services.h"
#include "tools/windows/tool_windows.h"

#include "emulator/windows/emulation_window_fixture.h"

namespace zx {
namespace {

// MOV AH, 0 / INT 16h / HLT: waits for a key.
const std::vector<uint8_t> WAIT_FOR_KEY = {0xB4, 0x00, 0xCD, 0x16, 0xF4};

class ScreenFocus : public EmulationWindowFixture {
 protected:
  ScreenFocus() : EmulationWindowFixture(WAIT_FOR_KEY, "key.com") {
    showAndLoad();
  }
  // Chooses an item of the "aux" menu with the mouse, as a user does.
  void chooseAux(QAction* item) {
    QTest::mouseClick(w->cmdALU, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->mnuAUX));
    ASSERT_TRUE(item->isEnabled());
    QTest::mouseClick(w->mnuAUX, Qt::LeftButton, {}, w->mnuAUX->actionGeometry(item).center());
  }
  // True once `win` receives the keyboard (within `ms`).
  static bool waitForKeyboard(QWidget* win, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (QGuiApplication::focusWindow() != win->windowHandle() && t.elapsed() < ms) QTest::qWait(5);
    return QGuiApplication::focusWindow() == win->windowHandle();
  }

};

TEST_F(ScreenFocus, ScreenButtonBringsTheOpenScreenToTheKeyboardOfAWaitingProgram) {
  for (int i = 0; i < 10 && !w->picWaitingForInput->isVisible(); ++i) QTest::mouseClick(w->cmdStep, Qt::LeftButton);
  ASSERT_TRUE(w->picWaitingForInput->isVisible()) << "the program waits in INT 16h";
  ASSERT_TRUE(screen->isVisible()) << "the wait opened the screen";

  // The user goes back to the emulator window and clicks into an address box.
  w->activateWindow();
  ASSERT_TRUE(waitForKeyboard(w.get()));
  QTest::mouseClick(w->txtDisAddr, Qt::LeftButton);

  QTest::mouseClick(w->cmdDOS, Qt::LeftButton);  // "screen"
  ASSERT_TRUE(waitForKeyboard(screen.get())) << "the screen window has the keyboard";

  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A);
  QElapsedTimer t;
  t.start();
  while (w->picWaitingForInput->isVisible() && t.elapsed() < 2000) QTest::qWait(5);
  EXPECT_FALSE(w->picWaitingForInput->isVisible()) << "the key ended the wait";
  EXPECT_EQ(m.AL, 'a') << "the program got the key";
}

struct OpenerCase {
  const char* name;
  const char* script;  // the opener's shell script; nullptr: no such program
  const char* message;  // what the message says after the file's path; "": no message
};

void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.name; }

class DesktopOpener : public ScreenFocus, public ::testing::WithParamInterface<OpenerCase> {};

TEST_P(DesktopOpener, ListingAndSymbolTableOpenThroughTheDesktopOrSayWhyNot) {
  const OpenerCase& c = GetParam();
  const std::filesystem::path opener = dir.path() / "opener";
  if (c.script) {
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (dir.path() / "opened.txt").string() << "\"\n"
                          << c.script << "\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }
  w->desktopOpener = opener.string();
  const std::string program = (dir.path() / "key.com").string();
  for (const char* suffix : {".list.txt", ".symbol.txt"}) std::ofstream(program + suffix) << "text\r\n";

  for (QAction* item : {w->mnuListing_AUX, w->mnuSymbol_AUX}) {
    const std::string file = program + (item == w->mnuListing_AUX ? ".list.txt" : ".symbol.txt");
    SCOPED_TRACE(file);
    messages.entries.clear();
    chooseAux(item);
    // The opener's end is watched from the event loop.
    QElapsedTimer t;
    t.start();
    while (messages.entries.empty() && t.elapsed() < (*c.message ? 3000 : 600)) QTest::qWait(10);
    if (*c.message) {
      ASSERT_EQ(messages.entries.size(), 1u);
      EXPECT_EQ(messages.entries[0].text, "cannot open " + file + "\r\n(" + opener.string() + c.message + ")");
    } else {
      EXPECT_TRUE(messages.entries.empty()) << messages.entries[0].text;
    }
  }
  if (c.script) {
    std::ifstream in(dir.path() / "opened.txt");
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, program + ".list.txt") << "the opener gets the file's full path";
    EXPECT_EQ(second, program + ".symbol.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Opener, DesktopOpener,
    ::testing::Values(OpenerCase{"opens_the_file", "exit 0", ""},
                      OpenerCase{"not_installed", nullptr, " is not installed"},
                      OpenerCase{"no_program_for_the_file", "exit 3", ": the desktop has no program that opens this file"},
                      OpenerCase{"the_program_failed", "exit 4", ": the program that opens this file failed"},
                      OpenerCase{"other_failure", "exit 1", " ended with code 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
