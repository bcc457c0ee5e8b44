// Virtual drives: the DOS path mapping, texts in emulated memory, and the drive and folder
// functions of INT 21h run through the processor.
#include <gtest/gtest.h>

#include <random>

#include "services/dos_drives.h"
#include "services/dos_fixture.h"

namespace zx::test {
namespace {

// ---- the mapping ---------------------------------------------------------------------------------

struct MapCase {
  // The name also becomes the test's name through the generator at the instantiation below, so it
  // may hold only letters, digits and underscores, and it must be unique within the table.
  const char* name;
  // Values from 26 up are still written as the current drive, but the guard below gives them no
  // folder; the cases with 30 use this to check a current drive past Z.
  int drive;            // current drive (0 = A)
  const char* folder;   // its current folder
  const char* dosPath;
  // Both mapping calls are checked against this: nullptr requires map_dos_path to refuse and
  // make_virtual_drive_path to give an empty string; otherwise the host path is the canonical form
  // of root joined with this text.
  const char* expected;  // below the program folder; nullptr: no host path
};

// DosTest supplies the services `s`, the program folder `root` and the `path` helper; the
// parameter interface feeds each MapCase into the same test body.
class MapTest : public DosTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MapTest, MapsInsideTheDriveFolders) {
  const MapCase& c = GetParam();
  // The current drive is set directly in the DOS state rather than through INT 21h, so only the
  // mapping is under test.
  s->dos.byteCURRENT_DRIVE = static_cast<uint8_t>(c.drive);
  // sDRIVE_DIR is indexed by drive number plus one, so drive C (2) keeps its folder at index 3, as
  // in the fixtures below. The guard sets a folder only for A to Z.
  if (c.drive < 26) s->dos.sDRIVE_DIR[c.drive + 1] = c.folder;
  const MappedPath mp = map_dos_path(*s, c.dosPath);
  if (c.expected == nullptr) {
    // On a refusal the host text is streamed anyway, so that a wrongly accepted path shows where
    // it would have led.
    EXPECT_FALSE(mp.ok) << mp.host;
    // A refused path must also give an empty string from the second entry point, so the two
    // functions agree on what they refuse.
    EXPECT_EQ(make_virtual_drive_path(*s, c.dosPath), "");
    return;
  }
  ASSERT_TRUE(mp.ok);
  // The expected path is made canonical too, so a temporary folder that is reached through a link
  // still compares equal.
  EXPECT_EQ(mp.host, fs::weakly_canonical(root / c.expected));
}

// Reading the table: C:\MYBUILD maps to output and every other drive letter to vdrive/<letter>. A
// ".." never climbs above MYBUILD or above a drive root, so C:\MYBUILD\..\X stays output/X and
// D:\..\..\F stays vdrive/D/F. Wildcards, blanks, a colon anywhere but after a single letter, and
// "..." are refused. A leading slash or backslash is taken relative to the current folder.
const MapCase kMapCases[] = {
    {"root_of_current_drive", 2, "MYBUILD\\", "\\", "vdrive/C"},
    {"plain_name_in_MYBUILD", 2, "MYBUILD\\", "X.TXT", "output/X.TXT"},
    {"leading_backslash_is_relative", 2, "MYBUILD\\", "\\X.TXT", "output/X.TXT"},
    {"MYBUILD_without_backslash", 2, "MYBUILD\\", "C:\\MYBUILD", "output"},
    {"lower_case_MYBUILD", 2, "MYBUILD\\", "c:\\mybuild\\a.com", "output/A.COM"},
    {"dotdot_inside_MYBUILD", 2, "MYBUILD\\", "C:\\MYBUILD\\SUB\\..\\X", "output/X"},
    {"dotdot_above_MYBUILD", 2, "MYBUILD\\", "C:\\MYBUILD\\..\\X", "output/X"},
    {"relative_dotdot_stays_in_MYBUILD", 2, "MYBUILD\\", "..\\..\\X", "output/X"},
    {"MYBUILD_subfolder", 2, "MYBUILD\\SUB", "F", "output/SUB/F"},
    {"dot_parts", 2, "MYBUILD\\", ".\\A\\.\\B", "output/A/B"},
    {"dotdot_at_drive_root", 3, "", "..\\X", "vdrive/D/X"},
    {"dotdot_in_folder", 3, "A\\B\\", "..\\X", "vdrive/D/A/X"},
    {"dotdot_with_drive", 2, "MYBUILD\\", "D:\\A\\..\\B\\F", "vdrive/D/B/F"},
    {"dotdots_above_root", 2, "MYBUILD\\", "D:\\..\\..\\F", "vdrive/D/F"},
    {"drive_without_backslash", 2, "MYBUILD\\", "c:x.dat", "vdrive/C/X.DAT"},
    {"forward_slashes", 2, "MYBUILD\\", "d:/data/in.txt", "vdrive/D/DATA/IN.TXT"},
    {"drive_U_relative", 20, "", "F.TXT", "vdrive/U/F.TXT"},
    {"drive_U_absolute", 2, "MYBUILD\\", "U:\\F.TXT", "vdrive/U/F.TXT"},
    {"blanks_trimmed", 2, "MYBUILD\\", "  D:\\F  ", "vdrive/D/F"},
    {"tmp_name_is_a_plain_folder", 2, "MYBUILD\\", "C:\\..\\TMP\\X", "vdrive/C/TMP/X"},
    {"digit_before_colon", 2, "MYBUILD\\", "1:\\X", nullptr},
    {"two_letters_before_colon", 2, "MYBUILD\\", "TMP:\\X", nullptr},
    {"colon_inside", 2, "MYBUILD\\", "C:\\A:B", nullptr},
    {"colon_without_drive", 2, "MYBUILD\\", "A\\B:C", nullptr},
    {"wildcard", 2, "MYBUILD\\", "C:\\A*.TXT", nullptr},
    {"three_dots", 2, "MYBUILD\\", "C:\\A\\...\\B", nullptr},
    {"trailing_dot_is_no_extension", 3, "", "D:\\TDOT.", "vdrive/D/TDOT"},
    {"trailing_dot_of_a_folder", 3, "", "D:\\SUB.\\F.", "vdrive/D/SUB/F"},
    {"trailing_dot_of_MYBUILD", 2, "", "C:\\MYBUILD.\\..\\X", "output/X"},
    {"trailing_dot_after_an_extension_stays", 3, "", "D:\\A.B.", "vdrive/D/A.B."},
    {"single_letter_with_a_dot", 3, "", "D:\\A.", "vdrive/D/A"},
    {"blank_inside_name", 2, "MYBUILD\\", "C:\\A B", nullptr},
    {"host_path", 2, "MYBUILD\\", "/etc/passwd", "output/ETC/PASSWD"},
    {"drive_above_Z_relative", 30, "", "X", nullptr},
    {"drive_above_Z_with_drive", 30, "", "C:\\X", "vdrive/C/X"},
};

// The generator returns the case's own name, so a failure names the row of the table.
INSTANTIATE_TEST_SUITE_P(Paths, MapTest, ::testing::ValuesIn(kMapCases),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

// Names that exist on the host are found in any case and keep their host spelling; a name that
// does not exist yet (NEW.DAT) is given in upper case below the existing mixed-case folder Sub.
TEST_F(DosTest, LookupsIgnoreCaseAndNewNamesAreUpperCase) {
  write("output/myfile.txt", "x");
  write("output/Sub/Inner.Dat", "y");
  EXPECT_EQ(map_dos_path(*s, "MYFILE.TXT").host, fs::weakly_canonical(path("output/myfile.txt")));
  EXPECT_EQ(map_dos_path(*s, "sub\\INNER.DAT").host, fs::weakly_canonical(path("output/Sub/Inner.Dat")));
  EXPECT_EQ(map_dos_path(*s, "sub\\new.dat").host, fs::weakly_canonical(path("output/Sub/NEW.DAT")));
}

// A link is followed only while its target stays inside the same drive folder. Links to a folder
// outside, to the backup place, up past the drive, or from MYBUILD into drive D are refused, even
// when the DOS name differs in case (C:\outside).
TEST_F(DosTest, SymbolicLinksAreFollowedOnlyInsideTheirDrive) {
  fs::create_directories(path("vdrive/C/REAL"));
  fs::create_directories(path("vdrive/tmp"));
  fs::create_directories(path("secret"));
  fs::create_directory_symlink(path("vdrive/C/REAL"), path("vdrive/C/INSIDE"));
  fs::create_directory_symlink(path("secret"), path("vdrive/C/OUTSIDE"));
  fs::create_directory_symlink(path("vdrive/tmp"), path("vdrive/C/BACKUPS"));
  // A relative target is resolved from the link's own folder vdrive/C, so UP points at vdrive,
  // which is above drive C. Through it, C:\UP\tmp\F would reach the backup place.
  fs::create_directory_symlink("..", path("vdrive/C/UP"));
  fs::create_directory_symlink(path("vdrive/D"), path("output/OTHER"));
  EXPECT_EQ(map_dos_path(*s, "C:\\INSIDE\\F").host, fs::weakly_canonical(path("vdrive/C/REAL/F")));
  for (const char* p : {"C:\\OUTSIDE\\F", "C:\\BACKUPS\\F", "C:\\UP\\tmp\\F", "C:\\UP", "OTHER\\F", "C:\\outside"})
    EXPECT_FALSE(map_dos_path(*s, p).ok) << p;
}

// is_inside_virtual_drives accepts drive folders that need not exist (Q) and the output folder. It
// refuses the backup place under vdrive/tmp, a path whose ".." leaves the program folder, and a
// file lying directly in the program folder.
TEST_F(DosTest, InsideTheDrivesExcludesTheBackupFolder) {
  EXPECT_TRUE(is_inside_virtual_drives(*s, path("vdrive/C/X")));
  EXPECT_TRUE(is_inside_virtual_drives(*s, path("vdrive/Q/X")));
  EXPECT_TRUE(is_inside_virtual_drives(*s, path("output/X")));
  EXPECT_FALSE(is_inside_virtual_drives(*s, path("vdrive/tmp/deleted_bkp_1.dat")));
  EXPECT_FALSE(is_inside_virtual_drives(*s, path("vdrive/C/../../zentrix.io")));
  EXPECT_FALSE(is_inside_virtual_drives(*s, path("INT_VECT")));
}

// Drive X is a link to the program folder and drive T one to the backup place itself: no DOS path
// reaches the backup place or anything in it (a link inside it to a drive included), while the
// rest of the program folder stays drive X's; so too where the program folder itself is reached
// through a link.
TEST_F(DosTest, NoDrivePathReachesTheBackupPlace) {
  fs::create_directories(path("vdrive/tmp/run_1"));
  fs::create_directories(path("vdrive/C"));
  // Relative to vdrive, ".." is the program folder itself, so drive X shows the whole program
  // folder, including vdrive/tmp.
  fs::create_directory_symlink("..", path("vdrive/X"));
  fs::create_directory_symlink("tmp", path("vdrive/T"));
  // This link inside the backup place leads back to drive C: reaching C through it must still be
  // refused, because the path passes the backup place.
  fs::create_directory_symlink("../C", path("vdrive/tmp/L"));
  // "via" is a link to the program folder itself; the second Services below is built on it, so
  // every case is also checked when the program folder is reached through a link.
  fs::create_directory_symlink(".", path("via"));
  const ProgramFolder throughALink(root / "via");
  Services overALink(m, d, throughALink);
  // TMQ is accepted while TMP is refused in any case and at any depth, including
  // VDRIVE\X\VDRIVE\TMP through drive X's loop. Only the backup folder's own name is shut out, not
  // names that merely look like it.
  const struct {
    const char* dosPath;
    const char* host;  // below the program folder; nullptr: refused
  } cases[] = {
      {"X:\\VDRIVE\\C\\A.TXT", "vdrive/C/A.TXT"},
      {"X:\\VDRIVE", "vdrive"},
      {"X:\\INT_VECT", "INT_VECT"},
      {"X:\\VDRIVE\\TMQ", "vdrive/TMQ"},
      {"X:\\VDRIVE\\TMP", nullptr},
      {"X:\\vdrive\\tmp\\run_1", nullptr},
      {"X:\\VDRIVE\\TMP\\RUN_1\\DELETED_BKP_1.DAT", nullptr},
      {"X:\\VDRIVE\\TMP\\NEW.TXT", nullptr},
      {"X:\\VDRIVE\\X\\VDRIVE\\TMP", nullptr},
      {"T:\\", nullptr},
      {"T:\\NEW.TXT", nullptr},
      {"T:\\RUN_1", nullptr},
      {"X:\\VDRIVE\\TMP\\L\\A.TXT", nullptr},
      {"T:\\L\\A.TXT", nullptr},
  };
  // Both layouts must give the same canonical host path, root joined with the case's text, so the
  // link in the folder's own path must not change the result.
  for (Services* services : {s.get(), &overALink}) {
    for (const auto& c : cases) {
      const MappedPath mp = map_dos_path(*services, c.dosPath);
      const std::string layout = services == &overALink ? " (through a link)" : "";
      if (c.host == nullptr) {
        EXPECT_FALSE(mp.ok) << c.dosPath << layout << " -> " << mp.host;
      } else {
        EXPECT_TRUE(mp.ok) << c.dosPath << layout;
        EXPECT_EQ(mp.host, fs::weakly_canonical(root / c.host)) << c.dosPath << layout;
      }
    }
  }
  // Reached through drive X's link, the backup place is still outside the drives, while drive C
  // seen the same way is inside.
  EXPECT_FALSE(is_inside_virtual_drives(*s, path("vdrive/X/vdrive/tmp/run_1")));
  EXPECT_TRUE(is_inside_virtual_drives(*s, path("vdrive/X/vdrive/C")));
  // holds_backup_place is true for vdrive, which contains tmp, and false for a drive folder below
  // it.
  EXPECT_TRUE(holds_backup_place(s->folder, path("vdrive")));
  EXPECT_FALSE(holds_backup_place(s->folder, path("vdrive/C")));
}

// ---- deep folders ------------------------------------------------------------------------------------

// A folder call resolves the drive folder, the backup place and each link once, not every part
// that it passes again for each part: it costs about the same at any depth.
TEST_F(DosTest, AFolderCallCostsAboutTheSameAtAnyDepth) {
  // The host work of one make-and-enter of a folder (AH=39h, then AH=3Bh) in the current folder
  // of drive D, `depth` folders deep: the path parts resolved.
  const auto partsResolvedAtDepth = [&](int depth) {
    fs::path deep = path("vdrive/D");
    std::string dos;
    for (int i = 0; i < depth; ++i) {
      deep /= "F";
      // Each level adds "F\" to the DOS folder, so a depth of 2 gives "F\F\", with the trailing
      // backslash the current folders use.
      dos += "F\\";
    }
    fs::create_directories(deep);
    s->dos.byteCURRENT_DRIVE = 3;
    // Index 4 holds drive D's folder (drive number 3 plus one), so NEXT is made below the deep
    // folder.
    s->dos.sDRIVE_DIR[4] = dos;
    // path_parts_resolved is a running counter, so only the difference over the two calls is taken
    // as their cost.
    const uint64_t before = path_parts_resolved();
    // AH=39h makes NEXT and AH=3Bh enters it; both read the same ASCIIZ name at DS:n.
    run("mov ah, 39h\nmov dx, n\nint 21h\nmov ah, 3Bh\nmov dx, n\nint 21h\nhlt\nn db 'NEXT', 0");
    const uint64_t parts = path_parts_resolved() - before;
    EXPECT_FALSE(cf()) << depth;
    EXPECT_TRUE(fs::is_directory(deep / "NEXT")) << depth;
    // Entering appends the name with no trailing backslash: at depth 2 the folder becomes
    // "F\F\NEXT".
    EXPECT_EQ(s->dos.sDRIVE_DIR[4], dos + "NEXT") << depth;
    return parts;
  };
  const uint64_t shallow = partsResolvedAtDepth(2);
  // Drive D is removed so that the second run builds its 250 levels from nothing.
  fs::remove_all(path("vdrive/D"));
  const uint64_t deep = partsResolvedAtDepth(250);
  EXPECT_GT(shallow, 0u) << "the count reaches the resolution";
  // The slack is two parts per level at depth 250. A walk that resolved every part again for each
  // part would grow with the square of the depth and overrun this bound.
  EXPECT_LE(deep, shallow + 2 * 250) << "shallow: " << shallow;
}

// The walk that resolves once answers as the plain one, which resolves every part again for
// each part, over random layouts: nested folders, links inside and outside the drive, to the
// backup place, to other drives, dangling, and names in any case.
TEST_F(DosTest, TheWalkThatResolvesOnceMapsAsThePlainOne) {
  // A fixed seed gives the same layout and the same 400 paths on every run, so a failing path can
  // be reproduced from its message.
  std::mt19937 rng(74);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  fs::create_directories(path("vdrive/tmp/run_1"));
  fs::create_directories(path("secret"));
  const char* names[] = {"A", "b", "Cc", "D.TXT", "E"};
  // The list grows as folders are made, so later picks can create entries nested inside earlier
  // ones and link to them.
  std::vector<fs::path> folders = {path("vdrive/C"), path("vdrive/D"), path("output")};
  for (const fs::path& f : folders) fs::create_directories(f);
  for (int i = 0; i < 60; ++i) {
    const fs::path in = folders[pick(static_cast<int>(folders.size()))] / names[pick(5)];
    std::error_code ec;
    // symlink_status is used so that a dangling link also counts as taken and is never replaced.
    if (fs::exists(fs::symlink_status(in))) continue;
    switch (pick(6)) {
      case 0: case 1: case 2:
        fs::create_directory(in, ec);
        folders.push_back(in);
        break;
      // write takes a path below the program folder, hence the relative form.
      case 3: write(fs::relative(in, root).string(), "file"); break;
      // The target is any folder made so far; it may be in another drive, inside the same drive,
      // or the link's own parent.
      case 4: fs::create_directory_symlink(folders[pick(static_cast<int>(folders.size()))], in, ec); break;
      default: {
        // The targets lie outside the drives, at the backup place or inside it, climb one or two
        // levels relative to the link's folder, dangle, or name a sibling A relative to the link.
        const fs::path targets[] = {path("secret"), path("vdrive/tmp"), path("vdrive/tmp/run_1"), "..", "../..",
                                    path("nowhere"), "A"};
        fs::create_directory_symlink(targets[pick(7)], in, ec);
      }
    }
  }
  for (int i = 0; i < 400; ++i) {
    // C appears twice in "CDC", so two of three paths are on drive C, where the MYBUILD mapping
    // applies.
    std::string dos = std::string(1, "CDC"[pick(3)]) + ":";
    if (pick(4) == 0) dos += "\\MYBUILD";
    // n runs from pick(6) down to 0, giving one to six parts per path.
    for (int n = pick(6); n >= 0; --n) {
      const int k = pick(8);
      // k from 0 to 4 picks a made name, 5 and 6 give ".." and ".", and 7 gives NEW, a name that
      // never exists.
      dos += "\\" + std::string(k == 5 ? ".." : k == 6 ? "." : k == 7 ? "NEW" : names[k]);
    }
    s->dos.byteCURRENT_DRIVE = static_cast<uint8_t>(pick(4));
    // The walk mode is switched for each path, so both mappings see the same layout and the same
    // state.
    set_drive_walk_resolves_once(false);
    const MappedPath plain = map_dos_path(*s, dos);
    set_drive_walk_resolves_once(true);
    const MappedPath once = map_dos_path(*s, dos);
    // ok is asserted, so the remaining fields are compared only when both walks agree on accepting
    // the path.
    ASSERT_EQ(once.ok, plain.ok) << dos;
    EXPECT_EQ(once.host, plain.host) << dos;
    EXPECT_EQ(once.root, plain.root) << dos;
    EXPECT_EQ(once.isRoot, plain.isRoot) << dos;
    EXPECT_EQ(once.drive, plain.drive) << dos;
    EXPECT_EQ(once.inOutput, plain.inOutput) << dos;
    EXPECT_EQ(once.dosFolder, plain.dosFolder) << dos;
  }
}

// ---- texts in emulated memory --------------------------------------------------------------------------

TEST_F(DosTest, ReadASCIIZTakes2000CharactersAndNoMore) {
  // Segment 2000h at offset 0 is linear 20000h (segment times 16 plus offset).
  for (int i = 0; i < 2000; ++i) m.MEMORY[0x20000 + i] = 'A';
  m.MEMORY[0x20000 + 2000] = 0;
  EXPECT_EQ(read_ASCIIZ(*s, 0x2000, 0).size(), 2000u);
  EXPECT_TRUE(messages.entries.empty());

  // Moving the zero one byte further gives 2001 characters. The text is refused as an empty
  // string, with one message, the error flag set and one stop of the machine.
  m.MEMORY[0x20000 + 2000] = 'A';
  m.MEMORY[0x20000 + 2001] = 0;
  EXPECT_EQ(read_ASCIIZ(*s, 0x2000, 0), "");
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], "2000:0 - string has no 0 in the end!");
  EXPECT_TRUE(m.bERROR_REPORTED);
  EXPECT_EQ(machineHooks->stops, 1);
}

