// A paste of the clipboard (or, by a middle click, of the selection) that another program holds,
// as only a real X server runs it. The
// editor asks that program for the text while every window goes on answering: a key typed while
// the text is awaited shows at once. A program that never answers gets the paste ended, past the
// bound, with nothing put in and a message that names its silence; a program that answers gets
// its text put in once, judged as every paste is (a text the file cannot store is refused with a
// message, an empty text pastes nothing), its lines taking the file's usual end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>

#include <string>
#include <vector>

#include "ide/windows/editor_on_a_file.h"
#include "ide/windows/source_edit.h"

namespace zx {
namespace {

enum class Way { CtrlV, MenuPaste, MiddleClick };  // a middle click pastes the selection

struct PasteCase {
  const char* name;
  const char* text;     // what the other program holds (UTF-8)
  bool withholds;       // it never hands the text over
  Way way;
  const char* saved;    // the file saved afterwards
  const char* said;     // the message said; none where empty
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

constexpr char kSilence[] =
    "paste: \r\nthe program that holds the text to paste did not hand it over: no answer in 5 seconds";

// The messages said by the time each key x came.
struct KeysX : QObject {
  explicit KeysX(const RecordingMessageSink& said) : said(said) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_X)
      saidByThen.push_back(said.entries.size());
    return false;
  }
  const RecordingMessageSink& said;
  std::vector<std::size_t> saidByThen;
};

class PasteFromAnotherProgram : public testing::EditorOnAFile, public ::testing::WithParamInterface<PasteCase> {
 protected:
  void SetUp() override {
    if (!dragsOut()) GTEST_SKIP() << "no clipboard of another program here: it runs under a real X server";
    open("; top\r\n; end\r\n");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.txtInput->setFocus();
    w.txtInput->moveCursor(QTextCursor::Start);
  }
  void TearDown() override {
    if (other.state() != QProcess::NotRunning) {
      other.kill();
      other.waitForFinished();
    }
  }

  // The other program started and holding the clipboard with `text`.
  bool hold(const char* text, QStringList options) {
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    options << QStringLiteral("--clipboard") << QString::fromUtf8(text);
    other.start(QStringLiteral(ZX_DRAG_SOURCE), options);
    if (!other.waitForStarted()) return false;
    if (!QTest::qWaitFor([&] { return other.canReadLine() || other.state() == QProcess::NotRunning; }, 60000))
      return false;
    return other.readLine() == "holding\n";
  }
  // The other program ended; what it printed last.
  std::string release() {
    other.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 60000)) return "(still running)";
    return QString::fromUtf8(other.readAllStandardOutput()).toStdString();
  }

  QProcess other;
};

TEST_P(PasteFromAnotherProgram, TheWindowAnswersAndTheTextGoesInOnce) {
  const PasteCase& c = GetParam();
  KeysX keys(messages);
  w.txtInput->installEventFilter(&keys);
  QStringList options;
  // A program that never answers types a key into the editor as soon as it is asked.
  if (c.way == Way::MiddleClick) options << QStringLiteral("--primary");
  if (c.withholds)
    options << QStringLiteral("--withhold")
            << QStringLiteral("--type-into=%1").arg(static_cast<qulonglong>(w.window()->winId()));
  ASSERT_TRUE(hold(c.text, options));
  messages.entries.clear();
  if (c.way == Way::CtrlV) {
    QTest::keyClick(w.txtInput, Qt::Key_V, Qt::ControlModifier);
  } else if (c.way == Way::MenuPaste) {
    ASSERT_TRUE(menuItem("Paste"));
  } else {
    // At the end of the first line: the cursor goes there.
    QTextCursor at(w.txtInput->document());
    at.setPosition(5);
    QTest::mouseClick(w.txtInput->viewport(), Qt::MiddleButton, Qt::NoModifier, w.txtInput->cursorRect(at).center());
  }
  if (c.withholds) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keys.saidByThen.empty(); }, 60000)) << "the key never came";
    EXPECT_EQ(keys.saidByThen, std::vector<std::size_t>{0}) << "the key came only once the paste had ended";
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !static_cast<SourceEdit*>(w.txtInput)->pasting(); }, 60000));
  // Asked once for its forms and, where it answers, once for the text: the text went in once.
  EXPECT_EQ(release(), c.withholds ? "asked=1\n" : "asked=2\n");
  QCoreApplication::processEvents();
  EXPECT_EQ(messages.texts(), *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), c.saved);
}

