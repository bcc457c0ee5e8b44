#include "emulator/step_back_backups.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

std::string StepBackBackups::refusalOf(const host::PlacedFile& f) {
  switch (f.refusal) {
    case host::PlacedFileRefusal::Link: return std::string("it is ") + kRefusedLink;
    case host::PlacedFileRefusal::NotRegular: return "it is not a regular file";
    case host::PlacedFileRefusal::Missing: return "it is missing";
    default: return host::error_text(f.error ? f.error : EIO);
  }
}

StepBackHostCalls StepBackHostCalls::plain() {
  StepBackHostCalls c;
  c.open = [](int dir, const char* name, int flags, unsigned mode) {
    return ::openat(dir, name, flags, static_cast<mode_t>(mode));
  };
  c.rename = [](int fromDir, const char* from, int toDir, const char* to, bool noReplace) {
    return noReplace ? host::rename_no_replace(fromDir, from, toDir, to) : ::renameat(fromDir, from, toDir, to);
  };
  c.exchange = host::rename_exchange;
  c.unlink = ::unlinkat;
  c.makeFolder = [](int dir, const char* name, unsigned mode) {
    return ::mkdirat(dir, name, static_cast<mode_t>(mode));
  };
  c.write = ::pwrite;
  c.truncate = ::ftruncate;
  c.changeMode = host::change_mode;
  return c;
}

StepBackBackups::StepBackBackups(fs::path place)
    : place_(std::move(place)),
      programFolder_(place_.parent_path().parent_path()),
      journal_(
          host_, programFolder_,
          [this](bool make) {
            Opened d = open(make);
            return StepBackJournal::Folder{std::move(d.dir), d.refusal.error, d.refusal.couldNotTell};
          },
          [this] {
            struct stat st;
            return !ownName_.empty() && ::lstat(place_.c_str(), &st) == 0;
          }) {}

void StepBackBackups::setHostCalls(StepBackHostCalls calls) {
  const StepBackHostCalls plain = StepBackHostCalls::plain();
  if (!calls.open) calls.open = plain.open;
  if (!calls.rename) calls.rename = plain.rename;
  if (!calls.exchange) calls.exchange = plain.exchange;
  if (!calls.unlink) calls.unlink = plain.unlink;
  if (!calls.makeFolder) calls.makeFolder = plain.makeFolder;
  if (!calls.write) calls.write = plain.write;
  if (!calls.truncate) calls.truncate = plain.truncate;
  if (!calls.changeMode) calls.changeMode = plain.changeMode;
  host_ = std::move(calls);
}

host::PlacedFile StepBackBackups::placedAt(int dir, const char* name, int flags, unsigned mode) const {
  return host::open_placed_file_at(dir, name, flags, mode, host_.open);
}

StepBackBackups::~StepBackBackups() {
  if (ownName_.empty()) return;
  const host::FileDescriptor place(
      host_.open(AT_FDCWD, place_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!place.ok()) return;
  // What a message named stays where it said; the rest of this program's own files go.
  if (const Opened d = open(false); d.dir.ok()) {
    std::vector<std::string> names;
    for (const auto& [name, id] : ownFiles_)
      if (!journal_.kept(pathOf(name))) names.push_back(name);
    for (const std::string& name : names) removeOwn(d.dir.get(), name);
    // The journal goes with the folder; it stays with what a message named (the next start sets
    // right from it what is the user's).
    journal_.removeIfSettled(d.dir.get());
  }
  // Only the very folder that this program made goes, and only empty (so that nothing kept in it,
  // nor put in it, is lost).
  if (identityAt(place.get(), ownName_.c_str()) == ownId_) host_.unlink(place.get(), ownName_.c_str(), AT_REMOVEDIR);
}

void StepBackBackups::removeOwn(int dir, const std::string& name) const {
  const auto mine = ownFiles_.find(name);
  if (mine == ownFiles_.end()) return;
  // Looked at right before it goes: a file that someone put at the name stays.
  journaled({settled(pathOf(name))},
            [&] { return identityAt(dir, name.c_str()) == mine->second && host_.unlink(dir, name.c_str(), 0) == 0 ? 0 : -1; });
  ownFiles_.erase(mine);
  journal_.unkeep(pathOf(name));
}

void StepBackBackups::keepNamed(const std::string& name, const fs::path& user) const {
  journal_.keep(pathOf(name), user);
}

int StepBackBackups::whileRecorded(const std::string& name, const fs::path& user, bool make,
                                   const std::function<void()>& undo) const {
  return journaled({{journal::kAt, pathOf(name), user, make, Settle::Stays}}, [&] {
           undo();
           return 0;
         }).unwritten;
}

int StepBackBackups::copyRange(int in, int out, off_t at, off_t end, bool& reading) const {
  char buffer[65536];
  while (at < end) {
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(sizeof buffer)));
    const ssize_t n = ::pread(in, buffer, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reading = true;
      return errno;
    }
    if (n == 0) return 0;  // the file ended sooner
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = writeAt(out, buffer + done, static_cast<std::size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        reading = false;
        return w < 0 ? errno : EIO;
      }
      done += w;
    }
    at += n;
  }
  return 0;
}

