// DOS tables of the emulated machine: virtual drives and current folders, the file-handle
// table, the DTA, the memory blocks and the virtual floppies, with the INT 21h functions that
// work on them and the BIOS disk service INT 13h.
//
// The operations themselves are declared in dos_drives.h (drives, paths, folders), dos_files.h
// (handles and file I/O), dos_memory.h (memory blocks) and floppy.h (sector I/O).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "platform/host.h"

namespace zx {

struct Services;

// One slot of the DOS handle table. The DOS handle of an open file is its host file number + 4.
struct VirtualFile {
  int16_t iVFILE_NUMBER = -1;  // host file number 1..100; -1: free slot
  std::string sVFILE_PATH;     // host path
  uint8_t byteVFILE_MODE = 0;  // 0 read, 1 write, 2 read and write
  host::FileDescriptor fd;     // the open host file, closed with the slot
};

// A memory block handed out by INT 21h AH=48h.
struct DosMemoryBlock {
  int32_t segment = 0;
  int32_t paragraphs = 0;
  bool operator==(const DosMemoryBlock&) const = default;
};

// The DOS tables that a step back puts back besides the files: the current drive and folders,
// the verify flag, the DTA and the memory blocks. The INT 21h dispatcher copies them once before
// every call and hands the copy to the step-back history when the call changed them, so a new
// field here is restored without any service having to report it.
struct DosTables {
  // ---- drives and folders ------------------------------------------------------------------
  uint8_t byteCURRENT_DRIVE = 2;  // 0 = A
  // Current folder of drive n (1 = A .. 26 = Z), relative to the drive's root, parts joined by
  // "\"; "" is the root. Element 0 is unused.
  std::array<std::string, 27> sDRIVE_DIR{};
  uint8_t byteVERIFY_FLAG = 0;

  // ---- DTA ---------------------------------------------------------------------------------
  int32_t lDTA_ADDRESS = 0x7080;

  // ---- memory blocks -----------------------------------------------------------------------
  // A refused request changes none of these.
  int32_t lLAST_BLOCK_SEGMENT = 0;  // 0: no block handed out by the counter since the reset
  int32_t lBLOCKS_PARAGRAPHS = 0;   // sum of the counter's blocks after the first one
  int32_t lLAST_BLOCK_END = 0;      // first paragraph after the newest counter block
  std::vector<DosMemoryBlock> blocks;      // handed out and not freed
  std::vector<DosMemoryBlock> freedBlocks; // freed, newest last; reused by small requests

  bool operator==(const DosTables&) const = default;
  DosTables& tables() { return *this; }
  const DosTables& tables() const { return *this; }
};

// What the INT 21h dispatcher copies for step back before every call: the DOS tables and the
// machine's DOS Ctrl-Break flag (AH=33h), compared and put back together.
struct DosTablesCopy {
  DosTables tables;
  uint8_t byteBREAK_FLAG = BREAK_FLAG_DEFAULT;
};

// Values of DosState::iVFILE_ERROR.
enum : int16_t {
  VFILE_OK = 0,
  VFILE_RW_FAILED = 1,   // a read or write failed
  VFILE_SEEK_FAILED = 2, // a seek failed
  VFILE_NOT_OPEN = 3,    // the handle names no open file
};

struct DosState : DosTables {
  static constexpr int MAX_FILES = 100;

  DosState() = default;
  ~DosState();
  DosState(const DosState&) = delete;
  DosState& operator=(const DosState&) = delete;

  // ---- file handles ------------------------------------------------------------------------
  std::array<VirtualFile, MAX_FILES + 1> files{};  // slots 1..MAX_FILES
  int16_t iVFILE_COUNT = 0;                        // slots in use so far
  int16_t iVFILE_ERROR = VFILE_OK;
  bool bVFILE_EOF = false;

  // A block written to the printer handle 4: the request (CS, IP, SS, SP, DS, DX, CX) and the
  // bytes already printed, so that the re-run of a step that waited for the printer goes on
  // where it stopped.
  std::array<int32_t, 7> printRequest{-1, -1, -1, -1, -1, -1, -1};
  int32_t printDone = 0;
  // The current INT 21h waits for the printer: the step is run again (registers untouched).
  bool bPRINTER_WAITING = false;

  // ---- floppy ------------------------------------------------------------------------------
  std::array<uint8_t, 512> SECTOR_BUFFER{};

  // Processor reset: drive C current, its folder MYBUILD (the output folder), the rest roots.
  void set_DOS_FILE_SYSTEM_DEFAULTS();
  // Program load: the default DTA 0700:0080.
  void set_DEFAULTS_FOR_DOS_FILE_SYSTEM() { lDTA_ADDRESS = 0x7080; }
  // Closes every open file and empties the handle table.
  void CLOSE_ALL_VIRTUAL_FILES();
  // Forgets every memory block.
  void reset_DOS_MEMORY_BLOCKS();
};

// Runs INT 21h function `ah` when it is a drive, folder, file, DTA/FCB or memory-block function;
// false when `ah` is not one of these (the caller's dispatcher serves or refuses it).
// Served here: 0Eh 17h 19h 1Ah 2Eh 2Fh 39h 3Ah 3Bh 3Ch 3Dh 3Eh 3Fh 40h 41h 42h 43h 47h 48h 49h
// 4Ah 54h 56h.
bool dos_int21(Services& s, uint8_t ah);

// INT 13h: disk services on the virtual floppies.
void bios_int13(Services& s);

}  // namespace zx
