#include "foundation/windows/placement.h"

#include "foundation/windows/frame_extents.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zx {

namespace {

QMargins qtFrameMargins(const QWidget* w) {
  const QRect frame = w->frameGeometry(), inner = w->geometry();
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                  frame.bottom() - inner.bottom());
}

bool frameless(const QWidget* w) { return w->windowFlags() & Qt::FramelessWindowHint; }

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

// A placing to be done again once a window that the window manager had not placed yet is placed.
using Placing = std::pair<QPointer<QWidget>, std::function<void()>>;

// Everything that the placement remembers, in one object: what it knows of each window, what
// stays in sight, the frame margins that every frame is counted with, and the window that the
// user last worked in.
class Placement {
 public:
  struct Window {
    qlonglong shownOrder = 0;            // in the order first shown; 0: never shown
    bool placedByProgram = false;        // its frame is where the program put it (or the user moved it)
    QPoint clientPlace;                  // where the program last put its client area
    bool awaitingPlacement = false;      // shown, the window manager's placing not over yet
    bool placedByWindowManager = false;  // shown again, it has that place
    std::optional<QRect> frameWhenHidden;  // hidden by the program: shown again, it comes back there
    QMargins marginsWhenHidden;            // the frame that the window manager had given it then
    bool placedBesideBeforeShown = false;  // placed again once its own show handling has run
    bool besideRequested = false;          // opens beside an owner the first time it is shown
    QPointer<QWidget> besideRequestOwner;  // that owner (null: the window it is opened from)
    bool besideRequestOwnerGiven = false;
    QPointer<const QWidget> openedBeside;  // the window it was placed beside (or opened from)
    std::vector<Placing> awaitingThis;     // placings of other windows to do again once it is placed
  };

  // The record of `w`, made on first use and dropped when `w` goes.
  Window& of(const QWidget* w) {
    auto it = windows_.find(w);
    if (it != windows_.end()) return it->second;
    QObject::connect(w, &QObject::destroyed, [this, w] { windows_.erase(w); });
    return windows_[w];
  }
  const Window* find(const QWidget* w) const {
    const auto it = windows_.find(w);
    return it == windows_.end() ? nullptr : &it->second;
  }

  FrameMarginsReader marginsReader;        // Qt's report (or the published frame) when empty
  std::optional<QMargins> countedMargins;  // see countedFrameMargins
  std::vector<std::pair<QPointer<QWidget>, Kept>> kept;
  QPointer<QWidget> lastUsed;
  qlonglong shown = 0;
  QObject* filter = nullptr;

 private:
  std::unordered_map<const QWidget*, Window> windows_;
};

Placement& placement() {
  static Placement p;
  return p;
}

// The margins that the window manager has put around `w` by now (none before it has framed it):
// those it publishes where it publishes them, else Qt's report.
QMargins ownFrameMargins(const QWidget* w) {
  const FrameMarginsReader& reader = placement().marginsReader;
  if (reader) return reader(w);
  if (const std::optional<QMargins> published = publishedFrameMargins(w)) return *published;
  return qtFrameMargins(w);
}

qlonglong shownOrder(const QWidget* w) {
  const Placement::Window* r = placement().find(w);
  return r && r->shownOrder ? r->shownOrder : std::numeric_limits<qlonglong>::max();
}

