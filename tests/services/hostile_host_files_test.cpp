// Host files that a program, a device program or another user can place where the services
// expect a regular file (a FIFO, a symbolic link to a file outside the program folder), and
// block copies that reach the end of emulated memory. Every case must finish at once, change
// nothing outside the program folder and say what happened once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/fifo_guard.h"
#include "foundation/io_ports.h"
#include "foundation/temp_folder.h"
#include "services/devices.h"
#include "services/dos_fixture.h"

namespace zx::test {
namespace {

using zx::testing::FifoGuard;
using zx::testing::OutsideTarget;

// Messages about a refused symbolic link start with these words, followed by CRLF and the link's
// path; count() matches on this prefix so each test can check how many times the warning was
// given.
const std::string kLinkText = "a symbolic link is not followed:";

class HostileHostFiles : public DosTest {
 protected:
  // Counts the recorded messages that begin with prefix: rfind from position 0 can match only at
  // the start, so a longer message that starts with the prefix still counts once.
  int count(const std::string& prefix) const {
    const auto t = messages.texts();
    return static_cast<int>(std::count_if(t.begin(), t.end(), [&](const std::string& x) { return x.rfind(prefix, 0) == 0; }));
  }
  // A full floppy image whose byte k is (k / 512 + k) & FFh.
  static std::string image(int sectors) {
    std::string bytes(static_cast<size_t>(sectors) * 512, '\0');
    // Byte k mixes in its sector number k / 512, so sectors differ from each other. For example,
    // byte 513 (sector 1, offset 1) is (1 + 513) & FFh = 02h, while byte 1 is 01h, so a sector
    // read into the wrong place shows up.
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k / 512 + k) & 0xFF);
    return bytes;
  }
};

// ---- FIFOs ---------------------------------------------------------------------------------------

TEST_F(HostileHostFiles, DosOpenOfAFifoFailsAtOnceInEveryMode) {
  FifoGuard fifo(folder->output_dir() / "PIPE.TXT");
  // Access modes 0, 1 and 2 are read, write and read/write. Each open must be refused with CF set
  // and AX = 3, and none may wait for a writer on the FIFO.
  for (int mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE("access mode " + std::to_string(mode));
    run("mov ah, 3Dh\nmov al, " + std::to_string(mode) + "\nmov dx, n\nint 21h\nhlt\nn db 'PIPE.TXT', 0");
    EXPECT_TRUE(cf());
    EXPECT_EQ(ax(), 3);
  }
  EXPECT_TRUE(fifo.finish()) << "the open blocked on the FIFO";
  EXPECT_TRUE(fifo.still_fifo());
  // There is one message per refused call, three in all, unlike the link warning below, which is
  // said once.
  EXPECT_EQ(count("interrupt error: 21h/3Dh : cannot open file."), 3);
}

TEST_F(HostileHostFiles, PortFileFifoReadsZeroAndTakesNoWrite) {
  m.sPORT_FILE = folder->port_file().string();
  FifoGuard fifo(folder->port_file());
  // AL is set to 5Ah and AX to 1234h before each IN, so a zero in BL and in CX shows that the IN
  // stored zero rather than leaving the register as it was.
  run("mov al, 5Ah\nin al, 60h\nmov bl, al\nmov al, 1\nout 61h, al\n"
      "mov dx, 60h\nmov ax, 1234h\nin ax, dx\nmov cx, ax\nout dx, ax\nhlt");
  EXPECT_TRUE(fifo.finish()) << "IN or OUT blocked on the FIFO";
  EXPECT_TRUE(fifo.still_fifo());
  EXPECT_EQ(m.BL, 0);
  EXPECT_EQ(cx(), 0);
}

TEST_F(HostileHostFiles, RequestFileFifoIsNoRequest) {
  FifoGuard fifo(folder->request_file());
  // IF is set so that a waiting request would be taken; false with interrupts enabled means the
  // FIFO is read as no request.
  m.setFlag(IF_, 1);
  EXPECT_FALSE(check_for_harware_interrupt(*s));
  EXPECT_TRUE(fifo.finish()) << "the poll blocked on the FIFO";
  EXPECT_TRUE(fifo.still_fifo());
}

