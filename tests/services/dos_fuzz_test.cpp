// Random DOS paths against the mapping and the file services: nothing outside the drive folders
// and the output folder is ever created, opened, renamed or deleted, also through symbolic
// links that point out of a drive, and the step-back folder stays untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <random>

#include "services/dos_drives.h"
#include "services/dos_files.h"
#include "services/dos_fixture.h"

namespace zx::test {
namespace {

// Every entry below `dir` (symbolic links not followed) with its type, size and contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Keys are paths relative to `dir` and values are "mode:size", plus ":contents" for regular
  // files, so two snapshots compare equal only if no entry was added, removed, retyped, resized or
  // rewritten.
  std::map<std::string, std::string> out;
  std::error_code ec;
  // Errors go into `ec` and end the walk quietly, so a folder that has vanished gives an empty map
  // rather than an exception.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st;
    // lstat describes a symbolic link itself, not its target, and an entry that disappears after
    // being listed is skipped.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    std::string value = std::to_string(st.st_mode) + ":" + std::to_string(st.st_size);
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      value += ":" + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    out[fs::relative(it->path(), dir).string()] = value;
  }
  return out;
}

class DosFuzzTest : public DosTest {
 protected:
  void SetUp() override {
    // The base SetUp creates vdrive/C and output, which must exist before the links below are
    // placed in them.
    DosTest::SetUp();
    // Files that no DOS path may reach: beside the drives, in the step-back folder, outside.
    write("INT_VECT", "vectors");
    write("vdrive/tmp/deleted_bkp_1.dat", "backup");
    write("vdrive/TMPX/F.TXT", "not a drive");
    write("outside/SECRET.TXT", "secret");
    fs::create_directories(path("outside/DIR"));
    // Symbolic links out of the drives, and one inside.
    fs::create_directory_symlink(path("outside"), path("vdrive/C/OUT"));
    fs::create_directory_symlink(path("vdrive/tmp"), path("vdrive/C/TMP"));
    // output/VD leads back into vdrive, so tmp and TMPX can be reached through the output folder
    // too.
    fs::create_directory_symlink(path("vdrive"), path("output/VD"));
    fs::create_symlink(path("outside/SECRET.TXT"), path("output/SECRET.TXT"));
    fs::create_directories(path("vdrive/C/REAL"));
    // LINK points inside drive C, so following it stays within the drive.
    fs::create_directory_symlink(path("vdrive/C/REAL"), path("vdrive/C/LINK"));
    write("output/A.TXT", "a");
    write("vdrive/D/B.TXT", "b");
  }

  // Joins 1 to 12 pieces; each is, one time in ten, a run of 1 to 300 dots or backslashes (even
  // odds), otherwise a listed part followed six times in ten by a backslash, e.g. "C:" "\" "OUT"
  // "\" "SECRET.TXT".
  std::string randomPath(std::mt19937& rng) {
    static const char* parts[] = {"..", ".", "\\", "/", ":", "C:", "D:", "c:", "Z:", "1:", "TMP", "tmp",
                                  "OUT", "VD", "LINK", "SECRET.TXT", "A.TXT", "B.TXT", "MYBUILD", "mybuild",
                                  "X", "NEW.DAT", "DIR", "vdrive", "outside", "*", "?", " ", "\x01", "::"};
    std::uniform_int_distribution<int> count(1, 12), pick(0, std::size(parts) - 1), run(1, 300), coin(0, 9);
    std::string p;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      if (coin(rng) == 0) {
        p += std::string(run(rng), coin(rng) < 5 ? '.' : '\\');  // long runs
        continue;
      }
      p += parts[pick(rng)];
      if (coin(rng) < 6) p += '\\';
    }
    return p;
  }
};

