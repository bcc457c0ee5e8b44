// The function-key table of the emulator window, shared by every debugger window: a window
// hands each key-down event to process_HotKey and ignores the result. The emulator front end
// installs the table at start-up; until then no key is handled.
//
// Key codes are the virtual-key numbers the table is written for (F1 = 112 .. F12 = 123,
// 'A'..'Z' = 65..90, '0'..'9' = 48..57); the shift state is the sum of 1 (Shift), 2 (Ctrl) and
// 4 (Alt): SHIFT_MASK, CTRL_MASK and ALT_MASK of foundation/virtual_keys.h.
#pragma once

#include <functional>

namespace zx {

// Returns true when it handled the key.
using HotKeyTable = std::function<bool(int keyCode, int shift)>;

// Installs the table (an empty function: no key is handled) and returns the one before.
HotKeyTable setHotKeyTable(HotKeyTable table);

// Runs the installed table; false when none is installed or it fails.
bool process_HotKey(int keyCode, int shift);

}  // namespace zx
