#include "foundation/windows/frm_mbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QWindow>

#include "foundation/lang.h"
#include "foundation/tokenizer.h"
#include "foundation/windows/frame_extents.h"
#include "foundation/windows/placement.h"
#include "foundation/windows/show_window.h"
#include "foundation/windows/text_codec.h"

namespace zx {

namespace {

// 15 twips = 1 pixel.
constexpr int px(int twips) { return (twips + 7) / 15; }

constexpr int kKeyF4 = 115;

bool ownedBy(const QWindow* w, const QWindow* owner) {
  for (const QWindow* p = w->transientParent(); p; p = p->transientParent())
    if (p == owner) return true;
  return false;
}

}  // namespace

QWindow* shownOwnedWindow(const QWidget* window) {
  const QWindow* owner = window ? window->windowHandle() : nullptr;
  if (!owner) return nullptr;
  QWindow* focus = QGuiApplication::focusWindow();
  if (focus && focus->isVisible() && ownedBy(focus, owner)) return focus;
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && ownedBy(w, owner)) return w;
  return nullptr;
}

void show_and_restore(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->showNormal();
  sizeBeforeMade(window);
  window->show();
  window->raise();
  window->activateWindow();
}

frm_mBox::frm_mBox(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frm_mBox");
  setWindowTitle(QStringLiteral("message"));
  // A dialog-type window: the window system keeps such a window above the window that owns it
  // (X11 window managers read the owner only for dialog types), so a message is never hidden
  // under the window it speaks for.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);

  txtMessage = new QPlainTextEdit(this);
  txtMessage->setObjectName("txtMessage");
  // A long message wraps within the box (inside a word that is longer than the box is wide, as a
  // path may be), so it is read whole however narrow the window is kept to fit the screen.
  txtMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  txtMessage->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont text_font(QStringLiteral("Arial"));
  text_font.setPointSizeF(9);
  txtMessage->setFont(text_font);
  txtMessage->setGeometry(px(45), px(15), px(4965), px(1800));

  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName("cmdOK");
  cmdOK->setDefault(true);
  QFont button_font(QStringLiteral("MS Sans Serif"));
  button_font.setPointSizeF(8.25);
  button_font.setBold(true);
  cmdOK->setFont(button_font);
  cmdOK->setGeometry(px(1995), px(1890), px(1320), px(465));
  connect(cmdOK, &QPushButton::clicked, this, &frm_mBox::ok);

  // Key preview: the window sees every key before the focused control.
  txtMessage->installEventFilter(this);
  cmdOK->installEventFilter(this);

  resize(px(5115), px(2460));

  // Load
  if (Load_from_Lang_File(this)) return;
  keep_WinState_size(this, 5235.0f, 2865.0f);
}

void frm_mBox::append_message(const QString& text, QWidget* owner) {
  QTextCursor cursor = txtMessage->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text + QLatin1Char('\n'));
  txtMessage->setTextCursor(cursor);
  txtMessage->ensureCursorVisible();

  take_owner(owner);
  if (!placed_) {
    // Centred on its owner (or the screen) when first shown.
    centreOn(this, owner);
    placed_ = true;
  }
  show();
  raise();
}

void frm_mBox::take_owner(QWidget* owner) {
  owner_ = owner;
  // Owned by the owner's window: the window system keeps it above that window. (Only the
  // window system's ownership: the sink keeps the object itself.) The window system takes a
  // window as another's only while that other is shown: the owner is shown first (a message of a
  // running program may come before its window, the screen window, was ever open). A shown window
  // with a new owner (the end of a program said below a message about its screen) is told its
  // owner in place: hidden and shown again, it could be left unmapped by a window manager still
  // framing it.
  if (owner) {
    QWidget* top = owner->window();
    if (!top->isVisible()) {
      sizeBeforeMade(top);
      top->show();
    }
    top->winId();
    winId();
    QWindow* handle = windowHandle();
    if (handle && top->windowHandle() && handle->transientParent() != top->windowHandle()) {
      handle->setTransientParent(top->windowHandle());
      if (isVisible()) publishOwner(this);
    }
  }
}

void frm_mBox::ok() {
  const std::string taken = to_cp1252(txtMessage->toPlainText());
  txtMessage->clear();
  hide();
  if (starts_with(taken, cMT("break point encountered at:"))) {
    if (show_emulator) show_emulator();
  } else if (owner_) {
    show_and_restore(owner_);
  }
}

