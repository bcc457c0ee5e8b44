// The window "DTA settings" (frmDOS_FILE): a folder list and a file list over the virtual
// drives, from which get_NEXT_FILE_TO_DTA steps to the next file and writes its find record at
// the DTA. Nothing in the emulator opens it; it is kept for the find functions.
#pragma once

#include <QWidget>
#include <filesystem>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zx {

struct Services;

class frmDOS_FILE : public QWidget {
  Q_OBJECT
 public:
  explicit frmDOS_FILE(Services& s, QWidget* parent = nullptr);

  // Shows the folder `folder` (inside the virtual drives or the output folder; anything else
  // is refused) in Dir1 and its files in File1.
  bool setFolder(const std::filesystem::path& folder);
  const std::filesystem::path& folder() const { return folder_; }

  // Selects the next entry of File1 (the first after the last) and writes its find record at
  // the DTA. False when File1 is empty.
  bool get_NEXT_FILE_TO_DTA();

  // "update info": the DTA address and the selected file in txtInfo.
  void cmdGetInfo_Click();

  QListWidget* Dir1 = nullptr;
  QListWidget* File1 = nullptr;
  QLineEdit* txtInfo = nullptr;
  QPushButton* cmdGetInfo = nullptr;
  QPushButton* cmdHide = nullptr;
  QLabel* lblNote = nullptr;

 private:
  void fill();
  Services& s_;
  std::filesystem::path folder_;
};

}  // namespace zx