// What is typed while the text is awaited stays, and the text goes in at the cursor as it stands
// when the text comes, as one edit; a second paste asked meanwhile adds nothing (nor asks again).
TEST_F(PasteFromAnotherProgram, GoesInAtTheCursorAsItStandsWhenTheTextComes) {
  if (!dragsOut()) return;
  ASSERT_TRUE(hold("nop\n", {QStringLiteral("--answer-when-told")}));
  QTest::keyClick(w.txtInput, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.canReadLine(); }, 60000));
  ASSERT_EQ(other.readLine(), "asked\n");
  QTest::keyClick(w.txtInput, Qt::Key_X);
  QTest::keyClick(w.txtInput, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.txtInput->toPlainText(), QStringLiteral("x; top\n; end\n"));
  other.write("answer\n");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !static_cast<SourceEdit*>(w.txtInput)->pasting(); }, 60000));
  EXPECT_EQ(release(), "asked=2\n");
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.texts().empty());
  EXPECT_EQ(w.txtInput->textCursor().position(), 5);
  // One undo takes the paste away, and the typed key stays.
  QTest::keyClick(w.txtInput, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.txtInput->toPlainText(), QStringLiteral("x; top\n; end\n"));
  w.txtInput->redo();
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), "xnop\r\n; top\r\n; end\r\n");
}

// A paste awaited was meant for the text shown: another file opened meanwhile gets nothing of it.
TEST_F(PasteFromAnotherProgram, AwaitedIsDroppedWithTheTextItWasFor) {
  if (!dragsOut()) return;
  ASSERT_TRUE(hold("nop\n", {QStringLiteral("--answer-when-told")}));
  QTest::keyClick(w.txtInput, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.canReadLine(); }, 60000));
  ASSERT_EQ(other.readLine(), "asked\n");
  open("; other\r\n");
  EXPECT_FALSE(static_cast<SourceEdit*>(w.txtInput)->pasting());
  other.write("answer\n");
  // Its answer (to the request for its forms) comes, and nothing more is asked.
  EXPECT_EQ(release(), "asked=1\n");
  QCoreApplication::processEvents();
  EXPECT_EQ(w.txtInput->toPlainText(), QStringLiteral("; other\n"));
  EXPECT_TRUE(messages.texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Clipboards, PasteFromAnotherProgram,
    ::testing::Values(
        PasteCase{"silent_ctrl_v", "nop", true, Way::CtrlV, "x; top\r\n; end\r\n", kSilence},
        PasteCase{"silent_menu_paste", "nop", true, Way::MenuPaste, "x; top\r\n; end\r\n", kSilence},
        PasteCase{"silent_middle_click", "nop", true, Way::MiddleClick, "; topx\r\n; end\r\n", kSilence},
        PasteCase{"answers_ctrl_v", "nop\n", false, Way::CtrlV, "nop\r\n; top\r\n; end\r\n", ""},
        PasteCase{"answers_menu_paste", "mov ax, 1 ; \xC3\xA9", false, Way::MenuPaste,
                  "mov ax, 1 ; \xE9; top\r\n; end\r\n", ""},
        PasteCase{"answers_an_arrow", "nop\n; \xE2\x86\x92", false, Way::CtrlV, "; top\r\n; end\r\n",
                  "paste: \r\nline 2: the file cannot store the character U+2192"},
        PasteCase{"answers_an_empty_text", "", false, Way::CtrlV, "; top\r\n; end\r\n", ""},
        PasteCase{"answers_middle_click", "nop\n", false, Way::MiddleClick, "; topnop\r\n\r\n; end\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
