#include "tools/windows/frm_flag_analyzer.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "foundation/lang.h"
#include "tools/flag_analyzer.h"

namespace zx {

frmFlagAnalyzer::frmFlagAnalyzer(const Machine& m, QWidget* parent) : ToolWindow(parent), m_(m) {
  setObjectName("frmFlagAnalyzer");
  setWindowTitle(QString::fromStdString(cMT("lexical flag analyser")));
  txtResults = new QPlainTextEdit(this);
  txtResults->setObjectName("txtResults");
  txtResults->setFont(QFont("Arial", 9));
  txtResults->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtResults->setTabStopDistance(QFontMetricsF(txtResults->font()).horizontalAdvance("hw-int disabled  "));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(txtResults);
  resize(4215 / 15, 3840 / 15);
  previewKeys();
}

frmFlagAnalyzer::~frmFlagAnalyzer() {
  if (onClosed) onClosed();
}

void frmFlagAnalyzer::AnalyzeFlags() {
  const QString text = QString::fromStdString(tools::AnalyzeFlags(m_)).replace("\r\n", "\n");
  if (txtResults->toPlainText() != text) txtResults->setPlainText(text);
}

void frmFlagAnalyzer::DoShowMe() {
  ToolWindow::DoShowMe();
  AnalyzeFlags();
}

}  // namespace zx