TEST_F(DosTest, ReadASCIIZStopsAtTheEndOfMemory) {
  for (int32_t a = LAST_BYTE_ADDRESS - 10; a <= LAST_BYTE_ADDRESS; ++a) m.MEMORY[a] = 'B';
  // Linear = FFFFh × 16 + offset = FFFF0h + (LAST − 10 − FFFF0h) = LAST − 10, so the reading
  // starts 11 'B' bytes before the end of memory and finds no zero before it.
  EXPECT_EQ(read_ASCIIZ(*s, static_cast<int16_t>(0xFFFF), static_cast<int16_t>(LAST_BYTE_ADDRESS - 10 - 0xFFFF0)), "");
  EXPECT_TRUE(m.bERROR_REPORTED);
}

// ---- INT 21h drive and folder functions through the processor ---------------------------------------------

TEST_F(DosTest, SetAndGetTheCurrentDrive) {
  // AH=0Eh selects drive D (DL=3) and returns a count in AL, kept in BL; AH=19h then reads the
  // current drive back into AL.
  run(R"(
    mov ah, 0Eh
    mov dl, 3
    int 21h
    mov bl, al
    mov ah, 19h
    int 21h
    hlt)");
  EXPECT_EQ(m.BL, 25);  // AL = 19h whatever drive was chosen
  EXPECT_EQ(m.AL, 3);
  EXPECT_EQ(s->dos.byteCURRENT_DRIVE, 3);
}

