// DOS file handles and file I/O (INT 21h AH=3Ch..43h, 56h, 2Eh, 54h) run through the processor
// on a temporary program folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include "foundation/io_ports.h"
#include "services/dos_files.h"
#include "services/dos_fixture.h"

namespace zx::test {
namespace {

// Counts the entries of /proc/self/fd, or −1 if it cannot be read. The directory's own descriptor
// and "." and ".." are counted too, but they are the same on each call, so only differences are
// compared.
int open_descriptors() {
  int n = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  while (::readdir(dir)) ++n;
  ::closedir(dir);
  return n;
}

// Reports and messages carry canonical host paths, so the expected texts are built with this.
std::string canon(const fs::path& p) { return fs::weakly_canonical(p).string(); }

// Create OUT.TXT, write 5 bytes, seek to 1, ask for 10 bytes and get 4, then close; the handle,
// the counts and the buffer stay in the program's data for the checks.
TEST_F(DosTest, CreateWriteSeekReadClose) {
  run(R"(
    mov ah, 3Ch          ; create OUT.TXT
    mov cx, 0
    mov dx, fname
    int 21h
    mov [handle], ax
    mov bx, ax
    mov ah, 40h          ; write 5 bytes
    mov cx, 5
    mov dx, text
    int 21h
    mov [written], ax
    mov ah, 42h          ; seek to 1 from the start
    mov al, 0
    mov bx, [handle]
    xor cx, cx
    mov dx, 1
    int 21h
    mov ah, 3Fh          ; read 10 bytes: 4 come back
    mov bx, [handle]
    mov cx, 10
    mov dx, buffer
    int 21h
    mov [got], ax
    mov ah, 3Eh
    mov bx, [handle]
    int 21h
    hlt
    fname db 'out.txt', 0
    text db 'HELLO'
    handle dw 0
    written dw 0
    got dw 0
    buffer times 10 db '.')");
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 0);
  EXPECT_EQ(read("output/OUT.TXT"), "HELLO");  // the new name is stored in upper case
  // The variables follow the 5 bytes of 'HELLO' in memory, so they are found by searching the
  // program area at 7100h.
  const std::string mem = memText(0x7100, 0x100);
  const size_t at = mem.find("HELLO");
  ASSERT_NE(at, std::string::npos);
  const int32_t vars = 0x7100 + static_cast<int32_t>(at) + 5;
  EXPECT_EQ(m.MEMORY[vars], 5);      // handle 5: the first file after a reset
  EXPECT_EQ(m.MEMORY[vars + 2], 5);  // bytes written
  EXPECT_EQ(m.MEMORY[vars + 4], 4);  // bytes read before the end
  // Only the 4 bytes read replace the dots; the remaining 6 stay untouched.
  EXPECT_EQ(memText(vars + 6, 10), "ELLO......");
  // Slot 1 is handle 5. After the close the slot has no name, but the count of slots used stays at
  // 1.
  EXPECT_EQ(s->dos.iVFILE_COUNT, 1);
  EXPECT_EQ(get_FILENAME_from_FILENUM(s->dos, 1), "");  // closed
}

// After closing handle 5, the next open takes slot 1 again, now holding B.TXT with mode 2.
TEST_F(DosTest, ClosedHandleNumberIsGivenAgain) {
  write("output/A.TXT", "a");
  write("output/B.TXT", "b");
  run(R"(
    mov ah, 3Dh
    mov al, 0
    mov dx, a
    int 21h
    mov bx, ax
    mov ah, 3Eh
    int 21h
    mov ah, 3Dh
    mov al, 2
    mov dx, b
    int 21h
    hlt
    a db 'A.TXT', 0
    b db 'B.TXT', 0)");
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 5);
  EXPECT_EQ(get_FILE_MODE_from_FILENUM(s->dos, 1), 2);
  EXPECT_EQ(get_FILENAME_from_FILENUM(s->dos, 1), canon(path("output/B.TXT")));
}

// Read, write, seek and close of a handle that names no open file: CF = 1, AX = 6.
struct HandleCase {
  const char* name;
  // The code sets AH, plus CX where the function needs it, before the int 21h that follows in the
  // program.
  const char* code;
  uint16_t ax;
};

