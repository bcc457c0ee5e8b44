#include "tools/floppy_writer.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/lang.h"

namespace zx::tools {

namespace fs = std::filesystem;

int64_t sectors_for_size(int64_t length) { return length <= 0 ? 0 : (length + 511) / 512; }

namespace {
std::optional<int64_t> fileLength(const std::string& path) {
  std::error_code ec;
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const auto n = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<int64_t>(n);
}
}  // namespace

std::string sizeLabel(const std::string& path) {
  const auto n = fileLength(path);
  if (!n) return "";
  return "Size: " + std::to_string(*n) + " bytes. Sectors: " + std::to_string(sectors_for_size(*n));
}

std::string writeBinToFloppy(Machine& m, const ProgramFolder& folder, const FloppyWrite& w,
                             const std::function<bool()>& confirm) {
  const auto length = fileLength(w.path);
  if (!length) return cMT("bin file not found:") + " " + w.path;
  const int64_t n = sectors_for_size(*length);
  if (n == 0) return cMT("the file is empty: nothing to write.");
  if (n > 255) return cMT("too many sectors! maximum: 255") + "\r\n" + cMT("use several bin files.");
  const int first = w.cylinder * 36 + w.head * 18 + w.sector - 1;
  if (w.cylinder < 0 || w.cylinder > 79 || w.head < 0 || w.head > 1 || w.sector < 1 || w.sector > 18)
    return cMT("virtual floppy drive write error!");
  if (first + n > kFloppySectors)
    return cMT("the file does not fit on the disk from this sector on: sectors") + " " +
           std::to_string(first + 1) + ".." + std::to_string(first + n) + ", " + cMT("last:") + " " +
           std::to_string(kFloppySectors);
  const fs::path image = folder.floppy_file(w.drive);
  std::error_code ec;
  if (w.drive < 0 || w.drive > 3 || !fs::is_regular_file(image, ec))
    return cMT("no drive number") + " " + std::to_string(w.drive) + "\r\n" + cMT("create new drive first!");
  if (confirm && !confirm()) return "";

  // Load at 0100:0000 through the memory writers, so every view shows the new bytes.
  std::ifstream in(w.path, std::ios::binary);
  std::vector<char> data(static_cast<size_t>(*length));
  if (!in.read(data.data(), static_cast<std::streamsize>(data.size())))
    return cMT("error writing to virtual floppy drive!") + "\r\n" + cMT("the file cannot be read");
  for (size_t i = 0; i < data.size(); ++i) m.mWRITE_BYTE(0x1000 + static_cast<int32_t>(i), static_cast<uint8_t>(data[i]));
  m.bTERMINATED = true;  // the temporarily loaded file counts as a finished program

  std::vector<char> sectors(static_cast<size_t>(n) * 512, 0);
  std::copy(data.begin(), data.end(), sectors.begin());
  std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
  if (out) out.seekp(static_cast<std::streamoff>(first) * 512);
  if (!out || !out.write(sectors.data(), static_cast<std::streamsize>(sectors.size())) || !out.flush()) {
    return cMT("virtual floppy drive write error!");
  }
  if (n == 1) return cMT("1 sector is written successfully!");
  return std::to_string(n) + " " + cMT("sectors are written successfully!");
}

}  // namespace zx::tools
