// The kinds of DOS file and folder operations that the services tell the step-back history
// about (ServiceHooks::set_FILE_WRITE_OPERATION_BACKSTEP), each with when it is told.
#pragma once

#include <cstdint>

namespace zx {

enum FileOperationKind : int16_t {
  FILE_OP_NONE = 0,          // a failed service: nothing to undo
  FILE_OP_DELETE = 1,        // INT 21h AH=41h, recorded first: the recorder's move deletes
  FILE_OP_REMOVE_DIR = 2,    // AH=3Ah, recorded before removing (the folder's mode is noted)
  FILE_OP_RENAME = 3,        // AH=56h and AH=17h, recorded before renaming
  FILE_OP_WRITE_BYTE = 5,    // one byte written to a file (its undo puts the position back)
  FILE_OP_MAKE_DIR = 6,      // AH=39h, recorded after creating
  FILE_OP_CREATE = 7,        // AH=3Ch, recorded before creating
  FILE_OP_SEEK = 8,          // AH=42h and AH=3Fh (a read moves the position), recorded before
  FILE_OP_OPEN = 9,          // AH=3Dh, recorded before opening an existing file
  FILE_OP_CLOSE = 10,        // AH=3Eh, recorded before closing
  FILE_OP_ATTRIBUTES = 11,   // AH=43h AL=1, recorded before the attributes change
};

}  // namespace zx
