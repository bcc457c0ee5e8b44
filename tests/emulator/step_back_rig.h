// A rig for step back of DOS programs: an emulator over a temporary program folder with drive C
// made, that runs a loaded program to its end, steps it back to its start, records single file
// operations as the services report them, and makes the renames of the backup folder fail.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emulator/step_back_backups.h"
#include "emulator/step_back_journal.h"
#include "emulator_fixture.h"
#include "platform/file_identity.h"

namespace zx::test {

// A host file's bytes (empty when it cannot be read).
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below `dir`, by its path relative to `dir` (folders too).
inline std::vector<std::string> entriesBelow(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(fs::relative(it->path(), dir).string());
  return out;
}

// The process's file-creation mask, set for a test and put back after it.
struct ScopedUmask {
  explicit ScopedUmask(mode_t m) : old(::umask(m)) {}
  ~ScopedUmask() { ::umask(old); }
  mode_t old;
};

// A second emulated PC on the program folder of the rig.
struct OtherEmulator {
  explicit OtherEmulator(const ProgramFolder& folder) : s{m, d, folder} {
    m.setHooks(&hub);
    m.sPORT_FILE = folder.port_file().string();
    emu = std::make_unique<Emulator>(s, hub);
    d.Form_Load();
    d.set_VIDEO_MODE(3);
    Reset_CPU_State(m);
    emu->start_emulator();
  }
  Machine m;
  HookHub hub;
  Display d{m};
  Services s;
  std::unique_ptr<Emulator> emu;
};

// The journals of the run folders in the backup place `place` of the program folder `root`: true
// when a record not done says that a file of the user's name `user` (one of them) stands
// elsewhere, or when a journal cannot be read whole (then nothing of it is known).
inline bool journalNamesAMoveOf(const std::filesystem::path& root, const std::filesystem::path& place,
                                const std::vector<std::filesystem::path>& users) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path j = it->path() / "journal";
    if (!fs::exists(fs::symlink_status(j))) continue;
    const journal::Contents c = journal::read(readFile(j));
    if (!c.whole) return true;
    for (const journal::Record& r : journal::open(c.records))
      for (const fs::path& u : users)
        if (!u.empty() && r.kind == journal::kAt && root / r.user == u) return true;
  }
  return false;
}

// From here on, every host call of `b` (its opens, moves, swaps, removals, folders made, writes,
// cuts, mode changes, look-ups and stats) is made as before (through the host calls in place: a
// full disk's too) and counted, and the process is killed with SIGKILL right after the k-th: the
// child of a kill test dies at that point of its undo.
inline void killAfterHostCall(StepBackBackups& b, int k) {
  const auto calls = std::make_shared<int>(0);
  const auto call = [calls, k] {
    if (++*calls == k) ::kill(::getpid(), SIGKILL);
  };
  const StepBackHostCalls inPlace = b.hostCalls();
  StepBackHostCalls counted;
  counted.open = [inPlace, call](int dir, const char* name, int flags, unsigned mode) {
    const int r = inPlace.open(dir, name, flags, mode);
    call();
    return r;
  };
  counted.rename = [inPlace, call](int fromDir, const char* from, int toDir, const char* to, bool noReplace) {
    const int r = inPlace.rename(fromDir, from, toDir, to, noReplace);
    call();
    return r;
  };
  counted.exchange = [inPlace, call](int fromDir, const char* from, int toDir, const char* to) {
    const int r = inPlace.exchange(fromDir, from, toDir, to);
    call();
    return r;
  };
  counted.unlink = [inPlace, call](int dir, const char* name, int flags) {
    const int r = inPlace.unlink(dir, name, flags);
    call();
    return r;
  };
  counted.makeFolder = [inPlace, call](int dir, const char* name, unsigned mode) {
    const int r = inPlace.makeFolder(dir, name, mode);
    call();
    return r;
  };
  counted.write = [inPlace, call](int fd, const void* bytes, std::size_t count, off_t at) {
    const ssize_t r = inPlace.write(fd, bytes, count, at);
    call();
    return r;
  };
  counted.truncate = [inPlace, call](int fd, off_t length) {
    const int r = inPlace.truncate(fd, length);
    call();
    return r;
  };
  counted.changeMode = [inPlace, call](int fd, unsigned mode) {
    const int r = inPlace.changeMode(fd, mode);
    call();
    return r;
  };
  b.setHostCalls(counted);
  b.setLookAt([call](int dir, const char* name) {
    const FileIdentity r = identityAt(dir, name);
    call();
    return r;
  });
  b.setStatAt([call](int dir, const char* name, struct stat* st) {
    const int r = ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW);
    call();
    return r;
  });
}

// The file system of the folder `dir` swaps two names in one step (host::rename_exchange): probed
// with two files made there for it, which go again.
inline bool swapsNames(const std::filesystem::path& dir) {
  const std::filesystem::path a = dir / "swap.a", b = dir / "swap.b";
  std::ofstream(a, std::ios::binary) << "a";
  std::ofstream(b, std::ios::binary) << "b";
  const bool swaps = host::rename_exchange(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str()) == 0;
  EXPECT_TRUE(swaps || errno == EINVAL || errno == ENOSYS) << host::error_text(errno);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
  return swaps;
}

