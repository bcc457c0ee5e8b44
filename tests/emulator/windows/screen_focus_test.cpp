// The screen window and the keyboard: "screen" brings the screen window to the keyboard also when
// it is open already, so that the key typed next reaches the program that waits for it and not
// the emulator window's boxes.
#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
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

namespace zx {
namespace {

// MOV AH, 0 / INT 16h / HLT: waits for a key.
const std::vector<uint8_t> WAIT_FOR_KEY = {0xB4, 0x00, 0xCD, 0x16, 0xF4};

class ScreenFocus : public ::testing::Test {
 protected:
  ScreenFocus() {
    for (const char* f : {"INT_VECT", "bios.zorazire", "default.binf", "FLOPPY_0"})
      std::filesystem::copy_file(std::filesystem::path(ZX_BINARY_DIR) / f, dir.path() / f);
    std::ofstream(dir.path() / "key.com", std::ios::binary)
        .write(reinterpret_cast<const char*>(WAIT_FOR_KEY.data()), static_cast<std::streamsize>(WAIT_FOR_KEY.size()));
    m.setHooks(&hub);
    m.sPORT_FILE = folder.port_file().string();
    emu = std::make_unique<Emulator>(services, hub);
    front = std::make_unique<EmulatorFrontEnd>(*emu, tools);
    flags = std::make_unique<frmFLAGS>(m, hub);
    alu = std::make_unique<frmALU>(m, hub);
    screen = std::make_unique<frmScreen>(display);
    w = std::make_unique<frmEmulation>(*front, *screen, *flags, *alu);
    front->installHotKeys();
    w->Form_Load();
    emu->stepBack.Init_Step_Back();
    w->show();
    front->load((dir.path() / "key.com").string());
  }
  ~ScreenFocus() override {
    w->allowUnload();
    w->close();
    screen->allowUnload();
    flags->unloadForGood();
  }
  // True once `win` receives the keyboard (within `ms`).
  static bool waitForKeyboard(QWidget* win, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (QGuiApplication::focusWindow() != win->windowHandle() && t.elapsed() < ms) QTest::qWait(5);
    return QGuiApplication::focusWindow() == win->windowHandle();
  }

  testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  RecordingMessageSink messages;
  ScopedMessageSink sink{messages};
  ScriptedPrompter prompts;
  ScopedPrompter usePrompts{prompts};
  Machine m;
  HookHub hub;
  Display display{m};
  Services services{m, display, folder};
  ToolWindowHooks tools;
  std::unique_ptr<Emulator> emu;
  std::unique_ptr<EmulatorFrontEnd> front;
  std::unique_ptr<frmFLAGS> flags;
  std::unique_ptr<frmALU> alu;
  std::unique_ptr<frmScreen> screen;
  std::unique_ptr<frmEmulation> w;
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

}  // namespace
}  // namespace zx
