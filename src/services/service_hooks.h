// Calls that run from the interrupt services up into the emulator front end. The front end
// fills them at start-up (Services::hooks); every member has a neutral default, so tests and a
// bare machine run without a front end. Stopping the run (stopAutoStep) and showing the screen
// go through the machine's hooks (MachineHooks::stopAutoStep, Display::show_if_not_visible);
// this interface holds what only the services need.
//
// Hooks objects for the two layers below:
//   ServicesMachineHooks (MachineHooks): do_INT and the DOS resets reach the services, the
//     screen side of the memory writers reaches the Display. The emulator derives its machine
//     hooks from it.
//   ServicesDisplayHooks (DisplayHooks): the mouse events of the screen picture and the pointer
//     state reach the mouse services, Ctrl+C reaches do_INT_21h_23h. The emulator derives its
//     display hooks from it.
#pragma once

#include <cstdint>
#include <string>

#include "display/display.h"

namespace zx {

struct Services;
struct DosTablesCopy;

class ServiceHooks {
 public:
  virtual ~ServiceHooks() = default;

  // A service waits for time to pass (INT 15h AH=86h, the printer handshake): run the waiting
  // step again after `ms` milliseconds. The service keeps its own deadline, so an early re-run
  // only waits on; a stop cancels the wait (cancel_service_waits in services.h).
  virtual void rerunStepAfter(int ms) {}

  // The label " hardware interrupt: NN " of the emulator window.
  virtual void showHardwareInterruptLabel(uint8_t number) {}
  virtual void hideHardwareInterruptLabel() {}

  // INT 21h AH=23h and Ctrl+C: when the "run" check box is visible, uncheck it (ending a run);
  // otherwise a console input waits: end it as the stop button of the waiting-for-input panel
  // does. The default stops the run through the machine's hooks.
  virtual void ctrlBreak(Services& s);

  // The host's number of mouse buttons (0 without a mouse, at most 255).
  virtual uint8_t mouseButtonCount() { return 2; }

  // Step back of DOS file operations, while step back is enabled: `kind` is a FileOperationKind
  // (services/file_operations.h), which says when each kind is reported.
  virtual void set_FILE_WRITE_OPERATION_BACKSTEP(int kind, const std::string& first,
                                                 const std::string& second, int fileNumber,
                                                 int mode) {}
  // The delete, create or open reported last went through (its failure reports kind
  // FILE_OP_NONE instead): a note that the history holds back until the operation is seen to
  // happen (its file has no backup) is said now.
  virtual void set_FILE_OPERATION_DONE_BACKSTEP() {}
  // The delete reported last: its file went to its step-back backup, and that move was the
  // deletion (the service removes nothing more: a file put at the name meanwhile stays). Asked
  // once, right after the report.
  virtual bool FILE_MOVED_TO_BACKSTEP() { return false; }
  // Step back of the DOS tables (DosTables) and the Ctrl-Break flag: the INT 21h dispatcher
  // copies them, before every call, into the storage that DOS_TABLES_BACKSTEP gives (nullptr: no step is recorded now),
  // and calls keep_DOS_TABLES_BACKSTEP when the call changed them, lose_DOS_TABLES_BACKSTEP
  // when the copy could not be made. Asked while step back is enabled.
  // A file or folder service made the folder of drive `drive` (0 = A) in the vdrive folder, and
  // the vdrive folder too when `vdriveToo`; reported after making them, while step back is
  // enabled.
  virtual void set_DRIVE_FOLDER_BACKSTEP(int drive, bool vdriveToo) {}
  // Every open file is about to be closed (HLT, the end of the program), while step back is
  // enabled.
  virtual void set_CLOSE_ALL_BACKSTEP() {}
  virtual DosTablesCopy* DOS_TABLES_BACKSTEP() { return nullptr; }
  virtual void keep_DOS_TABLES_BACKSTEP() {}
  virtual void lose_DOS_TABLES_BACKSTEP() {}
};

// The machine hooks of a machine with its screen and services attached.
class ServicesMachineHooks : public DisplayMachineHooks {
 public:
  ServicesMachineHooks(Display& d, Services& s) : DisplayMachineHooks(d), services_(s) {}
  ServiceResult do_INT(Machine&, uint8_t number) override;
  void set_DOS_FILE_SYSTEM_DEFAULTS(Machine&) override;
  void CLOSE_ALL_VIRTUAL_FILES(Machine&) override;
  void reset_DOS_MEMORY_BLOCKS(Machine&) override;
  // Every stop that ends the keyboard wait (a processor reset among them) drops a timed wait too.
  void cancelInputWait(Machine&) override;

 protected:
  Services& services() { return services_; }

 private:
  Services& services_;
};

// The display hooks that belong to the services (mouse and Ctrl+C).
class ServicesDisplayHooks : public DisplayHooks {
 public:
  explicit ServicesDisplayHooks(Services& s) : services_(s) {}
  void do_INT_21h_23h() override;
  bool mousePointerShown() override;
  void mousePointerOff() override;
  void update_MOUSE_STATE(float x, float y, int button, int kind) override;

 protected:
  Services& services() { return services_; }

 private:
  Services& services_;
};

}  // namespace zx
