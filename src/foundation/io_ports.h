#pragma once
// The port file shared with outside device programs: one byte per I/O port,
// port p at byte position p (a word port uses p and p + 1, low byte first).
// Every access opens and closes the file, so device programs see each write
// at once. The file is used only when it is a regular file reached without a
// symbolic link (foundation/shared_files.h): anything else at its path (a FIFO,
// a folder, a link) reads 0 and takes no write, and a link is said once.
//
// Ports 0..kMaxPortFilePosition only: any other port reads 0 and is not
// written (a word at FFFFh reaches position 10000h).
#include <cstdint>
#include <filesystem>

namespace zx {

inline constexpr std::int32_t kMaxPortFilePosition = 0x10000;

// The byte of `port`; 0 for a port outside the range, a position past the end
// of the file, a missing file or any error. Nothing is reported.
std::uint8_t READ_IO_BYTE(const std::filesystem::path& port_file, std::int32_t port);

// Writes the byte at position `port` (the file is created when missing and
// grows when the position lies past its end). A failure changes nothing and is
// not reported.
void WRITE_IO_BYTE(const std::filesystem::path& port_file, std::int32_t port, std::uint8_t value);

// READ_IO_BYTE(port) + 256 * READ_IO_BYTE(port + 1), as a signed word.
std::int16_t READ_IO_WORD(const std::filesystem::path& port_file, std::int32_t port);

// The low byte to `port`, the high byte to `port + 1`.
void WRITE_IO_WORD(const std::filesystem::path& port_file, std::int32_t port, std::int16_t value);

}  // namespace zx