class HandleTest : public DosTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandleTest, RefusesHandlesOutsideTheTable) {
  write("output/A.TXT", "abc");
  // One file is open (handle 5); BX names handle 6, 200 or FFFFh.
  for (const char* handle : {"6", "200", "0FFFFh"}) {
    // All files are closed before each round, so the open always gives handle 5 and BX names a
    // closed or out-of-range handle.
    s->dos.CLOSE_ALL_VIRTUAL_FILES();
    run(std::string("mov ah, 3Dh\nmov al, 2\nmov dx, a\nint 21h\nmov bx, ") + handle + "\nmov dx, buf\n" +
        GetParam().code + "\nint 21h\nhlt\na db 'A.TXT', 0\nbuf times 4 db 0");
    EXPECT_TRUE(cf()) << handle;
    EXPECT_EQ(ax(), GetParam().ax) << handle;
  }
  // None of the refused calls changed the file.
  EXPECT_EQ(read("output/A.TXT"), "abc");
}

const HandleCase kHandleCases[] = {
    {"read", "mov ah, 3Fh\nmov cx, 2", 6},
    {"write", "mov ah, 40h\nmov cx, 2", 6},
    {"seek", "mov ax, 4200h\nxor cx, cx", 6},
    {"close", "mov ah, 3Eh", 6},
};

INSTANTIATE_TEST_SUITE_P(Functions, HandleTest, ::testing::ValuesIn(kHandleCases),
                         [](const ::testing::TestParamInfo<HandleCase>& i) { return std::string(i.param.name); });

TEST_F(DosTest, FullHandleTableFailsWithoutLeaks) {
  write("output/A.TXT", "keep");
  // The table is filled directly; handles count up from 5, one per slot.
  for (int i = 0; i < DosState::MAX_FILES; ++i) ASSERT_EQ(OPEN_VIRTUAL_FILE(*s, "A.TXT", 0), 5 + i);
  // Descriptors are counted with the table full, so any descriptor the failing calls leave open
  // would show.
  const int before = open_descriptors();
  run(R"(
    mov ah, 3Dh
    mov al, 0
    mov dx, a
    int 21h
    mov si, ax
    pushf
    pop di
    mov ah, 3Ch
    mov cx, 0
    mov dx, a
    int 21h
    hlt
    a db 'A.TXT', 0)");
  // The failed open answers AX=4, and bit 0 of its saved flags (CF) is set; the create fails the
  // same way.
  EXPECT_EQ(m.SI, 4);
  EXPECT_EQ(m.DI & 1, 1);
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 4);
  // The create is refused before it truncates the existing file.
  EXPECT_EQ(read("output/A.TXT"), "keep");  // the create touched nothing
  EXPECT_EQ(open_descriptors(), before);
  ASSERT_GE(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], "too many opened files. reset the emulator!");
  EXPECT_TRUE(m.bERROR_REPORTED);
  s->dos.CLOSE_ALL_VIRTUAL_FILES();
  // Closing all files releases MAX_FILES descriptors, one per open.
  EXPECT_EQ(open_descriptors(), before - DosState::MAX_FILES);
}

// A create with CX=1 gives a handle that can still write; only afterwards is the file read-only on
// the host.
TEST_F(DosTest, CreateReadOnlyKeepsItsHandleWritable) {
  write("output/RO.TXT", "old contents");
  run(R"(
    mov ah, 3Ch
    mov cx, 1            ; read-only
    mov dx, fname
    int 21h
    mov bx, ax
    mov ah, 40h
    mov cx, 3
    mov dx, text
    int 21h
    hlt
    fname db 'RO.TXT', 0
    text db 'new')");
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 3);
  s->dos.CLOSE_ALL_VIRTUAL_FILES();
  EXPECT_EQ(read("output/RO.TXT"), "new");
  // The owner write bit is cleared on the host.
  EXPECT_EQ(fs::status(path("output/RO.TXT")).permissions() & fs::perms::owner_write, fs::perms::none);

  // Creating over a read-only file fails and leaves it as it was.
  run("mov ah, 3Ch\nmov cx, 0\nmov dx, fname\nint 21h\nhlt\nfname db 'RO.TXT', 0");
  // A second create over the now read-only file fails with AX=3 and keeps its contents.
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 3);
  EXPECT_EQ(read("output/RO.TXT"), "new");
}

