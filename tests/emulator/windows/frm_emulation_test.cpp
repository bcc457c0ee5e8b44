// frmEmulation on the offscreen platform: a small program loaded, single-stepped, run with a
// delay, run until a selected address and stepped back, with the register boxes, their
// highlight, the memory pane rows and the marked disassembly line checked after each action.
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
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
#include "foundation/windows/frm_mbox.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/frm_stack.h"
#include <QComboBox>
#include <QListWidget>
#include "tools/windows/tool_windows.h"

#include "emulator/windows/emulation_window_fixture.h"

namespace zx {
namespace {

// The test program at 0700:0100:
//   0100 B8 34 12     MOV AX, 1234h
//   0103 B9 05 00     MOV CX, 5
//   0106 43           INC BX        <- loop
//   0107 E2 FD        LOOP 0106h
//   0109 40           INC AX
//   010A F4           HLT
const std::vector<uint8_t> PROGRAM = {0xB8, 0x34, 0x12, 0xB9, 0x05, 0x00, 0x43, 0xE2, 0xFD, 0x40, 0xF4};

// Each test starts from PROGRAM written to the temporary folder as prog.com, with the windows
// built, shown and the program loaded, so CS:IP already stands at the program's entry when the
// test body runs.
class EmulatorWindow : public EmulationWindowFixture {
 protected:
  EmulatorWindow() : EmulationWindowFixture(PROGRAM, "prog.com") {
    showAndLoad();
  }

