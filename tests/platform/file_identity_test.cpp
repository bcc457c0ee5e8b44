// What tells one version of a file from another: every field of it, each to the nanosecond.
#include "platform/file_identity.h"
#include "platform/file_version_print.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "foundation/temp_folder.h"
#include "platform/host.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using host::FileVersion;

FileVersion aVersion() {
  FileVersion v;
  v.identity = {0x803, 4242, 1700000000123456789, true};
  v.size = 12;
  v.modified = 1700000100000000500;
  v.changed = 1700000200000000700;
  return v;
}

struct VersionCase {
  const char* name;
  std::function<void(FileVersion&)> change;
  bool same;
};
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class VersionCompared : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCompared, IsAnotherWhenAnyPartDiffers) {
  const FileVersion a = aVersion();
  FileVersion b = a;
  GetParam().change(b);
  EXPECT_EQ(a == b, GetParam().same);
  EXPECT_EQ(b == a, GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, VersionCompared,
    ::testing::Values(
        VersionCase{"the_same", [](FileVersion&) {}, true},
        VersionCase{"another_device", [](FileVersion& v) { ++v.identity.device; }, false},
        VersionCase{"another_inode", [](FileVersion& v) { ++v.identity.inode; }, false},
        VersionCase{"made_later", [](FileVersion& v) { ++v.identity.birth; }, false},
        VersionCase{"no_birth_time_kept", [](FileVersion& v) { v.identity.birth = -1; }, true},
        VersionCase{"another_size", [](FileVersion& v) { ++v.size; }, false},
        // Within the same second.
        VersionCase{"modified_a_nanosecond_later", [](FileVersion& v) { ++v.modified; }, false},
        VersionCase{"modified_a_nanosecond_earlier", [](FileVersion& v) { --v.modified; }, false},
        VersionCase{"changed_a_nanosecond_later", [](FileVersion& v) { ++v.changed; }, false},
        VersionCase{"nothing_there", [](FileVersion& v) { v = FileVersion{}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileVersionTest, NothingThereIsOneVersion) { EXPECT_EQ(FileVersion{}, FileVersion{}); }

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The version read from a file has its times to the nanosecond: the modification time as set, and
// the change time the system keeps, through a path, an entry or an open file.
TEST(FileVersionTest, TimesAreReadToTheNanosecond) {
  testing::TempFolder tmp;
  const fs::path p = tmp / "a.asm";
  std::ofstream(p, std::ios::binary) << "twelve bytes";
  const struct timespec times[2] = {{1600000000, 1}, {1600000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  const host::FileDescriptor fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.ok());
  for (const FileVersion& v : {host::versionThrough(p), host::versionAt(p), host::versionOf(fd.get())}) {
    EXPECT_EQ(v.size, 12);
    EXPECT_EQ(v.modified, 1600000000123456789);
    EXPECT_EQ(v.changed, nanoseconds(st.st_ctim));
  }
  // A link to it: through the link, the file; at the link, the link itself.
  fs::create_symlink("a.asm", tmp / "link");
  EXPECT_EQ(host::versionThrough(tmp / "link"), host::versionThrough(p));
  EXPECT_FALSE(host::versionAt(tmp / "link") == host::versionThrough(p));
  EXPECT_TRUE(host::versionAt(tmp / "link").known());
  EXPECT_FALSE(host::versionAt(tmp / "none").known());
}

}  // namespace
}  // namespace zx
