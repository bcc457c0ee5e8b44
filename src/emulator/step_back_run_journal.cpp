#include "emulator/step_back_run_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "emulator/step_back_very_file.h"

namespace fs = std::filesystem;

namespace zx {

namespace {

// The room a new journal takes for its records when its folder is made.
constexpr std::size_t kRoom = 0x10000;

int writeWhole(const StepBackHostCalls& host, int fd, const std::string& bytes, off_t at) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t w = host.write(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    done += static_cast<std::size_t>(w);
  }
  return 0;
}

}  // namespace

StepBackJournal::StepBackJournal(const StepBackHostCalls& host, ProgramFolder programFolder, OpenFolder openFolder,
                                 HasFolder hasFolder)
    : host_(host),
      programFolder_(std::move(programFolder)),
      openFolder_(std::move(openFolder)),
      hasFolder_(std::move(hasFolder)) {}

int StepBackJournal::make(int dir) {
  file_.reset();
  id_ = {};
  count_ = 0;
  end_ = 0;
  host::PlacedFile f = host::open_placed_file_at(dir, kName, O_RDWR | O_CREAT | O_EXCL, 0600, host_.open);
  if (!f.ok()) return f.error ? f.error : EIO;
  // The room of its records is written now, so that a record later needs nothing more of the
  // disk. The room is taken whole or not at all: on a disk too full for it, a room written in part
  // would take the last of the disk from the backups that the user's files need (a copy of a file
  // opened for writing), so it is given back and the journal holds its header alone; its records
  // then take their bytes as they are written, and an undo whose record cannot be written is not
  // made (or, where the move needs no record to be recovered, made without one).
  const std::string head = journal::header(0);
  std::string room = head;
  room.resize(kRoom, '\0');
  ssize_t w = host_.write(f.fd.get(), room.data(), room.size(), 0);
  if (w != static_cast<ssize_t>(room.size())) {
    if (w > 0 && host_.truncate(f.fd.get(), 0) != 0) w = -1;  // the part cannot be given back: no journal
    else w = host_.write(f.fd.get(), head.data(), head.size(), 0);
  }
  if (w < static_cast<ssize_t>(head.size())) {
    const int e = w < 0 ? errno : EIO;
    host_.unlink(dir, kName, 0);
    return e;
  }
  id_ = identityOf(f.fd.get());
  file_ = std::move(f.fd);
  end_ = static_cast<off_t>(head.size());
  return 0;
}

void StepBackJournal::unmake(int dir) {
  file_.reset();
  host_.unlink(dir, kName, 0);
}

void StepBackJournal::forget() {
  open_.clear();
  kept_.clear();
}

void StepBackJournal::removeIfSettled(int dir) {
  // Only the very journal that this run made goes.
  if (kept_.empty() && open_.empty() && file_.ok() && identityAt(dir, kName) == id_) {
    file_.reset();
    host_.unlink(dir, kName, 0);
  }
}

int StepBackJournal::write(const char* kind, const fs::path& at, const fs::path& user) {
  const std::string where = toJournal(at), whose = user.empty() ? std::string() : toJournal(user);
  // A place outside the program folder's drives is never recorded: no undo acts there (the drives'
  // rule), and no record of it would ever be acted on.
  if (where.empty() || (!user.empty() && whose.empty())) return 0;
  if (!file_.ok()) {
    const Folder d = openFolder_(false);
    if (!d.dir.ok()) return d.error ? d.error : ENOENT;
    if (const int e = make(d.dir.get()); e != 0) return e;
  }
  // The record, then the header that counts it: a record counts only once it stands whole, and is
  // on the disk before the move that it records.
  const std::string line = journal::encode({kind, where, whose});
  if (const int e = writeWhole(host_, file_.get(), line, end_); e != 0) return e;
  if (const int e = writeWhole(host_, file_.get(), journal::header(count_ + 1), 0); e != 0) return e;
  if (std::strcmp(kind, journal::kDone) != 0 && ::fdatasync(file_.get()) != 0 && errno != EINVAL) return errno;
  end_ += static_cast<off_t>(line.size());
  ++count_;
  return 0;
}