  // Reads the text of one register box; the BOX_ constants index registerBoxes.
  QString box(int b) const { return w->registerBoxes[static_cast<size_t>(b)]->text(); }
  // A box counts as highlighted only when its palette's text colour is exactly pure blue
  // (0,0,255); the default colour or any other shade reads as not highlighted.
  bool highlighted(int b) const {
    return w->registerBoxes[static_cast<size_t>(b)]->palette().color(QPalette::Text) == QColor(0, 0, 255);
  }
  // Folds CS and IP into one linear address through Machine::linear; with CS 0700h and IP 0109h
  // the tests expect 0x7109, that is 0x0700 * 16 + 0x0109.
  int32_t csip() const { return Machine::linear(m.CS, m.IP); }
  // Gives -1 when csIpLine reports no marked line (a negative index), so a missing mark fails the
  // comparison instead of being looked up as an address.
  int32_t markedLineAddress() const {
    const int line = front->disassembly.csIpLine();
    return line < 0 ? -1 : front->disassembly.lineAddress(line);
  }
  // Runs the event loop until the run stops (at most `ms`).
  void runUntilStopped(int ms) {
    // QTest::qWait also spins the event loop, so the step timer keeps firing while this polls
    // every 5 ms; the loop ends when the timer is off or after `ms`, so a run that never stops
    // makes the later checks fail rather than hang the test.
    QElapsedTimer t;
    t.start();
    while (front->run.timerEnabled() && t.elapsed() < ms) QTest::qWait(5);
  }

};

// No step has run yet, so no register has changed and nothing may be blue; the mark sits at 0700h
// * 16 + 0100h = 0x7100.
TEST_F(EmulatorWindow, ALoadedProgramStandsAtItsEntryWithNothingHighlighted) {
  EXPECT_EQ(box(BOX_CS), "0700");
  EXPECT_EQ(box(BOX_IP), "0100");
  EXPECT_EQ(box(BOX_SP), "FFFE");
  // The label is streamed so that a failure names the box.
  for (int b = 0; b < REGISTER_BOX_COUNT; ++b) EXPECT_FALSE(highlighted(b)) << registerBoxInfo(b).label;
  EXPECT_EQ(markedLineAddress(), 0x7100);
  EXPECT_EQ(front->disassembly.lineText(front->disassembly.csIpLine()), "MOV AX, 1234h");
  EXPECT_EQ(front->memory.rowText(0), " 07100: B8 184 \xB8");
  // Rows 0 to 2 are blue because MOV AX, 1234h takes the three bytes 0100 to 0102; row 3 at 0103
  // already belongs to MOV CX, 5.
  EXPECT_EQ(front->memory.rowMark(0), RowMark::Blue);
  EXPECT_EQ(front->memory.rowMark(2), RowMark::Blue);
  EXPECT_EQ(front->memory.rowMark(3), RowMark::None);
  EXPECT_EQ(w->txtDisAddr->text(), "0700:0100");
}

// The first step runs MOV AX, 1234h: AH becomes 12, AL 34 and IP moves three bytes to 0103, while
// CL and CS keep their values and stay unhighlighted.
TEST_F(EmulatorWindow, SingleStepShowsAndHighlightsTheChangedRegisters) {
  w->cmdStep->click();
  EXPECT_EQ(box(BOX_AH), "12");
  EXPECT_EQ(box(BOX_AL), "34");
  EXPECT_EQ(box(BOX_IP), "0103");
  EXPECT_TRUE(highlighted(BOX_AH));
  EXPECT_TRUE(highlighted(BOX_AL));
  EXPECT_TRUE(highlighted(BOX_IP));
  EXPECT_FALSE(highlighted(BOX_CL));
  EXPECT_FALSE(highlighted(BOX_CS));
  EXPECT_EQ(markedLineAddress(), 0x7103);
  // The blue rows follow the new instruction: row 3 (0103) is marked and row 0 no longer is.
  EXPECT_EQ(front->memory.rowMark(3), RowMark::Blue);
  EXPECT_EQ(front->memory.rowMark(0), RowMark::None);

  // The second step runs MOV CX, 5, so CL lights up and the AL highlight from the step before is
  // cleared.
  w->cmdStep->click();
  EXPECT_EQ(box(BOX_CL), "05");
  EXPECT_TRUE(highlighted(BOX_CL));
  EXPECT_FALSE(highlighted(BOX_AL)) << "the highlight lasts one step";
}

TEST_F(EmulatorWindow, RunWithADelayRunsToTheHalt) {
  // The slider value becomes both the label text and the step timer's interval in milliseconds.
  w->scrollStepDelay->setValue(5);
  EXPECT_EQ(w->lblStepTime->text(), "step delay: 5");
  w->chkAutoStep->click();
  EXPECT_TRUE(w->timerStep->isActive());
  EXPECT_EQ(w->timerStep->interval(), 5);
  EXPECT_TRUE(w->chkAutoStep->text().isEmpty()) << "while running the button shows its picture only";
  // The run goes MOV AX, MOV CX 5, then INC BX and LOOP five times until CX is 0, then INC AX
  // (1234h to 1235h) and HLT, which sets bTERMINATED and stops the timer.
  runUntilStopped(5000);
  EXPECT_FALSE(w->timerStep->isActive());
  EXPECT_FALSE(w->chkAutoStep->isChecked());
  EXPECT_EQ(w->chkAutoStep->text(), "run");
  EXPECT_TRUE(m.bTERMINATED);
  EXPECT_EQ(box(BOX_BL), "05");
  EXPECT_EQ(box(BOX_AL), "35");
  EXPECT_EQ(box(BOX_CL), "00");
  EXPECT_EQ(markedLineAddress(), 0x710A) << "HLT leaves IP on itself";
}

// The row at y = 9 * h + h / 2 is the middle of row 9; with the first shown address asserted as
// 0x7100 and one byte per row, that row holds 0x7109, the INC AX after the loop.
TEST_F(EmulatorWindow, RunUntilTheSelectedMemoryRowStopsThere) {
  // Click the row of 0109h (the INC AX after the loop) in the memory pane.
  ASSERT_EQ(m.lMEM_FIRST_ADR, 0x7100);
  const int h = w->picMemList->rowHeight();
  QTest::mouseClick(w->picMemList, Qt::LeftButton, {}, QPoint(20, 9 * h + h / 2));
  EXPECT_EQ(m.lSELECTED_ADR, 0x7109);
  EXPECT_EQ(front->memory.rowMark(9), RowMark::Yellow);
  EXPECT_EQ(front->disassembly.selectedLine(), 0);
  EXPECT_EQ(front->disassembly.lineText(0), "INC AX");
  // Ctrl+F8 in the flags window runs until the selection.
  QTest::keyClick(flags.get(), Qt::Key_F8, Qt::ControlModifier);
  EXPECT_TRUE(w->chkAutoStep->isChecked());
  runUntilStopped(5000);
  // The run stops before INC AX executes: the loop has run five times (BL 05), and HLT was never
  // reached, so the machine is not terminated.
  EXPECT_EQ(csip(), 0x7109);
  EXPECT_EQ(box(BOX_IP), "0109");
  EXPECT_EQ(box(BOX_BL), "05");
  EXPECT_EQ(markedLineAddress(), 0x7109);
  EXPECT_EQ(front->memory.rowMark(9), RowMark::Both) << "current instruction and selection meet";
  EXPECT_FALSE(m.bTERMINATED);
}

// Right after a load the step-back history is empty, so the back button starts disabled.
TEST_F(EmulatorWindow, StepBackRestoresTheRegistersAndTheMark) {
  EXPECT_FALSE(w->cmdBack->isEnabled());
  w->cmdStep->click();
  w->cmdStep->click();
  EXPECT_TRUE(w->cmdBack->isEnabled());
  // Stepping back undoes MOV CX, 5: CX returns to 000Bh, the eleven bytes of PROGRAM, and IP to
  // 0103; the highlight marks the registers the undo changed (CL, IP) and not AL, which the undo
  // left alone.
  w->cmdBack->click();
  EXPECT_EQ(box(BOX_CL), "0B") << "CX held the file length before MOV CX, 5";
  EXPECT_EQ(box(BOX_IP), "0103");
  EXPECT_TRUE(highlighted(BOX_CL));
  EXPECT_TRUE(highlighted(BOX_IP));
  EXPECT_FALSE(highlighted(BOX_AL));
  EXPECT_EQ(markedLineAddress(), 0x7103);
  EXPECT_EQ(front->memory.rowMark(3), RowMark::Blue);
  // The second back undoes MOV AX, 1234h, returning AL to 00 and emptying the history, which
  // disables the button again.
  w->cmdBack->click();
  EXPECT_EQ(box(BOX_AL), "00");
  EXPECT_FALSE(w->cmdBack->isEnabled());
}

// What the window shows of a pane (its backing store) against a fresh painting of all of it.
bool paneOnScreenIsCurrent(QWidget* window, PanePicture* pane) {
  // The wait gives the repaint caused by the step time to reach the screen before it is grabbed.
  QTest::qWait(30);  // the repaint of the step
  // The pane's top-left corner is mapped into window coordinates, so the grab from the screen
  // covers exactly the pane's rectangle; pane->grab renders the widget anew for comparison.
  const QPoint at = pane->mapTo(window, QPoint(0, 0));
  const QImage shown = window->screen()->grabWindow(window->winId(), at.x(), at.y(), pane->width(), pane->height()).toImage();
  const QImage fresh = pane->grab().toImage();
  // Both images are converted to RGB32 first, so a different pixel format between the screen grab
  // and the widget rendering does not count as a difference.
  return shown.convertToFormat(QImage::Format_RGB32) == fresh.convertToFormat(QImage::Format_RGB32);
}

TEST_F(EmulatorWindow, AfterEachStepThePanesOnScreenEqualAFreshPainting) {
  ASSERT_TRUE(paneOnScreenIsCurrent(w.get(), w->picMemList));
  for (int i = 0; i < 4; ++i) {
    w->cmdStep->click();
    EXPECT_TRUE(paneOnScreenIsCurrent(w.get(), w->picMemList)) << "memory pane after step " << i;
    EXPECT_TRUE(paneOnScreenIsCurrent(w.get(), w->picDisList)) << "disassembly pane after step " << i;
  }
  // 0x7105 is the last operand byte of MOV CX, 5 (B9 at 0103, then 05 and 00), a row on display;
  // writing it with no step must still bring the memory pane on screen up to date.
  m.mWRITE_BYTE(0x7105, 0x07);  // a byte of a shown row changes
  EXPECT_TRUE(paneOnScreenIsCurrent(w.get(), w->picMemList));
}

TEST_F(EmulatorWindow, TypingIntoARegisterBoxStoresTheValue) {
  QLineEdit* ip = w->registerBoxes[BOX_IP];
  ip->setFocus();
  ip->selectAll();
  // Only the four digits are typed, with no Enter; the selected old text is replaced, and the new
  // value must already be in m.IP and move the mark to 0x7106, the loop's INC BX.
  QTest::keyClicks(ip, "0106");
  EXPECT_EQ(m.IP, 0x0106);
  EXPECT_EQ(markedLineAddress(), 0x7106) << "typing IP moves the current-instruction mark";
  EXPECT_TRUE(highlighted(BOX_IP));
}

TEST_F(EmulatorWindow, ClosingStopsTheRunAndHidesTheEmulatorsWindows) {
  flags->show();
  // A run is started before closing, so the close has a running timer to stop.
  w->chkAutoStep->click();
  w->closeByUser();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(flags->isVisible());
  EXPECT_FALSE(w->timerStep->isActive());
  EXPECT_FALSE(front->run.runChecked());
  // DoShowMe must be able to show the window again after a user close.
  w->DoShowMe();
  EXPECT_TRUE(w->isVisible());
}

TEST_F(EmulatorWindow, PopUpMenusEnableTheirItemsFromTheFilesThere) {
  // Only the presence of emulator.state in the program folder is checked, so a file with the
  // single character "x" enables the item.
  w->preparePopLoad();
  EXPECT_FALSE(w->mnuLoadPreviousState->isEnabled());
  std::ofstream(dir.path() / "emulator.state") << "x";
  w->preparePopLoad();
  EXPECT_TRUE(w->mnuLoadPreviousState->isEnabled());
  w->prepareAux();
  EXPECT_FALSE(w->mnuListing_AUX->isEnabled());
  EXPECT_FALSE(w->mnuSymbol_AUX->isEnabled());
  // The listing file is named after the loaded program, prog.com plus ".list.txt"; prepareAux must
  // be called again to see it.
  std::ofstream(dir.path() / "prog.com.list.txt") << "x";
  w->prepareAux();
  EXPECT_TRUE(w->mnuListing_AUX->isEnabled());
}

TEST_F(EmulatorWindow, EveryPictureButtonShowsItsWholeCaption) {
  // The picture, the gap of 4 pixels before the caption, the caption, and the style's margins.
  for (QPushButton* b : {w->cmdLoad, w->cmdReload, w->cmdBack, w->cmdStep, w->chkAutoStep}) {
    // The required width is the icon, a 4-pixel gap, the caption's advance and the style's button
    // margin on both sides; it must not exceed the button's width.
    const int margins = 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin);
    const int caption = b->fontMetrics().horizontalAdvance(b->text());
    EXPECT_LE(b->iconSize().width() + 4 + caption + margins, b->width()) << b->text().toStdString();
  }
}

TEST_F(EmulatorWindow, SplitterStopsAtTheStepButtonAndAtTheRegisterFrameWidth) {
  // Moving the splitter to 0 clamps the dragger at the step button's x, and the disassembly list
  // starts right after the dragger.
  w->moveSplitter(0);
  EXPECT_EQ(w->picDragger->x(), w->cmdStep->x());
  EXPECT_EQ(w->picDisList->x(), w->picDragger->x() + w->picDragger->width());
  // A huge position clamps the dragger so that the register frame's full width still fits at the
  // right edge.
  w->moveSplitter(100000);
  EXPECT_EQ(w->picDragger->x(), w->width() - w->fraRegisters->width());
}

TEST_F(EmulatorWindow, AVeryTallWindowReadsNoMoreCodeThanTheBuffersHold) {
  w->resize(w->width(), 3000);
  // The wait lets the resize be handled before disassembling, so the tall height is in effect.
  QTest::qWait(1);
  front->disassembly.disassemble_FROM(0x7100);
  EXPECT_GT(front->disassembly.bytesRead(), 0);
  EXPECT_LE(front->disassembly.bytesRead(), 201);
  // lDIS_LAST_ADR is the last byte read, start plus count minus one; 201 bytes from 0x7100 would
  // end at 0x71C8.
  EXPECT_EQ(m.lDIS_LAST_ADR, 0x7100 + front->disassembly.bytesRead() - 1);
}

TEST_F(EmulatorWindow, TheFileMenuHoldsItsEntriesInOrderWithTheRecentFilesHidden) {
  std::vector<std::string> shown;
  int hiddenRecent = 0;
  // Separators are recorded as "-", recent-file entries (found by their object name prefix) are
  // counted and must be hidden, and the examples submenu gets a trailing " >".
  for (QAction* a : w->popLoad->actions()) {
    if (a->isSeparator()) {
      shown.push_back("-");
    } else if (a->objectName().startsWith("mnuRecent")) {
      EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
      ++hiddenRecent;
    } else if (a == w->mnuSamples->menuAction()) {
      shown.push_back(a->text().toStdString() + " >");
    } else {
      shown.push_back(a->text().toStdString());
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"load executable...", "reload", "-", "examples >", "-", "reset emulator and ram", "-",
                                             "set command line parameters", "-", "save the emulator's state",
                                             "load from previous state", "-", "-", "close the emulator"}));
  // There are 23 recent-file entries; the first four have numbered captions and the fifth has an
  // empty caption.
  EXPECT_EQ(hiddenRecent, 23);
  EXPECT_EQ(w->mnuRecent[0]->text(), "Recent 1");
  EXPECT_EQ(w->mnuRecent[3]->text(), "Recent 4");
  EXPECT_EQ(w->mnuRecent[4]->text(), "");
}

