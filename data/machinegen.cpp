// Writes the machine files of the program folder:
//   INT_VECT       the interrupt vector table (vector nn -> F400:nn*5) and the BIOS data area
//   bios.zorazire  for each interrupt nn, at F400:nn*5, the service trap FF FF CD nn and IRET
//   default.binf   the load address and registers of a .bin image that has no side file
//   FLOPPY_0       an empty 1.44 MB floppy image (80 cylinders, 2 heads, 18 sectors of 512 bytes)
// An existing FLOPPY_0 is kept: it holds the user's data.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint16_t BIOS_SEGMENT = 0xF400;
constexpr int STUB_SIZE = 5;

bool writeFile(const fs::path& p, const std::vector<uint8_t>& data) {
  const fs::path tmp = p.string() + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

void put16(std::vector<uint8_t>& d, std::size_t at, uint16_t v) {
  d[at] = static_cast<uint8_t>(v);
  d[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);

  // Vector table and BIOS data area: linear 0..4FFh.
  std::vector<uint8_t> vectors(0x500, 0);
  for (int n = 0; n < 256; ++n) {
    put16(vectors, n * 4, static_cast<uint16_t>(n * STUB_SIZE));
    put16(vectors, n * 4 + 2, BIOS_SEGMENT);
  }
  put16(vectors, 0x410, 0x0023);  // equipment: floppy drive, FPU, 80 x 25 colour; 1 drive
  put16(vectors, 0x413, 640);     // memory size in KB
  vectors[0x449] = 3;             // video mode
  put16(vectors, 0x44A, 80);      // columns
  put16(vectors, 0x44C, 0x1000);  // page size
  put16(vectors, 0x460, 0x0607);  // cursor lines: bottom 7, start 6
  put16(vectors, 0x463, 0x03D4);  // CRT controller port
  vectors[0x484] = 24;            // rows - 1
  vectors[0x485] = 16;            // character height

  std::vector<uint8_t> bios(256 * STUB_SIZE, 0);
  for (int n = 0; n < 256; ++n) {
    uint8_t* s = &bios[n * STUB_SIZE];
    s[0] = 0xFF;
    s[1] = 0xFF;
    s[2] = 0xCD;
    s[3] = static_cast<uint8_t>(n);
    s[4] = 0xCF;
  }

  // Segment, offset, AL AH BL BH CL CH DL DH, DS ES SI DI BP CS IP SS SP.
  const std::string binf =
      "0100\r\n0000\r\n"
      "00\r\n00\r\n00\r\n00\r\n00\r\n00\r\n00\r\n00\r\n"
      "0100\r\n0100\r\n0000\r\n0000\r\n0000\r\n0100\r\n0000\r\n0100\r\nFFFE\r\n";

  bool ok = writeFile(dir / "INT_VECT", vectors) && writeFile(dir / "bios.zorazire", bios) &&
            writeFile(dir / "default.binf", std::vector<uint8_t>(binf.begin(), binf.end()));
  if (ok && !fs::exists(dir / "FLOPPY_0", ec))
    ok = writeFile(dir / "FLOPPY_0", std::vector<uint8_t>(80 * 2 * 18 * 512, 0));
  if (!ok) {
    std::fprintf(stderr, "cannot write the machine files into %s\n", dir.string().c_str());
    return 1;
  }
  return 0;
}
