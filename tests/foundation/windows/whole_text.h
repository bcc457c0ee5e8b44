// Test helper: a shown QPlainTextEdit shows every line of its text whole, with no scroll bar.
#pragma once

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace zx::testing {

// For each block, the cursor rectangles at its start and at its end are united into the area the
// line covers. The line counts as whole only when that area lies inside the viewport rectangle.
// Both scroll bars must also be hidden, so no part of the text can be off screen.
inline void expectWholeTextShown(const QPlainTextEdit* edit) {
  EXPECT_FALSE(edit->verticalScrollBar()->isVisible()) << "a vertical scroll bar";
  EXPECT_FALSE(edit->horizontalScrollBar()->isVisible()) << "a horizontal scroll bar";
  const QRect viewport = edit->viewport()->rect();
  const QTextDocument* doc = edit->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QTextCursor c(b);
    const QRect first = edit->cursorRect(c);
    c.movePosition(QTextCursor::EndOfBlock);
    const QRect shown = first.united(edit->cursorRect(c));
    EXPECT_TRUE(viewport.contains(shown))
        << "line " << b.blockNumber() << " \"" << b.text().toStdString() << "\" at (" << shown.left() << ","
        << shown.top() << " " << shown.width() << "x" << shown.height() << ") outside the viewport "
        << viewport.width() << "x" << viewport.height();
  }
}

}  // namespace zx::testing
