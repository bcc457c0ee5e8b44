// Step back: every instruction of a program is undone back to the whole machine state from
// before it; the history holds 200 instructions; DOS file operations are undone through backups.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <set>

#include "emulator_fixture.h"
#include "cpu/fpu_state.h"
#include "foundation/io_ports.h"
#include "services/dos_files.h"
#include "services/nasm_program.h"

namespace zx::test {
namespace {

// Everything an instruction of the test program can change.
struct MachineState {
  std::vector<uint8_t> memory;
  std::array<uint8_t, 8> bytes{};
  std::array<int16_t, 9> words{};
  std::array<int8_t, FLAG_COUNT> flags{};
  bool rep = false, repne = false, seg = false;
  SegName segName = SegName::DS;
  std::array<uint8_t, FPU_STATE_SIZE> fpu{};
  int32_t pageBase = 0;
  AluRegisters alu;
  std::vector<uint8_t> ports;

  static MachineState of(const Machine& m) {
    MachineState s;
    s.memory.assign(m.MEMORY.get(), m.MEMORY.get() + MEMORY_SIZE);
    s.bytes = {m.AL, m.AH, m.BL, m.BH, m.CL, m.CH, m.DL, m.DH};
    s.words = {m.DS, m.ES, m.SI, m.DI, m.BP, m.CS, m.IP, m.SS, m.SP};
    s.flags = m.flags;
    s.rep = m.bREP_PREFIX;
    s.repne = m.bREPNE_PREFIX;
    s.seg = m.bSEGMENT_REPLACEMENT;
    s.segName = m.sSEGMENT_REPLACEMENT_NAME;
    s.fpu = m.FPU_STATE;
    s.pageBase = m.lVIDEO_PAGE_BASE;
    s.alu = m.alu;
    for (int p = 0x60; p < 0x64; ++p) s.ports.push_back(READ_IO_BYTE(m.sPORT_FILE, p));
    return s;
  }
};

// The first difference, as a readable text ("" when equal).
std::string difference(const MachineState& a, const MachineState& b) {
  for (size_t i = 0; i < a.memory.size(); ++i)
    if (a.memory[i] != b.memory[i]) return "memory at " + std::to_string(i);
  if (a.bytes != b.bytes) return "byte registers";
  if (a.words != b.words) return "word registers";
  if (a.flags != b.flags) return "flags";
  if (a.rep != b.rep || a.repne != b.repne || a.seg != b.seg || a.segName != b.segName) return "prefixes";
  if (a.fpu != b.fpu) return "FPU state";
  if (a.pageBase != b.pageBase) return "page base";
  if (a.alu.A != b.alu.A || a.alu.B != b.alu.B || a.alu.C != b.alu.C) return "ALU";
  if (a.ports != b.ports) return "ports";
  return "";
}

class StepBackProgram : public ::testing::Test, public EmulatorRig {
 protected:
  StepBackProgram() { emu->start_emulator(); }

