#pragma once
// The .binf side file of a plain binary image, and the #KEY=value# lines that
// fill it: load segment and offset, start values of the registers and memory
// records written before the start.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zx {

struct BinfValues {
  bool present = false;  // a directive or the boot output type asked for a side file
  std::string LOAD_SEGMENT, LOAD_OFFSET;
  std::string AL, AH, BL, BH, CL, CH, DL, DH;
  std::string DS, ES, SI, DI, BP, CS, IP, SS, SP;
  std::string MEM;
};

// Every text empty, present false.
void clear_BINF(BinfValues& v);
// Load at 0000:7C00 and start there, every register 0 (the "#MAKE_BOOT#" defaults).
void set_BINF_boot_defaults(BinfValues& v);
// One "#KEY=value#" line. Unknown keys and lines without "=" are ignored; the
// value is upper-cased and loses a closing "#", a trailing "H" and a leading "0X".
void PROCESS_BINF_DIRECTIVE(BinfValues& v, std::string_view line);
// The 21 lines of the side file (CR LF after each), after filling the gaps
// (CS/LOAD_SEGMENT, IP/LOAD_OFFSET, DS/ES/SS from CS). Changes `v` as the writer does.
std::string BINF_file_text(BinfValues& v);
// Removes an old file at `path`, then writes the side file when present is
// set (through a temporary file renamed over the target). False when the write failed.
bool write_BINF_file_if_directed(BinfValues& v, const std::filesystem::path& path);

}  // namespace zx
