// Shared pieces of the DOS drive, file, memory and floppy services (not for other subsystems).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "services/file_operations.h"
#include "services/services.h"

namespace zx::dos {

inline constexpr const char* CRLF = "\r\n";

// Upper-case hexadecimal without leading zeros ("0" for 0).
std::string hx(uint32_t v);
// A message owned by the emulator window.
void report(std::string_view text);
// Stops the run.
void stop(Services& s);
// Stops the run and marks that an error was shown.
void stop_and_flag(Services& s);
// Tells the step-back history about a file operation (only while step back is enabled).
void backstep(Services& s, FileOperationKind kind, const std::string& first, const std::string& second,
              int fileNumber, int mode);
// The failure report of a file or folder operation.
inline void backstep_failed(Services& s) { backstep(s, FILE_OP_NONE, "", "", -1, 0); }
// A delete, create or open reported to the history went through.
void backstep_done(Services& s);
// The delete reported last was done by the history's move of its file to the backup.
bool backstep_moved_file(Services& s);

// Renames `from` to `to` unless something exists at `to`.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// CF through the IRET requests.
inline void set_cf(Services& s) { s.machine.bSET_CF_ON_IRET = true; }
inline void clear_cf(Services& s) { s.machine.bCLEAR_CF_ON_IRET = true; }

}  // namespace zx::dos
