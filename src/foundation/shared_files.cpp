#include "foundation/shared_files.h"

#include <mutex>
#include <set>
#include <string>

#include "foundation/lang.h"
#include "foundation/messages.h"

namespace zx {

namespace {

// The paths whose link has been reported and not opened normally since: a small side record
// of the reporter, not machine state.
std::mutex g_mutex;
std::set<std::string> g_reported;

}  // namespace

host::PlacedFile open_shared_file(const std::filesystem::path& path, int flags) {
  host::PlacedFile f = host::open_placed_file(path.c_str(), flags);
  bool say = false;
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (f.refusal == host::PlacedFileRefusal::Link)
      say = g_reported.insert(path.string()).second;
    else if (f.ok())
      g_reported.erase(path.string());
  }
  if (say) mbox(cMT("a symbolic link is not followed:") + "\r\n" + path.string(), MessageOwner::emulator());
  return f;
}

}  // namespace zx
