// open_placed_file: what it opens, what it refuses, and that a refused path is left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "foundation/fifo_guard.h"
#include "foundation/temp_folder.h"
#include "platform/host.h"

namespace zx {
namespace {

using host::PlacedFileRefusal;
using testing::FifoGuard;
using testing::OutsideTarget;
using testing::TempFolder;

// Reads from the descriptor's current offset until read returns 0 at the end or a negative value
// on error, appending each piece. An error ends the loop without a report, so it shows only as a
// shorter string. A descriptor fresh from an open starts at offset 0, so "hello" comes back whole.
std::string readAll(int fd) {
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

// Each reassignment of f replaces the earlier result. TheDescriptorIsClosedByItsOneOwner shows
// that taking another descriptor this way closes the old one.
TEST(PlacedFile, RegularFilesOpenAndTruncateOnlyWhenAsked) {
  TempFolder tmp;
  tmp.write("a.bin", "hello");
  host::PlacedFile f = host::open_placed_file((tmp / "a.bin").c_str(), O_RDONLY);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.refusal, PlacedFileRefusal::None);
  // F_GETFL returns the status flags. O_NONBLOCK clear means reads and writes block as usual.
  EXPECT_EQ(::fcntl(f.fd.get(), F_GETFL) & O_NONBLOCK, 0) << "a plain descriptor is handed out";
  // The call passed only O_RDONLY, so a set FD_CLOEXEC here comes from open_placed_file itself.
  EXPECT_NE(::fcntl(f.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(readAll(f.fd.get()), "hello");

  f = host::open_placed_file((tmp / "a.bin").c_str(), O_RDWR | O_TRUNC);
  ASSERT_TRUE(f.ok());
  // Nothing was written through the new descriptor, so the empty file can only come from O_TRUNC
  // at open.
  EXPECT_EQ(tmp.read("a.bin"), "");

  f = host::open_placed_file((tmp / "new.bin").c_str(), O_WRONLY | O_CREAT);
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "new.bin"));
}

// F_GETFD fails with -1 on a number that is not open, so this tells open from closed without
// touching the file. A negative number counts as closed.
bool isOpen(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

// The result owns its descriptor: it is closed when the owner goes or takes another one, and
// a move hands it on without closing it.
TEST(PlacedFile, TheDescriptorIsClosedByItsOneOwner) {
  TempFolder tmp;
  tmp.write("a.bin", "a");
  tmp.write("b.bin", "b");
  int first = -1;
  {
    host::PlacedFile f = host::open_placed_file((tmp / "a.bin").c_str(), O_RDONLY);
    first = f.fd.get();
    ASSERT_TRUE(isOpen(first));
    // After the move the old owner is empty (ok() false) and the new one holds the same number.
    host::FileDescriptor moved = std::move(f.fd);
    EXPECT_FALSE(f.fd.ok()) << "the moved-from owner gave it up";
    EXPECT_EQ(moved.get(), first);
    EXPECT_TRUE(isOpen(first)) << "a move does not close";
    // Only .fd is moved out of the temporary result. The temporary then goes holding nothing, so
    // no descriptor is closed here.
    host::FileDescriptor other = host::open_placed_file((tmp / "b.bin").c_str(), O_RDONLY).fd;
    const int second = other.get();
    ASSERT_TRUE(isOpen(second));
    // Move-assignment closes second before taking first. first must stay open through it.
    other = std::move(moved);
    EXPECT_FALSE(isOpen(second)) << "an owner that takes another descriptor closes its own";
    EXPECT_TRUE(isOpen(first));
    // close returns true only when it closed something. On the now-empty owner a second call
    // returns false.
    EXPECT_TRUE(other.close());
    EXPECT_FALSE(isOpen(first));
    EXPECT_FALSE(other.close()) << "nothing left to close";
  }
  {
    // The check after this block is the only one made once the owner has been destroyed.
    const host::PlacedFile f = host::open_placed_file((tmp / "a.bin").c_str(), O_RDONLY);
    first = f.fd.get();
    ASSERT_TRUE(isOpen(first));
  }
  EXPECT_FALSE(isOpen(first)) << "the owner closes its descriptor when it goes";
}

// A close that the host refuses is told, with its reason, and the owner holds nothing after it.
TEST(PlacedFile, AFailedCloseIsTold) {
  // INT_MAX is above any descriptor number the process holds, so close fails with EBADF. errno is
  // cleared first so the check sees what this close set. ok() is false afterwards even though the
  // close failed.
  host::FileDescriptor never(INT_MAX);  // a number the host never hands out: its close fails
  errno = 0;
  EXPECT_FALSE(never.close());
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(never.ok());
}

// open_placed_file_at: the name is looked up in an open folder, by the same rule.
TEST(PlacedFile, NamesInAnOpenFolderFollowTheSameRule) {
  TempFolder tmp;
  tmp.write("a.bin", "in");
  const OutsideTarget outside(tmp / "link", "outside");
  // Names given to open_placed_file_at are looked up relative to this descriptor.
  const int folder = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // The owner closes the folder when the test ends. open_placed_file_at only borrows the raw
  // number.
  const host::FileDescriptor owner(folder);
  host::PlacedFile f = host::open_placed_file_at(folder, "a.bin", O_RDONLY);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(readAll(f.fd.get()), "in");
  // O_TRUNC on "link" would empty whatever the link leads to if it were followed. The final
  // outside.unchanged() check covers that.
  f = host::open_placed_file_at(folder, "link", O_WRONLY | O_TRUNC);
  EXPECT_EQ(f.refusal, PlacedFileRefusal::Link);
  f = host::open_placed_file_at(folder, "none", O_RDONLY);
  EXPECT_EQ(f.refusal, PlacedFileRefusal::Missing);
  EXPECT_TRUE(outside.unchanged());
}

// Every case must come back with fd -1 and its own refusal. The FIFO cases could block in a plain
// open, and a false fifo.finish() is reported as such a blocked open.
TEST(PlacedFile, EverythingButARegularFileIsRefusedAndLeftAsItWas) {
  TempFolder tmp;
  FifoGuard fifo(tmp / "fifo");
  const OutsideTarget outside(tmp / "link", "outside");
  std::filesystem::create_symlink(tmp / "nowhere", tmp / "dangling");
  std::filesystem::create_directory(tmp / "folder");
  tmp.write("file", "x");
  struct Case {
    const char* name;
    std::filesystem::path path;
    int flags;
    PlacedFileRefusal refusal;
  } cases[] = {
      {"missing", tmp / "missing", O_RDONLY, PlacedFileRefusal::Missing},
      {"FIFO for reading", tmp / "fifo", O_RDONLY, PlacedFileRefusal::NotRegular},
      {"FIFO for writing", tmp / "fifo", O_WRONLY, PlacedFileRefusal::NotRegular},
      {"FIFO for both, truncated", tmp / "fifo", O_RDWR | O_TRUNC, PlacedFileRefusal::NotRegular},
      {"link for reading", tmp / "link", O_RDONLY, PlacedFileRefusal::Link},
      {"link truncated", tmp / "link", O_WRONLY | O_CREAT | O_TRUNC, PlacedFileRefusal::Link},
      {"dangling link created", tmp / "dangling", O_WRONLY | O_CREAT, PlacedFileRefusal::Link},
      {"folder", tmp / "folder", O_RDONLY, PlacedFileRefusal::NotRegular},
      {"parent is a file", tmp / "file" / "inner", O_RDONLY, PlacedFileRefusal::Failed},
  };
  // The cases are independent, and each runs on the same prepared folder.
  for (const auto& c : cases) {
    const host::PlacedFile f = host::open_placed_file(c.path.c_str(), c.flags);
    EXPECT_FALSE(f.ok()) << c.name;
    EXPECT_EQ(f.fd.get(), -1) << c.name;
    EXPECT_EQ(f.refusal, c.refusal) << c.name;
  }
  EXPECT_TRUE(fifo.finish()) << "an open blocked on the FIFO";
  EXPECT_TRUE(fifo.still_fifo());
  EXPECT_TRUE(outside.unchanged());
  // The O_CREAT case on "dangling" must not create the link's target. symlink_status makes even a
  // link at "nowhere" count as existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "nowhere")));
}

// change_mode gives the very file behind a descriptor its permission bits, also through a
// descriptor that only points at the file (O_PATH), never the file that now has its name.
TEST(PlacedFile, ChangeModeActsOnTheFileBehindTheDescriptor) {
  // For each case: open a descriptor, move the file to moved.bin, put another file at a.bin, then
  // change_mode through the descriptor. Only moved.bin may end with 0600.
  const struct {
    const char* name;
    int flags;
  } cases[] = {{"opened_for_reading", O_RDONLY}, {"only_pointing_at_it", O_PATH | O_NOFOLLOW}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    tmp.write("a.bin", "kept");
    // The mode is set explicitly so that the 0644 start does not depend on the umask.
    std::filesystem::permissions(tmp / "a.bin", std::filesystem::perms(0644));
    // With O_PATH | O_NOFOLLOW the descriptor only points at the file and gives no read access.
    // That case shows change_mode still reaches the file through such a descriptor.
    host::FileDescriptor fd(::open((tmp / "a.bin").c_str(), c.flags | O_CLOEXEC));
    ASSERT_TRUE(fd.ok());
    // The rename comes before change_mode, so the name and the descriptor lead to different files.
    std::filesystem::rename(tmp / "a.bin", tmp / "moved.bin");
    tmp.write("a.bin", "another file with the name");
    std::filesystem::permissions(tmp / "a.bin", std::filesystem::perms(0644));
    ASSERT_EQ(host::change_mode(fd.get(), 0600), 0);
    EXPECT_EQ(std::filesystem::status(tmp / "moved.bin").permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(std::filesystem::status(tmp / "a.bin").permissions(), std::filesystem::perms(0644));
  }
}

}  // namespace
}  // namespace zx
