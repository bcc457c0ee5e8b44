#include "services/floppy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/lang.h"
#include "foundation/program_folder.h"
#include "services/dos_internal.h"
#include "services/services.h"

namespace zx {

namespace {

constexpr int SECTOR = 512;

// Opens the image of `drive` when it is a file; -1 otherwise.
int open_image(const Services& s, uint8_t drive, int flags) {
  const auto path = s.folder.floppy_file(drive);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return ::open(path.c_str(), flags | O_CLOEXEC);
}

void failed(Services& s) {
  dos::set_cf(s);
  s.machine.AL = 0;
}

void done(Services& s, uint8_t count) {
  dos::clear_cf(s);
  s.machine.AH = 0;
  s.machine.AL = count;
}

void copy_sector_to_RAM(Services& s, int32_t address) {
  for (int i = 0; i < SECTOR; ++i) s.machine.mWRITE_BYTE(address + i, s.dos.SECTOR_BUFFER[i]);
}

void fill_sector_from_RAM(Services& s, int32_t address) {
  for (int i = 0; i < SECTOR; ++i) s.dos.SECTOR_BUFFER[i] = s.machine.mREAD_BYTE(address + i);
}

}  // namespace

void read_sectors(Services& s, uint8_t count, uint8_t cylinder, uint8_t sector, uint8_t head, uint8_t drive,
                  int32_t& address) {
  const int fd = open_image(s, drive, O_RDONLY);
  if (fd < 0) return failed(s);
  const int32_t index = CHS_to_sector_index(cylinder, head, sector);
  for (int i = 0; i < count; ++i) {
    const int64_t record = int64_t{index} + i;
    // A record that the image does not hold whole fails: no stale bytes reach memory.
    if (record < 0 || ::pread(fd, s.dos.SECTOR_BUFFER.data(), SECTOR, record * SECTOR) != SECTOR) {
      ::close(fd);
      return failed(s);
    }
    copy_sector_to_RAM(s, address);
    address += SECTOR;
  }
  ::close(fd);
  done(s, count);
}

void write_sectors(Services& s, uint8_t count, uint8_t cylinder, uint8_t sector, uint8_t head, uint8_t drive,
                   int32_t& address) {
  const int fd = open_image(s, drive, O_WRONLY);
  if (fd < 0) return failed(s);
  const int32_t index = CHS_to_sector_index(cylinder, head, sector);
  for (int i = 0; i < count; ++i) {
    const int64_t record = int64_t{index} + i;
    if (record < 0) {
      ::close(fd);
      return failed(s);
    }
    fill_sector_from_RAM(s, address);
    address += SECTOR;
    if (::pwrite(fd, s.dos.SECTOR_BUFFER.data(), SECTOR, record * SECTOR) != SECTOR) {
      ::close(fd);
      return failed(s);
    }
  }
  ::close(fd);
  done(s, count);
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