TEST_F(HostileHostFiles, FloppyImageFifoFailsTheTransfer) {
  FifoGuard fifo(path("FLOPPY_0"));
  for (const char* ax : {"0201h", "0301h"}) {
    SCOPED_TRACE(ax);
    // AH=02h reads and AH=03h writes one sector (AL = 1) at cylinder 0, sector 1, head 0, drive 0,
    // using ES:BX = 2000:0000. AL = 0 afterwards means no sector moved.
    run(std::string("mov ax, 2000h\nmov es, ax\nxor bx, bx\nmov ax, ") + ax + "\nmov cx, 1\nxor dx, dx\nint 13h\nhlt");
    EXPECT_TRUE(cf());
    EXPECT_EQ(m.AL, 0);
  }
  EXPECT_TRUE(fifo.finish()) << "INT 13h blocked on the FIFO";
  EXPECT_TRUE(fifo.still_fifo());
}

// ---- symbolic links to files outside the program folder ----------------------------------------

TEST_F(HostileHostFiles, PortFileLinkIsNotFollowed) {
  m.sPORT_FILE = folder->port_file().string();
  const OutsideTarget outside(folder->port_file(), "outside bytes");
  // 20 rounds of IN and OUT, byte and word, up to the last port.
  run("mov cx, 20\nagain: in al, 60h\nout 0FFh, al\nmov dx, 0FFFFh\nout dx, ax\nin ax, dx\nloop again\nhlt");
  EXPECT_TRUE(outside.unchanged()) << outside.bytes().size() << " bytes";
  EXPECT_EQ(count(kLinkText), 1) << "said once, not once per access";
  ASSERT_FALSE(messages.texts().empty());
  EXPECT_EQ(messages.texts().front(), kLinkText + "\r\n" + folder->port_file().string());
  EXPECT_TRUE(fs::is_symlink(folder->port_file()));

  // Once the link is replaced by a file, the port file works; a new link is said again.
  fs::remove(folder->port_file());
  // With a regular file in place, a byte written to port 3 reads back as 77h, so the earlier
  // refusal came from the link and not from the port file's path.
  WRITE_IO_BYTE(folder->port_file(), 3, 0x77);
  EXPECT_EQ(READ_IO_BYTE(folder->port_file(), 3), 0x77);
  fs::remove(folder->port_file());
  fs::create_symlink(outside.target(), folder->port_file());
  // Reading through the new link gives 0, as the FIFO port file does, and adds the second warning.
  EXPECT_EQ(READ_IO_BYTE(folder->port_file(), 0), 0);
  EXPECT_EQ(count(kLinkText), 2);
  EXPECT_TRUE(outside.unchanged());
}

TEST_F(HostileHostFiles, DanglingPortFileLinkCreatesNothing) {
  const zx::testing::TempFolder elsewhere;  // a folder outside the program folder
  const fs::path away = elsewhere / "away";
  // away does not exist, so the link dangles; a write that followed it would create away in the
  // other folder.
  fs::create_symlink(away, folder->port_file());
  WRITE_IO_BYTE(folder->port_file(), 0x60, 1);
  // symlink_status does not follow links, so this is false only if nothing at all, file or link,
  // was made at away.
  EXPECT_FALSE(fs::exists(fs::symlink_status(away)));
  EXPECT_EQ(count(kLinkText), 1);
}

TEST_F(HostileHostFiles, RequestFileLinkIsNotFollowed) {
  // The linked file holds 20 bytes of 01h before 236 zero bytes. Each of the 20 polls must return
  // false and leave every byte as it was.
  const OutsideTarget outside(folder->request_file(), std::string(20, '\x01') + std::string(236, '\0'));
  m.setFlag(IF_, 1);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(check_for_harware_interrupt(*s));
  EXPECT_TRUE(outside.unchanged()) << "the polls cleared bytes of the linked file";
  EXPECT_EQ(count(kLinkText), 1);
}