// The margins that every frame is counted with, the same for every window from one moment to
// the next: those of the first window that the window manager framed (the first shown of the
// shown windows it has framed), chosen when the first is framed and kept. So a place computed
// from frames never depends on which windows the window manager has framed by then, nor on how
// it frames one window (without a bottom grip, say) and another. None before any is framed.
std::optional<QMargins> countedFrameMargins() {
  std::optional<QMargins>& chosen = placement().countedMargins;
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

// A window that the program has not placed and the window manager has not placed yet has no
// position of its own: giving it one would take the choice away from the window manager.
bool hasPosition(const QWidget* w) {
  const Placement::Window* r = placement().find(w);
  return w->testAttribute(Qt::WA_Moved) || !r || !r->awaitingPlacement || r->placedByWindowManager;
}

void againOnceOwnerPlaced(const QWidget* owner, QWidget* window, std::function<void()> place) {
  if (hasPosition(owner)) return;
  placement().of(owner).awaitingThis.emplace_back(window, std::move(place));
}

void ownerPlaced(const QWidget* owner) {
  Placement::Window& r = placement().of(owner);
  const std::vector<Placing> placings = std::move(r.awaitingThis);
  r.awaitingThis.clear();
  for (const Placing& p : placings)
    if (p.first && p.first->isVisible()) p.second();
}

// Where `part` of a shown window stands on the screen, its window's frame at the program's place.
QRect partRect(const QWidget* part) {
  const QWidget* w = part->window();
  if (part == w) return expectedFrame(w);
  return QRect(w->geometry().topLeft() + part->mapTo(w, QPoint(0, 0)), part->size());
}

// What stays in sight, by kind: the parts of the shown windows other than `window`.
std::array<std::vector<QRect>, kKeptKinds> keptRects(const QWidget* window) {
  std::array<std::vector<QRect>, kKeptKinds> rects;
  for (const auto& [part, what] : placement().kept) {
    if (!part || part->window() == window || !part->window()->isVisible() || !part->isVisibleTo(part->window()))
      continue;
    rects[static_cast<std::size_t>(what)].push_back(partRect(part));
  }
  return rects;
}

// `window`'s own parts of kind `what`, from its frame's top-left corner.
std::vector<QRect> ownParts(const QWidget* window, Kept what) {
  std::vector<QRect> rects;
  const QPoint client = window->geometry().topLeft() - expectedFrame(window).topLeft();
  for (const auto& [part, kind] : placement().kept)
    if (part && kind == what && part->window() == window && part != window)
      rects.push_back(QRect(client + part->mapTo(window, QPoint(0, 0)), part->size()));
  return rects;
}

void recordOpenedBeside(const QWidget* window, const QWidget* owner) { placement().of(window).openedBeside = owner; }

// The window that the user last worked in: the one that last took a click or a key, or became
// the active window. A menu or other popup counts as the window it pops up from. Under X11 a
// click reaches a window before the window manager's news that it is the active one may have,
// so the window a tool window is opened from is this one rather than the active window.
void noteUsed(QWidget* w) {
  w = w->window();
  while (w && w->isWindow() && w->windowType() == Qt::Popup && w->parentWidget()) w = w->parentWidget()->window();
  if (!w) return;
  switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
      placement().lastUsed = w;
      break;
    default:
      break;
  }
}

// The window manager has placed `w`: from now on the window is where the window manager or the
// user puts it, and the program's own placing of it is over. The placings of other windows that
// waited for it are done now, once.
void placingOver(QWidget* w, Placement::Window& r) {
  r.awaitingPlacement = false;
  r.placedByWindowManager = true;
  ownerPlaced(w);
}

// Whether the window system places a window before it first shows it on the screen: an X11
// window manager frames and places a window before it maps it, so the window's first exposure
// says that its placing is over (a window placed where the program asked gets no move report at
// all). Elsewhere the window system's first move report is all there is.
bool placedBeforeExposed() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The top-level widget whose native window is `native`; null when none is.
QWidget* widgetOf(const QWindow* native) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == native) return w;
  return nullptr;
}

class PlacementFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == QEvent::Expose && watched->isWindowType()) {
      const auto* native = static_cast<const QWindow*>(watched);
      if (!native->isExposed() || !placedBeforeExposed()) return false;
      // Whatever moves it from now on is the user's (or the window manager's) and stays, also
      // where it is shown maximised or minimised first.
      QWidget* w = widgetOf(native);
      if (!w || busy_ || !placement().find(w) || !placement().find(w)->awaitingPlacement) return false;
      placingOver(w, placement().of(w));
      return false;
    }
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick || t == QEvent::KeyPress ||
        t == QEvent::WindowActivate) {
      if (watched->isWidgetType()) noteUsed(static_cast<QWidget*>(watched));
      return false;
    }
    if (t != QEvent::Show && t != QEvent::Resize && t != QEvent::Move && t != QEvent::Hide) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (busy_ || !isPlacedWindow(w)) return false;
    Placement::Window& r = placement().of(w);
    if (t == QEvent::Hide) {
      // Hidden by the program (not minimised): the frame it has now is the one it comes back to.
      if (!e->spontaneous() && hasPosition(w)) {
        r.frameWhenHidden = expectedFrame(w);
        r.marginsWhenHidden = frameless(w) ? QMargins() : ownFrameMargins(w);
      }
      return false;
    }
    busy_ = true;
    if (t == QEvent::Show && r.frameWhenHidden) {
      // Shown again: where it was. The window manager would place a window that the program
      // never placed anew, wherever the windows open now leave room.
      const QRect frame = *r.frameWhenHidden;
      r.frameWhenHidden.reset();
      r.besideRequested = false;
      r.placedBesideBeforeShown = false;
      moveFrameTo(w, frame.topLeft());
      // Kept on the screen where the screen has changed: checked with the frame that the window
      // had (the window manager frames a window mapped again only some time later, and its frame
      // may differ from the counted one: a window of a fixed size has no grip at its bottom).
      const QScreen* screen = placementScreen(w, nullptr);
      const QRect had = w->geometry().marginsAdded(r.marginsWhenHidden.isNull() ? expectedFrameMargins(w)
                                                                                : r.marginsWhenHidden);
      if (!screen || !screen->availableGeometry().contains(had)) keepOnScreen(w, nullptr);
    } else if (t == QEvent::Show) {
      if (!r.shownOrder) r.shownOrder = ++placement().shown;
      QWidget* owner = placementOwner(w);
      r.awaitingPlacement = true;
      // Beside its owner the first time: placed before the window system shows it, and again
      // once its own show handling (which may resize it) has run.
      QPointer<const QWidget> beside;
      if (r.besideRequested) {
        // The owner given, where it is shown; else the window it is opened from (a tool window
        // opened from the editor while the emulator is closed).
        QWidget* given = r.besideRequestOwnerGiven ? r.besideRequestOwner.data() : nullptr;
        QWidget* o = given && given->isVisible() ? given : owner;
        r.besideRequested = false;
        if (o && o->isVisible()) {
          placeBeside(w, o);
          beside = o;
        }
      }
      Placement::Window& again = placement().of(w);  // placeBeside may have added records
      if (again.placedBesideBeforeShown) {
        again.placedBesideBeforeShown = false;
        beside = again.openedBeside;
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
      } else if (e->spontaneous() && r.awaitingPlacement) {
        // The window manager's first move, while it places the window (before the window is
        // first exposed, under X11). It is not acted on: while the window manager builds the
        // frame, the window is reported at the frame's first place (the screen's corner) for a
        // moment, and a move made from that report would stay.
        // Qt takes that report for the window's place all the same, and a resize or a new size
        // limit made before the window manager's next report (a window that re-fits itself as it
        // opens, the flag analyser while the program runs) would send the window there: a window
        // that the program placed has the program's place again, where the window manager puts
        // it anyway.
        if (r.placedByProgram && w->geometry().topLeft() != r.clientPlace)
          if (QWindow* native = w->windowHandle()) native->setPosition(r.clientPlace);
        busy_ = false;
        placingOver(w, r);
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
    const Placement::Window* r = placement().find(w);
    if (r && r->placedByProgram) frames.push_back(expectedFrame(w));
  }
  return frames;
}

// The frames of the shown windows that `other` was opened beside, and those that they were opened
// beside, `window` aside. A hidden one is passed over: its frame is free room.
std::vector<QRect> ownerFrames(const QWidget* window, const QWidget* other) {
  std::vector<QRect> frames;
  std::vector<const QWidget*> seen{window, other};
  for (const Placement::Window* r = placement().find(other); r && r->openedBeside;
       r = placement().find(r->openedBeside.data())) {
    const QWidget* o = r->openedBeside.data();
    if (std::find(seen.begin(), seen.end(), o) != seen.end()) break;
    seen.push_back(o);
    if (o->isVisible()) frames.push_back(expectedFrame(o));
  }
  return frames;
}

// ---- choosing a place ------------------------------------------------------------------------

long long area(const QRect& r) { return r.isEmpty() ? 0LL : static_cast<long long>(r.width()) * r.height(); }

long long covered(const QRect& r, const std::vector<QRect>& frames) {
  long long sum = 0;
  for (const QRect& f : frames) sum += area(r.intersected(f));
  return sum;
}

