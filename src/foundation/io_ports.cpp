/*
 * Reads and writes single bytes of the port file at the port's position, opening it through
 * open_shared_file on each access. pread and pwrite are retried while a signal interrupts them.
 * Word access splits into two byte accesses, low byte first, and skips the second byte at the top
 * position.
 */
#include "foundation/io_ports.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/convert.h"
#include "foundation/shared_files.h"

namespace zx {

namespace {

bool port_in_range(std::int32_t port) { return port >= 0 && port <= kMaxPortFilePosition; }

}  // namespace

std::uint8_t READ_IO_BYTE(const std::filesystem::path& port_file, std::int32_t port) {
  if (!port_in_range(port)) return 0;
  const host::PlacedFile file = open_shared_file(port_file, O_RDONLY);
  const int fd = file.fd.get();
  if (fd < 0) return 0;
  std::uint8_t value = 0;
  ssize_t n;
  do {
    n = ::pread(fd, &value, 1, port);
  } while (n < 0 && errno == EINTR);
  // n is 0 at or past the end of the file, which reads as 0.
  return n == 1 ? value : 0;
}

void WRITE_IO_BYTE(const std::filesystem::path& port_file, std::int32_t port, std::uint8_t value) {
  if (!port_in_range(port)) return;
  const host::PlacedFile file = open_shared_file(port_file, O_WRONLY | O_CREAT);
  const int fd = file.fd.get();
  if (fd < 0) return;
  ssize_t n;
  do {
    n = ::pwrite(fd, &value, 1, port);
  } while (n < 0 && errno == EINTR);
}

std::int16_t READ_IO_WORD(const std::filesystem::path& port_file, std::int32_t port) {
  const std::uint8_t lo = READ_IO_BYTE(port_file, port);
  // Port 10001h would read 0 anyway; the guard only saves a second open.
  const std::uint8_t hi = port < kMaxPortFilePosition ? READ_IO_BYTE(port_file, port + 1) : 0;
  return make_WORD(lo, hi);
}

void WRITE_IO_WORD(const std::filesystem::path& port_file, std::int32_t port, std::int16_t value) {
  WRITE_IO_BYTE(port_file, port, math_get_low_byte_of_word(value));
  // The high byte of a word at 10000h is dropped, as 10001h lies outside the file's range.
  if (port < kMaxPortFilePosition) WRITE_IO_BYTE(port_file, port + 1, math_get_high_byte_of_word(value));
}

}  // namespace zx
