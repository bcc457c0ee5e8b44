// "write .bin file to virtual floppy drive": a binary file is loaded into emulated memory at
// 0100:0000 (linear 1000h) and written from there, sector by sector, into the image FLOPPY_n
// of the program folder from a chosen cylinder, head and sector on.
//
// The run is checked before anything is touched: a missing file, an empty file, more than 255
// sectors, a run past the last sector of the disk (2880) and a missing image are refused with
// a message. The last sector is padded with zeros, not with the memory behind the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "cpu/machine.h"
#include "foundation/program_folder.h"

namespace zx::tools {

inline constexpr int kFloppySectors = 2880;  // 80 cylinders x 2 heads x 18 sectors

// The length divided by 512, rounded up.
int64_t sectors_for_size(int64_t length);
// "Size: 512 bytes. Sectors: 1" for an existing file, else "".
std::string sizeLabel(const std::string& path);

struct FloppyWrite {
  std::string path;     // the host path of the file, as typed
  int drive = 0;        // 0..3
  int cylinder = 0;     // 0..79
  int head = 0;         // 0..1
  int sector = 1;       // 1..18
};

// The messages, in the order the checks run. Returns the one message shown (through mbox by
// the window) and performs the write when every check passed and `confirm` answered Yes.
// `confirm` is asked after the checks; "" is returned when it answers No.
std::string writeBinToFloppy(Machine& m, const ProgramFolder& folder, const FloppyWrite& w,
                             const std::function<bool()>& confirm);

}  // namespace zx::tools
