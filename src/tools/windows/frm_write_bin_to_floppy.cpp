/*
 * A tool window that collects a file path, a drive (FLOPPY_0..FLOPPY_3), a cylinder, a head and a
 * start sector, and hands them to tools::writeBinToFloppy. The window supplies two callbacks: a
 * yes/no question and a load that records whether the file was loaded. Whatever message comes back
 * is shown. Only after a load that succeeded is afterWrite called, so the owner can refresh
 * registers and windows. The label under the path follows every edit of the path.
 */
#include "tools/windows/frm_write_bin_to_floppy.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "cpu/windows/key_codes.h"
#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/windows/frm_mbox.h"
#include "foundation/windows/placement.h"
#include "tools/floppy_writer.h"

namespace zx {

frmWriteBinToFloppy::frmWriteBinToFloppy(Services& s, tools::LoadAt0100 load, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(s),
      load_(std::move(load)) {
  setObjectName("frmWriteBinToFloppy");
  // The close box deletes the window; the "close" button only hides it, keeping the path and
  // choices.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(cMT("write .bin file to virtual floppy drive")));
  auto* grid = new QGridLayout(this);
  auto label = [&](const char* t) { return new QLabel(QString::fromStdString(cMT(t)), this); };
  txtPathToBinFile = new QLineEdit(this);
  txtPathToBinFile->setObjectName("txtPathToBinFile");
  lblSectorsInBootFile = new QLabel(this);
  lblSectorsInBootFile->setObjectName("lblSectorsInBootFile");
  QFont arial("Arial", 9);
  comboDriveNumber = new QComboBox(this);
  comboDriveNumber->setObjectName("comboDriveNumber");
  // The item index is the drive number used at the write: FLOPPY_2 is item 2.
  for (int i = 0; i < 4; ++i) comboDriveNumber->addItem(QString("FLOPPY_%1").arg(i));
  comboCylinder = new QComboBox(this);
  comboCylinder->setObjectName("comboCylinder");
  for (int i = 0; i < 80; ++i) comboCylinder->addItem(QString::number(i));
  comboHead = new QComboBox(this);
  comboHead->setObjectName("comboHead");
  comboHead->addItems({"0", "1"});
  comboSector = new QComboBox(this);
  comboSector->setObjectName("comboSector");
  // Sectors count from 1, so item i stands for sector i + 1 (see the write).
  for (int i = 1; i <= 18; ++i) comboSector->addItem(QString::number(i));
  for (QComboBox* c : {comboDriveNumber, comboCylinder, comboHead, comboSector}) c->setFont(arial);
  cmdWrite = new QPushButton(QString::fromStdString(cMT("write")), this);
  cmdWrite->setObjectName("cmdWrite");
  QFont bold("Verdana", 8);
  bold.setBold(true);
  cmdWrite->setFont(bold);
  cmdCancel = new QPushButton(QString::fromStdString(cMT("close")), this);
  cmdCancel->setObjectName("cmdCancel");
  cmdCancel->setFont(QFont("Verdana", 8));

  grid->addWidget(label("path to .bin/.boot file:"), 0, 0, 1, 4);
  grid->addWidget(txtPathToBinFile, 1, 0, 1, 4);
  grid->addWidget(lblSectorsInBootFile, 2, 0, 1, 4);
  auto* line1 = new QFrame(this);
  line1->setFrameShape(QFrame::HLine);
  grid->addWidget(line1, 3, 0, 1, 4);
  grid->addWidget(label("drive number:"), 4, 0);
  grid->addWidget(comboDriveNumber, 4, 1);
  grid->addWidget(label("cylinder:"), 5, 0);
  grid->addWidget(comboCylinder, 5, 1);
  grid->addWidget(label("head:"), 5, 2);
  grid->addWidget(comboHead, 5, 3);
  grid->addWidget(label("sector:"), 6, 0);
  grid->addWidget(comboSector, 6, 1);
  auto* line2 = new QFrame(this);
  line2->setFrameShape(QFrame::HLine);
  grid->addWidget(line2, 7, 0, 1, 4);
  grid->addWidget(label("boot sector: cylinder: 0, head: 0, sector: 1"), 8, 0, 1, 4);
  grid->addWidget(label("note: each sector has 512 bytes."), 9, 0, 1, 4);
  grid->addWidget(label("the kernel must be written to sector 2."), 10, 0, 1, 4);
  grid->addWidget(cmdWrite, 11, 1);
  grid->addWidget(cmdCancel, 11, 2);
  // 5865 / 15 = 391 and 3585 / 15 = 239 pixels.
  resize(5865 / 15, 3585 / 15);

  // The size label is recomputed on every change of the path, including each typed character and
  // the path set by the owner.
  connect(txtPathToBinFile, &QLineEdit::textChanged, this, [this](const QString& t) {
    lblSectorsInBootFile->setText(QString::fromStdString(tools::sizeLabel(t.toStdString())));
  });
  connect(cmdWrite, &QPushButton::clicked, this, [this] { cmdWrite_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    hide();
    // Hiding comes first, then focus is handed back to the emulator window when the owner has set
    // focusEmulator.
    if (focusEmulator) focusEmulator();
  });
  // Function keys typed in this window reach the emulator's key table first.
  previewHotKeys(this);
}

void frmWriteBinToFloppy::centreOnOwner() { centreOn(this, parentWidget()); }

void frmWriteBinToFloppy::cmdWrite_Click() {
  tools::FloppyWrite w;
  w.path = txtPathToBinFile->text().toStdString();
  w.drive = comboDriveNumber->currentIndex();
  w.cylinder = comboCylinder->currentIndex();
  w.head = comboHead->currentIndex();
  // Item 0 is sector 1, so the boot sector (cylinder 0, head 0, sector 1) is the first item of all
  // three boxes.
  w.sector = comboSector->currentIndex() + 1;
  bool loaded = false;
  const auto confirm = [&] {
    // The question defaults to Yes; writeBinToFloppy decides whether and when to ask it.
    return prompter().ask_yes_no(
        cMT("is it ok to temporary load this file at address 0100:0000h before writing it to virtual floppy?"),
        cMT("proceed?"), DefaultAnswer::Yes);
  };
  // The assignment records the result for later; with no load_ set the load fails and loaded stays
  // false.
  const auto load = [&](const std::string& path) { return loaded = load_ && load_(path); };
  const std::string message = tools::writeBinToFloppy(services_, w, confirm, load);
  if (!message.empty()) mbox(message, message_owner(this));
  // afterWrite follows any successful load, even when the write itself reported a message.
  if (loaded && afterWrite) afterWrite();
}

}  // namespace zx
