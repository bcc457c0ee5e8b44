// A text dragged into the editor from another program, offered as a move, as only a real X server
// runs it: a text the file can store is taken (and the other program gives up its copy); a text
// with a character the file cannot store is refused while the drag is still over the editor, so
// the drag shows it cannot drop, the other program keeps its text, and the editor says why under
// "drop:" once the drag is let go over it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QPlainTextEdit>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <string>

#include "foundation/window_manager/x_session.h"
#include "ide/windows/editor_on_a_file.h"

namespace zx {
namespace {

struct DraggedCase {
  const char* name;
  const char* text;  // what the other program holds (UTF-8)
  bool taken;        // the editor takes it
  // The character the file cannot store and the line of the text it is on.
  const char* code = "";
  int line = 0;
};
void PrintTo(const DraggedCase& c, std::ostream* os) { *os << c.name; }

// Tells when a drag over the text box has ended there (dropped, or gone), and the text position
// it was last over.
class DragEnd : public QObject {
 public:
  explicit DragEnd(QPlainTextEdit* edit) : edit_(edit) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::DragMove || e->type() == QEvent::Drop) {
      const QTextCursor c = edit_->cursorForPosition(static_cast<QDropEvent*>(e)->position().toPoint());
      at = c.position();
      line = c.blockNumber();
    }
    if (e->type() == QEvent::Drop || e->type() == QEvent::DragLeave) ended = true;
    return false;
  }
  bool ended = false;
  int at = -1, line = -1;

 private:
  QPlainTextEdit* edit_;
};

class DropFromAnotherProgram : public testing::EditorOnAFile, public ::testing::WithParamInterface<DraggedCase> {};

TEST_P(DropFromAnotherProgram, IsRefusedBeforeItIsTakenWhenTheFileCannotStoreIt) {
  const DraggedCase& c = GetParam();
  if (!dragsOut()) GTEST_SKIP() << "no drag between two programs here: it runs under a real X server";
  open("; top\r\n; end\r\n");
  const QString before = w.txtInput->toPlainText();
  QWidget* viewport = w.txtInput->viewport();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_TRUE(QTest::qWaitFor([&] { return testing::frameOnScreen(&w).has_value(); }, 60000));
  // Aimed at the start of the second line, where the X server has it. (Qt may still take the
  // window to be where it was first asked to be: the text position the drag was over is the one
  // it reports.)
  QTextCursor aim(w.txtInput->document());
  aim.setPosition(6);
  const QPoint point = testing::partOnScreen(viewport).topLeft() + w.txtInput->cursorRect(aim).center() + QPoint(1, 0);
  DragEnd end(w.txtInput);
  viewport->installEventFilter(&end);
  QProcess other;
  other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  other.start(QStringLiteral(ZX_DRAG_SOURCE),
              {QString::fromUtf8(c.text), QString::number(point.x()), QString::number(point.y())});
  ASSERT_TRUE(other.waitForStarted());
  // Until the other program has ended and the drag has ended over the editor (whatever the
  // editor then shows has run).
  if (!QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 90000)) {
    other.kill();
    other.waitForFinished();
  }
  const QString report = QString::fromUtf8(other.readAllStandardOutput());
  ASSERT_EQ(other.exitStatus(), QProcess::NormalExit) << report.toStdString();
  ASSERT_EQ(other.exitCode(), 0) << report.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return end.ended; }, 60000));
  QCoreApplication::processEvents();
  ASSERT_GE(end.at, 0) << "the drag was never over the text";
  EXPECT_EQ(report.toStdString(), std::string("answer=") + (c.taken ? "taken" : "refused") +
                                      "\nresult=" + (c.taken ? "move" : "none") + "\nkept=" +
                                      (c.taken ? "" : c.text) + "\n");
  QString expected = before;
  if (c.taken) expected.insert(end.at, QString::fromUtf8(c.text));
  EXPECT_EQ(w.txtInput->toPlainText(), expected);
  EXPECT_EQ(w.is_source_modified(), c.taken);
  EXPECT_EQ(messages.texts(), c.taken ? std::vector<std::string>{}
                                      : std::vector<std::string>{"drop: \r\nline " +
                                                                 std::to_string(end.line + 1 + c.line) +
                                                                 ": the file cannot store the character " + c.code});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DropFromAnotherProgram,
    ::testing::Values(DraggedCase{"storable", "mov ax, 1 ; \xC3\xA9", true},
                      DraggedCase{"an_arrow", "; \xE2\x86\x92", false, "U+2192"},
                      DraggedCase{"an_arrow_on_its_second_line", "nop\n; \xE2\x86\x92", false, "U+2192", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
