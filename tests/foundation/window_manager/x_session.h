#pragma once
// A real X server (Xvfb) with a real window manager (openbox) for one test program: started
// before the program's QApplication, ended with it. What the offscreen platform cannot show (a
// window manager that places a window mapped again, that frames windows when it gets to them) is
// tried here. Where Xvfb or openbox is missing, `reason()` says so and nothing is started.
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QWidget;

namespace zx::testing {

class XSession {
 public:
  // Starts Xvfb on a display number it finds free (no socket file, no lock file: it listens on
  // the abstract socket only) and openbox on it, with openbox's configuration, cache and data
  // folders under `home`. `manage` false: Xvfb alone, until startManager().
  XSession(const std::string& home, const char* screen = "1600x1000x24", bool manage = true);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Starts openbox on a session made without it; false (and `reason()` says why) when it cannot.
  bool startManager();

  bool running() const { return reason_.empty(); }
  const std::string& reason() const { return reason_; }
  const std::string& display() const { return display_; }

 private:
  pid_t server_ = -1, manager_ = -1;
  std::string home_, display_, reason_;
};

// Starts the program `argv` with `env` added to this process's environment, in `folder`, its
// output thrown away; it ends when this process does. -1 where it cannot be started. endProcess
// ends it (SIGTERM) and waits for it.
pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& folder = std::string());
void endProcess(pid_t& pid);

// Runs the program's tests in a QApplication on an X session of the given screen size (its
// openbox at work: it has framed a window). Where there is none, `skip` is told why, and the
// tests run in a QApplication on the offscreen platform.
int runTestsUnderX(int argc, char** argv, const std::function<void(const std::string&)>& skip,
                   const char* screen = "1600x1000x24");

// Where the top-level `window`'s frame stands on the screen as the X server has it: the window that
// the window manager has put `window` in, the child of the root window above it. Nothing while
// `window` is not framed (not mapped, or not yet moved into a frame). This is what the user sees;
// Qt's own report of a frame is a cache, which may keep a measure taken while the window manager
// was still framing the window.
std::optional<QRect> frameOnScreen(const QWidget* window);

// Waits, by the X server's and the window manager's own events, until nothing the program has
// asked of the window manager is still to be done: the program's pending work is run and its
// requests sent, the window manager is asked to answer once it has handled them (it handles its
// events in order), and the program handles every event that came before the answer; again until
// such a round moves, maps or frames no window. False where the window manager does not answer.
bool settle();

// Asks the window manager to move the top-level `window`'s frame to `frameTopLeft`, as a user's
// move through the window manager (_NET_MOVERESIZE_WINDOW, told as coming from the user); the
// window manager moves it and tells the program, as when the window is dragged by its title bar.
// False where there is no X server.
bool moveByWindowManager(const QWidget* window, const QPoint& frameTopLeft);

// Where `part` of a shown window stands on the screen, its window's client area where the X server
// has it.
QRect partOnScreen(const QWidget* part);

}  // namespace zx::testing
