// Hardware-interrupt requests of outside device programs: the request file "zentrix.hw" holds
// one byte per interrupt number; a non-zero byte asks for that interrupt. The file is opened
// for reading and writing as a shared file (foundation/shared_files.h): a FIFO, a folder or a
// symbolic link at its path is no request file (a link is said once), and nothing outside the
// program folder is read or written through it.
#pragma once

#include <cstdint>

namespace zx {

struct Services;

// The poll that the step driver makes before a step while IF is set: enters the pending request
// with the lowest number (clearing only its byte in the file) and shows the hardware-interrupt
// label; hides the label when nothing was entered. No request is entered while a prefix is
// pending or right after MOV SS / POP SS (the instruction after them runs first). True when an
// interrupt was entered: the step then runs the first instruction of its handler.
bool check_for_harware_interrupt(Services& s);

// Enters interrupt n as INT n does, without the BIOS trap: pushes FLAGS, CS and IP, clears IF,
// loads CS:IP from the vector table. The CF/ZF requests of the services are left alone.
bool do_hardware_interrupt(Services& s, uint8_t n);

}  // namespace zx
