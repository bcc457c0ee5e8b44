// The editor's compile through the status window: "emulate" hands the output to the emulator,
// errors point at their editor lines, a long compile keeps the windows alive and stops at Close,
// and while it runs no second compile starts and closing the editor waits until it has unwound.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "assembler/assembler.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "ide/windows/frm_info.h"
#include "ide/windows/frm_main.h"
#include "ide/windows/editor_with_status.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// Runs compiles through a real editor and status window. It records what the editor would hand on
// instead of showing or loading anything.
class CompileTest : public EditorWithStatus {
 protected:
  // Each hook of the editor is swapped for a recorder that appends its name, and for a load also
  // the path, to `calls`. Tests then compare the exact order, e.g. {"show emulator", "load
  // <out>"}. The load's flag is ignored.
  CompileTest() {
    editor.showEmulator = [this] { calls.push_back("show emulator"); };
    editor.clearTerminated = [this] { calls.push_back("clear terminated"); };
    editor.loadBuiltFile = [this](const std::string& path, bool) { calls.push_back("load " + path); };
    editor.closed = [this] { calls.push_back("closed"); };
  }
  // The text of each row of a list widget, top to bottom.
  std::vector<std::string> items(QListWidget* l) const {
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
    return out;
  }
  // A source whose each line jumps ahead to the next label, so every label is used before it is
  // defined. longSource(2) gives "org 100h\nl0: mov ax, l1\nl1: mov ax, l2\nl2: ret\n". With 20000
  // lines the compile is long enough to act while it runs.
  static std::string longSource(int lines) {
    std::string s = "org 100h\n";
    for (int i = 0; i < lines; ++i) s += "l" + std::to_string(i) + ": mov ax, l" + std::to_string(i + 1) + "\n";
    s += "l" + std::to_string(lines) + ": ret\n";
    return s;
  }

  // The hooks called, in order; empty when nothing was shown, loaded or closed.
  std::vector<std::string> calls;
};

TEST_F(CompileTest, EmulateShowsTheStatusAndHandsTheProgramToTheEmulator) {
  setText("name \"first\"\norg 100h\nmov ax, 5\nret\n");
  editor.mnuEmulate->trigger();
  // The status window is shown at once, unless the compile had already ended by the time the
  // trigger returned.
  EXPECT_TRUE(info->isVisible() || !editor.compiling());
  ASSERT_TRUE(waitForCompile());
  // The output file takes its name from the source's `name` directive, in the program's output
  // folder.
  const std::string out = (folder.output_dir() / "first.com_").string();
  EXPECT_EQ(calls, (std::vector<std::string>{"show emulator", "load " + out}));
  EXPECT_FALSE(info->isVisible()) << "the emulator took over";
  const std::vector<std::string> status = items(info->lstStatus);
  ASSERT_GE(status.size(), 2u);
  // rfind(prefix, 0) == 0 is a starts-with test: the time that follows changes from run to run.
  EXPECT_EQ(status[0].rfind("Assembled in 1 passes. Time spent: ", 0), 0u) << status[0];
  EXPECT_NE(std::find(status.begin(), status.end(), "\"first.com_\" is assembled successfully into 4 bytes."),
            status.end());
  EXPECT_TRUE(fs::exists(out));
  EXPECT_TRUE(info->mnuDebugEXE->isEnabled());
  // A successful build leaves the file to run recorded in the status window.
  EXPECT_EQ(info->sEXTERNAL_RUN_FILE.empty(), false);
  EXPECT_TRUE(editor.mnuEmulate->isEnabled());
}

// A command's object name and whether it shows the emulator before loading.
struct CommandCase {
  const char* name;
  const char* action;
  bool shows;  // the emulator window is shown before the load
};

class CompileCommandTest : public CompileTest, public ::testing::WithParamInterface<CommandCase> {};

