/*
 * Adapts the DOS file services for the emulator's file host. Each method forwards to the service
 * functions with the shared service state s_ or its DOS part. Handles and positions are translated
 * on the way: a reinstated handle must be above 4, and positions are one-based here but zero-based
 * in the services, with a negative service result read as 0.
 */
#include "emulator/dos_file_host.h"

#include <cstdint>

#include "services/dos_files.h"
#include "services/services.h"

namespace zx {

void DosFileHost::CLOSE_VIRTUAL_FILE(int16_t dosHandle) { zx::CLOSE_VIRTUAL_FILE(s_, dosHandle); }

host::FileDescriptor DosFileHost::duplicateFile(int16_t fileNumber) { return duplicate_host_file(s_.dos, fileNumber); }

int16_t DosFileHost::reinstateFile(int16_t fileNumber, host::FileDescriptor& fd, const std::string& hostPath,
                                   uint8_t mode) {
  const int handle = reinstate_host_file(s_.dos, fileNumber, fd, hostPath, mode);
  // Handles 0 to 4 are the DOS standard devices, so a result in that range counts as failure.
  return handle > 4 ? static_cast<int16_t>(handle) : int16_t{-1};
}

std::string DosFileHost::get_FILENAME_from_FILENUM(int16_t fileNumber) {
  return zx::get_FILENAME_from_FILENUM(s_.dos, fileNumber);
}

uint8_t DosFileHost::get_FILE_MODE_from_FILENUM(int16_t fileNumber) {
  return zx::get_FILE_MODE_from_FILENUM(s_.dos, fileNumber);
}

int64_t DosFileHost::getFilePosition(int16_t fileNumber) {
  const int64_t p = get_FILE_POSITION(s_.dos, fileNumber);
  // Zero-based position 0 becomes 1. A negative result from the service becomes 0.
  return p < 0 ? 0 : p + 1;
}

void DosFileHost::setFilePosition(int16_t fileNumber, int64_t position) {
  // Positions below 1 are ignored.
  if (position >= 1) set_FILE_POSITION(s_.dos, fileNumber, position - 1);
}

}  // namespace zx