TEST_F(DosTest, CreateIsReportedBeforeTheFileIsReplaced) {
  write("output/OLD.TXT", "old");
  run("mov ah, 3Ch\nmov cx, 0\nmov dx, fname\nint 21h\nhlt\nfname db 'OLD.TXT', 0");
  ASSERT_EQ(serviceHooks.reports.size(), 1u);
  // The report comes before the truncation: existedAtReport shows the old file was still there
  // when it was reported, and it is empty only afterwards.
  EXPECT_EQ(serviceHooks.reports[0], "7 " + canon(path("output/OLD.TXT")) + "||1|0");
  EXPECT_TRUE(serviceHooks.existedAtReport[0]);
  EXPECT_EQ(read("output/OLD.TXT"), "");
}

TEST_F(DosTest, OpenFailures) {
  // A missing file gives two messages and stops the machine twice, with CF set and AX=3.
  run("mov ax, 3D00h\nmov dx, fname\nint 21h\nhlt\nfname db 'MISSING.TXT', 0");
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 3);
  ASSERT_EQ(messages.texts().size(), 2u);
  EXPECT_EQ(messages.texts()[0], "file does not exist: \r\n" + canon(path("output/MISSING.TXT")));
  EXPECT_EQ(messages.texts()[1], "interrupt error: 21h/3Dh : cannot open file.");
  EXPECT_EQ(machineHooks->stops, 2);

  messages.entries.clear();
  write("output/A.TXT", "a");
  // AL=42h is not an accepted open mode; the message names AL=2.
  run("mov ax, 3D42h\nmov dx, fname\nint 21h\nhlt\nfname db 'A.TXT', 0");
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 3);
  ASSERT_GE(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0],
            "OPEN_VIRTUAL_FILE: unsupported value in AL\r\nset AL=2 (read/write/shared) or refer to int 21h/4Dh reference");

  // A name that ends in "\" and a folder fail; the folder without the "file does not exist" text.
  messages.entries.clear();
  fs::create_directories(path("output/DIR"));
  for (const char* name : {"DIR\\", "DIR"}) {
    run(std::string("mov ax, 3D00h\nmov dx, fname\nint 21h\nhlt\nfname db '") + name + "', 0");
    EXPECT_TRUE(cf()) << name;
    EXPECT_EQ(ax(), 3) << name;
  }
  // No failed open took a slot.
  EXPECT_EQ(s->dos.iVFILE_COUNT, 0);
}

TEST_F(DosTest, ReadOnlyOpenCannotWrite) {
  write("output/A.TXT", "abc");
  // Opened with AL=0, the handle refuses the write with CF set and AX=5, and the file stays "abc".
  run(R"(
    mov ax, 3D00h
    mov dx, fname
    int 21h
    mov bx, ax
    mov ah, 40h
    mov cx, 1
    mov dx, fname
    int 21h
    hlt
    fname db 'A.TXT', 0)");
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 5);
  EXPECT_EQ(read("output/A.TXT"), "abc");
}

TEST_F(DosTest, StandardHandles) {
  run(R"(
    mov ah, 40h
    mov bx, 1
    mov cx, 5
    mov dx, text
    int 21h
    hlt
    text db 'SHOWN')");
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 5);
  // Handle 1 writes to the text screen at B8000h, where each character takes two bytes, so the
  // fifth, 'N', is at offset 8.
  EXPECT_EQ(m.MEMORY[0xB8000], 'S');
  EXPECT_EQ(m.MEMORY[0xB8008], 'N');

  // On handle 2, a length over 2000 writes nothing, with AX=0 and a message.
  run("mov ah, 40h\nmov bx, 2\nmov cx, 2001\nmov dx, 0\nint 21h\nhlt");
  EXPECT_EQ(ax(), 0);
  EXPECT_EQ(messages.texts().back(), "CX value (string size) is over 2000!");

  // Reading handle 0 gives AX=0 and a message, without CF.
  run("mov ah, 3Fh\nmov bx, 0\nmov cx, 1\nmov dx, 0\nint 21h\nhlt");
  EXPECT_EQ(ax(), 0);
  EXPECT_FALSE(cf());
  EXPECT_EQ(messages.texts().back(),
            "input redirection is not supported yet!\r\n INT 21h/9h should be used instead. refer to interrupt reference.");

  run("mov ah, 40h\nmov bx, 3\nmov cx, 1\nmov dx, 0\nint 21h\nhlt");
  EXPECT_EQ(ax(), 0);
  EXPECT_EQ(messages.texts().back(), "wrong file handle... auxiliary device is not supported yet.");

  // Closing standard handle 2 succeeds with AX=0.
  run("mov ah, 3Eh\nmov bx, 2\nint 21h\nhlt");
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 0);
}

