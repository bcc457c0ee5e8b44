// The debugger tool windows over a running program: after each step every open window shows
// the expected texts, and edits typed into them write back into the machine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "cpu/executor.h"
#include "cpu/hook_hub.h"
#include "cpu/windows/frm_flags.h"
#include "display/display.h"
#include "services/services.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/whole_text.h"
#include "tools/tool_text.h"
#include "tools/windows/frm_color_dialog.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_flag_analyzer.h"
#include "tools/windows/frm_fpu.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/frm_stack.h"
#include "tools/windows/frm_stop_on_condition.h"
#include "tools/windows/frm_symbol_table_viewer.h"
#include "tools/windows/frm_vars.h"
#include "tools/windows/frm_write_bin_to_floppy.h"
#include "tools/windows/tool_windows.h"

namespace zx {
namespace {

struct StopHooks : MachineHooks {
  int stops = 0;
  void stopAutoStep(Machine&) override { ++stops; }
};

// A program at 0700:0100: MOV AX,1234h; PUSH AX; INC BX; CMP BX,3; JNE back to INC BX; HLT-ish.
const uint8_t kProgram[] = {0xB8, 0x34, 0x12,  // mov ax, 1234h
                            0x50,              // push ax
                            0x43,              // inc bx
                            0x83, 0xFB, 0x03,  // cmp bx, 3
                            0x75, 0xFA,        // jne -6 (inc bx)
                            0x90};             // nop

class ToolWindowsTest : public ::testing::Test {
 protected:
  ToolWindowsTest() : folder(tmp.path()) {
    m.setHooks(&hub);
    hub.setNext(&hooks);
    Reset_CPU_State(m);
    m.CS = m.DS = m.SS = m.ES = 0x0700;
    m.IP = 0x0100;
    m.SP = static_cast<int16_t>(0xFFFE);
    for (size_t i = 0; i < sizeof kProgram; ++i) m.MEMORY[0x7100 + i] = kProgram[i];
  }
  void step() {
    doStep(m);
    tools.afterStep();
    QApplication::processEvents();
  }
  zx::testing::TempFolder tmp;
  ProgramFolder folder;
  Machine m;
  HookHub hub;
  StopHooks hooks;
  frmFLAGS flags{m, hub};
  ToolWindows tools{m, hub, folder, &flags};
  Display display{m};
  Services services{m, display, folder};
};

// The value viewer opened on a register or a memory word shows at the size that shows it: what it
// watches is set before it shows, so it does not grow after its placement beside its opener.
class SizeWhenShown : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<frmExtendedViewer*>(o)) size = static_cast<QWidget*>(o)->size();
    return false;
  }
  QSize size;
};

