#pragma once
// The editor's file work, without windows: source bytes in and out, the block commands,
// extensions and where a file goes (editor or emulator), and the command line.
//
// The editor keeps a file's bytes: the text box shows the file's lines joined by LF, whatever
// ended them in the file, and a save puts each line's own end back, so a file read and saved
// unchanged is byte-identical.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// ---------------------------------------------------------------------------
// Line ends
//
// A line ends in CR LF, LF or a lone CR; the text box shows each as a line break. A save gives
// every line an end again: a line that was not edited gets its own end back, an edited line
// keeps its end (typed text goes before the end, never between CR and LF), and a new line takes
// the file's usual end: its most common one, CR LF in a tie or in a file that has none, LF where
// LF and a lone CR tie. Decoding a save gives the text saved back, whatever the edits.

enum class LineEnd : uint8_t { None, CrLf, Lf, Cr };

struct EditorText {
  std::string text;           // the lines joined by LF
  std::vector<LineEnd> ends;  // the end of each line of `text` in the file (the last line's: None)
  LineEnd usual = LineEnd::CrLf;
};

// The file's bytes as the editor shows them, with the end of every line.
EditorText decode_source(std::string_view bytes);
// `text` (lines joined by LF, as the text box holds it now) as the bytes of the file that was
// read as `read`. Its lines are matched to the lines read (the longest run of unchanged lines in
// order), and each run of changed lines to the lines read in its place character by character,
// line breaks included: an unchanged line takes its own end, a line break kept takes its end (a
// line edited keeps its end, a line joined to the next ends as the next did), and any other
// (a new line, a line break typed into a line) takes `read.usual`. The last line gets no end.
// An empty line after a line that ends in a lone CR ends in a lone CR where it would end in LF
// (CR and LF would read back as one end), so decoding the result always gives `text` back.
std::string encode_source(std::string_view text, const EditorText& read);
// True when every line read ends in `read.usual` (the last line, which has no end, aside): then
// every line of a save takes the usual end and none needs its own found.
bool ends_alike(const EditorText& read);

// ---------------------------------------------------------------------------
// Files

struct ReadResult {
  bool ok = false;
  std::string bytes;
  std::string error;  // lower case, when !ok
};

// The file that the source path `path` names: a symbolic link is followed (the student chose the
// file there, unlike a file that a program places), link after link, to the path of the file it
// points to, which may not exist yet. Opening and saving both go by this path, so a save writes
// the file that was read and the link stays a link. Empty, with the lower-case `error`, when the
// links go round.
std::filesystem::path source_file_target(const std::filesystem::path& path, std::string& error);

// Reads the file that `path` names whole. It is opened first, without blocking and without
// following a link put in its place, and read only when the open file is a regular file: a
// directory, a FIFO or a device is refused.
ReadResult read_source_bytes(const std::filesystem::path& path);

// Writes `bytes` to a temporary file beside the file that `path` names and renames it over that
// file, so a failed save leaves the old file as it was. The file keeps its permission bits (a new
// one gets those the umask leaves); a directory, a FIFO or a device there is refused. Returns the
// lower-case error description, empty on success.
std::string save_source_bytes(const std::filesystem::path& path, std::string_view bytes);

namespace testing {
// Runs, when set, after read_source_bytes has found the file a path names and before it opens it:
// tests put another kind of file there.
extern void (*beforeSourceOpen)(const std::filesystem::path& target);
}  // namespace testing

// ---------------------------------------------------------------------------
// Block commands (on the selected text, lines joined by LF)

// ";" at the start of every piece cut at LF; an empty selection stays empty.
std::string comment_block(std::string_view selection);
// At most one ";" removed per piece: the first character, or the first after blanks and tabs.
std::string uncomment_block(std::string_view selection);

// ---------------------------------------------------------------------------
// Extensions and destinations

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

// ---------------------------------------------------------------------------
// Command line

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

// ---------------------------------------------------------------------------
// Examples

// The example file of menu index 1..10 ("" for any other index).
std::string example_file_name(int index);
// The menu caption of index 1..10 and 99 ("" for any other index).
std::string example_caption(int index);

}  // namespace zx