// What a place covers, compared in the order of importance.
struct Cover {
  std::array<long long, kKeptKinds> kept{};
  long long owner = 0, open = 0;
  bool overOwner = false;  // the owner's frame
  bool overOwners = false;  // the frames of the windows that the owner was opened beside
  bool keptClear() const { return std::all_of(kept.begin(), kept.end(), [](long long k) { return k == 0; }); }
  auto key() const { return std::tuple(kept[0], kept[1], kept[2], overOwner, overOwners, owner, open); }
  bool operator<(const Cover& o) const { return key() < o.key(); }
};

Cover coverOf(const QRect& r, const PlaceRequest& q) {
  Cover c;
  for (std::size_t k = 0; k < kKeptKinds; ++k) c.kept[k] = covered(r, q.kept[k]);
  if (q.owner.isValid()) c.owner = area(r.intersected(q.ownerClient.isValid() ? q.ownerClient : q.owner));
  c.owner += covered(r, q.owners);
  c.overOwner = q.owner.isValid() && r.intersects(q.owner);
  c.overOwners = std::any_of(q.owners.begin(), q.owners.end(), [&r](const QRect& o) { return o.intersects(r); });
  c.open = covered(r, q.open);
  return c;
}

// Everything a place may have to keep clear of.
std::vector<QRect> obstacles(const PlaceRequest& q) {
  std::vector<QRect> all = q.open;
  all.insert(all.end(), q.owners.begin(), q.owners.end());
  for (const std::vector<QRect>& k : q.kept) all.insert(all.end(), k.begin(), k.end());
  if (q.owner.isValid()) all.push_back(q.owner);
  return all;
}

// The places beside the owner, in order: on each side (right, left, below, above) at the owner's
// edge, slid along the side past what stands there (below those beside it, right of those below
// or above it), below (above) the owner further down (up) past them, and slid to either end of the
// screen. `sides` gets the four places at the owner's edges.
std::vector<QRect> besideOwner(const PlaceRequest& q, const std::vector<QRect>& in, std::array<QRect, 4>& sides) {
  const QRect& o = q.owner;
  const QRect& a = q.area;
  const QSize& size = q.size;
  const int top = std::clamp(o.top(), a.top(), std::max(a.top(), a.bottom() + 1 - size.height()));
  const int left = std::clamp(o.left(), a.left(), std::max(a.left(), a.right() + 1 - size.width()));
  sides = {{
      QRect(QPoint(o.right() + 1, top), size),
      QRect(QPoint(o.left() - size.width(), top), size),
      QRect(QPoint(left, o.bottom() + 1), size),
      QRect(QPoint(left, o.top() - size.height()), size),
  }};
  std::vector<QRect> places;
  for (std::size_t side = 0; side < sides.size(); ++side) {
    const bool beside = side < 2;  // right or left: slides down; below or above: slides right
    std::vector<QRect> slid;
    for (const QRect& f : in) {
      QRect r = sides[side];
      if (beside) r.moveTop(f.bottom() + 1); else r.moveLeft(f.right() + 1);
      slid.push_back(r);
    }
    std::stable_sort(slid.begin(), slid.end(), [beside](const QRect& x, const QRect& y) {
      return beside ? x.top() < y.top() : x.left() < y.left();
    });
    places.push_back(sides[side]);
    places.insert(places.end(), slid.begin(), slid.end());
    if (!beside) {
      const QRect first = sides[side];
      std::vector<QRect> further;
      for (const QRect& f : in) {
        QRect r = first;
        if (side == 2) r.moveTop(f.bottom() + 1); else r.moveBottom(f.top() - 1);
        if (side == 2 ? r.top() > first.top() : r.top() < first.top()) further.push_back(r);
      }
      std::stable_sort(further.begin(), further.end(), [&first](const QRect& x, const QRect& y) {
        return std::abs(x.top() - first.top()) < std::abs(y.top() - first.top());
      });
      places.insert(places.end(), further.begin(), further.end());
    }
  }
  for (std::size_t side = 0; side < sides.size(); ++side) {
    QRect start = sides[side], end = sides[side];
    if (side < 2) {
      start.moveTop(a.top());
      end.moveBottom(a.bottom());
    } else {
      start.moveLeft(a.left());
      end.moveRight(a.right());
    }
    places.push_back(start);
    places.push_back(end);
  }
  return places;
}

