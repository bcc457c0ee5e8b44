// The boxes of the windows layer. The input box: the proposed text (a path) is shown whole where
// the screen allows, and a longer one shows its end, where the file name is. The message box:
// a path part wider than the box wraps, nothing of it is cut.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "foundation/windows/qt_prompter.h"

namespace zx {
namespace {

// Tests QtPrompter's input and message boxes against several paths. Each test sets a zero-delay
// timer and then calls the prompter method, which blocks until the box closes. The timer fires
// once the box is the active modal widget, checks what the box shows, and then closes it. The
// looked flag proves that the checks ran, since a failing ASSERT inside the lambda only leaves the
// lambda.
struct ProposedPath {
  const char* name;
  std::string path;
  bool fits;  // shown whole
};
// Lets gtest print just the case name instead of a path that may be 400 characters long.
void PrintTo(const ProposedPath& p, std::ostream* os) { *os << p.name; }

class InputBoxTest : public ::testing::TestWithParam<ProposedPath> {};

TEST_P(InputBoxTest, ShowsThePathWholeOrItsEnd) {
  const QString path = QString::fromStdString(GetParam().path);
  bool looked = false;
  // A zero delay is enough: the timer can only fire once the box's own event loop runs.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    looked = true;
    EXPECT_EQ(edit->text(), path);
    // A cursor at the text's end means the edit has scrolled so the file name is in view.
    EXPECT_EQ(edit->cursorPosition(), path.size()) << "the end of the path is in view";
    const int textWidth = edit->fontMetrics().horizontalAdvance(path);
    if (GetParam().fits) {
      // The text must fit with 8 pixels to spare. The case that is longer than the screen skips
      // this check.
      EXPECT_LE(textWidth, edit->width() - 8) << "the whole path is in view";
    }
    EXPECT_LE(box->frameGeometry().width(), box->screen()->availableGeometry().width());
    // The x goes after the path, and Return accepts the box, so the answer must be the path plus
    // "x".
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "x");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  QtPrompter prompter;
  const auto answer = prompter.input("where to?", "", GetParam().path);
  EXPECT_TRUE(looked);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, GetParam().path + "x");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, InputBoxTest,
    ::testing::Values(ProposedPath{"short", "output/0000.asm", true},
                      ProposedPath{"typical", "/home/student/Documents/zentrix/MyBuild/exercises/0000.com_", true},
                      ProposedPath{"longer_than_the_screen", "/home/" + std::string(400, 'd') + "/0000.asm", false}),
    [](const ::testing::TestParamInfo<ProposedPath>& p) { return std::string(p.param.name); });

struct MessagePath {
  const char* name;
  std::string path;
};
void PrintTo(const MessagePath& p, std::ostream* os) { *os << p.name; }

class MessageBoxTest : public ::testing::TestWithParam<MessagePath> {};

TEST_P(MessageBoxTest, EveryPartOfThePathIsShownWhole) {
  // The line break must come back unchanged in the label's text.
  const std::string text = "file not found:\r\n" + GetParam().path;
  bool looked = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    looked = true;
    // Zero-width spaces are removed first, so the comparison only sees the text as given.
    EXPECT_EQ(label->text().remove(QChar(0x200B)).toStdString(), text) << "the text reads as it was";
    // The minimum hint is the widest part that cannot wrap, so it must fit inside the label.
    EXPECT_LE(label->minimumSizeHint().width(), label->contentsRect().width()) << "a part is cut at the right";
    // Checks that the wrapped text at the label's width needs no more height than the label has.
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "a line is cut at the bottom";
    EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry())) << "the box leaves the screen";
    // Accepting the box lets message return.
    box->accept();
  });
  QtPrompter prompter;
  prompter.message(text, "");
  EXPECT_TRUE(looked);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MessageBoxTest,
    ::testing::Values(MessagePath{"short", "output/0000.asm"},
                      MessagePath{"many_parts", "/home/student/Documents/zentrix/MyBuild/exercises/more/and/more/"
                                                "folders/than/fit/on/one/line/of/the/box/0000.com_"},
                      MessagePath{"a_part_wider_than_the_box", "/tmp/" + std::string(150, 'd') + "/missing.asm"},
                      MessagePath{"a_part_wider_than_the_screen", "/tmp/" + std::string(400, 'd') + "/missing.asm"},
                      MessagePath{"backslashes", "C:\\" + std::string(150, 'd') + "\\missing.asm"}),
    [](const ::testing::TestParamInfo<MessagePath>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace zx
