#pragma once
// Extensions, and where a file goes by its extension: the editor or the emulator.
#include <string>
#include <string_view>

namespace zx {

// The comma-separated list of extensions that open in the editor.
extern const std::string_view sTEXT_EXTENSIONS;

// The upper-cased text from the last "." to the end when that "." lies after the last "\" or
// "/"; otherwise empty.
std::string extract_extension(std::string_view path);
// True when `ext` occurs anywhere in sTEXT_EXTENSIONS, ignoring case (so "" is always found).
bool is_text_extension(std::string_view ext);

enum class Destination {
  Editor,
  Emulator,        // an executable, a boot or bin image
  EmulatorBinary,  // any other file, loaded as a binary image
};

// The editor's open command: a name without extension opens in the editor.
Destination editor_destination(std::string_view path, bool force_to_edit);
// The command line: a name without extension loads into the emulator.
Destination command_line_destination(std::string_view path);

}  // namespace zx
