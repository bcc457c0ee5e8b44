// Blocks of bytes moved between a service and emulated memory (sector reads and writes, file
// reads and writes, the DTA, texts). A block that would pass the last byte of memory stops
// there: the bytes inside memory move, the first address past the end is reported once, as the
// memory writer reports it ("OUT OF MEMORY: " and the address, run stopped, error flagged),
// and the caller learns how many bytes moved. One instruction never floods the message window.
#pragma once

#include <cstdint>

namespace zx {

class Machine;

// The bytes from `address` to the last byte of memory; 0 from just past it (and for a
// negative address, which is no memory).
int32_t room_to_end_of_memory(int32_t address);

// The one report for a block that reaches past the end of memory at `address`.
void report_end_of_memory(Machine& m, int32_t address);

// `count` bytes from `data` to memory from `address` on, through mWRITE_BYTE (step back and
// views see each byte). Returns the bytes written; fewer than `count` only when the block
// reached the end of memory, which is then reported once.
int32_t write_block_to_memory(Machine& m, int32_t address, const uint8_t* data, int32_t count);

// `count` bytes of memory from `address` on into `out`. Returns the bytes read; fewer than
// `count` only when the block reached the end of memory, which is then reported once.
int32_t read_block_from_memory(Machine& m, int32_t address, uint8_t* out, int32_t count);

}  // namespace zx