TEST_F(DosFuzzTest, NothingOutsideTheDrivesIsTouched) {
  const fs::path outputRoot = fs::weakly_canonical(folder->output_dir());
  // Resolves links in the existing part of the path, then accepts anything below the output
  // folder, or below vdrive only when the first component is one letter; e.g.
  // vdrive/C/OUT/SECRET.TXT resolves to outside/SECRET.TXT, whose path relative to vdrive starts
  // with "..", so it is refused.
  const auto isInside = [&](const fs::path& host) {
    const fs::path c = fs::weakly_canonical(host);
    for (const fs::path& r : {outputRoot, fs::weakly_canonical(path("vdrive"))}) {
      const fs::path rel = c.lexically_relative(r);
      if (!rel.empty() && *rel.begin() != "..") {
        if (r == outputRoot) return true;
        const std::string first = rel.begin()->string();
        return first.size() == 1 && std::isalpha(static_cast<unsigned char>(first[0]));
      }
    }
    return false;
  };
  const auto outsideBefore = snapshot(path("outside"));
  const auto tmpBefore = snapshot(path("vdrive/tmp"));
  const auto tmpxBefore = snapshot(path("vdrive/TMPX"));

  // A fixed seed replays the same paths, so a failure can be reproduced.
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int> op(0, 9), drive(0, 27);
  for (int i = 0; i < 3000; ++i) {
    const std::string p = randomPath(rng), q = randomPath(rng);
    if (op(rng) == 0) s->dos.byteCURRENT_DRIVE = static_cast<uint8_t>(drive(rng));
    // The mapping is checked for every path by itself, before any operation uses it.
    const MappedPath mp = map_dos_path(*s, p);
    if (mp.ok) {
      ASSERT_TRUE(isInside(mp.host)) << p << " -> " << mp.host;
    }
    switch (op(rng)) {
      case 0: {
        const int h = CREATE_VIRTUAL_FILE(*s, p, 0);
        // A positive handle means the file opened; writing a byte makes the host file actually
        // change.
        if (h > 0) WRITE_VIRTUAL_FILE(*s, h, 'w');
        break;
      }
      case 1: {
        const int h = OPEN_VIRTUAL_FILE(*s, p, 2);
        if (h > 0) WRITE_VIRTUAL_FILE(*s, h, 'o');
        break;
      }
      case 2: DELETE_VIRTUAL_FILE(*s, p); break;
      case 3: RENAME_VIRTUAL_FILE(*s, p, q); break;
      case 4: CREATE_VIRTUAL_SUBDIRECTORY(*s, p); break;
      case 5: REMOVE_VIRTUAL_SUBDIRECTORY(*s, p); break;
      case 6: CHANGE_VIRTUAL_SUBDIRECTORY(*s, p); break;
      case 7: set_VFILE_attributes(*s, p, 1); break;
      // With case 3 each random path is tried both as rename source and as target.
      case 8: RENAME_VIRTUAL_FILE(*s, q, p); break;
      default: s->dos.CLOSE_ALL_VIRTUAL_FILES(); break;
    }
    // After every operation, each open handle's host file must still lie inside.
    for (int n = 1; n <= DosState::MAX_FILES; ++n) {
      const std::string open = get_FILENAME_from_FILENUM(s->dos, n);
      if (!open.empty()) {
        ASSERT_TRUE(isInside(open)) << open;
      }
    }
  }
  s->dos.CLOSE_ALL_VIRTUAL_FILES();
  for (const auto& report : serviceHooks.reports) {
    // Reports read "kind first|second|number|mode", so the first name lies between the first space
    // and the first bar.
    const std::string names = report.substr(report.find(' ') + 1);
    const std::string first = names.substr(0, names.find('|'));
    if (!first.empty()) {
      EXPECT_TRUE(isInside(first)) << report;
    }
  }

  EXPECT_EQ(snapshot(path("outside")), outsideBefore);
  EXPECT_EQ(snapshot(path("vdrive/tmp")), tmpBefore);
  EXPECT_EQ(snapshot(path("vdrive/TMPX")), tmpxBefore);
  EXPECT_EQ(read("INT_VECT"), "vectors");
  // The roots and the links out of them are still there.
  for (const char* p : {"vdrive/C", "output", "vdrive/C/OUT", "vdrive/C/TMP", "output/VD", "output/SECRET.TXT"})
    EXPECT_TRUE(exists(p)) << p;
  // Only drive folders (one letter), TMPX and tmp lie in vdrive.
  for (const auto& e : fs::directory_iterator(path("vdrive"))) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.size() == 1 || name == "tmp" || name == "TMPX") << name;
  }
}

}  // namespace
}  // namespace zx::test
