// Whole-file reads and writes: every byte read up to a limit, and a write that keeps what the file
// is (owner, group, mode, access control list, extended attributes, other names) under any name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/temp_folder.h"
#include "ide/file_size_limit.h"
#include "platform/as_user.h"
#include "platform/file_identity.h"
#include "platform/file_version_print.h"
#include "platform/file_save.h"
#include "platform/host.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using host::PlacedFileRefusal;
using testing::TempFolder;

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::size_t size, limit;
  bool read;  // else refused with EFBIG
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class WholeFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(WholeFileRead, ReadsEveryByteUpToTheLimit) {
  const ReadCase& c = GetParam();
  TempFolder tmp;
  std::string bytes(c.size, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  put(tmp / "a.bin", bytes);
  const host::WholeFile f = host::read_whole_file((tmp / "a.bin").c_str(), c.limit);
  EXPECT_EQ(f.ok(), c.read);
  EXPECT_EQ(f.error, c.read ? 0 : EFBIG);
  EXPECT_EQ(f.bytes, c.read ? bytes : "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeFileRead,
                         ::testing::Values(ReadCase{"empty", 0, 0, true}, ReadCase{"at_the_limit", 5, 5, true},
                                           ReadCase{"a_byte_past_the_limit", 6, 5, false},
                                           ReadCase{"several_pieces_at_the_limit", 200000, 200000, true},
                                           ReadCase{"several_pieces_a_byte_past_the_limit", 200001, 200000, false},
                                           ReadCase{"no_limit", 200001, SIZE_MAX, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeFile, ReadRefusesWhatIsNoRegularFileAndSaysWhy) {
  TempFolder tmp;
  put(tmp / "a.bin", "x");
  fs::create_directory(tmp / "dir");
  fs::create_symlink("a.bin", tmp / "link");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  for (const auto& [name, why] : std::vector<std::pair<const char*, const char*>>{
           {"dir", "is a directory"},
           {"pipe", "not a regular file"},
           {"link", "too many levels of symbolic links"},
           {"none", "no such file or directory"}}) {
    const std::string path = (tmp / name).string();
    const host::WholeFile f = host::read_whole_file(path.c_str());
    EXPECT_FALSE(f.ok()) << name;
    EXPECT_EQ(host::refusal_text(f.refusal, f.error, path.c_str()), why) << name;
  }
}

// ---------------------------------------------------------------------------
// A folder whose file system keeps user attributes and access control lists: the test's own
// temporary folder, or, where that file system has neither (a tmpfs), one of its own in the build
// folder.

bool keepsAttributesAndAcls(const fs::path& folder);

class AttributeFolder {
 public:
  AttributeFolder() {
    for (const fs::path& base : {fs::temp_directory_path(), fs::path(ZX_BINARY_DIR)}) {
      std::string pattern = (base / "zx-whole-file-XXXXXX").string();
      if (::mkdtemp(pattern.data()) == nullptr) continue;
      path = pattern;
      if (keepsAttributesAndAcls(path)) return;
      fs::remove_all(path);
      path.clear();
    }
    ADD_FAILURE() << "no folder whose file system keeps user attributes and access control lists";
  }
  ~AttributeFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  AttributeFolder(const AttributeFolder&) = delete;
  AttributeFolder& operator=(const AttributeFolder&) = delete;

  fs::path path;
};

// An access control list as the system.posix_acl_access attribute holds it (version 2, then each
// entry's tag, permissions and id, little-endian).
enum AclTag : std::uint16_t { UserObj = 1, User = 2, GroupObj = 4, Group = 8, Mask = 0x10, Other = 0x20 };
struct AclEntry {
  AclTag tag;
  std::uint16_t perm;
  std::uint32_t id = 0xFFFFFFFFu;
};
std::string aclBytes(const std::vector<AclEntry>& entries) {
  std::string out;
  auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le(2, 4);
  for (const AclEntry& e : entries) {
    le(e.tag, 2);
    le(e.perm, 2);
    le(e.id, 4);
  }
  return out;
}

bool keepsAttributesAndAcls(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  put(probe, "");
  const std::string acl = aclBytes({{UserObj, 6}, {User, 6, 4321}, {GroupObj, 4}, {Mask, 6}, {Other, 0}});
  const bool ok = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0 &&
                  ::setxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  fs::remove(probe);
  return ok;
}

// Every extended attribute of `p`, each "name=value", in the order of their names.
std::vector<std::string> attributes(const fs::path& p) {
  std::vector<std::string> out;
  char list[4096];
  const ssize_t n = ::llistxattr(p.c_str(), list, sizeof list);
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(list + at)) + 1) {
    char value[4096];
    const ssize_t size = ::lgetxattr(p.c_str(), list + at, value, sizeof value);
    out.push_back(std::string(list + at) + "=" + std::string(value, static_cast<std::size_t>(std::max<ssize_t>(size, 0))));
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Identity {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  nlink_t links;
  std::vector<std::string> attributes;
  bool operator==(const Identity&) const = default;
};
void PrintTo(const Identity& i, std::ostream* os) {
  *os << i.uid << ":" << i.gid << " mode " << std::oct << i.mode << std::dec << ", " << i.links << " names, "
      << ::testing::PrintToString(i.attributes);
}
Identity identityOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink, attributes(p)};
}

// `f` run by user 1234 (of group 1234) in a child process; its result.
std::string asUser1234(const std::function<std::string()>& f) { return testing::runAsUser(1234, 1234, {1234}, f); }

// The value of security.capability that lets a program bind low ports (version 2: the magic and
// flags, then the permitted and inheritable sets, low words first).
std::string capabilityBytes() {
  std::string out;
  for (const std::uint32_t word : {0x02000000u, 1u << 10, 0u, 0u, 0u})
    for (int i = 0; i < 4; ++i) out += static_cast<char>((word >> (8 * i)) & 0xFF);
  return out;
}

// A file of user 1234 (of group 1234 unless said otherwise) with its mode, given an access control
// list (user 4321 may read and write it; the mask lets the group write) and an extended attribute,
// in a folder with or without a default access control list, saved by root or by its owner, with
// one name or two: the new text is there and the file is what it was. The group's permission of
// a file with a list stays read only (the mask is no group permission).
struct KeptCase {
  const char* name;
  mode_t mode = 0640;
  gid_t group = 1234;
  bool acl = false;
  const char* attribute = nullptr;  // set by root before the save
  std::string value = "lab 3";
  bool secondName = false;
  bool byOwner = false;  // else root
  bool folderDefaultAcl = false;
};
void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class WholeFileWrite : public ::testing::TestWithParam<KeptCase> {};

TEST_P(WholeFileWrite, KeepsWhatTheFileIs) {
  const KeptCase& c = GetParam();
  AttributeFolder folder;
  ASSERT_FALSE(folder.path.empty());
  ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);  // its owner may put a file beside it
  if (c.folderDefaultAcl) {
    // User 4321 may read and write every new file of the folder.
    const std::string fallback = aclBytes({{UserObj, 7}, {User, 7, 4321}, {GroupObj, 7}, {Mask, 7}, {Other, 7}});
    ASSERT_EQ(::setxattr(folder.path.c_str(), "system.posix_acl_default", fallback.data(), fallback.size(), 0), 0);
  }
  const fs::path p = folder.path / "a.asm";
  put(p, "old text");
  ASSERT_EQ(::chown(p.c_str(), 1234, c.group), 0);
  ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
  if (c.folderDefaultAcl && !c.acl) {  // a file made before the folder had its default list
    ASSERT_EQ(::removexattr(p.c_str(), "system.posix_acl_access"), 0);
  }
  const std::string acl = aclBytes({{UserObj, 6}, {User, 6, 4321}, {GroupObj, 4}, {Mask, 6}, {Other, 0}});
  if (c.acl) {
    ASSERT_EQ(::setxattr(p.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
  }
  if (c.attribute) {
    ASSERT_EQ(::setxattr(p.c_str(), c.attribute, c.value.data(), c.value.size(), 0), 0);
  }
  if (c.secondName) fs::create_hard_link(p, folder.path / "b.asm");
  const Identity before = identityOf(p);
  const std::vector<std::string> entries = names(folder.path);
  auto save = [&] { return host::write_whole_file(p.c_str(), "new text"); };
  EXPECT_EQ(c.byOwner ? asUser1234(save) : save(), "");
  EXPECT_EQ(slurp(p), "new text");
  EXPECT_EQ(identityOf(p), before);
  EXPECT_EQ(names(folder.path), entries);
  // The same save with the bytes given in parts.
  auto save_in_parts = [&] {
    host::FileInParts file;
    std::string r = file.begin(p.c_str());
    for (const char* part : {"text ", "", "in parts"})
      if (r.empty()) r = file.append(part);
    return r.empty() ? file.finish() : r;
  };
  EXPECT_EQ(c.byOwner ? asUser1234(save_in_parts) : save_in_parts(), "");
  EXPECT_EQ(slurp(p), "text in parts");
  EXPECT_EQ(identityOf(p), before);
  EXPECT_EQ(names(folder.path), entries);
  if (c.acl) {
    EXPECT_EQ(before.mode, (c.mode & ~0070u) | 0060u) << "the group bits show the mask";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WholeFileWrite,
    ::testing::Values(KeptCase{.name = "acl_saved_by_root", .acl = true},
                      KeptCase{.name = "acl_saved_by_its_owner", .acl = true, .byOwner = true},
                      KeptCase{.name = "user_attribute_saved_by_root", .attribute = "user.origin"},
                      KeptCase{.name = "user_attribute_saved_by_its_owner", .attribute = "user.origin", .byOwner = true},
                      KeptCase{.name = "acl_and_attribute_of_a_file_of_two_names", .acl = true,
                               .attribute = "user.origin", .secondName = true},
                      KeptCase{.name = "acl_and_attribute_of_a_file_of_two_names_saved_by_its_owner", .acl = true,
                               .attribute = "user.origin", .secondName = true, .byOwner = true},
                      // A write clears a file's capabilities: the new file takes them after its bytes.
                      KeptCase{.name = "capability_saved_by_root", .mode = 0755, .attribute = "security.capability",
                               .value = capabilityBytes()},
                      // Its owner cannot give a new file a security attribute: the file is written into.
                      KeptCase{.name = "security_attribute_saved_by_its_owner", .attribute = "security.origin",
                               .byOwner = true},
                      // A write by a user without the right to keep them clears the set-ID bits.
                      KeptCase{.name = "set_user_id_of_a_group_its_owner_is_not_in", .mode = 04755, .group = 2000,
                               .byOwner = true},
                      KeptCase{.name = "set_ids_of_a_file_of_two_names_saved_by_its_owner", .mode = 06755,
                               .secondName = true, .byOwner = true},
                      // A folder's default list is for new files: a saved file has the list it had, or none.
                      KeptCase{.name = "no_acl_in_a_folder_with_a_default_acl", .mode = 0660, .folderDefaultAcl = true},
                      KeptCase{.name = "no_acl_in_a_folder_with_a_default_acl_saved_by_its_owner", .mode = 0660,
                               .byOwner = true, .folderDefaultAcl = true},
                      KeptCase{.name = "acl_in_a_folder_with_a_default_acl", .acl = true, .folderDefaultAcl = true}),
    [](const auto& info) { return std::string(info.param.name); });

// A save in parts that is not finished leaves the file at the name as it was
// (or no file) and nothing beside it; a failure is given by every later call.
TEST(WholeFile, ASaveInPartsNotFinishedLeavesTheOldFile) {
  TempFolder tmp;
  const fs::path p = tmp / "a.asm", q = tmp / "b.asm";
  put(p, "old text");
  const std::vector<std::string> entries = names(tmp.path());
  {
    host::FileInParts file;
    EXPECT_EQ(file.begin(p.c_str()), "");
    EXPECT_EQ(file.append("new text"), "");
  }
  EXPECT_EQ(slurp(p), "old text");
  EXPECT_EQ(names(tmp.path()), entries);
  {
    host::FileInParts file;
    EXPECT_EQ(file.begin(q.c_str()), "");
    EXPECT_EQ(file.append("first"), "");
    EXPECT_FALSE(fs::exists(q)) << "the name is given at finish";
    EXPECT_EQ(file.append(" line"), "");
    EXPECT_EQ(file.finish(), "");
  }
  EXPECT_EQ(slurp(q), "first line");
  host::FileInParts folder;
  const std::string why = folder.begin(tmp.path().c_str());
  EXPECT_EQ(why, "is a directory");
  EXPECT_EQ(folder.append("x"), why);
  EXPECT_EQ(folder.finish(), why);
}

// A read-only file of two names: its owner writes it (into the file itself, for both names), and
// it is read-only again afterwards.
TEST(WholeFile, ItsOwnerWritesAReadOnlyFileOfTwoNames) {
  TempFolder tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
  const fs::path p = tmp / "a.asm", q = tmp / "b.asm";
  put(p, "old text");
  fs::create_hard_link(p, q);
  ASSERT_EQ(::chown(p.c_str(), 1234, 1234), 0);
  for (const mode_t mode : {0444, 0400, 0000}) {
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    const std::string text = "text of mode " + std::to_string(mode);
    EXPECT_EQ(asUser1234([&] { return host::write_whole_file(p.c_str(), text); }), "") << "mode " << mode;
    EXPECT_EQ(slurp(q), text) << "mode " << mode;
    EXPECT_EQ(identityOf(p).mode, mode);
    EXPECT_EQ(names(tmp.path()), (std::vector<std::string>{"a.asm", "b.asm"}));
  }
}

// The temporary file has a short name of its own: a file name of any length that the host allows
// is saved, new or replaced, and nothing is left beside it.
TEST(WholeFile, NamesOfAnyLengthAreSaved) {
  TempFolder tmp;
  for (const std::size_t length : {1u, 242u, 243u, 250u, 255u}) {
    const std::string name(length, 'n');
    const fs::path p = tmp / name;
    EXPECT_EQ(host::write_whole_file(p.c_str(), "new"), "") << length;
    EXPECT_EQ(host::write_whole_file(p.c_str(), "again"), "") << length;
    EXPECT_EQ(slurp(p), "again") << length;
    EXPECT_EQ(names(tmp.path()), std::vector<std::string>{name}) << length;
    fs::remove(p);
  }
}

// Temporary files left behind by a crash under the names the next attempts would take: the save
// passes them over, and they stay.
std::vector<std::uint64_t> gNumbers;
std::size_t gNext = 0;
std::uint64_t scriptedNumber() { return gNumbers[gNext++ % gNumbers.size()]; }

struct LeftOverCase {
  const char* name;
  bool secondName;  // the file is written into, after a copy of its old text under a temporary name
};

class LeftOverTemporary : public ::testing::TestWithParam<LeftOverCase> {};

TEST_P(LeftOverTemporary, NeverBlocksASave) {
  TempFolder tmp;
  const fs::path p = tmp / "a.asm";
  put(p, "old");
  if (GetParam().secondName) fs::create_hard_link(p, tmp / "b.asm");
  put(tmp / host::temporary_name(7), "left over");
  put(tmp / host::temporary_name(8), "left over");
  const std::vector<std::string> before = names(tmp.path());
  gNumbers = {7, 7, 8, 9};
  gNext = 0;
  host::testing::temporaryNumber = scriptedNumber;
  const std::string error = host::write_whole_file(p.c_str(), "new");
  host::testing::temporaryNumber = nullptr;
  EXPECT_EQ(error, "");
  EXPECT_EQ(slurp(p), "new");
  EXPECT_EQ(names(tmp.path()), before);
  EXPECT_EQ(slurp(tmp / host::temporary_name(7)), "left over");
  EXPECT_EQ(gNext, 4u) << "three names passed over";
}

INSTANTIATE_TEST_SUITE_P(Files, LeftOverTemporary,
                         ::testing::Values(LeftOverCase{"replaced", false}, LeftOverCase{"written_into", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program acts at the name while the save writes its new bytes (played at the moment the
// save picks a temporary name, once it holds the file it found): it deletes the file and writes
// its own there (whose inode number may be the freed one), or moves its file onto the name. The
// file at the name stays as it is, the save says so, the old file's other name keeps the old text
// and no temporary file stays; on a file system that cannot swap two names, too.
enum class Meanwhile { Nothing, DeletedAndWritten, MovedOnto };
struct MeanwhileCase {
  const char* name;
  bool existed = true;
  bool secondName = false;
  Meanwhile act = Meanwhile::MovedOnto;
  bool noExchange = false;
};
void PrintTo(const MeanwhileCase& c, std::ostream* os) { *os << c.name; }

fs::path gRacedName;
Meanwhile gAct = Meanwhile::Nothing;
std::uint64_t actAtTheName() {
  if (gAct == Meanwhile::DeletedAndWritten) {
    fs::remove(gRacedName);
    put(gRacedName, "theirs");
  } else if (gAct == Meanwhile::MovedOnto) {
    const fs::path theirs = gRacedName.parent_path() / "theirs";
    put(theirs, "theirs");
    fs::rename(theirs, gRacedName);
  }
  gAct = Meanwhile::Nothing;  // once
  return 7;
}

class SaveMeanwhile : public ::testing::TestWithParam<MeanwhileCase> {};

TEST_P(SaveMeanwhile, AFilePutAtTheNameStays) {
  const MeanwhileCase& c = GetParam();
  TempFolder tmp;
  gRacedName = tmp / "a.asm";
  std::vector<std::string> expected{"a.asm"};
  if (c.existed) put(gRacedName, "old");
  if (c.secondName) {
    fs::create_hard_link(gRacedName, tmp / "b.asm");
    expected.push_back("b.asm");
  }
  gAct = c.act;
  host::testing::temporaryNumber = actAtTheName;
  host::testing::noExchange = c.noExchange;
  const std::string error = host::write_whole_file(gRacedName.c_str(), "new");
  host::testing::temporaryNumber = nullptr;
  host::testing::noExchange = false;
  const bool raced = c.act != Meanwhile::Nothing;
  EXPECT_EQ(error, raced ? host::kNameTaken : "");
  EXPECT_EQ(slurp(gRacedName), raced ? "theirs" : "new");
  if (c.secondName) {
    EXPECT_EQ(slurp(tmp / "b.asm"), raced ? "old" : "new");
  }
  EXPECT_EQ(names(tmp.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Acts, SaveMeanwhile,
    ::testing::Values(MeanwhileCase{.name = "moved_onto_the_name", .act = Meanwhile::MovedOnto},
                      MeanwhileCase{.name = "deleted_and_written", .act = Meanwhile::DeletedAndWritten},
                      MeanwhileCase{.name = "written_where_nothing_was", .existed = false,
                                    .act = Meanwhile::DeletedAndWritten},
                      MeanwhileCase{.name = "moved_onto_a_name_of_a_file_of_two", .secondName = true},
                      MeanwhileCase{.name = "deleted_and_written_at_a_name_of_a_file_of_two", .secondName = true,
                                    .act = Meanwhile::DeletedAndWritten},
                      MeanwhileCase{.name = "no_exchange_saved", .act = Meanwhile::Nothing, .noExchange = true},
                      MeanwhileCase{.name = "no_exchange_moved_onto_the_name", .noExchange = true},
                      MeanwhileCase{.name = "no_exchange_deleted_and_written", .act = Meanwhile::DeletedAndWritten,
                                    .noExchange = true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that has the inode number of the one the save holds, but was made later (the number given
// again to a new file once the old one is gone) is another file: the save leaves it at the name
// and says so, whichever way it would have taken the name.
void madeLater(host::FileIdentity& id) { id.birth = id.birth >= 0 ? id.birth + 1 : 1; }

TEST(WholeFile, AnInodeNumberGivenAgainIsAnotherFile) {
  struct Path {
    const char* name;
    bool secondName, noExchange;
  };
  for (const Path& path : {Path{"swapped", false, false}, Path{"renamed", false, true}, Path{"written_into", true, false}}) {
    TempFolder tmp;
    const fs::path p = tmp / "a.asm";
    put(p, "old");
    ASSERT_GE(host::identityAt(p).birth, 0) << "the file system keeps no birth time";
    if (path.secondName) fs::create_hard_link(p, tmp / "b.asm");
    const std::vector<std::string> before = names(tmp.path());
    host::testing::atTheName = madeLater;
    host::testing::noExchange = path.noExchange;
    const std::string error = host::write_whole_file(p.c_str(), "new");
    host::testing::atTheName = nullptr;
    host::testing::noExchange = false;
    EXPECT_EQ(error, host::kNameTaken) << path.name;
    EXPECT_EQ(slurp(p), "old") << path.name;
    EXPECT_EQ(names(tmp.path()), before) << path.name;
  }
}

// How another program rewrites the file the save was told of.
enum class Rewrite {
  Longer,
  SameSizeWithinTheSecond,  // as many bytes, modified within the same second
  SameSizeTimesSetBack,     // as many bytes, its times set back as they were (touch -r, cp -p)
};
struct RewriteCase {
  const char* name;
  Rewrite rewrite;
  bool secondName;
};
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

// Rewrites `p` in place with `bytes` and gives it the modification time `modified`. Only the
// change time, which the system sets, can tell such a rewrite from the version `seen`: this waits
// for the system's clock to move past the change time `seen` has (a file system keeps times as
// coarse as its clock's ticks).
void rewriteWithTime(const fs::path& p, const std::string& bytes, int64_t modified, const host::FileVersion& seen) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {modified / 1000000000, modified % 1000000000}};
  do {
    put(p, bytes);
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  } while (host::versionThrough(p).changed == seen.changed);
}

class VersionToldOf : public ::testing::TestWithParam<RewriteCase> {};

// Told which version of the file it may replace, the save leaves another version as it is; the
// version it reports is the one at the name afterwards, replaced or written into.
TEST_P(VersionToldOf, IsTheOnlyOneReplaced) {
  const RewriteCase& c = GetParam();
  TempFolder tmp;
  const fs::path p = tmp / "a.asm";
  put(p, "old");
  if (c.secondName) fs::create_hard_link(p, tmp / "b.asm");
  const host::FileVersion seen = host::versionThrough(p);
  std::string theirs = "the";
  switch (c.rewrite) {
    case Rewrite::Longer:
      theirs = "theirs, longer";
      put(p, theirs);
      break;
    case Rewrite::SameSizeWithinTheSecond: {
      const int64_t second = seen.modified / 1000000000 * 1000000000;
      rewriteWithTime(p, theirs, second + (seen.modified - second + 1) % 1000000000, seen);
      break;
    }
    case Rewrite::SameSizeTimesSetBack: rewriteWithTime(p, theirs, seen.modified, seen); break;
  }
  ASSERT_EQ(host::versionThrough(p).size, c.rewrite == Rewrite::Longer ? 14 : seen.size);
  EXPECT_EQ(host::write_whole_file(p.c_str(), "new", &seen), host::kChangedMeanwhile);
  EXPECT_EQ(slurp(p), theirs);
  const host::FileVersion now = host::versionThrough(p);
  host::FileVersion written;
  EXPECT_EQ(host::write_whole_file(p.c_str(), "new", &now, &written), "");
  EXPECT_EQ(slurp(p), "new");
  EXPECT_TRUE(written.known());
  EXPECT_EQ(written, host::versionThrough(p));
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, VersionToldOf,
    ::testing::Values(RewriteCase{"longer", Rewrite::Longer, false},
                      RewriteCase{"longer_of_two_names", Rewrite::Longer, true},
                      RewriteCase{"same_size_within_the_second", Rewrite::SameSizeWithinTheSecond, false},
                      RewriteCase{"same_size_within_the_second_of_two_names", Rewrite::SameSizeWithinTheSecond, true},
                      RewriteCase{"same_size_times_set_back", Rewrite::SameSizeTimesSetBack, false},
                      RewriteCase{"same_size_times_set_back_of_two_names", Rewrite::SameSizeTimesSetBack, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The version a save reports is the file as the save leaves it: a read-only file of two names
// written by its owner has its own mode again, a replaced file has its name. Told of that version,
// the next save goes through.
TEST(WholeFile, TheVersionWrittenIsTheFileAsTheSaveLeavesIt) {
  TempFolder tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
  const fs::path p = tmp / "a.asm", single = tmp / "c.asm";
  put(p, "old text");
  fs::create_hard_link(p, tmp / "b.asm");
  ASSERT_EQ(::chown(p.c_str(), 1234, 1234), 0);
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  put(single, "old text");
  ASSERT_EQ(::chown(single.c_str(), 1234, 1234), 0);
  for (const fs::path& file : {p, single}) {
    const std::string result = asUser1234([&] {
      host::FileVersion written;
      for (const char* text : {"first", "second", "third"}) {
        const host::FileVersion before = written;
        if (const std::string e = host::write_whole_file(file.c_str(), text, before.known() ? &before : nullptr, &written);
            !e.empty())
          return std::string(text) + ": " + e;
        if (!(written == host::versionThrough(file))) return std::string(text) + ": another version reported";
      }
      return std::string();
    });
    EXPECT_EQ(result, "") << file;
    EXPECT_EQ(slurp(file), "third") << file;
  }
  EXPECT_EQ(identityOf(p).mode, 0444u);
}

// A read-only file of two names that its owner (not root) saves, when the save fails: the folder
// lets no copy of the old text be made beside it, or the new text cannot be written whole. The
// file keeps its text under both names and is read-only again: the write permission lent to its
// owner for the save is taken back.
TEST(WholeFile, AFailedSaveOfAReadOnlyFileOfTwoNamesTakesBackTheLentWriteBit) {
  struct Failure {
    const char* name;
    mode_t folder;
    rlim_t limit;  // of the size of a file written
    const char* error;
  };
  for (const Failure& f : {Failure{"folder_refuses_the_copy", 0555, RLIM_INFINITY, "permission denied"},
                           Failure{"text_too_large", 0777, 16, "file too large"}}) {
    TempFolder tmp;
    const fs::path p = tmp / "a.asm", q = tmp / "b.asm";
    put(p, "old text");
    fs::create_hard_link(p, q);
    ASSERT_EQ(::chown(p.c_str(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(tmp.path().c_str(), f.folder), 0);
    const std::string error = asUser1234([&] {
      std::optional<testing::FileSizeLimit> limit;
      if (f.limit != RLIM_INFINITY) limit.emplace(f.limit);
      return host::write_whole_file(p.c_str(), std::string(4096, 'n'));
    });
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0777), 0);
    EXPECT_EQ(error, f.error) << f.name;
    EXPECT_EQ(identityOf(p).mode, 0444u) << f.name;
    EXPECT_EQ(slurp(p), "old text") << f.name;
    EXPECT_EQ(slurp(q), "old text") << f.name;
    EXPECT_EQ(names(tmp.path()), (std::vector<std::string>{"a.asm", "b.asm"})) << f.name;
  }
}

// A new file has the permission bits the umask leaves of read and write for all: a new output
// file is 0644 under the usual umask 022.
TEST(WholeFile, ANewFileGetsTheBitsTheUmaskLeaves) {
  TempFolder tmp;
  for (const auto& [mask, mode] : std::vector<std::pair<mode_t, mode_t>>{
           {022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}, {0, 0666}}) {
    const mode_t before = ::umask(mask);
    const fs::path p = tmp / ("out" + std::to_string(mask) + ".com");
    const std::string error = host::write_whole_file(p.c_str(), "\xC3");
    ::umask(before);
    EXPECT_EQ(error, "") << "umask " << std::oct << mask;
    EXPECT_EQ(identityOf(p).mode, mode) << "umask " << std::oct << mask;
  }
}

TEST(WholeFile, TemporaryNamesAreShortAndHidden) {
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{7}, ~std::uint64_t{0}}) {
    const std::string name = host::temporary_name(n);
    EXPECT_EQ(name.size(), 18u) << name;
    EXPECT_EQ(name[0], '.') << name;
  }
  EXPECT_NE(host::temporary_name(7), host::temporary_name(8));
}

}  // namespace
}  // namespace zx
