#include "foundation/windows/placement.h"

#include "foundation/windows/frame_extents.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

bool frameless(const QWidget* w) { return w->windowFlags() & Qt::FramelessWindowHint; }

// The margins that the window manager has put around `w` by now (none before it has framed it):
// those it publishes where it publishes them, else Qt's report.
QMargins ownFrameMargins(const QWidget* w) {
  const FrameMarginsReader& reader = frameMarginsReader();
  if (reader) return reader(w);
  if (const std::optional<QMargins> published = publishedFrameMargins(w)) return *published;
  return qtFrameMargins(w);
}

// The margins that every frame is counted with, chosen once (see countedFrameMargins).
std::optional<QMargins>& chosenFrameMargins() {
  static std::optional<QMargins> margins;
  return margins;
}

// Windows in the order in which they were first shown.
const char* const kShownOrder = "zxShownOrder";

void recordShown(QWidget* w) {
  static qlonglong shown = 0;
  if (!w->property(kShownOrder).isValid()) w->setProperty(kShownOrder, ++shown);
}

qlonglong shownOrder(const QWidget* w) {
  const QVariant order = w->property(kShownOrder);
  return order.isValid() ? order.toLongLong() : std::numeric_limits<qlonglong>::max();
}

// The windows that the program has placed: their frames are where it put them (or where the user
// has moved them since), whether or not the window manager has framed them yet.
std::unordered_set<const QWidget*>& placedWindows() {
  static std::unordered_set<const QWidget*> placed;
  return placed;
}

void recordPlacement(const QWidget* w) {
  if (placedWindows().insert(w).second)
    QObject::connect(w, &QObject::destroyed, [w] { placedWindows().erase(w); });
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

// The margins that every frame is counted with, the same for every window from one moment to
// the next: those of the first window that the window manager framed (the first shown of the
// shown windows it has framed), chosen when the first is framed and kept. So a place computed
// from frames never depends on which windows the window manager has framed by then, nor on how
// it frames one window (without a bottom grip, say) and another. None before any is framed.
std::optional<QMargins> countedFrameMargins() {
  std::optional<QMargins>& chosen = chosenFrameMargins();
  if (chosen) return chosen;
  const QWidget* first = nullptr;
  QMargins margins;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !isPlacedWindow(w) || frameless(w)) continue;
    const QMargins m = ownFrameMargins(w);
    if (m.isNull() || (first && shownOrder(first) <= shownOrder(w))) continue;
    first = w;
    margins = m;
  }
  if (first) chosen = margins;
  return chosen;
}

// Windows shown but not yet placed by the window manager: their first move is checked.
const char* const kAwaitingPlacement = "zxAwaitingPlacement";

// Windows that the window manager has placed once: shown again, they have that place.
const char* const kPlacedByWindowManager = "zxPlacedByWindowManager";

// A window that the program has not placed and the window manager has not placed yet has no
// position of its own: giving it one would take the choice away from the window manager.
bool hasPosition(const QWidget* w) {
  return w->testAttribute(Qt::WA_Moved) || !w->property(kAwaitingPlacement).toBool() ||
         w->property(kPlacedByWindowManager).toBool();
}

// Windows placed beside their owner before they are shown: placed again once their own show
// handling has given them their final size.
const char* const kPlacedBesideBeforeShown = "zxPlacedBesideBeforeShown";

// Windows placed by an owner that the window manager had not placed yet: placed again by the
// same rule once it has.
using Placing = std::pair<QPointer<QWidget>, std::function<void()>>;
std::unordered_map<const QWidget*, std::vector<Placing>>& placingsAwaitingOwner() {
  static std::unordered_map<const QWidget*, std::vector<Placing>> placings;
  return placings;
}