  bool loadProgram(const std::string& source) {
    if (!loadComSource(source)) return false;
    // The FPU starts initialised (its first use would initialise it before the record is made),
    // and the ALU window is shown, so that step back restores the ALU registers too.
    INIT_FPU(m);
    m.bFPU_INITIALIZED = true;
    m.bALU_WINDOW_VISIBLE = true;
    return true;
  }
  // One step as the step driver runs it.
  void step() {
    emu->record_STEP();
    doStep(m);
    if (!m.bSTOP_EVERYTHING) emu->commit_STEP();
  }
};

const char* kProgram = R"(
  mov ax, 1234h
  push ax
  push word [data]
  pop bx
  pop cx
  mov [data+2], bx
  mov al, 5Ah
  out 60h, al
  mov ax, 0BEEFh
  out 62h, ax
  mov si, data
  mov di, buf
  mov cx, 4
  cld
  rep movsb
  mov di, buf
  mov al, 78h
  mov cx, 4
  repne scasb
  mov si, data
  mov di, buf2
  es movsw
  std
  lodsb
  cld
  fld dword [fval]
  fadd st0, st0
  fstp dword [fval2]
  finit
  mov ah, 5
  mov al, 1
  int 10h
  mov ah, 0Eh
  mov al, 'Q'
  int 10h
  mov ax, 0FFFFh
  add ax, 1
  sahf
  cmc
  xchg ax, dx
  hlt
data: dw 5678h, 0
fval: dd 1.5
fval2: dd 0
buf: times 8 db 0
buf2: dw 0
)";

TEST_F(StepBackProgram, EveryInstructionIsUndoneToTheWholeStateBeforeIt) {
  ASSERT_TRUE(loadProgram(kProgram));
  int steps = 0;
  while (!m.bTERMINATED && steps < 200) {
    const MachineState before = MachineState::of(m);
    step();
    ++steps;
    const bool ended = m.bTERMINATED;
    emu->DO_STEP_BACK();
    const std::string diff = difference(before, MachineState::of(m));
    ASSERT_EQ(diff, "") << "after step " << steps << " at IP " << std::hex << u(before.words[6]);
    EXPECT_FALSE(m.bTERMINATED);
    step();  // again, to go on
    if (ended) {
      ASSERT_TRUE(m.bTERMINATED);
    }
  }
  EXPECT_TRUE(m.bTERMINATED);
  EXPECT_GT(steps, 40);
}

TEST_F(StepBackProgram, TheWholeRunIsUndoneStepByStep) {
  ASSERT_TRUE(loadProgram(kProgram));
  std::vector<MachineState> states;
  while (!m.bTERMINATED && states.size() < 200) {
    states.push_back(MachineState::of(m));
    step();
  }
  for (size_t i = states.size(); i-- > 0;) {
    ASSERT_TRUE(emu->stepBack.canStepBack());
    emu->DO_STEP_BACK();
    ASSERT_EQ(difference(states[i], MachineState::of(m)), "") << "undo to step " << i;
  }
  EXPECT_FALSE(emu->stepBack.canStepBack());
  EXPECT_FALSE(view.backEnabled);
}

TEST_F(StepBackProgram, TheHistoryHolds200Instructions) {
  ASSERT_TRUE(loadProgram("l: inc ax\n jmp l"));
  std::vector<MachineState> states;
  for (int i = 0; i < 250; ++i) {
    states.push_back(MachineState::of(m));
    step();
  }
  for (int i = 0; i < 200; ++i) emu->DO_STEP_BACK();
  EXPECT_EQ(difference(states[50], MachineState::of(m)), "");
  EXPECT_FALSE(emu->stepBack.canStepBack());
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(texts(), std::vector<std::string>{"There are no recorded back steps ...."});
  EXPECT_EQ(difference(states[50], MachineState::of(m)), "");
}

TEST_F(StepBackProgram, ARecordSlotReusedAfterAnOutKeepsNoOldPortValue) {
  // The OUT's record slot is opened again 201 steps later by an INC: undoing the INC must not
  // write the port's value from before the OUT back.
  ASSERT_TRUE(loadProgram("mov al, 5Ah\n out 60h, al\n l: inc bx\n jmp l"));
  WRITE_IO_BYTE(m.sPORT_FILE, 0x60, 0x11);
  step();
  step();
  ASSERT_EQ(READ_IO_BYTE(m.sPORT_FILE, 0x60), 0x5A);
  for (int i = 0; i < 200; ++i) step();  // the ring has 201 records: the next one is the OUT's
  const MachineState before = MachineState::of(m);
  step();
  emu->DO_STEP_BACK();
  EXPECT_EQ(difference(before, MachineState::of(m)), "");
  EXPECT_EQ(READ_IO_BYTE(m.sPORT_FILE, 0x60), 0x5A);
}

TEST_F(StepBackProgram, AnUncommittedStepIsUndoneLikeACommittedOne) {
  ASSERT_TRUE(loadProgram("mov ax, 1\n mov bx, 2\n hlt"));
  step();
  const MachineState before = MachineState::of(m);
  emu->record_STEP();
  doStep(m);  // the run was stopped inside: no commit
  emu->DO_STEP_BACK();
  EXPECT_EQ(difference(before, MachineState::of(m)), "");
}

TEST_F(StepBackProgram, OverflowAndScrollNotesClearTheScreen) {
  ASSERT_TRUE(loadProgram("mov cx, 5000\n mov di, 8000h\n rep stosb\n hlt"));
  step();
  step();
  step();  // REP prefix
  const MachineState before = MachineState::of(m);
  // One step that writes 5000 bytes: the string instruction repeats inside one step or in
  // several; either way a 4001st write inside one record sets the overflow note.
  emu->record_STEP();
  for (int i = 0; i < 4001; ++i) m.mWRITE_BYTE(0x20000 + i, 0xEE);
  emu->commit_STEP();
  messages.entries.clear();
  emu->DO_STEP_BACK();
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("memory write operation exceeded 4000 bytes."), std::string::npos);
  EXPECT_EQ(at(0x20000), 0);
  EXPECT_EQ(at(0x20000 + 3999), 0);
  EXPECT_EQ(at(0x20000 + 4000), 0xEE) << "the 4001st write is not restored";
  EXPECT_EQ(before.words, MachineState::of(m).words);
}