TEST_F(DosTest, MakeFolderThenMakeItAgain) {
  // The flags and AX of the first make are kept in SI and DI before the second make of the same
  // folder overwrites them.
  run(R"(
    mov ah, 39h
    mov dx, name
    int 21h
    pushf
    pop si
    mov di, ax
    mov ah, 39h
    mov dx, name
    int 21h
    hlt
    name db 'D:\GAMES', 0)");
  EXPECT_TRUE(fs::is_directory(path("vdrive/D/GAMES")));  // the drive folder is made on demand
  // Bit 0 of the saved flags is CF: the first make succeeded.
  EXPECT_EQ(m.SI & 1, 0);
  EXPECT_EQ(m.DI, 0);
  EXPECT_TRUE(cf());
  // The second make fails with CF set and AX=3. Its message does not stop the run.
  EXPECT_EQ(ax(), 3);
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], "directory already exists:\r\n" + fs::weakly_canonical(path("vdrive/D/GAMES")).string());
  EXPECT_EQ(machineHooks->stops, 0);  // the run goes on
  ASSERT_EQ(serviceHooks.reports.size(), 2u);
  // The first report carries the canonical path of the folder made; the failed make adds a second
  // report with an empty path.
  EXPECT_EQ(serviceHooks.reports[0], "6 " + fs::weakly_canonical(path("vdrive/D/GAMES")).string() + "||-1|0");
  EXPECT_EQ(serviceHooks.reports[1], "0 ||-1|0");
}

