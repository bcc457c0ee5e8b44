// The folders of runs that no one runs any more, set right at the next start
// (StepBackBackups::recoverDeadRuns): what their journals say an undo had under way goes back to
// the user's names, or stays, named.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "emulator/step_back_backups.h"
#include "services/dos_drives.h"

namespace fs = std::filesystem;

namespace zx {

namespace {

// The names in the open folder `dir`, in order; `listed` says whether the folder could be read.
std::vector<std::string> entriesOf(int dir, bool* listed = nullptr) {
  std::vector<std::string> names;
  if (listed) *listed = false;
  const int copy = ::dup(dir);
  if (copy < 0) return names;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return names;
  }
  ::rewinddir(d);
  errno = 0;
  while (const dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  if (listed) *listed = errno == 0;
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A journal larger than this is no journal of this program's.
constexpr std::size_t kJournalLimit = 16 * 0x100000;

// The whole regular file `f` ("" when it cannot be read: `error` says why).
std::string readWhole(const host::PlacedFile& f, int& error) {
  std::string text;
  error = f.ok() ? 0 : (f.error ? f.error : EIO);
  if (!f.ok()) return text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(f.fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return text;
    }
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kJournalLimit) {
      error = EFBIG;
      return text;
    }
  }
}

// The folder made beside a name that holds `p` (or is `p`) stands as a real folder: nothing in it
// is ever reached through a link that someone put at its name.
bool besideStandsReal(const fs::path& p, bool isFolder) {
  struct stat st;
  const fs::path folder = isFolder ? p : p.parent_path();
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A record as the note shows it.
std::string recordText(const journal::Record& r) {
  return r.kind + " " + r.where + (r.user.empty() ? std::string() : " -> " + r.user);
}

// The folder made beside a name for an undo's own work, as the makers name it.
bool besideFolderName(const fs::path& p) {
  const std::string n = p.filename().string();
  return n.size() > 8 && n.rfind("+aside_", 0) == 0 && n.back() == '+';
}

}  // namespace

// One start's pass over the dead runs of the backup place of `b`, through its host calls and seams.
class StepBackDeadRuns {
 public:
  explicit StepBackDeadRuns(const StepBackBackups& b) : b_(b), host_(b.host_), place_(b.place_) {}
  StepBackBackups::DeadRuns recover() const;

 private:
  // Which places a record of the dead run `run` may name: a file of that run's folder, or an entry
  // of (or the very) folder made beside a name in the drives; and the user's names, in the drives.
  bool runFileOf(const fs::path& p, const std::string& run) const;
  bool besideEntry(const fs::path& p) const;
  bool userName(const fs::path& p) const;
  // Puts the dead run's file `at` back at the free name `to` by a copy (another file system):
  // true once the copy has the name and `at` is gone.
  bool copyBack(const fs::path& at, const fs::path& to) const;
  // Sets right what the dead run's folder `run` (open and locked as `dir`) left.
  void recoverRun(int place, int dir, const std::string& run, StepBackBackups::DeadRuns& out) const;
  // The dead run's folder cannot be acted on (`why`): each entry in it, and each place that an
  // intact record of it names, is named.
  void nameWhatStays(int dir, const std::string& run, const std::vector<journal::Record>& named, const std::string& why,
                     StepBackBackups::DeadRuns& out) const;
  // A run whose records could not be read whole, or not at all, may have left a user's file in a
  // folder made beside its name, which only such a record names: every such folder in the drives
  // (and each entry in it) that is not named yet is named, and so is a folder of the drives that
  // could not be looked through.
  void nameFoldersBesideNames(StepBackBackups::DeadRuns& out) const;