TEST_F(StepBackProgram, AWordThatNoLongerFitsKeepsItsFirstByte) {
  // 3999 bytes logged, then a word: its low byte is the 4000th write, its high byte the first
  // one past the log.
  ASSERT_TRUE(loadProgram("nop\n hlt"));
  emu->record_STEP();
  for (int i = 0; i < 3999; ++i) m.mWRITE_BYTE(0x20000 + i, 0xEE);
  m.mWRITE_WORD(0x30000, 0x11, 0x22);
  emu->commit_STEP();
  EXPECT_EQ(emu->stepBack.newest().iWRITE_COUNT, 4000);
  messages.entries.clear();
  emu->DO_STEP_BACK();
  EXPECT_EQ(at(0x20000 + 3998), 0);
  EXPECT_EQ(at(0x30000), 0) << "the 4000th write is restored";
  EXPECT_EQ(at(0x30001), 0x22) << "the 4001st is not";
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_NE(texts()[0].find("memory write operation exceeded 4000 bytes."), std::string::npos);
}

TEST_F(StepBackProgram, AStepAfterAnUndoIsRecordedAndUndoneInTurn) {
  ASSERT_TRUE(loadProgram("mov word [500h], 1111h\n mov word [500h], 2222h\n mov word [502h], 3333h\n hlt"));
  const MachineState start = MachineState::of(m);
  step();
  const MachineState afterFirst = MachineState::of(m);
  step();
  emu->DO_STEP_BACK();
  ASSERT_EQ(difference(afterFirst, MachineState::of(m)), "");
  m.IP = static_cast<int16_t>(u(m.IP) + 6);  // on to the third instruction
  const MachineState beforeThird = MachineState::of(m);
  step();
  ASSERT_EQ(wordAt(0x7000 + 0x502), 0x3333);
  emu->DO_STEP_BACK();
  EXPECT_EQ(difference(beforeThird, MachineState::of(m)), "");
  emu->DO_STEP_BACK();
  EXPECT_EQ(difference(start, MachineState::of(m)), "");
  EXPECT_FALSE(emu->stepBack.canStepBack());
}

TEST_F(StepBackProgram, StepsRunWhileTheAluWindowIsHiddenKeepTheAluRegistersShownLast) {
  ASSERT_TRUE(loadProgram("add ax, 1111h\n add ax, 2222h\n add ax, 3333h\n hlt"));
  m.alu = {0x0102, 0x0304, 0x0506, false};
  const AluRegisters shown = m.alu;
  step();  // recorded while the window is shown
  m.bALU_WINDOW_VISIBLE = false;
  step();
  step();
  ASSERT_NE(m.alu.A, shown.A);
  m.bALU_WINDOW_VISIBLE = true;
  emu->DO_STEP_BACK();  // the third step's record holds the registers last recorded while shown
  EXPECT_EQ(m.alu.A, shown.A);
  EXPECT_EQ(m.alu.B, shown.B);
  EXPECT_EQ(m.alu.C, shown.C);
}

