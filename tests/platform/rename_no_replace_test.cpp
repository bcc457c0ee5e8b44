// rename_no_replace and its fallback rename_by_link: a file or folder gets a free name, and
// whatever already has the name stays as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "foundation/temp_folder.h"
#include "platform/host.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// What stands at the target name before the rename.
enum class AtTarget { Nothing, File, DanglingLink, Folder, EmptyFolder };

// One parameter row. name becomes the test's suffix, and folderMoves chooses between a folder
// "from" holding inner.txt and a plain file "from".
struct RenameCase {
  const char* name;
  bool folderMoves;  // the renamed entry is a folder (else a file)
  AtTarget target;
};

using Rename = int (*)(int, const char*, int, const char*);

class RenameNoReplace : public ::testing::TestWithParam<RenameCase> {};

// Both routines run on each row, each in a fresh TempFolder. With nothing at "to" the entry moves.
// Otherwise the call returns -1 with EEXIST and both entries stay, including a dangling link or an
// empty folder, which a plain rename may replace.
TEST_P(RenameNoReplace, TakesOnlyAFreeName) {
  const RenameCase& c = GetParam();
  for (const auto& [routine, rename] : {std::pair<const char*, Rename>{"rename_no_replace", host::rename_no_replace},
                                        std::pair<const char*, Rename>{"rename_by_link", host::rename_by_link}}) {
    SCOPED_TRACE(routine);
    TempFolder tmp;
    if (c.folderMoves) {
      fs::create_directory(tmp / "from");
      tmp.write("from/inner.txt", "moved");
    } else {
      tmp.write("from", "moved");
    }
    switch (c.target) {
      case AtTarget::Nothing: break;
      case AtTarget::File: tmp.write("to", "user's"); break;
      case AtTarget::DanglingLink: fs::create_symlink(tmp / "nowhere", tmp / "to"); break;
      case AtTarget::Folder:
        fs::create_directory(tmp / "to");
        tmp.write("to/user.txt", "user's");
        break;
      case AtTarget::EmptyFolder: fs::create_directory(tmp / "to"); break;
    }
    // AT_FDCWD with the absolute paths from tmp makes the folder descriptors play no part.
    const int result = rename(AT_FDCWD, (tmp / "from").c_str(), AT_FDCWD, (tmp / "to").c_str());
    // errno is saved at once, before the checks and file reads below can change it.
    const int error = errno;
    if (c.target == AtTarget::Nothing) {
      ASSERT_EQ(result, 0) << std::strerror(error);
      EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "from")));
      EXPECT_EQ(tmp.read(c.folderMoves ? "to/inner.txt" : "to"), "moved");
      // continue moves on to the next routine, skipping the checks for a taken name.
      continue;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EEXIST) << std::strerror(error);
    // Reading inner.txt through "from" shows the folder kept its name and its content.
    EXPECT_EQ(tmp.read(c.folderMoves ? "from/inner.txt" : "from"), "moved") << "the entry keeps its old name";
    switch (c.target) {
      case AtTarget::File: EXPECT_EQ(tmp.read("to"), "user's"); break;
      // read_symlink reads the link itself. Following the dangling link would fail.
      case AtTarget::DanglingLink: EXPECT_EQ(fs::read_symlink(tmp / "to"), tmp / "nowhere"); break;
      case AtTarget::Folder: EXPECT_EQ(tmp.read("to/user.txt"), "user's"); break;
      case AtTarget::EmptyFolder: EXPECT_TRUE(fs::is_empty(tmp / "to")); break;
      case AtTarget::Nothing: break;
    }
  }
}

// The lambda names each instance by its name field, so the names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Targets, RenameNoReplace,
    ::testing::Values(RenameCase{"file_to_a_free_name", false, AtTarget::Nothing},
                      RenameCase{"file_over_a_file", false, AtTarget::File},
                      RenameCase{"file_over_a_dangling_link", false, AtTarget::DanglingLink},
                      RenameCase{"file_over_a_folder", false, AtTarget::Folder},
                      RenameCase{"file_over_an_empty_folder", false, AtTarget::EmptyFolder},
                      RenameCase{"folder_to_a_free_name", true, AtTarget::Nothing},
                      RenameCase{"folder_over_a_file", true, AtTarget::File},
                      RenameCase{"folder_over_a_dangling_link", true, AtTarget::DanglingLink},
                      RenameCase{"folder_over_a_folder", true, AtTarget::Folder},
                      RenameCase{"folder_over_an_empty_folder", true, AtTarget::EmptyFolder}),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zx
