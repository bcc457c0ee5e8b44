// frmScreen: the emulated PC's screen window ("emulator screen").
//
// It paints the picture that the core Display draws (scaled in the graphics modes when the
// window is at least the mode's size), turns key presses on the picture into keys for the
// keyboard, shows the key buffer under the picture, blinks the cursor while an input waits,
// feeds mouse events to the mouse services and offers "clear screen" and "change font". Closing
// it by its close box only hides it.
#pragma once

#include <QWidget>
#include <functional>

#include "display/display.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zx {

class frmScreen;

// picSCREEN: paints the Display's image and takes the keyboard.
class ScreenPicture : public QWidget {
  Q_OBJECT
 public:
  ScreenPicture(Display& d, frmScreen* owner);
  // Picture units (host pixels in text modes, emulated pixels in graphics modes) of a point.
  QPointF toPictureUnits(QPointF p) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key of the emulated PC

 private:
  Display& d_;
  frmScreen* owner_;
};

class frmScreen : public QWidget, public DisplayView {
  Q_OBJECT
 public:
  explicit frmScreen(Display& d, QWidget* parent = nullptr);
  ~frmScreen() override;

  Display& display() { return d_; }

  ScreenPicture* picSCREEN;
  QLineEdit* txtCommandPrompt;
  QPushButton* cmdClearScreen;
  QPushButton* cmdChangeFont;
  QLabel* lblKeyboardBuffer;
  QLabel* lblKeyboardBufferASCII;
  QLabel* lblHardwareIntsDisabled;
  QTimer* timerInput;
  QTimer* timer_Flash_HID;

  // Called when the user closes the window by its close box, before it hides: the emulator
  // turns off a run and stops a pending input.
  std::function<void()> onUserClose;
  // Called after "change font" redrew the screen (the code chart redraws in the new font).
  std::function<void()> onFontChanged;
  // The program is ending: a close unloads the window instead of hiding it.
  void allowUnload() { allowUnload_ = true; }

  void cmdClearScreen_Click();
  void cmdChangeFont_Click();
  void handleKey(QKeyEvent* e);
  bool capsLockGuess() const { return capsLock_; }
  // The host font in use for text modes (empty: the 8 x 16 bitmap font).
  QString hostFontFamily() const { return hostFontUsed_ ? hostFont_.family() : QString(); }
  const QFont& hostFont() const { return hostFont_; }

  // ---- DisplayView --------------------------------------------------------------------------
  void pictureChanged() override;
  void resizePicture(int w, int h) override;
  void captionChanged(const std::string& caption) override;
  void DoShowMe() override;
  void changeFontEnabled(bool enabled) override;
  void inputTimerChanged(bool running) override;
  void show_uKB_BUFFER() override;
  bool runCommandBox(const std::string& text) override;

  static constexpr int kPicHeightMargin = 44;  // controls row under the picture
  static constexpr int kControlsRowOffset = 38;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Display& d_;
  bool allowUnload_ = false;
  bool capsLock_ = false;
  bool hostFontUsed_ = false;
  QFont hostFont_;
  void layoutControls();
  void fitKeyCodes();
  void txtCommandPrompt_Enter();
};

}  // namespace zx