int StepBackJournal::record(const char* kind, const fs::path& at, const fs::path& user, bool make) {
  if (const auto j = open_.find(at.string()); j != open_.end() && j->second == std::make_pair(std::string(kind), user.string()))
    return 0;
  // No folder of the run's: nothing of its own to record, unless one is to be made.
  if (!make && !hasFolder_()) return 0;
  Folder d = openFolder_(false);
  if (!d.dir.ok() && !d.couldNotTell) d = openFolder_(true);
  if (!d.dir.ok()) return d.error ? d.error : EIO;
  if (const int e = write(kind, at, user); e != 0) return e;
  open_[at.string()] = {kind, user.string()};
  return 0;
}

void StepBackJournal::done(const fs::path& at) {
  if (open_.erase(at.string()) == 0) return;
  write(journal::kDone, at, {});
  dropSettled();
}

void StepBackJournal::keep(const fs::path& at, const fs::path& user) {
  kept_.insert(at.string());
  record(journal::kKept, at, user, false);
}

bool StepBackJournal::unkeep(const fs::path& at) {
  if (kept_.erase(at.string()) == 0) return false;
  dropSettled();
  return true;
}

void StepBackJournal::unkeepAll() {
  kept_.clear();
  dropSettled();
}

void StepBackJournal::dropSettled() {
  // With nothing left to set right, the journal starts over in its room: the folder holds only
  // backups of finished work again.
  if (!file_.ok() || count_ == 0 || !open_.empty() || !kept_.empty()) return;
  if (writeWhole(host_, file_.get(), journal::header(0), 0) != 0) return;
  count_ = 0;
  end_ = static_cast<off_t>(journal::headerSize());
}

void StepBackJournal::replace(const StepBackHostCalls& host, int dir, const std::vector<journal::Record>& records) {
  std::string bytes = journal::header(static_cast<uint32_t>(records.size()));
  for (const journal::Record& r : records) bytes += journal::encode(r);
  host.unlink(dir, "journal.new", 0);
  host::PlacedFile f = host::open_placed_file_at(dir, "journal.new", O_WRONLY | O_CREAT | O_EXCL, 0600, host.open);
  if (f.ok() && writeWhole(host, f.fd.get(), bytes, 0) == 0 && (::fdatasync(f.fd.get()) == 0 || errno == EINVAL) &&
      f.fd.close())
    host.rename(dir, "journal.new", dir, kName, false);
  else
    host.unlink(dir, "journal.new", 0);
}

std::string StepBackJournal::toJournal(const fs::path& p) const {
  const fs::path n = p.lexically_normal();
  const auto under = [&](const fs::path& base) -> std::string {
    const fs::path rel = n.lexically_relative(base.lexically_normal());
    if (rel.empty() || rel.is_absolute() || *rel.begin() == ".." || rel == ".") return {};
    return rel.generic_string();
  };
  if (std::string r = under(programFolder_.root()); !r.empty()) return r;
  // A name in a drive folder that is a link (or in C:\MYBUILD) is given where that folder points.
  std::error_code ec;
  if (const fs::path out = fs::canonical(programFolder_.output_dir(), ec); !ec)
    if (std::string r = under(out); !r.empty()) return "output/" + r;
  for (int drive = 0; drive < 26; ++drive) {
    const std::string letter(1, static_cast<char>('A' + drive));
    const fs::path named = programFolder_.vdrive_dir() / letter;
    struct stat st;
    if (::lstat(named.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
    if (const fs::path at = fs::canonical(named, ec); !ec)
      if (std::string r = under(at); !r.empty()) return "vdrive/" + letter + "/" + r;
  }
  return {};
}

fs::path StepBackJournal::fromJournal(const std::string& rel) const {
  if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string::npos) return {};
  for (std::size_t from = 0;;) {
    const std::size_t slash = rel.find('/', from);
    const std::string part = rel.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (part.empty() || part == "." || part == "..") return {};
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  return programFolder_.root() / rel;
}

}  // namespace zx
