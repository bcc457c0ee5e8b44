#include "foundation/windows/placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>
#include <utility>

namespace zx {

namespace {

QMargins qtFrameMargins(const QWidget* w) {
  const QRect frame = w->frameGeometry(), inner = w->geometry();
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                  frame.bottom() - inner.bottom());
}

FrameMarginsReader& frameMarginsReader() {
  static FrameMarginsReader reader;
  return reader;
}

QMargins frameMargins(const QWidget* w) {
  const FrameMarginsReader& reader = frameMarginsReader();
  return reader ? reader(w) : qtFrameMargins(w);
}

bool isPlacedWindow(const QWidget* w) {
  if (!w->isWindow()) return false;
  switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
      return !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    default:
      return false;
  }
}

// Windows shown but not yet placed by the window manager: their first move is checked.
const char* const kAwaitingPlacement = "zxAwaitingPlacement";

class PlacementFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t != QEvent::Show && t != QEvent::Resize && t != QEvent::Move) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (busy_ || !isPlacedWindow(w)) return false;
    busy_ = true;
    if (t == QEvent::Show) {
      // Small enough now; placed once its own show handling (which may move it) has run, and
      // checked again when the window manager has placed it.
      QWidget* owner = placementOwner(w);
      keepOnScreen(w, owner, false);
      w->setProperty(kAwaitingPlacement, true);
      QTimer::singleShot(0, w, [w, guard = QPointer<QWidget>(owner)] {
        if (w->isVisible()) keepOnScreen(w, guard.data());
      });
    } else if (w->isVisible()) {
      if (t == QEvent::Resize) {
        keepOnScreen(w, nullptr);
      } else if (w->property(kAwaitingPlacement).toBool()) {
        w->setProperty(kAwaitingPlacement, false);
        keepOnScreen(w, nullptr);
      }
    }
    busy_ = false;
    return false;
  }

 private:
  bool busy_ = false;
};

}  // namespace

QRect clampFrame(const QRect& frame, const QRect& area) {
  if (!area.isValid()) return frame;
  QRect r = frame;
  r.setWidth(std::min(r.width(), area.width()));
  r.setHeight(std::min(r.height(), area.height()));
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}

FrameMarginsReader setFrameMarginsReader(FrameMarginsReader reader) {
  return std::exchange(frameMarginsReader(), std::move(reader));
}

QMargins expectedFrameMargins(const QWidget* window, const QWidget* like) {
  QMargins m = frameMargins(window);
  if (!m.isNull() || (window->windowFlags() & Qt::FramelessWindowHint)) return m;
  // Not framed yet: its frame will be like that of the window given, else like any other's.
  if (like && like->window() != window && like->isVisible()) m = frameMargins(like->window());
  if (!m.isNull()) return m;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w == window || !w->isVisible() || !isPlacedWindow(w) || (w->windowFlags() & Qt::FramelessWindowHint)) continue;
    m = frameMargins(w);
    if (!m.isNull()) return m;
  }
  return m;
}

void moveFrameTo(QWidget* window, const QPoint& frameTopLeft, const QWidget* like) {
  if (!window) return;
  // A window without a native window yet: Qt places its frame at the point once it has one.
  if (!window->testAttribute(Qt::WA_WState_Created)) {
    window->move(frameTopLeft);
    return;
  }
  // Qt places a made window by the frame that it knows of: none until the window manager has
  // framed the window, when the point would be taken for the client area's and the title bar
  // would land above it.
  const QPoint known = window->geometry().topLeft() - window->pos();
  const QMargins m = expectedFrameMargins(window, like);
  window->move(frameTopLeft + QPoint(m.left(), m.top()) - known);
}

void centreFrameOn(QWidget* window, const QRect& area, const QWidget* like) {
  if (!window || !area.isValid()) return;
  QRect frame(QPoint(), window->size().grownBy(expectedFrameMargins(window, like)));
  frame.moveCenter(area.center());
  if (const QScreen* screen = placementScreen(window, like)) frame = clampFrame(frame, screen->availableGeometry());
  moveFrameTo(window, frame.topLeft(), like);
}

QWidget* placementOwner(const QWidget* window) {
  if (QWidget* parent = window->parentWidget()) return parent->window();
  QWidget* active = QApplication::activeWindow();
  return active && active != window ? active : nullptr;
}

QScreen* placementScreen(const QWidget* window, const QWidget* owner) {
  if (owner && owner->screen()) return owner->screen();
  if (window->screen()) return window->screen();
  return QGuiApplication::primaryScreen();
}

void keepOnScreen(QWidget* window, const QWidget* owner, bool move) {
  if (!window || !isPlacedWindow(window)) return;
  const QScreen* screen = placementScreen(window, owner);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QWidget* like = owner ? owner : placementOwner(window);
  const QMargins m = expectedFrameMargins(window, like);
  const QRect frame = window->geometry().marginsAdded(m);
  const QRect fitted = clampFrame(frame, area);
  if (fitted == frame) return;
  const QSize inner = fitted.marginsRemoved(m).size().expandedTo(window->minimumSize());
  if (inner != window->size()) window->resize(inner);
  if (move && fitted.topLeft() != frame.topLeft()) moveFrameTo(window, fitted.topLeft(), like);
}

void placeBeside(QWidget* window, const QWidget* other) {
  if (!window || !other || !other->isVisible()) return;
  const QScreen* screen = placementScreen(window, other);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // A window not yet shown takes the size it will show with: its layout's minimum at least.
  if (!window->isVisible()) {
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    window->resize(window->size().expandedTo(window->minimumSizeHint()));
  }
  const QMargins m = expectedFrameMargins(window, other);
  const QRect o = other->geometry().marginsAdded(frameMargins(other));
  const QSize size = window->size().grownBy(m);
  const int top = std::clamp(o.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
  const int left = std::clamp(o.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
  // Right, left, below, above; each with the room there is on that side.
  const std::array<std::pair<QRect, int>, 4> sides{{
      {QRect(QPoint(o.right() + 1, top), size), area.right() - o.right()},
      {QRect(QPoint(o.left() - size.width(), top), size), o.left() - area.left()},
      {QRect(QPoint(left, o.bottom() + 1), size), area.bottom() - o.bottom()},
      {QRect(QPoint(left, o.top() - size.height()), size), o.top() - area.top()},
  }};
  const auto fits = std::find_if(sides.begin(), sides.end(), [&](const auto& s) { return area.contains(s.first); });
  const auto roomiest = std::max_element(sides.begin(), sides.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
  const QRect frame = clampFrame(fits != sides.end() ? fits->first : roomiest->first, area);
  moveFrameTo(window, frame.topLeft(), other);
}

void installWindowPlacement() {
  static PlacementFilter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new PlacementFilter(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace zx
