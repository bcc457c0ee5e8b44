#pragma once
// The output writers: the assembled bytes of the last pass written as a DOS
// MZ executable (.exe), a .com program or a plain binary image (.bin, with its
// .binf side file; boot sectors too). Every file goes to a temporary file in
// the output folder first and is renamed over the target, so an old output is
// never lost before its replacement exists.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

class Assembler;

// Where the outputs go and what they are named after.
struct OutputPlace {
  std::filesystem::path output_dir;   // created when missing
  std::filesystem::path source_file;  // the source shown in the editor; empty for a new text
};

// Writes `bytes` to `path` through a temporary file beside it renamed over
// it. On failure the old file stays as it was and `error` holds the reason.
bool write_file_replacing(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                          std::string& error);
bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// name_directive_base when it is neither empty nor "0000", else `name`.
std::string get_output_base_name(const Assembler& a, const std::string& name);
// The output path for `ext` ("exe", "com", "bin"): the compile-and-emulate
// request writes <base>.<ext>_, every other request 0000.<ext>.
std::filesystem::path output_path_for(const Assembler& a, const OutputPlace& place, bool bLOAD, bool bSHOW,
                                      const std::string& ext);

// Paragraph and size of the first segment of class STACK; 0 when none
// (get_STACK_segment then adds the status line "NO STACK!").
std::int32_t get_STACK_segment(Assembler& a);
std::int32_t get_STACK_size(const Assembler& a);
// Paragraph of the segment that holds entry_point_name; 0 and "no entry
// point." when the name is not in the symbol table.
std::int32_t resolve_ENTRY_POINT(Assembler& a);

// The MZ checksum of a whole file image: FFFFh minus the 16-bit sum of its
// little-endian words (an odd last byte completed by 00h), the checksum field
// at 12h counted as 0.
std::uint16_t mz_checksum(const std::vector<std::uint8_t>& image);

// Relocation rows that fit the standard 512-byte header; more rows grow the
// header by whole paragraphs.
inline constexpr int kMzStandardRelocations = 120;
inline constexpr int kMzMaxRelocations = 0xFFFF;

// The MZ image of the last pass (header + code) and its header listing in
// a.sEXE_HEADER_LISTING; empty with `error` set when it cannot be made.
std::vector<std::uint8_t> make_EXE_image(Assembler& a, std::string& error);

// The writers. Each returns true and sets a.sOUTPUT_FILE to the written path;
// on failure it clears `bLOAD`, returns false and sets `error` to the message
// for the user ("exe build error: ...", "com build error: ...", "bin build
// error: ...").
bool build_EXE(Assembler& a, const OutputPlace& place, bool& bLOAD, bool bSHOW, std::string& error);
bool build_COM(Assembler& a, const OutputPlace& place, bool& bLOAD, bool bSHOW, std::string& error);
bool build_BIN(Assembler& a, const OutputPlace& place, bool& bLOAD, const std::string& ext, bool bSHOW,
               std::string& error);

}  // namespace zx
