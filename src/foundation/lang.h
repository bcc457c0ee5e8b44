#pragma once
// Translation and window-state hooks.
//
// Every fixed text shown to the user passes through cMT, and every window's
// load starts with Load_from_Lang_File (returning at once when it gives true).
// Windows call keep_WinState_size from their load with their default size and
// keep_WinState from load/unload. No language data or window placement is read
// or stored, so the hooks leave texts and windows exactly as they are.
//
// A window is passed as an opaque pointer (windows pass `this`), which keeps
// these hooks free of the window toolkit.
#include <string>
#include <string_view>

namespace zx {

// Texts run right to left. Never set in this system: windows copy it into the
// direction of their text controls, so they keep left-to-right text.
inline constexpr bool bRIGHT_TO_LEFT = false;

// Returns the text unchanged. Callers translate each fixed part and add
// numbers, addresses, file names, blanks and line ends outside cMT.
std::string cMT(std::string_view text);

// Returns false and changes nothing.
bool Load_from_Lang_File(const void* window);

// Do nothing (sizes in twips; 15 twips = 1 pixel).
void keep_WinState(const void* window);
void keep_WinState_size(const void* window, float width_twips, float height_twips);

}  // namespace zx
