#include "emulator/step_back_very_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"

namespace fs = std::filesystem;

namespace zx {

namespace {

// Tries of a private name before the move aside gives up (each taken by a leftover).
constexpr int kAsideTries = 16;

// The private name of try n for `base`.
std::string privateName(const std::string& base, int n) { return "+" + base + "+" + std::to_string(n); }

}  // namespace

std::string VeryFileAct::failure(const fs::path& name) const {
  if (!noPrivateName) return host::error_text(error);
  const std::string base = name.filename().string();
  return "no private name is free beside it in the folder " + name.parent_path().string() + " (" +
         privateName(base, 0) + " to " + privateName(base, kAsideTries - 1) + " are taken)";
}

VeryFileAct actOnVeryFile(const fs::path& name, const FileIdentity& expected,
                          const std::function<int(int dir, const std::string& aside)>& act,
                          const std::function<bool(int dir, const std::string& aside)>& check) {
  VeryFileAct r;
  const fs::path parent = name.parent_path();
  const std::string base = name.filename().string();
  const host::FileDescriptor dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) {
    r.error = errno;
    r.outcome = r.error == ENOENT || r.error == ENOTDIR ? VeryFileAct::Outcome::Free : VeryFileAct::Outcome::Failed;
    return r;
  }
  // A private name that no DOS program can give ("+" is no DOS name character).
  std::string aside;
  for (int n = 0;; ++n) {
    aside = privateName(base, n);
    if (host::rename_no_replace(dir.get(), base.c_str(), dir.get(), aside.c_str()) == 0) break;
    const int e = errno;
    if (e == EEXIST && n + 1 < kAsideTries) continue;  // a leftover has that private name
    r.error = e;
    r.noPrivateName = e == EEXIST;
    r.outcome = e == ENOENT ? VeryFileAct::Outcome::Free : VeryFileAct::Outcome::Failed;
    return r;
  }
  // What was moved aside: it alone goes back from the private name (a file that took that name
  // meanwhile stays there).
  const FileIdentity moved = identityAt(dir.get(), aside.c_str());
  const auto putBack = [&] {
    if (!(identityAt(dir.get(), aside.c_str()) == moved)) return;
    if (host::rename_no_replace(dir.get(), aside.c_str(), dir.get(), base.c_str()) != 0) r.stranded = parent / aside;
  };
  if (!(moved == expected)) {
    putBack();
    r.outcome = VeryFileAct::Outcome::Other;
    return r;
  }
  if (check && !check(dir.get(), aside)) {
    putBack();
    r.outcome = VeryFileAct::Outcome::Refused;
    return r;
  }
  if (const int e = act(dir.get(), aside); e != 0) {
    putBack();
    r.error = e;
    r.outcome = VeryFileAct::Outcome::Failed;
    return r;
  }
  r.outcome = VeryFileAct::Outcome::Done;
  return r;
}

}  // namespace zx