TEST_F(DosTest, DeleteRemovesRegularFilesOnly) {
  write("vdrive/C/GONE.TXT", "x");
  fs::create_directories(path("vdrive/C/DIR"));
  // The AX and flags of the first delete are kept in SI and DI; the second delete names a folder.
  run(R"(
    mov ah, 41h
    mov dx, gone
    int 21h
    mov si, ax
    pushf
    pop di
    mov ah, 41h
    mov dx, dir
    int 21h
    hlt
    gone db 'c:\gone.txt', 0
    dir db 'C:\DIR', 0)");
  EXPECT_EQ(m.SI, 3);  // AH = 0, AL = the drive of the name (C)
  EXPECT_EQ(m.DI & 1, 0);
  EXPECT_FALSE(exists("vdrive/C/GONE.TXT"));
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 3);
  // The folder stays and is not reported: only the file's delete added a report.
  EXPECT_TRUE(fs::is_directory(path("vdrive/C/DIR")));
  ASSERT_EQ(serviceHooks.reports.size(), 1u);
  EXPECT_EQ(serviceHooks.reports[0], "1 " + canon(path("vdrive/C/GONE.TXT")) + "||-1|0");
  EXPECT_TRUE(serviceHooks.existedAtReport[0]);
}

// A delete leaves the permission bits alone: a delete that the host refuses leaves the file as it
// was and reports its failure, and another name of a deleted file keeps them.
TEST_F(DosTest, DeleteLeavesPermissionBitsAlone) {
  write("output/KEPT.TXT", "kept");
  write("output/GONE.TXT", "gone");
  // LINKED.TXT shares GONE.TXT's host file, so its mode shows what the delete did to the file's
  // bits.
  fs::create_hard_link(path("output/GONE.TXT"), path("output/LINKED.TXT"));
  for (const char* f : {"output/KEPT.TXT", "output/GONE.TXT"})
    fs::permissions(path(f), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string refused = canon(path("output/KEPT.TXT"));
  // The hook refuses only KEPT.TXT, with EACCES; every other path goes to host_unlink.
  s->hostUnlink = [&](const char* p) {
    if (p != refused) return host_unlink(p);
    errno = EACCES;  // as in a folder without write permission, for any user
    return -1;
  };
  const auto mode = [&](const char* f) { return fs::status(path(f)).permissions(); };
  const fs::perms before = mode("output/KEPT.TXT");
  run(R"(
    mov ah, 41h
    mov dx, kept
    int 21h
    mov si, ax
    pushf
    pop di
    mov ah, 41h
    mov dx, gone
    int 21h
    hlt
    kept db 'KEPT.TXT', 0
    gone db 'GONE.TXT', 0)");
  EXPECT_EQ(m.DI & 1, 1);  // the refused delete: CF = 1, AX = 3
  EXPECT_EQ(m.SI, 3);
  EXPECT_EQ(read("output/KEPT.TXT"), "kept");
  // The refused delete leaves the contents and the mode bits as they were.
  EXPECT_EQ(mode("output/KEPT.TXT"), before);
  EXPECT_FALSE(cf());
  EXPECT_FALSE(exists("output/GONE.TXT"));
  // The deleted file's other name keeps the mode set before, so the delete did not change the
  // permission bits first.
  EXPECT_EQ(mode("output/LINKED.TXT"), before);
  // The refused delete is reported with its path, followed by an empty report; then the deleted
  // GONE.TXT is reported.
  EXPECT_EQ(serviceHooks.reports,
            (std::vector<std::string>{"1 " + refused + "||-1|0", "0 ||-1|0", "1 " + canon(path("output/GONE.TXT")) + "||-1|0"}));
  EXPECT_EQ(serviceHooks.done, 1);
}

TEST_F(DosTest, SeekMethodsAndErrors) {
  write("output/A.TXT", "0123456789");
  const std::string open = "mov ax, 3D02h\nmov dx, fname\nint 21h\nmov bx, ax\n";
  const std::string data = "\nhlt\nfname db 'A.TXT', 0";
  // Seeking from the end with offset 0 returns the length, 10, in DX:AX.
  run(open + "mov ax, 4202h\nxor cx, cx\nxor dx, dx\nint 21h" + data);
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 10);
  EXPECT_EQ(dx(), 0);

  s->dos.CLOSE_ALL_VIRTUAL_FILES();
  // CX:DX=1:0 seeks to 65536, past the end of the 10-byte file; this succeeds and answers DX=1,
  // AX=0.
  run(open + "mov ax, 4200h\nmov cx, 1\nxor dx, dx\nint 21h" + data);
  EXPECT_FALSE(cf());
  EXPECT_EQ(dx(), 1);
  EXPECT_EQ(ax(), 0);

  s->dos.CLOSE_ALL_VIRTUAL_FILES();
  // CX:DX=FFFF:FFFF is −1 from the current position 0: the position would lie before the start, so
  // CF is set and AX=1.
  run(open + "mov ax, 4201h\nmov cx, 0FFFFh\nmov dx, 0FFFFh\nint 21h" + data);  // before the start
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 1);

  s->dos.CLOSE_ALL_VIRTUAL_FILES();
  // AL=3 is no seek method; the call fails with AX=1 and a message.
  run(open + "mov ax, 4203h\nxor cx, cx\nxor dx, dx\nint 21h" + data);
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 1);
  EXPECT_EQ(messages.texts().back(),
            "file seek: wrong parameter in AL: 03h\r\nallowed values for AL = 0 - start. 1 - current. 2 - end.");
}