void againOnceOwnerPlaced(const QWidget* owner, QWidget* window, std::function<void()> place) {
  if (hasPosition(owner)) return;
  auto& placings = placingsAwaitingOwner();
  if (placings.find(owner) == placings.end())
    QObject::connect(owner, &QObject::destroyed, [owner] { placingsAwaitingOwner().erase(owner); });
  placings[owner].emplace_back(window, std::move(place));
}

void ownerPlaced(const QWidget* owner) {
  auto it = placingsAwaitingOwner().find(owner);
  if (it == placingsAwaitingOwner().end()) return;
  const std::vector<Placing> placings = std::move(it->second);
  placingsAwaitingOwner().erase(it);
  for (const Placing& p : placings)
    if (p.first && p.first->isVisible()) p.second();
}

// The frame that a window had when the program hid it: shown again, it gets it back.
const char* const kFrameWhenHidden = "zxFrameWhenHidden";

// The parts of a window (its buttons) that a window placed beside it leaves in sight.
std::unordered_map<const QWidget*, std::vector<QPointer<QWidget>>>& keptParts() {
  static std::unordered_map<const QWidget*, std::vector<QPointer<QWidget>>> parts;
  return parts;
}

// The frames of `window`'s kept parts on the screen, where `window`'s frame stands at `frame`.
std::vector<QRect> keptRects(const QWidget* window, const QRect& frame) {
  std::vector<QRect> rects;
  const auto it = keptParts().find(window);
  if (it == keptParts().end()) return rects;
  const QPoint client = frame.topLeft() + (window->geometry().topLeft() - expectedFrame(window).topLeft());
  for (const QPointer<QWidget>& part : it->second)
    if (part) rects.push_back(QRect(client + part->mapTo(window, QPoint(0, 0)), part->size()));
  return rects;
}

// The windows that the user works in (keepUncovered).
std::vector<QPointer<QWidget>>& uncoveredWindows() {
  static std::vector<QPointer<QWidget>> windows;
  return windows;
}

// The frames of the shown windows given to keepUncovered, `window` and `other` aside.
std::vector<QRect> uncoveredFrames(const QWidget* window, const QWidget* other) {
  std::vector<QRect> frames;
  for (const QPointer<QWidget>& w : uncoveredWindows())
    if (w && w != window && w != other && w->isVisible()) frames.push_back(expectedFrame(w));
  return frames;
}

// The windows that open beside an owner the first time they are shown.
struct BesideRequest {
  QPointer<QWidget> owner;
  bool ownerGiven = false;  // else the window it is opened from
};
std::unordered_map<const QWidget*, BesideRequest>& besideRequests() {
  static std::unordered_map<const QWidget*, BesideRequest> requests;
  return requests;
}

// The window that each window opened beside was opened beside in its turn (the emulator for the
// variables list): a window opened beside one of them keeps clear of it too.
std::unordered_map<const QWidget*, QPointer<const QWidget>>& besideOwners() {
  static std::unordered_map<const QWidget*, QPointer<const QWidget>> owners;
  return owners;
}

void recordOwner(const QWidget* window, const QWidget* owner) {
  auto& owners = besideOwners();
  if (owners.find(window) == owners.end())
    QObject::connect(window, &QObject::destroyed, [window] { besideOwners().erase(window); });
  owners[window] = owner;
}

// The window that the user last worked in: the one that last took a click or a key, or became
// the active window. A menu or other popup counts as the window it pops up from. Under X11 a
// click reaches a window before the window manager's news that it is the active one may have,
// so the window a tool window is opened from is this one rather than the active window.
QPointer<QWidget>& lastUsedWindow() {
  static QPointer<QWidget> window;
  return window;
}

void noteUsed(QWidget* w) {
  w = w->window();
  while (w && w->isWindow() && w->windowType() == Qt::Popup && w->parentWidget()) w = w->parentWidget()->window();
  if (!w) return;
  switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
      lastUsedWindow() = w;
      break;
    default:
      break;
  }
}

class PlacementFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::KeyPress ||
        t == QEvent::WindowActivate) {
      if (watched->isWidgetType()) noteUsed(static_cast<QWidget*>(watched));
      return false;
    }
    if (t != QEvent::Show && t != QEvent::Resize && t != QEvent::Move && t != QEvent::Hide) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (busy_ || !isPlacedWindow(w)) return false;
    if (t == QEvent::Hide) {
      // Hidden by the program (not minimised): the frame it has now is the one it comes back to.
      if (!e->spontaneous() && hasPosition(w)) w->setProperty(kFrameWhenHidden, expectedFrame(w));
      return false;
    }
    busy_ = true;
    if (t == QEvent::Show && w->property(kFrameWhenHidden).isValid()) {
      // Shown again: where it was. The window manager would place a window that the program
      // never placed anew, wherever the windows open now leave room.
      const QRect frame = w->property(kFrameWhenHidden).toRect();
      w->setProperty(kFrameWhenHidden, QVariant());
      besideRequests().erase(w);
      w->setProperty(kPlacedBesideBeforeShown, false);
      moveFrameTo(w, frame.topLeft());
      keepOnScreen(w, nullptr);
    } else if (t == QEvent::Show) {
      recordShown(w);
      QWidget* owner = placementOwner(w);
      w->setProperty(kAwaitingPlacement, true);
      // Beside its owner the first time: placed before the window system shows it, and again
      // once its own show handling (which may resize it) has run.
      QPointer<const QWidget> beside;
      if (auto it = besideRequests().find(w); it != besideRequests().end()) {
        QWidget* o = it->second.ownerGiven ? it->second.owner.data() : owner;
        besideRequests().erase(it);
        if (o && o->isVisible()) {
          placeBeside(w, o);
          beside = o;
        }
      }
      if (w->property(kPlacedBesideBeforeShown).toBool()) {
        w->setProperty(kPlacedBesideBeforeShown, false);
        if (auto it = besideOwners().find(w); it != besideOwners().end()) beside = it->second;
      }
      // Small enough now; kept on the screen once its own show handling (which may move it) has
      // run, and checked again when the window manager has placed it. A window that waits for
      // the window manager to place it is only made small enough meanwhile.
      keepOnScreen(w, owner, false);
      QTimer::singleShot(0, w, [w, guard = QPointer<QWidget>(owner), beside, size = w->size()] {
        if (!w->isVisible()) return;
        if (beside && w->size() != size) placeBeside(w, beside);
        keepOnScreen(w, guard.data(), hasPosition(w));
      });
    } else if (w->isVisible()) {
      if (t == QEvent::Resize) {
        keepOnScreen(w, nullptr, hasPosition(w));
      } else if (e->spontaneous() && w->property(kAwaitingPlacement).toBool()) {
        // The window manager's first move. It is not acted on: while the window manager builds
        // the frame, the window is reported at the frame's first place (the screen's corner) for
        // a moment, and a move made from that report would stay.
        w->setProperty(kAwaitingPlacement, false);
        w->setProperty(kPlacedByWindowManager, true);
        busy_ = false;
        ownerPlaced(w);
      }
    }
    busy_ = false;
    return false;
  }

 private:
  bool busy_ = false;
};

// The frames that the program has given its other open windows, `window` and `other` aside. A
// window that the window manager places is not among them: where it stands depends on when the
// window manager gets to it.
std::vector<QRect> openFrames(const QWidget* window, const QWidget* other) {
  std::vector<QRect> frames;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w == window || w == other || !w->isVisible() || !isPlacedWindow(w)) continue;
    if (placedWindows().count(w)) frames.push_back(expectedFrame(w));
  }
  return frames;
}

