// A dead run's journal is untrusted input: the next start acts only on a journal that reads whole,
// and only inside its own program folder (wherever that folder stands now); a damaged journal
// removes nothing and names what stays; a dead run's finished DOS work stays as the program left
// it. The run's folder and journal are its own from the moment they are made.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emulator/step_back_journal.h"
#include "platform/file_identity.h"
#include "step_back_rig.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kUsersText = "the user's text";

const char* const kCreateE = "mov ah, 3Ch\nxor cx, cx\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0";
const char* const kDeleteE = "mov ah, 41h\nmov dx, f\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0";
const char* const kWriteE =
    "mov ax, 3D01h\nmov dx, f\nint 21h\nmov bx, ax\nmov ah, 40h\nmov cx, 5\nmov dx, t\nint 21h\nhlt\n"
    "f: db 'C:\\E.TXT', 0\nt: db 'WROTE'";
const char* const kRenameE =
    "mov ah, 56h\nmov dx, f\nmov di, g\nint 21h\nhlt\nf: db 'C:\\E.TXT', 0\ng: db 'C:\\F.TXT', 0";

// Every rename between the backup folder and the drives fails as across file systems.
int crossesNoDisk(int, const char*, int, const char*, bool) {
  errno = EXDEV;
  return -1;
}

// A file's bytes as a test message shows them: short ones as they are, long ones by length and check.
std::string shown(const std::string& bytes) {
  return bytes.size() <= 40 ? bytes
                            : std::to_string(bytes.size()) + " bytes, CRC " + std::to_string(journal::crc32(bytes));
}

// Every regular file below `dir`, by its path relative to `dir`, with its bytes; folders and
// links by what they are.
std::map<std::string, std::string> treeOf(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status st = fs::symlink_status(it->path());
    out[fs::relative(it->path(), dir).string()] = fs::is_symlink(st)     ? "<link>"
                                                  : fs::is_directory(st)             ? "<folder>"
                                                  : it->path().filename() == "journal" ? "<journal>"
                                                                                       : shown(readFile(it->path()));
  }
  return out;
}

class DeadRunRig : public StepBackRig {
 protected:
  fs::path file = drive / "E.TXT";

  // The drive and the backup place anew, with the user's E.TXT.
  void fresh() {
    fs::remove_all(folder.tmp_dir());
    fs::remove_all(drive);
    fs::create_directories(drive);
    std::ofstream(file, std::ios::binary) << kUsersText;
  }

  // The loaded program runs in an emulator (a child process) on this program folder and is stepped
  // back to its start; the child is killed right after host call k of the undo (every open,
  // rename, removal, folder made, write, truncation, change of mode, look-up and look at of the
  // backups). `afterRun` runs in the child once the program ended. True when it was killed; false
  // when the undo ended first (the emulator then ended normally).
  bool undoKilledAt(int k, bool otherDisk, const std::function<void(StepBackBackups&)>& afterRun = {}) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      StepBackBackups& b = emu->stepBack.files().backups();
      if (otherDisk) b.setRename(crossesNoDisk);
      for (int steps = 0; !m.bTERMINATED && steps < 200; ++steps) step();
      if (afterRun) afterRun(b);
      killAfterHostCall(b, k);
      while (emu->stepBack.canStepBack()) emu->DO_STEP_BACK();
      emu.reset();
      ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "at call " << k << ": " << status;
    return killed;
  }

  // The emulator (a child process) runs the loaded program, `then` there, and is killed.
  void killedAfter(const std::function<void(StepBackRig&)>& then = {}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int steps = 0; !m.bTERMINATED && steps < 200; ++steps) step();
      if (then) then(*this);
      ::kill(::getpid(), SIGKILL);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }

  // The one dead run's folder in the backup place ("" when none).
  fs::path deadRun() const {
    std::error_code ec;
    for (fs::directory_iterator it(folder.tmp_dir(), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().rfind("run_", 0) == 0) return it->path();
    return {};
  }

  StepBackBackups::DeadRuns recover(const fs::path& place, bool otherDisk = false) {
    StepBackBackups next(place);
    if (otherDisk) next.setRename(crossesNoDisk);
    return next.recoverDeadRuns();
  }

  // Named by a start: the path itself or a folder that holds it; with `user`, the path itself as
  // the file of that name.
  static bool named(const StepBackBackups::DeadRuns& dead, const fs::path& p, const fs::path& user = {}) {
    for (const auto& [at, whose] : dead.left)
      for (fs::path q = p; !q.empty() && q != q.root_path(); q = q.parent_path())
        if (q == at && (user.empty() || (q == p && whose == user))) return true;
    return false;
  }

  // Every file in the backup place but a journal is named (the user's text, where it is there, too),
  // and every entry of a folder made beside a name in the drives.
  void expectEverythingNamed(const StepBackBackups::DeadRuns& dead, const std::string& when) {
    for (const auto& e : fs::recursive_directory_iterator(folder.tmp_dir())) {
      if (!e.is_regular_file() || e.path().filename() == "journal") continue;
      EXPECT_TRUE(named(dead, e.path())) << when << ": " << e.path();
    }
    for (const auto& e : fs::recursive_directory_iterator(drive)) {
      if (e.path().parent_path().filename().string().rfind("+aside_", 0) != 0) continue;
      EXPECT_TRUE(named(dead, e.path())) << when << ": " << e.path();
    }
  }
};

// ---- a journal that names places outside its program folder ------------------------------------------

