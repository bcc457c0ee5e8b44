#pragma once
// The editor on a file of its own in a temporary folder, shown and with the keyboard, its
// messages and questions recorded, and the ways a test reaches its text: open, select, drag and
// drop (within the text box, and out to another window where a real X server runs drags), the
// context menu, undo, save and the bytes saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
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

  // `data` dragged over the text box and let go at `pos`, offered as `action`; true when the
  // text box took it as offered. As a window system does, a drag that the text box refuses there
  // is no drop: it only leaves, and what the text box then shows has run.
  bool dropAt(const QMimeData* data, const QPoint& pos, Qt::DropAction action) {
    QWidget* viewport = w.txtInput->viewport();
    QDragEnterEvent enter(pos, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos, action, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted()) {
      QCursor::setPos(viewport->mapToGlobal(pos));
      QDragLeaveEvent leave;
      QApplication::sendEvent(viewport, &leave);
      QCoreApplication::processEvents();
      return false;
    }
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

  // Only a real X server runs a drag out to another window (the offscreen platform runs none).
  static bool dragsOut() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

  // The selection dragged with the mouse out of the editor's window and dropped, offered as a
  // move, on a line box in a window of its own; `during` runs while the drag is over that window,
  // before the drop. The text the line box took: none where no drag ran.
  QString dragOut(const std::function<void()>& during = {}) {
    if (!dragsOut()) return {};
    QLineEdit other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(300, 40);
    w.move(40, 40);
    other.move(w.frameGeometry().right() + 60, 300);
    other.show();
    if (!QTest::qWaitForWindowExposed(&other)) return {};
    QApplication::setActiveWindow(&w);
    w.txtInput->setFocus();
    const QTextCursor s = w.txtInput->textCursor();
    QTextCursor middle(w.txtInput->document());
    middle.setPosition((s.selectionStart() + s.selectionEnd()) / 2);
    // On the character after that point: on the selection, where a press may start a drag.
    const QPoint press = w.txtInput->cursorRect(middle).center() + QPoint(3, 0);
    QWidget* viewport = w.txtInput->viewport();
    // The drag runs its own event loop from the mouse move that starts it: the pointer is moved
    // over the other window, `during` runs, and the button is let go there.
    bool dragged = false;
    std::function<void(int)> onTheWay = [&](int tries) {
      if (!w.txtInput->findChild<QDrag*>()) {
        if (tries > 0) QTimer::singleShot(10, &other, [&, tries] { onTheWay(tries - 1); });
        return;
      }
      dragged = true;
      const QPoint at = other.rect().center();
      QTest::mouseMove(&other, at - QPoint(20, 0));
      QTest::mouseMove(&other, at);
      if (during) during();
      QTest::mouseRelease(&other, Qt::LeftButton, Qt::NoModifier, at);
    };
    QTimer::singleShot(0, &other, [&] { onTheWay(100); });
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(viewport, press + QPoint(40, 10));
    if (!dragged) {
      QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 10));
      return {};
    }
    return other.text();
  }

  // The context menu opened over the selection and its item `item` clicked; false when the menu
  // has no such item. `then` runs once the item is clicked, while the menu's event loop still
  // runs.
  bool menuItem(const QString& item, const std::function<void()>& then = {}) {
    bool found = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        if (a->text().remove('&').section('\t', 0, 0) == item && a->isEnabled()) {
          found = true;
          QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
          if (then) then();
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
