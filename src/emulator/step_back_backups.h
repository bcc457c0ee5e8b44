// The step-back backup folder (the vdrive folder's "tmp") and the backup files in it.
//
// The folder and every file in it are placed files, like the DOS files themselves: another user
// or the emulated program may have put a link, a FIFO or a file where they belong. So the folder
// is made and opened without following a link and used only when it is a real folder; each
// backup is then reached by its name inside that open folder (no second lookup of the folder's
// path), created new without following a link, used only when it is a regular file, and a link
// found at a backup's name is removed itself, never what it points to. Nothing outside the
// folder is ever written or removed through it.
//
// Every operation answers "" when it worked, else its true reason as one plain lower-case text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/host.h"

namespace zx {

struct BackupResult {
  std::string why;              // "" when the backup was made or used
  bool folderRefused = false;   // the folder itself cannot hold backups (why says so)
  bool ok() const { return why.empty(); }
};

class StepBackBackups {
 public:
  explicit StepBackBackups(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path pathOf(const std::string& name) const { return folder_ / name; }

  // Moves the regular file `from` into the folder as backup `name` (the folder is made when
  // missing; whatever was at `name` is replaced, a link itself and not its target).
  BackupResult moveIn(const std::filesystem::path& from, const std::string& name) const;
  // Copies the regular file `from` into the folder as backup `name`, when it is at most `limit`
  // bytes long.
  BackupResult copyIn(const std::filesystem::path& from, const std::string& name, std::uintmax_t limit) const;
  // Moves backup `name` back to `to`, which must not be a folder.
  BackupResult moveOut(const std::string& name, const std::filesystem::path& to) const;
  // Writes the contents of backup `name` over the whole open file `fd` (from its start, cut to
  // the backup's length), then removes the backup.
  BackupResult copyOutInto(const std::string& name, int fd) const;
  // True when backup `name` is a regular file in a real backup folder.
  bool has(const std::string& name) const;
  // Removes what is at `name` in a real backup folder (a file, or a link itself); a folder
  // there stays, and nothing happens when the backup folder is not a real folder.
  void remove(const std::string& name) const;

 private:
  struct Opened {
    host::FileDescriptor dir;
    BackupResult refusal;
  };
  Opened open(bool make) const;

  std::filesystem::path folder_;
};

}  // namespace zx
