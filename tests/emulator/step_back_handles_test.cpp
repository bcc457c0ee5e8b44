// Step back of DOS programs that keep files open: after every undo each open handle refers to the
// very same host file as before (device and inode of its descriptor, not only its name), at the
// same position; the host folder tree, the DOS tables, registers and memory are as before; and a
// run forward again ends exactly like the first one. A table of the cases that went wrong, and a
// seeded generator of random DOS call sequences that steps back and forth over each of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "services/nasm_program.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// ---- the whole state ------------------------------------------------------------------------------

struct WholeState {
  std::string machine;   // registers, flags and a hash of the whole memory
  std::string tables;    // the DOS tables
  std::string handles;   // every open handle: number, path, mode, position, which file it holds
  std::string names;     // the folder trees: every entry with its type and read-only mark
  std::string contents;  // what every file holds, in the trees and behind every handle
  std::string outside;   // a decoy tree beside the program folder
};

std::string hex(uint64_t v) {
  char t[20];
  std::snprintf(t, sizeof t, "%llx", static_cast<unsigned long long>(v));
  return t;
}

uint64_t memoryHash(const Machine& m) {
  uint64_t h = 1469598103934665603ull;
  int32_t a = 0;
  for (; a + 8 <= MEMORY_SIZE; a += 8) {
    uint64_t w;
    std::memcpy(&w, &m.MEMORY[a], 8);
    h = (h ^ w) * 1099511628211ull;
  }
  for (; a < MEMORY_SIZE; ++a) h = (h ^ m.MEMORY[a]) * 1099511628211ull;
  return h;
}

std::string registersOf(const Machine& m) {
  auto h = [](int v) { return hex(static_cast<uint16_t>(v)); };
  std::string t = "AX " + h(m.get_AX()) + " BX " + h(m.get_BX()) + " CX " + h(m.get_CX()) + " DX " + h(m.get_DX()) +
                  " SI " + h(m.SI) + " DI " + h(m.DI) + " BP " + h(m.BP) + " SP " + h(m.SP) + " DS " + h(m.DS) +
                  " ES " + h(m.ES) + " SS " + h(m.SS) + " CS " + h(m.CS) + " IP " + h(m.IP) + " flags";
  for (int f = 0; f < FLAG_COUNT; ++f) t += " " + std::to_string(m.flags[f]);
  return t + " memory " + hex(memoryHash(m));
}

std::string identity(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// Every entry below `top` (links not followed, `skip` left out): names with type and read-only
// mark, contents, and the identity of every regular file.
void walk(const fs::path& top, const fs::path& root, const fs::path& skip, std::string& names, std::string& contents,
          std::map<std::string, std::string>* ids) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(top, ec))) return;
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path p = it->path();
    if (p == skip) {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    const std::string key = p.lexically_relative(root).string();
    if (S_ISDIR(st.st_mode)) {
      names += key + "/ ";
    } else if (S_ISREG(st.st_mode)) {
      names += key + ((st.st_mode & S_IWUSR) ? "" : " (read-only)") + " ";
      std::ifstream in(p, std::ios::binary);
      contents += key + "=[" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "] ";
      if (ids) (*ids)[identity(st)] = key;
    } else {
      names += key + " (other) ";
    }
  }
}

// ---- the rig ----------------------------------------------------------------------------------------

