// Reading and saving a source file: the safe save, links followed, what is no regular file refused.
#include "ide/source_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "foundation/temp_folder.h"
#include "ide/file_size_limit.h"
#include "platform/as_user.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// The test's own folder. It is the current folder's grandparent while the test runs, so a path
// that a save resolves from the current folder by mistake still lands inside it.
class TempDir {
 public:
  TempDir() : path(folder_.path()), cwd_(path / "current" / "folder") {}
  fs::path write(const std::string& name, std::string_view bytes) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << bytes;
    return path / name;
  }

 private:
  testing::TempFolder folder_;

 public:
  const fs::path path;

 private:
  // Changes the current folder to `folder` (created) and back.
  class CurrentFolder {
   public:
    explicit CurrentFolder(const fs::path& folder) : before_(fs::current_path()) {
      fs::create_directories(folder);
      fs::current_path(folder);
    }
    ~CurrentFolder() { fs::current_path(before_); }

   private:
    fs::path before_;
  } cwd_;
};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Every entry under the folder, links not followed, with the text of each link.
void addTree(const fs::path& root, const fs::path& folder, std::vector<std::string>& out) {
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string entry = e.path().lexically_relative(root).string();
    const fs::file_status st = e.symlink_status();
    if (fs::is_symlink(st)) entry += " -> " + fs::read_symlink(e.path()).string();
    out.push_back(entry);
    if (fs::is_directory(st)) addTree(root, e.path(), out);
  }
}

std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  addTree(root, root, out);
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------

TEST(SourceFileTest, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
  TempDir d;
  const fs::path p = d.write("a.asm", "old text");
  const std::vector<std::string> before = tree(d.path);
  EXPECT_EQ(save_source_bytes(p, std::string("new\r\n\x80", 6)), "");
  EXPECT_EQ(slurp(p), std::string("new\r\n\x80", 6));
  EXPECT_EQ(tree(d.path), before);
}

TEST(SourceFileTest, FailedSaveKeepsTheOldFileAndSaysWhy) {
  TempDir d;
  const fs::path p = d.write("a.asm", "old text");
  const std::vector<std::string> before = tree(d.path);
  {
    // The new text cannot be written whole: the old file stays as it was, with nothing beside it.
    zx::testing::FileSizeLimit limit(16);
    EXPECT_EQ(save_source_bytes(p, std::string(4096, 'n')), "file too large");
  }
  EXPECT_EQ(slurp(p), "old text");
  EXPECT_EQ(tree(d.path), before);
  // Where the file cannot be: a missing folder, a parent that is a file, a folder in its place.
  EXPECT_EQ(save_source_bytes(d.path / "missing" / "a.asm", "x"), "no such file or directory");
  EXPECT_EQ(save_source_bytes(p / "b.asm", "x"), "not a directory");
  EXPECT_EQ(slurp(p), "old text");
  EXPECT_EQ(save_source_bytes(d.path, "x"), "is a directory");
}

TEST(SourceFileTest, ReadRefusesFoldersAndFifosWithoutBlocking) {
  TempDir d;
  const fs::path fifo = d.path / "pipe.asm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(read_source_bytes(fifo).ok);
  EXPECT_EQ(read_source_bytes(fifo).error, "not a regular file");
  EXPECT_EQ(read_source_bytes(d.path).error, "is a directory");
  EXPECT_EQ(read_source_bytes(d.path / "none.asm").error, "no such file or directory");
  const ReadResult r = read_source_bytes(d.write("b.asm", std::string("x\0y", 3)));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, std::string("x\0y", 3));
}

// A save keeps the file's permission bits, whatever the umask: the new text is renamed over the
// file, so the bits must be copied to it (set-user-ID, set-group-ID and sticky too).
class UmaskIs {
 public:
  explicit UmaskIs(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskIs() { ::umask(old_); }

 private:
  mode_t old_;
};

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SavedMode : public ::testing::TestWithParam<mode_t> {};

TEST_P(SavedMode, IsKeptUnderUmask022) {
  TempDir d;
  UmaskIs mask(022);
  const fs::path p = d.write("a.asm", "old");
  ASSERT_EQ(::chmod(p.c_str(), GetParam()), 0);
  EXPECT_EQ(save_source_bytes(p, "new"), "");
  EXPECT_EQ(slurp(p), "new");
  EXPECT_EQ(modeOf(p), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, SavedMode, ::testing::Values(0600, 0640, 0644, 0660, 0666, 0444, 0400, 0700, 0755,
                                                                      02755, 04755, 06755, 01644),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << "mode_" << std::oct << info.param;
                           return name.str();
                         });

TEST(SourceFileTest, ANewFileGetsTheBitsTheUmaskLeaves) {
  TempDir d;
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {002, 0664}}) {
    UmaskIs m(mask);
    const fs::path p = d.path / ("new" + std::to_string(mask) + ".asm");
    EXPECT_EQ(save_source_bytes(p, "x"), "");
    EXPECT_EQ(modeOf(p), mode) << "umask " << mask;
  }
}

