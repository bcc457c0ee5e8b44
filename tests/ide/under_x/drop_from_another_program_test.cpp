// A text dragged into the editor from another program, offered as a move, as only a real X server
// runs it. While the drag only moves, the editor answers from the formats the drag offers and
// never asks the other program for its text; the text is read once, at the drop, and judged
// there: a text the file can store goes in, as a copy (the other program keeps its text: it may go
// by the action the drag showed while it moved, before the text was judged); a text with a
// character the file cannot store, or one that could not be read (its program ends when asked,
// or never hands it over: the window answers meanwhile), is refused with a message under "drop:",
// and the other program is told nothing was dropped, so it keeps its text; an empty text puts
// nothing in and says nothing. A drag that offers a move alone is shown refused (the other program
// keeps its text), and let go over the text it says how to drop it. A drag that leaves the editor
// and is let go elsewhere shows nothing. A drag whose program ended in the middle leaves nothing
// behind: each later drag is judged on its own text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "foundation/window_manager/x_session.h"
#include "ide/windows/editor_on_a_file.h"

namespace zx {
namespace {

// The line of `report` that starts with `key`, taken out of it; its value.
std::string takeLine(std::string& report, const std::string& key) {
  const std::size_t at = report.rfind("\n" + key);
  if (at == std::string::npos) return {};
  const std::size_t end = report.find('\n', at + 1);
  const std::string value = report.substr(at + 1 + key.size(), end - at - 1 - key.size());
  report.erase(at + 1, end == std::string::npos ? std::string::npos : end - at);
  return value;
}

// How the other program drags.
enum class Source {
  Drops,          // lets go over the text
  OnlyUtf8,       // offers its text as text/plain;charset=utf-8 alone, lets go over the text
  LeavesIt,       // moves on from the text and lets go over the desktop
  WithholdsOver,  // never hands its text over; moves on and lets go over the desktop
  WithholdsDrop,  // never hands its text over; lets go over the text
  EndsWhenAsked,  // lets go over the text and ends when asked for the text
  HandsOverEmpty,  // hands an empty text over at once; lets go over the text
  InParts,        // hands its text over in parts; lets go over the text
  OnlyAMove,      // offers a move alone; lets go over the text
  OnlyAMoveBelow,  // offers a move alone; lets go over the margin below the last line
};

enum class Said { Nothing, Unstorable, Unread, Silent, OnlyAMove };

struct DraggedCase {
  const char* name;
  const char* text;  // what the other program holds (UTF-8)
  Source source = Source::Drops;
  int repeat = 1;    // the text is `text` so many times over
  bool taken = false;  // the editor takes it
  Said said = Said::Nothing;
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
    if (e->type() == QEvent::Drop || e->type() == QEvent::DragLeave) ++ended;
    return false;
  }
  int ended = 0;
  int at = -1, line = -1;

