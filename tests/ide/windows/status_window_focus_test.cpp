// The status window and the keyboard: a compile brings the status window to the keyboard, so that
// Esc, typed as a user types it (to the window that has the focus), stops the compile. It matters
// most when the window is still open from the compile before and the user went back to the editor.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

#include "editor_with_status.h"

namespace zx {
namespace {

class StatusWindowFocus : public EditorWithStatus {
 protected:
  StatusWindowFocus() {
    editor.activateWindow();
    EXPECT_TRUE(waitForKeyboard(&editor));
  }
  // True once `w` is the window that receives the keyboard (within `ms`). A tool window counts as
  // active with its owner, so isActiveWindow() cannot tell this.
  static bool waitForKeyboard(QWidget* w, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (QGuiApplication::focusWindow() != w->windowHandle() && t.elapsed() < ms) QTest::qWait(5);
    return QGuiApplication::focusWindow() == w->windowHandle();
  }
  // A key typed at the keyboard: it goes to the window that has the focus.
  static void typeKey(Qt::Key key) {
    QWindow* focus = QGuiApplication::focusWindow();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
  }
  static std::string longSource(int lines) {
    std::string s = "org 100h\n";
    for (int i = 0; i < lines; ++i) s += "l" + std::to_string(i) + ": mov ax, l" + std::to_string(i + 1) + "\n";
    s += "l" + std::to_string(lines) + ": ret\n";
    return s;
  }
};

// First compile (status window hidden before) and a compile while the window stays open from a
// compile with errors and the user has clicked back into the editor.
TEST_F(StatusWindowFocus, EscTypedDuringACompileStopsIt) {
  for (const bool openFromBefore : {false, true}) {
    SCOPED_TRACE(openFromBefore ? "status window open from the compile before" : "status window hidden before");
    if (openFromBefore) {
      setText("org 100h\nfoo bar\nret\n");
      editor.mnuCompile->trigger();
      ASSERT_TRUE(waitForCompile());
      ASSERT_TRUE(info->isVisible()) << "the errors keep it open";
      editor.activateWindow();
      ASSERT_TRUE(waitForKeyboard(&editor));
    }
    setText(longSource(20000));
    editor.mnuCompile->trigger();
    ASSERT_TRUE(editor.compiling());
    ASSERT_TRUE(waitForKeyboard(info)) << "the status window has the keyboard";
    ASSERT_TRUE(editor.compiling()) << "the source is too short to watch it run";
    typeKey(Qt::Key_Escape);
    EXPECT_TRUE(waitForCompile(300)) << "Esc stopped the compile";
    EXPECT_FALSE(info->isVisible());
    ASSERT_TRUE(waitForCompile());
  }
}

}  // namespace
}  // namespace zx