// The frames of the shown windows that `other` was opened beside, and those that they were opened
// beside, `window` aside.
std::vector<QRect> ownerFrames(const QWidget* window, const QWidget* other) {
  std::vector<QRect> frames;
  std::vector<const QWidget*> seen{window, other};
  for (auto it = besideOwners().find(other); it != besideOwners().end() && it->second;
       it = besideOwners().find(it->second.data())) {
    const QWidget* o = it->second.data();
    if (std::find(seen.begin(), seen.end(), o) != seen.end()) break;
    seen.push_back(o);
    if (o->isVisible()) frames.push_back(expectedFrame(o));
  }
  return frames;
}

// Beside the owner on a side where it fits on the screen and covers none of `open`: at the side's
// first place, else slid along the side past the windows that stand there (below those beside
// it, right of those below or above it), else below (above) the owner moved further down (up)
// past them, else slid along the side to either end of the screen. None such: nothing.
std::optional<QRect> clearOf(const std::vector<QRect>& open, const std::array<QRect, 4>& sides, const QRect& area) {
  const auto clear = [&](const QRect& r) {
    return area.contains(r) &&
           std::none_of(open.begin(), open.end(), [&](const QRect& f) { return f.intersects(r); });
  };
  for (std::size_t side = 0; side < sides.size(); ++side) {
    const bool beside = side < 2;  // right or left: slides down; below or above: slides right
    std::vector<QRect> places{sides[side]};
    for (const QRect& f : open) {
      QRect r = sides[side];
      if (beside) r.moveTop(f.bottom() + 1); else r.moveLeft(f.right() + 1);
      places.push_back(r);
    }
    std::sort(places.begin() + 1, places.end(), [beside](const QRect& a, const QRect& b) {
      return beside ? a.top() < b.top() : a.left() < b.left();
    });
    // Below or above: then also moved further down (up) past the windows in the way, nearest first.
    if (!beside) {
      const QRect first = sides[side];
      std::vector<QRect> further;
      for (const QRect& f : open) {
        QRect r = first;
        if (side == 2) r.moveTop(f.bottom() + 1); else r.moveBottom(f.top() - 1);
        if (side == 2 ? r.top() > first.top() : r.top() < first.top()) further.push_back(r);
      }
      std::sort(further.begin(), further.end(), [&first](const QRect& a, const QRect& b) {
        return std::abs(a.top() - first.top()) < std::abs(b.top() - first.top());
      });
      places.insert(places.end(), further.begin(), further.end());
    }
    for (const QRect& r : places)
      if (clear(r)) return r;
  }
  // Last, on a side slid to either end of the screen (the top, else the bottom; the left, else
  // the right), past whatever stands between.
  for (std::size_t side = 0; side < sides.size(); ++side) {
    QRect start = sides[side], end = sides[side];
    if (side < 2) {
      start.moveTop(area.top());
      end.moveBottom(area.bottom());
    } else {
      start.moveLeft(area.left());
      end.moveRight(area.right());
    }
    for (const QRect& r : {start, end})
      if (clear(r)) return r;
  }
  return std::nullopt;
}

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
  chosenFrameMargins().reset();  // chosen again from the frames that this reader reports
  return std::exchange(frameMarginsReader(), std::move(reader));
}

QMargins expectedFrameMargins(const QWidget* window) {
  if (frameless(window)) return {};
  if (const std::optional<QMargins> m = countedFrameMargins()) return *m;
  return ownFrameMargins(window);
}

void moveFrameTo(QWidget* window, const QPoint& frameTopLeft) {
  if (!window) return;
  // Qt places a made window by the frame that it knows of: none until the window manager has
  // framed the window, when the point would be taken for the client area's and the title bar
  // would land above it. A window not made yet is made now and placed by its client area, so
  // that its frame is known as the client area and the margins it will get from the start, by
  // its owner too.
  if (!window->testAttribute(Qt::WA_WState_Created)) window->winId();
  const QPoint known = window->geometry().topLeft() - window->pos();
  const QMargins m = expectedFrameMargins(window);
  window->move(frameTopLeft + QPoint(m.left(), m.top()) - known);
  // A move to where the window stands already leaves its native window's position to the window
  // manager, which under X11 places a window mapped again anew (the ALU window shown again after
  // the emulator was closed): the position is made the program's whether or not it changed.
  if (QWindow* native = window->windowHandle()) native->setPosition(window->geometry().topLeft());
  recordPlacement(window);
}

