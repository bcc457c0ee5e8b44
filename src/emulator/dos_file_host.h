// The DOS handle table as the undo of file operations reaches it (StepBackFileHost over the
// services' file table). File numbers are host file numbers (DOS handle - 4). Positions are
// 1-based here (the first byte is position 1), as the step-back records keep them; the handle
// table counts from 0.
#pragma once

#include "emulator/step_back.h"

namespace zx {

struct Services;

class DosFileHost : public StepBackFileHost {
 public:
  explicit DosFileHost(Services& s) : s_(s) {}
  void CLOSE_VIRTUAL_FILE(int16_t dosHandle) override;
  host::FileDescriptor duplicateFile(int16_t fileNumber) override;
  int16_t reinstateFile(int16_t fileNumber, host::FileDescriptor& fd, const std::string& hostPath,
                        uint8_t mode) override;
  std::string get_FILENAME_from_FILENUM(int16_t fileNumber) override;
  uint8_t get_FILE_MODE_from_FILENUM(int16_t fileNumber) override;
  int64_t getFilePosition(int16_t fileNumber) override;
  void setFilePosition(int16_t fileNumber, int64_t position) override;

 private:
  Services& s_;
};

}  // namespace zx
