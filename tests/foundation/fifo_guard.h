#pragma once
// FIFOs and symbolic links placed where the emulator expects a regular file, for the tests of
// hostile host files.
//
// FifoGuard makes a FIFO at a path and watches the test: should a call block in open() on it
// (the fault these tests look for), the guard opens the FIFO itself after a few seconds, which
// releases the blocked open, and records that it had to. A regression then fails the test
// instead of hanging the suite. (A reader released that way reads nothing: the guard writes
// nothing into the FIFO.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace zx::testing {

class FifoGuard {
 public:
  explicit FifoGuard(std::filesystem::path path, std::chrono::seconds patience = std::chrono::seconds(5))
      : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0666) == 0;
    EXPECT_TRUE(made_) << "mkfifo " << path_;
    watcher_ = std::thread([this, patience] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (cv_.wait_for(lock, patience, [this] { return done_; })) return;
      fired_ = true;
      // Read and write ends at once: releases a blocked reader as well as a blocked writer;
      // then drains what a writer puts in, so that its writes end too.
      fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
      char sink[65536];
      while (!done_) {
        while (fd_ >= 0 && ::read(fd_, sink, sizeof sink) > 0) {
        }
        cv_.wait_for(lock, std::chrono::milliseconds(10));
      }
    });
  }
  ~FifoGuard() {
    finish();
    if (fd_ >= 0) ::close(fd_);
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  // Ends the watch; true when the code under test never blocked on the FIFO.
  bool finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    return !fired_;
  }
  // The FIFO is still a FIFO (nothing replaced it with a file).
  bool still_fifo() const {
    struct stat st;
    return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  }

 private:
  std::filesystem::path path_;
  bool made_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  int fd_ = -1;
  std::thread watcher_;
};

// A file outside the program folder with a link to it inside: after the test, the target's
// bytes and size must be what they were.
class OutsideTarget {
 public:
  OutsideTarget(const std::filesystem::path& link, const std::string& bytes) : bytes_(bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zx-outside-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    target_ = dir_ / "target.bin";
    std::ofstream(target_, std::ios::binary) << bytes;
    std::error_code ec;
    std::filesystem::create_symlink(target_, link, ec);
    EXPECT_FALSE(ec) << "symlink " << link;
  }
  ~OutsideTarget() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  OutsideTarget(const OutsideTarget&) = delete;
  OutsideTarget& operator=(const OutsideTarget&) = delete;

  std::string bytes() const {
    std::ifstream in(target_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The target still holds exactly what it was made with, and nothing else appeared beside it.
  bool unchanged() const {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_)) ++entries;
    return entries == 1 && bytes() == bytes_;
  }
  const std::filesystem::path& target() const { return target_; }

 private:
  std::string bytes_;
  std::filesystem::path dir_, target_;
};

}  // namespace zx::testing
