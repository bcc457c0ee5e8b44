/*
 * Parses a DOS MZ executable into its header fields, relocation list and load image, refusing it
 * at the first inconsistency. parse_mz reads little-endian words through le16 and checks the
 * signature, the length fields and the word checksum before it fills an MzFile. It then
 * bounds-checks the relocation table, each relocation, the entry point and the stack against the
 * image. On a fault it sets the text and returns no value.
 */
#pragma once
// An MZ header parser of the tests' own: the file as DOS would take it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zx::testing_asm {

inline std::uint16_t le16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

struct MzFile {
  std::uint16_t relocation_count = 0, header_paragraphs = 0, ss = 0, sp = 0, ip = 0, cs = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> relocations;  // segment, offset
  std::vector<std::uint8_t> image;                                   // the load module
};

// The file as DOS would take it; "" or the first fault found.
inline std::optional<MzFile> parse_mz(const std::vector<std::uint8_t>& d, std::string& fault) {
  auto bad = [&](const std::string& f) {
    fault = f;
    return std::nullopt;
  };
  if (d.size() < 0x1C) return bad("shorter than a header");
  if (d[0] != 'M' || d[1] != 'Z') return bad("no MZ signature");
  const std::size_t last = le16(d, 2), pages = le16(d, 4);
  // A last-page count of 0 means every page is full; for example, pages 3 and last 100 give
  // 2*512+100 = 1124 bytes.
  const std::size_t length = last == 0 ? pages * 512 : (pages - 1) * 512 + last;
  if (length != d.size()) return bad("length fields give " + std::to_string(length));
  std::uint32_t sum = 0;
  // An odd final byte counts as a word whose high byte is 0. The words, the checksum field
  // included, must sum to FFFF.
  for (std::size_t i = 0; i < d.size(); i += 2) sum += d[i] | ((i + 1 < d.size() ? d[i + 1] : 0) << 8);
  if ((sum & 0xFFFF) != 0xFFFF) return bad("word checksum");
  MzFile f;
  f.relocation_count = le16(d, 6);
  f.header_paragraphs = le16(d, 8);
  f.ss = le16(d, 0x0E);
  f.sp = le16(d, 0x10);
  f.ip = le16(d, 0x14);
  f.cs = le16(d, 0x16);
  const std::size_t header = f.header_paragraphs * 16u, table = le16(d, 0x18);
  if (header > d.size()) return bad("header longer than the file");
  if (table + 4u * f.relocation_count > header) return bad("relocation table reaches into the code");
  f.image.assign(d.begin() + static_cast<long>(header), d.end());
  for (std::size_t i = 0; i < f.relocation_count; ++i) {
    const std::uint16_t off = le16(d, table + 4 * i), seg = le16(d, table + 4 * i + 2);
    // The +2 keeps the whole patched word inside the image.
    if (seg * 16u + off + 2 > f.image.size()) return bad("relocation outside the image");
    f.relocations.emplace_back(seg, off);
  }
  if (f.cs * 16u + f.ip >= f.image.size()) return bad("entry point outside the image");
  // SS:SP may point at most 10000h bytes past the end of the image.
  if (f.ss * 16u + f.sp > f.image.size() + 0x10000) return bad("stack outside the image");
  return f;
}

}  // namespace zx::testing_asm