 private:
  QPlainTextEdit* edit_;
};

class DropFromAnotherProgram : public testing::EditorOnAFile {
 protected:
  // The file of two lines shown, and the point on the screen at the start of its second line.
  void SetUp() override {
    if (!dragsOut()) GTEST_SKIP() << "no drag between two programs here: it runs under a real X server";
    open("; top\r\n; end\r\n");
    before = w.txtInput->toPlainText();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return testing::frameOnScreen(&w).has_value(); }, 60000));
    // Aimed at the start of the second line, where the X server has it. (Qt may still take the
    // window to be where it was first asked to be: the text position the drag was over is the one
    // it reports.)
    QTextCursor aim(w.txtInput->document());
    aim.setPosition(6);
    point = testing::partOnScreen(w.txtInput->viewport()).topLeft() + w.txtInput->cursorRect(aim).center() +
            QPoint(1, 0);
    // A point of the desktop: neither on the editor's frame nor on the other program's window.
    const QRect frame = *testing::frameOnScreen(&w);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const QPoint p : {screen.topRight() + QPoint(-8, 8), screen.bottomLeft() + QPoint(8, -8),
                           screen.topLeft() + QPoint(8, 8), screen.bottomRight() + QPoint(-8, -8)})
      if (!frame.contains(p)) desktop = p;
    ASSERT_FALSE(frame.contains(desktop));
    w.txtInput->viewport()->installEventFilter(&end);
  }

  // Runs the other program with `options` until it ends, dragging to `at` (the start of the
  // second line where none is given); what it printed.
  std::string drag(const QString& text, QStringList options, std::optional<QPoint> at = std::nullopt) {
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QPoint to = at.value_or(point);
    options << text << QString::number(to.x()) << QString::number(to.y());
    other.start(QStringLiteral(ZX_DRAG_SOURCE), options);
    if (!other.waitForStarted()) return "(not started)";
    if (!QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 150000)) {
      other.kill();
      other.waitForFinished();
    }
    const std::string report = QString::fromUtf8(other.readAllStandardOutput()).toStdString();
    if (other.exitStatus() != QProcess::NormalExit || other.exitCode() != 0) return "(failed) " + report;
    return report;
  }

  // The case's drag, run, and all it shows checked.
  void dragAndCheck(const DraggedCase& c) {
    const QString text = QString::fromUtf8(c.text).repeated(c.repeat);
    QStringList options{QStringLiteral("--repeat=%1").arg(c.repeat)};
    const bool away = c.source == Source::LeavesIt || c.source == Source::WithholdsOver;
    if (away) options << QStringLiteral("--then=%1,%2").arg(desktop.x()).arg(desktop.y());
    if (c.source == Source::OnlyUtf8) options << QStringLiteral("--only-utf8");
    if (c.source == Source::WithholdsOver || c.source == Source::WithholdsDrop) options << QStringLiteral("--withhold");
    if (c.source == Source::EndsWhenAsked) options << QStringLiteral("--end-when-asked");
    if (c.source == Source::HandsOverEmpty) options << QStringLiteral("--empty");
    if (c.source == Source::InParts) options << QStringLiteral("--in-parts");
    const bool onlyAMove = c.source == Source::OnlyAMove || c.source == Source::OnlyAMoveBelow;
    if (onlyAMove) options << QStringLiteral("--only-move");
    std::optional<QPoint> at;
    if (c.source == Source::OnlyAMoveBelow) {
      const QRect margin = testing::partOnScreen(w.txtInput->viewport());
      at = QPoint(margin.left() + 40, margin.bottom() - 10);
    }
    const int endedBefore = end.ended;
    messages.entries.clear();
    const std::string report = drag(QString::fromUtf8(c.text), options, at);
    // Until the drag has ended over the editor (whatever the editor then shows has run).
    ASSERT_TRUE(QTest::qWaitFor([&] { return end.ended > endedBefore; }, 60000)) << report;
    QCoreApplication::processEvents();
    ASSERT_GE(end.at, 0) << "the drag was never over the text";
    const std::string kept = text.size() > 200 ? std::to_string(text.size()) + " characters" : std::string(c.text);
    // Asked for its text once, at the drop, and never while the drag only moved. A drop taken from
    // another program is a copy: the other program keeps its text whether it goes by the drop's end
    // or, as a Qt program does, by the action the editor showed while the drag moved.
    std::string rest = report;
    const std::string executed = takeLine(rest, "executed=");
    // A drag that offers a move alone is shown refused: the other program lets go over nothing,
    // and is never asked for its text.
    EXPECT_EQ(rest, c.source == Source::EndsWhenAsked
                        ? std::string("answer=taken\nended\n")
                        : "answer=" + std::string(onlyAMove ? "refused" : "taken") +
                              "\nresult=" + std::string(c.taken ? "copy" : "none") + "\nasked=0+" +
                              (away || onlyAMove ? "0" : "1") + "\nkept=" + kept + "\n");
    if (c.source != Source::EndsWhenAsked) {
      EXPECT_NE(executed, "move") << report;
    }
    QString expected = before;
    if (c.taken) expected.insert(end.at, text);
    EXPECT_EQ(w.txtInput->toPlainText(), expected);
    EXPECT_EQ(w.is_source_modified(), c.taken);
    std::vector<std::string> said;
    if (c.said == Said::Unstorable)
      said.push_back("drop: \r\nline " + std::to_string(end.line + 1 + c.line) +
                     ": the file cannot store the character " + c.code);
    if (c.said == Said::Unread) said.push_back("drop: \r\nthe dragged text could not be read from its program");
    if (c.said == Said::Silent)
      said.push_back("drop: \r\nthe program the text is dragged from did not hand it over: no answer in 5 seconds");
    if (c.said == Said::OnlyAMove)
      said.push_back("drop: \r\nthe other program offers this text only as a move: drop it as a copy, or paste it");
    EXPECT_EQ(messages.texts(), said);
    before = w.txtInput->toPlainText();
  }

  // The text from `from` to `to` selected, dragged with the mouse within the text box and let go
  // at text position `at`; false where no drag ran.
  bool moveWithTheMouse(int from, int to, int at) {
    select(from, to);
    QWidget* viewport = w.txtInput->viewport();
    QTextCursor middle(w.txtInput->document()), where(w.txtInput->document());
    middle.setPosition((from + to) / 2);
    where.setPosition(at);
    const QPoint press = w.txtInput->cursorRect(middle).center(), drop = w.txtInput->cursorRect(where).center();
    // The drag runs its own event loop from the mouse move that starts it: the pointer is moved to
    // the place and let go there.
    bool dragged = false;
    QTimer::singleShot(0, viewport, [&] {
      if (!w.txtInput->findChild<QDrag*>()) return;
      dragged = true;
      QTest::mouseMove(viewport, drop + QPoint(0, 4));
      QTest::mouseMove(viewport, drop);
      QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, drop);
    });
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(viewport, press + QPoint(40, 10));
    if (!dragged) QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 10));
    return dragged;
  }

  DragEnd end{w.txtInput};
  QString before;
  QPoint point, desktop;
};

