// The assembler status window: what an assembler reports reaches its lists, the dot animation,
// Close and Esc, the copy pop-up, files dropped on any control, "debug.exe", a click on an
// error line, and the layout when the window is resized.
#include "ide/windows/frm_info.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "assembler/assembler.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"

namespace zx {
namespace {

// Fixture: a shown status window whose callbacks record each call as a string in `calls`, so tests
// can compare both which callbacks ran and in what order. `a` is declared after `w`, so it is
// destroyed first and its listener pointer never outlives the window.
class InfoTest : public ::testing::Test {
 protected:
  InfoTest() {
    // The window asks the fixture's `compiling` flag, so a test can flip it to make the window act
    // as if a compile were running.
    w.isCompiling = [this] { return compiling; };
    w.stopCompile = [this] { calls.push_back("stop"); };
    w.focusEditor = [this] { calls.push_back("focus editor"); };
    w.processCommandLine = [this](const std::string& p) { calls.push_back("open " + p); };
    w.selectEditorLine = [this](int n) { calls.push_back("line " + std::to_string(n)); };
    // Routes the assembler's reports to the window; without it, `addStatus` and `addErr` would
    // never reach the lists.
    a.report.listener = &w;
    w.show();
  }
  // Row texts in list order, so a whole list can be compared with one expected vector.
  std::vector<std::string> items(QListWidget* l) const {
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
    return out;
  }
  // The pass label, which the dot animation also writes into.
  std::string label() const { return w.lblPASS_NUMBER->text().toStdString(); }

