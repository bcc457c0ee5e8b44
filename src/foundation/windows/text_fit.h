// Text boxes that show their whole text: a QPlainTextEdit that does not wrap and whose lines are
// few and known (a help text, an analysis) is given the size that shows every line whole, without scroll bars.
//
//   fitWholeText(txtHelp);   // after setPlainText; again whenever the text changes
#pragma once

#include <QSize>

class QPlainTextEdit;
class QWidget;

namespace zx {

// The size `edit` needs (frame included) to show every line of its text whole, with no scroll bar.
QSize wholeTextSize(const QPlainTextEdit* edit);

// Makes that size the edit's minimum, so that its window's layout grows the window to show it.
void fitWholeText(QPlainTextEdit* edit);

// The width a window needs for its title bar to show its whole caption beside the window
// manager's icon and buttons. The window manager draws the title bar, so this is an estimate on
// the safe side: the caption in the bold application font, and room for an icon, three buttons
// and their margins.
int captionWidth(const QWidget* window);

}  // namespace zx
