#include "services/floppy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/lang.h"
#include "foundation/program_folder.h"
#include "foundation/shared_files.h"
#include "services/dos_internal.h"
#include "services/memory_block.h"
#include "services/services.h"

namespace zx {

namespace {

constexpr int SECTOR = 512;

// Opens the image of `drive` when it is a regular file (no FIFO, no link followed; a link is
// said once); no descriptor otherwise.
host::FileDescriptor open_image(const Services& s, uint8_t drive, int flags) {
  return open_shared_file(s.folder.floppy_file(drive), flags).fd;
}

bool failed(Services& s) {
  dos::set_cf(s);
  s.machine.AL = 0;
  return false;
}

bool done(Services& s, uint8_t count) {
  dos::clear_cf(s);
  s.machine.AH = 0;
  s.machine.AL = count;
  return true;
}

// False when the sector reached the end of memory (reported once; the bytes before it moved).
bool copy_sector_to_RAM(Services& s, int32_t address) {
  return write_block_to_memory(s.machine, address, s.dos.SECTOR_BUFFER.data(), SECTOR) == SECTOR;
}

bool fill_sector_from_RAM(Services& s, int32_t address) {
  return read_block_from_memory(s.machine, address, s.dos.SECTOR_BUFFER.data(), SECTOR) == SECTOR;
}

}  // namespace

bool floppy_image_usable(const std::filesystem::path& image) {
  struct stat st;
  return ::lstat(image.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool read_sectors(Services& s, uint8_t count, uint8_t cylinder, uint8_t sector, uint8_t head, uint8_t drive,
                  int32_t& address) {
  const host::FileDescriptor image = open_image(s, drive, O_RDONLY);
  if (!image.ok()) return failed(s);
  const int32_t index = CHS_to_sector_index(cylinder, head, sector);
  for (int i = 0; i < count; ++i) {
    const int64_t record = int64_t{index} + i;
    // A record that the image does not hold whole fails: no stale bytes reach memory.
    if (record < 0 || ::pread(image.get(), s.dos.SECTOR_BUFFER.data(), SECTOR, record * SECTOR) != SECTOR)
      return failed(s);
    const bool whole = copy_sector_to_RAM(s, address);
    address += SECTOR;
    if (!whole) return failed(s);
  }
  return done(s, count);
}

bool write_sectors(Services& s, uint8_t count, uint8_t cylinder, uint8_t sector, uint8_t head, uint8_t drive,
                   int32_t& address) {
  const host::FileDescriptor image = open_image(s, drive, O_WRONLY);
  if (!image.ok()) return failed(s);
  const int32_t index = CHS_to_sector_index(cylinder, head, sector);
  for (int i = 0; i < count; ++i) {
    const int64_t record = int64_t{index} + i;
    // A sector that memory does not hold whole is not written: nothing past the end reaches
    // the image.
    if (record < 0 || !fill_sector_from_RAM(s, address)) return failed(s);
    address += SECTOR;
    if (::pwrite(image.get(), s.dos.SECTOR_BUFFER.data(), SECTOR, record * SECTOR) != SECTOR) return failed(s);
  }
  return done(s, count);
}

void bios_int13(Services& s) {
  Machine& m = s.machine;
  int32_t address = Machine::linear(m.ES, m.get_BX());
  switch (m.AH) {
    case 0x00:
      dos::clear_cf(s);
      break;
    case 0x02:
      read_sectors(s, m.AL, m.CH, m.CL, m.DH, m.DL, address);
      break;
    case 0x03:
      write_sectors(s, m.AL, m.CH, m.CL, m.DH, m.DL, address);
      break;
    default:
      dos::report("INT 13h, AH=0" + dos::hx(m.AH) + "h   " + cMT("- not supported yet.") + dos::CRLF +
                  cMT("refer to the list of supported interrupts"));
      dos::stop_and_flag(s);
      break;
  }
}

}  // namespace zx