struct FolderCase {
  const char* name;
  // The text is pasted after "mov ah, " in the program, so it must be assembler syntax.
  const char* function;  // "39h", "3Ah", "3Bh"
  const char* dosPath;
  bool ok;
};

class FolderTest : public DosTest, public ::testing::WithParamInterface<FolderCase> {
 protected:
  // Each case starts with an empty folder, a folder holding a subfolder, and a plain file, all in
  // output (C:\MYBUILD).
  void SetUp() override {
    DosTest::SetUp();
    fs::create_directories(path("output/EMPTY"));
    fs::create_directories(path("output/FULL/IN"));
    write("output/FILE.TXT", "x");
  }
};

TEST_P(FolderTest, SetsCarryAndErrorCode) {
  const FolderCase& c = GetParam();
  // The DOS path goes inside single quotes in a db line, so it must not contain a quote.
  run(std::string("mov ah, ") + c.function + "\nmov dx, name\nint 21h\nhlt\nname db '" + c.dosPath + "', 0");
  EXPECT_EQ(cf(), !c.ok);
  // Every failure in this table answers AX=3, and every success answers AX=0.
  EXPECT_EQ(ax(), c.ok ? 0 : 3);
}

// Neither the MYBUILD folder nor a drive root can be removed; removing a non-empty folder, a file
// or a missing name fails; entering a file or an empty path fails.
const FolderCase kFolderCases[] = {
    {"mkdir_new", "39h", "NEW", true},
    {"mkdir_missing_parent", "39h", "NO\\NEW", false},
    {"mkdir_invalid_name", "39h", "A?B", false},
    {"rmdir_empty", "3Ah", "EMPTY", true},
    {"rmdir_not_empty", "3Ah", "FULL", false},
    {"rmdir_file", "3Ah", "FILE.TXT", false},
    {"rmdir_missing", "3Ah", "NONE", false},
    {"rmdir_output_root", "3Ah", "C:\\MYBUILD", false},
    {"rmdir_drive_root", "3Ah", "C:\\", false},
    {"chdir_folder", "3Bh", "FULL\\IN", true},
    {"chdir_file", "3Bh", "FILE.TXT", false},
    {"chdir_missing", "3Bh", "NONE", false},
    {"chdir_empty_path", "3Bh", "", false},
};