// Every place on the screen whose left edge is the screen's or one right of an edge of `in`, or
// whose right edge is the screen's or one left of such an edge, and likewise for its top and
// bottom: a free place, where there is one, slides left and up to one of these. Nearest to
// `centre` first.
std::vector<QRect> anywhere(const QRect& a, const QSize& size, const std::vector<QRect>& in, const QPoint& centre) {
  std::vector<int> xs{a.left(), a.right() + 1 - size.width()}, ys{a.top(), a.bottom() + 1 - size.height()};
  for (const QRect& f : in) {
    xs.insert(xs.end(), {f.right() + 1, f.left() - size.width()});
    ys.insert(ys.end(), {f.bottom() + 1, f.top() - size.height()});
  }
  for (std::vector<int>* v : {&xs, &ys}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  std::vector<QRect> places;
  for (const int y : ys)
    for (const int x : xs) {
      const QRect r(QPoint(x, y), size);
      if (a.contains(r)) places.push_back(r);
    }
  const auto distance = [&centre](const QRect& r) {
    const QPoint d = r.center() - centre;
    return static_cast<long long>(d.x()) * d.x() + static_cast<long long>(d.y()) * d.y();
  };
  std::stable_sort(places.begin(), places.end(),
                   [&](const QRect& x, const QRect& y) { return distance(x) < distance(y); });
  return places;
}

// The places that a request is chosen from, in the order of choosePlace: beside the owner, then
// anywhere. `sides` gets the four places at the owner's edges.
std::vector<QRect> candidates(const PlaceRequest& q, std::array<QRect, 4>& sides) {
  const std::vector<QRect> in = obstacles(q);
  std::vector<QRect> places;
  if (q.owner.isValid()) places = besideOwner(q, in, sides);
  const QPoint centre = q.owner.isValid() ? q.owner.center() : q.area.center();
  const std::vector<QRect> free = anywhere(q.area, q.size, in, centre);
  places.insert(places.end(), free.begin(), free.end());
  return places;
}

// The sides at the owner's edges and slid to either end of the screen, each kept on the screen
// where it is not wholly on it: where no place is clear, these cover a corner, not a whole strip.
std::vector<QRect> sidePlaces(const PlaceRequest& q, const std::array<QRect, 4>& sides) {
  std::vector<QRect> places;
  if (!q.owner.isValid()) return places;
  for (std::size_t side = 0; side < sides.size(); ++side) {
    QRect start = sides[side], end = sides[side];
    if (side < 2) {
      start.moveTop(q.area.top());
      end.moveBottom(q.area.bottom());
    } else {
      start.moveLeft(q.area.left());
      end.moveRight(q.area.right());
    }
    places.insert(places.end(), {sides[side], start, end});
  }
  return places;
}

QRect chooseFree(const PlaceRequest& q) {
  std::array<QRect, 4> sides{};
  const std::vector<QRect> places = candidates(q, sides);
  std::vector<std::pair<QRect, Cover>> onScreen;
  for (const QRect& r : places)
    if (q.area.contains(r)) onScreen.emplace_back(r, coverOf(r, q));
  const auto first = [&onScreen](auto&& good) -> std::optional<QRect> {
    for (const auto& [r, c] : onScreen)
      if (good(c)) return r;
    return std::nullopt;
  };
  if (auto r = first([](const Cover& c) { return c.keptClear() && !c.overOwner && !c.overOwners && c.open == 0; }))
    return *r;
  if (auto r = first([](const Cover& c) { return c.keptClear() && !c.overOwner && !c.overOwners; })) return *r;
  // Nowhere clear of both what stays in sight and the owner: the place that covers least (what
  // stays in sight first, then the owner), kept on the screen, of the sides at the owner's edge or
  // slid to either end of the screen (so that it covers a corner, not a whole strip), then of the
  // others.
  std::vector<QRect> least = sidePlaces(q, sides);
  least.insert(least.end(), places.begin(), places.end());
  std::optional<std::pair<QRect, Cover>> best;
  for (const QRect& p : least) {
    const QRect r = clampFrame(p, q.area);
    const Cover c = coverOf(r, q);
    if (!best || c < best->second) best.emplace(r, c);
  }
  return best ? best->first : clampFrame(QRect(q.area.topLeft(), q.size), q.area);
}

}  // namespace

