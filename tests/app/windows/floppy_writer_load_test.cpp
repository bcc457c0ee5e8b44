// The floppy writer in the whole program: the file becomes the program at 0100:0000 (registers,
// panes, memory and caption show it), the floppy service writes its sectors from memory, and the
// dialog belongs to the emulator window and opens centred over it.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "app/windows/program.h"
#include "app/windows/program_rig.h"
#include "emulator/windows/frm_emulation.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"
#include "tools/windows/frm_write_bin_to_floppy.h"
#include "tools/windows/tool_windows.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

class FloppyWriterLoadTest : public ::testing::Test, public ProgramRig {
 protected:
  FloppyWriterLoadTest() {
    dir.write("FLOPPY_0", std::string(1474560, '\0'));
    // The kernel: MOV AX,1234h, then 'K' up to 600 bytes (two sectors, the second part full).
    dir.write("kernel.bin", std::string("\xB8\x34\x12", 3) + std::string(597, 'K'));
  }
  frmEmulation& emulation() { return *program->emulation(); }
  EmulatorFrontEnd& front() { return program->front(); }
  void step() { QTest::mouseClick(emulation().cmdStep, Qt::LeftButton); }
  // Opens the writer from the emulator's menu and types the kernel's path and sector 2.
  frmWriteBinToFloppy* openForKernelAtSector2() {
    emulation().mnuWriteBinToFloppy->trigger();
    frmWriteBinToFloppy* w = program->toolWindows()->floppyWriter();
    if (!w) return nullptr;
    QTest::keyClick(w->txtPathToBinFile, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->txtPathToBinFile, QString::fromStdString(kernel()));
    QTest::keyClick(w->comboSector, Qt::Key_Down);
    return w;
  }
  std::string kernel() const { return (dir / "kernel.bin").string(); }
  std::string image() const {
    std::ifstream in(dir / "FLOPPY_0", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  static uint16_t u(int16_t v) { return static_cast<uint16_t>(v); }
};

TEST_F(FloppyWriterLoadTest, TheFileBecomesTheProgramAndTheServiceWritesItFromMemory) {
  dir.write("prog.com", std::string("\x40\x40\x40\xC3", 4));  // INC AX x3, RET
  start("prog.com");
  step();
  Machine& m = program->machine();
  ASSERT_EQ(u(m.CS), 0x0700);
  ASSERT_EQ(m.get_AX(), 1);

  frmWriteBinToFloppy* w = openForKernelAtSector2();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->parentWidget(), &emulation()) << "owned by the emulator window";
  EXPECT_LE((w->frameGeometry().center() - emulation().frameGeometry().center()).manhattanLength(), 2)
      << "centred over the emulator window";
  EXPECT_EQ(w->lblSectorsInBootFile->text(), "Size: 600 bytes. Sectors: 2");
  EXPECT_EQ(w->comboSector->currentText(), "2");

  prompter.answers = {true};
  QTest::mouseClick(w->cmdWrite, Qt::LeftButton);
  ASSERT_FALSE(messages.entries.empty());
  EXPECT_EQ(messages.entries.back().text, "2 sectors are written successfully!");
  EXPECT_EQ(messages.entries.back().owner.window, static_cast<const void*>(w)) << "the dialog owns its report";

  // The registers, the panes and the caption are the kernel's, as after any binary load at 0100:0000.
  EXPECT_EQ(u(m.CS), 0x0100);
  EXPECT_EQ(m.IP, 0);
  EXPECT_EQ(u(m.DS), 0x0100);
  EXPECT_EQ(u(m.ES), 0x0100);
  EXPECT_EQ(u(m.SS), 0x0100);
  EXPECT_EQ(m.get_AX(), 2) << "AH = 0, AL = sectors written, as the disk service reports";
  EXPECT_EQ(front().registers.text(BOX_CS), "0100");
  EXPECT_EQ(front().registers.text(BOX_IP), "0000");
  EXPECT_EQ(front().registers.text(BOX_AL), "02");
  EXPECT_EQ(front().memory.addressText(), "0100:0000");
  EXPECT_EQ(front().disassembly.lineText(0), "MOV AX, 1234h");
  EXPECT_EQ(emulation().windowTitle(), "emulator: kernel.bin");
  EXPECT_EQ(program->emulator().sOpenedExecutable, kernel());
  EXPECT_EQ(m.MEMORY[0x1000], 0xB8);
  EXPECT_EQ(m.MEMORY[0x1000 + 599], 'K');

  // Sectors 2 and 3 hold the file, and the rest of sector 3 the memory behind it (the loader's NOPs).
  const std::string img = image();
  EXPECT_EQ(img.substr(512, 600), std::string("\xB8\x34\x12", 3) + std::string(597, 'K'));
  EXPECT_EQ(img[512 + 600], '\x90');
  EXPECT_EQ(img[511], '\0');
  EXPECT_EQ(img[1536], '\0');

  // The loaded file counts as a finished program: the next step offers to reload it.
  prompter.asked.clear();
  prompter.answers = {false};
  step();
  ASSERT_FALSE(prompter.asked.empty());
  EXPECT_EQ(prompter.asked.front(), "question: program terminated. reload:\r\n  " + kernel() + " ?");

  // "close" hides the dialog and the emulator window keeps the focus.
  QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(emulation().isVisible());
}

// A program that waits for a key: the load ends the wait, so a key pressed afterwards does not
// run the loaded file's first instruction behind the "terminated" mark.
TEST_F(FloppyWriterLoadTest, TheLoadEndsAWaitForInput) {
  dir.write("wait.com", std::string("\xB4\x00\xCD\x16\xC3", 5));  // MOV AH,0; INT 16h; RET
  start("wait.com");
  step();
  step();
  step();
  ASSERT_TRUE(front().run.stepPending()) << "waiting for a key";

  frmWriteBinToFloppy* w = openForKernelAtSector2();
  ASSERT_TRUE(w);
  prompter.answers = {true};
  QTest::mouseClick(w->cmdWrite, Qt::LeftButton);
  ASSERT_FALSE(messages.entries.empty());
  EXPECT_EQ(messages.entries.back().text, "2 sectors are written successfully!");
  EXPECT_FALSE(front().run.stepPending());
  Machine& m = program->machine();
  EXPECT_EQ(u(m.CS), 0x0100);
  EXPECT_EQ(m.IP, 0);
  EXPECT_EQ(m.get_AX(), 2);
}

}  // namespace
}  // namespace zx
