// Text boxes that show their whole text: a QPlainTextEdit that does not wrap and whose lines are
// few and known (a help text, an analysis) is given the size that shows every line whole, without scroll bars.
//
//   fitWholeText(txtHelp);   // after setPlainText; again whenever the text changes
#pragma once

#include <QSize>

class QPlainTextEdit;

namespace zx {

// The size `edit` needs (frame included) to show every line of its text whole, with no scroll bar.
QSize wholeTextSize(const QPlainTextEdit* edit);

// Makes that size the edit's minimum, so that its window's layout grows the window to show it.
void fitWholeText(QPlainTextEdit* edit);

}  // namespace zx
