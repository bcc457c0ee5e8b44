/*
 * Writes a host binary file onto a floppy image through the emulated floppy write.
 * writeBinToFloppy runs its checks in a fixed order: the file and its size, the sector range, then
 * the image. Only after that does it ask for confirmation, load the file at 0100:0000 through the
 * given loader and call write_sectors from the load address. sizeLabel and sectors_for_size share
 * the same size rule for the window's label.
 */
#include "tools/floppy_writer.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "foundation/lang.h"
#include "foundation/program_folder.h"
#include "services/floppy.h"
#include "services/services.h"

namespace zx::tools {

namespace fs = std::filesystem;

// Rounds up to whole 512-byte sectors: 513 bytes give 2, and 0 or a negative length gives 0.
int64_t sectors_for_size(int64_t length) { return length <= 0 ? 0 : (length + 511) / 512; }

namespace {
std::optional<int64_t> fileLength(const std::string& path) {
  std::error_code ec;
  // An empty path or one with an embedded NUL is refused before the file system is asked.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const auto n = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<int64_t>(n);
}

std::string lowerCase(std::string t) {
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}
}  // namespace

std::string sizeLabel(const std::string& path) {
  const auto n = fileLength(path);
  if (!n) return "";
  return "Size: " + std::to_string(*n) + " bytes. Sectors: " + std::to_string(sectors_for_size(*n));
}

std::string writeBinToFloppy(Services& s, const FloppyWrite& w, const std::function<bool()>& confirm,
                             const LoadAt0100& load) {
  try {
    const auto length = fileLength(w.path);
    if (!length) return cMT("bin file not found:") + " " + w.path;
    const int64_t n = sectors_for_size(*length);
    if (n == 0) return cMT("the file is empty: nothing to write.");
    // The count is passed to write_sectors as one byte, so 255 sectors is the most one write can
    // carry.
    if (n > 255) return cMT("too many sectors! maximum: 255") + "\r\n" + cMT("use several bin files.");
    if (w.cylinder < 0 || w.cylinder > 79 || w.head < 0 || w.head > 1 || w.sector < 1 || w.sector > 18)
      return cMT("virtual floppy drive write error!");
    // Linear sector index from 0 with 36 sectors per cylinder: cylinder 1, head 1, sector 3 gives
    // 36 + 18 + 2 = 56.
    const int first = w.cylinder * 36 + w.head * 18 + w.sector - 1;
    // Starting at index 2870 with 20 sectors reaches 2890 > 2880, which is refused as "sectors
    // 2871..2890".
    if (first + n > kFloppySectors)
      return cMT("the file does not fit on the disk from this sector on: sectors") + " " +
             std::to_string(first + 1) + ".." + std::to_string(first + n) + ", " + cMT("last:") + " " +
             std::to_string(kFloppySectors);
    // The image by the machine set-up's rule: a link (even to an image) is no drive.
    if (w.drive < 0 || w.drive > 3 || !floppy_image_usable(s.folder.floppy_file(w.drive))) {
      std::error_code ec;
      // The path is looked up again only to tell a symbolic link apart from a missing drive in the
      // message.
      const fs::path image = w.drive < 0 || w.drive > 3 ? fs::path() : s.folder.floppy_file(w.drive);
      if (!image.empty() && fs::is_symlink(image, ec))
        return cMT("a symbolic link is not followed:") + "\r\n" + image.string();
      return cMT("no drive number") + " " + std::to_string(w.drive) + "\r\n" + cMT("create new drive first!");
    }
    // With no confirm function the write goes ahead without asking.
    if (confirm && !confirm()) return "";

    // The file becomes the program at 0100:0000, as any binary load sets it up.
    if (!load || !load(w.path)) return "";
    Machine& m = s.machine;
    int32_t address = kFloppyWriterLoadAddress;
    const bool written =
        write_sectors(s, static_cast<uint8_t>(n), static_cast<uint8_t>(w.cylinder), static_cast<uint8_t>(w.sector),
                      static_cast<uint8_t>(w.head), static_cast<uint8_t>(w.drive), address);
    std::string report;
    if (!written) report = cMT("virtual floppy drive write error!");
    else if (n == 1) report = cMT("1 sector is written successfully!");
    else report = std::to_string(n) + " " + cMT("sectors are written successfully!");
    // No interrupt returns from this write: its carry request must not reach the program's next IRET.
    m.bSET_CF_ON_IRET = m.bCLEAR_CF_ON_IRET = false;
    m.bTERMINATED = true;  // the temporarily loaded file counts as a finished program
    return report;
  } catch (const std::exception& e) {
    return cMT("error writing to virtual floppy drive!") + "\r\n" + lowerCase(e.what());
  } catch (...) {
    return cMT("error writing to virtual floppy drive!");
  }
}

}  // namespace zx::tools
