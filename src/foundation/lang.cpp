/*
 * Stubs: texts pass through unchanged, no language file loads, window states are ignored.
 */
#include "foundation/lang.h"

namespace zx {

std::string cMT(std::string_view text) { return std::string(text); }

bool Load_from_Lang_File(const void*) { return false; }

void keep_WinState(const void*) {}

void keep_WinState_size(const void*, float, float) {}

}  // namespace zx
