// "write .bin file to virtual floppy drive": a binary file is loaded as the program at 0100:0000
// (linear 1000h) by the emulator's binary loader, and the floppy service writes it from there,
// sector by sector, into the image FLOPPY_n of the program folder from a chosen cylinder, head
// and sector on (the same path as the emulated INT 13h write). The rest of the last sector is
// the memory that follows the file.
//
// The run is checked before anything is touched: a missing file, an empty file, more than 255
// sectors, a run past the last sector of the disk (2880) and a missing image are refused with
// a message (the image is never created here). The image must be usable by the machine
// set-up's rule (services/floppy.h: a regular file, no symbolic link): a linked image is refused
// with that reason before the program in memory is replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zx {
struct Services;
}

namespace zx::tools {

inline constexpr int kFloppySectors = 2880;  // 80 cylinders x 2 heads x 18 sectors
inline constexpr int32_t kFloppyWriterLoadAddress = 0x1000;  // 0100:0000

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

// Loads the file as the program at 0100:0000 (registers, panes and caption set for it);
// false when it could not be loaded (the loader has said why).
using LoadAt0100 = std::function<bool(const std::string& path)>;

// The "write" command. Returns the one message to show (through mbox, by the window): the
// checks' refusals in their order, the write's outcome, or "" when `confirm` answered No or the
// load failed. After a load the program counts as terminated (bTERMINATED).
std::string writeBinToFloppy(Services& s, const FloppyWrite& w, const std::function<bool()>& confirm,
                             const LoadAt0100& load);

}  // namespace zx::tools
