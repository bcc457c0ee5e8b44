// How a test shows a file version.
#pragma once

#include <ostream>

#include "platform/file_identity.h"

namespace zx::host {
inline void PrintTo(const FileVersion& v, std::ostream* os) {
  *os << (v.known() ? "" : "(nothing) ") << "file " << v.identity.device << ":" << v.identity.inode << " made "
      << v.identity.birth << ", " << v.size << " bytes, modified " << v.modified << ", changed " << v.changed;
}
}  // namespace zx::host
