#pragma once
// The files the emulator shares with outside device programs in the program folder: the port
// file, the hardware-interrupt request file and the floppy images. Each access opens one
// (without blocking, without following a link, regular files only; platform/host.h) and
// closes it again.
#include <filesystem>

#include "platform/host.h"

namespace zx {

// open_placed_file for a shared file. A symbolic link found at the path is said once, in one
// message ("a symbolic link is not followed:" and the path), and said again only after the
// path has opened normally in between: a program that polls a linked port every step gets one
// message, not one per step.
host::PlacedFile open_shared_file(const std::filesystem::path& path, int flags);

}  // namespace zx
