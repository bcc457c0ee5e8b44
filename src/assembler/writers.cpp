// The MZ, COM and BIN writers and the naming rule of every output file.
#include "assembler/writers.h"

#include <charconv>
#include <system_error>

#include "assembler/assembler.h"
#include "assembler/binf_directives.h"
#include "assembler/byte_texts.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"
#include "foundation/paths.h"
#include "foundation/tokenizer.h"
#include "platform/file_save.h"

namespace zx {

namespace fs = std::filesystem;
using namespace asmtext;

namespace {

// Lowercases ASCII letters only. The writers use it on the failure reason that follows the "...
// build error:" prefix, so "Disk Full" becomes "disk full".
std::string lower_text(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Reads leading hex digits and stops at the first other character, so "01A0h" gives 1A0h. An empty
// or non-hex text gives 0. More than eight digits wrap modulo 2^32.
std::uint32_t hex_value(std::string_view t) {
  std::uint32_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else break;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return v;
}

// The listing line of one header byte: "0000: 4D      -   exe signature (M)".
std::string header_line(std::int32_t offset, std::uint8_t b, const std::string& text) {
  return to_HEX_4(offset) + ": " + byteHEX(b) + "      -   " + text + "\r\n";
}

// Stores v little-endian, so 1234h becomes f[at] = 34h and f[at+1] = 12h. The caller must keep at
// + 1 inside f.
void put_word(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  f[at] = static_cast<std::uint8_t>(v & 0xFF);
  f[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

// A failure to create the folder is ignored through ec; it shows up instead as the write error.
// The result is true exactly when the host write reported no error text.
bool write_file_replacing(const fs::path& path, std::string_view bytes, std::string& error) {
  std::error_code ec;
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), ec);
  error = host::write_whole_file(path.c_str(), bytes);
  return error.empty();
}

// Views the byte vector as characters, with no copy, and hands it to the string_view overload.
bool write_file_replacing(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  return write_file_replacing(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

// "0000" counts the same as no NAME directive, so the caller's name is used.
std::string get_output_base_name(const Assembler& a, const std::string& name) {
  if (!a.name_directive_base.empty() && a.name_directive_base != "0000") return a.name_directive_base;
  return name;
}

// Example: source "demo.asm", ext "exe" and both flags set gives output_dir/"demo.exe_". With
// either flag clear the result is output_dir/"0000.exe". With no source file, the directive base
// is used as it stands, and an empty one falls back to "0000".
fs::path output_path_for(const Assembler& a, const OutputPlace& place, bool bLOAD, bool bSHOW,
                         const std::string& ext) {
  if (bLOAD && bSHOW) {
    std::string base = place.source_file.empty() ? a.name_directive_base
                                                 : get_output_base_name(a, place.source_file.stem().string());
    // A name can never leave the output folder.
    if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos) base = "0000";
    return place.output_dir / (base + "." + ext + "_");
  }
  return place.output_dir / ("0000." + ext);
}

// Each row of lst_Segment_Sizes is read as word 0 the segment name, word 1 its size in hex and
// word 2 its class. The first STACK row wins.
std::int32_t get_STACK_size(const Assembler& a) {
  for (const auto& row : a.lst_Segment_Sizes)
    if (upper(get_word(row, 2, " ")) == "STACK") return static_cast<std::int32_t>(hex_value(get_word(row, 1, " ")));
  return 0;
}

// The paragraph comes from the offset of the segment named in word 0 of the first STACK row.
std::int32_t get_STACK_segment(Assembler& a) {
  for (const auto& row : a.lst_Segment_Sizes)
    if (upper(get_word(row, 2, " ")) == "STACK") return to_unsigned_int(a.get_var_offset(get_word(row, 0, " "), 0));
  a.addStatus(cMT("NO STACK!"));
  return 0;
}

// The lookup is case-insensitive through upper(). The result is the offset of the segment that the
// symbol's row names, not of the symbol itself.
std::int32_t resolve_ENTRY_POINT(Assembler& a) {
  const std::int32_t r = a.primary_symbol_table.find(upper(a.entry_point_name));
  if (r >= 0) return to_unsigned_int(a.get_var_offset(a.primary_symbol_table.row(r).segment, 0));
  a.addErr(-1, cMT("no entry point."), "");
  return 0;
}

// Example: bytes 01 02 03 sum as 0201h + 0003h = 0204h, giving FFFFh - 0204h = FDFBh. i only takes
// even values, so the test at 12h skips the whole checksum word.
std::uint16_t mz_checksum(const std::vector<std::uint8_t>& image) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < image.size(); i += 2) {
    if (i == 0x12) continue;
    const std::uint32_t lo = image[i];
    const std::uint32_t hi = i + 1 < image.size() ? image[i + 1] : 0;
    sum += lo | (hi << 8);
  }
  return static_cast<std::uint16_t>(0xFFFF - (sum & 0xFFFF));
}

// The image is built in four steps: size the header, copy the code, fill the fixed fields and the
// relocation table, then add the checksum. The listing is rebuilt from scratch on every call.
std::vector<std::uint8_t> make_EXE_image(Assembler& a, std::string& error) {
  error.clear();
  a.sEXE_HEADER_LISTING.clear();
  const std::size_t relocations = a.lst_Relocation_Table.size();
  if (relocations > static_cast<std::size_t>(kMzMaxRelocations)) {
    error = "too many relocations: " + std::to_string(relocations);
    return {};
  }
  // 32 paragraphs hold 120 relocation rows; more rows grow the header by
  // whole paragraphs, so the table never reaches into the code.
  const std::size_t table_end = 0x1E + 4 * relocations;
  // Example: 150 relocations end the table at 1Eh + 600 = 276h, past 200h, so the header rounds up
  // to 280h. With 120 relocations the table ends at 1FEh and the header stays 200h.
  const std::size_t header = table_end <= 0x200 ? 0x200 : (table_end + 15) / 16 * 16;
  const std::size_t code = static_cast<std::size_t>(a.output_count());
  std::vector<std::uint8_t> f(header + code, 0);
  // Code bytes start right after the header, so CS, SS and the relocation segments are all
  // relative to it.
  for (std::size_t i = 0; i < code; ++i) f[header + i] = a.output_buffer[i];

  std::string& listing = a.sEXE_HEADER_LISTING;
  listing += "EXE HEADER - bytes from 0000 to " + to_HEX_4(static_cast<std::int64_t>(header - 1)) +
             " inclusive.\r\n\r\n";

  const std::size_t length = f.size();
  const std::int32_t ss = get_STACK_segment(a);
  const std::int32_t sp = get_STACK_size(a);
  std::int32_t cs = 0, ip = 0;
  // For "code", CS is that segment and IP stays 0. Otherwise CS is the segment holding the entry
  // label and, unless the name is "-1", IP is the label's offset.
  if (a.entry_point_name == "code") {
    cs = to_unsigned_int(a.get_var_offset("code", 0));
  } else {
    cs = resolve_ENTRY_POINT(a);
    if (a.entry_point_name != "-1") ip = to_unsigned_int(a.get_var_offset(a.entry_point_name, 0));
  }

  struct Field {
    std::size_t at;
    std::uint32_t value;
    const char* text;
  };
  // Example: a 565-byte file gives 53 bytes on the last page and 2 pages.
  const Field fields[] = {
      {0x02, static_cast<std::uint32_t>(length % 512), "bytes on last page"},
      {0x04, static_cast<std::uint32_t>(length / 512 + (length % 512 != 0 ? 1 : 0)), "512 byte pages in file"},
      {0x06, static_cast<std::uint32_t>(relocations), "relocations"},
      {0x08, static_cast<std::uint32_t>(header / 16), "paragraphs in header"},
      {0x0A, 0x0000, "minimum memory"},
      {0x0C, 0xFFFF, "maximum memory"},
      {0x0E, static_cast<std::uint32_t>(ss), "SS - stack segment"},
      {0x10, static_cast<std::uint32_t>(sp), "SP - stack pointer"},
      {0x12, 0, "check sum"},
      {0x14, static_cast<std::uint32_t>(ip), "IP - instruction pointer"},
      {0x16, static_cast<std::uint32_t>(cs), "CS - code segment"},
      {0x18, 0x001E, "relocation table adress"},
      {0x1A, 0x0000, "overlay number"},
      {0x1C, 0x0001, "signature"},
  };
  f[0] = 0x4D;
  f[1] = 0x5A;
  for (const auto& fd : fields) put_word(f, fd.at, fd.value);
  std::size_t next = 0x1E;
  // Each row is read as word 0 the offset and word 1 the segment, with the segment's last
  // character removed before the hex is read. Each row takes 4 bytes starting at 1Eh.
  for (const auto& row : a.lst_Relocation_Table) {
    const std::string off = get_word(row, 0, " ");
    std::string seg = get_word(row, 1, " ");
    if (!seg.empty()) seg.pop_back();
    put_word(f, next, hex_value(off));
    put_word(f, next + 2, hex_value(seg));
    next += 4;
  }
  // This must come after every field and table row is written, since the sum covers the whole
  // image.
  put_word(f, 0x12, mz_checksum(f));

  // The listing, in offset order.
  listing += header_line(0, f[0], "exe signature (M)");
  listing += header_line(1, f[1], "exe signature (Z)");
  for (const auto& fd : fields) {
    const auto at = static_cast<std::int32_t>(fd.at);
    listing += header_line(at, f[fd.at], std::string(fd.text) + " (l.byte)");
    listing += header_line(at + 1, f[fd.at + 1], std::string(fd.text) + " (h.byte)");
  }
  for (std::size_t at = 0x1E; at < next; at += 4) {
    const auto o = static_cast<std::int32_t>(at);
    listing += header_line(o, f[at], "relocation table - offset inside segment (l.byte)");
    listing += header_line(o + 1, f[at + 1], "relocation table - offset inside segment (h.byte)");
    listing += header_line(o + 2, f[at + 2], "relocation table - segment anchor (l.byte)");
    listing += header_line(o + 3, f[at + 3], "relocation table - segment anchor (h.byte)");
  }
  // The filler line appears only when zero bytes remain between the relocation table and the code.
  if (next < header - 1)
    listing += to_HEX_4(static_cast<std::int64_t>(next)) + " to " + to_HEX_4(static_cast<std::int64_t>(header - 1)) +
               "  -   reserved relocation area  (00) \r\n\r\n";
  return f;
}

bool build_EXE(Assembler& a, const OutputPlace& place, bool& bLOAD, bool bSHOW, std::string& error) {
  const fs::path path = output_path_for(a, place, bLOAD, bSHOW, "exe");
  std::string why;
  const std::vector<std::uint8_t> image = make_EXE_image(a, why);
  // An empty image skips the write and keeps the reason set by make_EXE_image. Clearing bLOAD
  // tells the caller not to load the failed output.
  if (image.empty() || !write_file_replacing(path, image, why)) {
    error = cMT("exe build error:") + " " + lower_text(why);
    bLOAD = false;
    return false;
  }
  // sOUTPUT_FILE changes only on success, so a failure leaves the previous path in place.
  a.sOUTPUT_FILE = path.string();
  return true;
}

bool build_COM(Assembler& a, const OutputPlace& place, bool& bLOAD, bool bSHOW, std::string& error) {
  if (a.entry_point_name != "-1") a.addStatus(cMT("entry point is ignored for .com files."));
  const fs::path path = output_path_for(a, place, bLOAD, bSHOW, "com");
  std::string why;
  // A COM file is the assembled bytes alone, with no header.
  if (!write_file_replacing(path, a.output(), why)) {
    error = cMT("com build error:") + " " + lower_text(why);
    bLOAD = false;
    return false;
  }
  a.sOUTPUT_FILE = path.string();
  return true;
}

bool build_BIN(Assembler& a, const OutputPlace& place, bool& bLOAD, const std::string& ext, bool bSHOW,
               std::string& error) {
  const fs::path path = output_path_for(a, place, bLOAD, bSHOW, ext);
  // The .binf side file sits beside the output, with the output's extension cut off.
  const fs::path binf = CutExtension(path.string()) + ".binf";
  std::error_code ec;
  fs::create_directories(place.output_dir, ec);
  std::string why;
  // The .binf side file is written first; if that fails, the binary itself is not written.
  bool ok = write_BINF_file_if_directed(a.directives.binf, binf);
  if (!ok) why = "cannot write " + binf.string();
  if (ok) ok = write_file_replacing(path, a.output(), why);
  if (!ok) {
    error = cMT("bin build error:") + " " + lower_text(why);
    bLOAD = false;
    return false;
  }
  a.sOUTPUT_FILE = path.string();
  return true;
}

}  // namespace zx