TEST_F(ToolWindowsTest, TheValueViewerShowsAtTheSizeItKeeps) {
  for (const bool onMemory : {false, true}) {
    SCOPED_TRACE(onMemory ? "a memory word" : "a register");
    SizeWhenShown shown;
    qApp->installEventFilter(&shown);
    if (onMemory) tools.showMemoryWordInViewer(0x0700, 0x0100);
    else tools.showRegisterInViewer("AX");
    qApp->removeEventFilter(&shown);
    frmExtendedViewer* v = tools.viewer();
    ASSERT_TRUE(v && QTest::qWaitForWindowExposed(v));
    QTest::qWait(10);
    EXPECT_EQ(v->size(), shown.size);
    v->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(ToolWindowsTest, EveryOpenWindowFollowsTheSteps) {
  flags.cmdAnalize->click();  // the flags window's "analyse" button opens the analyser
  ASSERT_NE(tools.flagAnalyzer(), nullptr);
  tools.showStack();
  tools.showFPU();
  tools.showRegisterInViewer("AX");
  tools.showMemory("0700:FFF0");
  step();  // mov ax, 1234h
  EXPECT_EQ(tools.viewer()->fields[tools::ValueViewer::HEX_H]->text(), "12");
  EXPECT_EQ(tools.viewer()->fields[tools::ValueViewer::DEC_16bit_UNS]->text(), "4660");
  step();  // push ax: the word lands in the stack and memory windows within the step
  QListWidget* stack = tools.stack()->lstStack;
  EXPECT_EQ(stack->item(0)->text(), "0700:FFFE  0000");
  EXPECT_EQ(stack->item(1)->text(), "0700:FFFC  1234 <");
  EXPECT_EQ(stack->currentRow(), 1);
  EXPECT_EQ(QString::fromStdString(tools.memory()->model().rows()[0]).mid(11 + 3 * 12, 5), "34 12");
  step();  // inc bx
  step();  // cmp bx, 3: BX = 1 is below 3
  QApplication::processEvents();
  const QString analysis = tools.flagAnalyzer()->txtResults->toPlainText();
  EXPECT_TRUE(analysis.contains("    below\t(CF=1)")) << analysis.toStdString();
  EXPECT_TRUE(analysis.contains("    less\t(SF<>OF)"));
  EXPECT_EQ(tools.fpu()->lines()[0], " control register:");
}

// Both directions of DF (the widest line) and the other flags set and clear.
TEST_F(ToolWindowsTest, FlagAnalyserShowsEveryLineWhole) {
  for (const int set : {0, 1}) {
    SCOPED_TRACE(set ? "every flag set" : "every flag clear");
    for (int f = 0; f < FLAG_COUNT; ++f) m.setFlag(static_cast<Flag>(f), set);
    flags.cmdAnalize->click();
    ASSERT_NE(tools.flagAnalyzer(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tools.flagAnalyzer()));
    QApplication::processEvents();
    zx::testing::expectWholeTextShown(tools.flagAnalyzer()->txtResults);
  }
}

TEST_F(ToolWindowsTest, StackRewritesOnlyChangedLinesAndKeepsItsScroll) {
  m.SP = 0x0100;
  tools.showStack();
  QListWidget* list = tools.stack()->lstStack;
  ASSERT_EQ(list->count(), 51);
  QListWidgetItem* first = list->item(0);
  int changes = 0;
  QObject::connect(list->model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
  tools.afterStep();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(list->item(0), first);
  m.mWRITE_WORD_VALUE(0x7000 + 0x0104, 0x5555);  // a write into the shown range
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(list->item(23)->text(), "0700:0104  5555");
}

TEST_F(ToolWindowsTest, ViewerTypedIntoWritesRegistersAndMemory) {
  int shown = 0;
  tools.registersChanged = [&] { ++shown; };
  tools.showRegisterInViewer("BX");
  QLineEdit* sgn = tools.viewer()->fields[tools::ValueViewer::DEC_16bit_SGN];
  sgn->setFocus();
  sgn->selectAll();
  QTest::keyClicks(sgn, "-2");
  EXPECT_EQ(m.get_BX(), -2);
  EXPECT_GT(shown, 0);
  EXPECT_EQ(tools.viewer()->fields[tools::ValueViewer::HEX_L]->text(), "FE");
  EXPECT_EQ(sgn->text(), "-2");
  QLineEdit* oct = tools.viewer()->fields[tools::ValueViewer::OCT_L];
  oct->setFocus();
  oct->selectAll();
  QTest::keyClicks(oct, "98");  // refused keys
  EXPECT_EQ(oct->text(), "376") << "refused keys leave the field as it was";

  // A double-click on a stack line watches that word; an edit there selects its line.
  m.SP = 0x0100;
  tools.showStack();
  QListWidget* list = tools.stack()->lstStack;
  emit list->itemDoubleClicked(list->item(20));  // offset 0x010A
  auto* v = tools.viewer();
  EXPECT_EQ(v->comboRegisterName->currentText(), "MEM:");
  EXPECT_EQ(v->txtMemOffset->text(), "010A");
  QLineEdit* hexL = v->fields[tools::ValueViewer::HEX_L];
  hexL->setFocus();
  hexL->selectAll();
  QTest::keyClicks(hexL, "7e");
  EXPECT_EQ(m.MEMORY[0x7000 + 0x010A], 0x7E);
  EXPECT_EQ(list->item(20)->text(), "0700:010A  007E");
  EXPECT_EQ(list->currentRow(), 20);
  tools.afterStep();
  EXPECT_EQ(list->currentRow(), 25);
}

// As the program wires it: a register written by the viewer is shown again in the emulator
// window, and the tool windows follow the registers shown (the viewer among them).
TEST_F(ToolWindowsTest, ViewerKeepsTheTypedFieldThroughItsWriteBackAndFollowsTheNextStep) {
  tools.registersChanged = [&] { tools.afterStep(); };
  tools.showRegisterInViewer("AX");
  frmExtendedViewer* v = tools.viewer();
  QLineEdit* hexL = v->fields[tools::ValueViewer::HEX_L];
  hexL->setFocus();
  hexL->selectAll();
  QTest::keyClicks(hexL, "7e");
  EXPECT_EQ(hexL->text(), "7e") << "no refill lands between the keys";
  EXPECT_EQ(m.get_AX(), 0x007E);
  EXPECT_EQ(v->fields[tools::ValueViewer::DEC_16bit_UNS]->text(), "126");

  step();  // mov ax, 1234h
  EXPECT_EQ(hexL->text(), "34");
  EXPECT_EQ(v->fields[tools::ValueViewer::HEX_H]->text(), "12");
  EXPECT_EQ(v->fields[tools::ValueViewer::DEC_16bit_UNS]->text(), "4660");

  m.set_AX(0x4321);  // typed into the emulator window's AX boxes
  tools.registerEdited("AX");
  EXPECT_EQ(v->fields[tools::ValueViewer::HEX_H]->text(), "43");
  EXPECT_EQ(hexL->text(), "21");
}

// A register edited in the emulator window refills the viewer only when the viewer watches it:
// another register leaves an entry being typed (not a value yet) as it is.
TEST_F(ToolWindowsTest, ViewerKeepsAnUnfinishedEntryWhenAnotherRegisterIsEdited) {
  tools.showRegisterInViewer("AX");
  frmExtendedViewer* v = tools.viewer();
  QLineEdit* signedL = v->fields[tools::ValueViewer::DEC_L_SGN];
  signedL->setFocus();
  signedL->selectAll();
  QTest::keyClick(signedL, Qt::Key_Minus);
  ASSERT_EQ(signedL->text(), "-");
  m.set_BX(0x1234);  // typed into the emulator window's BX boxes
  tools.registerEdited("BX");
  EXPECT_EQ(signedL->text(), "-") << "a register the viewer does not watch refilled it";
  m.set_AX(0x00FF);
  tools.registerEdited("AX");
  EXPECT_EQ(signedL->text(), "-1");
}

TEST_F(ToolWindowsTest, MemoryTableTypedAt) {
  tools.showMemory("0700:0000");
  frmMemory* w = tools.memory();
  MemoryTable* t = w->picMemView;
  const QPoint cell = t->cellOrigin(11, 0) + QPoint(1, 1);
  QTest::mouseClick(t, Qt::LeftButton, {}, cell);
  ASSERT_TRUE(w->lblCurrentAddr->isVisible());
  EXPECT_EQ(w->lblCurrentAddr->text(), " 07000 ");
  QTest::keyClicks(t, "4a");
  EXPECT_EQ(m.MEMORY[0x7000], 0x4A);
  EXPECT_EQ(w->lblCurrentAddr->text(), " 07001 ");
  QTest::keyClick(t, Qt::Key_Down);
  EXPECT_EQ(w->lblCurrentAddr->text(), " 07011 ");
  // The list view.
  w->optList->click();
  EXPECT_EQ(w->lstMemory->count(), 129);
  EXPECT_EQ(w->lstMemory->item(0)->text(), "0700:0000:  4A  074  J");
  // Out of memory: nothing is written.
  w->optTable->click();
  w->txtMemoryAddr->setText("10FF72");
  QTest::keyClick(w->txtMemoryAddr, Qt::Key_Return);
  EXPECT_EQ(w->model().rows()[0], "out of memory");
  QTest::mouseClick(t, Qt::LeftButton, {}, cell);
  EXPECT_FALSE(w->lblCurrentAddr->isVisible());
}

// A load closes the memory window and shows it again once the program is in: it comes back where
// it was, at the size it had, also after the user moved it; not beside the window it is opened
// from as at a first opening. Opened by the user once more, it is a first opening again.
TEST_F(ToolWindowsTest, MemoryWindowShownAgainAfterALoadComesBackWhereItWas) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget opener;
  opener.setGeometry(area.left() + 20, area.top() + 40, 200, 150);
  opener.show();
  const auto fromTheOpener = [&opener] {
    opener.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&opener));
  };
  const auto shownMemory = [this]() -> QRect {
    EXPECT_TRUE(tools.memory() && QTest::qWaitForWindowExposed(tools.memory()));
    QTest::qWait(1);  // the placement's second look
    return tools.memory() ? tools.memory()->frameGeometry() : QRect();
  };
  ASSERT_NO_FATAL_FAILURE(fromTheOpener());
  tools.showMemory("0700:0010");
  const QRect firstOpening = shownMemory();
  frmMemory* w = tools.memory();
  w->resize(w->size() + QSize(40, 30));  // the user makes it larger and drags it elsewhere
  w->move(area.left() + 10, area.bottom() - w->frameGeometry().height() - 10);
  QApplication::processEvents();
  const QRect dragged = w->frameGeometry();
  ASSERT_TRUE(area.contains(dragged));
  ASSERT_NE(dragged.topLeft(), firstOpening.topLeft());
  // The window closed is gone (a new one may come back at its very address).
  int destroyed = 0;
  QObject::connect(w, &QObject::destroyed, [&destroyed] { ++destroyed; });

  const auto address = tools.closeMemoryWindow();
  ASSERT_EQ(address, "0700:0010");
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(destroyed, 1) << "the closed window was not deleted";
  ASSERT_NO_FATAL_FAILURE(fromTheOpener());
  tools.reopenMemoryWindow(*address);
  ASSERT_TRUE(tools.memory()) << "no window came back";
  EXPECT_EQ(shownMemory(), dragged) << "not where it was";
  EXPECT_EQ(tools.memory()->txtMemoryAddr->text(), "0700:0010");

  tools.memory()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NO_FATAL_FAILURE(fromTheOpener());
  tools.showMemory("0700:0020");
  EXPECT_EQ(shownMemory(), firstOpening) << "the user's own opening is a first opening, beside the opener";
}