TEST_F(StepBackProgram, TheCommandFollowsTheHistory) {
  ASSERT_TRUE(loadProgram("l: inc ax\n jmp l"));
  EXPECT_FALSE(view.backEnabled);
  step();
  step();
  EXPECT_TRUE(view.backEnabled);
  emu->DO_STEP_BACK();
  EXPECT_TRUE(view.backEnabled) << "one record is left";
  emu->DO_STEP_BACK();
  EXPECT_FALSE(view.backEnabled);
  step();
  EXPECT_TRUE(view.backEnabled) << "enabled again by the next step";
  emu->stepBack.ResetStepBackRecording();
  EXPECT_FALSE(view.backEnabled);
  step();
  EXPECT_TRUE(view.backEnabled);
  RecordingView other;
  emu->setView(&other);
  EXPECT_TRUE(other.backEnabled) << "a new view learns that the command can run";
  emu->setView(&view);
}

// Writes that meet the edges of the memory map and of what the views show: each step of the
// program is undone to the whole state before it, newest first.
struct WriteEdgeCase {
  const char* name;
  const char* source;
  void (*views)(Machine&);  // what the views show while the program runs
};

void PrintTo(const WriteEdgeCase& c, std::ostream* os) { *os << c.name; }

class StepBackWriteEdges : public StepBackProgram, public ::testing::WithParamInterface<WriteEdgeCase> {};

TEST_P(StepBackWriteEdges, EveryStepIsUndoneToTheStateBeforeIt) {
  ASSERT_TRUE(loadProgram(GetParam().source));
  // Old bytes that differ from what the program writes, around offset FFFFh of DS (07000h) and
  // around the end of the text page.
  for (int32_t a = 0x16FF0; a < 0x17010; ++a) m.MEMORY[a] = static_cast<uint8_t>(a * 13);
  for (int32_t a = 0xB8FF0; a < 0xB9010; ++a) m.MEMORY[a] = static_cast<uint8_t>(a * 7);
  if (GetParam().views) GetParam().views(m);
  std::vector<MachineState> states;
  while (!m.bTERMINATED && states.size() < 50) {
    states.push_back(MachineState::of(m));
    step();
  }
  ASSERT_TRUE(m.bTERMINATED);
  for (size_t i = states.size(); i-- > 0;) {
    emu->DO_STEP_BACK();
    ASSERT_EQ(difference(states[i], MachineState::of(m)), "") << "undo of step " << i;
  }
}

const char* kEdgeProgram = R"(
  mov ax, 0A1B2h
  mov [0FFFFh], ax
  mov byte [0FFFFh], 5
  inc word [0FFFFh]
  mov sp, 1
  push ax
  mov sp, 0
  push ax
  mov bx, 0B800h
  mov es, bx
  mov di, 0FFFh
  mov cx, 2
  rep stosw
  mov word [es:0FFEh], 4142h
  mov di, 0FFFFh
  mov cx, 2
  rep stosw
  hlt
)";

void showNothing(Machine&) {}
void memoryPaneFromTheNextSegment(Machine& m) {
  m.lMEM_FIRST_ADR = 0x17000;
  m.lMEM_LAST_ADR = 0x170FF;
}
void disassemblyOverTheWrap(Machine& m) {
  m.lDIS_FIRST_ADR = 0x16FFF;
  m.lDIS_LAST_ADR = 0x16FFF;
}
void stackWindowOverTheTop(Machine& m) {
  m.bFRM_STACK_LOADED = true;
  m.lStackShownFrom = 0x16FF0;
  m.lStackShownUntil = 0x17000;
}
void graphicsMode(Machine& m) {
  m.bGRAPHICS_MODE = true;
  m.lGRAPHICS_MEMORY_SIZE = 0x10000;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, StepBackWriteEdges,
    ::testing::Values(WriteEdgeCase{"no_view_on_the_written_bytes", kEdgeProgram, showNothing},
                      WriteEdgeCase{"memory_pane_from_the_next_segment", kEdgeProgram, memoryPaneFromTheNextSegment},
                      WriteEdgeCase{"disassembly_pane_on_offset_FFFFh", kEdgeProgram, disassemblyOverTheWrap},
                      WriteEdgeCase{"stack_window_over_the_wrap", kEdgeProgram, stackWindowOverTheTop},
                      WriteEdgeCase{"graphics_mode", kEdgeProgram, graphicsMode}),
    [](const ::testing::TestParamInfo<WriteEdgeCase>& info) { return std::string(info.param.name); });

// ---- DOS file operations of a running program -----------------------------------------------------

