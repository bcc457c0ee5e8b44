// The emulated PC's processor-side state: memory, registers, flags, ALU registers, FPU image,
// prefix state and run state, with the memory and register accessors that every instruction,
// service, loader and debugger window uses.
//
// Views and services of the higher layers (screen, memory list, disassembly pane, stack window,
// step-back history, interrupt services, DOS tables) are reached through MachineHooks, which
// those layers fill at start-up. The memory writers test a few cached ranges before they call
// any hook, so writes that no view shows cost a handful of comparisons.
#pragma once

#include <array>
#include <bit>
#include <type_traits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace zx {

// Linear addresses 0..10FFF1h: FFFF:FFFF lies inside, nothing wraps at 1 MB.
inline constexpr int32_t MEMORY_SIZE = 1114098;
inline constexpr int32_t LAST_BYTE_ADDRESS = MEMORY_SIZE - 1;  // 10FFF1h
inline constexpr int FPU_STATE_SIZE = 94;
// The DOS Ctrl-Break flag (INT 21h AH=33h) of a machine that starts or is reset: checking on.
inline constexpr uint8_t BREAK_FLAG_DEFAULT = 1;

// Flag cells in the order of the flags window.
enum Flag : uint8_t { CF, ZF, SF, OF, PF, AF, IF_, DF, FLAG_COUNT };

// Segment named by a pending override prefix.
enum class SegName : uint8_t { ES, CS, SS, DS };

// What an interrupt service did with the step.
enum class ServiceResult : uint8_t { Done, Waiting };

class Machine;

// A value that a memory view depends on: it reads and assigns like a T, and every assignment
// tells the machine, which rebuilds its map of watched memory pages (Machine::viewsChanged).
template <class T>
class ViewField {
 public:
  ViewField(Machine* owner, T v) : v_(v), owner_(owner) {}
  ViewField(const ViewField&) = delete;
  ViewField& operator=(T v);
  ViewField& operator=(const ViewField& o) { return *this = o.v_; }
  operator T() const { return v_; }
  T value() const { return v_; }

 private:
  T v_;
  Machine* owner_;
};

// Calls that run from the processor up into the higher layers. Every member has a neutral
// default so that a bare Machine (tests, benchmarks) runs with no views attached.
class MachineHooks {
 public:
  virtual ~MachineHooks() = default;

  // Step-back history.
  virtual void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine&, int32_t address) {}
  virtual void set_bOUT_for_STEPBACK(Machine&, int32_t port, uint8_t oldValue) {}
  virtual void set_wOUT_for_STEPBACK(Machine&, int32_t port, int16_t oldValue) {}
  virtual void set_StepBack_for_FPU(Machine&, const uint8_t* state94) {}
  virtual void ResetStepBackRecording(Machine&) {}

  // Emulated screen.
  virtual void show_if_not_visible(Machine&) {}
  virtual void updateScreen_at_loc(Machine&, int32_t address) {}
  virtual void updatePIXEL_at_loc(Machine&, int32_t address, bool twoBytes) {}

  // Memory list, disassembly pane and stack window of the debugger.
  virtual void setMEMVALUE(Machine&, int32_t address, uint8_t value) {}
  virtual void disassemble_FROM(Machine&, int32_t address) {}
  virtual void selectDisassembledLine(Machine&, int32_t address, uint32_t colour) {}
  virtual void clear_disassembly_list(Machine&) {}
  virtual void setStackView(Machine&) {}

  // Run control and windows of the emulator.
  virtual void stopAutoStep(Machine&) {}
  // The processor reset: a pending keyboard wait (of the screen) ends.
  virtual void cancelInputWait(Machine&) {}
  virtual void hideHardwareInterruptLabel(Machine&) {}
  virtual void showFPU_STATE(Machine&) {}

  // Flags window: a flag cell was written (recolour, re-run the flag analyser).
  virtual void flagWritten(Machine&, Flag) {}
  // ALU window: the ALU registers changed (redraw when visible).
  virtual void aluChanged(Machine&) {}

  // BIOS, DOS and mouse services behind the trap FF FF CD nn.
  virtual ServiceResult do_INT(Machine&, uint8_t number) { return ServiceResult::Done; }
  virtual void set_DOS_FILE_SYSTEM_DEFAULTS(Machine&) {}
  virtual void CLOSE_ALL_VIRTUAL_FILES(Machine&) {}
  virtual void reset_DOS_MEMORY_BLOCKS(Machine&) {}
};

