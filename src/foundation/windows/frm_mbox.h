#pragma once
// The message window "message" and the mbox sink that feeds it.
//
// frm_mBox collects messages, one per line, until the user acknowledges them
// with OK, Enter or Esc: the text is emptied, the window hides, and the owner
// of the last message comes back to the front (the emulator window when the
// collected text starts with "break point encountered at:"). F4 reloads the
// program in the emulator (through the hot-key hook) and returns there.
//
// Start-up creates one MessageWindowSink after the QApplication, registers the
// well-known windows and the emulator hooks, and keeps it alive until the
// windows close:
//
//   zx::MessageWindowSink messages;          // installs itself as the mbox sink
//   messages.set_known_window(zx::MessageOwner::Kind::None, &editor);
//   messages.set_known_window(zx::MessageOwner::Kind::Emulator, &emulator);
//   messages.set_hot_key_hook([&](int key, int shift) { emulator.process_HotKey(key, shift); });
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "foundation/messages.h"

class QPlainTextEdit;
class QPushButton;
class QWindow;

namespace zx {

class frm_mBox : public QWidget {
  Q_OBJECT
 public:
  explicit frm_mBox(QWidget* parent = nullptr);

  // mbox: appends `text` and a line end, then shows the window modeless with
  // `owner` remembered for the OK action (nullptr: none). The owner's window is shown
  // first when it is not, so that the window system keeps the message above it.
  void append_message(const QString& text, QWidget* owner);
  // `owner` (nullptr: none) is remembered for the OK action, and its window (shown first when it
  // is not) becomes the one the window system keeps this window above.
  void take_owner(QWidget* owner);

  // OK, Enter and Esc.
  void ok();
  // F4: empty and hide, reload in the emulator, show the emulator; a message
  // of the reload itself stays and is shown.
  void reload_in_emulator();
  // What the emulator window does before a load and when it is closed.
  void clear_and_hide();

  QWidget* mbox_owner_form() const { return owner_; }

  // Shows the emulator window (frmEmulation.DoShowMe).
  std::function<void()> show_emulator;
  // frmEmulation.process_HotKey(key code, shift state); the result is unused.
  std::function<void(int, int)> hot_key;

  QPlainTextEdit* txtMessage = nullptr;
  QPushButton* cmdOK = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool handle_key(QKeyEvent* event);
  void place_controls();

  QPointer<QWidget> owner_;
  bool placed_ = false;
};

// The mbox sink of the windows layer: creates frm_mBox on the first message
// and appends every message to it. Installs itself on construction and puts
// the previous sink back on destruction.
class MessageWindowSink : public MessageSink {
 public:
  MessageWindowSink();
  ~MessageWindowSink() override;
  MessageWindowSink(const MessageWindowSink&) = delete;
  MessageWindowSink& operator=(const MessageWindowSink&) = delete;

  void message(std::string_view text, const MessageOwner& owner) override;
  // mbox_clear: empties and hides the window when it exists.
  void clear() override;

  // The window that stands for a well-known owner (None: the editor window).
  void set_known_window(MessageOwner::Kind kind, QWidget* window);
  void set_hot_key_hook(std::function<void(int, int)> hook);
  // A message shown before its owner's window was known (said while the machine was made, before
  // any window) is owned by `owner` and brought in front of it, so that a window shown after it
  // does not hide it.
  void own_unowned(QWidget* owner);

  // The message window, created when needed.
  frm_mBox& window();
  // The window if it exists, else nullptr.
  frm_mBox* existing_window() const { return window_.get(); }

 private:
  QWidget* resolve(const MessageOwner& owner) const;

  std::unique_ptr<frm_mBox> window_;
  QPointer<QWidget> editor_, emulator_, status_;
  std::function<void(int, int)> hot_key_;
  MessageSink* previous_ = nullptr;
};

// The owner value for a window: mbox(text, message_owner(this)).
inline MessageOwner message_owner(QWidget* window) { return MessageOwner::of(static_cast<const void*>(window)); }

// A shown window that `window` owns (a message that speaks for it), the one with the keyboard
// first; nullptr when there is none. A window that a running program brings forward leaves the
// keyboard with such a message, which gives it back to its owner when acknowledged.
QWindow* shownOwnedWindow(const QWidget* window);

// Brings a window to the front and restores it when minimised (DoShowMe).
void show_and_restore(QWidget* window);

}  // namespace zx