QRect expectedFrame(const QWidget* window) {
  if (!window) return {};
  return window->geometry().marginsAdded(expectedFrameMargins(window));
}

void centreOn(QWidget* window, const QWidget* owner) {
  if (!window) return;
  const QWidget* o = owner ? owner->window() : nullptr;
  if (o == window) o = nullptr;
  const QScreen* screen = placementScreen(window, o);
  const QRect available = screen ? screen->availableGeometry() : QRect();
  const QRect area = o && o->isVisible() ? expectedFrame(o) : available;
  if (!area.isValid()) return;
  QRect frame(QPoint(), window->size().grownBy(expectedFrameMargins(window)));
  frame.moveCenter(area.center());
  moveFrameTo(window, clampFrame(frame, available).topLeft());
  if (o && o->isVisible()) againOnceOwnerPlaced(o, window, [window, o = QPointer<const QWidget>(o)] {
    if (o) centreOn(window, o);
  });
}

QWidget* placementOwner(const QWidget* window) {
  if (QWidget* parent = window->parentWidget()) return parent->window();
  QWidget* used = lastUsedWindow();
  if (used && used != window && used->isVisible()) return used;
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
  const QMargins m = expectedFrameMargins(window);
  const QRect frame = window->geometry().marginsAdded(m);
  const QRect fitted = clampFrame(frame, area);
  if (fitted == frame) return;
  const QSize inner = fitted.marginsRemoved(m).size().expandedTo(window->minimumSize());
  if (inner != window->size()) window->resize(inner);
  if (move && fitted.topLeft() != frame.topLeft()) moveFrameTo(window, fitted.topLeft());
}