TEST_F(HostileHostFiles, FloppyImageLinkIsNotFollowed) {
  const OutsideTarget outside(path("FLOPPY_0"), image(4));
  // Memory at 2000:0000 is marked EEh so that a sector which reached memory would show.
  for (int i = 0; i < 512; ++i) m.MEMORY[0x20000 + i] = 0xEE;
  struct Case {
    const char* name;
    const char* ax;
  } cases[] = {{"read", "0201h"}, {"write", "0301h"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(std::string("mov ax, 2000h\nmov es, ax\nxor bx, bx\nmov ax, ") + c.ax + "\nmov cx, 1\nxor dx, dx\nint 13h\nhlt");
    EXPECT_TRUE(cf());
    EXPECT_EQ(m.AL, 0);
    EXPECT_EQ(m.MEMORY[0x20000], 0xEE) << "no sector reached memory";
  }
  EXPECT_TRUE(outside.unchanged());
  // The read and the write together give only one warning.
  EXPECT_EQ(count(kLinkText), 1);
}

// ---- block copies that reach the end of memory -------------------------------------------------

const std::string kEndOfMemory = "OUT OF MEMORY: 1114098";  // 10FFF2h, just past the last byte

TEST_F(HostileHostFiles, SectorReadIntoTheEndOfMemoryStopsThereOnce) {
  write("FLOPPY_0", image(2880));
  // 255 sectors into FFFF:FFF0 (10FFE0h): 18 bytes of memory are left.
  run("mov ax, 0FFFFh\nmov es, ax\nmov bx, 0FFF0h\nmov ax, 02FFh\nmov cx, 1\nxor dx, dx\nint 13h\nhlt");
  EXPECT_TRUE(cf());
  EXPECT_EQ(m.AL, 0);
  // AL = 0 with AH still 2 means no sector is counted as done, although the first 18 bytes of
  // sector 0 were stored.
  EXPECT_EQ(m.AH, 2);
  // One report covers the whole call, not one per sector of the 255 asked for.
  EXPECT_EQ(count("OUT OF MEMORY"), 1);
  EXPECT_EQ(messages.texts().back(), kEndOfMemory);
  const std::string first = image(1);
  EXPECT_EQ(memText(0x10FFE0, 18), first.substr(0, 18)) << "the bytes that fit are read";
}

TEST_F(HostileHostFiles, SectorWriteFromTheEndOfMemoryWritesNothingPastIt) {
  const std::string before = image(4);
  write("FLOPPY_0", before);
  // Marks the bytes from 10FFE0h to the last byte with 55h, so the memory the writes take their
  // bytes from holds known values.
  for (int a = 0x10FFE0; a <= LAST_BYTE_ADDRESS; ++a) m.MEMORY[a] = 0x55;
  struct Case {
    const char* name;
    const char* es_bx;  // "ES, BX"
    int sectorsWritten;
  } cases[] = {{"last 18 bytes", "0FFFFh\nmov es, ax\nmov bx, 0FFF0h", 0},
               {"last whole sector fits", "0FFFFh\nmov es, ax\nmov bx, 0FDF2h", 1}};  // 10FDF2h + 511 = 10FFF1h
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The image is written back and the messages are cleared for each case, so every case starts
    // from the same image and counts only its own report.
    write("FLOPPY_0", before);
    messages.entries.clear();
    run(std::string("mov ax, ") + c.es_bx + "\nmov ax, 0302h\nmov cx, 1\nxor dx, dx\nint 13h\nhlt");
    EXPECT_TRUE(cf());
    EXPECT_EQ(m.AL, 0);
    EXPECT_EQ(count("OUT OF MEMORY"), 1);
    const std::string after = read("FLOPPY_0");
    EXPECT_EQ(after.size(), before.size());
    // Everything past the sectors that fit whole must match the image as it was: the whole image
    // in the first case, and all but the first sector in the second.
    EXPECT_EQ(after.substr(512 * c.sectorsWritten), before.substr(512 * c.sectorsWritten))
        << "a sector that memory does not hold whole reached the image";
  }
}

