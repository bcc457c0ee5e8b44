// Virtual floppy sector I/O: drive n is the image file FLOPPY_n of the program folder, raw
// 512-byte sectors of 80 cylinders x 2 heads x 18 sectors. Every transfer opens the image,
// moves its sectors and closes it again, so outside programs may share the file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zx {

struct Services;

// The one rule for a drive's image: a regular file reached without a symbolic link. The machine
// set-up counts only such images, the floppy writer refuses any other, and INT 13h opens them by
// the same rule (foundation/shared_files.h).
bool floppy_image_usable(const std::filesystem::path& image);

// Sector index of cylinder c, head h, sector s (from 1): c x 36 + h x 18 + s - 1.
inline int32_t CHS_to_sector_index(uint8_t cylinder, uint8_t head, uint8_t sector) {
  return cylinder * 36 + head * 18 + sector - 1;
}

// `count` sectors from (cylinder, head, sector) of drive `drive` to memory from `address` on
// (advanced by 512 per sector). CF clear, AH = 0, AL = count on success; CF set and AL = 0
// (AH unchanged) for a missing image, sector 0, a sector past the end of the image or a host
// failure. Sectors moved before a failure stay moved. A sector that reaches past the end of
// memory ends the transfer as a failure: its bytes inside memory are written, the end of
// memory is reported once (memory_block.h) and no byte is written past it. True when every
// sector moved (CF clear).
bool read_sectors(Services& s, uint8_t count, uint8_t cylinder, uint8_t sector, uint8_t head, uint8_t drive,
                  int32_t& address);
// The same from memory to the image; a sector past the end lengthens the file. A sector that
// memory does not hold whole is not written (reported once, CF set, AL = 0). True when every
// sector was written.
bool write_sectors(Services& s, uint8_t count, uint8_t cylinder, uint8_t sector, uint8_t head, uint8_t drive,
                   int32_t& address);

}  // namespace zx