namespace {

// The frame, of frame size `size`, beside the owner whose frame is `o` and client area `client` on
// `area`: the rule of placeBeside over the frames `open` (the program's other open windows),
// `owners` (those that the owner was opened beside) and `uncovered` (the windows that the user
// works in). Where it fits nowhere, it covers none of `kept` (the owner's parts that stay in
// sight) where it can.
QRect besidePlace(const QRect& area, const QRect& o, const QRect& client, const QSize& size,
                  const std::vector<QRect>& open, const std::vector<QRect>& owners,
                  const std::vector<QRect>& uncovered, const std::vector<QRect>& kept) {
  const int top = std::clamp(o.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
  const int left = std::clamp(o.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
  // Right, left, below, above: the first side where it fits, else the place where it covers least
  // of the owner's client area once kept on the screen: on a side, at the owner's edge or slid
  // along the side to either end of the screen (so that it covers a corner, not a whole strip).
  const std::array<QRect, 4> sides{{
      QRect(QPoint(o.right() + 1, top), size),
      QRect(QPoint(o.left() - size.width(), top), size),
      QRect(QPoint(left, o.bottom() + 1), size),
      QRect(QPoint(left, o.top() - size.height()), size),
  }};
  const auto covered = [&](const QRect& r) {
    const QRect c = clampFrame(r, area).intersected(client);
    return c.isEmpty() ? 0LL : static_cast<long long>(c.width()) * c.height();
  };
  const auto coversKept = [&](const QRect& r) {
    const QRect c = clampFrame(r, area);
    return std::any_of(kept.begin(), kept.end(), [&](const QRect& k) { return k.intersects(c); });
  };
  const auto fits = std::find_if(sides.begin(), sides.end(), [&](const QRect& r) { return area.contains(r); });
  std::vector<QRect> places;
  for (std::size_t side = 0; side < sides.size(); ++side) {
    QRect first = sides[side], last = sides[side];
    if (side < 2) {
      first.moveTop(area.top());
      last.moveBottom(area.bottom());
    } else {
      first.moveLeft(area.left());
      last.moveRight(area.right());
    }
    places.insert(places.end(), {sides[side], first, last});
  }
  // The least covering of the places that leave the kept parts in sight, else of all.
  const auto least = std::min_element(places.begin(), places.end(), [&](const QRect& a, const QRect& b) {
    const bool ka = coversKept(a), kb = coversKept(b);
    return ka != kb ? kb : covered(a) < covered(b);
  });
  // Clear of the program's other open windows where the screen has room, else of the windows
  // that the user works in and those that the owner was opened beside, else at least of these.
  std::vector<QRect> worked = owners;
  worked.insert(worked.end(), uncovered.begin(), uncovered.end());
  std::vector<QRect> all = open;
  all.insert(all.end(), worked.begin(), worked.end());
  std::optional<QRect> frame = clearOf(all, sides, area);
  if (!frame) frame = clearOf(worked, sides, area);
  if (!frame) frame = clearOf(owners, sides, area);
  if (!frame) frame = clampFrame(fits != sides.end() ? *fits : *least, area);
  return *frame;
}

// The frame that placeBeside gives `window` beside the shown `other` (none without a screen).
std::optional<QRect> besideFrame(QWidget* window, const QWidget* other) {
  const QScreen* screen = placementScreen(window, other);
  if (!screen) return std::nullopt;
  // A window not yet shown takes the size it will show with: its layout's minimum at least.
  if (!window->isVisible()) {
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
    window->resize(window->size().expandedTo(window->minimumSizeHint()));
  }
  const QRect o = expectedFrame(other);
  return besidePlace(screen->availableGeometry(), o, other->geometry(), window->size().grownBy(expectedFrameMargins(window)),
                     openFrames(window, other), ownerFrames(window, other), uncoveredFrames(window, other),
                     keptRects(other, o));
}

}  // namespace

void placeBeside(QWidget* window, const QWidget* other) {
  if (!window || !other || !other->isVisible()) return;
  const std::optional<QRect> frame = besideFrame(window, other);
  if (!frame) return;
  moveFrameTo(window, frame->topLeft());
  recordOwner(window, other);
  if (!window->isVisible()) window->setProperty(kPlacedBesideBeforeShown, true);
  againOnceOwnerPlaced(other, window, [window, other = QPointer<const QWidget>(other)] {
    if (other) placeBeside(window, other);
  });
}

PairPlaces placesWithCompanion(const QRect& area, const QSize& size, const QSize& companion,
                               const std::vector<QRect>& open, const std::vector<QRect>& kept) {
  // The candidates: beside each open window (right, left, below, above, kept on the screen),
  // then the screen's corners.
  std::vector<QRect> candidates;
  for (const QRect& f : open) {
    const int top = std::clamp(f.top(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    const int left = std::clamp(f.left(), area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    for (const QPoint& p : {QPoint(f.right() + 1, top), QPoint(f.left() - size.width(), top),
                            QPoint(left, f.bottom() + 1), QPoint(left, f.top() - size.height())})
      candidates.push_back(clampFrame(QRect(p, size), area));
  }
  const QRect whole(area.topLeft(), size);
  for (const QPoint& corner : {QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height()),
                               QPoint(area.left(), area.bottom() + 1 - size.height()),
                               QPoint(area.right() + 1 - size.width(), area.top()), area.topLeft()})
    candidates.push_back(clampFrame(whole.translated(corner - area.topLeft()), area));
  const auto over = [](const QRect& r, const std::vector<QRect>& frames) {
    return std::any_of(frames.begin(), frames.end(), [&](const QRect& f) { return f.intersects(r); });
  };
  // How well a candidate does (0 best): both clear of the open windows and of each other; the
  // companion clear of the window; the companion leaving the window's kept parts in sight; else.
  const auto level = [&](const QRect& w, const QRect& c, const std::vector<QRect>& parts) {
    if (!over(w, open) && !over(c, open) && !c.intersects(w)) return 0;
    if (!c.intersects(w)) return 1;
    return over(c, parts) ? 3 : 2;
  };
  PairPlaces best;
  int bestLevel = 4;
  for (const QRect& w : candidates) {
    std::vector<QRect> parts;
    for (const QRect& k : kept) parts.push_back(k.translated(w.topLeft()));
    // The client area counted as the frame: the margins change no choice between candidates.
    const QRect c = besidePlace(area, w, w, companion, open, {}, {}, parts);
    const int l = level(w, c, parts);
    if (l < bestLevel) {
      bestLevel = l;
      best = {w, c};
    }
  }
  return best;
}

void keepUncovered(QWidget* window) {
  if (!window) return;
  auto& windows = uncoveredWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), nullptr), windows.end());
  if (std::find(windows.begin(), windows.end(), window) == windows.end()) windows.emplace_back(window);
}

void keepInSight(QWidget* window, const std::vector<QWidget*>& parts) {
  if (!window) return;
  auto& all = keptParts();
  if (all.find(window) == all.end())
    QObject::connect(window, &QObject::destroyed, [window] { keptParts().erase(window); });
  all[window].assign(parts.begin(), parts.end());
}

void placeWithCompanion(QWidget* window, const QWidget* companion) {
  if (!window || !companion) return;
  const QScreen* screen = placementScreen(window, nullptr);
  if (!screen) return;
  const QSize size = window->size().grownBy(expectedFrameMargins(window));
  const std::vector<QRect> kept = keptRects(window, QRect(QPoint(0, 0), size));
  const PairPlaces places = placesWithCompanion(screen->availableGeometry(), size,
                                                companion->size().grownBy(expectedFrameMargins(companion)),
                                                openFrames(window, companion), kept);
  if (places.window.isValid()) moveFrameTo(window, places.window.topLeft());
}

void placeAtUnlessOver(QWidget* window, const QPoint& frameTopLeft, const QWidget* owner) {
  if (!window) return;
  if (owner && owner->isVisible()) {
    // What a place covers: the owner counts more than the windows that the user works in.
    const QRect o = expectedFrame(owner);
    const std::vector<QRect> uncovered = uncoveredFrames(window, owner);
    const auto covers = [&](const QRect& r) {
      const bool others = std::any_of(uncovered.begin(), uncovered.end(), [&r](const QRect& u) { return u.intersects(r); });
      return (r.intersects(o) ? 2 : 0) + (others ? 1 : 0);
    };
    const int own = covers(QRect(frameTopLeft, window->size().grownBy(expectedFrameMargins(window))));
    if (own > 0) {
      const std::optional<QRect> beside = besideFrame(window, owner);
      if (beside && !beside->intersects(o) && covers(*beside) < own) {
        placeBeside(window, owner);
        return;
      }
    }
    recordOwner(window, owner);
  }
  moveFrameTo(window, frameTopLeft);
}

void placeBesideWhenShown(QWidget* window, QWidget* owner) {
  if (!window || window->property(kShownOrder).isValid()) return;  // shown before: it keeps its place
  installWindowPlacement();  // which applies it
  auto& requests = besideRequests();
  if (requests.find(window) == requests.end())
    QObject::connect(window, &QObject::destroyed, [window] { besideRequests().erase(window); });
  requests[window] = BesideRequest{owner, owner != nullptr};
}

void openWhereItWas(QWidget* window, const QRect& frame) {
  if (!window || !frame.isValid()) return;
  besideRequests().erase(window);
  window->resize(frame.size().shrunkBy(expectedFrameMargins(window)).expandedTo(window->minimumSize()));
  moveFrameTo(window, frame.topLeft());
}

void installWindowPlacement() {
  static PlacementFilter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new PlacementFilter(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace zx
