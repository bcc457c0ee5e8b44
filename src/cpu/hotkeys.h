// The function-key table of the emulator window, shared by every debugger window: a window
// hands each key-down event to process_HotKey and ignores the result. The emulator front end
// installs the table at start-up; until then no key is handled.
//
// Key codes are the host-neutral virtual-key numbers the table is written for (F1 = 112 ..
// F12 = 123, 'A'..'Z' = 65..90, '0'..'9' = 48..57); the shift state is a sum of the bits below.
#pragma once

#include <functional>

namespace zx {

inline constexpr int SHIFT_MASK = 1;
inline constexpr int CTRL_MASK = 2;
inline constexpr int ALT_MASK = 4;

inline constexpr int VK_F1 = 112;

// Returns true when it handled the key.
using HotKeyTable = std::function<bool(int keyCode, int shift)>;

// Installs the table (an empty function: no key is handled) and returns the one before.
HotKeyTable setHotKeyTable(HotKeyTable table);

// Runs the installed table; false when none is installed or it fails.
bool process_HotKey(int keyCode, int shift);

}  // namespace zx
