#include "foundation/windows/text_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace zx {

QSize wholeTextSize(const QPlainTextEdit* edit) {
  const QFontMetricsF fm(edit->font());
  const QTextDocument* doc = edit->document();
  const int tab = static_cast<int>(std::ceil(edit->tabStopDistance()));
  qreal width = 0, height = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    width = std::max(width, fm.size(Qt::TextExpandTabs, b.text(), tab).width());
    // The height the edit's own layout gives the line (lines are laid out at whole pixels).
    height += std::max(std::ceil(fm.lineSpacing()), doc->documentLayout()->blockBoundingRect(b).height());
  }
  const qreal margin = 2 * doc->documentMargin();
  const int frame = 2 * edit->frameWidth();
  // The cursor is drawn after the last character of the widest line.
  const int w = static_cast<int>(std::ceil(width + margin)) + edit->cursorWidth() + 2 + frame;
  // The cursor reaches one pixel below its line.
  const int h = static_cast<int>(std::ceil(height + margin)) + 2 + frame;
  return {w, h};
}

void fitWholeText(QPlainTextEdit* edit) { edit->setMinimumSize(wholeTextSize(edit)); }

int captionWidth(const QWidget* window) {
  QFont title = QApplication::font();
  title.setBold(true);
  // An icon and three buttons of about a title bar's height each, and the bar's margins.
  const QFontMetricsF fm(title);
  const int button = static_cast<int>(std::ceil(fm.height())) + 6;
  return static_cast<int>(std::ceil(fm.horizontalAdvance(window->windowTitle()))) + 4 * button + 32;
}

}  // namespace zx