// The host side of the DOS services: every file and folder under the drive and output folders
// (the backups in vdrive/tmp aside), and the handle table with each open file's position.
struct HostFiles {
  std::map<std::string, std::string> tree;  // relative path -> contents ("<dir>" for a folder)
  std::map<int, std::string> handles;       // file number -> "path mode position"

  static HostFiles of(const Services& s) {
    namespace fs = std::filesystem;
    HostFiles h;
    const fs::path root = s.folder.root();
    for (const fs::path& top : {s.folder.vdrive_dir(), s.folder.output_dir()}) {
      std::error_code ec;
      if (!fs::exists(top, ec)) continue;
      for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path p = it->path();
        if (p == s.folder.tmp_dir()) {
          it.disable_recursion_pending();
          continue;
        }
        const std::string key = p.lexically_relative(root).string();
        if (it->is_directory()) {
          h.tree[key] = "<dir>";
        } else {
          std::ifstream in(p, std::ios::binary);
          h.tree[key] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
      }
    }
    for (int n = 1; n <= DosState::MAX_FILES; ++n) {
      const std::string path = get_FILENAME_from_FILENUM(s.dos, n);
      if (path.empty()) continue;
      h.handles[n] = path + " " + std::to_string(get_FILE_MODE_from_FILENUM(s.dos, n)) + " " +
                     std::to_string(get_FILE_POSITION(s.dos, n));
    }
    return h;
  }
  bool operator==(const HostFiles&) const = default;
};

std::string describe(const HostFiles& h) {
  std::string t;
  for (const auto& [k, v] : h.tree) t += k + "=[" + v + "] ";
  for (const auto& [n, v] : h.handles) t += "#" + std::to_string(n) + ":" + v + " ";
  return t;
}

// Every DOS file and folder operation, on drive C (vdrive/C) and in the output folder (the
// current folder C:\MYBUILD), with one that fails.
const char* kFileProgram = R"(
  mov ah, 39h          ; make c:\work
  mov dx, dir
  int 21h
  mov ah, 39h          ; again: it exists, the service fails
  mov dx, dir
  int 21h
  mov ah, 3Ch          ; create c:\work\a.txt
  xor cx, cx
  mov dx, fa
  int 21h
  mov [h], ax
  mov bx, ax
  mov ah, 40h          ; write 3 bytes
  mov cx, 3
  mov dx, text
  int 21h
  mov ah, 42h          ; seek to offset 1
  mov al, 0
  mov bx, [h]
  xor cx, cx
  mov dx, 1
  int 21h
  mov ah, 40h          ; write 1 byte there
  mov bx, [h]
  mov cx, 1
  mov dx, text2
  int 21h
  mov ah, 3Eh          ; close
  mov bx, [h]
  int 21h
  mov ah, 3Dh          ; open keep.txt for reading and writing
  mov al, 2
  mov dx, fk
  int 21h
  mov [h], ax
  mov ah, 42h          ; seek to its end
  mov al, 2
  mov bx, [h]
  xor cx, cx
  xor dx, dx
  int 21h
  mov ah, 40h          ; append 2 bytes
  mov bx, [h]
  mov cx, 2
  mov dx, text
  int 21h
  mov ah, 3Eh
  mov bx, [h]
  int 21h
  mov ah, 3Dh          ; open keep.txt for reading
  mov al, 0
  mov dx, fk
  int 21h
  mov [h], ax
  mov ah, 3Fh          ; read 4 bytes
  mov bx, [h]
  mov cx, 4
  mov dx, buf
  int 21h
  mov ah, 3Eh
  mov bx, [h]
  int 21h
  mov ah, 56h          ; rename c:\work\a.txt to c:\work\b.txt
  mov dx, fa
  mov di, fb
  int 21h
  mov ah, 41h          ; delete it
  mov dx, fb
  int 21h
  mov ah, 41h          ; delete old.txt
  mov dx, fo
  int 21h
  mov ah, 3Ah          ; remove c:\work
  mov dx, dir
  int 21h
  mov ah, 3Ch          ; create over keep.txt
  xor cx, cx
  mov dx, fk
  int 21h
  mov [h], ax
  mov ah, 3Eh
  mov bx, [h]
  int 21h
  hlt