INSTANTIATE_TEST_SUITE_P(Functions, FolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& i) { return std::string(i.param.name); });

// AH=3Ah and the current folders: a folder that is the current folder of a drive (the path's
// own drive or another one) stays, with CF = 1 and AX = 10h, however the path names it; any
// other empty folder goes.
struct CurrentFolderCase {
  const char* name;
  const char* dosPath;
  const char* host;  // the folder it names, below the program folder
  bool refused;
};

// gtest uses this to print a parameter, so a failing case shows its name instead of the struct's
// raw bytes.
void PrintTo(const CurrentFolderCase& c, std::ostream* os) { *os << c.name; }

class RemoveCurrentFolder : public DosTest, public ::testing::WithParamInterface<CurrentFolderCase> {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    for (const char* f : {"output/HERE", "output/OTHER", "vdrive/D/THERE", "vdrive/Z/SUB"})
      fs::create_directories(path(f));
    // Index 3 holds drive C's folder, so the current folder of the current drive is output/HERE.
    s->dos.sDRIVE_DIR[3] = "MYBUILD\\HERE";  // drive C, the current drive
    s->dos.sDRIVE_DIR[4] = "THERE";           // drive D
    // Index 26 is drive Z, so the check covers the last entry of the table as well.
    s->dos.sDRIVE_DIR[26] = "SUB";            // drive Z, the last one
  }
};

