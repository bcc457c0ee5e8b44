// The emulator's core object: the machine set-up, the program loaders, the step-back history and
// the state file, around the one Machine, its HookHub, the Display and the program folder.
//
//   Machine m; HookHub hub; m.setHooks(&hub);
//   Display display(m);
//   Services services(m, display, folder);
//   Emulator emu(services, hub);             // installs its hooks as hub's next and services' hooks
//   emu.setView(&window);                     // the emulator window (EmulatorView)
//   emu.start_emulator();                     // vectors, BIOS, floppies
//   emu.loadFILEtoEMULATE(path);
//   ... per step: emu.record_STEP(); doStep(m); if (!m.bSTOP_EVERYTHING) emu.commit_STEP();
//
// The hooks object (EmulatorMachineHooks) serves the step-back members of MachineHooks itself and
// forwards the view and run members (stopAutoStep, setMEMVALUE, disassemble_FROM ...) to the
// installed EmulatorView, the screen members to the Display, do_INT and the DOS resets to the
// services. EmulatorServiceHooks (the services' upward calls) records the DOS file operations and
// the DOS tables for step back and forwards the rest to the EmulatorView. A window fills only EmulatorView.
//
// Nothing here waits or lets window events run: a load copies its file in one go (the files are
// at most about 1 MB), a state save or load likewise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cpu/hook_hub.h"
#include "cpu/machine.h"
#include "display/display.h"
#include "emulator/dos_file_host.h"
#include "emulator/step_back.h"
#include "foundation/program_folder.h"
#include "services/service_hooks.h"
#include "services/services.h"

namespace zx {

inline constexpr uint32_t CURRENT_INSTRUCTION_COLOUR = 0xFF0000;  // blue, 00BBGGRRh
// emulator.state: memory, marker, 17 registers, FLAGS, graphics flag, mode, page start, path.
inline constexpr std::size_t STATE_FILE_SIZE = 1114393;

// What the emulator window (and the tool windows behind it) does for the core. Every member has a
// neutral default, so a bare Emulator runs headless.
class EmulatorView : public StepBackView {
 public:
  // ---- forwarded from MachineHooks ----------------------------------------------------------
  virtual void stopAutoStep() {}
  virtual void setMEMVALUE(int32_t address, uint8_t value) {}
  virtual void disassemble_FROM(int32_t address) {}
  virtual void selectDisassembledLine(int32_t address, uint32_t colour) {}
  virtual void clear_disassembly_list() {}
  virtual void setStackView() {}
  virtual void hideHardwareInterruptLabel() {}
  virtual void showFPU_STATE() {}

  // ---- forwarded from ServiceHooks ------------------------------------------------------------
  virtual void rerunStepAfter(int ms) {}
  virtual void showHardwareInterruptLabel(uint8_t number) {}
  // INT 21h AH=23h and Ctrl+C; false: the services' default (stop the run).
  virtual bool ctrlBreak() { return false; }
  virtual uint8_t mouseButtonCount() { return 2; }

  // ---- forwarded from DisplayHooks ------------------------------------------------------------
  virtual void inputWaitSatisfied() {}
  virtual void screenScrolled(int32_t first, int32_t last) {}
  virtual void textPagesCleared() {}
  virtual void stepDelayControlsEnabled(bool enabled) {}

  // ---- run control, asked by a load or a reset ----------------------------------------------
  // Stop the run for a load: step timer and INT 15h wait timer off, "run" unchecked, the
  // waiting-for-input panel hidden, "single step" and "run" shown.
  virtual void stopRunForLoad() {}

  // ---- panes and windows --------------------------------------------------------------------
  virtual void show_Registers() {}
  virtual void Reset_registers_highlight() {}
  virtual void show_memory(int32_t address) {}
  virtual void clearMemoryPane() {}
  virtual void captionChanged(const std::string& caption) {}
  // The memory window: its address text when it is loaded (it is then unloaded), else nothing.
  virtual std::optional<std::string> closeMemoryWindow() { return std::nullopt; }
  // Show the memory window again at this address text and refresh it.
  virtual void reopenMemoryWindow(const std::string& address) {}
  // The variables window's symbol file for this program (Part of the assembler's side).
  virtual void load_SYMBOL_TABLE_from_FILE(const std::string& programPath) {}
  // A source file to open in the editor (loading an .asm file).
  virtual void openSourceFile(const std::string& path) {}
  // Hourglass pointer while a long operation runs.
  virtual void busy(bool on) {}
  // The "load from previous state" menu item (enabled when emulator.state exists).
  virtual void loadPreviousStateEnabled(bool enabled) {}
};

class Emulator;

// The machine's hooks object while the emulator runs.
class EmulatorMachineHooks : public ServicesMachineHooks {
 public:
  EmulatorMachineHooks(Emulator& e, Services& s);

