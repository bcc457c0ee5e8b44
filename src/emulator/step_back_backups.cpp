#include "emulator/step_back_backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace fs = std::filesystem;

namespace zx {

namespace {

BackupResult refused(std::string why, bool folder = false) { return BackupResult{std::move(why), folder}; }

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
  clear();
  // Only the very folder that this program made goes (empty, so that nothing put in it is lost).
  if (identityAt(place.get(), ownName_.c_str()) == ownId_) ::unlinkat(place.get(), ownName_.c_str(), AT_REMOVEDIR);
}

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
  const host::FileDescriptor place(::open(place_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!place.ok()) {
    const int e = errno;
    struct stat st;
    if (::lstat(place_.c_str(), &st) != 0)
      return Opened{{}, refused(e == ENOENT ? "the backup folder " + where + " is missing"
                                            : "cannot open the backup folder " + where + ": " + host::error_text(e),
                                true)};
    if (!S_ISDIR(st.st_mode)) return Opened{{}, refused("the backup folder " + where + " is " + whatIsAt(st), true)};
    return Opened{{}, refused("cannot open the backup folder " + where + ": " + host::error_text(e), true)};
  }
  // The folder of this program's own, while it is the very one it made.
  if (!ownName_.empty()) {
    r.dir = host::FileDescriptor(
        ::openat(place.get(), ownName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (r.dir.ok() && identityOf(r.dir.get()) == ownId_) return r;
    r.dir.reset();
  }
  if (!make) return Opened{{}, refused("the backup folder " + folder().string() + " is missing", true)};
  if (BackupResult made = makeOwnFolder(place.get()); !made.ok()) return Opened{{}, made};
  r.dir = host::FileDescriptor(
      ::openat(place.get(), ownName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!r.dir.ok())
    return Opened{{}, refused("cannot open the backup folder " + folder().string() + ": " + host::error_text(errno), true)};
  ownId_ = identityOf(r.dir.get());
  return r;
}

BackupResult StepBackBackups::makeOwnFolder(int place) const {
  // A name no other program has: made by mkdir, which fails where anything has the name, so that
  // the folder is this program's alone (as mkdtemp makes one).
  static uint64_t counter = 0;
  for (int tries = 0; tries < 100; ++tries) {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
      bits = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::time(nullptr));
    bits ^= ++counter * 0xBF58476D1CE4E5B9ull;
    char name[32];
    std::snprintf(name, sizeof name, "run_%012llx", static_cast<unsigned long long>(bits & 0xFFFFFFFFFFFFull));
    if (::mkdirat(place, name, 0700) == 0) {
      ownName_ = name;
      return {};
    }
    if (errno != EEXIST)
      return refused("cannot make the backup folder " + (place_ / name).string() + ": " + host::error_text(errno), true);
  }
  return refused("cannot make the backup folder in " + place_.string() + ": every name tried is taken", true);
}

BackupResult StepBackBackups::copyFrom(int dir, int in, const fs::path& from, const std::string& name, int mode) const {
  // The name is made new: an entry left there (a link, a FIFO) goes first, itself.
  removeAt(dir, name);
  host::PlacedFile out = host::open_placed_file_at(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode < 0 ? 0666 : 0600);
  if (!out.ok())
    return refused("cannot make the backup " + pathOf(name).string() + ": " + host::error_text(out.error));
  bool reading = false;
  int e = copyAll(in, out.fd.get(), reading);
  if (e == 0 && mode >= 0 && host::change_mode(out.fd.get(), static_cast<unsigned>(mode)) != 0) e = errno;
  if (!out.fd.close() && e == 0) e = errno ? errno : EIO;
  if (e != 0) {
    ::unlinkat(dir, name.c_str(), 0);
    return refused(reading ? "cannot read " + from.string() + " for its backup: " + host::error_text(e)
                           : "cannot write the backup " + pathOf(name).string() + ": " + host::error_text(e));
  }
  return {};
}

BackupResult StepBackBackups::moveIn(const fs::path& from, const std::string& name, std::uintmax_t copyLimit,
                                     const FileIdentity& expected) const {
  const Opened d = open(true);
  if (!d.dir.ok()) return d.refusal;
  // A rename replaces whatever entry has the name (a link itself, never its target).
  if (rename_(AT_FDCWD, from.c_str(), d.dir.get(), name.c_str(), false) == 0) return {};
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
      actOnVeryFile(from, expected.known ? expected : identityAt(from), [&](int dir, const std::string& aside) {
        const host::PlacedFile in = host::open_placed_file_at(dir, aside.c_str(), O_RDONLY);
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
        // The move ends with the removal of the private name; without it nothing has moved.
        if (unlink_((from.parent_path() / aside).c_str()) != 0) {
          const int e = errno;
          ::unlinkat(d.dir.get(), name.c_str(), 0);
          result = refused("cannot remove " + from.string() + " once it is copied to its backup: " + host::error_text(e));
          return e;
        }
        return 0;
      });
  const std::string stays = act.stranded.empty() ? std::string() : "; it stays in " + act.stranded.string();
  switch (act.outcome) {
    case VeryFileAct::Outcome::Done:
      return {};
    case VeryFileAct::Outcome::Free:
      return refused("cannot move " + from.string() + " to its backup: it is missing");
    case VeryFileAct::Outcome::Other:
    case VeryFileAct::Outcome::Refused:
      return refused("cannot move " + from.string() + " to its backup: another file took its name" + stays);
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
}

BackupResult StepBackBackups::moveOut(const std::string& name, const fs::path& to, PutBack* put,
                                      const std::vector<int>& accesses) const {
  const Opened d = open(false);
  if (!d.dir.ok()) return d.refusal;
  struct stat st;
  if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return refused("the backup " + pathOf(name).string() + " is missing");
  if (!S_ISREG(st.st_mode)) return refused("the backup " + pathOf(name).string() + " is " + whatIsAt(st));
  // The backup is known (and opened as asked) in this program's own folder, before it takes the
  // name: the name is never looked up again.
  PutBack known;
  openFor(known, d.dir.get(), name, accesses);
  if (rename_(d.dir.get(), name.c_str(), AT_FDCWD, to.c_str(), true) == 0) {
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
  struct stat st;
  if (::fstat(in.fd.get(), &st) != 0)
    return refused("cannot read the backup " + backup + ": " + host::error_text(errno));
  const fs::path parent = to.parent_path();
  const host::FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.ok()) return refused("cannot open the folder " + parent.string() + ": " + host::error_text(errno));
  // Written beside `to` under a name that no DOS program can give ("+" is no DOS name character)
  // and then given its name inside the one folder, only while nothing has it.
  const std::string temp = "+" + to.filename().string() + "+";
  host::PlacedFile out = host::open_placed_file_at(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!out.ok())
    return refused("cannot make " + (parent / temp).string() + " to put the backup " + backup + " back: " +
                   host::error_text(out.error));
  bool reading = false;
  int e = copyAll(in.fd.get(), out.fd.get(), reading);
  // The copy is known (and opened as asked) before its permission bits may keep this user out,
  // and before it takes the name.
  PutBack known;
  if (e == 0) {
    openFor(known, folder.get(), temp, accesses);
    if (!(known.identity == identityOf(out.fd.get()))) e = ESTALE;
  }
  if (e == 0 && host::change_mode(out.fd.get(), st.st_mode & 0777) != 0) e = errno;
  if (!out.fd.close() && e == 0) e = errno ? errno : EIO;
  if (e == 0 && host::rename_no_replace(folder.get(), temp.c_str(), folder.get(), to.filename().c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlinkat(folder.get(), temp.c_str(), 0);
    if (e == EEXIST) return nameTaken(to);
    return refused("cannot put the backup " + backup + " back to " + to.string() + ": " + host::error_text(e));
  }
  if (put) *put = std::move(known);
  if (tookName_) tookName_(to);
  ::unlinkat(dir, name.c_str(), 0);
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
  if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return refused("the backup " + backup + " is missing");
  const host::PlacedFile in = host::open_placed_file_at(d.dir.get(), name.c_str(), O_RDONLY);
  if (!in.ok()) return refused("cannot read the backup " + backup + ": " + refusalOf(in));
  // What the file holds now, for a write that fails.
  if (BackupResult c = copyFrom(d.dir.get(), fd, to, keep, -1); !c.ok()) return c;
  const host::PlacedFile held = host::open_placed_file_at(d.dir.get(), keep.c_str(), O_RDONLY);
  if (!held.ok()) {
    removeAt(d.dir.get(), keep);
    return refused("cannot read the backup " + pathOf(keep).string() + ": " + refusalOf(held));
  }
  const int e = rewrite(in.fd.get(), fd);
  if (e == 0 || rewrite(held.fd.get(), fd) == 0) removeAt(d.dir.get(), keep);
  if (e == 0) return {};
  std::string why = "cannot write the backup " + backup + " back into " + to.string() + ": " + host::error_text(e);
  if (has(keep)) why += "; what the program left in it stays in " + pathOf(keep).string();
  return refused(why);
}

bool StepBackBackups::has(const std::string& name) const {
  const Opened d = open(false);
  struct stat st;
  return d.dir.ok() && ::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

void StepBackBackups::remove(const std::string& name) const {
  const Opened d = open(false);
  if (d.dir.ok()) removeAt(d.dir.get(), name);
}

void StepBackBackups::removeAt(int dir, const std::string& name) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
    ::unlinkat(dir, name.c_str(), 0);
}

void StepBackBackups::clear() const {
  const Opened d = open(false);
  if (!d.dir.ok()) return;
  const int listed = ::dup(d.dir.get());
  DIR* list = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (list == nullptr) {
    if (listed >= 0) ::close(listed);
    return;
  }
  std::vector<std::string> names;
  while (const struct dirent* e = ::readdir(list))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  ::closedir(list);
  for (const std::string& name : names) removeAt(d.dir.get(), name);
}

}  // namespace zx