QRect choosePlace(const PlaceRequest& q) {
  if (!q.asked) return chooseFree(q);
  // The place asked for, where the window will stand: kept on the screen (a place of its own
  // that a small screen cuts through is weighed where it is moved to, over what is there).
  const QRect asked = clampFrame(QRect(*q.asked, q.size), q.area);
  const Cover own = coverOf(asked, q);
  if (own.keptClear() && !own.overOwner) return asked;
  // Of every place clear of the owner, the one that covers least (chooseFree's answer first, so
  // that it stands where it covers as little as another): not only chooseFree's answer, which,
  // where no place is clear of both what stays in sight and the owner, may be over the owner.
  // Where none covers less, the place that covers least of what stays in sight, over the owner
  // or not, where it covers less of it than the place asked for (what stays in sight comes
  // before the owner).
  std::optional<std::pair<QRect, Cover>> best, least;
  const auto weigh = [&q, &best, &least](const QRect& p) {
    const QRect r = clampFrame(p, q.area);
    const Cover c = coverOf(r, q);
    if (!c.overOwner && (!best || c < best->second)) best.emplace(r, c);
    if (!least || c < least->second) least.emplace(r, c);
  };
  weigh(chooseFree(q));
  std::array<QRect, 4> sides{};
  const std::vector<QRect> places = candidates(q, sides);
  for (const QRect& p : sidePlaces(q, sides)) weigh(p);
  for (const QRect& p : places) weigh(p);
  if (best && best->second < own) return best->first;
  if (least && least->second.kept < own.kept) return least->first;
  return asked;
}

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
  placement().countedMargins.reset();  // chosen again from the frames that this reader reports
  return std::exchange(placement().marginsReader, std::move(reader));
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
  // would land above it. A window not made yet is made now, at the size it shows with, and placed
  // by its client area, so that its frame is known as the client area and the margins it will
  // get from the start, by its owner too.
  if (!window->testAttribute(Qt::WA_WState_Created)) {
    laidOutSize(window);
    window->winId();
  }
  const QPoint known = window->geometry().topLeft() - window->pos();
  const QMargins m = expectedFrameMargins(window);
  window->move(frameTopLeft + QPoint(m.left(), m.top()) - known);
  // A move to where the window stands already leaves its native window's position to the window
  // manager, which under X11 places a window mapped again anew (the ALU window shown again after
  // the emulator was closed): the position is made the program's whether or not it changed.
  if (QWindow* native = window->windowHandle()) native->setPosition(window->geometry().topLeft());
  Placement::Window& r = placement().of(window);
  r.placedByProgram = true;
  r.clientPlace = window->geometry().topLeft();
}

QRect expectedFrame(const QWidget* window) {
  if (!window) return {};
  return window->geometry().marginsAdded(expectedFrameMargins(window));
}

namespace {

// The margins that `window`'s frame is fitted to the screen with: the frame that the window has
// where the window manager has framed it (a window of a fixed size may have a thinner bottom
// border than the counted one), else the counted frame.
QMargins fittingMargins(const QWidget* window) {
  const QMargins own = frameless(window) ? QMargins() : ownFrameMargins(window);
  return own.isNull() ? expectedFrameMargins(window) : own;
}

// The size of `window`'s client area, at most `size`, whose frame fits `area`: the size it is
// shown at there (no smaller than its least size).
QSize sizeFitting(const QWidget* window, const QSize& size, const QRect& area) {
  const QMargins m = fittingMargins(window);
  const QRect fitted = clampFrame(QRect(QPoint(), size.grownBy(m)), area);
  return fitted.marginsRemoved(m).size().expandedTo(window->minimumSize());
}

}  // namespace

