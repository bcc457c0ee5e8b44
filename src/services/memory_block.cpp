/*
 * Moves blocks byte by byte through the machine's memory reader and writer, clipped by
 * room_to_end_of_memory. A short block ends with report_end_of_memory, which writes one byte at
 * the first address past the end so that the memory writer's own message is the single report.
 */
#include "services/memory_block.h"

#include <algorithm>

#include "cpu/machine.h"

namespace zx {

int32_t room_to_end_of_memory(int32_t address) {
  if (address < 0 || address > LAST_BYTE_ADDRESS) return 0;
  return LAST_BYTE_ADDRESS - address + 1;
}

void report_end_of_memory(Machine& m, int32_t address) {
  // A byte write past the end is the memory writer's own report: it stores nothing.
  m.mWRITE_BYTE(std::max(address, LAST_BYTE_ADDRESS + 1), 0);
}

int32_t write_block_to_memory(Machine& m, int32_t address, const uint8_t* data, int32_t count) {
  if (count <= 0) return 0;
  // For example, 512 bytes at LAST_BYTE_ADDRESS - 99 move 100 bytes and report once. A negative
  // address moves none and reports at LAST_BYTE_ADDRESS + 1 through the std::max.
  const int32_t n = std::min(count, room_to_end_of_memory(address));
  for (int32_t i = 0; i < n; ++i) m.mWRITE_BYTE(address + i, data[i]);
  if (n < count) report_end_of_memory(m, address + n);
  return n;
}

int32_t read_block_from_memory(Machine& m, int32_t address, uint8_t* out, int32_t count) {
  if (count <= 0) return 0;
  const int32_t n = std::min(count, room_to_end_of_memory(address));
  for (int32_t i = 0; i < n; ++i) out[i] = m.mREAD_BYTE(address + i);
  if (n < count) report_end_of_memory(m, address + n);
  return n;
}

}  // namespace zx