struct ForeignCase {
  const char* name;
  // The journal's bytes: `elsewhere` is a folder outside the program folder, `root` the program
  // folder, `run` the run's folder.
  std::string (*journal)(const fs::path& elsewhere, const fs::path& root, const fs::path& run);
  // The run's own file stays (the journal does not read whole, or a record keeps it); else it is
  // a backup of finished work, which goes.
  bool ownFileStays;
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

std::string journalOf(const std::vector<journal::Record>& records) {
  std::string bytes = journal::header(static_cast<uint32_t>(records.size()));
  for (const journal::Record& r : records) bytes += journal::encode(r);
  return bytes;
}

const ForeignCase kForeign[] = {
    {"lines_of_absolute_paths",
     [](const fs::path& e, const fs::path&, const fs::path&) {
       return "scrap\t" + (e / "A.TXT").string() + "\nat\t" + (e / "B.TXT").string() + "\t" + (e / "C.TXT").string() +
              "\n";
     },
     true},
    {"records_of_absolute_paths",
     [](const fs::path& e, const fs::path&, const fs::path&) {
       return journalOf({{journal::kScrap, (e / "A.TXT").string(), ""},
                         {journal::kAt, (e / "B.TXT").string(), (e / "C.TXT").string()}});
     },
     false},
    {"records_that_climb_out",
     [](const fs::path& e, const fs::path& root, const fs::path&) {
       const std::string out = fs::relative(e, root).string();
       return journalOf({{journal::kScrap, out + "/A.TXT", ""}, {journal::kAt, out + "/B.TXT", out + "/C.TXT"}});
     },
     false},
    {"a_drive_file_to_another_name",
     [](const fs::path&, const fs::path&, const fs::path&) {
       return journalOf({{journal::kAt, "vdrive/C/D.TXT", "vdrive/C/Z.TXT"}});
     },
     false},
    {"a_scrap_drive_file",
     [](const fs::path&, const fs::path&, const fs::path&) {
       return journalOf({{journal::kScrap, "vdrive/C/D.TXT", ""}});
     },
     false},
    {"a_file_of_the_program_folder_into_a_drive",
     [](const fs::path&, const fs::path&, const fs::path&) {
       return journalOf({{journal::kAt, "zentrix.io", "vdrive/C/Z.TXT"}});
     },
     false},
    {"its_own_file_to_a_name_outside",
     [](const fs::path& e, const fs::path&, const fs::path& run) {
       return journalOf({{journal::kAt, "vdrive/tmp/" + run.filename().string() + "/aside_1", (e / "C.TXT").string()}});
     },
     true},
};

class ForeignJournal : public DeadRunRig, public ::testing::WithParamInterface<ForeignCase> {};

// A program folder arrives with a dead run's folder in it (copied or unpacked from elsewhere): no
// record acts outside that run's own places, and what the records name is shown.
TEST_P(ForeignJournal, ActsOnlyInsideItsProgramFolder) {
  zx::testing::TempFolder elsewhere;
  const fs::path e = elsewhere.path();
  std::ofstream(e / "A.TXT", std::ios::binary) << "A";
  std::ofstream(e / "B.TXT", std::ios::binary) << "B";
  std::ofstream(drive / "D.TXT", std::ios::binary) << "D";
  std::ofstream(folder.port_file(), std::ios::binary) << "ports";
  const fs::path run = folder.tmp_dir() / "run_0123456789ab";
  fs::create_directories(run);
  std::ofstream(run / "aside_1", std::ios::binary) << kUsersText;
  std::ofstream(run / "journal", std::ios::binary) << GetParam().journal(e, folder.root(), run);
  messages.entries.clear();
  OtherEmulator next(folder);
  EXPECT_EQ(readFile(e / "A.TXT"), "A");
  EXPECT_EQ(readFile(e / "B.TXT"), "B");
  EXPECT_FALSE(fs::exists(e / "C.TXT"));
  EXPECT_EQ(readFile(drive / "D.TXT"), "D");
  EXPECT_FALSE(fs::exists(drive / "Z.TXT"));
  EXPECT_EQ(readFile(folder.port_file()), "ports");
  ASSERT_EQ(notes().size(), 1u) << "the records, or the run's files, are named";
  EXPECT_FALSE(contains(notes()[0], "back under their names")) << notes()[0];
  if (GetParam().ownFileStays) {
    EXPECT_EQ(readFile(run / "aside_1"), kUsersText);
    EXPECT_TRUE(contains(notes()[0], (run / "aside_1").string())) << notes()[0];
  } else {
    EXPECT_TRUE(contains(notes()[0], "were not acted on")) << notes()[0];
  }
}

INSTANTIATE_TEST_SUITE_P(, ForeignJournal, ::testing::ValuesIn(kForeign),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- a damaged journal ---------------------------------------------------------------------------------

// What an entry is short of its bytes: its kind, which file it is, its size and its last changes
// (of its bytes, and of the entry itself: a rename, a new link, a change of mode), so that a start
// that moves, removes, replaces or writes anything shows in it without reading a byte.
struct Stamp {
  mode_t kind = 0;
  ino_t file = 0;
  off_t size = 0;
  long long changed = 0, entryChanged = 0;
  bool operator==(const Stamp&) const = default;
};

void PrintTo(const Stamp& s, std::ostream* os) {
  *os << (S_ISDIR(s.kind) ? "folder" : S_ISREG(s.kind) ? "file" : S_ISLNK(s.kind) ? "link" : "other") << " #" << s.file
      << " of " << s.size << " bytes, changed " << s.changed << "/" << s.entryChanged;
}

long long nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Every entry of the folder `name` of the open folder `parent`, and below, by its path relative
// to the top with `rel` before it, with its stamp; links are not followed. A journal is known by its
// kind, file and size alone (a test writes into it). Read with no allocation of the host's: a
// start is checked this way many thousand times.
void stampsBelow(int parent, const char* name, const std::string& rel, std::map<std::string, Stamp>& out) {
  const host::FileDescriptor dir(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return;
  alignas(alignof(dirent64)) char buffer[4096];
  std::vector<std::string> folders;
  for (ssize_t n; (n = ::getdents64(dir.get(), buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      const std::string entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      struct stat st;
      if (::fstatat(dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const bool journal = entry == "journal";
      out[rel + entry] = {st.st_mode & S_IFMT, st.st_ino, st.st_size, journal ? 0 : nanoseconds(st.st_mtim),
                          journal ? 0 : nanoseconds(st.st_ctim)};
      if (S_ISDIR(st.st_mode)) folders.push_back(entry);
    }
  }
  for (const std::string& f : folders) stampsBelow(dir.get(), f.c_str(), rel + f + "/", out);
}

std::map<std::string, Stamp> stampsOf(const fs::path& dir) {
  std::map<std::string, Stamp> out;
  stampsBelow(AT_FDCWD, dir.c_str(), "", out);
  return out;
}

struct UndoCase {
  const char* name;
  const char* program;
};

const UndoCase kUndos[] = {
    {"delete", kDeleteE},
    {"create_over_a_file", kCreateE},
    {"write", kWriteE},
    {"rename", kRenameE},
};

// The kill points of an undo are split into this many classes (k mod kKillClasses), each a test of
// its own, so that the states of one undo are set right in parallel.
constexpr int kKillClasses = 12;

struct DamageCase {
  UndoCase undo;
  bool otherDisk;  // every rename between the run's folder and the drive fails as across two disks
  int killClass;   // the kill points k with (k - 1) mod kKillClasses == killClass
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.undo.name << (c.otherDisk ? " across two disks" : " on one disk") << ", kill points " << c.killClass
      << " mod " << kKillClasses;
}

std::vector<DamageCase> damageCases() {
  std::vector<DamageCase> out;
  for (const UndoCase& u : kUndos)
    for (const bool otherDisk : {false, true})
      for (int c = 0; c < kKillClasses; ++c) out.push_back({u, otherDisk, c});
  return out;
}

class DamagedJournal : public DeadRunRig, public ::testing::WithParamInterface<DamageCase> {
 protected:
  // A killed state, as the start that follows each damage of its journal must leave it.
  struct Killed {
    fs::path run, journal;
    std::string journalEntry;              // the journal's path below the vdrive folder
    std::map<std::string, Stamp> entries;  // everything below the vdrive folder
    // Every entry below the run's folder but its journal, and every folder made beside a name in
    // the drives with what it holds: each is named (itself or a folder of it).
    std::vector<fs::path> leftovers;
    // Where the user's text is not at one of its names: the files that hold it.
    std::vector<fs::path> textHolders;
  };

  Killed killedState(const fs::path& run) {
    Killed s{run, run / "journal", fs::relative(run / "journal", folder.vdrive_dir()).string(),
             stampsOf(folder.vdrive_dir()), {}, {}};
    const bool atAName = readFile(file) == kUsersText || readFile(drive / "F.TXT") == kUsersText;
    for (const auto& [rel, stamp] : s.entries) {
      const fs::path p = folder.vdrive_dir() / rel;
      const std::string inRun = fs::relative(p, run).string();
      // A folder beside a name is named by its entries, or itself where it holds none.
      const std::string inDrive = fs::relative(p, drive).string();
      const bool beside = inDrive.rfind("..", 0) != 0 && inDrive.find("+aside_") != std::string::npos &&
                          (!S_ISDIR(stamp.kind) || fs::is_empty(p));
      if ((p != run && p != s.journal && inRun.rfind("..", 0) != 0) || beside) s.leftovers.push_back(p);
      if (!atAName && S_ISREG(stamp.kind) && p != s.journal && readFile(p) == kUsersText) s.textHolders.push_back(p);
    }
    return s;
  }

  // The journal of the killed state `s` is damaged by `damage`, and the start that follows is
  // checked: nothing below the vdrive folder is removed, moved or written (the journal then as long
  // as the damage left it), the run is "could not tell", and every leftover of the run is named.
  void startOnDamaged(const std::string& when, const Killed& s, const std::function<void()>& damage) {
    ASSERT_NO_FATAL_FAILURE(damage()) << when;
    std::map<std::string, Stamp> expected = s.entries;
    struct stat st;
    ASSERT_EQ(::stat(s.journal.c_str(), &st), 0) << when;
    expected[s.journalEntry].size = st.st_size;
    const StepBackBackups::DeadRuns dead = recover(folder.tmp_dir(), GetParam().otherDisk);
    ASSERT_EQ(stampsOf(folder.vdrive_dir()), expected) << when << ": nothing is removed, moved or written";
    EXPECT_EQ(dead.back, std::vector<fs::path>{}) << when;
    ASSERT_EQ(dead.untold.size(), 1u) << when;
    EXPECT_EQ(dead.untold[0].first, s.run) << when;
    for (const fs::path& p : s.leftovers) EXPECT_TRUE(named(dead, p)) << when << ": " << p << " is not named";
  }
};

// Every killed state of the undo, its journal then damaged as a crash or another program leaves it:
// empty, all NUL bytes, cut at every byte of what it holds, each byte of that changed, and (read
// whole) a record that names a place outside the program folder. No start removes, moves or
// writes anything on a journal that does not read whole (so the user's text stays wherever the
// kill left it), and it names every file of the run; on the whole journal it acts only inside the
// program folder. The kill points of one undo are split among the instances by their class.
TEST_P(DamagedJournal, NoStartRemovesTheUsersTextAndEveryLeftoverIsNamed) {
  const DamageCase& c = GetParam();
  ASSERT_TRUE(loadComSource(c.undo.program));
  zx::testing::TempFolder elsewhere;
  const fs::path outside = elsewhere.path() / "X.TXT", renamed = drive / "F.TXT";
  int k = 1 + c.killClass, damagedStates = 0;
  for (; k < 1000; k += kKillClasses) {
    fresh();
    if (!undoKilledAt(k, c.otherDisk)) break;
    const fs::path run = deadRun();
    if (run.empty()) continue;
    const fs::path j = run / "journal";
    if (!fs::exists(fs::symlink_status(j))) continue;  // the run's end had removed it
    const std::string bytes = readFile(j);
    // What the journal holds: its header and the records it counts (what follows is its room).
    const journal::Contents read = journal::read(bytes);
    ASSERT_TRUE(read.whole) << "at call " << k << ": " << read.why;
    std::size_t used = journal::headerSize();
    for (const journal::Record& r : read.records) used += journal::encode(r).size();
    ASSERT_LE(used, bytes.size());
    ++damagedStates;
    const Killed state = killedState(run);
    const bool textAway =
        journalNamesAMoveOf(folder.root(), folder.tmp_dir(), {file, renamed}) && !state.textHolders.empty();
    const std::string textAt = readFile(file) == kUsersText ? "E.TXT" : readFile(renamed) == kUsersText ? "F.TXT" : "";
    const std::string at = "at call " + std::to_string(k) + ", journal ";
    host::FileDescriptor fd(::open(j.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.ok()) << at;
    // Each byte changed in turn (and put back).
    for (std::size_t i = 0; i < used; ++i) {
      const char changed = static_cast<char>(bytes[i] ^ 0x21);
      ASSERT_NO_FATAL_FAILURE(startOnDamaged(at + "byte " + std::to_string(i) + " changed", state, [&] {
        ASSERT_EQ(::pwrite(fd.get(), &changed, 1, static_cast<off_t>(i)), 1);
      }));
      ASSERT_EQ(::pwrite(fd.get(), &bytes[i], 1, static_cast<off_t>(i)), 1);
    }
    // Cut at every byte, the longest first, down to nothing at all.
    for (std::size_t cut = used; cut-- > 0;) {
      ASSERT_NO_FATAL_FAILURE(startOnDamaged(at + (cut == 0 ? "empty" : "cut at " + std::to_string(cut)), state,
                                             [&] { ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(cut)), 0); }));
    }
    // As long as it was, every byte NUL.
    ASSERT_NO_FATAL_FAILURE(startOnDamaged(at + "nul", state, [&] {
      const std::string nul(bytes.size(), '\0');
      ASSERT_EQ(::pwrite(fd.get(), nul.data(), nul.size(), 0), static_cast<ssize_t>(nul.size()));
    }));
    fd.reset();
    // Whole, with a record that names a file outside the program folder: that file stays, the
    // record is named, a user's file at its name stays, and what a record had under way goes back
    // to a free name.
    std::ofstream(outside, std::ios::binary | std::ios::trunc) << "outside";
    journal::Contents whole = read;
    whole.records.push_back({journal::kAt, outside.string(), "vdrive/C/E.TXT"});
    { std::ofstream(j, std::ios::binary | std::ios::trunc) << journalOf(whole.records); }
    const bool nameFree = !fs::exists(fs::symlink_status(file));
    const StepBackBackups::DeadRuns dead = recover(folder.tmp_dir(), c.otherDisk);
    EXPECT_EQ(readFile(outside), "outside") << at << "whole";
    EXPECT_EQ(dead.refused.size(), 1u) << at << "whole";
    if (!textAt.empty()) {
      EXPECT_EQ(readFile(drive / textAt), kUsersText) << at << "whole: the user's file stays at its name";
    }
    if (textAway && nameFree) {
      EXPECT_TRUE(readFile(file) == kUsersText || readFile(renamed) == kUsersText) << at << "whole: back";
    }
  }
  EXPECT_LT(k, 1000) << "the undo ends";
  EXPECT_GT(damagedStates, 0) << "no killed state of this class left a journal";
}

INSTANTIATE_TEST_SUITE_P(, DamagedJournal, ::testing::ValuesIn(damageCases()), [](const auto& i) {
  return std::string(i.param.undo.name) + (i.param.otherDisk ? "_two_disks" : "_one_disk") + "_kill_points_" +
         std::to_string(i.param.killClass) + "_mod_" + std::to_string(kKillClasses);
});

// The undo of a rename across two disks is killed while the user's file stands aside in the folder
// made beside its name (the only place that holds its text), and the journal is then cut to its
// header: the start moves nothing and names where the text is, though no record it can read tells
// of the folder beside the name.
TEST_F(DeadRunRig, AUsersFileBesideItsNameIsNamedWhenTheJournalIsCut) {
  ASSERT_TRUE(loadComSource(kRenameE));
  fs::path holder;
  for (int k = 1; k < 1000 && holder.empty(); ++k) {
    fresh();
    if (!undoKilledAt(k, true)) break;
    if (readFile(file) == kUsersText || readFile(drive / "F.TXT") == kUsersText) continue;
    for (const auto& e : fs::recursive_directory_iterator(drive))
      if (e.is_regular_file() && readFile(e.path()) == kUsersText) holder = e.path();
  }
  ASSERT_FALSE(holder.empty()) << "a kill while the text is only beside its name";
  const fs::path run = deadRun();
  ASSERT_FALSE(run.empty());
  std::ofstream(run / "journal", std::ios::binary | std::ios::trunc) << journal::header(2);
  const StepBackBackups::DeadRuns dead = recover(folder.tmp_dir(), true);
  EXPECT_EQ(readFile(holder), kUsersText);
  EXPECT_TRUE(named(dead, holder)) << holder << " holds the user's text and is not named";
}

// ---- a program folder moved or copied after the kill ------------------------------------------------

// The undo of a delete is killed while the user's text is only in the run's folder (its record
// written, the name still free); the program folder is then copied, or moved, before the next
// start: the start of each finds the files of the folder it opens, and a copy leaves the original
// as it is.
TEST_F(DeadRunRig, AMovedOrCopiedProgramFolderFindsItsOwnFiles) {
  ASSERT_TRUE(loadComSource(kDeleteE));
  int k = 1;
  for (; k < 1000; ++k) {
    fresh();
    if (!undoKilledAt(k, false)) break;
    if (!fs::exists(file) && journalNamesAMoveOf(folder.root(), folder.tmp_dir(), {file})) break;
  }
  ASSERT_FALSE(fs::exists(file)) << "a kill while the text is only in the run's folder";
  const fs::path run = deadRun();
  ASSERT_FALSE(run.empty());
  const auto original = treeOf(folder.vdrive_dir());
  zx::testing::TempFolder copied, moved;
  fs::copy(folder.vdrive_dir(), copied.path() / "vdrive", fs::copy_options::recursive);
  const StepBackBackups::DeadRuns inCopy = recover(ProgramFolder(copied.path()).tmp_dir());
  EXPECT_EQ(readFile(copied.path() / "vdrive" / "C" / "E.TXT"), kUsersText);
  EXPECT_EQ(inCopy.back, std::vector<fs::path>{copied.path() / "vdrive" / "C" / "E.TXT"});
  EXPECT_EQ(treeOf(folder.vdrive_dir()), original) << "the copy never acts on the original folder";
  fs::rename(folder.vdrive_dir(), moved.path() / "vdrive");
  const StepBackBackups::DeadRuns inMoved = recover(ProgramFolder(moved.path()).tmp_dir());
  EXPECT_EQ(readFile(moved.path() / "vdrive" / "C" / "E.TXT"), kUsersText);
  EXPECT_EQ(entriesBelow(moved.path() / "vdrive" / "tmp"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(file));
}

// ---- a dead run's finished work ---------------------------------------------------------------------

struct FinishedCase {
  const char* name;
  const char* program;
  bool fileLeft;          // the program left a file at E.TXT
  const char* bytesLeft;  // with these bytes
};

void PrintTo(const FinishedCase& c, std::ostream* os) { *os << c.name; }

class FinishedWork : public DeadRunRig, public ::testing::WithParamInterface<FinishedCase> {};

// A program's DOS work went through and no step back was taken; the emulator is killed twice
// (two runs): the next start leaves the work as the program left it, says nothing, and removes the
// backups of both runs.
TEST_P(FinishedWork, StaysAsTheProgramLeftIt) {
  const FinishedCase& c = GetParam();
  ASSERT_TRUE(loadComSource(c.program));
  fresh();
  for (int kill = 0; kill < 2; ++kill) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << kUsersText;
    ASSERT_NO_FATAL_FAILURE(killedAfter());
  }
  messages.entries.clear();
  OtherEmulator next(folder);
  EXPECT_EQ(notes(), std::vector<std::string>{});
  EXPECT_EQ(fs::exists(file), c.fileLeft);
  if (c.fileLeft) {
    EXPECT_EQ(readFile(file), c.bytesLeft);
  }
  EXPECT_EQ(entriesBelow(folder.tmp_dir()), std::vector<std::string>{}) << "the dead runs' backups go";
}

const FinishedCase kFinished[] = {
    {"delete", kDeleteE, false, ""},
    {"create_over_a_file", kCreateE, true, ""},
    {"write", kWriteE, true, "WROTEser's text"},
};

INSTANTIATE_TEST_SUITE_P(, FinishedWork, ::testing::ValuesIn(kFinished),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- what a dead run kept for the user, at the second start too ---------------------------------------

// The undo of a delete is killed while the user's text is only in the run's folder (or the run is
// killed once a backup of the user's file was named to the user as kept), and the name is taken
// before the next start: the text stays, named with its user's name, at the first start and at
// the second.
struct KeptCase {
  const char* name;
  bool killedDuringTheUndo;  // else: killed once the undo named the backup as kept
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class KeptAcrossStarts : public DeadRunRig, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptAcrossStarts, IsNamedAtEachStart) {
  ASSERT_TRUE(loadComSource(GetParam().killedDuringTheUndo ? kDeleteE : "hlt"));
  if (GetParam().killedDuringTheUndo) {
    for (int k = 1; k < 1000; ++k) {
      fresh();
      if (!undoKilledAt(k, false)) break;
      if (!fs::exists(file) && journalNamesAMoveOf(folder.root(), folder.tmp_dir(), {file})) break;
    }
  } else {
    fresh();
    ASSERT_NO_FATAL_FAILURE(killedAfter([&](StepBackRig& rig) {
      StepBackBackups& b = rig.emu->stepBack.files().backups();
      if (!b.moveIn(file, "kept.dat", 0x100000).ok()) ::_exit(2);
      b.keepNamed("kept.dat", file);
    }));
  }
  ASSERT_FALSE(fs::exists(file));
  std::ofstream(file, std::ios::binary) << "a newer file";
  fs::path text;
  for (const auto& e : fs::recursive_directory_iterator(folder.tmp_dir()))
    if (e.is_regular_file() && readFile(e.path()) == kUsersText) text = e.path();
  ASSERT_FALSE(text.empty());
  for (int start = 0; start < 2; ++start) {
    const StepBackBackups::DeadRuns dead = recover(folder.tmp_dir());
    EXPECT_EQ(readFile(text), kUsersText) << "start " << start;
    EXPECT_TRUE(named(dead, text, file)) << "start " << start;
    EXPECT_EQ(readFile(file), "a newer file");
  }
}

const KeptCase kKept[] = {{"killed_during_the_undo", true}, {"killed_once_the_backup_was_kept", false}};

INSTANTIATE_TEST_SUITE_P(, KeptAcrossStarts, ::testing::ValuesIn(kKept),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- a journal that cannot be read ---------------------------------------------------------------------

class UnreadableJournal : public DeadRunRig, public ::testing::WithParamInterface<int> {};

// The dead run's journal cannot be opened (the disk fails, no descriptor is free): nothing of the
// run is removed, and its files are named.
TEST_P(UnreadableJournal, NamesTheRunsFiles) {
  ASSERT_TRUE(loadComSource(kDeleteE));
  for (int k = 1; k < 1000; ++k) {
    fresh();
    if (!undoKilledAt(k, false)) break;
    if (!fs::exists(file) && journalNamesAMoveOf(folder.root(), folder.tmp_dir(), {file})) break;
  }
  const fs::path run = deadRun();
  ASSERT_FALSE(run.empty());
  const auto before = treeOf(folder.vdrive_dir());
  StepBackBackups next(folder.tmp_dir());
  StepBackHostCalls calls;
  const int error = GetParam();
  calls.open = [error](int dir, const char* name, int flags, unsigned mode) {
    if (std::string(name) == "journal") {
      errno = error;
      return -1;
    }
    return ::openat(dir, name, flags, static_cast<mode_t>(mode));
  };
  next.setHostCalls(calls);
  const StepBackBackups::DeadRuns dead = next.recoverDeadRuns();
  EXPECT_EQ(treeOf(folder.vdrive_dir()), before);
  ASSERT_EQ(dead.untold.size(), 1u);
  EXPECT_TRUE(contains(dead.untold[0].second, host::error_text(error))) << dead.untold[0].second;
  expectEverythingNamed(dead, "unreadable");
}

INSTANTIATE_TEST_SUITE_P(, UnreadableJournal, ::testing::Values(EIO, EMFILE),
                         [](const auto& i) { return std::string(i.param == EIO ? "eio" : "emfile"); });

// ---- what a run made beside a name, on another disk ------------------------------------------------------

// The undo of a delete on another disk puts the backup back as a copy written in a folder made
// beside the name: killed at any call, the next start leaves nothing beside the user's file
// (the copy first, then its folder). Where another program put a link at the folder's name, the
// link stays, named, and what it points to is untouched.
TEST_F(DeadRunRig, WhatARunMadeBesideANameGoesAndWhatAnotherProgramPutThereIsNamed) {
  ASSERT_TRUE(loadComSource(kDeleteE));
  zx::testing::TempFolder theirs;
  std::ofstream(theirs.path() / "THEIRS.TXT", std::ios::binary) << "theirs";
  std::ofstream(theirs.path() / "E.TXT", std::ios::binary) << "theirs";
  int k = 1, beside = 0, linked = 0, filled = 0;
  for (; k < 1000; ++k) {
    fresh();
    if (!undoKilledAt(k, true)) break;
    fs::path made;
    for (const auto& e : fs::directory_iterator(drive))
      if (e.path().filename().string().rfind("+aside_", 0) == 0) made = e.path();
    if (made.empty()) continue;
    ++beside;
    const bool empty = fs::is_empty(made);
    // An empty folder made there takes another program's link at its name, or another program's
    // file inside it, in turn.
    const bool link = empty && linked <= filled;
    const bool fill = empty && !link;
    if (link) {
      fs::remove(made);
      fs::create_directory_symlink(theirs.path(), made);
      ++linked;
    }
    if (fill) {
      std::ofstream(made / "OTHER.TXT", std::ios::binary) << "their other";
      ++filled;
    }
    const StepBackBackups::DeadRuns dead = recover(folder.tmp_dir(), true);
    for (const auto& e : fs::directory_iterator(drive)) {
      if (e.path() == file) continue;
      EXPECT_TRUE(empty && e.path() == made) << "at call " << k << ": " << e.path() << " stays beside the name";
    }
    if (link) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(made))) << "at call " << k;
      EXPECT_TRUE(named(dead, made)) << "at call " << k;
      EXPECT_EQ(treeOf(theirs.path()), (std::map<std::string, std::string>{{"E.TXT", "theirs"}, {"THEIRS.TXT", "theirs"}}))
          << "at call " << k;
    }
    if (fill) {
      EXPECT_EQ(readFile(made / "OTHER.TXT"), "their other") << "at call " << k;
      EXPECT_TRUE(named(dead, made)) << "at call " << k << ": the folder that holds their file is named";
    }
  }
  EXPECT_GT(beside, 1);
  EXPECT_GT(linked, 0);
  EXPECT_GT(filled, 0);
  EXPECT_LT(k, 1000);
}

// ---- the run's own journal and folder ---------------------------------------------------------------------

// Another program of the user's puts its file at the run's journal name while the run works: the
// run never writes into it nor removes it.
TEST_F(StepBackRig, AFileAtTheJournalsNameIsNeitherWrittenNorRemoved) {
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << kUsersText;
  ASSERT_TRUE(loadComSource(kCreateE));
  run();
  const fs::path j = emu->stepBack.files().backups().pathOf("journal");
  ASSERT_TRUE(fs::exists(fs::symlink_status(j.parent_path())));
  std::ofstream(j.parent_path() / "THEIRS", std::ios::binary) << "their file";
  fs::rename(j.parent_path() / "THEIRS", j);
  messages.entries.clear();
  backToStart();
  EXPECT_EQ(readFile(file), kUsersText);
  EXPECT_EQ(readFile(j), "their file");
  emu.reset();
  EXPECT_EQ(readFile(j), "their file") << "it stays at the end";
}

// Another start's dead-run scan comes while this run's folder is being made (between its mkdir
// and its lock), or the folder vanishes then: the folder is not the scan's to remove, and a run
// whose folder vanished makes another.
struct MakingCase {
  const char* name;
  bool vanishes;
};

void PrintTo(const MakingCase& c, std::ostream* os) { *os << c.name; }

class FolderBeingMade : public StepBackRig, public ::testing::WithParamInterface<MakingCase> {};

TEST_P(FolderBeingMade, IsNeverAnotherStartsToRemove) {
  StepBackBackups& b = emu->stepBack.files().backups();
  bool came = false;
  std::string making;
  StepBackBackups::DeadRuns seen;
  const fs::path place = folder.tmp_dir();
  b.setOpenFolder([&](int dir, const char* name, int flags) {
    if (!came && std::string(name).rfind("new_", 0) == 0) {
      came = true;
      making = name;
      if (GetParam().vanishes) ::unlinkat(dir, name, AT_REMOVEDIR);
      else seen = StepBackBackups(place).recoverDeadRuns();
    }
    return ::openat(dir, name, flags);
  });
  std::ofstream(drive / "X.TXT", std::ios::binary) << "x";
  const BackupResult made = b.moveIn(drive / "X.TXT", "x.dat", 100);
  b.setOpenFolder(nullptr);
  ASSERT_TRUE(came);
  EXPECT_TRUE(made.ok()) << made.why;
  EXPECT_EQ(readFile(b.pathOf("x.dat")), "x");
  EXPECT_TRUE(seen.left.empty());
  int runs = 0;
  for (const auto& e : fs::directory_iterator(place)) runs += e.path().filename().string().rfind("run_", 0) == 0;
  EXPECT_EQ(runs, 1);
  if (!GetParam().vanishes) {
    EXPECT_TRUE(fs::is_directory(place / ("run_" + making.substr(4)))) << "the folder being made is the run's";
  }
}

const MakingCase kMaking[] = {{"another_start_scans", false}, {"it_vanishes", true}};

INSTANTIATE_TEST_SUITE_P(, FolderBeingMade, ::testing::ValuesIn(kMaking),
                         [](const auto& i) { return std::string(i.param.name); });

// No descriptor is free, once, as the run opens its own folder: the run keeps one folder, and
// after its normal end nothing stays in the backup place.
TEST_F(StepBackRig, NoDescriptorForItsOwnFolderKeepsOneRunFolder) {
  StepBackBackups& b = emu->stepBack.files().backups();
  int left = 1;
  b.setOpenFolder([&](int dir, const char* name, int flags) {
    if (left > 0 && std::string(name).rfind("run_", 0) == 0) {
      --left;
      errno = EMFILE;
      return -1;
    }
    return ::openat(dir, name, flags);
  });
  const fs::path file = drive / "E.TXT";
  std::ofstream(file, std::ios::binary) << kUsersText;
  std::ofstream(drive / "D.TXT", std::ios::binary) << "D";
  ASSERT_TRUE(loadComSource(
      "mov ah, 3Ch\nxor cx, cx\nmov dx, f\nint 21h\nmov ah, 41h\nmov dx, g\nint 21h\nmov ax, 3D01h\nmov dx, f\n"
      "int 21h\nhlt\nf: db 'C:\\E.TXT', 0\ng: db 'C:\\D.TXT', 0"));
  run();
  EXPECT_EQ(left, 0);
  int runs = 0;
  for (const auto& e : fs::directory_iterator(folder.tmp_dir())) runs += e.path().filename().string().rfind("run_", 0) == 0;
  EXPECT_EQ(runs, 1);
  backToStart();
  b.setOpenFolder(nullptr);
  emu.reset();
  EXPECT_EQ(entriesBelow(folder.tmp_dir()), std::vector<std::string>{});
}

// ---- a full disk -------------------------------------------------------------------------------------------

// How the file system swaps two names (host::rename_exchange).
enum class Swaps {
  AsItCan,  // as the test's file system can
  Never,    // the host refuses every swap (EINVAL), as a file system without it does
};

struct FullDiskCase {
  const char* name;
  const char* program;
  std::uintmax_t budget;
  // The undo needs no more space than the budget has, or needs none where its record does not
  // fit (a create over a file: one swap of its backup with the file that the create made): it is
  // done. Else (a create over a file where no swap can be made; a write with no room for a copy of
  // the file) it is not, and the user's text is named.
  bool undone;
  Swaps swaps = Swaps::AsItCan;
  // It is done by a swap: where the test's file system cannot swap, it is not done.
  bool bySwap = false;
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class UndoOnAFullDisk : public StepBackRig, public ::testing::WithParamInterface<FullDiskCase> {};

// A delete, a create over a file, a rename and a write over existing bytes, each run with 0, 4096
// or 8192 bytes free from the start (too few for the journal's room) and stepped back: the user's
// file is as it was before the program; where an undo truly cannot be done (a create over a file
// whose backup cannot be swapped in, a write with no room for a copy), its text is never lost: a
// message names where it is.
TEST_P(UndoOnAFullDisk, TheUsersFileComesBackOrIsNamed) {
  const FullDiskCase& c = GetParam();
  StepBackBackups& b = emu->stepBack.files().backups();
  FullDisk disk{c.budget};
  StepBackHostCalls calls = disk.calls();
  if (c.swaps == Swaps::Never) {
    calls.exchange = [](int, const char*, int, const char*) {
      errno = EINVAL;
      return -1;
    };
  }
  b.setHostCalls(calls);
  const bool undone = c.undone && (!c.bySwap || swapsNames(drive));
  const fs::path e = drive / "E.TXT", f = drive / "F.TXT";
  std::ofstream(e, std::ios::binary) << kUsersText;
  ASSERT_TRUE(loadComSource(c.program));
  run();
  ASSERT_NE(readFile(e), kUsersText) << "the program changed the file";
  backToStart();
  const std::vector<std::string> said = notes();
  std::string all;
  for (const std::string& t : said) all += t + "\n";
  if (undone) {
    EXPECT_EQ(readFile(e), kUsersText);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(said, std::vector<std::string>{});
  } else if (readFile(e) == kUsersText) {
    ADD_FAILURE() << "undone, where it cannot be";
  } else if (c.program == kWriteE && c.budget < kUsersText.size()) {
    // No copy of the file fits: the open for writing said so before the program wrote anything.
    EXPECT_TRUE(contains(all, "the undo of this open cannot take back what is written to it")) << all;
  } else {
    // Not undone: a message names a file that holds the user's text.
    bool named = false;
    for (const auto& [path, bytes] : treeOf(folder.vdrive_dir()))
      if (bytes == kUsersText && contains(all, (folder.vdrive_dir() / path).string())) named = true;
    EXPECT_TRUE(named) << "the user's text is lost; said:\n" << all;
  }
  b.setHostCalls({});
}

const FullDiskCase kFullDiskCases[] = {
    {"Delete0", kDeleteE, 0, true},          {"Delete4096", kDeleteE, 4096, true},
    {"Delete8192", kDeleteE, 8192, true},    {"CreateOver0", kCreateE, 0, true, Swaps::AsItCan, true},
    {"CreateOver0NoSwap", kCreateE, 0, false, Swaps::Never},
    {"CreateOver4096", kCreateE, 4096, true}, {"CreateOver8192", kCreateE, 8192, true},
    {"Rename0", kRenameE, 0, true},          {"Rename4096", kRenameE, 4096, true},
    {"Rename8192", kRenameE, 8192, true},    {"Write0", kWriteE, 0, false},
    {"Write4096", kWriteE, 4096, true},      {"Write8192", kWriteE, 8192, true},
};
INSTANTIATE_TEST_SUITE_P(StepBackRig, UndoOnAFullDisk, ::testing::ValuesIn(kFullDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On a full disk the undo of a create over a file swaps the backup with the file that the create
// made. Where that file is not what the swap took (another program put its file at the name just
// before it), or it was changed after the program last wrote to it, the two swap back: what is at
// the name stays, and the user's text is named.
struct SwapCase {
  const char* name;
  bool theirsAtTheName;  // else: the file that the create made is changed after the run
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class SwapOnAFullDisk : public StepBackRig, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapOnAFullDisk, TakesOnlyTheUnchangedFileThatTheCreateMade) {
  if (!swapsNames(drive)) GTEST_SKIP() << "the file system cannot swap two names";
  StepBackBackups& b = emu->stepBack.files().backups();
  FullDisk disk{0};
  StepBackHostCalls calls = disk.calls();
  const fs::path e = drive / "E.TXT", theirs = drive / "THEIRS.TXT";
  int swaps = 0;
  calls.exchange = [&](int fromDir, const char* from, int toDir, const char* to) {
    if (++swaps == 1 && GetParam().theirsAtTheName) fs::rename(theirs, e);
    return host::rename_exchange(fromDir, from, toDir, to);
  };
  b.setHostCalls(calls);
  std::ofstream(e, std::ios::binary) << kUsersText;
  ASSERT_TRUE(loadComSource(kCreateE));
  run();
  const std::string left = GetParam().theirsAtTheName ? "their file" : "changed";
  std::ofstream(GetParam().theirsAtTheName ? theirs : e, std::ios::binary) << left;
  backToStart();
  b.setHostCalls({});
  EXPECT_EQ(swaps, 2) << "swapped, and swapped back";
  EXPECT_EQ(readFile(e), left);
  std::string all;
  for (const std::string& t : notes()) all += t + "\n";
  EXPECT_TRUE(contains(all, "this create cannot be undone")) << all;
  bool named = false;
  for (const auto& [path, bytes] : treeOf(folder.vdrive_dir()))
    if (bytes == kUsersText && contains(all, (folder.vdrive_dir() / path).string())) named = true;
  EXPECT_TRUE(named) << "the user's text is named; said:\n" << all;
}

const SwapCase kSwaps[] = {{"their_file_at_the_name", true}, {"the_file_changed", false}};
INSTANTIATE_TEST_SUITE_P(, SwapOnAFullDisk, ::testing::ValuesIn(kSwaps),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the journal's bytes -----------------------------------------------------------------------------------

// Every path reads back as it was written, whatever bytes it holds; a record that is cut, changed
// or not counted is not read.
TEST(JournalBytes, ReadBackAsWritten) {
  const std::vector<journal::Record> records = {
      {journal::kAt, "vdrive/tmp/run_1/aside_1", "vdrive/C/A\tB.TXT"},
      {journal::kAt, "vdrive/C/+aside_1+/x\ny", "vdrive/C/x\\ty"},
      {journal::kScrap, "vdrive/C/\\\\t\t\\", ""},
      {journal::kKept, "t\\t", "n\\n\n"},
      {journal::kDone, "vdrive/tmp/run_1/aside_1", ""},
  };
  std::string bytes = journalOf(records);
  const journal::Contents c = journal::read(bytes + std::string(100, '\0'));
  ASSERT_TRUE(c.whole) << c.why;
  EXPECT_EQ(c.records, records);
  EXPECT_EQ(journal::open(c.records).size(), 3u);
  // One record fewer than the header counts.
  EXPECT_FALSE(journal::read(bytes.substr(0, bytes.size() - journal::encode(records.back()).size())).whole);
  EXPECT_FALSE(journal::read(journal::header(1)).whole);
  EXPECT_TRUE(journal::read(journal::header(0)).whole);
  EXPECT_FALSE(journal::read("").whole);
}

// The records still open: a place's later record replaces its earlier one and stands where the
// later one was written; a done record closes its place.
TEST(JournalBytes, OpenRecordsAreEachPlacesLast) {
  const std::vector<journal::Record> records = {
      {journal::kAt, "a", "A"},    {journal::kScrap, "b", ""}, {journal::kAt, "c", "C"},
      {journal::kKept, "a", "A2"}, {journal::kDone, "c", ""},  {journal::kAt, "d", "D"},
      {journal::kDone, "b", ""},   {journal::kAt, "b", "B"},   {journal::kDone, "e", ""},
  };
  EXPECT_EQ(journal::open(records), (std::vector<journal::Record>{
                                        {journal::kKept, "a", "A2"}, {journal::kAt, "d", "D"}, {journal::kAt, "b", "B"}}));
  EXPECT_TRUE(journal::open({}).empty());
}

}  // namespace
}  // namespace zx::test
