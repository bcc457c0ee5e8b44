// A paste or a drop that brings no text the file can take: nothing is pasted, the program goes on,
// the text stays as it was typed. Every way text comes in (Ctrl+V, Shift+Insert, the context
// menu's Paste, a middle click, a drop from another program) with every such clipboard: nothing
// owns it (the program that copied has ended), an empty text, only an image, a text with a
// character the file (Windows-1252) cannot store (refused with a message).
// The same cases run on the offscreen platform and, built into a program of its own, under a real
// X server, where a clipboard that no program owns is what the X server gives.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "ide/windows/editor_on_a_file.h"
#include "ide/windows/frm_main.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

enum class Held { NoOwner, EmptyText, ImageOnly, NotStorable };
enum class Way { CtrlV, ShiftInsert, MenuPaste, MiddleClick, Drop };

struct HeldCase {
  const char* name;
  Held held;
};
struct WayCase {
  const char* name;
  Way way;
};
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

// The data another program offers: none of its own for a clipboard nobody owns.
std::unique_ptr<QMimeData> offered(Held held) {
  auto data = std::make_unique<QMimeData>();
  switch (held) {
    case Held::NoOwner: break;
    case Held::EmptyText: data->setText(QString()); break;
    case Held::ImageOnly: {
      QImage image(4, 4, QImage::Format_RGB32);
      image.fill(Qt::red);
      data->setImageData(image);
      break;
    }
    case Held::NotStorable: data->setText(QString::fromUtf8("mov ax, 1\n; \xE4\xB8\xAD")); break;  // U+4E2D
  }
  return data;
}

// The clipboard (and the X selection, where there is one) holding `held`.
void fillClipboard(Held held) {
  QClipboard* clipboard = QApplication::clipboard();
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) continue;
    if (held == Held::NoOwner)
      clipboard->clear(mode);  // nobody owns it afterwards
    else
      clipboard->setMimeData(offered(held).release(), mode);
  }
}

class PasteRefused : public testing::EditorOnAFile,
                     public ::testing::WithParamInterface<std::tuple<HeldCase, WayCase>> {
 protected:
  // `data` dragged in from another program and dropped at the cursor.
  void drop(const QMimeData* data) { dropAt(data, w.txtInput->cursorRect().center(), Qt::CopyAction); }
};

// A line typed into a file of three lines and a selection over two of them: whatever way the paste
// comes, the text and its selection stay, and the save writes the typed text with every line end.
TEST_P(PasteRefused, TheTextStays) {
  const auto& [held, way] = GetParam();
  std::ofstream(path, std::ios::binary) << "alpha one\r\nbravo two\nchar three\r";
  ASSERT_TRUE(w.openSourceFile(path.string()));
  w.txtInput->moveCursor(QTextCursor::End);
  QTest::keyClicks(w.txtInput, "; typed");
  QTextCursor c(w.txtInput->document());
  c.setPosition(6);
  c.setPosition(17, QTextCursor::KeepAnchor);  // "one", its line break and "bravo t"
  w.txtInput->setTextCursor(c);
  const QString before = w.txtInput->toPlainText();
  fillClipboard(held.held);
  bool pastes = true;  // the way takes the clipboard's text here
  switch (way.way) {
    case Way::CtrlV: QTest::keyClick(w.txtInput, Qt::Key_V, Qt::ControlModifier); break;
    case Way::ShiftInsert: QTest::keyClick(w.txtInput, Qt::Key_Insert, Qt::ShiftModifier); break;
    case Way::MenuPaste: menuItem("Paste"); break;
    case Way::MiddleClick:
      pastes = QApplication::clipboard()->supportsSelection();
      QTest::mouseClick(w.txtInput->viewport(), Qt::MiddleButton, Qt::NoModifier,
                        w.txtInput->cursorRect().center());
      break;
    case Way::Drop: {
      const std::unique_ptr<QMimeData> data = offered(held.held);
      drop(data.get());
      break;
    }
  }
  EXPECT_EQ(w.txtInput->toPlainText(), before);
  // A drop puts the cursor where it was dropped; a middle click where it was clicked.
  if (way.way != Way::MiddleClick && way.way != Way::Drop) {
    EXPECT_EQ(w.txtInput->textCursor().selectionStart(), 6);
    EXPECT_EQ(w.txtInput->textCursor().selectionEnd(), 17);
  }
  // The line the paste would start on (a drop: the line it is dropped on), then the one of the
  // character: the second line of the text. A drop is refused as a drop.
  const QTextCursor after = w.txtInput->textCursor();
  const int line =
      w.txtInput->document()->findBlock(way.way == Way::Drop ? after.position() : after.selectionStart()).blockNumber() + 2;
  EXPECT_EQ(messages.texts(), held.held == Held::NotStorable && pastes
                                  ? std::vector<std::string>{std::string(way.way == Way::Drop ? "drop:" : "paste:") +
                                                             " \r\nline " + std::to_string(line) +
                                                             ": the file cannot store the character U+4E2D"}
                                  : std::vector<std::string>{});
  std::string p = path.string();
  ASSERT_TRUE(w.save_source_file(p));
  EXPECT_EQ(slurp(), "alpha one\r\nbravo two\nchar three\r; typed");
}

INSTANTIATE_TEST_SUITE_P(
    Clipboards, PasteRefused,
    ::testing::Combine(::testing::Values(HeldCase{"no_owner", Held::NoOwner}, HeldCase{"empty_text", Held::EmptyText},
                                         HeldCase{"image_only", Held::ImageOnly},
                                         HeldCase{"text_the_file_cannot_store", Held::NotStorable}),
                       ::testing::Values(WayCase{"ctrl_v", Way::CtrlV}, WayCase{"shift_insert", Way::ShiftInsert},
                                         WayCase{"menu_paste", Way::MenuPaste},
                                         WayCase{"middle_click", Way::MiddleClick}, WayCase{"drop", Way::Drop})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace zx
