/*
 * Shows the files of one folder inside the virtual drives and writes the find record of a chosen
 * file at the DTA. The constructor builds the widgets and wires them; setFolder checks and
 * normalises a folder and calls fill to list its subfolders and files. get_NEXT_FILE_TO_DTA steps
 * through File1 and passes the chosen file to write_DTA_TABLE. cmdGetInfo_Click only reads the DTA
 * address and the selection. The folder in folder_ is shared by all of these, and double-clicks in
 * Dir1 change it.
 */
#include "services/windows/frm_dta.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "foundation/lang.h"
#include "foundation/program_folder.h"
#include "services/dos_drives.h"
#include "services/dos_dta.h"
#include "services/services.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

// Converts twips to pixels at 15 twips per pixel, rounding up when 8 or more twips remain: 120
// twips gives 127 / 15 = 8 pixels.
constexpr int px(int twips) { return (twips + 7) / 15; }

// Only the low 16 bits are used, written as four upper-case digits with leading zeros.
QString hex4(int v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

frmDOS_FILE::frmDOS_FILE(Services& s, QWidget* parent) : QWidget(parent, Qt::Window), s_(s) {
  setObjectName("frmDOS_FILE");
  setWindowTitle(QString::fromStdString(cMT("DTA settings")));

  Dir1 = new QListWidget(this);
  Dir1->setObjectName("Dir1");
  Dir1->setGeometry(px(120), px(120), px(2895), px(2460));
  File1 = new QListWidget(this);
  File1->setObjectName("File1");
  File1->setGeometry(px(3135), px(120), px(2895), px(2460));
  txtInfo = new QLineEdit(this);
  txtInfo->setObjectName("txtInfo");
  txtInfo->setGeometry(px(120), px(2700), px(5910), px(315));
  cmdGetInfo = new QPushButton(QString::fromStdString(cMT("update info")), this);
  cmdGetInfo->setObjectName("cmdGetInfo");
  cmdGetInfo->setGeometry(px(120), px(3600), px(1455), px(375));
  cmdHide = new QPushButton(QString::fromStdString(cMT("Close")), this);
  cmdHide->setObjectName("cmdHide");
  cmdHide->setGeometry(px(4575), px(3600), px(1455), px(375));
  lblNote = new QLabel(QString::fromStdString(cMT("NOTE: the selected item is returned on next call to INT 21h/4Fh")), this);
  lblNote->setObjectName("lblNote");
  lblNote->setGeometry(px(120), px(3120), px(5910), px(375));
  resize(px(6150), px(4110));

  connect(cmdGetInfo, &QPushButton::clicked, this, &frmDOS_FILE::cmdGetInfo_Click);
  connect(cmdHide, &QPushButton::clicked, this, &QWidget::hide);
  // ".." goes to the parent folder and any other name to that subfolder; setFolder ignores targets
  // outside the virtual drives, so such a double-click changes nothing.
  connect(Dir1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const QString name = item->text();
    setFolder(name == QLatin1String("..") ? folder_.parent_path() : folder_ / name.toStdString());
  });

  // When Load_from_Lang_File returns true, the constructor returns before any folder is set, so
  // folder_ stays empty and both lists stay empty.
  if (Load_from_Lang_File(this)) return;
  setFolder(s_.folder.vdrive_dir() / "C");
}

bool frmDOS_FILE::setFolder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || !is_inside_virtual_drives(s_, folder)) return false;
  // Normalising removes ".." and "." parts, so parent_path in fill and in the ".." double-click
  // goes up one real level.
  folder_ = fs::weakly_canonical(folder, ec);
  fill();
  return true;
}

void frmDOS_FILE::fill() {
  Dir1->clear();
  File1->clear();
  std::vector<std::string> dirs, files;
  std::error_code ec;
  // A read error ends the listing quietly with whatever was gathered; entries that are neither
  // folders nor regular files are skipped.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(ec))
      dirs.push_back(name);
    else if (it->is_regular_file(ec))
      files.push_back(name);
  }
  // Plain string order, so upper-case names sort before lower-case ones.
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  // ".." is offered only when the parent is still inside the virtual drives, so the user cannot
  // browse above them.
  if (is_inside_virtual_drives(s_, folder_.parent_path())) Dir1->addItem(QStringLiteral(".."));
  for (const auto& d : dirs) Dir1->addItem(QString::fromStdString(d));
  for (const auto& f : files) File1->addItem(QString::fromStdString(f));
}

bool frmDOS_FILE::get_NEXT_FILE_TO_DTA() {
  if (File1->count() == 0) return false;
  // With no row selected currentRow is -1, so the first file is taken; after the last row it
  // wraps, so with three files row 2 gives row 0.
  const int next = (File1->currentRow() + 1) % File1->count();
  File1->setCurrentRow(next);
  return write_DTA_TABLE(s_, folder_ / File1->item(next)->text().toStdString());
}

void frmDOS_FILE::cmdGetInfo_Click() {
  const int32_t dta = s_.dos.lDTA_ADDRESS;
  // Splits the linear DTA address into a segment and an offset of 0 to 15: 12345h shows as
  // 1234:0005.
  QString info = QStringLiteral("DTA: %1:%2").arg(hex4(dta / 16), hex4(dta % 16));
  if (File1->currentItem()) info += QStringLiteral("  ") + File1->currentItem()->text();
  txtInfo->setText(info);
}

}  // namespace zx
