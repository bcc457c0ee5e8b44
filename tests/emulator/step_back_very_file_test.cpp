// Acting on the very file or folder at a name: what stands there is held, set aside where only
// this program works (its own backup folder, or a folder made new beside the name where a rename
// cannot reach that folder's disk), checked, and only then acted on; anything else goes back
// under its name untouched, and a file that another program puts anywhere meanwhile stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "emulator/step_back_backups.h"
#include "foundation/temp_folder.h"
#include "platform/host.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Outcome = VeryFileAct::Outcome;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAt(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

int removeEntry(const AsideEntry& a) {
  struct stat st;
  if (::fstatat(a.dir, a.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return ::unlinkat(a.dir, a.name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

// Every entry below `dir` (the backup place included), by its path relative to `dir`.
std::vector<std::string> entriesBelow(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir).string());
  return out;
}

class VeryFile : public ::testing::Test {
 protected:
  VeryFile() { fs::create_directory(drive); }
  zx::testing::TempFolder dir;
  fs::path drive = dir / "C";
  fs::path name = drive / "F.TXT";
  std::optional<StepBackBackups> held{std::in_place, dir / "tmp"};  // reset: the end of the program
  StepBackBackups& backups = *held;
};

// What stands at the name when the undo comes, what the undo expects there, and the outcome.
struct StandingCase {
  const char* name;
  // Makes the very entry at `name` (whose identity the undo expects) and then what stands there.
  std::function<void(const fs::path& name, const fs::path& elsewhere)> put;
  int check;  // what the check answers: 0, kCheckRefuses or an errno
  int actError;
  Outcome outcome;
  bool nameFreeAfter;
};

void PrintTo(const StandingCase& c, std::ostream* os) { *os << c.name; }

class AtTheName : public VeryFile, public ::testing::WithParamInterface<StandingCase> {};

TEST_P(AtTheName, OnlyTheVeryEntryIsActedOn) {
  const StandingCase& c = GetParam();
  const fs::path elsewhere = dir / "ELSEWHERE";
  fs::create_directory(elsewhere);
  c.put(name, elsewhere);
  // The very entry: ELSEWHERE/VERY where another entry took the name, else what stands there.
  const FileIdentity expected = identityAt(elsewhere / "VERY").known ? identityAt(elsewhere / "VERY") : identityAt(name);
  const auto before = identityAt(name);
  int acted = 0;
  const VeryFileAct r = backups.actOnVeryFile(
      name, expected,
      [&](const AsideEntry& a) {
        ++acted;
        return c.actError != 0 ? c.actError : removeEntry(a);
      },
      [&](int) { return c.check; });
  EXPECT_EQ(r.outcome, c.outcome);
  if (c.outcome == Outcome::Failed) {
    EXPECT_EQ(r.error, c.actError != 0 ? c.actError : c.check);
  }
  EXPECT_EQ(r.momentary(), c.check == EMFILE);
  EXPECT_TRUE(r.stranded.empty()) << r.stranded;
  EXPECT_TRUE(r.intruder.empty()) << r.intruder;
  EXPECT_EQ(!fs::exists(fs::symlink_status(name)), c.nameFreeAfter);
  if (!c.nameFreeAfter) {
    EXPECT_EQ(identityAt(name), before) << "what stood there is back under its name";
  }
  EXPECT_EQ(acted, c.outcome == Outcome::Done || (c.outcome == Outcome::Failed && c.actError != 0) ? 1 : 0);
  // Nothing stays under a private name, neither beside the name nor in the backup folder.
  for (const auto& e : fs::directory_iterator(drive))
    EXPECT_EQ(e.path().filename().string().find('+'), std::string::npos) << e.path();
  // (The run's folder holds its journal while the run lives.)
  if (fs::exists(dir / "tmp")) {
    std::vector<std::string> left;
    for (const std::string& e : entriesBelow(dir / "tmp"))
      if (e.find('/') != std::string::npos && fs::path(e).filename() != "journal") left.push_back(e);
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

const StandingCase kStanding[] = {
    {"the_very_file", [](const fs::path& n, const fs::path&) { writeAt(n, "very"); }, 0, 0, Outcome::Done, true},
    {"the_very_folder", [](const fs::path& n, const fs::path&) { fs::create_directory(n); }, 0, 0, Outcome::Done,
     true},
    {"nothing", [](const fs::path&, const fs::path&) {}, 0, 0, Outcome::Free, true},
    {"another_file",
     [](const fs::path& n, const fs::path& e) {
       writeAt(e / "VERY", "very");
       writeAt(n, "another");
     },
     0, 0, Outcome::Other, false},
    {"a_link_to_the_very_file",
     [](const fs::path& n, const fs::path& e) {
       writeAt(e / "VERY", "very");
       fs::create_symlink(e / "VERY", n);
     },
     0, 0, Outcome::Other, false},
    {"the_very_file_that_the_check_refuses", [](const fs::path& n, const fs::path&) { writeAt(n, "very"); },
     kCheckRefuses, 0, Outcome::Refused, false},
    {"the_very_file_whose_check_finds_no_descriptor", [](const fs::path& n, const fs::path&) { writeAt(n, "very"); },
     EMFILE, 0, Outcome::Failed, false},
    {"the_very_file_whose_act_fails", [](const fs::path& n, const fs::path&) { writeAt(n, "very"); }, 0, EBUSY,
     Outcome::Failed, false},
};

INSTANTIATE_TEST_SUITE_P(, AtTheName, ::testing::ValuesIn(kStanding),
                         [](const ::testing::TestParamInfo<StandingCase>& i) { return std::string(i.param.name); });

// Someone puts a file at the name while the very file stands aside: the act reaches the very file
// only, and the newcomer stays.
TEST_F(VeryFile, AFileThatTakesTheNameMeanwhileIsNotActedOn) {
  writeAt(name, "very");
  const VeryFileAct r = backups.actOnVeryFile(name, identityAt(name), removeEntry, [&](int) {
    writeAt(name, "the newcomer");
    return 0;
  });
  EXPECT_EQ(r.outcome, Outcome::Done);
  EXPECT_EQ(readFile(name), "the newcomer");
}

// The check refuses and meanwhile a newcomer has the name: the very file cannot go back, stays
// under its private name, and the answer says where.
TEST_F(VeryFile, WhatCannotGoBackIsNamed) {
  writeAt(name, "very");
  const VeryFileAct r = backups.actOnVeryFile(name, identityAt(name), removeEntry, [&](int) {
    writeAt(name, "the newcomer");
    return kCheckRefuses;
  });
  EXPECT_EQ(r.outcome, Outcome::Refused);
  ASSERT_FALSE(r.stranded.empty());
  EXPECT_EQ(readFile(r.stranded), "very");
  EXPECT_EQ(readFile(name), "the newcomer");
}

// The moments at which another program puts its file (or a link) somewhere while the very file
// stands aside, through the host calls of the undo: right after the move aside (the rename), in
// the check, or right before the removal (the unlink).
enum class Moment { AfterTheMove, InTheCheck, BeforeTheRemoval };
// Where it puts it: the private name that the next undo would take (beside the one the file
// stands under), or the very private name that the file stands under now.
enum class Where { AtTheNextPrivateName, AtThePrivateName };

struct MeanwhileCase {
  const char* name;
  Moment moment;
  Where where;
  bool link;
  Outcome outcome;
};

void PrintTo(const MeanwhileCase& c, std::ostream* os) { *os << c.name; }

class Meanwhile : public VeryFile, public ::testing::WithParamInterface<MeanwhileCase> {};

TEST_P(Meanwhile, AnotherProgramsFileIsNeverActedOnNorGivenTheName) {
  const MeanwhileCase& c = GetParam();
  writeAt(name, "very");
  writeAt(dir / "TARGET", "their link's target");
  fs::path put;
  const auto putTheirs = [&](const fs::path& at) {
    const fs::path theirs = dir / "theirs";
    if (c.link) fs::create_symlink(dir / "TARGET", theirs);
    else writeAt(theirs, "their file");
    fs::rename(theirs, at);
    put = at;
  };
  fs::path aside;
  const auto interfere = [&] {
    const std::string n = aside.filename().string();
    ASSERT_EQ(n.rfind("aside_", 0), 0u) << aside;
    putTheirs(c.where == Where::AtTheNextPrivateName ? backups.pathOf("aside_" + std::to_string(std::stoi(n.substr(6)) + 1))
                                                     : aside);
  };
  backups.setRename([&](int fromDir, const char* from, int toDir, const char* to, bool noReplace) {
    const int r = noReplace ? host::rename_no_replace(fromDir, from, toDir, to) : ::renameat(fromDir, from, toDir, to);
    if (r == 0) aside = backups.pathOf(to);
    if (r == 0 && c.moment == Moment::AfterTheMove) interfere();
    return r;
  });
  backups.setUnlink([&](int d, const char* n, int flags) {
    if (c.moment == Moment::BeforeTheRemoval) interfere();
    return ::unlinkat(d, n, flags);
  });
  const VeryFileAct r = backups.actOnVeryFile(
      name, identityAt(name), [&](const AsideEntry& a) { return backups.unlinkAt(a.dir, a.name, 0) == 0 ? 0 : errno; },
      [&](int) {
        if (c.moment == Moment::InTheCheck) interfere();
        return 0;
      });
  EXPECT_EQ(r.outcome, c.outcome);
  ASSERT_FALSE(put.empty()) << "the interference came";
  // Right after the move only the move itself can have filled its fresh private name: what stands
  // there then came from the name, and goes back there.
  const bool fromTheName = c.moment == Moment::AfterTheMove && c.where == Where::AtThePrivateName;
  if (fromTheName) put = name;
  EXPECT_EQ(c.link ? fs::read_symlink(put).string() : readFile(put), c.link ? (dir / "TARGET").string() : "their file")
      << "their file stays where they put it";
  EXPECT_EQ(readFile(dir / "TARGET"), "their link's target");
  if (!fromTheName) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << "no file of theirs is given the name";
  }
  EXPECT_EQ(r.intruder, c.where == Where::AtThePrivateName && !fromTheName ? put : fs::path()) << "the answer names it";
  // The next undo takes another private name, and the folder's clearing and its end leave
  // their file: only the emulator's own files go.
  backups.setRename(nullptr);
  backups.setUnlink(nullptr);
  if (fromTheName) {
    fs::rename(name, dir / "theirs_kept");
    put = dir / "theirs_kept";
  }
  writeAt(name, "next");
  EXPECT_EQ(backups.actOnVeryFile(name, identityAt(name), removeEntry).outcome, Outcome::Done);
  backups.clear();
  const fs::path folder = backups.folder();
  held.reset();
  EXPECT_EQ(c.link ? fs::read_symlink(put).string() : readFile(put), c.link ? (dir / "TARGET").string() : "their file")
      << "their file stays where they put it, after the next undo and the end too";
  if (!fromTheName) {
    EXPECT_TRUE(fs::exists(folder)) << "the folder that holds it stays";
  }
}

const MeanwhileCase kMeanwhile[] = {
    {"at_the_next_private_name_after_the_move", Moment::AfterTheMove, Where::AtTheNextPrivateName, false, Outcome::Done},
    {"at_the_next_private_name_in_the_check", Moment::InTheCheck, Where::AtTheNextPrivateName, false, Outcome::Done},
    {"at_the_next_private_name_before_the_removal", Moment::BeforeTheRemoval, Where::AtTheNextPrivateName, false, Outcome::Done},
    {"a_link_at_the_next_private_name_before_the_removal", Moment::BeforeTheRemoval, Where::AtTheNextPrivateName, true, Outcome::Done},
    {"at_the_private_name_after_the_move", Moment::AfterTheMove, Where::AtThePrivateName, false, Outcome::Other},
    {"at_the_private_name_in_the_check", Moment::InTheCheck, Where::AtThePrivateName, false, Outcome::Other},
    {"a_link_at_the_private_name_in_the_check", Moment::InTheCheck, Where::AtThePrivateName, true, Outcome::Other},
};

INSTANTIATE_TEST_SUITE_P(, Meanwhile, ::testing::ValuesIn(kMeanwhile),
                         [](const ::testing::TestParamInfo<MeanwhileCase>& i) { return std::string(i.param.name); });

// A leftover under a private name of the backup folder stays: the next private name is taken.
TEST_F(VeryFile, ALeftoverUnderThePrivateNameStays) {
  writeAt(name, "first");
  std::vector<std::string> used;
  const auto remove = [&](const AsideEntry& a) {
    used.push_back(a.name);
    return removeEntry(a);
  };
  ASSERT_EQ(backups.actOnVeryFile(name, identityAt(name), remove).outcome, Outcome::Done);
  writeAt(backups.pathOf("aside_2"), "leftover");
  writeAt(name, "second");
  ASSERT_EQ(backups.actOnVeryFile(name, identityAt(name), remove).outcome, Outcome::Done);
  EXPECT_EQ(used, (std::vector<std::string>{"aside_1", "aside_3"}));
  EXPECT_EQ(readFile(backups.pathOf("aside_2")), "leftover");
}

// The drive folder lies on another disk than the backup folder (the rename to it fails so): the
// entry is set aside in a folder made new beside its name, which goes again afterwards.
TEST_F(VeryFile, OnAnotherDiskTheEntryStandsAsideInAFolderMadeNewBesideIt) {
  backups.setRename([](int, const char*, int, const char*, bool) {
    errno = EXDEV;
    return -1;
  });
  for (const bool accept : {true, false}) {
    writeAt(name, "very");
    fs::path seen;
    const VeryFileAct r = backups.actOnVeryFile(
        name, identityAt(name),
        [&](const AsideEntry& a) {
          seen = a.path;
          return removeEntry(a);
        },
        [&](int) { return accept ? 0 : kCheckRefuses; });
    EXPECT_EQ(r.outcome, accept ? Outcome::Done : Outcome::Refused);
    if (accept) {
      EXPECT_EQ(seen.parent_path().parent_path(), drive);
      EXPECT_EQ(seen.parent_path().filename().string().front(), '+') << seen;
    }
    EXPECT_EQ(fs::exists(name), !accept);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(drive)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, accept ? std::vector<std::string>{} : std::vector<std::string>{"F.TXT"});
  }
}

// The hold of what stands at the name finds no descriptor free: nothing moves, and the answer is
// that failure of the moment.
TEST_F(VeryFile, NoDescriptorForTheHoldIsAFailureOfTheMoment) {
  writeAt(name, "very");
  backups.setOpenFolder([&](int d, const char* n, int flags) {
    if ((flags & O_PATH) != 0) {
      errno = EMFILE;
      return -1;
    }
    return ::openat(d, n, flags);
  });
  int acted = 0;
  const VeryFileAct r = backups.actOnVeryFile(name, identityAt(name), [&](const AsideEntry&) { return ++acted, 0; });
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_EQ(r.error, EMFILE);
  EXPECT_TRUE(r.momentary());
  EXPECT_EQ(acted, 0);
  EXPECT_EQ(readFile(name), "very");
}

}  // namespace
}  // namespace zx::test
