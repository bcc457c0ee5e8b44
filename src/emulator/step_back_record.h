// One record of the step-back history (step_back.h): the state before one instruction.
#pragma once

#include <cstdint>

#include "cpu/machine.h"
#include "emulator/step_back_very_file.h"
#include "platform/host.h"
#include "services/file_operations.h"

namespace zx {

inline constexpr int MAXIMUM_STEPS_BACK = 200;
inline constexpr int MAX_BACKSTEP_WRITES = StepWriteLog::CAPACITY;  // 4000

// What a record holds besides its write log. The registers, the flag cells (the FLAGS word
// unpacked) and the pending prefix state are the machine's RegisterFile, copied at once.
struct StepRecordState : RegisterFile {
  AluRegisters alu;  // the ALU registers while the ALU window was shown
  // The CF/ZF results that a service left for the IRET of its BIOS stub: the IRET uses them up,
  // so that its undo must give them back.
  bool bSET_CF_ON_IRET = false, bCLEAR_CF_ON_IRET = false;
  bool bSET_ZF_ON_IRET = false, bCLEAR_ZF_ON_IRET = false;
  bool bSCREEN_SCROLL_IN_STEP_FLAG = false;
  bool bMEMORY_OVERFLOW_FLAG = false;
  int32_t lPAGE_BASE = 0;
  int32_t lOUT_BYTE_PORT = -1;
  uint8_t uOUT_OLD_BYTE = 0;
  int32_t lOUT_WORD_PORT = -1;
  int16_t iOUT_OLD_WORD = 0;
  int16_t iFILE_IO_OPERATION = 0;  // a FileOperationKind
  int16_t iTRACKED_INDEX = -1;
  int16_t iFILE_NUMBER = 0;
  int64_t lFILE_POSITION = 0;  // 1-based; 0: none
  uint8_t uFILE_MODE = 0;
  // The host file that the undo of the file operation needs (step_back_files.h); none open: then
  // iKEPT_ERROR is the errno of the failed attempt to keep it (0: none was made).
  host::FileDescriptor keptFile;
  int16_t iKEPT_ERROR = 0;
  // What the file operation left at its name (the file that a create made, the folder that
  // AH=39h made, the file or folder that a rename moved): its undo acts on nothing else.
  FileIdentity left;
  // The file that a delete or a create moved to its backup, as it was before.
  FileIdentity removed;
  // Permission bits before an attribute change, or of the folder that a removal takes away;
  // -1: none (not a file, not a folder).
  int32_t lOLD_ATTRIBUTES = -1;
  // The instruction made the folder of drive letter 'A' + uMADE_DRIVE - 1 (0: none), and the
  // vdrive folder itself when bMADE_VDRIVE: the undo removes them.
  uint8_t uMADE_DRIVE = 0;
  bool bMADE_VDRIVE = false;
  FileIdentity madeDrive, madeVdrive;
  int16_t iFPU_STATE_INDEX = -1;
  // The DOS tables and the Ctrl-Break flag from before the instruction are kept (at the
  // record's ring slot).
  bool bDOS_STATE_KEPT = false;
  // Keeping them failed (the host had no memory for the copy): the undo says they stay.
  bool bDOS_STATE_LOST = false;
  // The instruction closed every open file (HLT, program end): their files are kept (at the
  // record's ring slot) to be put back under their numbers.
  bool bCLOSED_ALL = false;
  // Set when any field from bSCREEN_SCROLL_IN_STEP_FLAG on left its default: opening the slot
  // again then resets them (most instructions touch none of them).
  bool bHAS_EXTRAS = false;

  int16_t getFLAGS() const;  // the FLAGS word of `flags`
};

// The state before one instruction: the fields above, then the old memory bytes in the order of
// the writes (iWRITE_COUNT, lADDRESS, uOLD_BYTE), so that what every step touches lies together.
struct StepRecord : StepRecordState, StepWriteLog {};

}  // namespace zx