  void keep_BYTE_CHANGE_FOR_CURRENT_BACKSTEP_RECORD(Machine&, int32_t address) override;
  void set_bOUT_for_STEPBACK(Machine&, int32_t port, uint8_t oldValue) override;
  void set_wOUT_for_STEPBACK(Machine&, int32_t port, int16_t oldValue) override;
  void set_StepBack_for_FPU(Machine&, const uint8_t* state94) override;
  void ResetStepBackRecording(Machine&) override;

  void setMEMVALUE(Machine&, int32_t address, uint8_t value) override;
  void disassemble_FROM(Machine&, int32_t address) override;
  void selectDisassembledLine(Machine&, int32_t address, uint32_t colour) override;
  void clear_disassembly_list(Machine&) override;
  void setStackView(Machine&) override;
  void stopAutoStep(Machine&) override;
  void hideHardwareInterruptLabel(Machine&) override;
  void showFPU_STATE(Machine&) override;


 private:
  Emulator& e_;
};

// The services' upward calls while the emulator runs.
class EmulatorServiceHooks : public ServiceHooks {
 public:
  explicit EmulatorServiceHooks(Emulator& e) : e_(e) {}
  void rerunStepAfter(int ms) override;
  void showHardwareInterruptLabel(uint8_t number) override;
  void hideHardwareInterruptLabel() override;
  void ctrlBreak(Services& s) override;
  uint8_t mouseButtonCount() override;
  void set_FILE_WRITE_OPERATION_BACKSTEP(int kind, const std::string& first,
                                         const std::string& second, int fileNumber,
                                         int mode) override;
  void set_FILE_OPERATION_DONE_BACKSTEP() override;
  bool FILE_MOVED_TO_BACKSTEP() override;
  void set_DRIVE_FOLDER_BACKSTEP(int drive, bool vdriveToo) override;
  void set_CLOSE_ALL_BACKSTEP() override;
  DosTablesCopy* DOS_TABLES_BACKSTEP() override;
  void keep_DOS_TABLES_BACKSTEP() override;
  void lose_DOS_TABLES_BACKSTEP() override;

 private:
  Emulator& e_;
};

// The screen's upward calls while the emulator runs (a scroll also marks the step-back record).
class EmulatorDisplayHooks : public ServicesDisplayHooks {
 public:
  EmulatorDisplayHooks(Emulator& e, Services& s) : ServicesDisplayHooks(s), e_(e) {}
  void inputWaitSatisfied() override;
  void screenScrolled(int32_t first, int32_t last) override;
  void textPagesCleared() override;
  void stepDelayControlsEnabled(bool enabled) override;

 private:
  Emulator& e_;
};

class Emulator {
 public:
  // Installs `hooks` as the hub's next, `serviceHooks` as the services' hooks and
  // `displayHooks` as the display's hooks.
  Emulator(Services& s, HookHub& hub);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  Services& services;
  Machine& machine;
  HookHub& hub;
  Display& display;
  const ProgramFolder& folder;
  StepBack stepBack;
  EmulatorMachineHooks hooks;
  EmulatorServiceHooks serviceHooks;
  EmulatorDisplayHooks displayHooks;
  DosFileHost dosFiles;  // the services' handle table, for the undo of file operations

  void setView(EmulatorView* v);
  EmulatorView& view() { return *view_; }
  // The DOS file table for the undo of file operations: the services' own (dosFiles) unless
  // another is set; nullptr goes back to it.
  void setFileHost(StepBackFileHost* h) { stepBack.setFileHost(h ? h : &dosFiles); }

  // ---- program-wide state of the front end ---------------------------------------------------
  std::string sOpenedExecutable;          // the program last loaded ("" when none)
  std::string sCOMMAND_LINE_PARAMETERS;   // the next .com/.exe load's command tail
  int32_t lPROG_LOADED_AT_ADR = 0;        // load segment * 16
  int32_t lPROG_LOADED_AT_OFFSET = 0;     // offset of the load address
  bool bCOM_LOADED = false;               // a binary image (not an MZ program) was loaded
  bool bCUSTOM_MEMORY_MAP_LOADED = false;
  bool bNO_SYS_INFO = false;              // the custom map leaves the equipment byte alone
  bool bDIS_LIST_ENABLED = true;          // false while memory is filled in bulk
  uint8_t byteFLOPPY_COUNT = 0;
  // Run-until target (the run control owns it; a load drops it unless bKEEP_RUN_UNTIL).
  bool bRUN_UNTIL = false;
  bool bKEEP_RUN_UNTIL = false;
  int32_t lRUN_UNTIL_ADR = 0;
  std::string sEMULATOR_CAPTION = "emulator";  // the caption the window had when it loaded
  std::string caption;                         // the current caption