class StepBackHandles : public ::testing::Test, public EmulatorRig {
 protected:
  StepBackHandles() {
    emu->start_emulator();
    fs::create_directories(folder.vdrive_dir() / "C");
    fs::create_directories(folder.output_dir());
    write("PRE.TXT", "pre-file contents, 32 bytes long");
    outside.write("deleted_bkp_1.dat", "decoy");
    outside.write("PRE.TXT", "decoy");
  }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(folder.output_dir() / name, std::ios::binary) << text;
  }

  WholeState capture() const {
    WholeState w;
    w.machine = registersOf(m);
    w.tables = dosTablesText(s.dos.tables());
    std::map<std::string, std::string> ids;
    walk(folder.vdrive_dir(), dir.path(), folder.tmp_dir(), w.names, w.contents, &ids);
    walk(folder.output_dir(), dir.path(), folder.tmp_dir(), w.names, w.contents, &ids);
    walk(outside.path(), outside.path(), {}, w.outside, w.outside, nullptr);
    std::map<std::string, int> firstHandle;  // file identity -> the lowest number holding it
    for (int n = 1; n <= DosState::MAX_FILES; ++n) {
      const VirtualFile* f = nullptr;
      for (int i = 1; i <= s.dos.iVFILE_COUNT; ++i)
        if (s.dos.files[i].iVFILE_NUMBER == n && s.dos.files[i].fd.ok()) f = &s.dos.files[i];
      if (!f) continue;
      struct stat st;
      std::string file = "gone";
      if (::fstat(f->fd.get(), &st) == 0) {
        const std::string id = identity(st);
        const auto named = ids.find(id);
        file = named != ids.end() ? named->second : "unnamed";
        const auto shared = firstHandle.emplace(id, n);
        if (!shared.second) file += " (same file as #" + std::to_string(shared.first->second) + ")";
      }
      w.handles += "#" + std::to_string(n) + " " + fs::path(f->sVFILE_PATH).lexically_relative(dir.path()).string() +
                   " mode " + std::to_string(f->byteVFILE_MODE) + " at " + std::to_string(::lseek(f->fd.get(), 0, SEEK_CUR)) +
                   " file " + file + "; ";
      w.contents += "#" + std::to_string(n) + "=[" + readAll(f->fd.get()) + "] ";
    }
    return w;
  }

  // The first difference, "" when equal; contents are compared only when `withContents`.
  static std::string difference(const WholeState& want, const WholeState& got, bool withContents) {
    auto one = [](const char* what, const std::string& a, const std::string& b) {
      return a == b ? std::string() : std::string(what) + ":\n  want " + a + "\n  got  " + b;
    };
    for (const std::string& d :
         {one("registers and memory", want.machine, got.machine), one("DOS tables", want.tables, got.tables),
          one("handles", want.handles, got.handles), one("folder tree", want.names, got.names),
          withContents ? one("file contents", want.contents, got.contents) : std::string(),
          one("outside the program folder", want.outside, got.outside)})
      if (!d.empty()) return d;
    return {};
  }

  void step() {
    emu->record_STEP();
    doStep(m);
    if (!m.bSTOP_EVERYTHING) emu->commit_STEP();
  }

  // One undo of step `step`: what it showed besides the note that byte writes stay. Written
  // bytes stay until the undo of their open or create, so after the undo of a write the files
  // are compared again only once a run forward has passed `lastUndoneWrite`, the newest step
  // whose write was undone.
  std::vector<std::string> stepBack(size_t step, size_t& lastUndoneWrite) {
    if (emu->stepBack.newest().iFILE_IO_OPERATION == FILE_OP_WRITE_BYTE) lastUndoneWrite = std::max(lastUndoneWrite, step);
    messages.entries.clear();
    emu->DO_STEP_BACK();
    std::vector<std::string> shown;
    for (const std::string& t : texts())
      if (t.find("byte-by-byte file write operations cannot be undone") == std::string::npos) shown.push_back(t);
    return shown;
  }

  // The names in the backup folder, "" when it holds none.
  std::string backupsLeft() const {
    std::string names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(emu->stepBack.files().backups().folder(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      if (it->path().filename() != "journal") names += it->path().filename().string() + " ";
    return names;
  }

  // Runs the loaded program to its end, then undoes it step by step to its start and runs it
  // again, comparing the whole state with the first run's after every step.
  void runBackAndForth() {
    std::vector<WholeState> states{capture()};
    while (!m.bTERMINATED && states.size() < 400) {
      step();
      states.push_back(capture());
    }
    ASSERT_TRUE(m.bTERMINATED);
    const size_t steps = states.size() - 1;
    size_t lastUndoneWrite = 0;
    for (size_t i = steps; i-- > 0;) {
      const std::vector<std::string> shown = stepBack(i + 1, lastUndoneWrite);
      ASSERT_EQ(shown, std::vector<std::string>{}) << "undo to step " << i;
      ASSERT_EQ(difference(states[i], capture(), lastUndoneWrite == 0), "") << "undo to step " << i;
    }
    EXPECT_EQ(backupsLeft(), "") << "every undo that used a backup takes it away";
    for (size_t i = 1; i <= steps; ++i) {
      step();
      ASSERT_EQ(difference(states[i], capture(), i >= lastUndoneWrite), "") << "step " << i << " run again";
    }
  }

  zx::testing::TempFolder outside;
};

// ---- the cases ------------------------------------------------------------------------------------

struct HandleCase {
  const char* name;
  const char* program;
};

void PrintTo(const HandleCase& c, std::ostream* os) { *os << c.name; }

class StepBackHandleCases : public StepBackHandles, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(StepBackHandleCases, EveryUndoGivesBackTheSameFilesAndTheRunAgainEndsAlike) {
  ASSERT_TRUE(loadComSource(GetParam().program));
  runBackAndForth();
}

const HandleCase kHandleCases[] = {
    {"two_handles_on_one_file", R"(
  mov ax, 3D00h        ; h1 reads PRE.TXT
  mov dx, pre
  int 21h
  mov [h1], ax
  mov ah, 3Fh
  mov bx, [h1]
  mov cx, 4
  mov dx, buf1
  int 21h
  mov ax, 3D01h        ; h2 opens it for writing and is closed
  mov dx, pre
  int 21h
  mov bx, ax
  mov ah, 3Eh
  int 21h
  mov ax, 3D02h        ; h3 writes ZZZZ at its start
  mov dx, pre
  int 21h
  mov [h3], ax
  mov bx, ax
  mov ah, 40h
  mov cx, 4
  mov dx, zz
  int 21h
  mov ah, 3Eh
  mov bx, [h3]
  int 21h
  mov ax, 4200h        ; h1 reads its start again: ZZZZ
  mov bx, [h1]
  xor cx, cx
  xor dx, dx
  int 21h
  mov ah, 3Fh
  mov bx, [h1]
  mov cx, 4
  mov dx, buf2
  int 21h
  hlt
pre: db 'PRE.TXT', 0
zz: db 'ZZZZ'
h1: dw 0
h3: dw 0
buf1: times 4 db 0
buf2: times 4 db 0
)"},
    {"create_over_an_open_file_then_close", R"(
  mov ax, 3D00h        ; handle 5 on PRE.TXT
  mov dx, pre
  int 21h
  mov [h5], ax
  mov ah, 3Ch          ; PRE.TXT created again: handle 6
  xor cx, cx
  mov dx, pre
  int 21h
  mov [h6], ax
  mov ax, 4202h        ; handle 5 to its end: 32
  mov bx, [h5]
  xor cx, cx
  xor dx, dx
  int 21h
  mov [pos], ax
  mov ah, 3Eh          ; handle 5 closed
  mov bx, [h5]
  int 21h
  mov ah, 40h          ; the new file gets "new"
  mov bx, [h6]
  mov cx, 3
  mov dx, text
  int 21h
  mov ah, 3Eh
  mov bx, [h6]
  int 21h
  hlt
pre: db 'PRE.TXT', 0
text: db 'new'
h5: dw 0
h6: dw 0
pos: dw 0
)"},
    {"create_on_a_new_drive_letter", R"(
  mov ah, 3Bh          ; Z:\ does not exist yet: CF set
  mov dx, zroot
  int 21h
  pushf
  mov ah, 3Ch          ; Z:\ZZ.TXT makes the drive folder
  xor cx, cx
  mov dx, zfile
  int 21h
  mov bx, ax
  mov ah, 3Eh
  int 21h
  mov ah, 39h          ; so does a folder on drive Y
  mov dx, ydir
  int 21h
  hlt
zroot: db 'Z:\', 0
zfile: db 'Z:\ZZ.TXT', 0
ydir: db 'Y:\DIR', 0
)"},
    {"attribute_change", R"(
  mov ax, 4301h        ; PRE.TXT read-only
  mov cx, 1
  mov dx, pre
  int 21h
  mov ax, 4300h
  mov dx, pre
  int 21h
  mov [attr], cx
  mov ax, 4301h        ; and writable again
  xor cx, cx
  mov dx, pre
  int 21h
  mov ax, 4301h        ; and read-only again
  mov cx, 1
  mov dx, pre
  int 21h
  hlt
pre: db 'PRE.TXT', 0
attr: dw 0
)"},
    {"close_of_a_read_only_file", R"(
  mov ah, 3Ch          ; RO.TXT created read-only: its handle still writes
  mov cx, 1
  mov dx, ro
  int 21h
  mov [h], ax
  mov ah, 40h
  mov bx, [h]
  mov cx, 2
  mov dx, text
  int 21h
  mov ah, 3Eh
  mov bx, [h]
  int 21h
  mov ax, 3D00h        ; opened for reading and closed
  mov dx, ro
  int 21h
  mov [h], ax
  mov ah, 3Eh
  mov bx, [h]
  int 21h
  hlt
ro: db 'RO.TXT', 0
text: db 'ro'
h: dw 0
)"},
    {"write_moves_the_position_back_with_its_undo", R"(
  mov ax, 3D02h        ; written twice: the undo of each write puts the position back
  mov dx, pre
  int 21h
  mov [h], ax
  mov ah, 40h
  mov bx, [h]
  mov cx, 3
  mov dx, text
  int 21h
  mov ah, 40h
  mov bx, [h]
  mov cx, 3
  mov dx, text
  int 21h
  mov ah, 3Eh
  mov bx, [h]
  int 21h
  hlt
pre: db 'PRE.TXT', 0
text: db 'abc'
h: dw 0
)"},
    {"program_end_with_open_files", R"(
  mov ax, 3D00h        ; two files still open when the program ends: the end closes them
  mov dx, pre
  int 21h
  mov bx, ax
  mov ah, 3Fh
  mov cx, 3
  mov dx, buf
  int 21h
  mov ah, 3Ch
  xor cx, cx
  mov dx, new
  int 21h
  mov ax, 4C00h
  int 21h
pre: db 'PRE.TXT', 0
new: db 'NEW.TXT', 0
buf: times 3 db 0
)"},
};

INSTANTIATE_TEST_SUITE_P(Programs, StepBackHandleCases, ::testing::ValuesIn(kHandleCases),
                         [](const ::testing::TestParamInfo<HandleCase>& info) { return std::string(info.param.name); });

// ---- random DOS call sequences ------------------------------------------------------------------------

// Programs of random DOS file, folder, drive, DTA and memory calls on a few names, with four
// handle slots. Each call guards itself so that the run never stops: a file is opened only when
// it exists (and for writing only when it is not read-only), a rename only onto a free name, and
// only handles from 5 up are used.
class CallGenerator {
 public:
  explicit CallGenerator(uint32_t seed) : rng_(seed) {}

  std::string program(int calls) {
    code_.clear();
    for (int i = 0; i < calls; ++i) call();
    return code_ + "  hlt\n" +
           "f0: db 'PRE.TXT', 0\nf1: db 'A.TXT', 0\nf2: db 'SUB\\B.TXT', 0\nf3: db 'Z:\\ZZ.TXT', 0\n"
           "f4: db 'Z:\\YY.TXT', 0\nd0: db 'SUB', 0\nd1: db 'Z:\\ZD', 0\nd2: db 'C:\\MYBUILD', 0\n"
           "d3: db 'Z:\\', 0\ntext: db 'abcdefgh'\nhs: dw 0, 0, 0, 0\nbuf: times 8 db 0\ndta: times 64 db 0\n";
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::string label() { return "L" + std::to_string(next_++); }
  void emit(const std::string& lines) { code_ += lines; }
  std::string file() { return "f" + std::to_string(pick(5)); }
  std::string slot() { return "[hs+" + std::to_string(2 * pick(4)) + "]"; }
  // Leaves BX on the slot's handle, or jumps to `skip` when it holds none.
  void handleOf(const std::string& slot, const std::string& skip) {
    emit("  mov bx, " + slot + "\n  cmp bx, 5\n  jb " + skip + "\n");
  }

  void call() {
    const std::string skip = label();
    switch (pick(16)) {
      case 0: {  // open, mode 0..2
        const int mode = pick(3);
        const std::string f = file();
        emit("  mov ax, 4300h\n  mov dx, " + f + "\n  int 21h\n  jc " + skip + "\n  test cl, " +
             (mode == 0 ? "10h" : "11h") + "\n  jnz " + skip + "\n  mov ax, 3D0" + std::to_string(mode) +
             "h\n  mov dx, " + f + "\n  int 21h\n  jc " + skip + "\n  mov " + slot() + ", ax\n");
        break;
      }
      case 1:  // create, now and then read-only
        emit("  mov ah, 3Ch\n  mov cx, " + std::to_string(pick(4) == 0 ? 1 : 0) + "\n  mov dx, " + file() +
             "\n  int 21h\n  jc " + skip + "\n  mov " + slot() + ", ax\n");
        break;
      case 2:
      case 3:  // close
        handleOf(slot(), skip);
        emit("  mov ah, 3Eh\n  int 21h\n");
        break;
      case 4:  // read
        handleOf(slot(), skip);
        emit("  mov ah, 3Fh\n  mov cx, " + std::to_string(1 + pick(6)) + "\n  mov dx, buf\n  int 21h\n");
        break;
      case 5:  // write
        handleOf(slot(), skip);
        emit("  mov ah, 40h\n  mov cx, " + std::to_string(1 + pick(4)) + "\n  mov dx, text+" +
             std::to_string(pick(4)) + "\n  int 21h\n");
        break;
      case 6: {  // seek from the start, the position or the end
        const int method = pick(3);
        const int offset = method == 0 ? pick(40) : method == 1 ? pick(9) - 4 : -pick(5);
        handleOf(slot(), skip);
        emit("  mov ax, 420" + std::to_string(method) + "h\n  mov cx, " + std::to_string(offset < 0 ? 0xFFFF : 0) +
             "\n  mov dx, " + std::to_string(offset & 0xFFFF) + "\n  int 21h\n");
        break;
      }
      case 7:  // delete
        emit("  mov ah, 41h\n  mov dx, " + file() + "\n  int 21h\n");
        break;
      case 8: {  // rename onto a free name of the same drive
        static const char* pairs[][2] = {{"f0", "f1"}, {"f1", "f0"}, {"f1", "f2"}, {"f2", "f0"}, {"f3", "f4"}, {"f4", "f3"}};
        const auto& p = pairs[pick(6)];
        emit(std::string("  mov ax, 4300h\n  mov dx, ") + p[1] + "\n  int 21h\n  jnc " + skip + "\n  mov ah, 56h\n  mov dx, " +
             p[0] + "\n  mov di, " + p[1] + "\n  int 21h\n");
        break;
      }
      case 9:  // attributes
        emit("  mov ax, 4301h\n  mov cx, " + std::to_string(pick(2)) + "\n  mov dx, " + file() + "\n  int 21h\n");
        break;
      case 10:  // make a folder
        emit("  mov ah, 39h\n  mov dx, d" + std::to_string(pick(2)) + "\n  int 21h\n");
        break;
      case 11:  // remove a folder
        emit("  mov ah, 3Ah\n  mov dx, d" + std::to_string(pick(2)) + "\n  int 21h\n");
        break;
      case 12:  // current folder
        emit("  mov ah, 3Bh\n  mov dx, d" + std::string(pick(2) ? "0" : (pick(2) ? "2" : "3")) + "\n  int 21h\n");
        break;
      case 13:  // current drive C or Z
        emit("  mov ah, 0Eh\n  mov dl, " + std::string(pick(3) ? "2" : "25") + "\n  int 21h\n");
        break;
      case 14:  // DTA, verify flag
        emit("  mov ah, 1Ah\n  mov dx, dta+" + std::to_string(16 * pick(4)) + "\n  int 21h\n  mov ah, 2Eh\n  mov al, " +
             std::to_string(pick(2)) + "\n  int 21h\n");
        break;
      default:  // a memory block, freed or not
        emit("  mov ah, 48h\n  mov bx, 10h\n  int 21h\n  jc " + skip + "\n" +
             (pick(2) ? "  push es\n  mov es, ax\n  mov ah, 49h\n  int 21h\n  pop es\n" : ""));
        break;
    }
    emit(skip + ":\n");
  }

  std::mt19937 rng_;
  std::string code_;
  int next_ = 0;
};

uint32_t fromEnvironment(const char* name, uint32_t otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : otherwise;
}

// Runs each program forward; now and then steps back a random number of steps and forward
// again, comparing the whole state after every step with the first run's; with the backup folder
// on one disk with the drives, and on another (every rename to or from it fails as across disks,
// so that backups are copies). More programs: ZX_STEP_BACK_PROGRAMS; another series:
// ZX_STEP_BACK_SEED.
class RandomDosCalls : public StepBackHandles, public ::testing::WithParamInterface<bool> {};

TEST_P(RandomDosCalls, AreSteppedBackAndForthToTheSameState) {
  if (GetParam())
    emu->stepBack.files().backups().setRename([](int, const char*, int, const char*, bool) {
      errno = EXDEV;
      return -1;
    });
  const uint32_t seed = fromEnvironment("ZX_STEP_BACK_SEED", 30);
  const uint32_t programs = fromEnvironment("ZX_STEP_BACK_PROGRAMS", 6);
  std::mt19937 walks(seed);
  CallGenerator generator(seed);
  for (uint32_t p = 0; p < programs; ++p) {
    const std::string source = generator.program(14 + static_cast<int>(p % 8));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", program " + std::to_string(p) + ":\n" + source);
    // Every program starts from the same files.
    fs::remove_all(folder.output_dir());
    fs::remove_all(folder.vdrive_dir());
    fs::create_directories(folder.vdrive_dir() / "C");
    fs::create_directories(folder.output_dir());
    write("PRE.TXT", "pre-file contents, 32 bytes long");
    ASSERT_TRUE(loadComSource(source));
    std::vector<WholeState> states{capture()};
    while (!m.bTERMINATED && states.size() < 2000) {
      step();
      states.push_back(capture());
      const int done = static_cast<int>(states.size()) - 1;
      if (walks() % 4 != 0 || emu->stepBack.files().iTRACKED_COUNT > 150) continue;
      const int back = 1 + static_cast<int>(walks() % static_cast<uint32_t>(std::min(done, 25)));
      size_t lastUndoneWrite = 0;
      for (int j = 1; j <= back; ++j) {
        const size_t to = static_cast<size_t>(done - j);
        ASSERT_EQ(stepBack(to + 1, lastUndoneWrite), std::vector<std::string>{}) << "undo to step " << to;
        ASSERT_EQ(difference(states[to], capture(), lastUndoneWrite == 0), "") << "undo to step " << to;
      }
      for (int j = back - 1; j >= 0; --j) {
        const size_t at = static_cast<size_t>(done - j);
        step();
        ASSERT_EQ(difference(states[at], capture(), at >= lastUndoneWrite), "") << "step " << at << " run again";
      }
    }
    ASSERT_TRUE(m.bTERMINATED);
  }
}

INSTANTIATE_TEST_SUITE_P(, RandomDosCalls, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "across_disks" : "on_one_disk"; });

}  // namespace
}  // namespace zx::test
