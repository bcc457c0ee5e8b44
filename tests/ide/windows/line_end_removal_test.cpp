// Every way of removing a selection from the editor's text keeps each line's end: a drop that
// moves it, the context menu's Cut and Delete, Ctrl+X, the Delete key, typing over it, an input
// method's text put in over it (committed at once, or composed first with a formatted preedit,
// whose formats Qt reports as a change of the text too) or over the text it names itself, and a
// drag out to another window that takes it as a move (plain, or while an input method restyles
// the text it composes, which Qt reports as a change of the text too). The drags out are cases of
// the program under a real X server that this file is built into as well: the offscreen platform
// runs no drag. The context menu's Undo and Redo put back the very ends they took away, and an
// event that reaches the editor while the menu's event loop still runs keeps every end as it does
// after it. Text pasted from another program takes each of its line breaks as one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "foundation/windows/text_codec.h"
#include "ide/windows/editor_on_a_file.h"
#include "ide/windows/frm_main.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

using RemovalTest = testing::EditorOnAFile;

// Three lines that end in CR LF, LF and a lone CR, then the empty last line:
// "alpha one" is 0..9 (its line break at 9), "bravo two" 10..19, "char three" 20..30, and the
// last line starts at 31.
const char kThreeLines[] = "alpha one\r\nbravo two\nchar three\r";

// The byte of `file` where text position `at` is (each line break one position).
std::size_t byteAt(std::string_view file, int at) {
  std::size_t b = 0;
  for (int i = 0; i < at && b < file.size(); ++i) b += file.compare(b, 2, "\r\n") == 0 ? 2 : 1;
  return b;
}

enum class Way {
  DropMove,
  MenuCut,
  MenuDelete,
  CtrlX,
  DeleteKey,
  TypingOver,
  InputMethod,
  InputMethodComposing,
  InputMethodReplacing,
  DragOut,
  DragOutRestyled
};

// An input method's event that only restyles the text it composes (here: none yet).
void restyle(QWidget* editor) {
  QTextCharFormat underlined;
  underlined.setFontUnderline(true);
  QInputMethodEvent styled(QString(), {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 1, underlined),
                                       QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1, QVariant())});
  QApplication::sendEvent(editor, &styled);
}

struct Selection {
  const char* name;
  int from, to;
  const char* removed;  // the file saved once the selection is removed
  const char* moved;    // the file saved once it is dropped at the start of the last line
};

struct WayCase {
  const char* name;
  Way way;
};
void PrintTo(const Selection& c, std::ostream* os) { *os << c.name; }
void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class RemovedSelection : public RemovalTest,
                         public ::testing::WithParamInterface<std::tuple<Selection, WayCase>> {};

// The line the removal leaves keeps its own end where the selection starts after text of it and
// ends at the end of a line (the end of the line break it removes goes with the text); every
// other line keeps its end. Undoing gives the file back.
TEST_P(RemovedSelection, KeepsEveryLineEnd) {
  const auto& [s, way] = GetParam();
  if ((way.way == Way::DragOut || way.way == Way::DragOutRestyled) && !dragsOut())
    GTEST_SKIP() << "no drag out to another window here: it runs under a real X server";
  open(kThreeLines);
  select(s.from, s.to);
  std::string expected = s.removed;
  switch (way.way) {
    case Way::DropMove:
      ASSERT_TRUE(dropMove(31));
      expected = s.moved;
      break;
    case Way::MenuCut: ASSERT_TRUE(menuItem("Cut")); break;
    case Way::MenuDelete: ASSERT_TRUE(menuItem("Delete")); break;
    case Way::CtrlX: QTest::keyClick(w.txtInput, Qt::Key_X, Qt::ControlModifier); break;
    case Way::DeleteKey: QTest::keyClick(w.txtInput, Qt::Key_Delete); break;
    case Way::TypingOver:
      QTest::keyClicks(w.txtInput, "X");
      expected.insert(byteAt(kThreeLines, s.from), "X");
      break;
    case Way::InputMethod: {
      QInputMethodEvent typed;
      typed.setCommitString("X");
      QApplication::sendEvent(w.txtInput, &typed);
      expected.insert(byteAt(kThreeLines, s.from), "X");
      break;
    }
    case Way::InputMethodComposing:
    case Way::InputMethodReplacing: {
      if (way.way == Way::InputMethodReplacing) {
        // No selection: the input method names the text its commit replaces, from the cursor on.
        QTextCursor at(w.txtInput->document());
        at.setPosition(s.from);
        w.txtInput->setTextCursor(at);
      }
      QTextCharFormat underlined;
      underlined.setFontUnderline(true);
      QInputMethodEvent composing(
          "x", {QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 1, underlined),
                QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 1, 1, QVariant())});
      QApplication::sendEvent(w.txtInput, &composing);
      QInputMethodEvent committed;
      if (way.way == Way::InputMethodReplacing)
        committed.setCommitString("X", 0, s.to - s.from);
      else
        committed.setCommitString("X");
      QApplication::sendEvent(w.txtInput, &committed);
      expected.insert(byteAt(kThreeLines, s.from), "X");
      break;
    }
    case Way::DragOut:
    case Way::DragOutRestyled:
      // The other window took the text (a line box takes its first line).
      ASSERT_FALSE(dragOut([&] {
                     if (way.way == Way::DragOutRestyled) restyle(w.txtInput);
                   }).isEmpty());
      break;
  }
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), expected);
  undoAll();
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), kThreeLines);
}