// ---------------------------------------------------------------------------
// A save leaves the file the user's: its owner and group stay, whoever saves it.

struct Owner {
  uid_t uid;
  gid_t gid;
  bool operator==(const Owner&) const = default;
};
void PrintTo(const Owner& o, std::ostream* os) { *os << o.uid << ":" << o.gid; }

Owner ownerOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return {st.st_uid, st.st_gid};
}

// Who saves: root, or a user with its own group and the groups it is a member of.
struct Saver {
  bool root;
  Owner user;
  std::vector<gid_t> groups;
};

// `f` run as `saver`: another user runs it in a child process, which becomes that user.
std::string runAs(const Saver& saver, const std::function<std::string()>& f) {
  return saver.root ? f() : testing::runAsUser(saver.user.uid, saver.user.gid, saver.groups, f);
}

struct OwnerCase {
  const char* name;
  Owner owner;  // of the file
  mode_t mode;
  Saver saver;
  const char* error;  // "" when saved
};
void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

class SavedOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(SavedOwner, StaysWithTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner and saving as another user need root";
  const OwnerCase& c = GetParam();
  TempDir d;
  ASSERT_EQ(::chmod(d.path.c_str(), 0777), 0);  // every user may put a file beside the source
  const fs::path p = d.write("a.asm", "old text");
  ASSERT_EQ(::chown(p.c_str(), c.owner.uid, c.owner.gid), 0);
  ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
  const std::vector<std::string> before = tree(d.path);
  EXPECT_EQ(runAs(c.saver, [&] { return save_source_bytes(p, "new text"); }), c.error);
  EXPECT_EQ(slurp(p), *c.error ? "old text" : "new text");
  EXPECT_EQ(ownerOf(p), c.owner);
  EXPECT_EQ(modeOf(p), c.mode);
  EXPECT_EQ(tree(d.path), before);
}

constexpr Saver kRoot{true, {0, 0}, {}};
// User 1234, a member of group 2000.
const Saver kMember{false, {1234, 1234}, {1234, 2000}};