TEST_P(RemoveCurrentFolder, IsRefusedWithError10h) {
  const CurrentFolderCase& c = GetParam();
  const fs::path host = path(c.host);
  run(std::string("mov ah, 3Ah\nmov dx, name\nint 21h\nhlt\nname db '") + c.dosPath + "', 0");
  EXPECT_EQ(cf(), c.refused);
  EXPECT_EQ(ax(), c.refused ? 0x10 : 0);
  // The folder remains exactly when it was refused.
  EXPECT_EQ(fs::exists(host), c.refused);
  // A refused or accepted removal leaves drive C's current folder as it was.
  EXPECT_EQ(s->dos.sDRIVE_DIR[3], "MYBUILD\\HERE");
  // The refusal answers with AX=10h only, and adds no message.
  EXPECT_TRUE(messages.texts().empty());
}

// "." and "..\HERE" name output/HERE from the current folder, and the lower-case path with
// "other\.." reaches it too; only OTHER, which is no drive's current folder, is removed.
const CurrentFolderCase kCurrentFolderCases[] = {
    {"dot", ".", "output/HERE", true},
    {"own_path", "C:\\MYBUILD\\HERE", "output/HERE", true},
    {"own_path_other_case_through_dots", "c:\\mybuild\\other\\..\\here", "output/HERE", true},
    {"from_the_parent", "..\\HERE", "output/HERE", true},
    {"current_folder_of_another_drive", "D:\\THERE", "vdrive/D/THERE", true},
    {"current_folder_of_the_last_drive_Z", "Z:\\SUB", "vdrive/Z/SUB", true},
    {"another_folder_beside_it", "C:\\MYBUILD\\OTHER", "output/OTHER", false},
};

