/*
 * Handles a file named on the command line or dropped. PROCESS_CMD_Line first unquotes the text,
 * then resolves it as an absolute path or against the launch folder and then the program folder.
 * It requires a regular file, picks the destination from the extension and calls the matching
 * callback. Each failure is reported through prompter() and returns nullopt.
 */
#include "ide/command_line.h"

#include "foundation/messages.h"

namespace zx {

namespace fs = std::filesystem;

std::string unquote_command_line(std::string_view text) {
  // Only spaces are trimmed; tabs stay part of the path.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  std::string s(text.substr(first, last - first + 1));
  if (!s.empty() && s.front() == '"') {
    // `"a b" c` gives `a b`, an unclosed `"a b` gives `a b`, and unquoted text keeps all its
    // words.
    const std::size_t close = s.find('"', 1);
    // An unclosed quote loses only itself.
    s = close == std::string::npos ? s.substr(1) : s.substr(1, close - 1);
  }
  return s;
}

fs::path resolve_file_path(std::string_view text, const fs::path& launch_dir, const fs::path& program_dir) {
  if (text.empty()) return {};
  std::error_code ec;
  const fs::path p{std::string(text)};
  // An error from exists counts as not existing.
  auto exists = [&ec](const fs::path& q) { return fs::exists(q, ec); };
  if (p.is_absolute()) return exists(p) ? p.lexically_normal() : fs::path{};
  // The launch folder is tried before the program folder, and an empty base is skipped.
  for (const fs::path& base : {launch_dir, program_dir}) {
    if (base.empty()) continue;
    const fs::path q = fs::absolute(base / p, ec).lexically_normal();
    if (!ec && exists(q)) return q;
  }
  return {};
}

std::optional<Destination> PROCESS_CMD_Line(std::string_view text, const CommandLineTargets& targets) {
  const std::string path = unquote_command_line(text);
  if (path.empty()) return std::nullopt;
  const fs::path resolved = resolve_file_path(path, targets.launch_dir, targets.program_dir);
  if (resolved.empty()) {
    // The message shows the path as typed, not the resolved one.
    prompter().message("file not found:\r\n" + path, "");
    return std::nullopt;
  }
  std::error_code ec;
  const fs::file_status st = fs::status(resolved, ec);
  if (ec || !fs::is_regular_file(st)) {
    // When status fails, st holds no directory type, so the message says "not a regular file:".
    prompter().message(std::string(fs::is_directory(st) ? "is a directory:" : "not a regular file:") +
                           "\r\n" + path,
                       "");
    return std::nullopt;
  }
  // The destination is judged on the path as typed, while the callbacks receive the resolved
  // absolute path.
  const Destination d = command_line_destination(path);
  const std::string full = resolved.string();
  if (d == Destination::Editor) {
    // A missing callback is skipped, but the destination is still returned.
    if (targets.open_in_editor) targets.open_in_editor(full);
  } else if (targets.load_in_emulator) {
    targets.load_in_emulator(full, d == Destination::EmulatorBinary);
  }
  return d;
}

}  // namespace zx