QSize laidOutSize(QWidget* window) {
  if (!window) return {};
  const Placement::Window* r = placement().find(window);
  const bool shownBefore = r && r->shownOrder;
  if (!window->isVisible() && !shownBefore) {
    // As showing lays it out: polished, its layout activated, and sized to its size hint unless
    // it was given a size.
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
    if (!window->testAttribute(Qt::WA_Resized)) {
      window->adjustSize();
      window->setAttribute(Qt::WA_Resized, false);  // showing may lay it out again
    }
    const QSize least = window->size().expandedTo(window->minimumSizeHint()).expandedTo(window->minimumSize());
    if (least != window->size()) window->resize(least);
  }
  // Small enough for its screen, as keepOnScreen would make it as it is shown: Qt makes the native
  // window at this size, and a place is chosen for the size that the window shows with.
  if (!window->isVisible() && isPlacedWindow(window)) {
    if (const QScreen* screen = placementScreen(window, placementOwner(window))) {
      const QSize fitted = sizeFitting(window, window->size(), screen->availableGeometry());
      if (fitted != window->size()) window->resize(fitted);
    }
  }
  return window->size();
}

void centreOn(QWidget* window, const QWidget* owner) {
  if (!window) return;
  const QWidget* o = owner ? owner->window() : nullptr;
  if (o == window) o = nullptr;
  const QScreen* screen = placementScreen(window, o);
  const QRect available = screen ? screen->availableGeometry() : QRect();
  const QRect area = o && o->isVisible() ? expectedFrame(o) : available;
  if (!area.isValid()) return;
  QRect frame(QPoint(), laidOutSize(window).grownBy(expectedFrameMargins(window)));
  frame.moveCenter(area.center());
  moveFrameTo(window, clampFrame(frame, available).topLeft());
  if (o && o->isVisible()) againOnceOwnerPlaced(o, window, [window, o = QPointer<const QWidget>(o)] {
    if (o) centreOn(window, o);
  });
}

QWidget* placementOwner(const QWidget* window) {
  if (QWidget* parent = window->parentWidget()) return parent->window();
  QWidget* used = placement().lastUsed;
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
  const QMargins own = frameless(window) ? QMargins() : ownFrameMargins(window);
  const QMargins m = fittingMargins(window);
  // A window that the window manager placed is not moved by a frame that it may not get: until
  // the window manager has framed it, it is only made small enough.
  const Placement::Window* r = placement().find(window);
  if (own.isNull() && !frameless(window) && r && r->placedByWindowManager && !r->placedByProgram) move = false;
  const QRect frame = window->geometry().marginsAdded(m);
  const QRect fitted = clampFrame(frame, area);
  if (fitted == frame) return;
  const QSize inner = sizeFitting(window, window->size(), area);
  if (inner != window->size()) window->resize(inner);
  // moveFrameTo counts the frame with the counted margins: the client area goes where the frame
  // as framed puts it.
  const QMargins counted = expectedFrameMargins(window);
  if (move && fitted.topLeft() != frame.topLeft())
    moveFrameTo(window, fitted.topLeft() + QPoint(m.left() - counted.left(), m.top() - counted.top()));
}

namespace {

// The request for a place for `window` beside the shown `other`, at `size` (its frame's).
PlaceRequest besideRequest(const QWidget* window, const QWidget* other, const QSize& size) {
  PlaceRequest q;
  if (const QScreen* screen = placementScreen(window, other)) q.area = screen->availableGeometry();
  q.size = size;
  q.owner = expectedFrame(other);
  q.ownerClient = other->geometry();
  q.owners = ownerFrames(window, other);
  q.kept = keptRects(window);
  q.open = openFrames(window, other);
  return q;
}

QSize frameSize(QWidget* window) { return laidOutSize(window).grownBy(expectedFrameMargins(window)); }

}  // namespace

void placeBeside(QWidget* window, const QWidget* other) {
  if (!window || !other || !other->isVisible()) return;
  const PlaceRequest q = besideRequest(window, other, frameSize(window));
  if (!q.area.isValid()) return;
  const bool shown = window->isVisible();
  moveFrameTo(window, choosePlace(q).topLeft());
  recordOpenedBeside(window, other);
  if (!shown) placement().of(window).placedBesideBeforeShown = true;
  againOnceOwnerPlaced(other, window, [window, other = QPointer<const QWidget>(other)] {
    if (other) placeBeside(window, other);
  });
}