INSTANTIATE_TEST_SUITE_P(Folders, RemoveCurrentFolder, ::testing::ValuesIn(kCurrentFolderCases),
                         [](const ::testing::TestParamInfo<CurrentFolderCase>& i) { return std::string(i.param.name); });

// The lower-case name finds EMPTY; its removal is reported with the canonical path, and the output
// folder above it stays.
TEST_F(DosTest, RemovedFolderIsReportedAfterwards) {
  fs::create_directories(path("output/EMPTY"));
  run("mov ah, 3Ah\nmov dx, name\nint 21h\nhlt\nname db 'empty', 0");
  EXPECT_FALSE(exists("output/EMPTY"));
  ASSERT_EQ(serviceHooks.reports.size(), 1u);
  EXPECT_EQ(serviceHooks.reports[0], "2 " + fs::weakly_canonical(path("output/EMPTY")).string() + "||-1|0");
  EXPECT_TRUE(exists("output"));
}

TEST_F(DosTest, ChangeFolderAndReadItBack) {
  fs::create_directories(path("output/SUB"));
  write("output/SUB/F", "in sub");
  run(R"(
    mov ah, 47h          ; after a reset: MYBUILD\
    mov dl, 0
    mov si, before
    int 21h
    mov ah, 3Bh
    mov dx, subname
    int 21h
    mov ah, 47h
    mov dl, 3            ; drive C by number
    mov si, after
    int 21h
    mov ah, 3Dh          ; F is now found in output/SUB
    mov al, 0
    mov dx, f
    int 21h
    mov bx, ax
    mov ah, 3Fh
    mov cx, 6
    mov dx, data
    int 21h
    hlt
    subname db 'sub', 0
    f db 'F', 0
    before times 70 db 0FFh
    after times 70 db 0FFh
    data times 8 db 0)");
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 6);
  // 7100h is 0700h:0100h, where the program and its buffers lie; the fill of 0FFh marks bytes that
  // AH=47h did not write.
  const int32_t base = 0x7100;
  const std::string listing = memText(base, 0x200);
  // Right after a reset, the current folder of C reads "MYBUILD\" with its zero directly after the
  // 8 characters.
  const size_t before = listing.find("MYBUILD\\");
  ASSERT_NE(before, std::string::npos);
  EXPECT_EQ(listing[before + 8], '\0');
  // After AH=3Bh 'sub', the same call gives "MYBUILD\SUB" in upper case plus its zero: 12 bytes in
  // all.
  EXPECT_NE(listing.find(std::string("MYBUILD\\SUB\0", 12)), std::string::npos);
  EXPECT_NE(listing.find("in sub"), std::string::npos);
}

