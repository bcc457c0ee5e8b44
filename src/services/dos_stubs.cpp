// Stand-ins for the DOS tables' entry points until the DOS tables define them. Delete this
// file in the change that adds the real definitions.
#include "services/services.h"

namespace zx {

bool dos_int21(Services&, uint8_t) { return false; }
void bios_int13(Services&) {}
void set_DOS_FILE_SYSTEM_DEFAULTS(Services&) {}
void CLOSE_ALL_VIRTUAL_FILES(Services&) {}
void reset_DOS_MEMORY_BLOCKS(Services&) {}

}  // namespace zx
