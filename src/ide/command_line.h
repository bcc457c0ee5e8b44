#pragma once
// The command line (and a dropped file): the file it names, found and opened where its
// extension sends it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ide/destinations.h"

namespace zx {

// Trimmed of blanks; a leading quoted path loses its quotes and the words after it.
std::string unquote_command_line(std::string_view text);

// `path` when it is absolute and exists; else launch_dir/path, else program_dir/path when that
// exists (file or folder); else empty. The result is absolute.
std::filesystem::path resolve_file_path(std::string_view path, const std::filesystem::path& launch_dir,
                                        const std::filesystem::path& program_dir);

struct CommandLineTargets {
  std::filesystem::path launch_dir;
  std::filesystem::path program_dir;
  std::function<void(const std::string& path)> open_in_editor;
  std::function<void(const std::string& path, bool as_binary)> load_in_emulator;
};

// Opens the file named on the command line (or dropped) where its extension sends it, with its
// resolved absolute path. A missing file, a folder or anything but a regular file is reported
// in a message box and nothing else happens. Returns the destination taken.
std::optional<Destination> PROCESS_CMD_Line(std::string_view text, const CommandLineTargets& targets);

}  // namespace zx
