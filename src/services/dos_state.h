// DOS tables of the emulated machine: virtual drives and current folders, the file-handle
// table, the DTA, the memory blocks and the virtual floppies, with the INT 21h functions that
// work on them and the BIOS disk service INT 13h.
#pragma once

#include <cstdint>

namespace zx {

struct Services;

struct DosState {};

// Runs INT 21h function `ah` when it is a drive, folder, file, DTA/FCB or memory-block function;
// false when `ah` is not one of these (the caller's dispatcher serves or refuses it).
bool dos_int21(Services& s, uint8_t ah);

// INT 13h: disk services on the virtual floppies.
void bios_int13(Services& s);

}  // namespace zx