int StepBackBackups::copyAll(int in, int out, bool& reading, bool outEmpty) const {
  // Only what the file holds is copied: its holes (a sparse file) stay holes in the copy, so that
  // a copy costs what the file holds, not its length. Where the file system cannot tell its holes,
  // the whole length is copied.
  struct stat st;
  if (::fstat(in, &st) != 0) {
    reading = true;
    return errno;
  }
  const off_t size = st.st_size;
  off_t at = 0;
  while (at < size) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) data = size;  // a hole to the end
      else if (errno == EINVAL || errno == EOPNOTSUPP) data = at;
      else {
        reading = true;
        return errno;
      }
    }
    off_t hole = data < size ? ::lseek(in, data, SEEK_HOLE) : size;
    if (hole < 0 || hole > size) hole = size;
    if (data > at && !outEmpty) {
      // A hole written over what the copy's file held: zeros, as a hole reads.
      static const char zeros[65536] = {};
      for (off_t z = at; z < data;) {
        const std::size_t n = static_cast<std::size_t>(std::min<off_t>(data - z, static_cast<off_t>(sizeof zeros)));
        const ssize_t w = writeAt(out, zeros, n, z);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          reading = false;
          return w < 0 ? errno : EIO;
        }
        z += w;
      }
    }
    if (data >= size) break;
    if (const int e = copyRange(in, out, data, hole, reading)) return e;
    at = hole;
  }
  // The copy's length is the file's, its last hole included.
  struct stat now;
  if (::fstat(out, &now) != 0 || (now.st_size < size && host_.truncate(out, size) != 0)) {
    reading = false;
    return errno;
  }
  return 0;
}

