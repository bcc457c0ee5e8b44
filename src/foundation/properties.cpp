/*
 * Looks up one key in a key = value text file taken from the program folder. The whole file is
 * read into memory, and for_each_line then hands each line to a callback, which does nothing more
 * once a value has been found, so the first matching line wins.
 */
#include "foundation/properties.h"

#include <fstream>
#include <optional>
#include <utility>

#include "foundation/line_end.h"
#include "foundation/program_folder.h"
#include "foundation/tokenizer.h"

namespace zx {

std::string get_property(const ProgramFolder& folder, std::string_view file, std::string_view key,
                         std::string_view default_value) {
  // A 0 byte would cut the name short when the file is opened: another file.
  if (file.empty() || file.find('\0') != std::string_view::npos) return std::string(default_value);
  const auto path = folder.resolve(file);
  std::error_code ec;
  // Folders and missing paths are turned away here, before any open is tried.
  if (!std::filesystem::is_regular_file(path, ec)) return std::string(default_value);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string(default_value);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end sets eof and fail, which is normal; only bad marks a real read error.
  if (in.bad()) return std::string(default_value);

  std::optional<std::string> found;
  for_each_line(content, [&](std::string_view text, LineEnd end) {
    if (found || (end == LineEnd::None && text.empty())) return;  // the first key's; none after the last end
    std::string line(text);
    for (char& c : line)
      if (c == '\t') c = ' ';
    line = trim_blanks(line);
    const auto eq = line.find('=');
    // A line without "=" has the empty key, so looking up "" matches it and its value is the whole
    // line.
    const std::string line_key = eq == std::string::npos ? std::string() : trim_blanks(line.substr(0, eq));
    if (line_key != key) return;

    std::string value = trim_blanks(eq == std::string::npos ? line : line.substr(eq + 1));
    const auto semicolon = value.find(';');
    // tabs_to_spaces also trims, so the blank before ";" goes: "rate = 9600 ; baud" gives "9600".
    if (semicolon != std::string::npos) value = tabs_to_spaces(value.substr(0, semicolon));
    found = std::move(value);
  });
  if (found) return *found;
  return std::string(default_value);
}

}  // namespace zx
