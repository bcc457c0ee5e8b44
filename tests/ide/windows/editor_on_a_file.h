#pragma once
// The editor on a file of its own in a temporary folder, shown and with the keyboard, its
// messages and questions recorded, and the ways a test reaches its text: open, select, drag and
// drop, the context menu, undo, save and the bytes saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "foundation/windows/text_codec.h"
#include "ide/windows/frm_main.h"

namespace zx::testing {

class EditorOnAFile : public ::testing::Test {
 protected:
  EditorOnAFile() : folder(root), w(folder) {
    w.show();
    QApplication::setActiveWindow(&w);
    w.txtInput->setFocus();
  }
  std::string slurp() const {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  void open(const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_TRUE(w.openSourceFile(path.string()));
  }
  bool save() {
    std::string p = path.string();
    return w.save_source_file(p);
  }
  void select(int from, int to) {
    QTextCursor c(w.txtInput->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    w.txtInput->setTextCursor(c);
  }
  std::string shown() const { return to_cp1252(w.txtInput->toPlainText()); }

  // `data` dragged over the text box and dropped at `pos`, offered as `action`; true when the
  // text box took it as offered.
  bool dropAt(const QMimeData* data, const QPoint& pos, Qt::DropAction action) {
    QWidget* viewport = w.txtInput->viewport();
    QDragEnterEvent enter(pos, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(pos), action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted() && drop.dropAction() == action;
  }

  // The selection dragged with the mouse and dropped at text position `at`: the drag carries what
  // the text box gives it (the data it puts on the clipboard), offered as a move. Accepted as the
  // move it was offered, the drag itself then removes nothing more.
  bool dropMove(int at) {
    QTest::keyClick(w.txtInput, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* carried = QApplication::clipboard()->mimeData();
    if (!carried) return false;
    QTextCursor where(w.txtInput->document());
    where.setPosition(at);
    return dropAt(carried, w.txtInput->cursorRect(where).center(), Qt::MoveAction);
  }

  // The context menu opened over the selection and its item `item` clicked; false when the menu
  // has no such item.
  bool menuItem(const QString& item) {
    bool found = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        if (a->text().remove('&').section('\t', 0, 0) == item && a->isEnabled()) {
          found = true;
          QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
          return;
        }
      menu->close();
    });
    const QPoint pos = w.txtInput->cursorRect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, w.txtInput->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(w.txtInput->viewport(), &event);
    QApplication::processEvents();
    return found;
  }

  void undoAll() {
    for (int n = 0; w.txtInput->document()->isUndoAvailable() && n < 100; ++n)
      QTest::keyClick(w.txtInput, Qt::Key_Z, Qt::ControlModifier);
  }

  TempFolder temp;
  const std::filesystem::path root = temp.path();
  const std::filesystem::path path = root / "a.asm";
  RecordingMessageSink messages;
  ScopedMessageSink useMessages{messages};
  ScriptedPrompter prompter;
  ScopedPrompter usePrompter{prompter};
  ProgramFolder folder;
  frmMain w;
};

}  // namespace zx::testing