TEST_F(HostileHostFiles, FileReadIntoTheEndOfMemoryCountsWhatItStored) {
  // 18 bytes fit from FFFF:FFF0. The position afterwards is taken with AH=42h, AL=1.
  struct Case {
    const char* name;
    int fileSize;
    int stored;
    int reports;
  } cases[] = {{"17 bytes: all fit", 17, 17, 0},
               {"18 bytes: exactly fit", 18, 18, 0},
               {"19 bytes: one has no room", 19, 18, 1},
               {"100 bytes", 100, 18, 1}};
  // A read of CX = FFFFh bytes into FFFF:FFF0 stops at the 18 bytes memory holds; a 19-byte file
  // stores 18 and reports once. The position must also stop at 18, so the next read starts at the
  // first byte not stored.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes(static_cast<size_t>(c.fileSize), '\0');
    // The letters A to Z repeat, so stored bytes can be told apart from zeroed memory.
    for (int i = 0; i < c.fileSize; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>('A' + i % 26);
    write("output/DATA.BIN", bytes);
    messages.entries.clear();
    run(R"(
      mov ax, 3D00h
      mov dx, n
      int 21h
      mov bx, ax
      push ds
      mov ax, 0FFFFh
      mov ds, ax
      mov dx, 0FFF0h
      mov cx, 0FFFFh
      mov ah, 3Fh
      int 21h
      pop ds
      mov [got], ax
      pushf
      pop word [flags]
      mov ax, 4201h
      xor cx, cx
      xor dx, dx
      int 21h
      mov [pos], ax
      mov ah, 3Eh
      int 21h
      hlt
      n db 'DATA.BIN', 0
      got dw 0
      flags dw 0
      pos dw 0)");
    // got, flags and pos are the last three words of the image, six bytes before its end, taking
    // 7100h as where the image starts.
    const int32_t vars = 0x7100 + static_cast<int32_t>(read("prog.com").size()) - 6;
    // Reads a little-endian word: the low byte at the given offset, the high byte after it.
    const auto word = [&](int at) { return m.MEMORY[vars + at] | (m.MEMORY[vars + at + 1] << 8); };
    EXPECT_EQ(word(0), c.stored) << "AX";
    // flags was saved by PUSHF right after the read; bit 0 is CF, which must stay clear even when
    // some bytes had no room.
    EXPECT_EQ(word(2) & 1, 0) << "CF";
    // AH=42h with AL = 1 and CX:DX = 0 returns the current position in DX:AX; its low word must
    // equal the count of bytes stored.
    EXPECT_EQ(word(4), c.stored) << "the file position moved by more than was stored";
    EXPECT_EQ(memText(0x10FFE0, c.stored), bytes.substr(0, static_cast<size_t>(c.stored)));
    EXPECT_EQ(count("OUT OF MEMORY"), c.reports);
  }
}

TEST_F(HostileHostFiles, FileWriteFromTheEndOfMemoryWritesOnlyMemory) {
  // Each of the last 18 bytes holds the low byte of its own address, so the file written from them
  // can be matched byte for byte.
  for (int a = 0x10FFE0; a <= LAST_BYTE_ADDRESS; ++a) m.MEMORY[a] = static_cast<uint8_t>(a & 0xFF);
  run(R"(
    mov ah, 3Ch
    xor cx, cx
    mov dx, n
    int 21h
    mov bx, ax
    push ds
    mov ax, 0FFFFh
    mov ds, ax
    mov dx, 0FFF0h
    mov cx, 0FFFFh
    mov ah, 40h
    int 21h
    pop ds
    mov si, ax
    mov ah, 3Eh
    int 21h
    hlt
    n db 'OUT.BIN', 0)");
  // SI took the AX returned by AH=40h: 18 bytes written out of the FFFFh asked for.
  EXPECT_EQ(m.SI, 18);
  EXPECT_EQ(read("output/OUT.BIN"), memText(0x10FFE0, 18));
  EXPECT_EQ(count("OUT OF MEMORY"), 1);
}

TEST_F(HostileHostFiles, FolderNameAtTheEndOfMemoryIsReportedOnce) {
  // AH=47h writes the current folder (a long name) as ASCIIZ at DS:SI = FFFF:FFF0.
  fs::create_directories(folder->output_dir() / "A_LONG_FOLDER_NAME_FOR_THE_TEST");
  // The folder name has 31 characters, and with its NUL it needs 32 bytes, but only 18 are left
  // from FFFF:FFF0. The test expects exactly one report, however many bytes are cut.
  run(R"(
    mov ah, 3Bh
    mov dx, n
    int 21h
    push ds
    mov ax, 0FFFFh
    mov ds, ax
    mov si, 0FFF0h
    mov ah, 47h
    xor dl, dl
    int 21h
    pop ds
    hlt
    n db 'A_LONG_FOLDER_NAME_FOR_THE_TEST', 0)");
  EXPECT_EQ(count("OUT OF MEMORY"), 1);
}

}  // namespace
}  // namespace zx::test