StepBackBackups::Opened StepBackBackups::open(bool make) const {
  Opened r;
  const std::string where = place_.string();
  if (make) {
    // The drive folder may be missing on a fresh program folder; the backup place is made by
    // mkdir, which never follows a link at its last part.
    host_.makeFolder(AT_FDCWD, place_.parent_path().c_str(), 0777);
    if (host_.makeFolder(AT_FDCWD, place_.c_str(), 0777) != 0 && errno != EEXIST)
      return Opened{{}, refused("cannot make the backup folder " + where + ": " + host::error_text(errno), true)};
  }
  const host::FileDescriptor place(
      openFolder(AT_FDCWD, place_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
        openFolder(place.get(), ownName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
  // A new folder starts a new journal.
  journal_.forget();
  if (BackupResult made = makeOwnFolder(place.get()); !made.ok()) return Opened{{}, made};
  // The folder is known from its lock on: a failure to reach it now is one of the moment, and the
  // next backup finds the same folder.
  r.dir = host::FileDescriptor(::fcntl(lock_.get(), F_DUPFD_CLOEXEC, 0));
  if (!r.dir.ok()) {
    const int e = errno;
    return Opened{{}, untold("cannot open the backup folder " + folder().string() + ": " + host::error_text(e), e)};
  }
  return r;
}


uint64_t StepBackBackups::randomBits() const {
  if (nameBits_) return nameBits_();
  static uint64_t counter = 0;
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::time(nullptr));
  return bits ^ ++counter * 0xBF58476D1CE4E5B9ull;
}

int StepBackBackups::stillVery(int dir, const std::string& base, const FileIdentity& very) const {
  errno = 0;
  const FileIdentity now = lookAt(dir, base);
  if (now == very) return 0;
  if (now.known) return kOtherAtName;
  const int e = errno;
  return e != 0 ? e : EIO;
}

int StepBackBackups::setAside(int dir, const fs::path& name, const FileIdentity& very, Aside& aside,
                              bool& noPrivateName, bool makePlace, AsideOf whose) const {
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
      // Recorded before the move: where the user's file goes, and the name it belongs at.
      // A move that fails leaves nothing to set right.
      const auto move = [&] { return moveAcross(dir, base.c_str(), d.dir.get(), n.c_str(), true) == 0 ? 0 : errno; };
      Journaled moved = journaled({{journal::kAt, pathOf(n), name, makePlace, Settle::DoneOnFailure}}, move);
      // What the program made goes aside without its record where the disk has no room for it.
      if (whose == AsideOf::ProgramsEntry && noSpaceError(moved.unwritten)) moved = {0, move()};
      if (moved.unwritten != 0) return moved.unwritten;
      if (moved.error == 0) {
        aside.dir = host::FileDescriptor(::dup(d.dir.get()));
        if (!aside.dir.ok()) {
          // Not reachable for the act: it goes back at once.
          const int e = errno;
          host_.rename(d.dir.get(), n.c_str(), dir, base.c_str(), true);
          return e;
        }
        aside.name = n;
        aside.path = pathOf(n);
        return 0;
      }
      last = moved.error;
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
  if (const int e = makeBeside(dir, name.parent_path(), aside); e != 0) {
    noPrivateName = e == EEXIST;
    return e;
  }
  const fs::path beside = name.parent_path() / aside.beside / base;
  int e = stillVery(dir, base, very);
  // Recorded where a journal can be had (this folder is the way round a backup folder that cannot);
  // a record that cannot be written stops the move.
  if (e == 0)
    e = journaled({{journal::kAt, beside, name, false, Settle::DoneOnFailure}}, [&] {
          return host_.rename(dir, base.c_str(), aside.dir.get(), base.c_str(), true) == 0 ? 0 : errno;
        }).first();
  if (e != 0) {
    dropBeside(dir, aside);
    return e;
  }
  aside.name = base;
  aside.path = name.parent_path() / aside.beside / base;
  return 0;
}

int StepBackBackups::makeBeside(int dir, const fs::path& dirPath, Aside& aside) const {
  // A name that no DOS program can give ("+" is no DOS name character), made by mkdir, which
  // fails where anything has the name.
  for (int tries = 0; tries < kAsideTries; ++tries) {
    char n[40];
    std::snprintf(n, sizeof n, "+aside_%012llx+", static_cast<unsigned long long>(randomBits() & 0xFFFFFFFFFFFFull));
    const fs::path path = dirPath / n;
    if (const Journaled made =
            journaled({{journal::kScrap, path, {}, false, Settle::DoneOnFailure}},
                      [&] { return host_.makeFolder(dir, n, 0700) == 0 ? 0 : errno; });
        made.first() != 0) {
      if (made.error == EEXIST) continue;
      return made.first();
    }
    aside.dir = host::FileDescriptor(openFolder(dir, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!aside.dir.ok()) {
      const int e = errno;
      journaled({settled(path)}, [&] { return host_.unlink(dir, n, AT_REMOVEDIR); });
      return e;
    }
    aside.beside = n;
    aside.besideId = identityOf(aside.dir.get());
    aside.besidePath = path;
    return 0;
  }
  return EEXIST;
}

void StepBackBackups::dropBeside(int dir, Aside& aside) const {
  aside.dir.reset();
  if (aside.beside.empty()) return;
  // Its record is done once it is gone (or the name holds another folder); a folder that still
  // holds something stays recorded.
  journaled({settled(aside.besidePath)}, [&] {
    return !(identityAt(dir, aside.beside.c_str()) == aside.besideId) ||
                   host_.unlink(dir, aside.beside.c_str(), AT_REMOVEDIR) == 0
               ? 0
               : -1;
  });
}

VeryFileAct StepBackBackups::actOnVeryFile(const fs::path& name, const FileIdentity& expected, const VeryAct& act,
                                           const VeryCheck& check, bool makePlace, AsideOf whose) const {
  VeryFileAct r;
  const fs::path parent = name.parent_path();
  const std::string base = name.filename().string();
  const host::FileDescriptor dir(host_.open(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!dir.ok()) {
    r.error = errno;
    r.outcome = notThereError(r.error) ? VeryFileAct::Outcome::Free : VeryFileAct::Outcome::Failed;
    return r;
  }
  // What stands at the name is held while it moves: it is known before, and compared after.
  const host::FileDescriptor held(openFolder(dir.get(), base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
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
  if (const int e = setAside(dir.get(), name, very, aside, r.noPrivateName, makePlace, whose); e != 0) {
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
  // Right after the move the private name is new, and only the move above, which never replaces,
  // can fill it: what stands there came from the name. When it is not the very entry held (a file
  // that another program put at the name just before the move), or cannot be looked at, it goes
  // back under the name at once.
  {
    errno = 0;
    const FileIdentity moved = lookAt(entry.dir, entry.name);
    const int lookError = moved.known ? 0 : (errno ? errno : EIO);
    if (!(moved == very)) {
      if (moved.known || notThereError(lookError)) {
        r.outcome = VeryFileAct::Outcome::Other;
      } else {
        r.outcome = VeryFileAct::Outcome::Failed;
        r.error = lookError;
      }
      // Its record is done unless the entry stays under its private name.
      journaled({settled(entry.path)}, [&] {
        if ((moved.known || !notThereError(lookError)) &&
            host_.rename(entry.dir, entry.name.c_str(), dir.get(), base.c_str(), true) != 0 && !notThereError(errno))
          r.stranded = entry.path;
        return r.stranded.empty() ? 0 : -1;
      });
      dropBeside(dir.get(), aside);
      return r;
    }
  }
  // The private name holds the very entry held; anything else there is not this program's.
  const auto holdsVery = [&] {
    errno = 0;
    const FileIdentity at = lookAt(entry.dir, entry.name);
    if (at == very) return true;
    const int e = at.known ? 0 : (errno ? errno : EIO);
    if (at.known) {
      r.intruder = entry.path;
    } else if (!notThereError(e)) {
      // Not looked at: it may stand there still. The act fails with the look-up's reason, and the
      // answer names the place.
      r.stranded = entry.path;
      r.error = e;
    }
    return false;
  };
  const auto putBack = [&] {
    errno = 0;
    const FileIdentity at = lookAt(entry.dir, entry.name);
    if (at.known && !(at == very)) {
      r.intruder = entry.path;
      return;
    }
    if (!at.known && notThereError(errno ? errno : EIO)) return;
    // The very entry, or one that could not be looked at: only a move of this undo's put it there.
    if (host_.rename(entry.dir, entry.name.c_str(), dir.get(), base.c_str(), true) != 0) r.stranded = entry.path;
  };
  // The record is done unless the entry stays under its private name (the journal then keeps,
  // for the next start, where it belongs).
  journaled({settled(entry.path)}, [&] {
    if (const int c = check ? check(held.get()) : 0; c != 0) {
      putBack();
      r.outcome = c == kCheckRefuses ? VeryFileAct::Outcome::Refused : VeryFileAct::Outcome::Failed;
      r.error = c == kCheckRefuses ? 0 : c;
    } else if (!holdsVery()) {
      r.outcome = r.error != 0 ? VeryFileAct::Outcome::Failed : VeryFileAct::Outcome::Other;
    } else if (const int e = act(entry); e != 0) {
      putBack();
      r.error = e;
      r.outcome = VeryFileAct::Outcome::Failed;
    } else {
      r.outcome = VeryFileAct::Outcome::Done;
    }
    return r.stranded.empty() ? 0 : -1;
  });
  // A folder made beside the name goes again once empty (what stays in it keeps it).
  dropBeside(dir.get(), aside);
  return r;
}

BackupResult StepBackBackups::makeOwnFolder(int place) const {
  // A name no other program has: made by mkdir, which fails where anything has the name, so that
  // the folder is this program's alone (as mkdtemp makes one). It is made under a name that no
  // start looks at while it is being made (the maker holds the place's lock shared meanwhile),
  // locked, given its journal, and only then given its name as a run's folder: no start ever sees
  // it without its lock and journal. A folder that vanished meanwhile is made again.
  const bool placeLocked = ::flock(place, LOCK_SH) == 0;
  struct PlaceUnlock {
    int fd;
    bool on;
    ~PlaceUnlock() {
      if (on) ::flock(fd, LOCK_UN);
    }
  } unlockPlace{place, placeLocked};
  for (int tries = 0; tries < 100; ++tries) {
    const uint64_t bits = randomBits() & 0xFFFFFFFFFFFFull;
    char fresh[32], name[32];
    std::snprintf(fresh, sizeof fresh, "new_%012llx", static_cast<unsigned long long>(bits));
    std::snprintf(name, sizeof name, "run_%012llx", static_cast<unsigned long long>(bits));
    if (host_.makeFolder(place, fresh, 0700) != 0) {
      if (errno == EEXIST) continue;
      // The folder named is never made: the message names the place that would hold it.
      return refused("cannot make a backup folder in " + place_.string() + ": " + host::error_text(errno),
                     !momentary(errno));
    }
    host::FileDescriptor lock(openFolder(place, fresh, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    int e = lock.ok() ? 0 : errno;
    if (e == 0 && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) e = errno;
    // The journal, with its room; a folder whose journal cannot be made still holds backups (its
    // records then fail, and the undo that needs one says so).
    bool journaled = false;
    if (e == 0) journaled = journal_.make(lock.get()) == 0;
    if (e == 0 && host_.rename(place, fresh, place, name, true) != 0) e = errno;
    if (e != 0) {
      if (journaled) journal_.unmake(lock.get());
      host_.unlink(place, fresh, AT_REMOVEDIR);  // empty, and this program's: nothing else knows it
      if (e == EEXIST || notThereError(e)) continue;
      return refused("cannot lock a backup folder in " + place_.string() + ": " + host::error_text(e), !momentary(e));
    }
    ownId_ = identityOf(lock.get());
    lock_ = std::move(lock);
    ownName_ = name;
    return {};
  }
  return refused("cannot make a backup folder in " + place_.string() + ": every name tried is taken", true);
}

BackupResult StepBackBackups::copyFrom(int dir, int in, const fs::path& from, const std::string& name, int mode) const {
  // The name is made new: an earlier backup of this program's there goes first (anything else
  // there stays, and the backup is not made).
  removeOwn(dir, name);
  host::PlacedFile out = placedAt(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode < 0 ? 0666 : 0600);
  if (!out.ok())
    return refused("cannot make the backup " + pathOf(name).string() + ": " + host::error_text(out.error));
  if (const FileIdentity made = identityOf(out.fd.get()); made.known) ownFiles_[name] = made;
  bool reading = false;
  int e = copyAll(in, out.fd.get(), reading, true);
  if (e == 0 && mode >= 0 && host_.changeMode(out.fd.get(), static_cast<unsigned>(mode)) != 0) e = errno;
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
  // The move is the DOS call's own work (a delete, a create over a file): once it went through, a
  // dead run leaves it as it is, so it needs no record.
  if (moveAcross(AT_FDCWD, from.c_str(), d.dir.get(), name.c_str(), true) == 0) {
    // The rename moved whatever had the name then: only the file expected stays a backup.
    const FileIdentity moved = identityAt(d.dir.get(), name.c_str());
    if (!expected.known || moved == expected) {
      if (moved.known) ownFiles_[name] = moved;
      return {};
    }
    BackupResult other;
    other.otherFile = true;
    if (journaled({settled(pathOf(name))}, [&] {
          return host_.rename(d.dir.get(), name.c_str(), AT_FDCWD, from.c_str(), true) == 0 ? 0 : -1;
        }).error == 0) {
      other.why = "another file took the name " + from.string() + " just before its move to the backup; it stays there";
    } else {
      // Not this program's file: it stays where the message names it, also at the end.
      keepNamed(name, from);
      other.why = "another file took the name " + from.string() + " just before its move to the backup and cannot be put back (" +
                  host::error_text(errno) + "); it stays in " + pathOf(name).string();
    }
    return other;
  }
  const int e = errno;
  if (e != EXDEV) {
    return refused("cannot move " + from.string() + " to its backup " + pathOf(name).string() + ": " +
                   host::error_text(e));
  }
  // Another file system: the file is moved aside in its own folder first, so that only it is
  // removed (never a file put at its name meanwhile); it is copied with its permission bits (never
  // set-user-ID and the like, since the copy has another owner), and its private name then
  // removed, which ends the move. Where anything fails, it goes back under its name.
  BackupResult result;
  const VeryFileAct act =
      actOnVeryFile(from, expected.known ? expected : identityAt(from), [&](const AsideEntry& aside) {
        const host::PlacedFile in = placedAt(aside.dir, aside.name.c_str(), O_RDONLY);
        struct stat st;
        if (!in.ok())
          result = refused("cannot read " + from.string() + " for its backup: " + refusalOf(in));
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
  return refused("cannot move " + from.string() + " aside for its backup: " + act.failure(from) + stays);
}

BackupResult StepBackBackups::copyIn(int fd, const fs::path& from, const std::string& name, std::uintmax_t limit) const {
  struct stat st;
  if (::fstat(fd, &st) != 0) return refused("cannot read " + from.string() + ": " + host::error_text(errno));
  if (!S_ISREG(st.st_mode)) return refused("cannot read " + from.string() + " for its backup: it is not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > limit)
    return refused("the file was larger than " + sizeText(limit) + " when it was opened: it has no backup");
  const Opened d = open(true);
  if (!d.dir.ok()) return d.refusal;
  // A copy of what the file held before the program wrote: the history's, which a dead run's next
  // start removes with the rest (the program's writes stay as they are), so it needs no record.
  return copyFrom(d.dir.get(), fd, from, name, -1);
}

void StepBackBackups::openFor(PutBack& put, int dir, const std::string& name, const std::vector<int>& accesses) const {
  put.file = host::FileDescriptor(openFolder(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  const int heldError = put.file.ok() ? 0 : errno;
  put.identity = put.file.ok() ? identityOf(put.file.get()) : FileIdentity{};
  put.opened.clear();
  put.errors.clear();
  for (const int access : accesses) {
    host::FileDescriptor f(host_.open(dir, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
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
  if (statAt_(d.dir.get(), name.c_str(), &st) != 0) {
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
  // The backup is the user's only copy of the file until it has the name: the journal says where
  // it belongs.
  // A move that fails leaves it recorded.
  const auto move = [&] {
    if (moveAcross(d.dir.get(), name.c_str(), AT_FDCWD, to.c_str(), true) != 0) return errno;
    ownFiles_.erase(name);
    journal_.unkeep(pathOf(name));
    return 0;
  };
  Journaled moved = journaled({{journal::kAt, pathOf(name), to, true}}, move);
  // On a disk too full for the record, the rename is made without it: it needs none to be
  // recovered. An undo that needs the backup recorded before the name lost what stood there has
  // recorded it already; otherwise a death before the rename leaves an unrecorded backup, which
  // the next start treats as finished work (the operation stands, as at any death before the
  // undo), and a death after it leaves the file at its name. Only the rename goes so: a copy to
  // another disk records each of its steps, and stops where it cannot.
  if (noSpaceError(moved.unwritten)) moved = {0, move()};
  if (const int e = moved.unwritten; e != 0)
    return untold("cannot write the journal of " + folder().string() + ": " + host::error_text(e), e);
  if (moved.error == 0) {
    if (put) *put = std::move(known);
    if (tookName_) tookName_(to);
    return {};
  }
  const int e = moved.error;
  if (e == EXDEV) return copyOut(d.dir.get(), name, to, put, accesses);
  if (e == EEXIST) return nameTaken(to);
  return refused("cannot move the backup " + pathOf(name).string() + " to " + to.string() + ": " + host::error_text(e));
}

VeryFileAct StepBackBackups::swapOut(const std::string& name, const fs::path& to, const FileIdentity& expected,
                                     const VeryCheck& check, PutBack* put, const std::vector<int>& accesses) const {
  VeryFileAct r;
  const auto failed = [&r](int e) {
    r.outcome = notThereError(e) ? VeryFileAct::Outcome::Free : VeryFileAct::Outcome::Failed;
    r.error = e;
    return r;
  };
  const Opened d = open(false);
  if (!d.dir.ok()) {
    r.error = d.refusal.error ? d.refusal.error : ENOENT;
    return r;
  }
  // The backup is known (and opened as asked) before it takes the name, as for a move.
  PutBack known;
  openFor(known, d.dir.get(), name, accesses);
  if (!known.file.ok()) {
    r.error = errno;
    return r;
  }
  if (!isOwn(name, known.identity)) {
    r.error = ESTALE;
    return r;
  }
  const fs::path parent = to.parent_path();
  const std::string base = to.filename().string();
  const host::FileDescriptor dir(host_.open(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!dir.ok()) return failed(errno);
  // What stands at the name is held while it swaps: known before, compared after.
  const host::FileDescriptor held(openFolder(dir.get(), base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!held.ok()) return failed(errno);
  const FileIdentity very = identityOf(held.get());
  if (!(very == expected)) {
    r.outcome = VeryFileAct::Outcome::Other;
    return r;
  }
  if (host_.exchange(d.dir.get(), name.c_str(), dir.get(), base.c_str()) != 0) return failed(errno);
  // Only the swap can have filled the backup's name since: what stands there came from `to`.
  errno = 0;
  const FileIdentity came = lookAt(d.dir.get(), name);
  const int lookError = came.known ? 0 : (errno ? errno : EIO);
  const int c = came == very && check ? check(held.get()) : 0;
  if (!(came == very)) {
    // Another file, or one that could not be looked at (never taken for the very one).
    r.outcome = came.known || notThereError(lookError) ? VeryFileAct::Outcome::Other : VeryFileAct::Outcome::Failed;
    r.error = r.outcome == VeryFileAct::Outcome::Failed ? lookError : 0;
  } else if (c != 0) {
    r.outcome = c == kCheckRefuses ? VeryFileAct::Outcome::Refused : VeryFileAct::Outcome::Failed;
    r.error = c == kCheckRefuses ? 0 : c;
  } else {
    r.outcome = VeryFileAct::Outcome::Done;
  }
  if (r.outcome != VeryFileAct::Outcome::Done) {
    if (host_.exchange(d.dir.get(), name.c_str(), dir.get(), base.c_str()) == 0) return r;
    // The user's file stays at its name; what came from there is no backup, and stays, named.
    ownFiles_.erase(name);
    journal_.keep(pathOf(name), {});
    r.stranded = pathOf(name);
    return r;
  }
  // The file that the create made is this program's own now, and goes.
  ownFiles_[name] = very;
  removeOwn(d.dir.get(), name);
  if (put) *put = std::move(known);
  if (tookName_) tookName_(to);
  return r;
}

BackupResult StepBackBackups::copyOut(int dir, const std::string& name, const fs::path& to, PutBack* put,
                                      const std::vector<int>& accesses) const {
  const std::string backup = pathOf(name).string();
  const host::PlacedFile in = placedAt(dir, name.c_str(), O_RDONLY);
  if (!in.ok()) return refused("cannot read the backup " + backup + ": " + refusalOf(in));
  if (!isOwn(name, identityOf(in.fd.get()))) return refused("the backup " + backup + " is not the one made here");
  struct stat st;
  if (::fstat(in.fd.get(), &st) != 0)
    return refused("cannot read the backup " + backup + ": " + host::error_text(errno));
  const fs::path parent = to.parent_path();
  const host::FileDescriptor folder(host_.open(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!folder.ok()) return refused("cannot open the folder " + parent.string() + ": " + host::error_text(errno));
  // Written in a folder made new beside `to` (on its file system, where only this program works)
  // and then given its name, only while nothing has it; the folder goes again once empty.
  Aside beside;
  if (const int e = makeBeside(folder.get(), parent, beside); e != 0)
    return refused("cannot make a folder in " + parent.string() + " to put the backup " + backup +
                   " back: " + host::error_text(e));
  const std::string temp = to.filename().string();
  const fs::path tempPath = parent / beside.beside / temp;
  const int tempDir = beside.dir.get();
  // The copy is recorded before it is made: a start after this program's death removes it (the
  // backup stays until the copy has the name).
  host::PlacedFile out;
  const Journaled made = journaled({{journal::kScrap, tempPath, {}, false, Settle::DoneOnFailure}}, [&] {
    out = placedAt(tempDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    return out.ok() ? 0 : -1;
  });
  if (const int e = made.unwritten; e != 0) {
    dropBeside(folder.get(), beside);
    return refused("cannot write the journal of " + this->folder().string() + ": " + host::error_text(e));
  }
  if (!out.ok()) {
    dropBeside(folder.get(), beside);
    return refused("cannot make " + tempPath.string() + " to put the backup " + backup + " back: " +
                   host::error_text(out.error));
  }
  const FileIdentity copy = identityOf(out.fd.get());
  bool reading = false;
  int e = copyAll(in.fd.get(), out.fd.get(), reading, true);
  // The copy is known (and opened as asked) before its permission bits may keep this user out,
  // and before it takes the name.
  PutBack known;
  if (e == 0) {
    openFor(known, tempDir, temp, accesses);
    if (!(known.identity == copy)) e = ESTALE;
  }
  if (e == 0 && host_.changeMode(out.fd.get(), st.st_mode & 0777) != 0) e = errno;
  if (!out.fd.close() && e == 0) e = errno ? errno : EIO;
  // The private name gives the name only while it holds the copy.
  if (e == 0 && !(identityAt(tempDir, temp.c_str()) == copy)) e = ESTALE;
  // Once the copy has the name, or is gone, its record is done.
  if (e == 0)
    e = journaled({settled(tempPath)}, [&] {
          return host_.rename(tempDir, temp.c_str(), folder.get(), temp.c_str(), true) == 0 ? 0 : errno;
        }).error;
  if (e != 0) {
    // The copy goes, while the private name holds it; a file that took the name stays.
    const bool ours = identityAt(tempDir, temp.c_str()) == copy;
    journaled({settled(tempPath)}, [&] { return !ours || host_.unlink(tempDir, temp.c_str(), 0) == 0 ? 0 : -1; });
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
  if (const int e = copyAll(in, out, reading, false)) return e;
  return host_.truncate(out, st.st_size) == 0 ? 0 : errno;
}

BackupResult StepBackBackups::writeInto(const std::string& name, int fd, const fs::path& to, const std::string& keep) const {
  const Opened d = open(false);
  if (!d.dir.ok()) return d.refusal;
  const std::string backup = pathOf(name).string();
  struct stat st;
  if (statAt_(d.dir.get(), name.c_str(), &st) != 0) {
    const int e = errno;
    if (!notThereError(e)) return untold("cannot look up the backup " + backup + ": " + host::error_text(e), e);
    return refused("the backup " + backup + " is missing");
  }
  const host::PlacedFile in = placedAt(d.dir.get(), name.c_str(), O_RDONLY);
  if (!in.ok() && momentary(in.error)) return untold("cannot read the backup " + backup + ": " + refusalOf(in), in.error);
  if (!in.ok()) return refused("cannot read the backup " + backup + ": " + refusalOf(in));
  if (!isOwn(name, identityOf(in.fd.get()))) return refused("the backup " + backup + " is not the one made here");
  // What the file holds now, for a write that fails.
  if (BackupResult c = copyFrom(d.dir.get(), fd, to, keep, -1); !c.ok()) return c;
  const host::PlacedFile held = placedAt(d.dir.get(), keep.c_str(), O_RDONLY);
  if (!held.ok()) {
    removeOwn(d.dir.get(), keep);
    return refused("cannot read the backup " + pathOf(keep).string() + ": " + refusalOf(held));
  }
  // While the file is written, the old contents and what the program left are copies of the
  // user's file only here: the journal says where they belong.
  // The old contents go once the file holds the one or the other whole; a write that fails leaves
  // the backup recorded.
  const Journaled written = journaled(
      {{journal::kAt, pathOf(name), to, true}, {journal::kAt, pathOf(keep), to, true, Settle::Stays}},
      [&] {
        const int e = rewrite(in.fd.get(), fd);
        if (e == 0 || rewrite(held.fd.get(), fd) == 0) removeOwn(d.dir.get(), keep);
        return e;
      },
      [&] { removeOwn(d.dir.get(), keep); });
  if (const int j = written.unwritten; j != 0)
    return untold("cannot write the journal of " + folder().string() + ": " + host::error_text(j), j);
  const int e = written.error;
  if (e == 0) return {};
  std::string why = "cannot write the backup " + backup + " back into " + to.string() + ": " + host::error_text(e);
  // Named unless it is surely not there: a look-up that cannot tell never lets it go unnamed.
  if (!lookUp(keep).notThere()) {
    keepNamed(keep, to);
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
  errno = 0;
  const FileIdentity at = lookAt(d.dir.get(), name);
  if (!at.known) {
    const int e = errno ? errno : EIO;
    return lookUpFailed(e, "cannot look up the backup " + pathOf(name).string() + ": " + host::error_text(e));
  }
  struct stat st;
  if (statAt_(d.dir.get(), name.c_str(), &st) != 0) {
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
  journal_.unkeepAll();
}

}  // namespace zx