// The ALU's operand and result registers (shown bit by bit in the ALU window) and its flag switch.
struct AluRegisters {
  uint16_t A = 0, B = 0, C = 0;
  bool bSET_FLAGS = false;
};

// The processor's registers, flag cells and pending prefixes, in one small block that the
// step-back history copies at once. The general registers overlay an array in the order of the
// register numbers of the instruction encoding (AX CX DX BX SP BP SI DI), so that an access by
// number is an index; the byte registers are the halves of the first four (x86 hosts are little
// endian).
struct RegisterFile {
  union {
    struct {
      uint8_t AL, AH, CL, CH, DL, DH, BL, BH;
      int16_t SP, BP, SI, DI;
    };
    uint8_t regBytes[16];
    int16_t regWords[8] = {};
  };
  int16_t ES = 0, CS = 0x50, SS = 0, DS = 0;
  int16_t IP = 0;
  // Flag cells in the order of Flag: -1 before the first write, then 0 or 1.
  std::array<int8_t, FLAG_COUNT> flags{-1, -1, -1, -1, -1, -1, -1, -1};
  bool bREP_PREFIX = false;
  bool bREPNE_PREFIX = false;
  bool bSEGMENT_REPLACEMENT = false;
  SegName sSEGMENT_REPLACEMENT_NAME = SegName::DS;

  // Where byte register n (AL CL DL BL AH CH DH BH) lies in regBytes.
  static constexpr int byteSlot(int n) { return ((n & 3) << 1) | ((n >> 2) & 1); }
  // A repeat prefix is pending (the two cells read at once).
  bool repeatPending() const {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(this) + offsetof(RegisterFile, bREP_PREFIX), 2);
    return v != 0;
  }
};
static_assert(offsetof(RegisterFile, bREPNE_PREFIX) == offsetof(RegisterFile, bREP_PREFIX) + 1);
static_assert(std::endian::native == std::endian::little, "the register overlay needs a little-endian host");
static_assert(std::is_trivially_copyable_v<RegisterFile>);

// The old bytes of the memory writes of one instruction, in the order of the writes (entries
// 0..iWRITE_COUNT-1), as the step-back history keeps them. While the history records, it lends
// the machine the log of its open record (Machine::lendStepWriteLog) and the memory writers fill it
// themselves; the writes that no longer fit go through the keep_BYTE_CHANGE hook.
struct StepWriteLog {
  static constexpr int16_t CAPACITY = 4000;
  int16_t iWRITE_COUNT = 0;
  std::array<int32_t, CAPACITY> lADDRESS;
  std::array<uint8_t, CAPACITY> uOLD_BYTE;
};

class Machine : public RegisterFile {
 public:
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- memory -------------------------------------------------------------------------------
  std::unique_ptr<uint8_t[]> MEMORY;  // MEMORY_SIZE bytes, zero at start

  // ---- registers, flags and prefix state: the RegisterFile base (AL, SI, CS, IP, flags ...) -
  int32_t curByte = 0;

  // ---- ALU and FPU --------------------------------------------------------------------------
  AluRegisters alu;
  bool bALU_WINDOW_VISIBLE = false;  // step back saves the ALU registers only while shown
  std::array<uint8_t, FPU_STATE_SIZE> FPU_STATE{};
  bool bFPU_INITIALIZED = false;
  bool bFRM_FPU_LOADED = false;
  bool bFRM_FLAGS_LOADED = false;  // the flags window exists (closing it only hides it)
  bool bALU_LOADED = false;        // the ALU window exists (closing it only hides it)

