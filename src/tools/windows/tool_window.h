// What every debugger tool window shares: DoShowMe (show without an owner, restore when
// minimised), the first opening beside the window it is opened from, key preview (every key-down goes to the emulator's function-key table first and
// then, unless the table handled it, reaches the control), and the fixed-pitch font of the
// memory views.
#pragma once

#include <QWidget>

class QLineEdit;

namespace zx {

class ToolWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ToolWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

  void DoShowMe();
  // The window it is opened from, given by the program before it is first shown: it opens
  // beside that one.
  void opensBeside(QWidget* owner);
  // The font of the memory views (a fixed-pitch font).
  static QFont memoryFont();

 protected:
  // Call at the end of the constructor: previews the keys of every child control.
  void previewKeys();
};

// Text boxes select their whole text when they get the focus.
void selectAllOnFocus(QLineEdit* box);
// Address boxes ("0700:0100"): on getting the focus, the part on the caret's side of the colon
// is selected (the segment while the caret stands at or before the colon's position counted
// from 1, else the offset); a text without a colon is selected whole.
void selectAddressPartOnFocus(QLineEdit* box);

}  // namespace zx
