#pragma once
// Host calls: the executable's folder, starting outside programs, safe opens of files that others
// can place, whole-file reads and host errors (a whole file's save: platform/file_save.h).
//
// Outside programs are started directly from an argument vector
// (posix_spawnp): no shell ever sees the arguments, so blanks, quotes and
// shell characters in file names are passed through as they are.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace zx::host {

// ---- host files that others can place -------------------------------------------------------
//
// A file that the emulated program, a device program or another user can put in place (DOS
// files, the port and request files, floppy images, includes, state and symbol files) is
// opened with open_placed_file: the open never blocks (a FIFO or a device answers at once
// instead of waiting for a writer), a symbolic link in the last part of the path is never
// followed, and the file is used only when it is a regular file. The result owns the
// descriptor and closes it when it goes.

enum class PlacedFileRefusal {
  None,        // opened: `fd` is a regular file
  Missing,     // nothing at the path (and no O_CREAT asked)
  Link,        // the last part of the path is a symbolic link
  NotRegular,  // a folder, FIFO, socket or device
  Failed,      // any other host failure (permissions, a parent that is a file, ...)
};

// Owns one open host descriptor and closes it when it goes (move-only: one owner at a time).
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }  // -1 when nothing is open
  bool ok() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it (-1 when nothing was open).
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor now (nothing when none is open).
  void reset() noexcept;
  // Closes it now and tells whether the close succeeded (errno says why not): a written file
  // whose close fails may have lost its last bytes. The descriptor is given up either way.
  // False when nothing was open.
  bool close() noexcept;

 private:
  int fd_ = -1;
};

struct PlacedFile {
  FileDescriptor fd;  // open (close-on-exec, blocking again) when `refusal` is None
  PlacedFileRefusal refusal = PlacedFileRefusal::Failed;
  int error = 0;  // errno of a Failed open
  bool ok() const { return fd.ok(); }
};

// Opens `path` with the access flags of open(2) (O_RDONLY, O_WRONLY or O_RDWR, optionally
// O_CREAT with `create_mode`, O_TRUNC, O_APPEND). O_TRUNC empties the file only after it has
// been found to be a regular file, so a refused path is never changed.
PlacedFile open_placed_file(const char* path, int flags, unsigned create_mode = 0666);
// The same for `path` relative to the open folder `dir` (openat(2); AT_FDCWD: the current
// folder), so that a folder checked once cannot be swapped for a link between the calls.
PlacedFile open_placed_file_at(int dir, const char* path, int flags, unsigned create_mode = 0666);
// The same, its open made by `open` (openat(2) with the flags and mode given): a caller that
// routes its host calls through seams of its own.
using OpenAt = std::function<int(int dir, const char* path, int flags, unsigned mode)>;
PlacedFile open_placed_file_at(int dir, const char* path, int flags, unsigned create_mode, const OpenAt& open);

// Why a file opened at `path` was refused (`error`: the errno of a Failed open), in lower case:
// "is a directory", "not a regular file", "too many levels of symbolic links" (a link), or the
// host's error text.
std::string refusal_text(PlacedFileRefusal refusal, int error, const char* path);

// ---- whole files ----------------------------------------------------------------------------
//
// The one home of whole-file reads and writes. Every routine here retries a call that a signal
// interrupts and returns 0 or the errno of the failure.

// Appends the open file `fd`, from its offset to its end, to `bytes`. A file of more than `limit`
// bytes fails with EFBIG, and then only part of it may have been appended.
int read_all(int fd, std::string& bytes, std::size_t limit = SIZE_MAX);
// Writes all of `bytes` to the open file `fd` at its offset.
int write_all(int fd, std::string_view bytes);

struct WholeFile {
  PlacedFileRefusal refusal = PlacedFileRefusal::Failed;  // None: read whole
  int error = 0;                                          // the errno of a failed open or read
  std::string bytes;                                      // empty unless read whole
  FileVersion version;                                    // of the file read, when read whole
  bool ok() const { return refusal == PlacedFileRefusal::None; }
};
// All the bytes of the regular file at `path`, opened as open_placed_file opens it (without
// blocking, without following a link in the last part of the path). A file of more than `limit`
// bytes is refused: Failed with EFBIG.
WholeFile read_whole_file(const char* path, std::size_t limit = SIZE_MAX);

// Gives the open file `fd` the permission bits `mode`: the very file behind the descriptor, never
// whatever has its name now. A descriptor opened with O_PATH (which fchmod refuses) is reached
// through its /proc/self/fd entry, which names that same file. 0, or -1 with errno set.
int change_mode(int fd, unsigned mode);

// A host error (an errno value) as the messages show it: the system's text in lower case
// ("no space left on device").
std::string error_text(int error);

// Renames `from` (relative to the open folder `fromDir`; AT_FDCWD: the current folder) to `to`
// (relative to `toDir`) only when nothing has that name: whatever stands there, a dangling link
// included, stays, and the rename fails with EEXIST. Never a test of the name followed by a
// rename: renameat2's RENAME_NOREPLACE, or where a file system lacks it rename_by_link.
// 0, or -1 with errno set.
int rename_no_replace(int fromDir, const char* from, int toDir, const char* to);
// Swaps the names `from` (relative to the open folder `fromDir`; AT_FDCWD: the current folder) and
// `to` (relative to `toDir`) in one step, both of which must stand: renameat2's RENAME_EXCHANGE.
// 0, or -1 with errno set (EINVAL or ENOSYS where the file system or the host cannot swap names,
// EXDEV across file systems).
int rename_exchange(int fromDir, const char* from, int toDir, const char* to);
// The same without RENAME_NOREPLACE: a file gets its new name as a hard link (which fails when the
// name is taken) and then loses the old one; a folder takes the name by making an empty folder
// there and is renamed over that (a rename replaces only an empty folder).
int rename_by_link(int fromDir, const char* from, int toDir, const char* to);

// The folder of the running executable ("" when it cannot be found).
std::string executable_dir();

// The reason launch_program gives when the program itself is not there.
inline constexpr std::string_view kNotInstalled = "not installed";

// Starts argv[0] (looked up on PATH when it has no "/") with the arguments
// argv[1..], in `working_dir` when it is not empty, and does not wait for it.
// Returns "" on success, else a plain lower-case reason (kNotInstalled when
// there is no such program, "folder not found", "no program given", ...).
// Finished children are reaped on later calls.
std::string launch_program(const std::vector<std::string>& argv, const std::string& working_dir = {});

// The same, and gives the started program's process id in `pid` (0 on failure).
std::string launch_program(const std::vector<std::string>& argv, const std::string& working_dir, long& pid);

// True while the program started with that process id (by launch_program) has not ended.
bool program_running(long pid);

// How that program ended: nullopt while it runs, else its exit code (-1 when a signal ended it
// or the process id is not one of ours or was forgotten long ago).
std::optional<int> program_exit_code(long pid);

}  // namespace zx::host
