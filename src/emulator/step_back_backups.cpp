#include "emulator/step_back_backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace fs = std::filesystem;

namespace zx {

namespace {

BackupResult refused(std::string why, bool folder = false) { return BackupResult{std::move(why), folder}; }

// A refusal of a look-up that could not tell (the errno `e`).
BackupResult untold(std::string why, int e, bool folder = false) {
  BackupResult r{std::move(why), folder};
  r.couldNotTell = true;
  r.error = e;
  return r;
}

// A link where a file or folder belongs, as every refusal of one says it.
constexpr const char* kRefusedLink = "a symbolic link (it is not followed)";

BackupResult nameTaken(const fs::path& to) {
  BackupResult r{"something else has the name " + to.string()};
  r.nameTaken = true;
  return r;
}

// What stands at a name, told without following a link.
std::string whatIsAt(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return kRefusedLink;
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a fifo";
  if (S_ISREG(st.st_mode)) return "a file";
  return "not a regular file";
}

// Why a placed file was not opened.
std::string refusalOf(const host::PlacedFile& f) {
  switch (f.refusal) {
    case host::PlacedFileRefusal::Link: return std::string("it is ") + kRefusedLink;
    case host::PlacedFileRefusal::NotRegular: return "it is not a regular file";
    case host::PlacedFileRefusal::Missing: return "it is missing";
    default: return host::error_text(f.error ? f.error : EIO);
  }
}

// A failure of the moment (no descriptor or memory free): the folder is not gone for it.
bool momentary(int e) { return momentaryError(e); }

// Tries of a private name before a move aside gives up (each taken by a leftover).
constexpr int kAsideTries = 16;

// What an open of a folder found at its name is gone for: nothing, or no folder (a link, a file).
bool gone(int e) { return notThereError(e) || e == ELOOP; }

// A size limit as the user reads it.
std::string sizeText(std::uintmax_t bytes) {
  return bytes % 0x100000 == 0 ? std::to_string(bytes / 0x100000) + " MB" : std::to_string(bytes) + " bytes";
}

}  // namespace

StepBackBackups::StepBackBackups(fs::path place) : place_(std::move(place)) { setRename(nullptr); }

StepBackBackups::~StepBackBackups() {
  if (ownName_.empty()) return;
  const host::FileDescriptor place(::open(place_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!place.ok()) return;
  // What a message named stays where it said; the rest of this program's own files go.
  if (const Opened d = open(false); d.dir.ok()) {
    std::vector<std::string> names;
    for (const auto& [name, id] : ownFiles_)
      if (named_.count(name) == 0) names.push_back(name);
    for (const std::string& name : names) removeOwn(d.dir.get(), name);
  }
  // Only the very folder that this program made goes, and only empty (so that nothing kept in it,
  // nor put in it, is lost).
  if (identityAt(place.get(), ownName_.c_str()) == ownId_) ::unlinkat(place.get(), ownName_.c_str(), AT_REMOVEDIR);
}

void StepBackBackups::removeOwn(int dir, const std::string& name) const {
  const auto mine = ownFiles_.find(name);
  if (mine == ownFiles_.end()) return;
  // Looked at right before it goes: a file that someone put at the name stays.
  if (identityAt(dir, name.c_str()) == mine->second) ::unlinkat(dir, name.c_str(), 0);
  ownFiles_.erase(mine);
  named_.erase(name);
}

void StepBackBackups::keepNamed(const std::string& name) const { named_.insert(name); }

int StepBackBackups::copyAll(int in, int out, bool& reading) const {
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(in, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reading = true;
      return errno;
    }
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write_(out, buffer + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        reading = false;
        return w < 0 ? errno : EIO;
      }
      done += w;
    }
    at += n;
  }
}

void StepBackBackups::setRename(Rename r) {
  if (r) rename_ = std::move(r);
  else
    rename_ = [](int fromDir, const char* from, int toDir, const char* to, bool noReplace) {
      return noReplace ? host::rename_no_replace(fromDir, from, toDir, to) : ::renameat(fromDir, from, toDir, to);
    };
}