PairPlaces placesWithCompanion(const QRect& area, const QSize& size, const QSize& companion,
                               const std::vector<QRect>& open,
                               const std::array<std::vector<QRect>, kKeptKinds>& kept,
                               const std::vector<QRect>& buttons) {
  // The window's candidates: beside each open window (right, left, below, above, kept on the
  // screen), the screen's corners, then anywhere, nearest the screen's centre first.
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
  std::vector<QRect> in = open;
  for (const std::vector<QRect>& k : kept) in.insert(in.end(), k.begin(), k.end());
  const std::vector<QRect> free = anywhere(area, size, in, area.center());
  candidates.insert(candidates.end(), free.begin(), free.end());
  using Key = std::tuple<long long, long long, long long, long long, long long>;
  std::optional<std::pair<Key, PairPlaces>> best;
  for (const QRect& w : candidates) {
    PlaceRequest q;
    q.area = area;
    q.size = companion;
    q.owner = w;
    q.kept = kept;
    for (const QRect& b : buttons) q.kept[static_cast<std::size_t>(Kept::Buttons)].push_back(b.translated(w.topLeft()));
    q.open = open;
    const QRect c = choosePlace(q);
    const Cover byCompanion = coverOf(c, q);
    PlaceRequest alone = q;  // what the window itself covers
    alone.owner = QRect();
    const Cover byWindow = coverOf(w, alone);
    const Key key(byCompanion.kept[0], byCompanion.kept[1] + byWindow.kept[1], byCompanion.kept[2] + byWindow.kept[2],
                  byCompanion.owner, byCompanion.open + byWindow.open);
    if (!best || key < best->first) best.emplace(key, PairPlaces{w, c});
  }
  return best ? best->second : PairPlaces{};
}

void keepClear(QWidget* part, Kept what) {
  if (!part) return;
  auto& kept = placement().kept;
  kept.erase(std::remove_if(kept.begin(), kept.end(), [part](const auto& k) { return !k.first || k.first == part; }),
             kept.end());
  kept.emplace_back(part, what);
}

void placeWithCompanion(QWidget* window, QWidget* companion) {
  if (!window || !companion) return;
  const QScreen* screen = placementScreen(window, nullptr);
  if (!screen) return;
  const PairPlaces places = placesWithCompanion(screen->availableGeometry(), frameSize(window), frameSize(companion),
                                                openFrames(window, companion), keptRects(window),
                                                ownParts(window, Kept::Buttons));
  if (places.window.isValid()) moveFrameTo(window, places.window.topLeft());
}

void placeAtUnlessOver(QWidget* window, const QPoint& frameTopLeft, const QWidget* owner) {
  if (!window) return;
  if (!owner || !owner->isVisible()) {
    moveFrameTo(window, frameTopLeft);
    return;
  }
  PlaceRequest q = besideRequest(window, owner, frameSize(window));
  q.asked = frameTopLeft;
  const QRect place = q.area.isValid() ? choosePlace(q) : QRect(frameTopLeft, q.size);
  if (place.topLeft() == frameTopLeft) {
    moveFrameTo(window, frameTopLeft);
    recordOpenedBeside(window, owner);
    return;
  }
  // Where choosePlace put it, weighed against its own place (a place chosen beside the owner
  // alone may be over the owner).
  const bool shown = window->isVisible();
  moveFrameTo(window, place.topLeft());
  recordOpenedBeside(window, owner);
  if (!shown) placement().of(window).placedBesideBeforeShown = true;
  againOnceOwnerPlaced(owner, window, [window, frameTopLeft, owner = QPointer<const QWidget>(owner)] {
    if (owner) placeAtUnlessOver(window, frameTopLeft, owner);
  });
}

void placeBesideWhenShown(QWidget* window, QWidget* owner) {
  if (!window) return;
  Placement::Window& r = placement().of(window);
  if (r.shownOrder) return;  // shown before: it keeps its place
  installWindowPlacement();  // which applies it
  r.besideRequested = true;
  r.besideRequestOwner = owner;
  r.besideRequestOwnerGiven = owner != nullptr;
}

void openWhereItWas(QWidget* window, const QRect& frame) {
  if (!window || !frame.isValid()) return;
  placement().of(window).besideRequested = false;
  window->resize(frame.size().shrunkBy(expectedFrameMargins(window)).expandedTo(window->minimumSize()));
  moveFrameTo(window, frame.topLeft());
}

void installWindowPlacement() {
  Placement& p = placement();
  if (p.filter || !qApp) return;
  p.filter = new PlacementFilter(qApp);
  qApp->installEventFilter(p.filter);
}

}  // namespace zx