void frm_mBox::reload_in_emulator() {
  // The collected messages go first: a message of the reload itself (a load
  // that failed) is then kept and shown above the emulator window instead of
  // being emptied away with the old ones.
  txtMessage->clear();
  hide();
  if (hot_key) hot_key(kKeyF4, 0);
  if (show_emulator) show_emulator();
  if (!txtMessage->toPlainText().isEmpty()) {
    show();
    raise();
  }
}

void frm_mBox::clear_and_hide() {
  txtMessage->clear();
  hide();
}

bool frm_mBox::handle_key(QKeyEvent* key) {
  if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    ok();
    return true;
  }
  if (key->key() == Qt::Key_F4) {
    reload_in_emulator();
    return true;
  }
  return false;
}

bool frm_mBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && handle_key(static_cast<QKeyEvent*>(event))) return true;
  return QWidget::eventFilter(watched, event);
}

void frm_mBox::keyPressEvent(QKeyEvent* event) {
  if (!handle_key(event)) QWidget::keyPressEvent(event);
}

void frm_mBox::place_controls() {
  const int w = width(), h = height();
  // The button is always placed (a position may be negative); a size that is
  // not positive ends the placing, so what was set before it stays.
  const int ok_top = h - cmdOK->height() - px(20);
  cmdOK->move(w / 2 - cmdOK->width() / 2, ok_top);
  const int text_w = w - 2 * txtMessage->x();
  if (text_w <= 0) return;
  txtMessage->resize(text_w, txtMessage->height());
  const int text_h = ok_top - px(90);
  if (text_h <= 0) return;
  txtMessage->resize(text_w, text_h);
}

void frm_mBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_controls();
}

void frm_mBox::closeEvent(QCloseEvent* event) {
  // Unload: the collected text is discarded and no other window comes
  // forward; the next message starts an empty window.
  keep_WinState(this);
  txtMessage->clear();
  // Like a window loaded afresh, the next message shows it at its first size,
  // centred on that message's owner.
  resize(px(5115), px(2460));
  placed_ = false;
  event->accept();
}

bool frm_mBox::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate)
    txtMessage->setLayoutDirection(bRIGHT_TO_LEFT ? Qt::RightToLeft : Qt::LeftToRight);
  return QWidget::event(event);
}

// ---------------------------------------------------------------------------

MessageWindowSink::MessageWindowSink() { previous_ = set_message_sink(this); }

MessageWindowSink::~MessageWindowSink() { set_message_sink(previous_); }

void MessageWindowSink::message(std::string_view text, const MessageOwner& owner) {
  window().append_message(from_cp1252(text), resolve(owner));
}

void MessageWindowSink::own_unowned(QWidget* owner) {
  if (!window_ || !window_->isVisible() || window_->mbox_owner_form() || !owner) return;
  window_->take_owner(owner);
  window_->raise();
  window_->activateWindow();
}

void MessageWindowSink::clear() {
  if (window_) window_->clear_and_hide();
}

void MessageWindowSink::set_known_window(MessageOwner::Kind kind, QWidget* w) {
  switch (kind) {
    case MessageOwner::Kind::None: editor_ = w; break;
    case MessageOwner::Kind::Emulator: emulator_ = w; break;
    case MessageOwner::Kind::Status: status_ = w; break;
    case MessageOwner::Kind::Window: break;
  }
}

void MessageWindowSink::set_hot_key_hook(std::function<void(int, int)> hook) {
  hot_key_ = std::move(hook);
  if (window_) window_->hot_key = hot_key_;
}

frm_mBox& MessageWindowSink::window() {
  if (!window_) {
    window_ = std::make_unique<frm_mBox>();
    window_->show_emulator = [this] { show_and_restore(emulator_); };
    window_->hot_key = hot_key_;
  }
  return *window_;
}

QWidget* MessageWindowSink::resolve(const MessageOwner& owner) const {
  switch (owner.kind) {
    case MessageOwner::Kind::None: return editor_;
    case MessageOwner::Kind::Emulator: return emulator_;
    case MessageOwner::Kind::Status: return status_;
    case MessageOwner::Kind::Window:
      return static_cast<QWidget*>(const_cast<void*>(owner.window));
  }
  return nullptr;
}

}  // namespace zx
