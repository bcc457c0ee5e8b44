// Acting on the very file or folder at a name: what stands there is moved aside, checked, and only
// then acted on; anything else goes back under its name untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "emulator/step_back_very_file.h"
#include "foundation/temp_folder.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Outcome = VeryFileAct::Outcome;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int removeEntry(int dir, const std::string& aside) {
  struct stat st;
  if (::fstatat(dir, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return ::unlinkat(dir, aside.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

// What stands at the name when the undo comes, what the undo expects there, and the outcome.
struct StandingCase {
  const char* name;
  // Makes the very entry at `name` (whose identity the undo expects) and then what stands there.
  std::function<void(const fs::path& name, const fs::path& elsewhere)> put;
  bool checkAccepts;
  int actError;
  Outcome outcome;
  bool nameFreeAfter;
};

void PrintTo(const StandingCase& c, std::ostream* os) { *os << c.name; }

void writeAt(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

class AtTheName : public ::testing::TestWithParam<StandingCase> {
 protected:
  zx::testing::TempFolder dir;
};

TEST_P(AtTheName, OnlyTheVeryEntryIsActedOn) {
  const StandingCase& c = GetParam();
  const fs::path name = dir / "F.TXT", elsewhere = dir / "ELSEWHERE";
  fs::create_directory(elsewhere);
  c.put(name, elsewhere);
  // The very entry: ELSEWHERE/VERY where another entry took the name, else what stands there.
  const FileIdentity expected = identityAt(elsewhere / "VERY").known ? identityAt(elsewhere / "VERY") : identityAt(name);
  const auto before = identityAt(name);
  int acted = 0;
  const VeryFileAct r = actOnVeryFile(
      name, expected,
      [&](int d, const std::string& aside) {
        ++acted;
        return c.actError != 0 ? c.actError : removeEntry(d, aside);
      },
      [&](int, const std::string&) { return c.checkAccepts; });
  EXPECT_EQ(r.outcome, c.outcome);
  if (c.outcome == Outcome::Failed) {
    EXPECT_EQ(r.error, c.actError);
  }
  EXPECT_TRUE(r.stranded.empty()) << r.stranded;
  EXPECT_EQ(!fs::exists(fs::symlink_status(name)), c.nameFreeAfter);
  if (!c.nameFreeAfter) {
    EXPECT_EQ(identityAt(name), before) << "what stood there is back under its name";
  }
  EXPECT_EQ(acted, c.outcome == Outcome::Done || c.outcome == Outcome::Failed ? 1 : 0);
  // Nothing stays under a private name.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find('+'), std::string::npos) << e.path();
}

const StandingCase kStanding[] = {
    {"the_very_file", [](const fs::path& n, const fs::path&) { writeAt(n, "very"); }, true, 0, Outcome::Done, true},
    {"the_very_folder", [](const fs::path& n, const fs::path&) { fs::create_directory(n); }, true, 0, Outcome::Done,
     true},
    {"nothing", [](const fs::path&, const fs::path&) {}, true, 0, Outcome::Free, true},
    {"another_file",
     [](const fs::path& n, const fs::path& e) {
       writeAt(e / "VERY", "very");
       writeAt(n, "another");
     },
     true, 0, Outcome::Other, false},
    {"a_link_to_the_very_file",
     [](const fs::path& n, const fs::path& e) {
       writeAt(e / "VERY", "very");
       fs::create_symlink(e / "VERY", n);
     },
     true, 0, Outcome::Other, false},
    {"the_very_file_that_the_check_refuses", [](const fs::path& n, const fs::path&) { writeAt(n, "very"); }, false, 0,
     Outcome::Refused, false},
    {"the_very_file_whose_act_fails", [](const fs::path& n, const fs::path&) { writeAt(n, "very"); }, true, EBUSY,
     Outcome::Failed, false},
};

INSTANTIATE_TEST_SUITE_P(, AtTheName, ::testing::ValuesIn(kStanding),
                         [](const ::testing::TestParamInfo<StandingCase>& i) { return std::string(i.param.name); });

// Someone puts a file at the name while the very file stands aside: the act reaches the very file
// only, and the newcomer stays.
TEST(VeryFile, AFileThatTakesTheNameMeanwhileIsNotActedOn) {
  zx::testing::TempFolder dir;
  const fs::path name = dir / "F.TXT";
  writeAt(name, "very");
  const FileIdentity very = identityAt(name);
  const VeryFileAct r = actOnVeryFile(
      name, very, removeEntry, [&](int, const std::string&) {
        writeAt(name, "the newcomer");
        return true;
      });
  EXPECT_EQ(r.outcome, Outcome::Done);
  EXPECT_EQ(readFile(name), "the newcomer");
}

// The check refuses and meanwhile a newcomer has the name: the very file cannot go back, stays
// under its private name, and the answer says where.
TEST(VeryFile, WhatCannotGoBackIsNamed) {
  zx::testing::TempFolder dir;
  const fs::path name = dir / "F.TXT";
  writeAt(name, "very");
  const VeryFileAct r = actOnVeryFile(
      name, identityAt(name), removeEntry, [&](int, const std::string&) {
        writeAt(name, "the newcomer");
        return false;
      });
  EXPECT_EQ(r.outcome, Outcome::Refused);
  ASSERT_FALSE(r.stranded.empty());
  EXPECT_EQ(readFile(r.stranded), "very");
  EXPECT_EQ(readFile(name), "the newcomer");
}

// Another program puts its file at the private name while the very file stands there (the check
// or the act is under way): that file is not put under the name, nor acted on; it stays where it
// was put.
TEST(VeryFile, AFileThatTakesThePrivateNameMeanwhileStaysThere) {
  for (const bool inTheCheck : {true, false}) {
    zx::testing::TempFolder dir;
    const fs::path name = dir / "F.TXT", aside = dir / "+F.TXT+0";
    writeAt(name, "very");
    const auto takeThePrivateName = [&] {
      writeAt(dir / "theirs", "their file");
      fs::rename(dir / "theirs", aside);
    };
    const VeryFileAct r = actOnVeryFile(
        name, identityAt(name),
        [&](int, const std::string&) {
          if (!inTheCheck) takeThePrivateName();
          return EBUSY;
        },
        [&](int, const std::string&) {
          if (inTheCheck) takeThePrivateName();
          return !inTheCheck;
        });
    EXPECT_EQ(r.outcome, inTheCheck ? Outcome::Refused : Outcome::Failed);
    EXPECT_EQ(readFile(aside), "their file") << inTheCheck;
    EXPECT_FALSE(fs::exists(fs::symlink_status(name))) << inTheCheck;
  }
}

// A leftover under the first private name stays: the next private name is taken instead.
TEST(VeryFile, ALeftoverUnderThePrivateNameStays) {
  zx::testing::TempFolder dir;
  const fs::path name = dir / "F.TXT";
  writeAt(name, "very");
  writeAt(dir / "+F.TXT+0", "leftover");
  std::string used;
  const VeryFileAct r = actOnVeryFile(name, identityAt(name), [&](int d, const std::string& aside) {
    used = aside;
    return removeEntry(d, aside);
  });
  EXPECT_EQ(r.outcome, Outcome::Done);
  EXPECT_EQ(used, "+F.TXT+1");
  EXPECT_EQ(readFile(dir / "+F.TXT+0"), "leftover");
}

}  // namespace
}  // namespace zx::test
