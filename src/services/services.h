// Everything an interrupt service reaches: the machine, the screen and keyboard, the program
// folder and the DOS tables. One Services object is made beside the Machine and the Display;
// its hooks object (ServicesMachineHooks, services.cpp) answers MachineHooks::do_INT.
//
// do_INT (interrupt dispatcher, BIOS services, INT 20h/21h dispatch and console, ports, printer,
// hardware-interrupt requests, mouse) lives in the files of the interrupt dispatcher; the DOS
// drives, files, DTA/FCB, memory blocks and floppy sector I/O live in DosState (dos_state.h) and
// are reached through dos_int21 and bios_int13.
#pragma once

#include <cstdint>

#include "cpu/machine.h"
#include "services/dos_state.h"

namespace zx {

class Display;
class ProgramFolder;
class ServiceHooks;

struct Services {
  Services(Machine& m, Display& d, const ProgramFolder& f) : machine(m), display(d), folder(f) {}
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  Machine& machine;
  Display& display;
  const ProgramFolder& folder;
  DosState dos;
  ServiceHooks* hooks = nullptr;  // upward calls; nullptr: neutral behaviour
};

// Runs the service of interrupt `number` (entered through the BIOS trap FF FF CD nn).
ServiceResult do_INT(Services& s, uint8_t number);

}  // namespace zx