class DropFromAnotherProgramTexts : public DropFromAnotherProgram,
                                    public ::testing::WithParamInterface<DraggedCase> {};

TEST_P(DropFromAnotherProgramTexts, IsJudgedAtTheDrop) { dragAndCheck(GetParam()); }

constexpr const char kArrow[] = "; \xE2\x86\x92";  // U+2192
constexpr const char kLine[] = "; a line of a long text\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, DropFromAnotherProgramTexts,
    ::testing::Values(
        DraggedCase{"storable", "mov ax, 1 ; \xC3\xA9", Source::Drops, 1, true},
        DraggedCase{"an_arrow", kArrow, Source::Drops, 1, false, Said::Unstorable, "U+2192"},
        DraggedCase{"an_arrow_on_its_second_line", "nop\n; \xE2\x86\x92", Source::Drops, 1, false, Said::Unstorable,
                    "U+2192", 1},
        // Let go elsewhere: the editor says nothing of a drop it never had.
        DraggedCase{"an_arrow_let_go_over_the_desktop", kArrow, Source::LeavesIt},
        DraggedCase{"storable_let_go_over_the_desktop", "nop", Source::LeavesIt},
        // Offered in one format alone, the one with its character set named.
        DraggedCase{"storable_in_utf_8_alone", "mov ax, 1 ; \xC3\xA9", Source::OnlyUtf8, 1, true},
        DraggedCase{"an_arrow_in_utf_8_alone", kArrow, Source::OnlyUtf8, 1, false, Said::Unstorable, "U+2192"},
        // A program that never hands its text over: passing over, and let go over the text.
        DraggedCase{"withheld_passing_over", "nop", Source::WithholdsOver},
        DraggedCase{"withheld_at_the_drop", "nop", Source::WithholdsDrop, 1, false, Said::Silent},
        // An empty text, handed over at once: nothing to put in, nothing to say.
        DraggedCase{"an_empty_text", "", Source::HandsOverEmpty},
        // Offered as a move alone: the other program keeps its text, whatever the text.
        DraggedCase{"an_arrow_offered_as_a_move_alone", kArrow, Source::OnlyAMove, 1, false, Said::OnlyAMove},
        DraggedCase{"an_omega_offered_as_a_move_alone_below_the_last_line", "; \xCE\xA9", Source::OnlyAMoveBelow, 1,
                    false, Said::OnlyAMove},
        DraggedCase{"storable_offered_as_a_move_alone", "nop", Source::OnlyAMove, 1, false, Said::OnlyAMove},
        // A long text, read once; one whose program ends when asked for it.
        DraggedCase{"a_long_text", kLine, Source::Drops, 12000, true},
        DraggedCase{"a_long_text_in_parts", kLine, Source::InParts, 12000, true},
        DraggedCase{"a_long_text_whose_program_ends_when_asked", kLine, Source::EndsWhenAsked, 12000, false,
                    Said::Unread},
        DraggedCase{"a_long_text_of_arrows", "; \xE2\x86\x92\n", Source::Drops, 12000, false, Said::Unstorable,
                    "U+2192"}),
    [](const auto& info) { return std::string(info.param.name); });