const WayCase kWays[] = {
    {"drop_move", Way::DropMove},
    {"menu_cut", Way::MenuCut},
    {"menu_delete", Way::MenuDelete},
    {"ctrl_x", Way::CtrlX},
    {"delete_key", Way::DeleteKey},
    {"typing_over", Way::TypingOver},
    {"input_method", Way::InputMethod},
    {"input_method_composing", Way::InputMethodComposing},
    {"input_method_replacing", Way::InputMethodReplacing},
#ifdef ZX_DRAGS_OUT  // the program built to run under a real X server
    {"drag_out", Way::DragOut},
    {"drag_out_while_an_input_method_restyles", Way::DragOutRestyled},
#endif
};

INSTANTIATE_TEST_SUITE_P(
    Ways, RemovedSelection,
    ::testing::Combine(
        ::testing::Values(
            Selection{"inside_a_line_to_the_end_of_the_next", 6, 19, "alpha \r\nchar three\r",
                      "alpha \r\nchar three\rone\r\nbravo two"},
            Selection{"end_of_a_line_to_the_end_of_the_next", 9, 19, "alpha one\r\nchar three\r",
                      "alpha one\r\nchar three\r\r\nbravo two"},
            Selection{"inside_a_line_to_the_end_of_the_lone_cr_line", 17, 30, "alpha one\r\nbravo t\n",
                      "alpha one\r\nbravo t\nwo\nchar three"},
            Selection{"inside_a_line_to_inside_the_next", 6, 17, "alpha wo\nchar three\r",
                      "alpha wo\nchar three\rone\r\nbravo t"},
            Selection{"start_of_a_line_to_the_start_of_the_next", 0, 10, "bravo two\nchar three\r",
                      "bravo two\nchar three\ralpha one\r\n"},
            Selection{"start_of_a_line_to_the_end_of_the_lone_cr_line", 10, 30, "alpha one\r\n\r",
                      "alpha one\r\n\rbravo two\nchar three"}),
        ::testing::ValuesIn(kWays)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The context menu's Undo and Redo put back the very ends they took away, whatever is selected as
// the menu opens. An input method's text that reaches the editor while the menu's event loop
// still runs (a busy machine delivers it before the menu has ended) keeps every end as it does
// once the menu has ended. Undoing then gives the file back.
enum class Before { DeleteKey, DeleteKeyUndone, Enter };
struct MenuStepCase {
  const char* name;
  Before before;
  int editFrom, editTo;  // first removed with the Delete key, or the Enter key's place
  const char* item;      // "Undo" or "Redo"
  int from, to;          // selected as the menu opens
  int imFrom, imTo;  // the text an input method's "X" replaces once the item is clicked (-1: none)
  const char* saved;
};
void PrintTo(const MenuStepCase& c, std::ostream* os) { *os << c.name; }

class MenuStep : public RemovalTest, public ::testing::WithParamInterface<MenuStepCase> {};

TEST_P(MenuStep, KeepsEveryLineEnd) {
  const MenuStepCase& c = GetParam();
  open(kThreeLines);
  select(c.editFrom, c.editTo);
  if (c.before == Before::Enter)
    QTest::keyClick(w.txtInput, Qt::Key_Return);
  else
    QTest::keyClick(w.txtInput, Qt::Key_Delete);
  if (c.before == Before::DeleteKeyUndone) QTest::keyClick(w.txtInput, Qt::Key_Z, Qt::ControlModifier);
  select(c.from, c.to);
  ASSERT_TRUE(menuItem(c.item, [&] {
    if (c.imFrom < 0) return;
    const int cursor = w.txtInput->textCursor().position();
    QInputMethodEvent committed;
    committed.setCommitString("X", c.imFrom - cursor, c.imTo - c.imFrom);
    QApplication::sendEvent(w.txtInput, &committed);
  }));
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), c.saved);
  undoAll();
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), kThreeLines);
}

