// The flags window shows and edits the machine's flags; the ALU window shows the ALU registers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "cpu/executor.h"
#include "cpu/flags_register.h"
#include "cpu/hook_hub.h"
#include "cpu/hotkeys.h"
#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "foundation/windows/text_fit.h"

namespace zx {
namespace {

// The flags in the order of the window's cells from top to bottom; index i here matches
// lblFLAGS[i] and the i-th caption in LayoutCaptionsAndTips, so the tests walk the cells through
// this table.
constexpr Flag kOrder[FLAG_COUNT] = {CF, ZF, SF, OF, PF, AF, IF_, DF};

// The shown value is read from the cell's palette: the window paints a 0 in colourZero() and a 1
// in colourOne(), and the tests compare against those.
QColor textColour(const QComboBox* cb) { return cb->palette().color(QPalette::ButtonText); }

// sendEvent delivers both events at once, so the key has been handled by the time this returns,
// without running the event loop.
void pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(w, &release);
}

// Installs a hot-key table that records each (key, shift state) pair and returns true, so it takes
// every key; the destructor puts the previous table back so that later tests get it again.
struct HotKeyRecorder {
  std::vector<std::pair<int, int>> keys;
  HotKeyTable previous;
  HotKeyRecorder() {
    previous = setHotKeyTable([this](int k, int s) {
      keys.emplace_back(k, s);
      return true;
    });
  }
  ~HotKeyRecorder() { setHotKeyTable(previous); }
};

class FlagsWindowTest : public ::testing::Test {
 protected:
  FlagsWindowTest() { m.setHooks(&hub); }
  Machine m;
  HookHub hub;
};

TEST_F(FlagsWindowTest, LayoutCaptionsAndTips) {
  frmFLAGS w(m, hub);
  EXPECT_EQ(w.windowTitle(), "flags");
  EXPECT_EQ(w.cmdAnalize->text(), "analyse");
  EXPECT_TRUE(m.bFRM_FLAGS_LOADED);
  const char* captions[] = {"CF", "ZF", "SF", "OF", "PF", "AF", "IF", "DF"};
  for (int i = 0; i < FLAG_COUNT; ++i) {
    SCOPED_TRACE(captions[i]);
    QComboBox* cb = w.cell(kOrder[i]);
    EXPECT_EQ(w.lblFLAGS[i]->text(), captions[i]);
    EXPECT_EQ(cb->objectName(), QString("cb") + captions[i]);
    ASSERT_EQ(cb->count(), 2);
    EXPECT_EQ(cb->itemText(0), "0");
    EXPECT_EQ(cb->itemText(1), "1");
    EXPECT_FALSE(cb->isEditable());
    EXPECT_EQ(cb->toolTip(), w.lblFLAGS[i]->toolTip());
    EXPECT_EQ(cb->currentIndex(), -1) << "no entry before the first write";
    EXPECT_EQ(textColour(cb), frmFLAGS::colourZero());
  }
  EXPECT_EQ(w.cbZF->toolTip(), "Zero Flag (0-not zero, 1-zero)");
  EXPECT_EQ(w.cbIF->toolTip(), "Interupt enable Flag");
  // Cells top to bottom in the table order, all inside the fixed 3855 twips of height and a
  // width of 1365 twips or what the title bar needs to show the whole caption.
  w.DoShowMe();
  // 3855 twips of height at 15 twips per pixel give 257 pixels, and 1365 twips give the minimum
  // width of 91.
  EXPECT_EQ(w.height(), 257);
  EXPECT_GE(w.width(), 91);
  EXPECT_GE(w.width(), captionWidth(&w)) << "the caption is cut";
  // Equal minimum and maximum sizes mean the window cannot be resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  for (int i = 1; i < FLAG_COUNT; ++i)
    EXPECT_LT(w.cell(kOrder[i - 1])->geometry().top(), w.cell(kOrder[i])->geometry().top());
  const QRect inside = w.rect();
  for (Flag f : kOrder) {
    // mapTo gives the cell's corner in the window's own coordinates, so the check holds even when
    // a cell sits inside a child widget.
    const QRect r(w.cell(f)->mapTo(&w, QPoint(0, 0)), w.cell(f)->size());
    EXPECT_TRUE(inside.contains(r)) << int(f);
  }
  EXPECT_TRUE(inside.contains(w.cmdAnalize->geometry()));
}

TEST_F(FlagsWindowTest, ShowsEveryWriteWithItsColour) {
  frmFLAGS w(m, hub);
  w.DoShowMe();
  // Reset_CPU_State leaves IF at 1 and every other flag at 0, which the loop below expects.
  Reset_CPU_State(m);
  for (Flag f : kOrder) {
    EXPECT_EQ(w.cell(f)->currentIndex(), f == IF_ ? 1 : 0);
    EXPECT_EQ(textColour(w.cell(f)), f == IF_ ? frmFLAGS::colourOne() : frmFLAGS::colourZero());
  }
  // An instruction writes a flag.
  m.MEMORY[Machine::linear(m.CS, m.IP)] = 0xF9;  // STC
  doStep(m);
  EXPECT_EQ(w.cbCF->currentText(), "1");
  EXPECT_EQ(textColour(w.cbCF), frmFLAGS::colourOne());
  // 0ED7h sets bits 0, 2, 4, 6, 7, 9, 10 and 11, that is CF, PF, AF, ZF, SF, IF, DF and OF, plus
  // bit 1, with TF clear; so each of the eight cells must show 1.
  setFLAGS_REGISTER(m, 0x0ED7);
  for (Flag f : kOrder) EXPECT_EQ(w.cell(f)->currentIndex(), 1);
  setFLAGS_REGISTER(m, 0);
  for (Flag f : kOrder) EXPECT_EQ(textColour(w.cell(f)), frmFLAGS::colourZero());
}

// The user picks a value in a cell with the keyboard.
TEST_F(FlagsWindowTest, TheUserEditsAFlag) {
  frmFLAGS w(m, hub);
  w.DoShowMe();
  QApplication::processEvents();
  Reset_CPU_State(m);
  ASSERT_EQ(w.cbOF->currentIndex(), 0);
  w.cbOF->setFocus();
  // Down on a closed, non-editable combo box moves from item 0 to item 1, and the window writes
  // that choice to the machine's flag.
  pressKey(w.cbOF, Qt::Key_Down);
  EXPECT_EQ(m.getFlag(OF), 1);
  // After the reset only IF (200h) and bit 1 (2h) are set; adding OF (800h) gives 0A02h.
  EXPECT_EQ(getFLAGS_REGISTER16(m), 0x0A02);
  EXPECT_EQ(textColour(w.cbOF), frmFLAGS::colourOne());
  pressKey(w.cbOF, Qt::Key_Up);
  EXPECT_EQ(m.getFlag(OF), 0);

  // The same through the window: the key goes to the cell with the focus.
  ASSERT_EQ(w.cbIF->currentIndex(), 1);
  w.cbIF->setFocus();
  pressKey(w.cbIF, Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_EQ(m.getFlag(IF_), 0);
  EXPECT_EQ(textColour(w.cbIF), frmFLAGS::colourZero());
}

TEST_F(FlagsWindowTest, ClosingOnlyHides) {
  frmFLAGS w(m, hub);
  Reset_CPU_State(m);
  w.DoShowMe();
  EXPECT_TRUE(w.isVisible());
  // close() only hides the window: the loaded flag stays true and writes made while hidden must
  // appear on the next DoShowMe.
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(m.bFRM_FLAGS_LOADED);
  m.setFlag(ZF, 1);  // written while hidden
  w.DoShowMe();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.cbZF->currentIndex(), 1);
  EXPECT_EQ(textColour(w.cbZF), frmFLAGS::colourOne());
  w.close();
  setFLAGS_REGISTER(m, 0x0ED7);  // an instruction while hidden
  w.DoShowMe();
  for (Flag f : kOrder) {
    EXPECT_EQ(w.cell(f)->currentIndex(), 1);
    EXPECT_EQ(textColour(w.cell(f)), frmFLAGS::colourOne());
  }
  // Unlike close(), unloadForGood clears bFRM_FLAGS_LOADED.
  w.unloadForGood();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(m.bFRM_FLAGS_LOADED);
}

TEST_F(FlagsWindowTest, AnalyserRunsOnceAfterABurstOfWrites) {
  frmFLAGS w(m, hub);
  int shown = 0, analysed = 0;
  w.showFlagAnalyzer = [&] { ++shown; };
  // The button calls showFlagAnalyzer once per click.
  w.cmdAnalize->click();
  EXPECT_EQ(shown, 1);

  // analyzeFlags is still empty here, so the write must not call anything; the callback is set
  // only afterwards, and `analysed` is captured by reference so the count survives.
  setFLAGS_REGISTER(m, 0x0001);  // analyser not loaded
  QApplication::processEvents();
  EXPECT_EQ(analysed, 0);
  w.analyzeFlags = [&] { ++analysed; };
  // setFLAGS_REGISTER writes many flags, yet after the event loop turns the analyser has run once,
  // not once per flag.
  setFLAGS_REGISTER(m, 0x0ED7);
  QApplication::processEvents();
  EXPECT_EQ(analysed, 1);
  // A value picked in a cell by the user triggers the analysis too, as a flag write does.
  emit w.cbCF->activated(0);
  QApplication::processEvents();
  EXPECT_EQ(analysed, 2);
}

TEST_F(FlagsWindowTest, KeysGoToTheHotKeyTableOnce) {
  HotKeyRecorder rec;
  frmFLAGS w(m, hub);
  w.DoShowMe();
  w.cbCF->setFocus();
  pressKey(w.cbCF, Qt::Key_F8);
  pressKey(w.cbCF, Qt::Key_F8, Qt::ControlModifier);
  pressKey(w.cbCF, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
  // With Ctrl the shift state is 2 and with Ctrl+Shift it is 3; F7 is recorded as 118 and F8 as
  // 119.
  EXPECT_EQ(rec.keys, (std::vector<std::pair<int, int>>{{119, 0}, {119, 2}, {118, 3}}));
  rec.keys.clear();
  // With no cell and no button in focus, the window itself must pass F9 to the table.
  w.setFocus();
  w.cbCF->clearFocus();
  w.cmdAnalize->clearFocus();
  pressKey(&w, Qt::Key_F9);
  EXPECT_EQ(rec.keys, (std::vector<std::pair<int, int>>{{120, 0}}));
}

// A key that the hot keys take stops there: the cell with the focus does not use it as well.
TEST_F(FlagsWindowTest, AKeyTheHotKeysTakeDoesNotReachTheCell) {
  HotKeyRecorder rec;  // takes every key
  frmFLAGS w(m, hub);
  w.DoShowMe();
  Reset_CPU_State(m);
  ASSERT_EQ(w.cbOF->currentIndex(), 0);
  w.cbOF->setFocus();
  pressKey(w.cbOF, Qt::Key_Down);
  // The recorder returns true, so the key ends there: the cell keeps index 0 and OF stays 0.
  EXPECT_EQ(rec.keys, (std::vector<std::pair<int, int>>{{40, 0}}));
  EXPECT_EQ(w.cbOF->currentIndex(), 0) << "the cell took the key too";
  EXPECT_EQ(m.getFlag(OF), 0);
}

TEST_F(FlagsWindowTest, DestroyingTheWindowStopsListening) {
  {
    frmFLAGS w(m, hub);
    EXPECT_TRUE(m.bFLAGS_OBSERVED);
    EXPECT_TRUE(hub.hasFlagListeners());
  }
  EXPECT_FALSE(m.bFLAGS_OBSERVED);
  EXPECT_FALSE(m.bFRM_FLAGS_LOADED);
  // After the window is gone, a flag write must not call into it; bFLAGS_OBSERVED going false
  // shows that its listener was removed.
  m.setFlag(CF, 1);  // no dangling listener
  EXPECT_EQ(m.getFlag(CF), 1);
}

class AluWindowTest : public FlagsWindowTest {};

TEST_F(AluWindowTest, RowsStandUnderTheirBitNumbers) {
  // Sixteen columns of three characters with the highest bit first; 1234h is 0001 0010 0011 0100,
  // read left to right in the row below.
  EXPECT_EQ(frmALU::headerRow(), " F  E  D  C  B  A  9  8  7  6  5  4  3  2  1  0 ");
  EXPECT_EQ(frmALU::bitsRow(0x8001), " 1  0  0  0  0  0  0  0  0  0  0  0  0  0  0  1 ");
  EXPECT_EQ(frmALU::bitsRow(0x1234), " 0  0  0  1  0  0  1  0  0  0  1  1  0  1  0  0 ");
}

TEST_F(AluWindowTest, ShowsTheRegistersAndTracksVisibility) {
  frmALU w(m, hub);
  EXPECT_EQ(w.windowTitle(), "ALU - arithmetic & logic unit");
  EXPECT_TRUE(m.bALU_LOADED);
  EXPECT_FALSE(m.bALU_WINDOW_VISIBLE);
  w.DoShowMe();
  EXPECT_TRUE(m.bALU_WINDOW_VISIBLE);

  // Only m.alu changes between the grabs, so any difference between pictures comes from how those
  // values are drawn; the last grab must match the first exactly.
  m.alu = {0x0000, 0x0000, 0x0000, false};
  const QImage zeros = w.grab().toImage();
  m.alu = {0xFFFF, 0x0000, 0x0000, false};
  const QImage aSet = w.grab().toImage();
  m.alu = {0x0000, 0x0000, 0x8000, false};
  const QImage cTop = w.grab().toImage();
  EXPECT_NE(zeros, aSet) << "register A is drawn";
  EXPECT_NE(zeros, cTop) << "register C is drawn";
  EXPECT_NE(aSet, cTop);
  m.alu = {0x0000, 0x0000, 0x0000, false};
  EXPECT_EQ(w.grab().toImage(), zeros) << "the drawing follows the registers alone";

  // Calls the hook directly as the ALU would; the event loop then runs whatever repaint was
  // queued.
  m.hooks->aluChanged(m);  // repaint request from the ALU: no crash, coalesced
  QApplication::processEvents();

  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(m.bALU_WINDOW_VISIBLE);
  EXPECT_TRUE(m.bALU_LOADED);
  w.DoShowMe();
  EXPECT_TRUE(m.bALU_WINDOW_VISIBLE);
  w.unloadForGood();
  EXPECT_FALSE(m.bALU_LOADED);
  EXPECT_FALSE(m.bALU_WINDOW_VISIBLE);
}

// The pixel rows (top, bottom) where two pictures of the window differ; (-1, -1) when they do not.
std::pair<int, int> differingRows(const QImage& a, const QImage& b) {
  // Checks each row until its first differing pixel, then moves on; top is the first row with a
  // difference and bottom the last. Both images must be the same size.
  int top = -1, bottom = -1;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return {top, bottom};
}

// Text lines 1 to 5 of the window: the bit numbers, A, B, an empty line, C.
TEST_F(AluWindowTest, DrawsHeaderABAndCOnTheirOwnLines) {
  frmALU w(m, hub);
  w.DoShowMe();
  const int h = QFontMetrics(w.font()).height();
  // With a line height of 16, line(2) covers pixel rows 32 to 47.
  auto line = [&](int n) { return std::make_pair(n * h, (n + 1) * h - 1); };
  auto within = [](std::pair<int, int> rows, std::pair<int, int> band) {
    // Requiring rows.first >= 0 makes "no difference" (-1, -1) fail instead of passing trivially.
    return rows.first >= band.first && rows.second <= band.second && rows.first >= 0;
  };
  m.alu = {0, 0, 0, false};
  const QImage zeros = w.grab().toImage();
  m.alu = {0xFFFF, 0, 0, false};
  EXPECT_TRUE(within(differingRows(zeros, w.grab().toImage()), line(2))) << "A on line 2";
  m.alu = {0, 0xFFFF, 0, false};
  EXPECT_TRUE(within(differingRows(zeros, w.grab().toImage()), line(3))) << "B on line 3";
  m.alu = {0, 0, 0xFFFF, false};
  EXPECT_TRUE(within(differingRows(zeros, w.grab().toImage()), line(5))) << "C on line 5";

  // The header is drawn on line 1 (as the bits of A would be drawn there, it differs from a
  // window whose first line is empty); line 4 stays empty.
  m.alu = {0, 0, 0, false};
  QImage blank(zeros.size(), zeros.format());
  // A picture of the background alone; its differing rows against `zeros` are the rows that hold
  // any ink.
  blank.fill(w.palette().color(QPalette::Window));
  const auto ink = differingRows(blank, zeros);
  EXPECT_GE(ink.first, line(1).first);
  EXPECT_LE(ink.first, line(1).second) << "the bit numbers come first";
  for (int y = line(4).first; y <= line(4).second; ++y)
    for (int x = 0; x < zeros.width(); ++x) ASSERT_EQ(zeros.pixel(x, y), blank.pixel(x, y)) << "line 4 row " << y;
}

// An instruction that runs through the ALU repaints the visible window once the event loop turns.
TEST_F(AluWindowTest, RepaintsWhenTheAluChanges) {
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  frmALU w(m, hub);
  w.DoShowMe();
  // Flushes the paints caused by showing the window before the filter is installed; the second
  // turn proves nothing else is pending.
  QApplication::processEvents();
  w.installEventFilter(&counter);
  QApplication::processEvents();
  ASSERT_EQ(counter.paints, 0);

  m.CS = 0x1000;
  m.IP = 0;
  m.MEMORY[Machine::linear(m.CS, 0)] = 0x04;  // ADD AL, 5
  m.MEMORY[Machine::linear(m.CS, 1)] = 0x05;
  doStep(m);
  QApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  // The immediate operand 5 of ADD AL, 5 reaches the ALU's B.
  EXPECT_EQ(m.alu.B & 0xFF, 5);

  // Hidden: no repaint.
  w.hide();
  counter.paints = 0;
  // Resetting IP runs the same ADD again, this time with the window hidden.
  m.IP = 0;
  doStep(m);
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
}

TEST_F(AluWindowTest, KeysGoToTheHotKeyTable) {
  HotKeyRecorder rec;
  frmALU w(m, hub);
  w.DoShowMe();
  pressKey(&w, Qt::Key_F6);
  pressKey(&w, Qt::Key_A);
  // The window passes plain keys too, such as A as 65, with shift state 0.
  EXPECT_EQ(rec.keys, (std::vector<std::pair<int, int>>{{117, 0}, {65, 0}}));
}

}  // namespace
}  // namespace zx