dir: db 'c:\work', 0
fa: db 'c:\work\a.txt', 0
fb: db 'c:\work\b.txt', 0
fk: db 'keep.txt', 0
fo: db 'old.txt', 0
text: db 'abc'
text2: db 'X'
h: dw 0
buf: times 4 db 0
)";

class DosFileStepBack : public StepBackProgram {
 protected:
  DosFileStepBack() {
    // The drive folder exists already (the services make a missing one on demand, for good).
    std::filesystem::create_directories(folder.vdrive_dir() / "C");
    std::filesystem::create_directories(folder.output_dir());
    std::ofstream(folder.output_dir() / "keep.txt", std::ios::binary) << "KEEP";
    std::ofstream(folder.output_dir() / "old.txt", std::ios::binary) << "OLD";
  }
  // The kinds of file operation the run went through.
  std::set<int> kinds;
  void stepAndNote() {
    step();
    kinds.insert(emu->stepBack.newest().iFILE_IO_OPERATION);
  }
};

TEST_F(DosFileStepBack, EveryInstructionIsUndoneWithItsFileOperation) {
  ASSERT_TRUE(loadProgram(kFileProgram));
  int steps = 0;
  while (!m.bTERMINATED && steps < 400) {
    const MachineState before = MachineState::of(m);
    const HostFiles filesBefore = HostFiles::of(s);
    stepAndNote();
    ++steps;
    const int kind = emu->stepBack.newest().iFILE_IO_OPERATION;
    const bool ended = m.bTERMINATED;
    messages.entries.clear();
    emu->DO_STEP_BACK();
    ASSERT_EQ(difference(before, MachineState::of(m)), "") << "after step " << steps;
    if (kind == FILE_OP_WRITE_BYTE) {
      // Byte writes stay (the undo of their create or open takes them back): a note says so.
      ASSERT_EQ(texts().size(), 1u);
      EXPECT_NE(texts()[0].find("byte-by-byte file write operations cannot be undone"), std::string::npos);
      EXPECT_EQ(HostFiles::of(s).handles, filesBefore.handles) << "the write's position goes back, step " << steps;
    } else {
      ASSERT_EQ(HostFiles::of(s), filesBefore)
          << "after step " << steps << " (file operation " << kind << "): " << describe(HostFiles::of(s))
          << " instead of " << describe(filesBefore);
      EXPECT_EQ(texts(), std::vector<std::string>{});
    }
    step();  // again, to go on
    if (ended) {
      ASSERT_TRUE(m.bTERMINATED);
    }
  }
  EXPECT_TRUE(m.bTERMINATED);
  EXPECT_EQ(kinds, (std::set<int>{FILE_OP_NONE, FILE_OP_DELETE, FILE_OP_REMOVE_DIR, FILE_OP_RENAME,
                                  FILE_OP_WRITE_BYTE, FILE_OP_MAKE_DIR, FILE_OP_CREATE, FILE_OP_SEEK,
                                  FILE_OP_OPEN, FILE_OP_CLOSE}))
      << "the program goes through every kind of file operation";
}

TEST_F(DosFileStepBack, TheWholeRunIsUndoneToTheFilesBeforeIt) {
  ASSERT_TRUE(loadProgram(kFileProgram));
  const HostFiles start = HostFiles::of(s);
  std::vector<MachineState> states;
  while (!m.bTERMINATED && states.size() < 200) {
    states.push_back(MachineState::of(m));
    stepAndNote();
  }
  ASSERT_TRUE(m.bTERMINATED);
  EXPECT_EQ(HostFiles::of(s).tree.count("output/old.txt"), 0u);
  EXPECT_EQ(HostFiles::of(s).tree.at("output/keep.txt"), "") << "the last create emptied it";
  for (size_t i = states.size(); i-- > 0;) {
    ASSERT_TRUE(emu->stepBack.canStepBack());
    emu->DO_STEP_BACK();
    ASSERT_EQ(difference(states[i], MachineState::of(m)), "") << "undo to step " << i;
  }
  EXPECT_EQ(HostFiles::of(s), start) << describe(HostFiles::of(s)) << " instead of " << describe(start);
}

}  // namespace
}  // namespace zx::test
