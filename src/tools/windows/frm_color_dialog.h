// "select color": one of the 16 text-attribute colours (a modal dialog; nothing in the program
// opens it yet). The caller may set lColor, runs exec() and reads lColor: the chosen colour as
// colour value of display/palette.h (00BBGGRRh, or the system code of the window background or
// text colour for attributes 0 and 7), or -1 after Cancel or the close box.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QLabel;
class QPushButton;

namespace zx {

class frm16Color_DIALOG : public QDialog {
  Q_OBJECT
 public:
  explicit frm16Color_DIALOG(QWidget* parent = nullptr);

  int32_t lColor = 0;
  std::array<QLabel*, 16> lblCOLOR{};
  QLabel* lblSelectedColor = nullptr;
  QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

  // A click on label i.
  void choose(int i);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void paintSelected(int32_t colour);
  int32_t selected_ = 0;
};

}  // namespace zx