  testing::TempFolder temp;
  frmInfo w;
  Assembler a;
  bool compiling = false;
  std::vector<std::string> calls;
  RecordingMessageSink messages;
  ScopedMessageSink useMessages{messages};
  ScriptedPrompter prompter;
  ScopedPrompter usePrompter{prompter};
};

// Status lines appear at once, but errors are buffered until `showErrorBuffer`, repeats are
// dropped, and the location-counter message is shown as "offset calculation error".
TEST_F(InfoTest, ShowsWhatTheAssemblerReports) {
  a.addStatus("first");
  a.addStatus("second");
  a.addErr(-1, "bad thing", "");
  a.addErr(-1, "bad thing", "");  // an exact repeat is dropped
  a.addErr(-1, "jump to _location_counter__N1_L0", "");
  EXPECT_TRUE(items(w.lstErr).empty());  // errors reach the list only when shown
  a.showErrorBuffer();
  a.set_current_text_fast("(3) mov ax, 1");
  EXPECT_EQ(w.txtCURRENT->text().toStdString(), "(3) mov ax, 1");
  // The "cool" text is shown padded with one space on each side, as the later check expects.
  a.set_current_text_cool("there are errors.");
  EXPECT_EQ(items(w.lstStatus), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(items(w.lstErr), (std::vector<std::string>{"(-1) bad thing", "(-1) offset calculation error"}));
  EXPECT_EQ(w.txtCURRENT->text().toStdString(), " there are errors. ");
  // Clearing both the status and the error buffer must empty both lists.
  a.clear_status();
  a.clearErrorBuffer_and_Text();
  EXPECT_TRUE(items(w.lstStatus).empty());
  EXPECT_TRUE(items(w.lstErr).empty());
}

TEST_F(InfoTest, PassLabelAndProgressBar) {
  w.pass_label("pass # 2");
  EXPECT_EQ(label(), "pass # 2");
  // Going from 0.5 to 1.0 must move the bar further; `progress(0, true)` instead marks it empty,
  // and the test expects position 50 after that.
  w.progress(0.5f, false);
  const float half = w.picProgressHolder->progress_position;
  w.progress(1.0f, false);
  EXPECT_GT(w.picProgressHolder->progress_position, half);
  EXPECT_FALSE(w.picProgressHolder->empty);
  w.progress(0, true);
  EXPECT_TRUE(w.picProgressHolder->empty);
  EXPECT_EQ(w.picProgressHolder->progress_position, 50);
}

// Each tick first adds a dot up to ten, then turns the leading dots into spaces one by one. Ticks
// 0 to 9 show 1 to 10 dots, ticks 10 to 18 blank 1 to 9 places, and ticks 19 and 20 are all blank.
// At tick 21 a single dot starts the 21-tick cycle again.
TEST_F(InfoTest, DotAnimationGrowsShrinksAndStartsAgain) {
  w.show_precompile_animation();
  EXPECT_TRUE(w.timerAnimation->isActive());
  EXPECT_EQ(w.timerAnimation->interval(), 200);
  std::vector<std::string> shown;
  // Twenty-two ticks cover one whole cycle plus the first tick of the next one.
  for (int i = 0; i < 22; ++i) {
    w.animationTick();
    shown.push_back(label());
  }
  EXPECT_EQ(shown[0], ".");
  EXPECT_EQ(shown[9], "..........");
  EXPECT_EQ(shown[10], " .........");
  EXPECT_EQ(shown[18], "         .");
  EXPECT_EQ(shown[19], "          ");
  EXPECT_EQ(shown[20], "          ");  // kept for one tick
  EXPECT_EQ(shown[21], ".");           // a cycle of 21 ticks
  // Stopping the animation must stop its timer and empty the label.
  w.animation(false);
  EXPECT_FALSE(w.timerAnimation->isActive());
  EXPECT_EQ(label(), "");
}

// Each of the three ways to close must hide the window, clear the errors, stop the animation, and
// call "stop" before "focus editor".
TEST_F(InfoTest, CloseAndEscStopTheCompileAndHide) {
  for (const char* how : {"button", "esc on the error list", "esc on the window"}) {
    calls.clear();
    w.show();
    a.addErr(-1, std::string("err ") + how, "");
    a.showErrorBuffer();
    // The animation is started here so the test can check that closing stops it.
    w.show_precompile_animation();
    if (std::string(how) == "button")
      QTest::mouseClick(w.cmdClose, Qt::LeftButton);
    else if (std::string(how) == "esc on the window")
      QTest::keyClick(&w, Qt::Key_Escape);
    else
      QTest::keyClick(w.lstErr, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible()) << how;
    EXPECT_TRUE(items(w.lstErr).empty()) << how;
    EXPECT_FALSE(w.timerAnimation->isActive()) << how;
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "focus editor"})) << how;
  }
}

// The copy pop-up is refused while a compile runs. Argument 2 targets the error list and 1 the
// status list, as the copied texts show.
TEST_F(InfoTest, CopyPopupIsRefusedDuringACompileAndCopiesAfterIt) {
  a.addErr(-1, "one", "");
  a.addErr(-1, "two", "");
  a.showErrorBuffer();
  a.addStatus("status line");
  compiling = true;
  EXPECT_FALSE(w.openCopyPopup(2));
  compiling = false;
  ASSERT_TRUE(w.openCopyPopup(2));
  w.mnuCopyAll->trigger();
  // Copy All ends every row, the last one included, with CR LF, while Copy Line copies the current
  // row alone with no line end.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "(-1) one\r\n(-1) two\r\n");
  w.lstErr->setCurrentRow(1);
  w.mnuCopyLine->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "(-1) two");
  ASSERT_TRUE(w.openCopyPopup(1));
  w.lstStatus->clearSelection();
  w.mnuCopyLine->trigger();  // nothing selected: the clipboard stays empty
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
  w.mnuCopyAll->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "status line\r\n");
}

