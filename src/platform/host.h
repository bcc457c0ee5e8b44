#pragma once
// Host calls: the executable's folder and starting outside programs.
//
// Outside programs are started directly from an argument vector
// (posix_spawnp): no shell ever sees the arguments, so blanks, quotes and
// shell characters in file names are passed through as they are.
#include <optional>
#include <string>
#include <vector>

namespace zx::host {

// The folder of the running executable ("" when it cannot be found).
std::string executable_dir();

// Starts argv[0] (looked up on PATH when it has no "/") with the arguments
// argv[1..], in `working_dir` when it is not empty, and does not wait for it.
// Returns "" on success, else a plain lower-case reason ("file not found",
// "no program given", ...). Finished children are reaped on later calls.
std::string launch_program(const std::vector<std::string>& argv, const std::string& working_dir = {});

// The same, and gives the started program's process id in `pid` (0 on failure).
std::string launch_program(const std::vector<std::string>& argv, const std::string& working_dir, long& pid);

// True while the program started with that process id (by launch_program) has not ended.
bool program_running(long pid);

// How that program ended: nullopt while it runs, else its exit code (-1 when a signal ended it
// or the process id is not one of ours or was forgotten long ago).
std::optional<int> program_exit_code(long pid);

}  // namespace zx::host