// The seek's bound is the write's: a byte at the last position a seek can reach (or beyond) is
// not written, so that a seek from the end always finds the file's length. The file has no room
// for it, as on a full disk: the write ends short, CF clear and AX the bytes written.
struct FarWriteCase {
  const char* name;
  // The position is CX × 65536 + DX: 7FFF:FFFE is 7FFFFFFEh.
  uint16_t cx, dx;  // the position sought before the write
  uint16_t count;   // bytes written from there
  uint16_t written;
  // A length of 7FFFFFFFh answers DX=7FFFh, AX=FFFFh.
  uint16_t endDx, endAx;  // the answer of a seek with AL=2 and offset 0 afterwards
};

// Lets gtest print the case's name rather than its bytes.
void PrintTo(const FarWriteCase& c, std::ostream* os) { *os << c.name; }

class FarWrite : public DosTest, public ::testing::WithParamInterface<FarWriteCase> {};

TEST_P(FarWrite, TheEndStaysWithinTheSeeksReach) {
  const FarWriteCase& c = GetParam();
  write("output/BIG.TXT", "");
  // The write's flags and AX are stored at DS:F000h and DS:F002h before the seek from the end
  // overwrites them.
  run("mov ax, 3D02h\nmov dx, fname\nint 21h\nmov bx, ax\n"
      "mov ax, 4200h\nmov cx, " + std::to_string(c.cx) + "\nmov dx, " + std::to_string(c.dx) + "\nint 21h\n"
      "mov ah, 40h\nmov cx, " + std::to_string(c.count) + "\nmov dx, fname\nint 21h\n"
      "pushf\npop word [0F000h]\nmov [0F002h], ax\n"
      "mov ax, 4202h\nxor cx, cx\nxor dx, dx\nint 21h\n"
      "hlt\nfname db 'BIG.TXT', 0");
  EXPECT_FALSE(cf()) << "the seek from the end finds the file's length";
  EXPECT_EQ(static_cast<uint16_t>(dx()), c.endDx);
  EXPECT_EQ(static_cast<uint16_t>(ax()), c.endAx);
  // The file grows only when a byte was written. A seek alone does not lengthen it, so a refused
  // write leaves it at 0 bytes.
  EXPECT_EQ(fs::file_size(path("output/BIG.TXT")), c.written ? uintmax_t{c.cx} * 65536 + c.dx + c.written : 0u);
  const uint16_t flags = static_cast<uint16_t>(seg(0xF000) | seg(0xF001) << 8);
  const uint16_t written = static_cast<uint16_t>(seg(0xF002) | seg(0xF003) << 8);
  EXPECT_EQ(flags & 1, 0) << "a short write is no failure";
  EXPECT_EQ(written, c.written);
}

