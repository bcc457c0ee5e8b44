#include "foundation/window_manager/x_session.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "foundation/temp_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zx::testing {

namespace {

struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* xConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

bool onPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Starts `argv` with `env` added to this process's environment; the child ends when this process
// does. -1 when it cannot. Everything the child uses is made before the fork.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1) {
  std::vector<std::string> environment(env);
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : env) replaced = replaced || added.compare(0, name.size(), name) == 0;
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) ::close(fd);
  ::execvpe(args[0], args.data(), envp.data());
  ::_exit(127);
}

void end(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
}

}  // namespace

XSession::XSession(const std::string& home, const char* screen) {
  for (const char* tool : {"Xvfb", "openbox"})
    if (!onPath(tool)) {
      reason_ = std::string(tool) + " is not installed";
      return;
    }
  int fds[2];
  if (::pipe(fds) != 0) {
    reason_ = "no pipe";
    return;
  }
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                   "-nolisten", "unix"},
                  {}, fds[1]);
  ::close(fds[1]);
  // Xvfb writes the display number it took once it listens.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (::poll(&p, 1, 20000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (server_ < 0 || number.empty()) {
    reason_ = "Xvfb did not start";
    return;
  }
  display_ = ":" + number;
  manager_ = spawn({"openbox"}, {"DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                 "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data"});
  if (manager_ < 0) reason_ = "openbox did not start";
}

XSession::~XSession() {
  end(manager_);
  end(server_);
}

int runTestsUnderX(int argc, char** argv, const std::function<void(const std::string&)>& skip,
                   const char* screen) {
  TempFolder home;
  std::optional<XSession> x;
  x.emplace(home.path().string(), screen);
  if (!x->running()) {
    skip(x->reason());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
  }
  qputenv("DISPLAY", QByteArray::fromStdString(x->display()));
  qputenv("QT_QPA_PLATFORM", "xcb");
  const std::string runtime = (home.path() / "runtime").string();
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
  int result = 0;
  {
    QApplication app(argc, argv);
    // The window manager is at work once it frames a window (one mapped before it had started
    // is mapped again).
    QWidget probe;
    probe.resize(100, 100);
    bool framed = false;
    for (int tries = 0; tries < 20 && !framed; ++tries) {
      probe.show();
      for (int i = 0; i < 50 && !framed; ++i) {
        QTest::qWait(20);
        framed = frameOnScreen(&probe).has_value();
      }
      probe.hide();
    }
    if (!framed) skip("openbox frames no window");
    result = RUN_ALL_TESTS();
  }
  x.reset();
  return result;
}

std::optional<QRect> frameOnScreen(const QWidget* window) {
  xcb_connection_t* c = xConnection();
  if (!c || !window->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
  const auto client = static_cast<xcb_window_t>(window->internalWinId());
  xcb_window_t frame = client;
  for (;;) {
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, frame), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == tree->root) break;
    frame = tree->parent;
  }
  if (frame == client) return std::nullopt;
  const Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
  const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
  if (!g) return std::nullopt;
  const int border = g->border_width;
  return QRect(g->x, g->y, g->width + 2 * border, g->height + 2 * border);
}

QRect partOnScreen(const QWidget* part) {
  const QWidget* w = part->window();
  QPoint client = w->geometry().topLeft();
  if (xcb_connection_t* c = xConnection(); c && w->testAttribute(Qt::WA_WState_Created)) {
    const auto id = static_cast<xcb_window_t>(w->internalWinId());
    const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> at(
        g ? xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, g->root, 0, 0), nullptr) : nullptr);
    if (at) client = QPoint(at->dst_x, at->dst_y);
  }
  return QRect(client + part->mapTo(w, QPoint(0, 0)), part->size());
}

}  // namespace zx::testing
