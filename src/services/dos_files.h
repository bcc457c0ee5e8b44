// DOS file handles and file I/O on host files below the virtual drives (dos_drives.h).
//
// The handle table ties a DOS handle to an open host file: handle = host file number + 4, the
// number being the lowest from 1 up that no open file uses, so the first file opened after a
// reset gets handle 5. At most DosState::MAX_FILES files are open at once; an open or create
// beyond that fails with DOS error 4 and touches nothing. Handles 0..4 are the standard devices
// (input, output, error, auxiliary, printer) and never reach the table; any other handle that
// is not in the table is refused (DOS error 6).
//
// Every operation that changes a file tells the step-back history first (ServiceHooks::
// set_FILE_WRITE_OPERATION_BACKSTEP, while step back is enabled).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace zx {

struct Services;
struct DosState;

// DOS attribute bits.
enum : uint16_t { ATTR_READ_ONLY = 1, ATTR_HIDDEN = 2, ATTR_SYSTEM = 4, ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20 };

// Create (empty, read and write) or open (mode 0 read, 1 write, 2 read and write). The result
// is the DOS handle, or the DOS error code negated: -3 (path not found, refused), -4 (too many
// open files).
int CREATE_VIRTUAL_FILE(Services& s, std::string_view dosPath, uint16_t attributes);
int OPEN_VIRTUAL_FILE(Services& s, std::string_view dosPath, uint8_t mode);
// For the step-back history: a new descriptor of the host file behind `number` (none open, with
// errno set, when the number is not open or the host refuses); and such a file put back under
// its old number (the DOS handle, the table then owning `fd`, which is left empty; -1 when the
// number is in use or out of range or the table is full, and `fd` stays as it was).
host::FileDescriptor duplicate_host_file(const DosState& d, int number);
int reinstate_host_file(DosState& d, int number, host::FileDescriptor& fd, const std::string& path, uint8_t mode);

// Close: true for an open file and for the standard handles 0..4; false for any other handle,
// and for an open file whose host file does not close (its handle is gone all the same).
bool CLOSE_VIRTUAL_FILE(Services& s, int handle);
// One byte at the file position; DosState::iVFILE_ERROR, bVFILE_EOF and the machine's
// bSTD_DEVICE_HANDLE tell the caller what happened. At MAX_FILE_POSITION a longer host file ends
// for the program (bVFILE_EOF), so that the position never passes what a seek can answer.
uint8_t READ_VIRTUAL_FILE(Services& s, int handle);
// The largest file position, and so the largest file length, that a program can reach: a seek
// takes a signed 32-bit position and answers it in DX:AX, so that a byte written at this position
// or beyond would make a file whose end no seek could find; such a byte is not written.
inline constexpr int64_t MAX_FILE_POSITION = INT32_MAX;
// One byte at the file position; false when the caller must stop. At MAX_FILE_POSITION the
// file has no room left: false with no error (iVFILE_ERROR 0), so that the write ends short, as
// on a full disk.
bool WRITE_VIRTUAL_FILE(Services& s, int handle, uint8_t value);
// Deletes a regular file.
bool DELETE_VIRTUAL_FILE(Services& s, std::string_view dosPath);
// Moves the position (method 0 from the start, 1 from the current position, 2 from the end)
// and returns it; iVFILE_ERROR tells whether it worked. A position past MAX_FILE_POSITION fails.
int32_t SEEK_VIRTUAL_FILE(Services& s, int handle, int32_t offset, uint8_t method);
// Renames or moves a file or folder on one drive; never replaces an existing name and never
// moves a drive root or the output folder.
bool RENAME_VIRTUAL_FILE(Services& s, std::string_view oldPath, std::string_view newPath);

// DOS attributes of a file or folder (read-only from the host's write permission, directory
// from the file type).
bool GET_VFILE_attributes(Services& s, std::string_view dosPath, uint16_t& attributes);
// AH=43h AL=1: tells the step-back history first (FILE_OP_ATTRIBUTES), which puts the old ones back.
bool set_VFILE_attributes(Services& s, std::string_view dosPath, uint16_t attributes);
bool set_VFILE_attributes_FILE(Services& s, const std::filesystem::path& host, uint16_t attributes);

// Standard handles: 0 and 3 are refused with a message and a stopped run (true); the write to
// 1, 2 (screen) and 4 (printer) serves the whole block of the current AH=40h (DS:DX, CX) at once.
bool check_STDIN_handle(Services& s, int handle);
bool check_AUX_handle(Services& s, int handle);
bool write_to_STANDARD_DEVICE(Services& s, int handle);

void set_VERIFY_FLAG(DosState& d, uint8_t flag);
uint8_t get_VERIFY_FLAG(const DosState& d);

// Look-ups by host file number (handle - 4) for the step-back history.
std::string get_FILENAME_from_FILENUM(const DosState& d, int number);
uint8_t get_FILE_MODE_from_FILENUM(const DosState& d, int number);
// The file position (0 = first byte); -1 when the number is not open.
int64_t get_FILE_POSITION(const DosState& d, int number);
bool set_FILE_POSITION(DosState& d, int number, int64_t position);

}  // namespace zx