// A byte at 7FFFFFFEh makes the length 7FFFFFFFh, which a seek can still return; a second byte, or
// any byte at 7FFFFFFFh, would make it 80000000h, so that byte is dropped.
const FarWriteCase kFarWrites[] = {
    {"the_last_byte_the_seek_reaches", 0x7FFF, 0xFFFE, 1, 1, 0x7FFF, 0xFFFF},
    {"two_bytes_from_there", 0x7FFF, 0xFFFE, 2, 1, 0x7FFF, 0xFFFF},
    {"one_past_it", 0x7FFF, 0xFFFF, 1, 0, 0, 0},
    {"two_bytes_one_past_it", 0x7FFF, 0xFFFF, 2, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(, FarWrite, ::testing::ValuesIn(kFarWrites),
                         [](const ::testing::TestParamInfo<FarWriteCase>& i) { return std::string(i.param.name); });

TEST_F(DosTest, RenameNeverReplacesNorMovesRoots) {
  write("output/OLD.TXT", "old");
  write("output/TAKEN.TXT", "taken");
  fs::create_directories(path("output/SUB"));
  const std::string prog = "mov ah, 56h\nmov dx, a\nmov di, b\nint 21h\nhlt\n";
  const auto rename = [&](const std::string& from, const std::string& to) {
    run(prog + "a db '" + from + "', 0\nb db '" + to + "', 0");
  };
  // A move into a subfolder of the same drive succeeds and is reported with both canonical paths.
  rename("OLD.TXT", "SUB\\NEW.TXT");
  EXPECT_FALSE(cf());
  EXPECT_EQ(read("output/SUB/NEW.TXT"), "old");
  ASSERT_EQ(serviceHooks.reports.size(), 1u);
  EXPECT_EQ(serviceHooks.reports[0],
            "3 " + canon(path("output/OLD.TXT")) + "|" + canon(path("output/SUB/NEW.TXT")) + "|-1|0");

  // An existing target is never replaced: AX=2, and TAKEN.TXT keeps its contents.
  rename("SUB\\NEW.TXT", "TAKEN.TXT");
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 2);
  EXPECT_EQ(read("output/TAKEN.TXT"), "taken");
  EXPECT_EQ(messages.texts().back(), "target filename already exists:\r\n" + canon(path("output/TAKEN.TXT")));

  // Moving from drive C to drive D is refused.
  rename("C:\\MYBUILD\\TAKEN.TXT", "D:\\X.TXT");
  EXPECT_TRUE(cf());
  EXPECT_EQ(messages.texts().back(), "move is allowed between directories\r\non same logical drive only.");

  // MYBUILD, the drive root and "\" cannot be renamed; the output folder stays and no MOVED folder
  // appears.
  for (const char* root : {"C:\\MYBUILD", "C:\\", "\\"}) {
    rename(root, "C:\\MOVED");
    EXPECT_TRUE(cf()) << root;
    EXPECT_EQ(ax(), 2) << root;
  }
  EXPECT_TRUE(fs::is_directory(path("output")));
  EXPECT_FALSE(exists("vdrive/C/MOVED"));

  rename("MISSING.TXT", "OTHER.TXT");
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 2);
}

