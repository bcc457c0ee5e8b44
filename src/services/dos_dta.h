// The disk transfer address (INT 21h AH=1Ah, 2Fh), the rename through a file control block
// (AH=17h) and the find record that the DTA window writes at the DTA.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zx {

struct Services;

// DTA := DS x 16 + DX.
void set_DTA_Address(Services& s);
// ES:BX := the DTA, relative to `cs` when it lies 1..FFFEh bytes above cs x 16. INT 21h AH=2Fh
// passes the caller's CS (from the interrupt's return address), so a program that set its DTA
// with DS = CS gets back exactly the pair it set.
void get_DTA_Address(Services& s, int16_t cs);
// The CS of the code that executed the INT being served (the word at SS:SP + 2).
int16_t caller_CS(const Services& s);
// Renames the file named by the FCB at DS:DX (old name at 01h/09h, new name at 11h/19h) in
// the current folder: AL = 00h done; FFh for a wildcard, a missing file, an existing new name
// or a new name on another drive (the rules of AH=56h; the rename is reported to step back).
void do_INT21H_17H(Services& s);
// `count` bytes from a linear address, one character each.
std::string read_FCB_field(const Services& s, int32_t address, int count);

int16_t linear_to_SEGMENT(int32_t address);
int16_t linear_to_OFFSET(int32_t address);

// Writes the find record of `host` at the DTA: attribute at 15h, size at 1Ah (low word) and
// 1Ch (high word), the name as a zero-terminated text at 1Eh. False when `host` is no file or
// folder inside the virtual drives.
bool write_DTA_TABLE(Services& s, const std::filesystem::path& host);

}  // namespace zx