// The emulator window with the tool windows and the message window wired as start-up wires them.
class EmulatorWithTools : public EmulatorWindow {
 protected:
  // Each lambda captures `this`, so the hooks stay valid only while the fixture lives: tool
  // windows refresh after registers are shown, stack writes are deferred whenever the emulator
  // window asks, memory window requests go to toolWindows, source files are recorded in `opened`,
  // and the message window's hot keys and show request go to the front end and the emulator
  // window.
  EmulatorWithTools() {
    toolWindows = std::make_unique<ToolWindows>(m, hub, folder, flags.get());
    tools.registersShown = [this] { toolWindows->afterStep(); };
    toolWindows->deferStackWrites = [this] { return w->deferToolWindows(); };
    w->openers.showMemoryAt = [this](const std::string& a) { toolWindows->showMemory(a); };
    front->windowSlots.closeMemoryWindow = [this] { return toolWindows->closeMemoryWindow(); };
    front->windowSlots.reopenMemoryWindow = [this](const std::string& a) { toolWindows->showMemory(a); };
    front->windowSlots.openSourceFile = [this](const std::string& p) { opened.push_back(p); };
    mbox.hot_key = [this](int key, int shift) { front->process_HotKey(key, shift); };
    mbox.show_emulator = [this] { w->DoShowMe(); };
  }
  // The tool windows are destroyed in the destructor body, before mbox and `opened` and before the
  // base fixture closes the emulator window.
  ~EmulatorWithTools() override { toolWindows.reset(); }