// A drop whose program never hands its text over: the window goes on answering while the text is
// awaited (a key typed once the other program has let go shows before the drop ends), and the drop
// then ends refused, with a message that names the other program's silence.
TEST_F(DropFromAnotherProgram, TheWindowAnswersWhileTheDropsTextIsAwaited) {
  // The messages said by the time each key came.
  struct Keys : QObject {
    explicit Keys(const RecordingMessageSink& said) : said(said) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress) saidByThen.push_back(said.entries.size());
      return false;
    }
    const RecordingMessageSink& said;
    std::vector<std::size_t> saidByThen;
  } keys(messages);
  w.txtInput->installEventFilter(&keys);
  w.txtInput->setFocus();
  w.txtInput->moveCursor(QTextCursor::Start);
  const int endedBefore = end.ended;
  messages.entries.clear();
  std::string report = drag(QStringLiteral("nop"), {QStringLiteral("--withhold"), QStringLiteral("--type-after-drop")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return end.ended > endedBefore; }, 60000)) << report;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !keys.saidByThen.empty(); }, 60000)) << "the key never came";
  EXPECT_EQ(keys.saidByThen, std::vector<std::size_t>{0}) << "the key came only once the drop had ended";
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"drop: \r\nthe program the text is dragged from did not hand "
                                                        "it over: no answer in 5 seconds"});
  EXPECT_EQ(w.txtInput->toPlainText(), QStringLiteral("x") + before);
  takeLine(report, "executed=");
  EXPECT_EQ(report, "answer=taken\nresult=none\nasked=0+1\nkept=nop\n");
}

// A drag whose program ends while the drag is over the text (the editor never hears that it
// left), then a drag from a new program: judged on its own text alone.
struct AfterAVanishedCase {
  const char* name;
  const char* vanished;  // the text the program that ended dragged
  DraggedCase next;
  bool ownMove = false;  // next, the editor's own selection is moved with the mouse instead
};
void PrintTo(const AfterAVanishedCase& c, std::ostream* os) { *os << c.name; }

class DropAfterAVanishedDrag : public DropFromAnotherProgram,
                               public ::testing::WithParamInterface<AfterAVanishedCase> {};

TEST_P(DropAfterAVanishedDrag, IsJudgedOnItsOwnText) {
  const AfterAVanishedCase& c = GetParam();
  const std::string report = drag(QString::fromUtf8(c.vanished), {QStringLiteral("--end-over-target")});
  ASSERT_NE(report.find("\nended\n"), std::string::npos) << report;
  EXPECT_TRUE(messages.texts().empty());
  EXPECT_EQ(w.txtInput->toPlainText(), before);
  if (!c.ownMove) {
    dragAndCheck(c.next);
    return;
  }
  // "; top" moved to the end of the second line.
  const int endedBefore = end.ended;
  ASSERT_TRUE(moveWithTheMouse(0, 5, 11));
  ASSERT_TRUE(QTest::qWaitFor([&] { return end.ended > endedBefore; }, 60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.txtInput->toPlainText(), QStringLiteral("\n; end; top\n"));
  EXPECT_TRUE(w.is_source_modified());
  EXPECT_TRUE(messages.texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DropAfterAVanishedDrag,
    ::testing::Values(
        AfterAVanishedCase{"an_arrow_then_storable", kArrow, {"", "nop ; dropped", Source::Drops, 1, true}},
        AfterAVanishedCase{"an_arrow_then_an_omega", kArrow,
                           {"", "; \xCE\xA9", Source::Drops, 1, false, Said::Unstorable, "U+03A9"}},
        AfterAVanishedCase{"storable_then_an_arrow", "nop",
                           {"", kArrow, Source::Drops, 1, false, Said::Unstorable, "U+2192"}},
        AfterAVanishedCase{"an_arrow_then_a_move_within_the_editor", kArrow, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
