// Test entry for window tests under a real X server: Xvfb with openbox, started for this program
// alone before its QApplication and ended after it. Where either is missing, every test skips and
// says why.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "foundation/temp_folder.h"
#include "foundation/window_manager/x_session.h"

namespace {

class NoXServer : public ::testing::Environment {
 public:
  explicit NoXServer(std::string reason) : reason_(std::move(reason)) {}
  void SetUp() override { GTEST_SKIP() << reason_; }

 private:
  std::string reason_;
};

}  // namespace

// The session bus library that Qt's X11 platform loads keeps a buffer to the end of the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  zx::testing::TempFolder home;
  std::optional<zx::testing::XSession> x;
  x.emplace(home.path().string());
  if (!x->running()) {
    ::testing::AddGlobalTestEnvironment(new NoXServer(x->reason()));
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
    for (int tries = 0; tries < 20 && probe.frameGeometry() == probe.geometry(); ++tries) {
      probe.show();
      for (int i = 0; i < 50 && probe.frameGeometry() == probe.geometry(); ++i) QTest::qWait(20);
      probe.hide();
    }
    if (probe.frameGeometry() == probe.geometry())
      ::testing::AddGlobalTestEnvironment(new NoXServer("openbox frames no window"));
    result = RUN_ALL_TESTS();
  }
  x.reset();
  return result;
}
