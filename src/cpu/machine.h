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
#include <cstdint>
#include <memory>
#include <string>

namespace zx {

// Linear addresses 0..10FFF1h: FFFF:FFFF lies inside, nothing wraps at 1 MB.
inline constexpr int32_t MEMORY_SIZE = 1114098;
inline constexpr int32_t LAST_BYTE_ADDRESS = MEMORY_SIZE - 1;  // 10FFF1h
inline constexpr int FPU_STATE_SIZE = 94;

// Flag cells in the order of the flags window.
enum Flag : uint8_t { CF, ZF, SF, OF, PF, AF, IF_, DF, FLAG_COUNT };

// Segment named by a pending override prefix.
enum class SegName : uint8_t { ES, CS, SS, DS };

// What an interrupt service did with the step.
enum class ServiceResult : uint8_t { Done, Waiting };

class Machine;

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

class Machine {
 public:
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- memory -------------------------------------------------------------------------------
  std::unique_ptr<uint8_t[]> MEMORY;  // MEMORY_SIZE bytes, zero at start

  // ---- registers ----------------------------------------------------------------------------
  bool bREP_PREFIX = false;
  bool bREPNE_PREFIX = false;
  uint8_t AL = 0, AH = 0, BL = 0, BH = 0, CL = 0, CH = 0, DL = 0, DH = 0;
  int16_t DS = 0, ES = 0, SI = 0, DI = 0, BP = 0, CS = 0x50, IP = 0, SS = 0, SP = 0;
  int32_t curByte = 0;
  bool bSEGMENT_REPLACEMENT = false;
  SegName sSEGMENT_REPLACEMENT_NAME = SegName::DS;

  // ---- flags: one cell each, -1 before the first write, then 0 or 1 -------------------------
  std::array<int8_t, FLAG_COUNT> flags{-1, -1, -1, -1, -1, -1, -1, -1};

  // ---- ALU and FPU --------------------------------------------------------------------------
  AluRegisters alu;
  bool bALU_WINDOW_VISIBLE = false;  // step back saves the ALU registers only while shown
  std::array<uint8_t, FPU_STATE_SIZE> FPU_STATE{};
  bool bFPU_INITIALIZED = false;
  bool bFRM_FPU_LOADED = false;
  bool bFRM_FLAGS_LOADED = false;  // the flags window exists (closing it only hides it)
  bool bALU_LOADED = false;        // the ALU window exists (closing it only hides it)

  // ---- run state ----------------------------------------------------------------------------
  bool bSTOP_EVERYTHING = false;
  bool bTERMINATED = false;
  bool bERROR_REPORTED = false;
  bool bWAITING_FOR_INPUT = false;  // a service of the current step waits for the keyboard
  uint8_t byteBREAK_FLAG = 1;
  bool bSET_CF_ON_IRET = false, bCLEAR_CF_ON_IRET = false;
  bool bSET_ZF_ON_IRET = false, bCLEAR_ZF_ON_IRET = false;
  bool bSTD_DEVICE_HANDLE = false, bSTD_DEVICE_WRITTEN = false;

  // Step-back recording.
  bool bALLOW_MEMORY_BACKSTEP_RECORDING = false;
  bool bSTEP_BACK_ENABLED = false;
  bool bDOING_STEP_BACK = false;

  // ---- what the views show (the write chain tests these before calling a hook) -------------
  bool bGRAPHICS_MODE = false;
  int32_t lGRAPHICS_MEMORY_SIZE = 0;
  int32_t lVIDEO_PAGE_BASE = 0xB8000;
  int32_t lMEM_FIRST_ADR = 0x500, lMEM_LAST_ADR = -1;
  int32_t lDIS_FIRST_ADR = 0, lDIS_LAST_ADR = -1;
  bool bFRM_STACK_LOADED = false;
  int32_t lStackShownFrom = 0, lStackShownUntil = -1;
  int32_t lSELECTED_ADR = 0, lSELECTED_LAST_ADR = 0;

  // Host path of the byte-per-port file that outside device programs share.
  std::string sPORT_FILE;

  MachineHooks* hooks;  // never null: a neutral instance when nothing is attached
  void setHooks(MachineHooks* h);

  // ---- memory accessors (negative addresses -8..-1 are the registers) ----------------------
  uint8_t mREAD_BYTE(int32_t a) const {
    if (a < 0) return get_BYTE_RegValue(a + 8);
    if (a > LAST_BYTE_ADDRESS) return 0;
    return MEMORY[a];
  }
  int16_t mREAD_WORD(int32_t a) const {
    if (a < 0) return get_WORD_RegValue(a + 8);
    if (a >= LAST_BYTE_ADDRESS) return 0;
    return static_cast<int16_t>(MEMORY[a] | (MEMORY[a + 1] << 8));
  }
  void mWRITE_BYTE(int32_t a, uint8_t v);
  void mWRITE_WORD(int32_t a, uint8_t lo, uint8_t hi);
  void mWRITE_WORD_VALUE(int32_t a, int16_t v) {
    mWRITE_WORD(a, static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  void mCLEAR_RAM();

  // ---- registers by number (0..7; others read 0 and store nothing) -------------------------
  uint8_t get_BYTE_RegValue(int32_t n) const {
    switch (n) {
      case 0: return AL; case 1: return CL; case 2: return DL; case 3: return BL;
      case 4: return AH; case 5: return CH; case 6: return DH; case 7: return BH;
      default: return 0;
    }
  }
  void store_BYTE_RegValue(int32_t n, uint8_t v) {
    switch (n) {
      case 0: AL = v; break; case 1: CL = v; break; case 2: DL = v; break; case 3: BL = v; break;
      case 4: AH = v; break; case 5: CH = v; break; case 6: DH = v; break; case 7: BH = v; break;
      default: break;
    }
  }
  int16_t get_WORD_RegValue(int32_t n) const {
    switch (n) {
      case 0: return get_AX(); case 1: return get_CX(); case 2: return get_DX();
      case 3: return get_BX(); case 4: return SP; case 5: return BP; case 6: return SI;
      case 7: return DI;
      default: return 0;
    }
  }
  void store_WORD_RegValue(int32_t n, int16_t v) {
    switch (n) {
      case 0: set_AX(v); break; case 1: set_CX(v); break; case 2: set_DX(v); break;
      case 3: set_BX(v); break; case 4: SP = v; break; case 5: BP = v; break;
      case 6: SI = v; break; case 7: DI = v; break;
      default: break;
    }
  }

  // ---- registers by name --------------------------------------------------------------------
  static int16_t word(uint8_t lo, uint8_t hi) { return static_cast<int16_t>(lo | (hi << 8)); }
  int16_t get_AX() const { return word(AL, AH); }
  int16_t get_BX() const { return word(BL, BH); }
  int16_t get_CX() const { return word(CL, CH); }
  int16_t get_DX() const { return word(DL, DH); }
  void set_AX(int16_t v) { AL = lo(v); AH = hi(v); }
  void set_BX(int16_t v) { BL = lo(v); BH = hi(v); }
  void set_CX(int16_t v) { CL = lo(v); CH = hi(v); }
  void set_DX(int16_t v) { DL = lo(v); DH = hi(v); }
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
  static uint8_t lo(int16_t v) { return static_cast<uint8_t>(v); }
  static uint8_t hi(int16_t v) { return static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8); }
  void outOfMemory(int32_t a);
  void notifyFlagWritten(Flag f);
};

}  // namespace zx
