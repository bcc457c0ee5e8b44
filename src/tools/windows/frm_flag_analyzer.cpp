/*
 * Shows the text that tools::AnalyzeFlags builds from the machine in a single unwrapped plain-text
 * pane. DoShowMe first runs the ToolWindow behaviour and then refreshes the text; AnalyzeFlags can
 * also be called on its own while the window stays open. The onClosed callback, if set, runs when
 * the window is destroyed.
 */
#include "tools/windows/frm_flag_analyzer.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "foundation/lang.h"
#include "foundation/windows/text_fit.h"
#include "tools/flag_analyzer.h"

namespace zx {

frmFlagAnalyzer::frmFlagAnalyzer(const Machine& m, QWidget* parent) : ToolWindow(parent), m_(m) {
  setObjectName("frmFlagAnalyzer");
  setWindowTitle(QString::fromStdString(cMT("lexical flag analyser")));
  txtResults = new QPlainTextEdit(this);
  txtResults->setObjectName("txtResults");
  txtResults->setFont(QFont("Arial", 9));
  txtResults->setLineWrapMode(QPlainTextEdit::NoWrap);
  // One tab stop is the width of "hw-int disabled  " in the pane's font, so text after a tab lines
  // up past the widest label.
  txtResults->setTabStopDistance(QFontMetricsF(txtResults->font()).horizontalAdvance("hw-int disabled  "));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(txtResults);
  // The size is given in fifteenths: 4215 / 15 = 281 and 3840 / 15 = 256 pixels.
  resize(4215 / 15, 3840 / 15);
  previewKeys();
}

frmFlagAnalyzer::~frmFlagAnalyzer() {
  if (onClosed) onClosed();
}

// Only the lines that changed are replaced, so a run with the window open stays cheap.
void frmFlagAnalyzer::AnalyzeFlags() {
  // The analyser separates lines with "\r\n"; splitting there gives one entry for each text block
  // of the document.
  const QStringList lines = QString::fromStdString(tools::AnalyzeFlags(m_)).split("\r\n");
  QTextDocument* doc = txtResults->document();
  // A different line count, as on the first fill, replaces the whole text at once.
  if (doc->blockCount() != lines.size()) {
    txtResults->setPlainText(lines.join('\n'));
    fitWholeText(txtResults);
    return;
  }
  for (int i = 0; i < lines.size(); ++i) {
    QTextBlock b = doc->findBlockByNumber(i);
    if (b.text() == lines[i]) continue;
    QTextCursor c(b);
    // Anchored at the block start and extended to its end, the cursor selects the line without its
    // separator, so insertText replaces only that line.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(lines[i]);
  }
  fitWholeText(txtResults);  // a changed line may be wider ("backward dir")
}

void frmFlagAnalyzer::DoShowMe() {
  ToolWindow::DoShowMe();
  AnalyzeFlags();
}

}  // namespace zx
