#pragma once
// The program folder and every path in it.
//
// The program folder is the folder of the executable, where the build places
// the files the program needs (vector table and BIOS images, default files,
// examples, inc). When that folder is not writable, a per-user data folder
// takes its place; it is seeded with a copy of the executable's folder the
// first time it is created.
//
// One ProgramFolder object is made at start-up and passed to whoever needs a
// path; tests make their own over a temporary folder.
#include <filesystem>
#include <string_view>

namespace zx {

class ProgramFolder {
 public:
  using path = std::filesystem::path;

  // Uses `root` as it is (tests, or a folder already chosen).
  explicit ProgramFolder(path root);

  // Chooses the program folder: `exe_dir` when it is writable, otherwise
  // `user_dir` (created and seeded from `exe_dir` when it does not exist yet;
  // `exe_dir` again when that fails).
  static ProgramFolder locate(const path& exe_dir, const path& user_dir);
  // The same choice with the writability of `exe_dir` already known.
  static ProgramFolder locate(const path& exe_dir, const path& user_dir, bool exe_dir_writable);
  // The same with the executable's own folder and the per-user data folder
  // ($XDG_DATA_HOME/zentrix, else $HOME/.local/share/zentrix).
  static ProgramFolder locate();
  // The per-user data folder named above ("" when neither variable is set).
  static path default_user_dir();

  const path& root() const { return root_; }

  // `name` in the program folder; an absolute host path (starting with "/")
  // is returned unchanged.
  path resolve(std::string_view name) const;

  // Folders.
  path output_dir() const { return root_ / "output"; }      // assembler output, C:\MYBUILD
  path vdrive_dir() const { return root_ / "vdrive"; }      // DOS drive X is vdrive/X
  path examples_dir() const { return root_ / "examples"; }
  path inc_dir() const { return root_ / "inc"; }            // INCLUDE files
  path tmp_dir() const { return vdrive_dir() / "tmp"; }     // step-back backup files
  path devices_dir() const { return root_ / "DEVICES"; }    // outside device programs

  // Files shared with outside device programs.
  path port_file() const { return root_ / "zentrix.io"; }     // one byte per I/O port
  path request_file() const { return root_ / "zentrix.hw"; }  // hardware-interrupt requests

  // Files of the program.
  path backup_file() const { return root_ / "auto_save_backup.dat.txt"; }
  path emulator_state_file() const { return root_ / "emulator.state"; }
  path ascii_state_file() const { return root_ / "ascii.state.txt"; }
  path vector_table_file() const { return root_ / "INT_VECT"; }
  path bios_file() const { return root_ / "bios.zorazire"; }
  path custom_memory_map_file() const { return root_ / "custom_memory_map.inf"; }
  path default_binf_file() const { return root_ / "default.binf"; }
  // FLOPPY_0 .. FLOPPY_3.
  path floppy_file(int drive) const;

 private:
  path root_;
};

}  // namespace zx
