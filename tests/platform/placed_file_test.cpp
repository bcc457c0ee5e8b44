// open_placed_file: what it opens, what it refuses, and that a refused path is left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/fifo_guard.h"
#include "foundation/temp_folder.h"
#include "platform/host.h"

namespace zx {
namespace {

using host::PlacedFileRefusal;
using testing::FifoGuard;
using testing::OutsideTarget;
using testing::TempFolder;

std::string readAll(int fd) {
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

TEST(PlacedFile, RegularFilesOpenAndTruncateOnlyWhenAsked) {
  TempFolder tmp;
  tmp.write("a.bin", "hello");
  host::PlacedFile f = host::open_placed_file((tmp / "a.bin").c_str(), O_RDONLY);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.refusal, PlacedFileRefusal::None);
  EXPECT_EQ(::fcntl(f.fd, F_GETFL) & O_NONBLOCK, 0) << "a plain descriptor is handed out";
  EXPECT_NE(::fcntl(f.fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(readAll(f.fd), "hello");
  ::close(f.fd);

  f = host::open_placed_file((tmp / "a.bin").c_str(), O_RDWR | O_TRUNC);
  ASSERT_TRUE(f.ok());
  ::close(f.fd);
  EXPECT_EQ(tmp.read("a.bin"), "");

  f = host::open_placed_file((tmp / "new.bin").c_str(), O_WRONLY | O_CREAT);
  ASSERT_TRUE(f.ok());
  ::close(f.fd);
  EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "new.bin"));
}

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
      {"device", "/dev/null", O_RDWR, PlacedFileRefusal::NotRegular},
      {"parent is a file", tmp / "file" / "inner", O_RDONLY, PlacedFileRefusal::Failed},
  };
  for (const auto& c : cases) {
    const host::PlacedFile f = host::open_placed_file(c.path.c_str(), c.flags);
    EXPECT_FALSE(f.ok()) << c.name;
    EXPECT_EQ(f.fd, -1) << c.name;
    EXPECT_EQ(f.refusal, c.refusal) << c.name;
  }
  EXPECT_TRUE(fifo.finish()) << "an open blocked on the FIFO";
  EXPECT_TRUE(fifo.still_fifo());
  EXPECT_TRUE(outside.unchanged());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp / "nowhere")));
}

}  // namespace
}  // namespace zx