// A disk with `budget` bytes free for what the backups write, counted from before the run's folder
// is made (the journal's room too): every write or truncation of the backups that lengthens a file
// takes its new bytes from the budget, and fails with ENOSPC once they are not there (a write gets
// what still fits, as on a disk); a truncation that shortens a file gives its bytes back. Making an
// entry (a file, a folder) and renaming take no bytes; a removal gives nothing back. The DOS program's own calls go through the services, not
// the backups, and take nothing from it.
struct FullDisk {
  std::uintmax_t left;
  std::uintmax_t take(int fd, off_t end) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || end <= st.st_size) return 0;
    return static_cast<std::uintmax_t>(end - st.st_size);
  }
  StepBackHostCalls calls() {
    StepBackHostCalls c;
    c.write = [this](int fd, const void* bytes, std::size_t count, off_t at) -> ssize_t {
      struct stat st;
      if (::fstat(fd, &st) != 0) return -1;
      const off_t fits = std::max<off_t>(st.st_size, at) + static_cast<off_t>(left) - at;
      if (at + static_cast<off_t>(count) > st.st_size && fits <= 0) {
        errno = ENOSPC;
        return -1;
      }
      const std::size_t n = at + static_cast<off_t>(count) <= st.st_size ? count
                                                                          : std::min<std::size_t>(count, fits);
      left -= std::min(left, take(fd, at + static_cast<off_t>(n)));
      return ::pwrite(fd, bytes, n, at);
    };
    c.truncate = [this](int fd, off_t length) {
      struct stat st;
      if (::fstat(fd, &st) != 0) return -1;
      const std::uintmax_t grows = take(fd, length);
      if (grows > left) {
        errno = ENOSPC;
        return -1;
      }
      if (::ftruncate(fd, length) != 0) return -1;
      left = left - grows + (length < st.st_size ? static_cast<std::uintmax_t>(st.st_size - length) : 0);
      return 0;
    };
    return c;
  }
};

struct StepBackRig : ::testing::Test, EmulatorRig {
  StepBackRig() {
    emu->start_emulator();
    std::filesystem::create_directories(drive);
    std::filesystem::create_directories(folder.output_dir());
  }
  void step() {
    emu->record_STEP();
    doStep(m);
    if (!m.bSTOP_EVERYTHING) emu->commit_STEP();
  }
  void run() {
    for (int steps = 0; !m.bTERMINATED && steps < 200; ++steps) step();
    ASSERT_TRUE(m.bTERMINATED);
  }
  void backToStart() {
    while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
  }
  // Steps (forward, or back) until `done` holds after a step; fails when it never does.
  template <class F>
  void stepUntil(F&& done) {
    for (int steps = 0; !done() && !m.bTERMINATED && steps < 200; ++steps) step();
    ASSERT_TRUE(done());
  }
  template <class F>
  void stepBackUntil(F&& done) {
    while (!done() && emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
    ASSERT_TRUE(done());
  }
  // One instruction whose service does `service`, reporting `kind` first and then that it went
  // through, as the services do.
  template <class F>
  void operation(int kind, const std::filesystem::path& name, const std::filesystem::path& newName, F&& service) {
    emu->record_STEP();
    s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(kind, name.string(), newName.string(), -1, 0);
    service();
    s.hooks->set_FILE_OPERATION_DONE_BACKSTEP();
    emu->commit_STEP();
  }
  // What was shown besides the note that byte writes stay and the end of the program.
  std::vector<std::string> notes() const {
    std::vector<std::string> out;
    for (const auto& t : texts())
      if (t.find("byte-by-byte") == std::string::npos && t != "the emulator is halted.") out.push_back(t);
    return out;
  }
  // Every rename between the backup folder and the drives fails with `error` (EXDEV: the two lie
  // on different file systems); `outOnly`: only the renames out of the backup folder.
  void renamesFail(int error, bool outOnly = false) {
    emu->stepBack.files().backups().setRename([error, outOnly](int fromDir, const char* from, int toDir, const char* to,
                                                              bool) {
      if (outOnly && fromDir == AT_FDCWD) return ::renameat(fromDir, from, toDir, to);
      errno = error;
      return -1;
    });
  }
  void renamesWork() { emu->stepBack.files().backups().setRename(nullptr); }
  // An emulator (a child process) on this program folder that ends for good once it has set
  // `file` aside in its run's folder, after `then` (run there, with its backups) when given.
  void runDiesWithTheFileAside(const std::filesystem::path& file,
                               const std::function<void(StepBackBackups&)>& then = nullptr) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StepBackBackups dying(folder.tmp_dir());
      dying.actOnVeryFile(file, host::identityAt(file), [&](const AsideEntry&) -> int {
        if (then) then(dying);
        ::_exit(0);
      });
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::filesystem::path drive = folder.vdrive_dir() / "C";
  ScopedUmask mask{022};
};

}  // namespace zx::test