TEST_F(DosTest, Attributes) {
  write("output/A.TXT", "a");
  const std::string tail = "\nmov dx, fname\nint 21h\nhlt\nfname db 'A.TXT', 0";
  // CX=1 sets read-only, and AH=43h AL=0 reads it back as 1.
  run("mov ax, 4301h\nmov cx, 1" + tail);
  EXPECT_FALSE(cf());
  run("mov ax, 4300h\nmov cx, 0FFFFh" + tail);
  EXPECT_FALSE(cf());
  EXPECT_EQ(cx(), 1);
  // 33 is 21h, read-only plus archive: refused with AX=1. 20h alone is accepted and clears
  // read-only, so the next read gives 0.
  run("mov ax, 4301h\nmov cx, 33" + tail);  // read-only and archive: refused
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 1);
  run("mov ax, 4301h\nmov cx, 20h" + tail);
  EXPECT_FALSE(cf());
  run("mov ax, 4300h\nmov cx, 0FFFFh" + tail);
  EXPECT_EQ(cx(), 0);

  // MYBUILD reads as a folder (10h); a missing name fails with AX=1.
  run("mov ax, 4300h\nmov dx, dname\nint 21h\nhlt\ndname db 'C:\\MYBUILD', 0");
  EXPECT_FALSE(cf());
  EXPECT_EQ(cx(), 0x10);
  run("mov ax, 4300h\nmov dx, dname\nint 21h\nhlt\ndname db 'NONE', 0");
  EXPECT_TRUE(cf());
  EXPECT_EQ(ax(), 1);

  messages.entries.clear();
  // AL=2 is no attribute subfunction; it gives one message.
  run("mov ax, 4302h" + tail);
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], "interrupt error: 21h : ");
}

TEST_F(DosTest, VerifyFlag) {
  // AL is cleared before AH=54h, so the 1 can only come from the verify flag that AH=2Eh set.
  run("mov ax, 2E01h\nint 21h\nmov al, 0\nmov ah, 54h\nint 21h\nhlt");
  EXPECT_EQ(m.AL, 1);
}

}  // namespace
}  // namespace zx::test

namespace zx::test {
namespace {

// Handle 4 prints the block through the virtual printer; each byte waits until the device
// program (played here by the test) has taken the one before, and the step is run again.
TEST_F(DosTest, PrinterHandleWaitsForTheDevice) {
  // The device program only sleeps, so the test takes each byte from the port itself.
  write("DEVICES/printer", "#!/bin/sh\nexec sleep 20\n");
  fs::permissions(path("DEVICES/printer"), fs::perms::owner_all);
  std::string printed;
  const fs::path port = folder->port_file();
  int waits = 0;
  run("mov ah, 40h\nmov bx, 4\nmov cx, 3\nmov dx, text\nint 21h\nhlt\ntext db 'ABC'", 0);
  // Runs at most 1000 steps, until the byte at CS:IP is F4h, the hlt.
  for (int step = 0; step < 1000 && m.MEMORY[Machine::linear(m.CS, m.IP)] != 0xF4; ++step) {
    const int16_t ip = m.IP;
    doStep(m);
    // An unchanged IP with a byte waiting in port 82h means the step is waiting for the device to
    // take the byte before it.
    if (m.IP == ip && READ_IO_BYTE(port, 0x82) != 0) {
      ++waits;  // the step waits at the trap: the device takes the character
      printed.push_back(static_cast<char>(READ_IO_BYTE(port, 0x82)));
      // Clearing the port is the device taking the byte.
      WRITE_IO_BYTE(port, 0x82, 0);
    }
  }
  // The last byte is left in the port when the call returns, since nothing after it waits.
  if (READ_IO_BYTE(port, 0x82) != 0) printed.push_back(static_cast<char>(READ_IO_BYTE(port, 0x82)));
  EXPECT_EQ(printed, "ABC");
  // A is put out without waiting, B waits for A and C waits for B: two waits for three bytes.
  EXPECT_EQ(waits, 2);
  EXPECT_FALSE(cf());
  EXPECT_EQ(ax(), 3);
  // The started device program is ended so that it does not outlive the test.
  if (s->printerPid > 0) ::kill(static_cast<pid_t>(s->printerPid), SIGTERM);
}

}  // namespace
}  // namespace zx::test
