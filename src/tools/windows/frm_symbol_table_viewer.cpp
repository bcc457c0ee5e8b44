/*
 * Shows the lines of a text file in a list that wraps into columns, each line decoded from cp1252
 * into one item; the list is refilled on every call.
 */
#include "tools/windows/frm_symbol_table_viewer.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <fstream>

#include "foundation/lang.h"
#include "foundation/paths.h"
#include "foundation/windows/text_codec.h"

namespace zx {

frmSymbolTableViewer::frmSymbolTableViewer(QWidget* parent) : ToolWindow(parent, Qt::Tool) {
  setObjectName("frmSymbolTableViewer");
  setWindowTitle(QString::fromStdString(cMT("symbol table")));
  lstTable = new QListWidget(this);
  lstTable->setObjectName("lstTable");
  lstTable->setFont(memoryFont());
  lstTable->setFlow(QListView::TopToBottom);
  lstTable->setWrapping(true);  // the lines run on into the next column
  lstTable->setResizeMode(QListView::Adjust);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(lstTable);
  // Integer division gives a first size of 422 by 359 pixels.
  resize(6330 / 15, 5385 / 15);
}

bool frmSymbolTableViewer::DoShowMe_with_SYMBOL_TABLE(const std::string& path) {
  // A missing file returns before the window is shown or the list is cleared, so earlier contents
  // stay.
  if (!file_exists(path)) return false;
  DoShowMe();
  lstTable->clear();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // getline splits only on '\n', so CRLF lines keep a trailing '\r' that is dropped here; a last
    // line without a newline is still read.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lstTable->addItem(from_cp1252(line));
  }
  return true;
}

}  // namespace zx
