/*
 * Checks ProgramFolder. Each file and folder has a fixed name under the root, and resolve joins
 * relative names under the root while keeping host-absolute paths. locate picks the executable's
 * folder when it can write there; otherwise it picks a user folder seeded from the executable's
 * folder on the first start. When the user folder cannot be made, or its path is empty, locate
 * falls back to the executable's folder.
 */
#include <gtest/gtest.h>

#include "foundation/program_folder.h"
#include "temp_folder.h"

namespace zx {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

TEST(ProgramFolder, KnowsEveryPath) {
  const ProgramFolder folder("/opt/zx");
  EXPECT_EQ(folder.port_file(), fs::path("/opt/zx/zentrix.io"));
  EXPECT_EQ(folder.request_file(), fs::path("/opt/zx/zentrix.hw"));
  EXPECT_EQ(folder.output_dir(), fs::path("/opt/zx/output"));
  EXPECT_EQ(folder.vdrive_dir(), fs::path("/opt/zx/vdrive"));
  EXPECT_EQ(folder.tmp_dir(), fs::path("/opt/zx/vdrive/tmp"));
  EXPECT_EQ(folder.examples_dir(), fs::path("/opt/zx/examples"));
  EXPECT_EQ(folder.inc_dir(), fs::path("/opt/zx/inc"));
  EXPECT_EQ(folder.backup_file(), fs::path("/opt/zx/auto_save_backup.dat.txt"));
  EXPECT_EQ(folder.floppy_file(2), fs::path("/opt/zx/FLOPPY_2"));
  EXPECT_EQ(folder.bios_file(), fs::path("/opt/zx/bios.zorazire"));
  EXPECT_EQ(folder.resolve("default.binf"), fs::path("/opt/zx/default.binf"));
  EXPECT_EQ(folder.resolve("/etc/x.binf"), fs::path("/etc/x.binf"));
  // A DOS drive path is relative on the host, so it is joined under the root.
  EXPECT_EQ(folder.resolve("C:\\x.binf"), fs::path("/opt/zx/C:\\x.binf"));  // not a host absolute path
}

TEST(ProgramFolder, UsesTheExecutableFolderWhenWritable) {
  TempFolder tmp;
  const auto exe = tmp / "bin";
  fs::create_directory(exe);
  // The executable's folder is usable, so the user folder is never created.
  const auto chosen = ProgramFolder::locate(exe, tmp / "user");
  EXPECT_EQ(chosen.root(), exe);
  EXPECT_FALSE(fs::exists(tmp / "user"));
}

TEST(ProgramFolder, SeedsAPerUserFolderWhenNotWritable) {
  TempFolder tmp;
  const auto exe = tmp / "bin";
  fs::create_directories(exe / "examples");
  std::ofstream(exe / "INT_VECT") << "vectors";
  std::ofstream(exe / "examples" / "hello.asm") << "mov ax, 1";
  const auto user = tmp / "user" / "zentrix";
  // With false, locate takes the not-writable branch and copies files and subfolders into the user
  // folder.
  const auto chosen = ProgramFolder::locate(exe, user, false);
  EXPECT_EQ(chosen.root(), user);
  EXPECT_TRUE(fs::exists(user / "INT_VECT"));
  EXPECT_TRUE(fs::exists(user / "examples" / "hello.asm"));

  // Later starts keep what the user changed.
  std::ofstream(user / "INT_VECT") << "changed";
  std::ofstream(exe / "NEW") << "new";
  // A second locate copies nothing: the edited INT_VECT stays, and NEW does not arrive.
  EXPECT_EQ(ProgramFolder::locate(exe, user, false).root(), user);
  std::ifstream in(user / "INT_VECT");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "changed");
  EXPECT_FALSE(fs::exists(user / "NEW"));  // seeded at the first start only

  // A user folder that cannot be made: the executable's folder after all.
  std::ofstream(tmp / "blocker") << "a file, not a folder";
  // A path that runs through a regular file cannot become a folder.
  EXPECT_EQ(ProgramFolder::locate(exe, tmp / "blocker" / "zentrix", false).root(), exe);
  EXPECT_EQ(ProgramFolder::locate(exe, "", false).root(), exe);
}

}  // namespace
}  // namespace zx