  // Steps away from the entry and leaves AX, BX changed.
  void stepAway() {
    // Three steps run MOV AX, MOV CX and INC BX, leaving IP at 0107; an ASSERT failure here only
    // returns from this helper.
    for (int i = 0; i < 3; ++i) w->cmdStep->click();
    ASSERT_EQ(box(BOX_IP), "0107");
  }
  // A reload must reset the registers themselves, not just IP: AL and BL back to 00, the run
  // stopped and the step-back history empty.
  void expectAtEntry() {
    EXPECT_EQ(box(BOX_IP), "0100");
    EXPECT_EQ(box(BOX_AL), "00");
    EXPECT_EQ(box(BOX_BL), "00");
    EXPECT_EQ(markedLineAddress(), 0x7100);
    EXPECT_FALSE(front->run.runChecked());
    EXPECT_FALSE(w->cmdBack->isEnabled()) << "the history is empty after a load";
  }
  void drop(const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data.setUrls(urls);
    // The drag-enter must be accepted, as Qt delivers a drop only after an accepted enter.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &dropped);
  }

  std::unique_ptr<ToolWindows> toolWindows;
  frm_mBox mbox;
  std::vector<std::string> opened;
};

TEST_F(EmulatorWithTools, ARegisterDoubleClickedOpensTheViewerBesideTheRegisterPanel) {
  tools.extendedViewer_showRegister = [this](const std::string& r) { toolWindows->showRegisterInViewer(r); };
  // The window is activated and confirmed active before the double-click is sent.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QLineEdit* ax = w->registerBoxes[BOX_AH];
  QTest::mouseDClick(ax, Qt::LeftButton, {}, ax->rect().center());
  ASSERT_NE(toolWindows->viewer(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(toolWindows->viewer()));
  QApplication::processEvents();
  // The register panel's rectangle is taken in global coordinates, the same space as the viewer's
  // frame geometry, so the two can be tested for overlap.
  const QRect panel(w->fraRegisters->mapToGlobal(QPoint(0, 0)), w->fraRegisters->size());
  EXPECT_FALSE(toolWindows->viewer()->frameGeometry().intersects(panel))
      << "viewer " << toolWindows->viewer()->frameGeometry().x() << "," << toolWindows->viewer()->frameGeometry().y() << " " << toolWindows->viewer()->width() << "x" << toolWindows->viewer()->height() << "; emulator " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->width() << "x" << w->height() << "; screen " << w->screen()->availableGeometry().width() << "x" << w->screen()->availableGeometry().height();
  // The viewer must also fit entirely inside the screen's available area.
  EXPECT_TRUE(w->screen()->availableGeometry().contains(toolWindows->viewer()->frameGeometry()));
}

TEST_F(EmulatorWithTools, F4InTheFlagsWindowReloadsTheProgram) {
  stepAway();
  // A run is started so the reload must also stop it, which expectAtEntry checks.
  w->chkAutoStep->click();
  QTest::keyClick(flags.get(), Qt::Key_F4);
  expectAtEntry();
}

TEST_F(EmulatorWithTools, F4InTheMemoryWindowReloadsAndTheWindowComesBackAtItsAddress) {
  stepAway();
  w->mnuMemory_AUX_Click();
  QPointer<frmMemory> before = toolWindows->memory();
  ASSERT_TRUE(before);
  // The memory window opens at the current CS:IP after stepAway.
  EXPECT_EQ(before->txtMemoryAddr->text(), "0700:0107");
  before->txtMemoryAddr->setText("0700:0200");
  before->EMITATE_ShowMemory_Click();
  QTest::keyClick(before->txtMemoryAddr, Qt::Key_F4);
  expectAtEntry();
  // The wait lets the deferred deletion of the old window run, so the QPointer can turn null.
  QTest::qWait(1);
  EXPECT_FALSE(before) << "the load closed the window that had the key";
  frmMemory* after = toolWindows->memory();
  ASSERT_NE(after, nullptr) << "and opened it again";
  EXPECT_TRUE(after->isVisible());
  // The reopened window shows the address the user had typed, not the program's new CS:IP.
  EXPECT_EQ(after->txtMemoryAddr->text(), "0700:0200");
}

TEST_F(EmulatorWithTools, ALoadWithNoPathLeavesTheMemoryWindowClosed) {
  w->mnuMemory_AUX_Click();
  ASSERT_NE(toolWindows->memory(), nullptr);
  // The empty answer cancels the path question, so no load happens; the memory window still ends
  // up closed.
  prompts.inputs.push_back(std::nullopt);  // the path question is cancelled
  w->cmdLoad->click();
  EXPECT_EQ(toolWindows->memory(), nullptr);
}

TEST_F(EmulatorWithTools, F4InTheMessageWindowReloadsAndShowsTheEmulator) {
  stepAway();
  w->hide();
  // A message is appended before the key is sent to the message window.
  mbox.append_message("program terminated.", nullptr);
  QTest::keyClick(&mbox, Qt::Key_F4);
  expectAtEntry();
  EXPECT_FALSE(mbox.isVisible());
  EXPECT_TRUE(w->isVisible());
}

TEST_F(EmulatorWithTools, AProgramDroppedOnTheWindowIsLoaded) {
  std::ofstream(dir.path() / "other.com", std::ios::binary).write("\x40\x40\xF4", 3);  // INC AX, INC AX, HLT
  stepAway();
  w->chkAutoStep->click();
  // Of two dropped files only the first is loaded; expectAtEntry then holds for other.com, whose
  // first instruction is INC AX.
  drop({(dir.path() / "other.com").string(), (dir.path() / "prog.com").string()});
  EXPECT_EQ(emu->sOpenedExecutable, (dir.path() / "other.com").string()) << "the first dropped file";
  expectAtEntry();
  EXPECT_EQ(w->windowTitle(), "emulator: other.com");
  EXPECT_EQ(front->disassembly.lineText(front->disassembly.csIpLine()), "INC AX");
}

TEST_F(EmulatorWithTools, WhenARunStopsTheFlagsAndToolWindowsShowWhereItStopped) {
  // PUSH AX / PUSH BX / STC / INC AX / JMP $
  std::ofstream(dir.path() / "push.com", std::ios::binary).write("\x50\x53\xF9\x40\xEB\xFE", 6);
  front->load((dir.path() / "push.com").string());
  flags->show();
  toolWindows->showStack();
  w->chkAutoStep->click();
  // Four ticks of the running step timer, with no time for the windows' repaint pace between.
  for (int i = 0; i < 4; ++i) front->run.timerStep_Timer();
  w->chkAutoStep->click();  // the user stops the run
  ASSERT_FALSE(front->run.timerEnabled());
  // After the stop, every flag cell must show the machine's flag value, not a state from before
  // the last ticks.
  for (int f = 0; f < FLAG_COUNT; ++f)
    EXPECT_EQ(flags->cell(static_cast<Flag>(f))->currentIndex(), m.getFlag(static_cast<Flag>(f))) << "flag " << f;
  EXPECT_EQ(flags->cell(CF)->currentIndex(), 1);
  QListWidget* list = toolWindows->stack()->lstStack;
  ASSERT_GE(list->currentRow(), 0);
  // The current stack row must be the top of stack, 0700:FFFA, marked with " <".
  EXPECT_TRUE(list->currentItem()->text().startsWith("0700:FFFA")) << list->currentItem()->text().toStdString();
  EXPECT_TRUE(list->currentItem()->text().endsWith(" <"));
  EXPECT_EQ(box(BOX_SP), "FFFA");
}

TEST_F(EmulatorWithTools, ASourceDroppedOnTheWindowOpensInTheEditor) {
  std::ofstream(dir.path() / "prog.asm") << "mov ax, 1\n";
  // A dropped .asm goes to openSourceFile, recorded in `opened`, and the loaded program stays as
  // it was.
  drop({(dir.path() / "prog.asm").string()});
  EXPECT_EQ(opened, std::vector<std::string>{(dir.path() / "prog.asm").string()});
  EXPECT_EQ(emu->sOpenedExecutable, (dir.path() / "prog.com").string()) << "the program stays loaded";
}

}  // namespace
}  // namespace zx