// Drops are sent to list viewports rather than to the lists themselves, since a list widget takes
// drag events through its viewport.
TEST_F(InfoTest, FilesDroppedOnAnyControlStopTheCompileAndOpenTheFirst) {
  for (QWidget* target : std::initializer_list<QWidget*>{&w, w.lstStatus->viewport(), w.txtCURRENT,
                                                         w.picProgressHolder, w.cmdClose, w.lstErr->viewport()}) {
    calls.clear();
    w.show();
    QMimeData data;
    const QString program = QString::fromStdString((temp / "prog.com").string());
    // Two files are dropped, but only the first may be opened, after the compile is stopped and
    // the editor focused.
    data.setUrls({QUrl::fromLocalFile(program), QUrl::fromLocalFile(QString::fromStdString((temp / "other.asm").string()))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The enter event must be accepted, since a window system delivers no drop to a target that
    // refuses the enter.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "focus editor", "open " + program.toStdString()}))
        << target->objectName().toStdString();
    EXPECT_FALSE(w.isVisible());
  }
}

// Both external entries start disabled and are turned on by `enableExternalEntries(true)`.
TEST_F(InfoTest, DebugExeReportsThatNoDosDebuggerExistsAndRunDoesNothing) {
  EXPECT_FALSE(w.mnuDebugEXE->isEnabled());
  EXPECT_FALSE(w.mnuExternalRun->isEnabled());
  EXPECT_EQ(w.mnuDebugEXE->shortcut(), QKeySequence(Qt::Key_F12));
  w.sEXTERNAL_RUN_FILE = (temp / "0000.com_").string();
  w.enableExternalEntries(true);
  w.mnuDebugEXE->trigger();
  ASSERT_EQ(messages.entries.size(), 1u);
  // The `rfind(prefix, 0) == 0` check tests that the message text starts with "debug.exe: ".
  EXPECT_EQ(messages.entries[0].text.rfind("debug.exe: ", 0), 0u) << messages.entries[0].text;
  EXPECT_EQ(messages.entries[0].owner, MessageOwner::status());
  // Run must add no message and call no callback.
  w.mnuExternalRun->trigger();
  EXPECT_EQ(messages.entries.size(), 1u);
  EXPECT_TRUE(calls.empty());
}

// Only the row numbered 4 selects a line; the "(-1)" row leads to no callback.
TEST_F(InfoTest, ClickOnAnErrorSelectsItsEditorLine) {
  w.showErrors({"(4) illegal instruction: foo or wrong parameters.", "(-1) not enough instructions..."});
  QTest::mouseClick(w.lstErr->viewport(), Qt::LeftButton, {},
                    w.lstErr->visualItemRect(w.lstErr->item(0)).center());
  QTest::mouseClick(w.lstErr->viewport(), Qt::LeftButton, {},
                    w.lstErr->visualItemRect(w.lstErr->item(1)).center());
  EXPECT_EQ(calls, std::vector<std::string>{"line 4"});
}

// A long message is read whole in either list: it wraps onto more lines within the list's width
// instead of running past its edge.
TEST_F(InfoTest, LongMessagesWrapWithinTheLists) {
  // The name is one word longer than the list is wide: it wraps inside the word.
  const std::string error =
      "(12) wrong parameters: MOV  AX, a_rather_long_variable_name_which_does_not_exist_anywhere_in_this_program"
      "_nor_in_its_includes + 1";
  // Each list gets a path-like status line and one very long word, so wrapping is needed both at
  // word breaks and inside a word.
  const std::string status =
      "the output file is saved as: /home/student/zentrix/output/a_rather_long_program_name/and_its_folder/"
      "within_another_folder/a_long_program_name.com_";
  // One word three times as long as the lists are wide: it wraps inside the word.
  QString word = "output_mem";
  // The word is grown until it is three times the width of the wider viewport, so it must take at
  // least three lines in either list.
  const int wide = std::max(w.lstErr->viewport()->width(), w.lstStatus->viewport()->width());
  while (w.lstErr->fontMetrics().horizontalAdvance(word) < 3 * wide) word += "_and_its_symbols";
  w.showErrors({"(3) short", error, "(14) " + word.toStdString()});
  w.addStatus(status);
  w.addStatus(word.toStdString());
  QApplication::processEvents();
  for (QListWidget* list : {w.lstErr, w.lstStatus}) {
    // These are the last two rows of each list, which hold the long messages.
    for (int last : {2, 1}) {
      SCOPED_TRACE(list->objectName().toStdString() + " item " + std::to_string(list->count() - last));
      QListWidgetItem* item = list->item(list->count() - last);
      const QRect shown = list->visualItemRect(item);
      const int line = list->fontMetrics().height();
      EXPECT_LE(shown.right(), list->viewport()->width()) << "the message runs past the list's edge";
      EXPECT_GE(shown.height(), 2 * line) << "the message does not wrap";
      // Room for the whole text: at least as many lines as its width takes in the list's width.
      const int lines = static_cast<int>(std::ceil(list->fontMetrics().horizontalAdvance(item->text()) /
                                                   static_cast<double>(list->viewport()->width())));
      EXPECT_GE(shown.height(), lines * line) << "a part of the message is cut off";
      // Wrapping must leave nothing to scroll sideways.
      EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
      EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    }
  }
  // A short message stays one line, and a click on the wrapped error still selects its line.
  EXPECT_LT(w.lstErr->visualItemRect(w.lstErr->item(0)).height(), 2 * w.lstErr->fontMetrics().height());
  QTest::mouseClick(w.lstErr->viewport(), Qt::LeftButton, {}, w.lstErr->visualItemRect(w.lstErr->item(1)).center());
  EXPECT_EQ(calls, std::vector<std::string>{"line 12"});
}

// `name` becomes the suffix of the generated test name, as the name generator of the instantiation
// shows.
struct ErrorLineCase {
  const char* name;
  const char* line;
  int number;
};

class ErrorLineTest : public ::testing::TestWithParam<ErrorLineCase> {};

TEST_P(ErrorLineTest, NumberOfTheEditorLine) {
  EXPECT_EQ(frmInfo::errorLineNumber(GetParam().line), GetParam().number);
}

// A number counts only when the line opens with "(", digits and ")". A missing or unclosed
// parenthesis, an empty number, or twelve digits all give -1, as does "(-1)".
INSTANTIATE_TEST_SUITE_P(Lines, ErrorLineTest,
                         ::testing::Values(ErrorLineCase{"line_0", "(0) x", 0}, ErrorLineCase{"line_12", "(12) y", 12},
                                           ErrorLineCase{"no_line", "(-1) z", -1},
                                           ErrorLineCase{"no_parenthesis", "12) y", -1},
                                           ErrorLineCase{"empty_number", "() y", -1},
                                           ErrorLineCase{"unclosed", "(12 y", -1},
                                           ErrorLineCase{"too_long", "(123456789012) y", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// At both widths, Close stays centred within a pixel to allow for rounding. Each list and the
// progress bar keep equal left and right margins (x + width + x equals the window width), and the
// error list ends above Close.
TEST_F(InfoTest, ResizeKeepsCloseCentredAndTheListsAtTheirMargins) {
  for (int width : {300, 520}) {
    w.resize(width, 360);
    EXPECT_NEAR(w.cmdClose->geometry().center().x(), width / 2, 1) << width;
    for (QWidget* c : std::initializer_list<QWidget*>{w.lstErr, w.lstStatus, w.picProgressHolder})
      EXPECT_EQ(c->x() + c->width() + c->x(), width) << c->objectName().toStdString();
    EXPECT_EQ(w.txtCURRENT->width(), w.lstErr->width());
    EXPECT_LT(w.lstErr->geometry().bottom(), w.cmdClose->y());
  }
}

// Closing runs the same stop and focus calls as Close but only hides the window, so it can be
// shown again.
TEST_F(InfoTest, ClosingTheWindowOnlyHidesIt) {
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(calls, (std::vector<std::string>{"stop", "focus editor"}));
  w.show();
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
}  // namespace zx
