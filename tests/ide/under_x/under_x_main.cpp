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
  return zx::testing::runTestsUnderX(argc, argv, [](const std::string& why) {
    ::testing::AddGlobalTestEnvironment(new NoXServer(why));
  });
}