// Every command ends with a load from the output folder. Those that show the emulator call it
// first, so they make exactly two calls, and the others make one.
TEST_P(CompileCommandTest, LoadsAndShowsAsItsFlagsSay) {
  setText("org 100h\nret\n");
  QAction* a = editor.findChild<QAction*>(GetParam().action);
  ASSERT_TRUE(a);
  a->trigger();
  ASSERT_TRUE(waitForCompile());
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().rfind("load " + folder.output_dir().string(), 0), 0u) << calls.back();
  EXPECT_EQ(calls.front() == "show emulator", GetParam().shows);
  EXPECT_EQ(calls.size(), GetParam().shows ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CompileCommandTest,
    ::testing::Values(CommandCase{"emulate", "mnuEmulate", true},
                      CommandCase{"compile_and_load_in_the_emulator", "mnuCompileAndEmulate", true},
                      CommandCase{"assemble_and_load_in_the_emulator", "mnuCompileAndEmulate_2", true},
                      CommandCase{"Compile_and_Emulate", "cmdCompile_and_Emulate", true},
                      CommandCase{"compile", "mnuCompile", false}, CommandCase{"Compile", "cmdCompile", false},
                      CommandCase{"fasm", "mnuFasm", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With no text there is nothing to assemble: the emulator is cleared and shown, nothing is loaded,
// and the status window never appears.
TEST_F(CompileTest, AnEmptyTextShowsTheEmulatorWithoutTheStatusWindow) {
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(waitForCompile());
  // Only these two calls, in this order, and no load.
  EXPECT_EQ(calls, (std::vector<std::string>{"clear terminated", "show emulator"}));
  EXPECT_FALSE(info->isVisible());
}

// A failed compile loads nothing and keeps the status window open. The error's number is the
// 0-based editor line: "(2)" is "foo bar", the third line.
TEST_F(CompileTest, ErrorsStayInTheStatusWindowAndAClickSelectsTheirLine) {
  setText("org 100h\nmov ax, 1\nfoo bar\nret\n");
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(waitForCompile());
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(info->isVisible());
  ASSERT_EQ(items(info->lstErr), std::vector<std::string>{"(2) illegal instruction: foo bar or wrong parameters."});
  EXPECT_EQ(items(info->lstStatus).back(), "there are errors!");
  // The status window reaches the editor only through this hook, so the click on the error's row
  // selects the line in the editor.
  info->selectEditorLine = [this](int n) { editor.selectLine(n); };
  QTest::mouseClick(info->lstErr->viewport(), Qt::LeftButton, {},
                    info->lstErr->visualItemRect(info->lstErr->item(0)).center());
  EXPECT_EQ(editor.txtInput->textCursor().selectedText(), "foo bar");
}

// A file whose lines end in different ways: the compile reads the lines the editor shows, so the
// instruction after a comment line is assembled, the error names the line it stands on in the
// editor, and a click on it selects that line.
struct MixedEndsCase {
  // Raw file bytes, written as they are, and the one error expected, numbered by the 0-based line
  // the editor shows.
  const char* name;
  const char* bytes;
  const char* error;
};
void PrintTo(const MixedEndsCase& c, std::ostream* os) { *os << c.name; }

class MixedLineEndsFile : public CompileTest, public ::testing::WithParamInterface<MixedEndsCase> {};

// Here the number in the error is also checked against the cursor's block. stoi on the text after
// "(" reads up to ")", e.g. "(4) ..." gives 4.
TEST_P(MixedLineEndsFile, ErrorsNameAndSelectTheLinesTheEditorShows) {
  dir.write("mixed.asm", GetParam().bytes);
  ASSERT_TRUE(editor.openSourceFile((dir / "mixed.asm").string()));
  editor.mnuCompile->trigger();
  ASSERT_TRUE(waitForCompile());
  ASSERT_EQ(items(info->lstErr), std::vector<std::string>{GetParam().error});
  info->selectEditorLine = [this](int n) { editor.selectLine(n); };
  QTest::mouseClick(info->lstErr->viewport(), Qt::LeftButton, {},
                    info->lstErr->visualItemRect(info->lstErr->item(0)).center());
  EXPECT_EQ(editor.txtInput->textCursor().selectedText(), "foo bar");
  EXPECT_EQ(editor.txtInput->textCursor().blockNumber(), std::stoi(GetParam().error + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Files, MixedLineEndsFile,
    ::testing::Values(
        MixedEndsCase{"crlf_and_lf", "org 100h\r\n; set ax\nmov ax, 1\r\nfoo bar\r\nret\r\n",
                      "(3) illegal instruction: foo bar or wrong parameters."},
        MixedEndsCase{"lf_and_lone_cr", "org 100h\nmov ax, 1\rmov bx, 2\nfoo bar\nret\n",
                      "(3) illegal instruction: foo bar or wrong parameters."},
        MixedEndsCase{"crlf_and_lone_cr", "org 100h\r\n; set ax\rmov ax, 1\r\n\rfoo bar\r\nret",
                      "(4) illegal instruction: foo bar or wrong parameters."}),
    [](const auto& info) { return std::string(info.param.name); });

// The editor fills the screen and the status window stands where it opened (centred) or over the
// first lines; the line a click on the error selects is not under the status window.
struct ErrorLineCase {
  // Where the bad line stands among 121 lines, and whether the status window is moved over the
  // editor's first lines.
  const char* name;
  int errorLine;          // 0-based
  bool statusOverTheTop;  // the status window moved over the editor's first lines
};
void PrintTo(const ErrorLineCase& c, std::ostream* os) { *os << c.name; }

class ErrorLineClearOfStatus : public CompileTest, public ::testing::WithParamInterface<ErrorLineCase> {};

TEST_P(ErrorLineClearOfStatus, TheSelectedLineIsNotUnderTheStatusWindow) {
  std::string text = "org 100h\n";
  for (int i = 1; i < 120; ++i) text += i == GetParam().errorLine ? "foo bar\n" : "nop\n";
  text += "ret\n";
  setText(text);
  // The editor covers the screen's available area, so the status window, wherever it stands, lies
  // over some of the editor's lines.
  editor.setGeometry(editor.screen()->availableGeometry());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(waitForCompile());
  ASSERT_TRUE(info->isVisible());
  ASSERT_EQ(info->lstErr->count(), 1);
  // The status window's corner goes to the editor view's top-left corner, right over the second
  // line it must keep clear.
  if (GetParam().statusOverTheTop) info->move(editor.txtInput->viewport()->mapToGlobal(QPoint(0, 0)));
  info->selectEditorLine = [this](int n) { editor.selectLine(n); };
  QTest::mouseClick(info->lstErr->viewport(), Qt::LeftButton, {},
                    info->lstErr->visualItemRect(info->lstErr->item(0)).center());
  QApplication::processEvents();
  ASSERT_EQ(editor.txtInput->textCursor().selectedText(), "foo bar");
  // The selected line's row in screen coordinates, as wide as the editor's view, so it can be
  // compared with the status window's frame.
  const QRect cursor = editor.txtInput->cursorRect();
  const QRect line(editor.txtInput->viewport()->mapToGlobal(QPoint(0, cursor.top())),
                   QSize(editor.txtInput->viewport()->width(), cursor.height()));
  EXPECT_TRUE(editor.txtInput->viewport()->rect().contains(cursor)) << "the line is in the editor's view";
  // Neither the row under the status window nor the status window pushed off the screen.
  EXPECT_FALSE(info->frameGeometry().intersects(line));
  EXPECT_TRUE(info->screen()->availableGeometry().contains(info->frameGeometry()));
}

INSTANTIATE_TEST_SUITE_P(Lines, ErrorLineClearOfStatus,
                         ::testing::Values(ErrorLineCase{"in_the_middle", 60, false},
                                           ErrorLineCase{"second_line", 1, false},
                                           ErrorLineCase{"second_line_under_the_status", 1, true},
                                           ErrorLineCase{"last_lines_under_the_status", 119, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The compile runs in slices between turns of the event loop. This checks that windows still get
// events, a second compile is refused, and Close stops it without loading.
TEST_F(CompileTest, ALongCompileRepaintsAndStopsAtClose) {
  setText(longSource(20000));
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(editor.compiling());
  // The event loop runs between slices: a timer of the window fires while the compile goes on.
  bool ticked = false;
  // Tied to the status window, the timer fires only if the event loop turns while the compile is
  // still going.
  QTimer::singleShot(10, info, [&] { ticked = true; });
  QTRY_VERIFY_WITH_TIMEOUT(ticked, 2000);
  ASSERT_TRUE(editor.compiling()) << "the source is too short to watch it run";
  // A second compile is refused while this one runs.
  EXPECT_FALSE(editor.mnuEmulate->isEnabled());
  // The auto-save backup is the mark of a request: its bytes are read before a second request and
  // compared after.
  const std::string backup = dir.read("auto_save_backup.dat.txt");
  setText("org 100h\nret\n");
  // Called directly, past the disabled menu item, with new text set just before, so a request that
  // did begin would show in the backup.
  editor.compile_and_build(true, true, false);
  EXPECT_EQ(dir.read("auto_save_backup.dat.txt"), backup) << "no second request began";
  // Close on the status window ends the running compile. It ends with no status line of an
  // assembly and with no load.
  QTest::mouseClick(info->cmdClose, Qt::LeftButton);
  EXPECT_TRUE(waitForCompile());  // stopped: no status line of its end, nothing loaded (below)
  EXPECT_FALSE(info->isVisible());
  EXPECT_TRUE(calls.empty()) << calls.front();
  for (const std::string& line : items(info->lstStatus)) EXPECT_EQ(line.find("Assembled"), std::string::npos);
  EXPECT_TRUE(editor.mnuEmulate->isEnabled());
}

// A close during a compile is put off. The editor stays shown and the closed hook is not called
// until the compile has unwound, then it is called once.
TEST_F(CompileTest, ClosingTheEditorDuringACompileWaitsUntilItUnwound) {
  setText(longSource(20000));
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(editor.compiling());
  editor.close();
  EXPECT_TRUE(editor.isVisible()) << "not closed inside the compile";
  EXPECT_TRUE(calls.empty());
  ASSERT_TRUE(waitForCompile());
  EXPECT_EQ(calls, std::vector<std::string>{"closed"});
  EXPECT_FALSE(editor.isVisible());
}

// Work queued while a compile runs waits until the compile has unwound. Once nothing runs, the
// same call runs it at once, before it returns.
TEST_F(CompileTest, WorkQueuedDuringACompileRunsOnceItUnwound) {
  setText(longSource(20000));
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(editor.compiling());
  // The lambda records whether a compile was still running when it ran, so "after" shows it
  // waited.
  editor.whenIdle([this] { calls.push_back(editor.compiling() ? "inside" : "after"); });
  EXPECT_TRUE(calls.empty());
  info->filesDropped({(dir / "x.com").string()});  // the drop's Close stops the compile
  ASSERT_TRUE(waitForCompile());
  EXPECT_EQ(calls, std::vector<std::string>{"after"});
  // With no compile running, the work runs inside the call itself.
  editor.whenIdle([this] { calls.push_back("at once"); });
  EXPECT_EQ(calls.back(), "at once");
}

// Opening a file mid-compile must not turn the event loop in a way that runs a compile slice.
TEST_F(CompileTest, OpeningAFileDuringACompileRunsNoPartOfTheCompileInside) {
  dir.write("other.asm", "nop\r\n");
  setText(longSource(20000));
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(editor.compiling());
  QTest::qWait(30);
  ASSERT_TRUE(editor.compiling());
  // The status window's current line is a snapshot of the compile's progress: unchanged across the
  // open, no slice ran inside it.
  const std::string before = info->txtCURRENT->text().toStdString();
  ASSERT_TRUE(editor.openSourceFile((dir / "other.asm").string()));
  EXPECT_EQ(info->txtCURRENT->text().toStdString(), before) << "a slice ran inside the open";
  EXPECT_EQ(editor.sOpenedFile(), (dir / "other.asm").string());
  // Stopped and waited for, so the test ends with no compile running.
  editor.stopCompile();
  EXPECT_TRUE(waitForCompile());
}

// A line break made with Shift+Enter, or a line or paragraph separator pasted in, is an ordinary
// line break: the editor, the compile and the save count the same lines, so a click on an error
// after it selects the line the error names.
struct SeparatorCase {
  // How the break between "mov ax, 1" and "foo bar" is made. `pasted` is read only for a paste; a
  // Shift+Enter case leaves it empty.
  const char* name;
  enum { ShiftEnter, Pasted } how;
  const char16_t* pasted;  // what is pasted between "mov ax, 1" and "foo bar"
};
void PrintTo(const SeparatorCase& c, std::ostream* os) { *os << c.name; }

class LineSeparator : public CompileTest, public ::testing::WithParamInterface<SeparatorCase> {};

TEST_P(LineSeparator, CountsAsTheLineBreakTheEditorShows) {
  const SeparatorCase& c = GetParam();
  dir.write("a.asm", "org 100h\r\n");
  ASSERT_TRUE(editor.openSourceFile((dir / "a.asm").string()));
  QApplication::setActiveWindow(&editor);
  editor.txtInput->setFocus();
  editor.txtInput->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor.txtInput, "mov ax, 1");
  // Shift+Enter, or a clipboard holding only U+2028 or U+2029, pasted with Ctrl+V.
  if (c.how == SeparatorCase::ShiftEnter) {
    QTest::keyClick(editor.txtInput, Qt::Key_Return, Qt::ShiftModifier);
  } else {
    QApplication::clipboard()->setText(QString::fromUtf16(c.pasted));
    QTest::keyClick(editor.txtInput, Qt::Key_V, Qt::ControlModifier);
  }
  QTest::keyClicks(editor.txtInput, "foo bar");
  QTest::keyClick(editor.txtInput, Qt::Key_Return);
  QTest::keyClicks(editor.txtInput, "ret");
  // Four lines, "org 100h", "mov ax, 1", "foo bar" and "ret": the separator made a line break of
  // its own. So the compile's "(2)" is the 0-based "foo bar".
  EXPECT_EQ(editor.txtInput->document()->blockCount(), 4);
  editor.mnuCompile->trigger();
  ASSERT_TRUE(waitForCompile());
  ASSERT_EQ(items(info->lstErr), std::vector<std::string>{"(2) illegal instruction: foo bar or wrong parameters."});
  info->selectEditorLine = [this](int n) { editor.selectLine(n); };
  QTest::mouseClick(info->lstErr->viewport(), Qt::LeftButton, {},
                    info->lstErr->visualItemRect(info->lstErr->item(0)).center());
  EXPECT_EQ(editor.txtInput->textCursor().selectedText(), "foo bar");
  std::string path = editor.sOpenedFile();
  ASSERT_TRUE(editor.save_source_file(path));
  std::ifstream saved(dir / "a.asm", std::ios::binary);
  // Each break is saved as CR LF, the one after "mov ax, 1" too. Nothing follows "ret", since
  // nothing was typed after it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "org 100h\r\nmov ax, 1\r\nfoo bar\r\nret");
}

INSTANTIATE_TEST_SUITE_P(Breaks, LineSeparator,
                         ::testing::Values(SeparatorCase{"shift_enter", SeparatorCase::ShiftEnter, u""},
                                           SeparatorCase{"pasted_line_separator", SeparatorCase::Pasted, u"\u2028"},
                                           SeparatorCase{"pasted_paragraph_separator", SeparatorCase::Pasted, u"\u2029"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A character that the file cannot store (outside Windows-1252) on the second line: the save, the
// compile and the block commands (on a selection from that line on) each name it and its line,
// and change nothing.
struct UnstorableCase {
  // The action's name and the heading its message starts with.
  const char* name;
  const char* command;  // the action's object name
  const char* heading;
};
void PrintTo(const UnstorableCase& c, std::ostream* os) { *os << c.name; }

class UnstorableCharacter : public CompileTest, public ::testing::WithParamInterface<UnstorableCase> {};

TEST_P(UnstorableCharacter, IsNamedWithItsLineAndNothingChanges) {
  const UnstorableCase& c = GetParam();
  dir.write("a.asm", "org 100h\r\n");
  ASSERT_TRUE(editor.openSourceFile((dir / "a.asm").string()));
  editor.txtInput->setPlainText(QString::fromUtf8("org 100h\n;db 'caf\u00e9 \u03a9'\n; \u2192\nret"));
  // Selected from the second line on: the line named is the editor's.
  QTextCursor selection(editor.txtInput->document()->findBlockByNumber(1));
  selection.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  editor.txtInput->setTextCursor(selection);
  const QString before = editor.txtInput->toPlainText();
  QAction* command = editor.findChild<QAction*>(c.command);
  ASSERT_NE(command, nullptr);
  command->trigger();
  ASSERT_TRUE(waitForCompile());
  ASSERT_FALSE(messages.texts().empty()) << "nothing said";
  EXPECT_EQ(messages.texts().back(), std::string(c.heading) + " \r\nline 2: the file cannot store the character U+03A9");
  EXPECT_EQ(editor.txtInput->toPlainText(), before);
  EXPECT_FALSE(info->isVisible()) << "nothing compiled";
  std::ifstream file(dir / "a.asm", std::ios::binary);
  // The file on disk still holds only what was written before, so no save went through.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "org 100h\r\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, UnstorableCharacter,
                         ::testing::Values(UnstorableCase{"save", "mnuSave", "error saving:"},
                                           UnstorableCase{"compile", "mnuCompile", "error compiling:"},
                                           UnstorableCase{"emulate", "mnuEmulate", "error compiling:"},
                                           UnstorableCase{"comment_block", "mnuCommentBlock", "comment block:"},
                                           UnstorableCase{"uncomment_block", "mnuUncommentBlock", "uncomment block:"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