INSTANTIATE_TEST_SUITE_P(
    UndoRedo, MenuStep,
    ::testing::Values(
        MenuStepCase{"redo_of_two_lines_joined_with_other_lines_selected", Before::DeleteKeyUndone, 6, 19, "Redo", 17,
                     30, -1, -1, "alpha \r\nchar three\r"},
        MenuStepCase{"undo_of_a_line_break_typed_with_other_lines_selected", Before::Enter, 15, 15, "Undo", 12, 32,
                     -1, -1, "alpha one\r\nbravo two\nchar three\r"},
        MenuStepCase{"undo_then_an_input_method_over_two_lines", Before::DeleteKey, 3, 3, "Undo", 17, 30, 6, 19,
                     "alpha X\r\nchar three\r"},
        MenuStepCase{"redo_then_an_input_method_over_a_line_break", Before::DeleteKeyUndone, 3, 3, "Redo", 17, 30,
                     9, 19, "alpa one\r\nXchar three\r"},
        MenuStepCase{"undo_then_an_input_method_over_the_lone_cr_line", Before::DeleteKey, 3, 3, "Undo", 10, 30, 10,
                     30, "alpha one\r\nX\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// A five-line file: the text from inside its first line to the end of its second dragged into its
// fourth line. The first line keeps its CR LF, the moved line break its own, and one undo gives the
// file back.
TEST_F(RemovalTest, ALineDraggedIntoALineBelowLeavesEveryLineItsEnd) {
  const std::string file = "alpha one two\r\nbravo three\ncharlie four\rdelta five six\r\necho seven\n";
  open(file);
  select(6, 25);  // "one two", its line break and "bravo three"
  ASSERT_TRUE(dropMove(45));  // "delta |five six"
  EXPECT_EQ(shown(), "alpha \ncharlie four\ndelta one two\nbravo threefive six\necho seven\n");
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), "alpha \r\ncharlie four\rdelta one two\r\nbravo threefive six\r\necho seven\n");
  QTest::keyClick(w.txtInput, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), file);
}

// A drop onto the selection it moves changes nothing; a move offered with text from elsewhere puts
// that text in and leaves the selection.
TEST_F(RemovalTest, OnlyADropOfItsOwnSelectionMovesIt) {
  open(kThreeLines);
  select(6, 19);
  QTest::keyClick(w.txtInput, Qt::Key_C, Qt::ControlModifier);
  EXPECT_FALSE(w.is_source_modified()) << "copy";
  ASSERT_TRUE(dropMove(12));
  EXPECT_EQ(shown(), "alpha one\nbravo two\nchar three\n");
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), kThreeLines);
  select(6, 19);
  QMimeData elsewhere;
  elsewhere.setText("one\nbravo two");
  QTextCursor where(w.txtInput->document());
  where.setPosition(31);
  const QPoint pos = w.txtInput->cursorRect(where).center();
  QDragEnterEvent enter(pos, Qt::MoveAction, &elsewhere, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.txtInput->viewport(), &enter);
  QDropEvent drop(QPointF(pos), Qt::MoveAction, &elsewhere, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.txtInput->viewport(), &drop);
  EXPECT_EQ(shown(), "alpha one\nbravo two\nchar three\none\nbravo two");
}