  // ---- run state ----------------------------------------------------------------------------
  // A stop and a keyboard wait lie side by side, so that the end of a step tests both at once.
  union {
    struct {
      bool bSTOP_EVERYTHING;
      bool bWAITING_FOR_INPUT;  // a service of the current step waits for the keyboard
    };
    uint16_t stopOrWaitCells_ = 0;
  };
  bool stopOrWaiting() const { return stopOrWaitCells_ != 0; }
  bool bSTD_DEVICE_HANDLE = false, bSTD_DEVICE_WRITTEN = false;  // cleared with bSTOP_EVERYTHING at each step
  bool bTERMINATED = false;
  bool bERROR_REPORTED = false;
  uint8_t byteBREAK_FLAG = BREAK_FLAG_DEFAULT;
  bool bSET_CF_ON_IRET = false, bCLEAR_CF_ON_IRET = false;
  bool bSET_ZF_ON_IRET = false, bCLEAR_ZF_ON_IRET = false;

  // Step-back recording.
  bool bALLOW_MEMORY_BACKSTEP_RECORDING = false;
  bool bSTEP_BACK_ENABLED = false;
  bool bDOING_STEP_BACK = false;
  // The history lends the machine the log of its open record (nullptr: none, every old byte
  // goes through the keep_BYTE_CHANGE hook); it takes the log back before the log goes away.
  void lendStepWriteLog(StepWriteLog* log) { backstepLog_ = log ? log : &noStepWriteLog_; }
  bool hasStepWriteLog(const StepWriteLog* log) const { return backstepLog_ == log; }

  // ---- what the views show (the write chain tests these before calling a hook) -------------
  // Each assignment also refreshes the map of watched memory pages that the writers test.
  ViewField<bool> bGRAPHICS_MODE{this, false};
  ViewField<int32_t> lGRAPHICS_MEMORY_SIZE{this, 0};
  ViewField<int32_t> lVIDEO_PAGE_BASE{this, 0xB8000};
  ViewField<int32_t> lMEM_FIRST_ADR{this, 0x500}, lMEM_LAST_ADR{this, -1};
  ViewField<int32_t> lDIS_FIRST_ADR{this, 0}, lDIS_LAST_ADR{this, -1};
  ViewField<bool> bFRM_STACK_LOADED{this, false};
  ViewField<int32_t> lStackShownFrom{this, 0}, lStackShownUntil{this, -1};
  int32_t lSELECTED_ADR = 0, lSELECTED_LAST_ADR = 0;

  // Host path of the byte-per-port file that outside device programs share.
  std::string sPORT_FILE;

  MachineHooks* hooks;  // never null: a neutral instance when nothing is attached
  void setHooks(MachineHooks* h);

