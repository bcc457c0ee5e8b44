#pragma once
// Path texts, host files and folders, and small host tools.
//
// Two kinds of paths meet here:
//  * DOS paths of the emulated program and of the assembler's texts use "\".
//    ExtractFilePath, ExtractFileName, add_backslash, cut_leading_backslash
//    and cut_trailing_backslash work on "\" only.
//  * Host paths use "/" (std::filesystem). A host path is absolute when it
//    starts with "/" (is_absolute_host_path).
// CutExtension serves both: it cuts only at a "." after the last "\" or "/".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zx {

class Prompter;

// --- path texts -------------------------------------------------------------

// True when the path names an existing file or folder; false for "" and for
// any error.
bool file_exists(std::string_view path);

// Up to and including the last "\"; "" when there is none.
std::string ExtractFilePath(std::string_view path);
// After the last "\"; the whole text when there is none.
std::string ExtractFileName(std::string_view path);

// 1-based position of the last occurrence of `sought` that begins at or after
// `start` (1-based), without regard to case; overlapping matches count. 0 when
// there is none (also for an empty `sought`).
std::int32_t last_InStr(std::int32_t start, std::string_view text, std::string_view sought);

// The text before the last "." that follows the last path separator ("\" or
// "/"), blanks trimmed at both ends; the trimmed whole text when the file name
// has no ".". "C:\my.dir\file" stays "C:\my.dir\file".
std::string CutExtension(std::string_view path);

std::string add_backslash(std::string_view path);          // "" stays ""
std::string cut_leading_backslash(std::string_view path);
std::string cut_trailing_backslash(std::string_view path);  // trims blanks first

// A host path is absolute when it starts with "/".
bool is_absolute_host_path(std::string_view path);

// --- host folders and files ---------------------------------------------------

// Creates the folder (last level only) when it does not exist; failures are
// ignored.
void myMKDIR(std::string_view folder);
// Makes the folder the process's current folder; false for "" or on failure.
bool myChDir(std::string_view folder);
// The host has no short (8.3) names: the path itself when it exists, else "".
std::string get_short_path(std::string_view path);
// The host has no system folder of that kind: always "".
std::string get_system_dir();

// Copies `source` over `target`: the bytes go to a temporary file beside the
// target, which is then renamed over it. On any failure the target is left as
// it was, the temporary file is removed and the result is false.
bool COPY_FILE(const std::filesystem::path& source, const std::filesystem::path& target);

// --- small tools --------------------------------------------------------------

// An 8-character DOS file-name stem: "?" becomes "0", blank becomes "_", only
// A-Z, a-z, 0-9, "-" and "_" are kept ("my prog?.asm" gives my_prog0).
std::string make_DOS_name(std::string_view text);

// Decimal digits with "," between groups of three (1234567 gives 1,234,567).
std::string add_thousands_separators(std::uint32_t value);

// Waits `seconds` on the clock; it lets no window events run. `stop` is asked
// after each short slice and ends the wait early when it gives true (a stop of
// the run). A wait of more than 10 seconds, a negative one or NaN returns after
// one look at `stop`.
void wait_ms(float seconds, const std::function<bool()>& stop);

// The clock a wait runs on: the steady clock and a sleeping thread by default; tests give one of
// their own.
class WaitClock {
 public:
  virtual ~WaitClock() = default;
  virtual std::chrono::nanoseconds now() = 0;
  virtual void sleep(std::chrono::nanoseconds d) = 0;
};
// wait_ms on the given clock.
void wait_ms(float seconds, const std::function<bool()>& stop, WaitClock& clock);

// The outside DOS debugger "debug.exe" does not exist on this host. With an
// empty path the user is first asked (default No) "no file is loaded. start
// debug.exe without parameters?"; No gives "". Otherwise the result is the
// plain reason why nothing was started; the caller reports it through mbox as
// "debug.exe: " + reason. Nothing is launched, copied, deleted or overwritten.
std::string start_debug_exe(std::string_view path, Prompter& prompter);

}  // namespace zx