// A reload pressed in another window (F4 in the flags window) brings the memory window back without
// taking the keyboard from that window; pressed in the memory window, the new one has it again.
// Where a tool window opens, with the emulator (a stand-in here) in the screen's top left corner:
//   - one that closed with the emulator opens again where it was then, once: moved and closed by
//     the user after that, it opens beside the emulator the next time;
//   - the value viewer opened by "open in viewer" from the stack or the memory window (moved to
//     the screen's bottom right corner first) opens beside that window, not beside the emulator.
struct ToolPlaceCase {
  const char* name;
  enum What { ClosedWithTheEmulator, ViewerFromTheStack, ViewerFromTheMemoryWindow } what;
};
void PrintTo(const ToolPlaceCase& c, std::ostream* os) { *os << c.name; }

class ToolWindowPlaces : public ToolWindowsTest, public ::testing::WithParamInterface<ToolPlaceCase> {};

TEST_P(ToolWindowPlaces, WhereAToolWindowOpens) {
  installWindowPlacement();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget emulator;
  emulator.setGeometry(area.left() + 10, area.top() + 30, 300, 200);
  emulator.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&emulator));
  tools.emulatorWindow = &emulator;
  const auto settle = [](QWidget* w) {
    EXPECT_TRUE(w && QTest::qWaitForWindowExposed(w));
    QTest::qWait(1);  // the placement's second look
    QApplication::processEvents();
  };
  const auto moveTo = [&area](QWidget* w, const QPoint& corner) {
    const QRect f = expectedFrame(w);
    moveFrameTo(w, corner == QPoint() ? QPoint(area.right() + 1 - f.width(), area.bottom() + 1 - f.height())
                                      : corner);
    QApplication::processEvents();
  };
  const auto closeNow = [](QWidget* w) {
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  const auto adjacent = [](const QRect& a, const QRect& b) {
    return !a.intersects(b) && a.adjusted(-1, -1, 1, 1).intersects(b);
  };
  if (GetParam().what == ToolPlaceCase::ClosedWithTheEmulator) {
    tools.showStack();
    settle(tools.stack());
    const QRect beside = expectedFrame(tools.stack());
    ASSERT_TRUE(adjacent(beside, expectedFrame(&emulator)));
    moveTo(tools.stack(), QPoint());  // the user moves it: the emulator closes with it there
    const QRect moved = expectedFrame(tools.stack());
    ASSERT_NE(moved.topLeft(), beside.topLeft());
    tools.closeToolWindows();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tools.showStack();
    settle(tools.stack());
    EXPECT_EQ(expectedFrame(tools.stack()).topLeft(), moved.topLeft()) << "not where it was";
    moveTo(tools.stack(), area.topLeft() + QPoint(400, 300));
    closeNow(tools.stack());
    tools.showStack();
    settle(tools.stack());
    EXPECT_EQ(expectedFrame(tools.stack()).topLeft(), beside.topLeft()) << "not beside the emulator";
    return;
  }
  QWidget* from = nullptr;
  if (GetParam().what == ToolPlaceCase::ViewerFromTheStack) {
    tools.showStack();
    from = tools.stack();
  } else {
    tools.showMemory("0700:0100");
    from = tools.memory();
  }
  settle(from);
  moveTo(from, QPoint());
  ASSERT_FALSE(tools.viewer()) << "the viewer is open";
  if (GetParam().what == ToolPlaceCase::ViewerFromTheStack) tools.stack()->openInViewer(0x0700, 0xFFFE);
  else tools.memory()->openInViewer(0x0700, 0x0100);
  settle(tools.viewer());
  const QRect viewer = expectedFrame(tools.viewer());
  EXPECT_TRUE(adjacent(viewer, expectedFrame(from))) << "not beside the window it was opened from";
  EXPECT_FALSE(viewer.intersects(expectedFrame(&emulator)));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ToolWindowPlaces,
    ::testing::Values(ToolPlaceCase{"closed_with_the_emulator_then_by_the_user", ToolPlaceCase::ClosedWithTheEmulator},
                      ToolPlaceCase{"viewer_from_the_stack", ToolPlaceCase::ViewerFromTheStack},
                      ToolPlaceCase{"viewer_from_the_memory_window", ToolPlaceCase::ViewerFromTheMemoryWindow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolWindowsTest, MemoryWindowShownAgainAfterALoadHasTheKeyboardOnlyWhereItHadIt) {
  QWidget other;
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  other.setGeometry(area.left() + 20, area.top() + 40, 200, 150);
  other.show();
  for (const bool memoryHadIt : {false, true}) {
    SCOPED_TRACE(memoryHadIt ? "the memory window had the keyboard" : "another window had it");
    tools.showMemory("0700:0010");
    ASSERT_TRUE(tools.memory() && QTest::qWaitForWindowExposed(tools.memory()));
    QWidget* had = memoryHadIt ? static_cast<QWidget*>(tools.memory()) : &other;
    had->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(had));
    const auto address = tools.closeMemoryWindow();
    ASSERT_TRUE(address);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!memoryHadIt) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
    tools.reopenMemoryWindow(*address);
    ASSERT_TRUE(tools.memory() && QTest::qWaitForWindowExposed(tools.memory()));
    QTest::qWait(10);
    EXPECT_EQ(QApplication::activeWindow(), memoryHadIt ? static_cast<QWidget*>(tools.memory()) : &other);
    tools.memory()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The memory window shows bytes as the screen and the emulator's memory pane do (code page
// 437); the control bytes keep their names in the list.
struct MemoryGlyph {
  const char* name;
  uint8_t byte;
  const char* listEnd;   // the end of its list line (UTF-8)
  const char* tableChar; // its character in the table row (UTF-8)
};
void PrintTo(const MemoryGlyph& g, std::ostream* os) { *os << g.name; }

class MemoryGlyphTest : public ToolWindowsTest, public ::testing::WithParamInterface<MemoryGlyph> {};

TEST_P(MemoryGlyphTest, ListAndTableShowTheScreenCharacter) {
  const MemoryGlyph& g = GetParam();
  m.MEMORY[0x7000] = g.byte;
  tools.showMemory("0700:0000");
  frmMemory* w = tools.memory();
  EXPECT_EQ(frmMemory::tableRowText(w->model().rows()[0]).mid(62, 1), QString::fromUtf8(g.tableChar));
  w->optList->click();
  EXPECT_TRUE(w->lstMemory->item(0)->text().endsWith(QString::fromUtf8(g.listEnd)))
      << w->lstMemory->item(0)->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, MemoryGlyphTest,
    ::testing::Values(MemoryGlyph{"letter", 0x41, "  A", "A"}, MemoryGlyph{"smiling_face", 0x01, "  \u263A", "\u263A"},
                      MemoryGlyph{"box_corner", 0xBE, "  \u255B", "\u255B"}, MemoryGlyph{"sharp_s", 0xE1, "  \u00DF", "\u00DF"},
                      MemoryGlyph{"newline", 0x0A, "  NEWL", "."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolWindowsTest, StopConditionHaltsAndTheRedMarkClears) {
  tools.showStopOnCondition();
  frmStopOnCondition* w = tools.stopWindow();
  StopCondition& c = tools.stopCondition();
  EXPECT_TRUE(c.bFRM_STOP_ON_CONDITION_LOADED);
  w->comboRegisterName->setCurrentIndex(StopCondition::BX);
  w->comboCondition->setCurrentIndex(StopCondition::EQ);
  QTest::keyClicks(w->txtExpression, "2");
  int steps = 0;
  while (hooks.stops == 0 && steps < 20) {
    doStep(m);
    ++steps;
    if (c.bFRM_STOP_ON_CONDITION_LOADED) c.checkCondition(m);
  }
  EXPECT_EQ(hooks.stops, 1);
  EXPECT_EQ(m.get_BX(), 2);
  EXPECT_EQ(m.IP, 0x0105) << "the run stops right after the INC that made BX 2";
  EXPECT_TRUE(w->lblConditionIsTrue->isVisible());
  EXPECT_EQ(w->palette().color(QPalette::Window), QColor(255, 0, 0));
  w->timerRemoveRed->setInterval(1);
  w->timerRemoveRed->start();
  QTRY_VERIFY(!w->lblConditionIsTrue->isVisible());
  EXPECT_NE(w->palette().color(QPalette::Window), QColor(255, 0, 0));
  // A box that cannot be evaluated is marked and the condition is inactive.
  w->txtExpression->setText("1/0");
  EXPECT_TRUE(w->expressionMarked());
  EXPECT_FALSE(c.checkCondition(m));
  w->comboRegisterName->setCurrentIndex(StopCondition::BYTE_AT);
  w->txtExpression->setText("0");
  w->txtMemoryAddr->setText("zz:1");
  EXPECT_TRUE(w->addressMarked());
  EXPECT_FALSE(w->expressionMarked());
  w->close();
  QApplication::processEvents();
  EXPECT_FALSE(c.bFRM_STOP_ON_CONDITION_LOADED);
}

TEST_F(ToolWindowsTest, FloppyWriterWritesIntoTheImage) {
  std::ofstream(folder.floppy_file(1), std::ios::binary).write(std::string(1474560, '\0').data(), 1474560);
  const auto bin = (tmp.path() / "kernel.bin").string();
  std::ofstream(bin, std::ios::binary) << std::string(600, 'K');
  ScriptedPrompter p;
  p.answers = {true};
  ScopedPrompter useP(p);
  RecordingMessageSink sink;
  ScopedMessageSink useS(sink);
  tools.floppyServices = &services;
  std::vector<std::string> loaded;
  tools.loadBinaryAt0100 = [&](const std::string& path) {  // the emulator's loader in the program
    loaded.push_back(path);
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    for (size_t i = 0; i < bytes.size(); ++i) m.MEMORY[0x1000 + i] = static_cast<uint8_t>(bytes[i]);
    return true;
  };
  tools.showWriteBinToFloppy(bin);
  frmWriteBinToFloppy* w = tools.floppyWriter();
  EXPECT_EQ(w->lblSectorsInBootFile->text(), "Size: 600 bytes. Sectors: 2");
  w->comboDriveNumber->setCurrentIndex(1);
  w->comboSector->setCurrentIndex(1);  // sector 2
  w->cmdWrite->click();
  EXPECT_EQ(sink.texts(), std::vector<std::string>{"2 sectors are written successfully!"});
  std::ifstream in(folder.floppy_file(1), std::ios::binary);
  std::string img((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(img[511], '\0');
  EXPECT_EQ(img[512], 'K');
  EXPECT_EQ(img[512 + 599], 'K');
  EXPECT_EQ(img[512 + 600], '\0');
  EXPECT_EQ(img[512 + 1024], '\0');
  EXPECT_EQ(m.MEMORY[0x1000], 'K');
  EXPECT_EQ(loaded, std::vector<std::string>{bin});
}

TEST_F(ToolWindowsTest, VariablesFollowStepsAndEditsWriteBytes) {
  tmp.write("prog.com.symbol.txt",
            "b\r\n-\r\nh\r\n-\r\nCOUNT\t00200\t  2\tVAR\t(NOSEG)\r\nFLAG\t00202\t  1\tVAR\t(NOSEG)\r\n");
  tools.programLoadAddress = [] { return 0x7000; };
  tools.load_SYMBOL_TABLE_from_FILE((tmp.path() / "prog.com").string());
  tools.showVars();
  frmVars* w = tools.vars();
  ASSERT_EQ(w->listVars->count(), 2);
  EXPECT_EQ(w->listVars->item(0)->text(), "COUNT\t0000h");
  m.mWRITE_WORD_VALUE(0x7200, 0x1234);
  tools.afterStep();
  EXPECT_EQ(w->listVars->item(0)->text(), "COUNT\t1234h");
  EXPECT_EQ(w->listVars->currentRow(), 0);
  // Size, number system and element count of the selected variable.
  w->comboNumSystem->setCurrentIndex(5);
  emit w->comboNumSystem->activated(5);
  EXPECT_EQ(w->listVars->item(0)->text(), "COUNT\t'4\x12'");
  emit w->comboNumSystem->activated(0);
  w->txtElements->setText("2");
  EXPECT_EQ(w->listVars->item(0)->text(), "COUNT\t1234h, 0000h");
  w->txtElements->setText("x");
  EXPECT_EQ(tools.variables().vST_VAR[0].elements, 1);
  // Editing through the dialog (its answer scripted) writes the bytes.
  w->listVars->setCurrentRow(1);
  std::string shown;
  w->askValue = [&](const std::string& s) -> std::optional<std::string> {
    shown = s;
    return std::string("1, 2");
  };
  w->cmdEdit->click();
  EXPECT_EQ(shown, "00h");
  EXPECT_EQ(m.MEMORY[0x7202], 1);
  EXPECT_EQ(m.MEMORY[0x7203], 2);
  RecordingMessageSink sink;
  ScopedMessageSink useS(sink);
  w->askValue = [](const std::string&) -> std::optional<std::string> { return std::string("300"); };
  w->cmdEdit->click();
  EXPECT_EQ(sink.texts(), std::vector<std::string>{"the value is out of the byte range: 300"});
  // The dialog itself: OK trims, Cancel gives nothing.
  frmEditVariable d;
  d.setValue("1, 2");
  QTimer::singleShot(0, &d, [&] {
    d.txtValue->setText("  7  ");
    d.cmdOK->click();
  });
  d.exec();
  EXPECT_EQ(d.sValue, "7");
  QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
  d.exec();
  EXPECT_EQ(d.sValue, "");
}

// The variables window over a program with a word and a byte variable, the memory window and the
// viewer open, and the marks it asks the emulator's memory pane for recorded.
class VariablesWindowTest : public ToolWindowsTest {
 protected:
  VariablesWindowTest() {
    tmp.write("prog.com.symbol.txt",
              "b\r\n-\r\nh\r\n-\r\nCOUNT\t00200\t  2\tVAR\t(NOSEG)\r\nFLAG\t00202\t  1\tVAR\t(NOSEG)\r\n");
    tools.programLoadAddress = [] { return 0x7000; };
    tools.selectMemoryYellow = [this](int32_t first, int32_t last) { marked.emplace_back(first, last); };
    tools.load_SYMBOL_TABLE_from_FILE((tmp.path() / "prog.com").string());
    tools.showVars();
    w = tools.vars();
  }
  void click(int row) {
    const QRect r = w->listVars->visualItemRect(w->listVars->item(row));
    QTest::mouseClick(w->listVars->viewport(), Qt::LeftButton, {}, r.center());
  }
  frmVars* w = nullptr;
  std::vector<std::pair<int32_t, int32_t>> marked;
};

TEST_F(VariablesWindowTest, AReleasedMouseButtonMarksEveryByteOfTheVariable) {
  using Mark = std::pair<int32_t, int32_t>;
  click(1);  // FLAG, a byte
  EXPECT_EQ(marked, (std::vector<Mark>{{0x7202, 0x7202}}));
  click(0);  // COUNT, a word: both its bytes
  EXPECT_EQ(marked, (std::vector<Mark>{{0x7202, 0x7202}, {0x7200, 0x7201}}));
}

// Memory written behind the window's back (a run refreshes it only at its own pace): the dialog
// shows the bytes as they are, and OK without a change writes nothing old over them.
TEST_F(VariablesWindowTest, TheEditDialogStartsFromMemoryAsItIsNow) {
  m.MEMORY[0x7202] = 0x5A;
  click(1);
  std::string shown;
  w->askValue = [&](const std::string& s) -> std::optional<std::string> {
    shown = s;
    return s;  // OK
  };
  w->cmdEdit->click();
  EXPECT_EQ(shown, "5Ah");
  EXPECT_EQ(m.MEMORY[0x7202], 0x5A);
  EXPECT_EQ(w->listVars->currentRow(), 1);
}

TEST_F(VariablesWindowTest, AnEditShowsInTheMemoryWindowAndTheViewer) {
  tools.showMemory("0700:0200");
  tools.showMemoryWordInViewer(0x0700, 0x0202);
  click(1);
  w->askValue = [](const std::string&) -> std::optional<std::string> { return std::string("7Fh"); };
  w->cmdEdit->click();
  ASSERT_EQ(m.MEMORY[0x7202], 0x7F);
  EXPECT_EQ(tools.memory()->model().rows()[0].substr(11 + 3 * 2, 2), "7F");
  EXPECT_EQ(tools.viewer()->fields[tools::ValueViewer::HEX_L]->text(), "7F");
}

TEST(ColourDialogTest, ChoiceOkAndCancel) {
  frm16Color_DIALOG d;
  d.lColor = 0x00FF00;
  QTimer::singleShot(0, &d, [&] {
    QTest::mouseClick(d.lblCOLOR[12], Qt::LeftButton);
    d.cmdOK->click();
  });
  d.exec();
  EXPECT_EQ(d.lColor, 0x0000FF);  // RGB(255, 0, 0)
  QTimer::singleShot(0, &d, [&] { d.cmdOK->click(); });
  d.exec();
  EXPECT_EQ(d.lColor, 0x0000FF) << "nothing chosen: the colour it came with";
  QTimer::singleShot(0, &d, [&] {
    d.choose(3);
    d.cmdCancel->click();
  });
  d.exec();
  EXPECT_EQ(d.lColor, -1);
}

TEST(SymbolViewerTest, FillsFromAFileAndReplaces) {
  zx::testing::TempFolder tmp;
  tmp.write("a.symbol.txt", "line one\r\nline two\r\n");
  tmp.write("b.symbol.txt", "other\r\n");
  frmSymbolTableViewer w;
  EXPECT_FALSE(w.DoShowMe_with_SYMBOL_TABLE((tmp.path() / "none.txt").string()));
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.DoShowMe_with_SYMBOL_TABLE((tmp.path() / "a.symbol.txt").string()));
  ASSERT_EQ(w.lstTable->count(), 2);
  EXPECT_EQ(w.lstTable->item(1)->text(), "line two");
  w.DoShowMe_with_SYMBOL_TABLE((tmp.path() / "b.symbol.txt").string());
  ASSERT_EQ(w.lstTable->count(), 1);
  EXPECT_EQ(w.lstTable->item(0)->text(), "other");
}

}  // namespace
}  // namespace zx
