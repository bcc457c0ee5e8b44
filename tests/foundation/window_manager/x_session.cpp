#include "foundation/window_manager/x_session.h"

#include <QAbstractNativeEventFilter>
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
#include <tuple>

#include "foundation/temp_folder.h"

#include <cerrno>
#include <cstring>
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
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1,
            const std::string& folder = std::string()) {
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
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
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

bool windowManagerAnnounced();
void endAnswers();

// A window shown once the window manager is at work and has answered, and still not on the
// screen: every test of the program fails.
class NoWindowShown : public ::testing::Environment {
 public:
  void SetUp() override { FAIL() << "openbox answers, and a window shown is not on the screen"; }
};

}  // namespace

XSession::XSession(const std::string& home, const char* screen, bool manage) : home_(home) {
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
  // -noreset: the server stays as it is when its last client goes (one that only looks, while
  // openbox is still connecting, would otherwise reset it under openbox).
  server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                   "-nolisten", "unix", "-noreset"},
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
  if (manage) startManager();
}

bool XSession::startManager() {
  if (server_ < 0 || display_.empty()) return false;
  manager_ = spawn({"openbox"}, {"DISPLAY=" + display_, "HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/config",
                                 "XDG_CACHE_HOME=" + home_ + "/cache", "XDG_DATA_HOME=" + home_ + "/data"});
  if (manager_ < 0) reason_ = "openbox did not start";
  return manager_ >= 0;
}

pid_t startProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& folder) {
  return spawn(argv, env, -1, folder);
}

void endProcess(pid_t& pid) { end(pid); }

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
    // The window manager is at work once it has announced itself on the root window and framed a
    // window.
    QWidget probe;
    probe.resize(100, 100);
    const bool announced = QTest::qWaitFor(windowManagerAnnounced, 60000);
    probe.show();
    const bool answers = announced && settle();
    const bool framed = answers && frameOnScreen(&probe).has_value();
    probe.hide();
    if (!announced) skip("openbox did not start");
    else if (!answers) skip("openbox does not answer");
    else if (!framed) ::testing::AddGlobalTestEnvironment(new NoWindowShown);
    result = RUN_ALL_TESTS();
    endAnswers();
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

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The window manager's answers, seen as the program handles its X events (in the order the X
// server sent them): a window of our own, never mapped, asks for its frame extents, and the window
// manager answers by setting them on it. Each question has a window of its own, so that a late
// answer to an earlier question is not taken for the answer to a later one.
class Answers : public QAbstractNativeEventFilter {
 public:
  explicit Answers(xcb_connection_t* c) : c_(c) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    request_ = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    extents_ = atom(c, "_NET_FRAME_EXTENTS");
    qApp->installNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* e = static_cast<const xcb_generic_event_t*>(message);
    if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
      const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
      if (p->window == probe_ && p->atom == extents_) answered_ = true;
    }
    return false;
  }

  // Asks the window manager for an answer after everything sent so far, and waits until the
  // program has handled it. A question that the window manager has not answered for a while is
  // asked again (one sent while it was still taking the screen reaches no one).
  bool ask() {
    probe_ = xcb_generate_id(c_);
    answered_ = false;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe_, root_, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    for (int tries = 0; tries < 12; ++tries) {
      xcb_client_message_event_t m{};
      m.response_type = XCB_CLIENT_MESSAGE;
      m.format = 32;
      m.window = probe_;
      m.type = request_;
      xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                     reinterpret_cast<const char*>(&m));
      xcb_flush(c_);
      if (QTest::qWaitFor([&] { return answered_; }, 5000)) return true;
    }
    return false;
  }

  xcb_connection_t* connection() const { return c_; }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0, probe_ = 0;
  xcb_atom_t request_ = 0, extents_ = 0;
  bool answered_ = false;
};

std::unique_ptr<Answers>& theAnswers() {
  static std::unique_ptr<Answers> a;
  return a;
}

Answers* answers() {
  std::unique_ptr<Answers>& a = theAnswers();
  xcb_connection_t* c = xConnection();
  if (!c) return nullptr;
  if (!a || a->connection() != c) a = std::make_unique<Answers>(c);
  return a.get();
}

void endAnswers() { theAnswers().reset(); }

// A window manager names its check window on the root window once it manages the screen.
bool windowManagerAnnounced() {
  xcb_connection_t* c = xConnection();
  if (!c) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr));
  return r && xcb_get_property_value_length(r.get()) >= 4;
}

// Where every shown top-level window is, as the program and as the X server have it.
using Places = std::vector<std::tuple<const QWidget*, QRect, std::optional<QRect>, QRect>>;
Places places() {
  Places p;
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) p.emplace_back(w, w->geometry(), frameOnScreen(w), partOnScreen(w));
  return p;
}

}  // namespace

bool settle() {
  Answers* a = answers();
  if (!a) return false;
  Places before;
  for (int round = 0, still = 0; round < 200; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (!a->ask()) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    Places now = places();
    // Two rounds in a row without a change: work queued while the last round's events were
    // handled has run too.
    still = round > 0 && now == before ? still + 1 : 0;
    if (still == 2) return true;
    before = std::move(now);
  }
  return false;
}

bool moveByWindowManager(const QWidget* window, const QPoint& frameTopLeft) {
  xcb_connection_t* c = xConnection();
  if (!c || !window->testAttribute(Qt::WA_WState_Created)) return false;
  const auto id = static_cast<xcb_window_t>(window->internalWinId());
  const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
  if (!g) return false;
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = id;
  m.type = atom(c, "_NET_MOVERESIZE_WINDOW");
  // North-west gravity (the frame's top-left corner), x and y given, from the user (2).
  m.data.data32[0] = 1U | (1U << 8) | (1U << 9) | (2U << 12);
  m.data.data32[1] = static_cast<uint32_t>(frameTopLeft.x());
  m.data.data32[2] = static_cast<uint32_t>(frameTopLeft.y());
  xcb_send_event(c, 0, g->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&m));
  xcb_flush(c);
  return true;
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