  const StepBackBackups& b_;
  const StepBackHostCalls& host_;
  const fs::path& place_;
};

bool StepBackDeadRuns::runFileOf(const fs::path& p, const std::string& run) const {
  return p.parent_path().lexically_normal() == (place_ / run).lexically_normal() && p.filename() != StepBackJournal::kName;
}

bool StepBackDeadRuns::besideEntry(const fs::path& p) const {
  const fs::path folder = besideFolderName(p) ? p : besideFolderName(p.parent_path()) ? p.parent_path() : fs::path();
  return !folder.empty() && is_inside_virtual_drives(b_.programFolder_, folder.parent_path());
}

bool StepBackDeadRuns::userName(const fs::path& p) const { return is_inside_virtual_drives(b_.programFolder_, p); }

bool StepBackDeadRuns::copyBack(const fs::path& at, const fs::path& to) const {
  const host::PlacedFile in = b_.placedAt(AT_FDCWD, at.c_str(), O_RDONLY);
  struct stat st;
  if (!in.ok() || ::fstat(in.fd.get(), &st) != 0) return false;
  // Made new at the free name, never through a link; what it copies stays until it is whole.
  host::FileDescriptor out(host_.open(AT_FDCWD, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return false;
  const FileIdentity copy = identityOf(out.get());
  bool reading = false;
  int e = b_.copyAll(in.fd.get(), out.get(), reading, true);
  if (e == 0 && host_.changeMode(out.get(), st.st_mode & 0777) != 0) e = errno;
  if (e == 0 && ::fsync(out.get()) != 0 && errno != EINVAL) e = errno;
  if (!out.close() && e == 0) e = errno ? errno : EIO;
  if (e != 0) {
    // The copy goes while the name holds it; the file it copies stays, named.
    if (identityAt(to) == copy) host_.unlink(AT_FDCWD, to.c_str(), 0);
    return false;
  }
  if (identityAt(at) == identityOf(in.fd.get())) host_.unlink(AT_FDCWD, at.c_str(), 0);
  return true;
}

void StepBackDeadRuns::nameWhatStays(int dir, const std::string& run, const std::vector<journal::Record>& named,
                                    const std::string& why, StepBackBackups::DeadRuns& out) const {
  const fs::path folder = place_ / run;
  out.untold.emplace_back(folder, why);
  // Whose each file is, where an intact record says so (for the note only).
  const auto userOf = [&](const fs::path& p) {
    for (auto r = named.rbegin(); r != named.rend(); ++r)
      if (b_.journal_.fromJournal(r->where) == p) {
        const fs::path to = b_.journal_.fromJournal(r->user);
        return !to.empty() && userName(to) ? to : fs::path();
      }
    return fs::path();
  };
  bool listed = false;
  bool any = false;
  for (const std::string& name : entriesOf(dir, &listed)) {
    if (name == StepBackJournal::kName) continue;
    out.left.emplace_back(folder / name, userOf(folder / name));
    any = true;
  }
  if (!listed || !any) out.left.emplace_back(folder, fs::path());
  // What an intact record names beside a user's name stays too, named.
  std::set<fs::path> seen;
  for (const journal::Record& r : named) {
    const fs::path at = b_.journal_.fromJournal(r.where);
    if (at.empty() || runFileOf(at, run) || !seen.insert(at).second) continue;
    if (!besideEntry(at)) {
      out.refused.push_back(recordText(r));
      continue;
    }
    struct stat st;
    if (::fstatat(AT_FDCWD, at.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && notThereError(errno)) continue;
    out.left.emplace_back(at, userOf(at));
  }
}

void StepBackDeadRuns::recoverRun(int place, int dir, const std::string& run, StepBackBackups::DeadRuns& out) const {
  const fs::path folder = place_ / run;
  int readError = 0;
  const host::PlacedFile file = b_.placedAt(dir, StepBackJournal::kName, O_RDONLY);
  const std::string bytes = readWhole(file, readError);
  if (readError != 0) {
    struct stat st;
    if (file.refusal == host::PlacedFileRefusal::Missing ||
        (::fstatat(dir, StepBackJournal::kName, &st, AT_SYMLINK_NOFOLLOW) != 0 && notThereError(errno))) {
      // No journal: a folder that holds nothing goes; any other (an older version's run, or one
      // whose journal is lost) is not acted on.
      bool listed = false;
      if (entriesOf(dir, &listed).empty() && listed) {
        host_.unlink(place, run.c_str(), AT_REMOVEDIR);
        return;
      }
      nameWhatStays(dir, run, {}, "it has no journal", out);
      return;
    }
    nameWhatStays(dir, run, {},
                  "its journal cannot be read: " + (file.ok() ? host::error_text(readError) : StepBackBackups::refusalOf(file)), out);
    return;
  }
  const journal::Contents contents = journal::read(bytes);
  if (!contents.whole) {
    nameWhatStays(dir, run, contents.records, "its journal cannot be read whole: " + contents.why, out);
    return;
  }
  const std::vector<journal::Record> records = journal::open(contents.records);
  // What stays (its record is written again), and the names in the run's folder that stay.
  std::vector<journal::Record> staying;
  std::set<fs::path> foldersOfWhatStays;
  std::set<std::string> keep;
  const auto stays = [&](const journal::Record& r, const fs::path& at, const fs::path& user) {
    staying.push_back(r);
    foldersOfWhatStays.insert(at.parent_path());
    if (runFileOf(at, run)) keep.insert(at.filename().string());
    out.left.emplace_back(at, user);
  };
  for (const journal::Record& r : records) {
    if (r.kind == journal::kScrap) continue;
    const fs::path at = b_.journal_.fromJournal(r.where), to = b_.journal_.fromJournal(r.user);
    const bool inRun = !at.empty() && runFileOf(at, run);
    // A record that names anything but this run's own places is named, and never acted on.
    if (!inRun && (at.empty() || !besideEntry(at))) {
      out.refused.push_back(recordText(r));
      continue;
    }
    const bool toUser = !to.empty() && userName(to);
    if (!toUser) {
      out.refused.push_back(recordText(r));
      stays(r, at, fs::path());
      continue;
    }
    if (r.kind == journal::kKept) {
      stays(r, at, to);
      continue;
    }
    // A file beside a name is reached only inside the very folder made there.
    if (!inRun && !besideStandsReal(at, false)) {
      stays(r, at, to);
      continue;
    }
    errno = 0;
    const FileIdentity there = b_.lookAt(AT_FDCWD, at.string());
    if (!there.known && notThereError(errno ? errno : EIO)) continue;  // it left that place
    bool back = false;
    if (there.known) {
      const int moved = inRun ? b_.moveAcross(AT_FDCWD, at.c_str(), AT_FDCWD, to.c_str(), true)
                              : host_.rename(AT_FDCWD, at.c_str(), AT_FDCWD, to.c_str(), true);
      // Across file systems a copy takes the free name, where it is a file.
      back = moved == 0 || (errno == EXDEV && copyBack(at, to));
    }
    if (back) {
      out.back.push_back(to);
      // A folder made beside the name for it goes again once empty.
      if (besideFolderName(at.parent_path())) host_.unlink(AT_FDCWD, at.parent_path().c_str(), AT_REMOVEDIR);
      continue;
    }
    stays(r, at, to);
  }
  // What the run made only for its own work goes, the last made first (a copy before the folder
  // that holds it): a copy is never the user's only one (what it copies stays until the copy has
  // taken its name), and a folder goes only when empty. One that holds what stays is named with it.
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (r->kind != journal::kScrap) continue;
    const fs::path at = b_.journal_.fromJournal(r->where);
    if (at.empty() || !besideEntry(at)) {
      out.refused.push_back(recordText(*r));
      continue;
    }
    struct stat st;
    if (!besideFolderName(at) && !besideStandsReal(at, false)) {
      // Its folder is gone, or something else (a link) has the folder's name.
      if (::lstat(at.parent_path().c_str(), &st) == 0) out.left.emplace_back(at, fs::path());
      continue;
    }
    if (b_.statAt_(AT_FDCWD, at.c_str(), &st) != 0) {
      if (!notThereError(errno)) out.left.emplace_back(at, fs::path());
      continue;
    }
    const bool isFolder = S_ISDIR(st.st_mode);
    if (!isFolder && !S_ISREG(st.st_mode)) {
      out.left.emplace_back(at, fs::path());
      continue;
    }
    if (host_.unlink(AT_FDCWD, at.c_str(), isFolder ? AT_REMOVEDIR : 0) == 0) continue;
    const bool holdsWhatStays = foldersOfWhatStays.count(at) != 0;
    if (!holdsWhatStays) out.left.emplace_back(at, fs::path());
  }
  // The backups of finished DOS calls go, as at a normal end; what stays is named, and keeps the
  // folder.
  bool left = !staying.empty();
  for (const std::string& name : entriesOf(dir)) {
    if (name == StepBackJournal::kName || keep.count(name) != 0) continue;
    struct stat st;
    if (b_.statAt_(dir, name.c_str(), &st) != 0) {
      if (notThereError(errno)) continue;
      // Not looked at: it may be the user's; it stays, named.
      out.left.emplace_back(folder / name, fs::path());
      left = true;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // A folder set aside whose journal record is done is empty, else it is named.
      if (host_.unlink(dir, name.c_str(), AT_REMOVEDIR) != 0) {
        out.left.emplace_back(folder / name, fs::path());
        left = true;
      }
      continue;
    }
    host_.unlink(dir, name.c_str(), 0);
  }
  if (!left) {
    host_.unlink(dir, StepBackJournal::kName, 0);
    host_.unlink(place, run.c_str(), AT_REMOVEDIR);
    return;
  }
  // The journal keeps only what stays.
  StepBackJournal::replace(host_, dir, staying);
}

StepBackBackups::DeadRuns StepBackDeadRuns::recover() const {
  StepBackBackups::DeadRuns out;
  const host::FileDescriptor place(
      host_.open(AT_FDCWD, place_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!place.ok()) return out;
  for (const std::string& run : entriesOf(place.get())) {
    const bool fresh = run.rfind("new_", 0) == 0;
    if ((run.rfind("run_", 0) != 0 && !fresh) || run == b_.ownName_) continue;
    // A folder still being made is its maker's: every maker holds the place's lock shared
    // meanwhile, so a fresh folder is looked at only while no one is making one.
    if (fresh && ::flock(place.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct PlaceUnlock {
      int fd;
      bool on;
      ~PlaceUnlock() {
        if (on) ::flock(fd, LOCK_UN);
      }
    } unlockPlace{place.get(), fresh};
    const host::FileDescriptor folder(
        b_.openFolder(place.get(), run.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!folder.ok()) {
      // A run's folder that cannot be looked into may hold the user's files: it is named.
      if (!notThereError(errno) && errno != ELOOP) out.left.emplace_back(place_ / run, fs::path());
      continue;
    }
    // A run that still runs holds its folder; another start that sets this one right holds it too.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // A folder that a start made and never named holds at most its new journal.
    if (fresh) {
      struct stat st;
      if (::fstatat(folder.get(), StepBackJournal::kName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        host_.unlink(folder.get(), StepBackJournal::kName, 0);
      if (host_.unlink(place.get(), run.c_str(), AT_REMOVEDIR) != 0 && !notThereError(errno))
        out.left.emplace_back(place_ / run, fs::path());
      continue;
    }
    // Only a folder of this user's is set right: a journal that someone else could have written
    // never moves a file. Another's folder is named and left as it is.
    struct stat owner;
    if (::fstat(folder.get(), &owner) != 0 || owner.st_uid != ::geteuid()) {
      out.left.emplace_back(place_ / run, fs::path());
      continue;
    }
    recoverRun(place.get(), folder.get(), run, out);
  }
  const bool blind = !out.untold.empty() || std::any_of(out.left.begin(), out.left.end(), [&](const auto& l) {
                       return l.first.parent_path() == place_;
                     });
  if (blind) nameFoldersBesideNames(out);
  return out;
}

void StepBackDeadRuns::nameFoldersBesideNames(StepBackBackups::DeadRuns& out) const {
  std::set<fs::path> named;
  for (const auto& l : out.left) named.insert(l.first);
  const auto name = [&](const fs::path& p) {
    if (named.insert(p).second) out.left.emplace_back(p, fs::path());
  };
  std::vector<fs::path> folders{b_.programFolder_.output_dir()};
  for (int drive = 0; drive < 26; ++drive)
    folders.push_back(b_.programFolder_.vdrive_dir() / std::string(1, static_cast<char>('A' + drive)));
  const fs::path tmp = place_.lexically_normal();
  std::set<std::pair<dev_t, ino_t>> walked;
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    // A drive's own folder may be a link to where its files are; inside it no link is followed.
    const bool root = folder.parent_path() == b_.programFolder_.vdrive_dir() || folder == b_.programFolder_.output_dir();
    const host::FileDescriptor dir(host_.open(AT_FDCWD, folder.c_str(),
                                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW), 0));
    if (!dir.ok()) {
      if (!notThereError(errno) && errno != ENOTDIR && errno != ELOOP) name(folder);
      continue;
    }
    struct stat st;
    if (::fstat(dir.get(), &st) != 0) {
      name(folder);
      continue;
    }
    if (!walked.insert({st.st_dev, st.st_ino}).second) continue;
    bool listed = false;
    const std::vector<std::string> entries = entriesOf(dir.get(), &listed);
    if (!listed) name(folder);
    const bool beside = besideFolderName(folder) && besideEntry(folder);
    if (beside && entries.empty()) name(folder);
    for (const std::string& entry : entries) {
      const fs::path p = folder / entry;
      if (p.lexically_normal() == tmp) continue;
      if (beside) name(p);
      if (::fstatat(dir.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // An entry that cannot be looked at may be a folder that holds one: it is named.
        if (!notThereError(errno)) name(p);
      } else if (S_ISDIR(st.st_mode)) {
        folders.push_back(p);
      }
    }
  }
}

StepBackBackups::DeadRuns StepBackBackups::recoverDeadRuns() const { return StepBackDeadRuns(*this).recover(); }

}  // namespace zx