  // ---- memory accessors (negative addresses -8..-1 are the registers) ----------------------
  uint8_t mREAD_BYTE(int32_t a) const {
    if (static_cast<uint32_t>(a) <= static_cast<uint32_t>(LAST_BYTE_ADDRESS)) [[likely]] return MEMORY[a];
    return a < 0 ? get_BYTE_RegValue(a + 8) : 0;
  }
  int16_t mREAD_WORD(int32_t a) const {
    if (static_cast<uint32_t>(a) < static_cast<uint32_t>(LAST_BYTE_ADDRESS)) [[likely]] {
      uint16_t w;
      std::memcpy(&w, &MEMORY[a], 2);
      return static_cast<int16_t>(w);
    }
    return a < 0 ? get_WORD_RegValue(a + 8) : 0;
  }
  // A write that no view shows is a plain store, after the step-back history has been handed
  // the old bytes while it records; every other one takes the watched path, which tests each
  // view exactly and tells it.
  void mWRITE_BYTE(int32_t a, uint8_t v) {
    if (static_cast<uint32_t>(a) <= static_cast<uint32_t>(LAST_BYTE_ADDRESS) && !watchedPages_[a >> 12]) [[likely]] {
      if (bALLOW_MEMORY_BACKSTEP_RECORDING) [[unlikely]] logOldBytes<1>(a);
      MEMORY[a] = v;
      return;
    }
    if (a < 0) {
      store_BYTE_RegValue(a + 8, v);
      return;
    }
    writeByteWatched(a, v);
  }
  void mWRITE_WORD(int32_t a, uint8_t lo, uint8_t hi) {
    if (static_cast<uint32_t>(a) < static_cast<uint32_t>(LAST_BYTE_ADDRESS) && !watchedPages_[a >> 12]) [[likely]] {
      if (bALLOW_MEMORY_BACKSTEP_RECORDING) [[unlikely]] logOldBytes<2>(a);
      const uint16_t w = static_cast<uint16_t>(lo | (hi << 8));
      std::memcpy(&MEMORY[a], &w, 2);
      return;
    }
    if (a < 0) {
      store_WORD_RegValue(a + 8, word(lo, hi));
      return;
    }
    writeWordWatched(a, lo, hi);
  }
  // A word written as two byte writes (a, then a + 1), each recorded and shown on its own; one
  // store when neither byte is watched.
  void mWRITE_TWO_BYTES(int32_t a, uint8_t lo, uint8_t hi) {
    if (static_cast<uint32_t>(a) < static_cast<uint32_t>(LAST_BYTE_ADDRESS) && !watchedPages_[a >> 12]) [[likely]] {
      if (bALLOW_MEMORY_BACKSTEP_RECORDING) [[unlikely]] logOldBytes<2>(a);
      const uint16_t w = static_cast<uint16_t>(lo | (hi << 8));
      std::memcpy(&MEMORY[a], &w, 2);
      return;
    }
    mWRITE_BYTE(a, lo);
    mWRITE_BYTE(a + 1, hi);
  }
  void mWRITE_WORD_VALUE(int32_t a, int16_t v) {
    mWRITE_WORD(a, static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  void mCLEAR_RAM();

  // ---- registers by number (0..7; others read 0 and store nothing) -------------------------
  uint8_t get_BYTE_RegValue(int32_t n) const {
    return static_cast<uint32_t>(n) < 8 ? regBytes[byteSlot(n)] : 0;
  }
  void store_BYTE_RegValue(int32_t n, uint8_t v) {
    if (static_cast<uint32_t>(n) < 8) regBytes[byteSlot(n)] = v;
  }
  int16_t get_WORD_RegValue(int32_t n) const { return static_cast<uint32_t>(n) < 8 ? regWords[n] : 0; }
  void store_WORD_RegValue(int32_t n, int16_t v) {
    if (static_cast<uint32_t>(n) < 8) regWords[n] = v;
  }
  // The same for a number known to be 0..7 (a decoded register field).
  uint8_t& byteReg(int n) { return regBytes[byteSlot(n & 7)]; }
  int16_t& wordReg(int n) { return regWords[n & 7]; }

  // ---- registers by name --------------------------------------------------------------------
  static int16_t word(uint8_t lo, uint8_t hi) { return static_cast<int16_t>(lo | (hi << 8)); }
  int16_t get_AX() const { return regWords[0]; }
  int16_t get_BX() const { return regWords[3]; }
  int16_t get_CX() const { return regWords[1]; }
  int16_t get_DX() const { return regWords[2]; }
  void set_AX(int16_t v) { regWords[0] = v; }
  void set_BX(int16_t v) { regWords[3] = v; }
  void set_CX(int16_t v) { regWords[1] = v; }
  void set_DX(int16_t v) { regWords[2] = v; }
  void set_DX_AX(int32_t v) {
    set_AX(static_cast<int16_t>(v));
    set_DX(static_cast<int16_t>(static_cast<uint32_t>(v) >> 16));
  }

  // ---- conversions and the pending segment ------------------------------------------------
  static int32_t to16bit_UNS(uint8_t byteL, uint8_t byteH) { return byteL + 256 * byteH; }
  static int16_t signExtend_BYTE(uint8_t b) { return static_cast<int8_t>(b); }
  // The pending override's segment, else DS.
  SegName get_SEGMENT_DISPLACEMENT() const {
    return bSEGMENT_REPLACEMENT ? sSEGMENT_REPLACEMENT_NAME : SegName::DS;
  }

  // ---- flags --------------------------------------------------------------------------------
  int getFlag(Flag f) const { return flags[f]; }
  bool flag(Flag f) const { return flags[f] == 1; }
  // Stores -1, 0 or 1 and tells the flags window; any other value leaves the cell unchanged.
  void setFlag(Flag f, int v) {
    if (v < -1 || v > 1) return;
    flags[f] = static_cast<int8_t>(v);
    if (bFLAGS_OBSERVED) notifyFlagWritten(f);
  }
  // The same for a value known to be 0 or 1.
  // The view fields changed: rebuilds the map of watched pages.
  void viewsChanged();

  void putFlag(Flag f, bool v) {
    flags[f] = static_cast<int8_t>(v);
    if (bFLAGS_OBSERVED) [[unlikely]] notifyFlagWritten(f);
  }
  bool bFLAGS_OBSERVED = false;  // the flags window listens to flag writes

  // ---- stack --------------------------------------------------------------------------------
  static int32_t linear(int16_t seg, int16_t off) {
    return static_cast<int32_t>(static_cast<uint16_t>(seg)) * 16 + static_cast<uint16_t>(off);
  }
  void stackPUSH(int16_t v) {
    SP = static_cast<int16_t>(static_cast<uint16_t>(SP) - 2);
    mWRITE_WORD_VALUE(linear(SS, SP), v);
  }
  // The same push, for callers outside the processor (the hardware-interrupt entry).
  void stackPUSH_PUBLIC(int16_t v) { stackPUSH(v); }
  int16_t stackPOP() {
    int16_t v = mREAD_WORD(linear(SS, SP));
    SP = static_cast<int16_t>(static_cast<uint16_t>(SP) + 2);
    return v;
  }

 private:
  void outOfMemory(int32_t a);
  // Hands the old values of bytes a .. a + n - 1 to the step-back history, one by one.
  void keepOldBytes(int32_t a, int n);
  // The same for N = 1 or 2 bytes inside memory: straight into the lent log while they fit,
  // else through keepOldBytes (which also marks an overflow).
  template <int N>
  [[gnu::always_inline]] void logOldBytes(int32_t a) {
    StepWriteLog* log = backstepLog_;
    const int n = log->iWRITE_COUNT;
    if (n <= StepWriteLog::CAPACITY - N) [[likely]] {
      const uint8_t* from = &MEMORY[a];
      int32_t* address = &log->lADDRESS[static_cast<size_t>(n)];
      uint8_t* old = &log->uOLD_BYTE[static_cast<size_t>(n)];
      address[0] = a;
      if constexpr (N == 2) address[1] = a + 1;
      std::memcpy(old, from, N);
      log->iWRITE_COUNT = static_cast<int16_t>(n + N);
      return;
    }
    keepOldBytes(a, N);
  }
  // Never null: without a lent log, a log that is always full.
  static StepWriteLog noStepWriteLog_;
  StepWriteLog* backstepLog_ = &noStepWriteLog_;
  void writeByteWatched(int32_t a, uint8_t v);
  void writeWordWatched(int32_t a, uint8_t lo, uint8_t hi);
  // One cell per 4 KB page of memory: non-zero when a view may show a byte of the page or the
  // last byte of the page before it (so that a word write tests only its first byte's page).
  std::array<uint8_t, (LAST_BYTE_ADDRESS >> 12) + 1> watchedPages_{};
  void notifyFlagWritten(Flag f);
};

template <class T>
inline ViewField<T>& ViewField<T>::operator=(T v) {
  v_ = v;
  owner_->viewsChanged();
  return *this;
}

}  // namespace zx
