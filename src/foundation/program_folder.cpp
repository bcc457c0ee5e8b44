/*
 * Chooses the folder where the program reads and writes its files and builds the paths inside it.
 * locate prefers the executable's folder when it is a writable directory; otherwise it turns to a
 * per-user folder named by the environment, creating it and copying the executable's folder into
 * it the first time. Every fallback that fails returns the executable's folder, so a ProgramFolder
 * always has a root.
 */
#include "foundation/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

bool writable_folder(const fs::path& dir) {
  std::error_code ec;
  // Making a file in a folder needs both write and search permission on it, so both are required.
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool seed_folder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // create_directories also returns false for a folder that already exists; only a set error code
  // counts as failure.
  if (!fs::create_directories(to, ec) && ec) return false;
  // skip_existing leaves files already present untouched; copy errors are ignored on purpose.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
  // A partly seeded folder is still better than none; only creation counts.
  return writable_folder(to);
}

}  // namespace

ProgramFolder::ProgramFolder(path root) : root_(std::move(root)) {}

ProgramFolder ProgramFolder::locate(const path& exe_dir, const path& user_dir) {
  return locate(exe_dir, user_dir, writable_folder(exe_dir));
}

ProgramFolder ProgramFolder::locate(const path& exe_dir, const path& user_dir, bool exe_dir_writable) {
  // An empty user_dir, meaning neither variable was usable, keeps exe_dir even when it is not
  // writable.
  if (exe_dir_writable || user_dir.empty()) return ProgramFolder(exe_dir);
  std::error_code ec;
  // An existing user folder is never seeded again; when it is not writable, exe_dir is used.
  if (fs::exists(user_dir, ec)) return ProgramFolder(writable_folder(user_dir) ? user_dir : exe_dir);
  return ProgramFolder(seed_folder(exe_dir, user_dir) ? user_dir : exe_dir);
}

ProgramFolder ProgramFolder::locate() {
  return locate(fs::path(host::executable_dir()), default_user_dir());
}

ProgramFolder::path ProgramFolder::default_user_dir() {
  // Only absolute values are used; an empty or relative variable is passed over.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return path(xdg) / "zentrix";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return path(home) / ".local" / "share" / "zentrix";
  return path();
}

ProgramFolder::path ProgramFolder::resolve(std::string_view name) const {
  if (!name.empty() && name.front() == '/') return path(std::string(name));
  return root_ / std::string(name);
}

ProgramFolder::path ProgramFolder::floppy_file(int drive) const {
  return root_ / ("FLOPPY_" + std::to_string(drive));
}

}  // namespace zx