// From D:\SUB, "..", "\" and "/" all lead to drive D's root, which is stored as an empty folder.
TEST_F(DosTest, ChangeToParentAndRootOfADrive) {
  fs::create_directories(path("vdrive/D/SUB"));
  for (const char* target : {"..", "\\", "/"}) {
    // The current drive and D's folder are reset before each target, since each run changes them.
    s->dos.byteCURRENT_DRIVE = 3;
    s->dos.sDRIVE_DIR[4] = "SUB";
    run(std::string("mov ah, 3Bh\nmov dx, name\nint 21h\nhlt\nname db '") + target + "', 0");
    EXPECT_FALSE(cf()) << target;
    EXPECT_EQ(s->dos.sDRIVE_DIR[4], "") << target;
  }
}

TEST_F(DosTest, CurrentFolderErrorsAndLongNames) {
  // With DL=27, past Z (DL=1 is A), the call fails with CF set and AX=0Fh.
  run("mov ah, 47h\nmov dl, 27\nmov si, 200h\nint 21h\nhlt");
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 0x0F);

  // A 70-character folder is cut: the buffer at DS:200h (linear 7200h) receives 63 characters and
  // a zero, 64 bytes in all.
  s->dos.sDRIVE_DIR[4] = std::string(70, 'L');
  run("mov ah, 47h\nmov dl, 4\nmov si, 200h\nint 21h\nhlt");
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 0x0100);
  EXPECT_EQ(memText(0x7200, 64), std::string(63, 'L') + std::string(1, '\0'));
}

}  // namespace
}  // namespace zx::test