StepBackBackups::Opened StepBackBackups::open(bool make) const {
  Opened r;
  const std::string where = place_.string();
  if (make) {
    // The drive folder may be missing on a fresh program folder; the backup place is made by
    // mkdir, which never follows a link at its last part.
    ::mkdir(place_.parent_path().c_str(), 0777);
    if (::mkdir(place_.c_str(), 0777) != 0 && errno != EEXIST)
      return Opened{{}, refused("cannot make the backup folder " + where + ": " + host::error_text(errno), true)};
  }
  const host::FileDescriptor place(
      openFolder_(AT_FDCWD, place_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!place.ok()) {
    const int e = errno;
    const std::string cannot = "cannot open the backup folder " + where + ": " + host::error_text(e);
    if (momentary(e)) return Opened{{}, untold(cannot, e)};
    struct stat st;
    if (::lstat(place_.c_str(), &st) != 0) {
      const int l = errno;
      if (notThereError(l)) return Opened{{}, refused("the backup folder " + where + " is missing", true)};
      return Opened{{}, untold(cannot, momentary(l) ? l : e, true)};
    }
    if (!S_ISDIR(st.st_mode)) return Opened{{}, refused("the backup folder " + where + " is " + whatIsAt(st), true)};
    return Opened{{}, untold(cannot, e, true)};
  }
  // The folder of this program's own, while it is the very one it made.
  if (!ownName_.empty()) {
    r.dir = host::FileDescriptor(
        openFolder_(place.get(), ownName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int e = errno;
    if (r.dir.ok() && identityOf(r.dir.get()) == ownId_) return r;
    // Not opened for a reason of this moment (no descriptor free): the folder is not gone, and
    // no other takes its place.
    if (!r.dir.ok() && !gone(e))
      return Opened{{}, untold("cannot open the backup folder " + folder().string() + ": " + host::error_text(e), e,
                               !momentary(e))};
    r.dir.reset();
  }
  if (!make)
    return Opened{{}, refused(ownName_.empty() ? "no backup was made in " + where
                                               : "the backup folder " + folder().string() + " is missing",
                              true)};
  // The folder that was this program's is gone: so are the files it held.
  ownFiles_.clear();
  named_.clear();
  if (BackupResult made = makeOwnFolder(place.get()); !made.ok()) return Opened{{}, made};
  r.dir = host::FileDescriptor(
      openFolder_(place.get(), ownName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!r.dir.ok()) {
    const int e = errno;
    return Opened{{}, refused("cannot open the backup folder " + folder().string() + ": " + host::error_text(e),
                              !momentary(e))};
  }
  ownId_ = identityOf(r.dir.get());
  // Held while this program runs: a folder that no one holds is a dead run's.
  lock_ = host::FileDescriptor(::openat(place.get(), ownName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (lock_.ok() && ::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) lock_.reset();
  return r;
}

std::vector<fs::path> StepBackBackups::leftAsideByDeadRuns() const {
  std::vector<fs::path> left;
  const host::FileDescriptor place(::open(place_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!place.ok()) return left;
  const auto entries = [](int dir) {
    std::vector<std::string> names;
    const int listed = ::dup(dir);
    if (listed < 0) return names;
    DIR* d = ::fdopendir(listed);
    if (!d) {
      ::close(listed);
      return names;
    }
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  };
  for (const std::string& run : entries(place.get())) {
    if (run.rfind("run_", 0) != 0 || run == ownName_) continue;
    const host::FileDescriptor folder(
        ::openat(place.get(), run.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // A run that still runs holds its folder.
    if (!folder.ok() || ::flock(folder.get(), LOCK_SH | LOCK_NB) != 0) continue;
    for (const std::string& name : entries(folder.get()))
      if (name.rfind("aside_", 0) == 0) left.push_back(place_ / run / name);
  }
  return left;
}

uint64_t StepBackBackups::randomBits() const {
  if (nameBits_) return nameBits_();
  static uint64_t counter = 0;
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::time(nullptr));
  return bits ^ ++counter * 0xBF58476D1CE4E5B9ull;
}

int StepBackBackups::stillVery(int dir, const std::string& base, const FileIdentity& very) {
  const FileIdentity now = identityAt(dir, base.c_str());
  if (now == very) return 0;
  if (now.known) return kOtherAtName;
  const int e = errno;
  return e != 0 ? e : EIO;
}

int StepBackBackups::setAside(int dir, const fs::path& name, const FileIdentity& very, Aside& aside,
                              bool& noPrivateName, bool makePlace) const {
  const std::string base = name.filename().string();
  // This program's own folder, under a name new there (the place made when missing and `makePlace`
  // allows), unless the backup place lies in the entry itself.
  const fs::path inside = place_.lexically_normal().lexically_relative(name.lexically_normal());
  const bool placeInEntry = !inside.empty() && *inside.begin() != "..";
  struct stat st;
  const bool placeStands = ::lstat(place_.c_str(), &st) == 0;
  if (const Opened d = (placeStands || makePlace) && !placeInEntry ? open(true) : Opened{}; d.dir.ok()) {
    int last = 0;
    for (int tries = 0; tries < kAsideTries; ++tries) {
      const std::string n = "aside_" + std::to_string(++asideCount_);
      if (const int e = stillVery(dir, base, very); e != 0) return e;
      if (rename_(dir, base.c_str(), d.dir.get(), n.c_str(), true) == 0) {
        aside.dir = host::FileDescriptor(::dup(d.dir.get()));
        if (!aside.dir.ok()) {
          // Not reachable for the act: it goes back at once.
          const int e = errno;
          host::rename_no_replace(d.dir.get(), n.c_str(), dir, base.c_str());
          return e;
        }
        aside.name = n;
        aside.path = pathOf(n);
        return 0;
      }
      last = errno;
      if (last == EEXIST) continue;
      // Another file system, or a folder that holds the backup place through a link.
      if (last != EXDEV && last != EINVAL) return last;
      break;
    }
    if (last == EEXIST) {
      noPrivateName = true;
      return EEXIST;
    }
  }
  // Another file system (or no folder of this program's to be had): a folder made new beside the
  // name.
  if (const int e = makeBeside(dir, aside); e != 0) {
    noPrivateName = e == EEXIST;
    return e;
  }
  if (int e = stillVery(dir, base, very); e != 0 || host::rename_no_replace(dir, base.c_str(), aside.dir.get(), base.c_str()) != 0) {
    if (e == 0) e = errno;
    dropBeside(dir, aside);
    return e;
  }
  aside.name = base;
  aside.path = name.parent_path() / aside.beside / base;
  return 0;
}

int StepBackBackups::makeBeside(int dir, Aside& aside) const {
  // A name that no DOS program can give ("+" is no DOS name character), made by mkdir, which
  // fails where anything has the name.
  for (int tries = 0; tries < kAsideTries; ++tries) {
    char n[40];
    std::snprintf(n, sizeof n, "+aside_%012llx+", static_cast<unsigned long long>(randomBits() & 0xFFFFFFFFFFFFull));
    if (::mkdirat(dir, n, 0700) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    aside.dir = host::FileDescriptor(openFolder_(dir, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!aside.dir.ok()) {
      const int e = errno;
      ::unlinkat(dir, n, AT_REMOVEDIR);
      return e;
    }
    aside.beside = n;
    aside.besideId = identityOf(aside.dir.get());
    return 0;
  }
  return EEXIST;
}

void StepBackBackups::dropBeside(int dir, Aside& aside) {
  aside.dir.reset();
  if (!aside.beside.empty() && identityAt(dir, aside.beside.c_str()) == aside.besideId)
    ::unlinkat(dir, aside.beside.c_str(), AT_REMOVEDIR);
}

VeryFileAct StepBackBackups::actOnVeryFile(const fs::path& name, const FileIdentity& expected, const VeryAct& act,
                                           const VeryCheck& check, bool makePlace) const {
  VeryFileAct r;
  const fs::path parent = name.parent_path();
  const std::string base = name.filename().string();
  const host::FileDescriptor dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) {
    r.error = errno;
    r.outcome = notThereError(r.error) ? VeryFileAct::Outcome::Free : VeryFileAct::Outcome::Failed;
    return r;
  }
  // What stands at the name is held while it moves: it is known before, and compared after.
  const host::FileDescriptor held(openFolder_(dir.get(), base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!held.ok()) {
    r.error = errno;
    r.outcome = notThereError(r.error) ? VeryFileAct::Outcome::Free : VeryFileAct::Outcome::Failed;
    return r;
  }
  const FileIdentity very = identityOf(held.get());
  if (!very.known || !(very == expected)) {
    r.outcome = VeryFileAct::Outcome::Other;
    return r;
  }
  Aside aside;
  if (const int e = setAside(dir.get(), name, very, aside, r.noPrivateName, makePlace); e != 0) {
    // Another entry took the name since it was held: it stays, untouched.
    if (e == kOtherAtName) {
      r.outcome = VeryFileAct::Outcome::Other;
      return r;
    }
    r.error = e;
    r.outcome = notThereError(e) ? VeryFileAct::Outcome::Free : VeryFileAct::Outcome::Failed;
    return r;
  }
  const AsideEntry entry{aside.dir.get(), aside.name, aside.path};
  // The private name holds the very entry held; anything else there is not this program's.
  const auto holdsVery = [&] {
    const FileIdentity at = identityAt(entry.dir, entry.name.c_str());
    if (at == very) return true;
    if (at.known) r.intruder = entry.path;
    // Not looked at: it may stand there still, and the answer names the place.
    else if (!notThereError(errno)) r.stranded = entry.path;
    return false;
  };
  const auto putBack = [&] {
    if (holdsVery() && host::rename_no_replace(entry.dir, entry.name.c_str(), dir.get(), base.c_str()) != 0)
      r.stranded = entry.path;
  };
  if (!holdsVery()) {
    r.outcome = VeryFileAct::Outcome::Other;
  } else if (const int c = check ? check(held.get()) : 0; c != 0) {
    putBack();
    r.outcome = c == kCheckRefuses ? VeryFileAct::Outcome::Refused : VeryFileAct::Outcome::Failed;
    r.error = c == kCheckRefuses ? 0 : c;
  } else if (!holdsVery()) {
    r.outcome = VeryFileAct::Outcome::Other;
  } else if (const int e = act(entry); e != 0) {
    putBack();
    r.error = e;
    r.outcome = VeryFileAct::Outcome::Failed;
  } else {
    r.outcome = VeryFileAct::Outcome::Done;
  }
  // A folder made beside the name goes again once empty (what stays in it keeps it).
  dropBeside(dir.get(), aside);
  return r;
}

BackupResult StepBackBackups::makeOwnFolder(int place) const {
  // A name no other program has: made by mkdir, which fails where anything has the name, so that
  // the folder is this program's alone (as mkdtemp makes one).
  for (int tries = 0; tries < 100; ++tries) {
    const uint64_t bits = randomBits();
    char name[32];
    std::snprintf(name, sizeof name, "run_%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
    if (::mkdirat(place, name, 0700) == 0) {
      ownName_ = name;
      return {};
    }
    // The folder named is never made: the message names the place that would hold it.
    if (errno != EEXIST)
      return refused("cannot make a backup folder in " + place_.string() + ": " + host::error_text(errno),
                     !momentary(errno));
  }
  return refused("cannot make a backup folder in " + place_.string() + ": every name tried is taken", true);
}

BackupResult StepBackBackups::copyFrom(int dir, int in, const fs::path& from, const std::string& name, int mode) const {
  // The name is made new: an earlier backup of this program's there goes first (anything else
  // there stays, and the backup is not made).
  removeOwn(dir, name);
  host::PlacedFile out = host::open_placed_file_at(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode < 0 ? 0666 : 0600);
  if (!out.ok())
    return refused("cannot make the backup " + pathOf(name).string() + ": " + host::error_text(out.error));
  if (const FileIdentity made = identityOf(out.fd.get()); made.known) ownFiles_[name] = made;
  bool reading = false;
  int e = copyAll(in, out.fd.get(), reading);
  if (e == 0 && mode >= 0 && host::change_mode(out.fd.get(), static_cast<unsigned>(mode)) != 0) e = errno;
  if (!out.fd.close() && e == 0) e = errno ? errno : EIO;
  if (e != 0) {
    removeOwn(dir, name);
    return refused(reading ? "cannot read " + from.string() + " for its backup: " + host::error_text(e)
                           : "cannot write the backup " + pathOf(name).string() + ": " + host::error_text(e));
  }
  return {};
}

BackupResult StepBackBackups::moveIn(const fs::path& from, const std::string& name, std::uintmax_t copyLimit,
                                     const FileIdentity& expected) const {
  const Opened d = open(true);
  if (!d.dir.ok()) return d.refusal;
  // An earlier backup of this program's at the name goes; anything else there stays.
  removeOwn(d.dir.get(), name);
  if (rename_(AT_FDCWD, from.c_str(), d.dir.get(), name.c_str(), true) == 0) {
    // The rename moved whatever had the name then: only the file expected stays a backup.
    const FileIdentity moved = identityAt(d.dir.get(), name.c_str());
    if (!expected.known || moved == expected) {
      if (moved.known) ownFiles_[name] = moved;
      return {};
    }
    BackupResult other;
    other.otherFile = true;
    if (host::rename_no_replace(d.dir.get(), name.c_str(), AT_FDCWD, from.c_str()) == 0) {
      other.why = "another file took the name " + from.string() + " just before its move to the backup; it stays there";
    } else {
      // Not this program's file: it stays where the message names it, also at the end.
      keepNamed(name);
      other.why = "another file took the name " + from.string() + " just before its move to the backup and cannot be put back (" +
                  host::error_text(errno) + "); it stays in " + pathOf(name).string();
    }
    return other;
  }
  const int e = errno;
  if (e != EXDEV)
    return refused("cannot move " + from.string() + " to its backup " + pathOf(name).string() + ": " +
                   host::error_text(e));
  // Another file system: the file is moved aside in its own folder first, so that only it is
  // removed (never a file put at its name meanwhile); it is copied with its permission bits (never
  // set-user-ID and the like, since the copy has another owner), and its private name then
  // removed, which ends the move. Where anything fails, it goes back under its name.
  BackupResult result;
  const VeryFileAct act =
      actOnVeryFile(from, expected.known ? expected : identityAt(from), [&](const AsideEntry& aside) {
        const host::PlacedFile in = host::open_placed_file_at(aside.dir, aside.name.c_str(), O_RDONLY);
        struct stat st;
        if (!in.ok()) result = refused("cannot read " + from.string() + " for its backup: " + refusalOf(in));
        else if (::fstat(in.fd.get(), &st) != 0)
          result = refused("cannot read " + from.string() + " for its backup: " + host::error_text(errno));
        else if (static_cast<std::uintmax_t>(st.st_size) > copyLimit)
          result = refused(from.string() + " lies on another file system than the backup folder and is larger than " +
                           sizeText(copyLimit) + ": it has no backup");
        else
          result = copyFrom(d.dir.get(), in.fd.get(), from, name, static_cast<int>(st.st_mode & 0777));
        if (!result.ok()) return EIO;
        // The move ends with the removal of the private name, while it holds the very file copied;
        // without it nothing has moved. A file that took the private name meanwhile stays: the
        // file copied is gone from there all the same.
        if (!(identityAt(aside.dir, aside.name.c_str()) == identityOf(in.fd.get()))) {
          result.note = "note: \r\nanother file took the private name of " + from.string() +
                        " while it was copied to its backup;\r\nit stays as it is:\r\n" + aside.path.string();
          return 0;
        }
        if (unlinkAt(aside.dir, aside.name, 0) != 0) {
          const int e = errno;
          removeOwn(d.dir.get(), name);
          result = refused("cannot remove " + from.string() + " once it is copied to its backup: " + host::error_text(e));
          return e;
        }
        return 0;
      });
  const std::string stays =
      (act.stranded.empty() ? std::string() : "; it stays in " + act.stranded.string()) +
      (act.intruder.empty() ? std::string()
                            : "; another file took its private name meanwhile and stays as it is in " +
                                  act.intruder.string());
  switch (act.outcome) {
    case VeryFileAct::Outcome::Done:
      return result;
    case VeryFileAct::Outcome::Free:
      return refused("cannot move " + from.string() + " to its backup: it is missing");
    case VeryFileAct::Outcome::Other:
    case VeryFileAct::Outcome::Refused: {
      BackupResult other = refused("cannot move " + from.string() + " to its backup: another file took its name" + stays);
      other.otherFile = true;
      return other;
    }
    case VeryFileAct::Outcome::Failed:
      break;
  }
  if (!result.ok()) return refused(result.why + stays);
  return refused("cannot move " + from.string() + " aside for its backup: " + act.failure(from));
}

BackupResult StepBackBackups::copyIn(int fd, const fs::path& from, const std::string& name, std::uintmax_t limit) const {
  struct stat st;
  if (::fstat(fd, &st) != 0) return refused("cannot read " + from.string() + ": " + host::error_text(errno));
  if (!S_ISREG(st.st_mode)) return refused("cannot read " + from.string() + " for its backup: it is not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > limit)
    return refused("the file was larger than " + sizeText(limit) + " when it was opened: it has no backup");
  const Opened d = open(true);
  if (!d.dir.ok()) return d.refusal;
  return copyFrom(d.dir.get(), fd, from, name, -1);
}

void StepBackBackups::openFor(PutBack& put, int dir, const std::string& name, const std::vector<int>& accesses) {
  put.file = host::FileDescriptor(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  const int heldError = put.file.ok() ? 0 : errno;
  put.identity = put.file.ok() ? identityOf(put.file.get()) : FileIdentity{};
  put.opened.clear();
  put.errors.clear();
  for (const int access : accesses) {
    host::FileDescriptor f(::openat(dir, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    int e = f.ok() ? 0 : errno;
    if (f.ok() && !(identityOf(f.get()) == put.identity)) {
      f.reset();
      e = ESTALE;
    }
    put.opened.push_back(std::move(f));
    put.errors.push_back(e);
  }
  if (heldError != 0) errno = heldError;  // why the entry itself was not held
}

BackupResult StepBackBackups::moveOut(const std::string& name, const fs::path& to, PutBack* put,
                                      const std::vector<int>& accesses) const {
  const Opened d = open(false);
  if (!d.dir.ok()) return d.refusal;
  struct stat st;
  if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int e = errno;
    if (!notThereError(e))
      return untold("cannot look up the backup " + pathOf(name).string() + ": " + host::error_text(e), e);
    return refused("the backup " + pathOf(name).string() + " is missing");
  }
  if (!S_ISREG(st.st_mode)) return refused("the backup " + pathOf(name).string() + " is " + whatIsAt(st));
  // The backup is known (and opened as asked) in this program's own folder, before it takes the
  // name: the name is never looked up again. Only this program's own backup moves.
  PutBack known;
  openFor(known, d.dir.get(), name, accesses);
  if (!known.file.ok()) {
    const int e = errno;
    return untold("cannot open the backup " + pathOf(name).string() + ": " + host::error_text(e), e);
  }
  if (!isOwn(name, known.identity)) return refused("the backup " + pathOf(name).string() + " is not the one made here");
  if (rename_(d.dir.get(), name.c_str(), AT_FDCWD, to.c_str(), true) == 0) {
    ownFiles_.erase(name);
    named_.erase(name);
    if (put) *put = std::move(known);
    if (tookName_) tookName_(to);
    return {};
  }
  const int e = errno;
  if (e == EXDEV) return copyOut(d.dir.get(), name, to, put, accesses);
  if (e == EEXIST) return nameTaken(to);
  return refused("cannot move the backup " + pathOf(name).string() + " to " + to.string() + ": " + host::error_text(e));
}

BackupResult StepBackBackups::copyOut(int dir, const std::string& name, const fs::path& to, PutBack* put,
                                      const std::vector<int>& accesses) const {
  const std::string backup = pathOf(name).string();
  const host::PlacedFile in = host::open_placed_file_at(dir, name.c_str(), O_RDONLY);
  if (!in.ok()) return refused("cannot read the backup " + backup + ": " + refusalOf(in));
  if (!isOwn(name, identityOf(in.fd.get()))) return refused("the backup " + backup + " is not the one made here");
  struct stat st;
  if (::fstat(in.fd.get(), &st) != 0)
    return refused("cannot read the backup " + backup + ": " + host::error_text(errno));
  const fs::path parent = to.parent_path();
  const host::FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.ok()) return refused("cannot open the folder " + parent.string() + ": " + host::error_text(errno));
  // Written in a folder made new beside `to` (on its file system, where only this program works)
  // and then given its name, only while nothing has it; the folder goes again once empty.
  Aside beside;
  if (const int e = makeBeside(folder.get(), beside); e != 0)
    return refused("cannot make a folder in " + parent.string() + " to put the backup " + backup +
                   " back: " + host::error_text(e));
  const std::string temp = to.filename().string();
  const fs::path tempPath = parent / beside.beside / temp;
  const int tempDir = beside.dir.get();
  host::PlacedFile out = host::open_placed_file_at(tempDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!out.ok()) {
    dropBeside(folder.get(), beside);
    return refused("cannot make " + tempPath.string() + " to put the backup " + backup + " back: " +
                   host::error_text(out.error));
  }
  const FileIdentity copy = identityOf(out.fd.get());
  bool reading = false;
  int e = copyAll(in.fd.get(), out.fd.get(), reading);
  // The copy is known (and opened as asked) before its permission bits may keep this user out,
  // and before it takes the name.
  PutBack known;
  if (e == 0) {
    openFor(known, tempDir, temp, accesses);
    if (!(known.identity == copy)) e = ESTALE;
  }
  if (e == 0 && host::change_mode(out.fd.get(), st.st_mode & 0777) != 0) e = errno;
  if (!out.fd.close() && e == 0) e = errno ? errno : EIO;
  // The private name gives the name only while it holds the copy.
  if (e == 0 && !(identityAt(tempDir, temp.c_str()) == copy)) e = ESTALE;
  if (e == 0 && host::rename_no_replace(tempDir, temp.c_str(), folder.get(), temp.c_str()) != 0) e = errno;
  if (e != 0) {
    // The copy goes, while the private name holds it; a file that took the name stays.
    const bool ours = identityAt(tempDir, temp.c_str()) == copy;
    if (ours) ::unlinkat(tempDir, temp.c_str(), 0);
    dropBeside(folder.get(), beside);
    if (e == EEXIST) return nameTaken(to);
    if (e == ESTALE && !ours)
      return refused("cannot put the backup " + backup + " back to " + to.string() + ": another file took its private name " +
                     tempPath.string() + ", which stays as it is");
    return refused("cannot put the backup " + backup + " back to " + to.string() + ": " + host::error_text(e));
  }
  dropBeside(folder.get(), beside);
  if (put) *put = std::move(known);
  if (tookName_) tookName_(to);
  removeOwn(dir, name);
  return {};
}

int StepBackBackups::rewrite(int in, int out) const {
  struct stat st;
  if (::fstat(in, &st) != 0) return errno;
  bool reading = false;
  if (const int e = copyAll(in, out, reading)) return e;
  return ::ftruncate(out, st.st_size) == 0 ? 0 : errno;
}

BackupResult StepBackBackups::writeInto(const std::string& name, int fd, const fs::path& to, const std::string& keep) const {
  const Opened d = open(false);
  if (!d.dir.ok()) return d.refusal;
  const std::string backup = pathOf(name).string();
  struct stat st;
  if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int e = errno;
    if (!notThereError(e)) return untold("cannot look up the backup " + backup + ": " + host::error_text(e), e);
    return refused("the backup " + backup + " is missing");
  }
  const host::PlacedFile in = host::open_placed_file_at(d.dir.get(), name.c_str(), O_RDONLY);
  if (!in.ok() && momentary(in.error)) return untold("cannot read the backup " + backup + ": " + refusalOf(in), in.error);
  if (!in.ok()) return refused("cannot read the backup " + backup + ": " + refusalOf(in));
  if (!isOwn(name, identityOf(in.fd.get()))) return refused("the backup " + backup + " is not the one made here");
  // What the file holds now, for a write that fails.
  if (BackupResult c = copyFrom(d.dir.get(), fd, to, keep, -1); !c.ok()) return c;
  const host::PlacedFile held = host::open_placed_file_at(d.dir.get(), keep.c_str(), O_RDONLY);
  if (!held.ok()) {
    removeOwn(d.dir.get(), keep);
    return refused("cannot read the backup " + pathOf(keep).string() + ": " + refusalOf(held));
  }
  const int e = rewrite(in.fd.get(), fd);
  if (e == 0 || rewrite(held.fd.get(), fd) == 0) removeOwn(d.dir.get(), keep);
  if (e == 0) return {};
  std::string why = "cannot write the backup " + backup + " back into " + to.string() + ": " + host::error_text(e);
  if (has(keep)) {
    keepNamed(keep);
    why += "; what the program left in it stays in " + pathOf(keep).string();
  }
  return refused(why);
}

LookUp StepBackBackups::lookUp(const std::string& name) const {
  const Opened d = open(false);
  if (!d.dir.ok()) {
    if (d.refusal.couldNotTell) return LookUp{LookUp::Answer::CouldNotTell, d.refusal.error, d.refusal.why};
    return LookUp{LookUp::Answer::NotThere, ENOENT, {}};
  }
  const FileIdentity at = identityAt(d.dir.get(), name.c_str());
  if (!at.known) {
    const int e = errno;
    return lookUpFailed(e, "cannot look up the backup " + pathOf(name).string() + ": " + host::error_text(e));
  }
  struct stat st;
  if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int e = errno;
    return lookUpFailed(e, "cannot look up the backup " + pathOf(name).string() + ": " + host::error_text(e));
  }
  // Anything but this program's own file at the name: its backup is not there.
  if (!S_ISREG(st.st_mode) || !isOwn(name, at)) return LookUp{LookUp::Answer::NotThere, 0, {}};
  return LookUp{LookUp::Answer::There, 0, {}};
}

bool StepBackBackups::isOwn(const std::string& name, const FileIdentity& id) const {
  const auto mine = ownFiles_.find(name);
  return mine != ownFiles_.end() && id == mine->second;
}

void StepBackBackups::remove(const std::string& name) const {
  const Opened d = open(false);
  if (d.dir.ok()) removeOwn(d.dir.get(), name);
}

void StepBackBackups::clear() const {
  const Opened d = open(false);
  if (d.dir.ok()) {
    std::vector<std::string> names;
    for (const auto& [name, id] : ownFiles_) names.push_back(name);
    for (const std::string& name : names) removeOwn(d.dir.get(), name);
  }
  named_.clear();
}

}  // namespace zx