INSTANTIATE_TEST_SUITE_P(
    Owners, SavedOwner,
    ::testing::Values(OwnerCase{"root_saves_another_users_file", {1234, 1234}, 0600, kRoot, ""},
                      OwnerCase{"root_saves_a_file_of_a_group", {0, 2000}, 0660, kRoot, ""},
                      OwnerCase{"root_saves_a_set_group_id_file", {1234, 2000}, 02775, kRoot, ""},
                      OwnerCase{"member_saves_its_own_file_of_the_group", {1234, 2000}, 0660, kMember, ""},
                      OwnerCase{"member_saves_another_users_file_of_the_group", {5678, 2000}, 0664, kMember, ""},
                      OwnerCase{"member_saves_its_own_file_of_a_group_it_left", {1234, 3000}, 0644, kMember, ""},
                      // Its folder lets it replace the file that it may not write into.
                      OwnerCase{"user_saves_its_own_read_only_file", {1234, 1234}, 0444, kMember, ""},
                      OwnerCase{"user_saves_a_file_it_may_not_write", {5678, 5678}, 0644, kMember,
                                "permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// The read-only question is asked only where the save can go through: of this user's own file,
// not of another user's (whose save fails without it); root's saves all go through.
struct ReadOnlyCase {
  const char* name;
  uid_t owner;
  mode_t mode;
  bool byRoot;
  bool asked;
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyQuestion : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyQuestion, IsAskedOnlyWhereTheSaveGoesThrough) {
  const ReadOnlyCase& c = GetParam();
  TempDir d;
  ASSERT_EQ(::chmod(d.path.c_str(), 0755), 0);  // the user may look into it
  const fs::path p = d.write("a.asm", "old");
  ASSERT_EQ(::chown(p.c_str(), c.owner, c.owner), 0);
  ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
  const Saver saver = c.byRoot ? kRoot : kMember;
  EXPECT_EQ(runAs(saver, [&] { return std::string(is_read_only_source(p) ? "asked" : "not asked"); }),
            c.asked ? "asked" : "not asked");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadOnlyQuestion,
    ::testing::Values(ReadOnlyCase{"own_file_444", 1234, 0444, false, true},
                      ReadOnlyCase{"own_file_000", 1234, 0000, false, true},
                      ReadOnlyCase{"own_file_644", 1234, 0644, false, false},
                      ReadOnlyCase{"another_users_file_444", 5678, 0444, false, false},
                      ReadOnlyCase{"another_users_file_444_root", 5678, 0444, true, true},
                      ReadOnlyCase{"another_users_file_464", 5678, 0464, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of two names (a hard link): a save gives both names the new text, and the file keeps its
// mode; a failed save leaves the old text under both, with nothing left beside them.
TEST(SourceFileTest, SaveWritesIntoAFileOfTwoNames) {
  TempDir d;
  const fs::path h1 = d.write("h1.asm", "old text"), h2 = d.path / "h2.asm";
  ASSERT_EQ(::chmod(h1.c_str(), 0640), 0);
  fs::create_hard_link(h1, h2);
  const std::vector<std::string> before = tree(d.path);
  {
    zx::testing::FileSizeLimit limit(16);
    EXPECT_EQ(save_source_bytes(h1, std::string(4096, 'n')), "file too large");
  }
  EXPECT_EQ(slurp(h1), "old text");
  EXPECT_EQ(slurp(h2), "old text");
  EXPECT_EQ(save_source_bytes(h1, "new"), "");
  EXPECT_EQ(slurp(h2), "new");
  EXPECT_TRUE(fs::equivalent(h1, h2));
  EXPECT_EQ(fs::hard_link_count(h1), 2u);
  EXPECT_EQ(modeOf(h1), 0640);
  EXPECT_EQ(tree(d.path), before);
}

// A source opened through symbolic links: read and saved, the file at the end of the links takes
// the text (with its permission bits kept) and every link stays as it was; no temporary file is
// left in either folder. "@" stands for the test folder in a link's text.
struct LinkCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> links;  // link, what it points to
  const char* opened;                                      // the path the editor has
  const char* file;                                        // the file the links end in
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class SavedThroughLinks : public ::testing::TestWithParam<LinkCase> {};

std::string linkText(const TempDir& d, const char* to) {
  return to[0] == '@' ? d.path.string() + (to + 1) : std::string(to);
}

TEST_P(SavedThroughLinks, WriteTheFileTheyPointTo) {
  const LinkCase& c = GetParam();
  TempDir d;
  UmaskIs mask(022);
  const fs::path file = d.write(c.file, "old\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  for (const auto& [link, to] : c.links) {
    fs::create_directories((d.path / link).parent_path());
    fs::create_symlink(linkText(d, to), d.path / link);
  }
  const std::vector<std::string> before = tree(d.path);
  const fs::path opened = d.path / c.opened;
  const ReadResult r = read_source_bytes(opened);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.bytes, "old\r\n");
  EXPECT_EQ(save_source_bytes(opened, "new\r\n"), "");
  EXPECT_EQ(slurp(file), "new\r\n");
  EXPECT_EQ(modeOf(file), 0600);
  EXPECT_EQ(tree(d.path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SavedThroughLinks,
    ::testing::Values(LinkCase{"link_beside_the_file", {{"a.asm", "real.asm"}}, "a.asm", "real.asm"},
                      LinkCase{"absolute_link_to_another_folder", {{"src/a.asm", "@/other/real.asm"}}, "src/a.asm",
                               "other/real.asm"},
                      LinkCase{"relative_link_to_another_folder", {{"src/a.asm", "../other/real.asm"}}, "src/a.asm",
                               "other/real.asm"},
                      LinkCase{"link_to_a_link", {{"a.asm", "sub/b.asm"}, {"sub/b.asm", "../other/real.asm"}},
                               "a.asm", "other/real.asm"},
                      LinkCase{"file_in_a_linked_folder", {{"dir", "other"}}, "dir/real.asm", "other/real.asm"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceFileTest, SaveThroughALinkToNothingCreatesTheFileItPointsTo) {
  TempDir d;
  fs::create_symlink("real.asm", d.path / "a.asm");
  EXPECT_EQ(save_source_bytes(d.path / "a.asm", "new"), "");
  EXPECT_EQ(slurp(d.path / "real.asm"), "new");
  EXPECT_TRUE(fs::is_symlink(d.path / "a.asm"));
}

// A chain of links as long as the host follows (40) is read and saved; one link more is refused as
// the host refuses it.
struct ChainCase {
  const char* name;
  int links;
  const char* error;  // "" when read and saved
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class LinkChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(LinkChain, IsFollowedAsFarAsTheHostFollowsIt) {
  const ChainCase& c = GetParam();
  TempDir d;
  d.write("real.asm", "old");
  for (int i = 1; i <= c.links; ++i)
    fs::create_symlink(i == c.links ? "real.asm" : "l" + std::to_string(i + 1), d.path / ("l" + std::to_string(i)));
  const fs::path opened = d.path / "l1";
  std::ifstream host(opened);
  EXPECT_EQ(host.is_open(), *c.error == '\0') << "the host itself";
  EXPECT_EQ(read_source_bytes(opened).error, c.error);
  EXPECT_EQ(save_source_bytes(opened, "new"), c.error);
  EXPECT_EQ(slurp(d.path / "real.asm"), *c.error ? "old" : "new");
  EXPECT_TRUE(fs::is_symlink(opened));
}

INSTANTIATE_TEST_SUITE_P(Chains, LinkChain,
                         ::testing::Values(ChainCase{"one_link", 1, ""}, ChainCase{"forty_links", 40, ""},
                                           ChainCase{"forty_one_links", 41, "too many levels of symbolic links"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a save refuses, through a link or not; whatever was there stays.
TEST(SourceFileTest, SaveRefusesWhatIsNoRegularFile) {
  TempDir d;
  fs::create_directories(d.path / "dir");
  ASSERT_EQ(::mkfifo((d.path / "pipe").c_str(), 0600), 0);
  fs::create_symlink("dir", d.path / "to_dir.asm");
  fs::create_symlink("pipe", d.path / "to_pipe.asm");
  fs::create_symlink("loop2.asm", d.path / "loop1.asm");
  fs::create_symlink("loop1.asm", d.path / "loop2.asm");
  const std::vector<std::string> before = tree(d.path);
  EXPECT_EQ(save_source_bytes(d.path / "to_dir.asm", "x"), "is a directory");
  EXPECT_EQ(save_source_bytes(d.path / "pipe", "x"), "not a regular file");
  EXPECT_EQ(save_source_bytes(d.path / "to_pipe.asm", "x"), "not a regular file");
  EXPECT_EQ(save_source_bytes(d.path / "loop1.asm", "x"), "too many levels of symbolic links");
  EXPECT_EQ(tree(d.path), before);
  EXPECT_TRUE(fs::is_fifo(d.path / "pipe"));
}

// The file a source path names is opened first and refused from the open file when it is no
// regular file: a FIFO, a folder or a link put in its place after the path was looked at is
// never read, and the read never waits for a FIFO's writer.
enum class PutInPlace { Fifo, Folder, LinkToAFile, RegularFile };
struct SwapCase {
  const char* name;
  PutInPlace put;
  const char* error;  // "" when read
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

PutInPlace gPut;
void putInPlace(const fs::path& target) {
  fs::remove(target);
  switch (gPut) {
    case PutInPlace::Fifo: ::mkfifo(target.c_str(), 0600); break;
    case PutInPlace::Folder: fs::create_directory(target); break;
    case PutInPlace::LinkToAFile: fs::create_symlink(target.string() + ".other", target); break;
    case PutInPlace::RegularFile: std::ofstream(target, std::ios::binary) << "put there"; break;
  }
}

class SourcePutInPlace : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SourcePutInPlace, IsReadOnlyWhenARegularFile) {
  const SwapCase& c = GetParam();
  TempDir d;
  d.write("b.asm.other", "other");
  fs::create_symlink("b.asm", d.path / "a.asm");
  const fs::path p = d.write("b.asm", "first");
  gPut = c.put;
  testing::beforeSourceOpen = putInPlace;
  const ReadResult r = read_source_bytes(d.path / "a.asm");
  testing::beforeSourceOpen = nullptr;
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(r.ok, *c.error == '\0');
  EXPECT_EQ(r.bytes, r.ok ? "put there" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SourcePutInPlace,
    ::testing::Values(SwapCase{"fifo", PutInPlace::Fifo, "not a regular file"},
                      SwapCase{"folder", PutInPlace::Folder, "is a directory"},
                      SwapCase{"link", PutInPlace::LinkToAFile, "too many levels of symbolic links"},
                      SwapCase{"regular_file", PutInPlace::RegularFile, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceFileTest, ReadRefusesThroughLinksWhatIsNoRegularFile) {
  TempDir d;
  fs::create_directories(d.path / "dir");
  ASSERT_EQ(::mkfifo((d.path / "pipe").c_str(), 0600), 0);
  fs::create_symlink("dir", d.path / "to_dir.asm");
  fs::create_symlink("pipe", d.path / "to_pipe.asm");
  fs::create_symlink("none.asm", d.path / "to_none.asm");
  fs::create_symlink("loop2.asm", d.path / "loop1.asm");
  fs::create_symlink("loop1.asm", d.path / "loop2.asm");
  EXPECT_EQ(read_source_bytes(d.path / "to_dir.asm").error, "is a directory");
  EXPECT_EQ(read_source_bytes(d.path / "to_pipe.asm").error, "not a regular file");
  EXPECT_EQ(read_source_bytes(d.path / "to_none.asm").error, "no such file or directory");
  EXPECT_EQ(read_source_bytes(d.path / "loop1.asm").error, "too many levels of symbolic links");
}

}  // namespace
}  // namespace zx
