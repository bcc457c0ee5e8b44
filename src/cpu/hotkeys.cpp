/*
 * Holds one table for the whole process and runs it, so that a missing table or an exception means
 * the key was not handled.
 */
#include "cpu/hotkeys.h"

#include <utility>

namespace zx {

namespace {
HotKeyTable& table() {
  static HotKeyTable t;
  return t;
}
}  // namespace

// std::exchange moves the previous table out to the caller.
HotKeyTable setHotKeyTable(HotKeyTable t) { return std::exchange(table(), std::move(t)); }

bool process_HotKey(int keyCode, int shift) {
  const HotKeyTable& t = table();
  if (!t) return false;
  try {
    return t(keyCode, shift);
  } catch (...) {
    return false;
  }
}

}  // namespace zx