// "bc" of "abc" dropped onto itself, at its start, inside it or at its end, changes nothing and
// makes no undo step; dropped before it or on the next line, it moves.
struct OwnDropCase {
  const char* name;
  int at;  // the text position it is dropped at
  const char* shown;
};
void PrintTo(const OwnDropCase& c, std::ostream* os) { *os << c.name; }

class DropOfItsOwnSelection : public RemovalTest, public ::testing::WithParamInterface<OwnDropCase> {};

TEST_P(DropOfItsOwnSelection, MovesOnlyOffItself) {
  const OwnDropCase& c = GetParam();
  open("abc\r\nd");
  select(1, 3);
  ASSERT_TRUE(dropMove(c.at));
  EXPECT_EQ(shown(), c.shown);
  const bool moved = std::string(c.shown) != "abc\nd";
  EXPECT_EQ(w.is_source_modified(), moved);
  EXPECT_EQ(w.txtInput->document()->isUndoAvailable(), moved);
  if (!moved) return;
  QTest::keyClick(w.txtInput, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(shown(), "abc\nd");
  EXPECT_FALSE(w.txtInput->document()->isUndoAvailable());
}

INSTANTIATE_TEST_SUITE_P(
    Places, DropOfItsOwnSelection,
    ::testing::Values(OwnDropCase{"before_it", 0, "bca\nd"}, OwnDropCase{"at_its_start", 1, "abc\nd"},
                      OwnDropCase{"inside_it", 2, "abc\nd"}, OwnDropCase{"at_its_end", 3, "abc\nd"},
                      OwnDropCase{"on_the_next_line", 4, "a\nbcd"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text from another program, its line breaks CR LF, LF, a lone CR or a line or paragraph
// separator: each is one line break, which takes the file's usual end (CR LF here).
struct PastedCase {
  const char* name;
  const char* text;  // UTF-8
  const char* shown;
  const char* saved;
};
void PrintTo(const PastedCase& c, std::ostream* os) { *os << c.name; }

class PastedFromElsewhere : public RemovalTest, public ::testing::WithParamInterface<PastedCase> {};

TEST_P(PastedFromElsewhere, EachLineBreakIsOne) {
  const PastedCase& c = GetParam();
  open("; top\r\n");
  auto* data = new QMimeData;
  data->setText(QString::fromUtf8(c.text));
  QApplication::clipboard()->setMimeData(data);
  w.txtInput->moveCursor(QTextCursor::End);
  QTest::keyClick(w.txtInput, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(shown(), std::string("; top\n") + c.shown);
  ASSERT_TRUE(save());
  EXPECT_EQ(slurp(), std::string("; top\r\n") + c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, PastedFromElsewhere,
    ::testing::Values(PastedCase{"cr_lf", "mov ax, 1\r\nint 20h", "mov ax, 1\nint 20h", "mov ax, 1\r\nint 20h"},
                      PastedCase{"lf", "mov ax, 1\nint 20h", "mov ax, 1\nint 20h", "mov ax, 1\r\nint 20h"},
                      PastedCase{"lone_cr", "mov ax, 1\rint 20h", "mov ax, 1\nint 20h", "mov ax, 1\r\nint 20h"},
                      PastedCase{"lf_cr", "mov ax, 1\n\rint 20h", "mov ax, 1\n\nint 20h", "mov ax, 1\r\n\r\nint 20h"},
                      PastedCase{"cr_lf_twice", "a\r\n\r\nb\r\n", "a\n\nb\n", "a\r\n\r\nb\r\n"},
                      PastedCase{"line_separator", "mov ax, 1\u2028int 20h", "mov ax, 1\nint 20h",
                                 "mov ax, 1\r\nint 20h"},
                      PastedCase{"paragraph_separator", "mov ax, 1\u2029int 20h", "mov ax, 1\nint 20h",
                                 "mov ax, 1\r\nint 20h"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