  // ---- machine set-up, reset and floppies ----------------------------------------------------
  void start_emulator();
  // Makes the output folder (C:\MYBUILD) and drive C's folder exist.
  void make_drive_folders();
  void load_system_images();
  bool LOAD_CUSTOM_MEMORY_MAP();
  // Copies the file from the linear address onward; false when it is missing or unreadable.
  bool load_file_at_address(int32_t address, const std::filesystem::path& path);
  void count_virtual_floppies();
  void updateMemory_at_410_and_floppy_menus();
  void mnuResetEmulator_and_RAM_Click();
  // The "reset" button: the reset, then the reload of the program when one is loaded.
  void cmdReset_Click();
  // Stops the run, ends an input wait and empties the keyboard buffer.
  void stopEverything();

  // ---- program loaders -------------------------------------------------------------------------
  // An empty name asks for a path (the prompter's input box). The two flags do not change the load.
  void loadFILEtoEMULATE(std::string sFilename, bool bFORCE_TO_EMULATE = false,
                         bool bACTIVATE_ACTUAL_SOURCE = true);
  // The reload command (F4, "reload").
  void reload() { loadFILEtoEMULATE(sOpenedExecutable, false, true); }
  bool loadBinaryExecutable(const std::string& sFilename, uint16_t lLoadCS, uint16_t lLoadIP,
                            bool bSetReturnToStack, int32_t lMAX_BYTES_TO_LOAD,
                            bool bSET_CX_to_FILE_SIZE);
  bool loadEXEfile(const std::string& sFilename, uint16_t loadSegment);
  void set_PSP_command_tail(const std::string& text, uint16_t segment, uint16_t offset);
  bool load_BININFO_segment_offset(const std::filesystem::path& binf, uint16_t& segment,
                                   uint16_t& offset);
  bool load_BININFO_all_registers(const std::filesystem::path& binf);
  // Linear address of "SEG:OFF" or one hexadecimal value; nullopt when a part is not 1..4
  // hexadecimal digits.
  static std::optional<int32_t> get_address_from_str(const std::string& text);
  // False (after the message) at a bad record; the records before it are written.
  bool load_BINF_MEM_records(const std::string& value);
  void Reset_Before_Load_Anything();
  void Set_After_Load();
  // The command-line parameters dialog: sets sCOMMAND_LINE_PARAMETERS and offers the reload.
  void setCommandLineParameters();

  // ---- state file ----------------------------------------------------------------------------
  bool mnuSaveCurrentState_Click();
  bool mnuLoadPreviousState_Click();
  // The same on any path (tests).
  bool saveState(const std::filesystem::path& p);
  bool loadState(const std::filesystem::path& p);

  // ---- step back -----------------------------------------------------------------------------
  void record_STEP() { stepBack.record_STEP(); }
  void commit_STEP() { stepBack.commit_STEP(); }
  void DO_STEP_BACK() { stepBack.DO_STEP_BACK(); }

 private:
  friend class EmulatorMachineHooks;
  friend class EmulatorServiceHooks;
  friend class EmulatorDisplayHooks;
  void setCaptionFor(const std::string& path);
  static bool file_exists_regular(const std::filesystem::path& p);
  void afterImageLoaded(const std::string& sFilename);
  void binPath(const std::string& sFilename);
  // Copies `count` bytes of `data` to memory from `address` through the memory writer; stops at
  // the end of memory with one message. The number of bytes written.
  int32_t copyToMemory(int32_t address, const uint8_t* data, int32_t count);
  void writeNopsAndHalt(int32_t address);

  EmulatorView neutralView_;
  EmulatorView* view_ = &neutralView_;
  bool bREOPEN_MEMORY_WINDOW = false;
  std::string sSAVED_MEMORY_ADDRESS;
  struct RegisterSnapshot {
    uint8_t AL = 0, AH = 0, BL = 0, BH = 0, CL = 0, CH = 0, DL = 0, DH = 0;
    int16_t DS = 0, ES = 0, SI = 0, DI = 0, BP = 0, CS = 0, IP = 0, SS = 0, SP = 0;
  };
  RegisterSnapshot snapshot_;
  void save_registers_snapshot();
  void restore_registers_snapshot();
};

// Reads a whole regular file (at most `limit` bytes); nullopt when it is missing, not a regular
// file, a symbolic link or unreadable, with the reason in `why` when given. The open never
// blocks and never follows a link (platform/host.h): a FIFO placed where a file is expected
// fails at once.
std::optional<std::string> read_regular_file(const std::filesystem::path& p, std::size_t limit,
                                             std::string* why = nullptr);

}  // namespace zx
