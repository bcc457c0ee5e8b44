// Build-time generator: finds the three CP437 bitmap fonts (8 x 8, 8 x 14, 8 x 16) inside a VGA
// BIOS image by their known glyphs and writes them as a C++ header.
//
//   zx_fontgen <vga bios image> <output header>
//
// Exits with a message and status 1 when the image cannot be read or a table is not found, so
// the build stops with a clear reason instead of drawing with a wrong font.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Table {
  const char* name;  // identifier suffix and text for messages
  int height;        // bytes per glyph
  // Known glyphs: smiling face (01h), 'A' (41h); the full block (DBh) is all FFh, glyph 00h all 0.
  unsigned char face[16];
  unsigned char letterA[16];
};

const Table kTables[] = {
    {"8x8", 8,
     {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E},
     {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
    {"8x14", 14,
     {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x7E, 0x00, 0x00, 0x00},
     {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00}},
    {"8x16", 16,
     {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00},
     {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
};

bool allBytes(const unsigned char* p, int n, unsigned char v) {
  for (int i = 0; i < n; ++i)
    if (p[i] != v) return false;
  return true;
}

long findTable(const std::vector<unsigned char>& img, const Table& t) {
  const long size = 256L * t.height;
  for (long o = 0; o + size <= static_cast<long>(img.size()); ++o) {
    const unsigned char* p = img.data() + o;
    if (!allBytes(p, t.height, 0)) continue;
    if (std::memcmp(p + 0x01 * t.height, t.face, t.height) != 0) continue;
    if (std::memcmp(p + 0x41 * t.height, t.letterA, t.height) != 0) continue;
    if (!allBytes(p + 0xDB * t.height, t.height, 0xFF)) continue;
    return o;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zx_fontgen <vga bios image> <output header>\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zx_fontgen: cannot read %s (install the Debian package \"seabios\")\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> img((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::string out =
      "// Generated at build time by zx_fontgen from the VGA BIOS image; do not edit.\n"
      "// CP437 bitmap fonts, glyph c at byte c x height, one byte per row, MSB = leftmost pixel.\n"
      "#pragma once\n\nnamespace zx::fontdata {\n";
  for (const Table& t : kTables) {
    const long o = findTable(img, t);
    if (o < 0) {
      std::fprintf(stderr, "zx_fontgen: the %s font table was not found in %s\n", t.name, argv[1]);
      return 1;
    }
    out += "\ninline constexpr unsigned char kFont" + std::string(t.name) + "[" +
           std::to_string(256 * t.height) + "] = {";
    for (int i = 0; i < 256 * t.height; ++i) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%s0x%02X,", (i % 16) ? " " : "\n    ", img[o + i]);
      out += buf;
    }
    out += "\n};\n";
  }
  out += "\n}  // namespace zx::fontdata\n";

  const std::string tmp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    if (!(o << out)) {
      std::fprintf(stderr, "zx_fontgen: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "zx_fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
