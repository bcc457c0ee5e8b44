// The symbol-file reader: VAR and SEGMENT rows of the file beside a loaded program.
#include "assembler/symbol_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/host.h"

namespace zx {

namespace {

// Only spaces are trimmed, not tabs. The view points into the caller's line and is valid only as
// long as that line.
std::string_view trim_blanks_view(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

// Leading hex digits; none gives 0. More than eight digits do not fit a row.
std::optional<std::int32_t> read_hex_offset(std::string_view s) {
  // The value builds up in 32 unsigned bits, so eight F digits cannot overflow. Reading stops at
  // the first non-hex character: "1Fz" gives 1Fh, "" gives 0, and "123456789" fails at the ninth
  // digit.
  std::uint32_t v = 0;
  std::size_t digits = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else break;
    if (++digits > 8) return std::nullopt;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(v);
}

// A signed decimal integer in 16 bits, nothing else.
std::optional<std::int16_t> read_size(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) negative = s[i++] == '-';
  // A text that is empty, or is only a sign, is rejected.
  if (i == s.size()) return std::nullopt;
  std::int32_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    // The limit of 32768 lets "-32768" through, because it is negated afterwards, while "32768"
    // fails the check at 103. The limit also stops the sum from overflowing on long strings of
    // digits.
    if (v > 32768) return std::nullopt;
  }
  v = negative ? -v : v;
  if (v > 32767) return std::nullopt;
  return static_cast<std::int16_t>(v);
}

// A name counts as local when it ends in "TMP" and contains "_LOC" anywhere. "A_LOC1TMP" matches;
// "TMP" alone does not.
bool is_local_label_name(std::string_view name) {
  return name.size() >= 3 && name.substr(name.size() - 3) == "TMP" && name.find("_LOC") != std::string_view::npos;
}

// The bytes of an open file, one at a time, through a small buffer.
class FileBytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  // A refill is attempted only when the buffer is used up, and an interrupted read is retried. A
  // read of 0 bytes means end of file and leaves bad_ false; a failed read sets bad_. Both cases
  // return eof.
  int get() {
    if (at_ == end_) {
      ssize_t n;
      do {
        n = ::read(fd_, buffer_, sizeof buffer_);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        bad_ = n < 0;
        return std::char_traits<char>::eof();
      }
      at_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    return static_cast<unsigned char>(buffer_[at_++]);
  }
  bool bad() const { return bad_; }

 private:
  int fd_;
  char buffer_[65536];
  std::size_t at_ = 0, end_ = 0;
  bool bad_ = false;
};

// One line of at most kMaxSymbolFileLine characters, without its CR LF.
// `too_long` is set (and the rest of the line skipped) when it was longer.
bool read_line(FileBytes& in, std::string& line, bool& too_long) {
  // Returns false only when end of file comes before any byte. A last line with no LF is still
  // returned.
  line.clear();
  too_long = false;
  bool any = false;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    any = true;
    if (c == '\n') break;
    // One character beyond the limit is kept so that a line of exactly kMaxSymbolFileLine
    // characters plus a CR still fits. Once the CR is removed, that line is not too long.
    if (line.size() <= kMaxSymbolFileLine) line += static_cast<char>(c);  // room for the CR
    else too_long = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxSymbolFileLine) too_long = true;
  return any;
}

}  // namespace

bool add_to_vST_if_VAR_or_SEG(ProgramSymbols& rows, std::string_view line) {
  // The line is split at tabs into at most five fields: name, hex offset, size, kind and segment.
  // Anything after a fifth tab is never read, and a line with fewer than five fields is rejected.
  std::string_view f[5];
  std::size_t fields = 0, pos = 0;
  while (fields < 5) {
    const std::size_t tab = line.find('\t', pos);
    f[fields++] = trim_blanks_view(line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
    if (tab == std::string_view::npos) break;
    pos = tab + 1;
  }
  if (fields < 5) return false;
  const bool var = f[3] == "VAR";
  if (!var && f[3] != "SEGMENT") return false;
  if (var && is_local_label_name(f[0])) return false;
  const auto offset = read_hex_offset(f[1]);
  const auto size = read_size(f[2]);
  if (!offset || !size) return false;

  if (var) {
    // A VAR row reuses any element left in the vector from an earlier load, so the settings the
    // window gave that row index survive the reload. Only settings that are out of range are
    // reset.
    if (rows.vST_VAR_COUNT >= kMaxSymbolFileRows) return false;
    const auto k = static_cast<std::size_t>(rows.vST_VAR_COUNT);
    if (rows.vST_VAR.size() <= k) rows.vST_VAR.resize(k + 1);
    VarRow& r = rows.vST_VAR[k];
    r.name = std::string(f[0]);
    r.offset = *offset;
    r.size = *size;
    r.segment = std::string(f[4]);
    if (r.numSystem < 0) r.numSystem = 0;
    if (r.elements < 1) r.elements = 1;
    ++rows.vST_VAR_COUNT;
    return true;
  }
  if (rows.vST_SEG_COUNT >= kMaxSymbolFileRows) return false;
  const auto k = static_cast<std::size_t>(rows.vST_SEG_COUNT);
  // The vector is resized to exactly the new count each time. This depends on the loader clearing
  // vST_SEG before it reads any row.
  rows.vST_SEG.resize(k + 1);
  rows.vST_SEG[k] = SymbolRecord{std::string(f[0]), *offset, *size, std::string(f[3]), std::string(f[4])};
  ++rows.vST_SEG_COUNT;
  return true;
}

void rebuild_symbols_from_file(const ProgramSymbols& rows, SymbolTable& primary) {
  primary.clear();
  // Each count is clamped to the range from 0 to the vector's size, so a negative or oversized
  // count cannot index past the stored rows.
  const auto vars = std::min<std::size_t>(static_cast<std::size_t>(std::max(rows.vST_VAR_COUNT, 0)), rows.vST_VAR.size());
  for (std::size_t i = 0; i < vars; ++i) {
    const VarRow& r = rows.vST_VAR[i];
    primary.add({r.name, r.offset, r.size, "VAR", r.segment});
  }
  const auto segs = std::min<std::size_t>(static_cast<std::size_t>(std::max(rows.vST_SEG_COUNT, 0)), rows.vST_SEG.size());
  for (std::size_t i = 0; i < segs; ++i) {
    const SymbolRecord& r = rows.vST_SEG[i];
    primary.add({r.name, r.offset, r.size, "SEGMENT", r.segment});
  }
}

bool load_SYMBOL_TABLE_from_FILE(ProgramSymbols& rows, SymbolTable& primary, const std::string& program_path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = program_path + ".symbol.txt";
  // The file is opened without blocking and without following a link: a FIFO or a link
  // placed beside the program is no symbol file.
  if (!fs::is_regular_file(fs::symlink_status(p, ec))) p = program_path + "_.symbol.txt";
  // The counts are reset before the file is opened, so a failed open leaves no rows in use.
  // vST_VAR itself is kept so that its settings survive.
  rows.vST_VAR_COUNT = 0;
  rows.vST_SEG_COUNT = 0;
  rows.vST_SEG.clear();
  const host::PlacedFile f = host::open_placed_file(p.c_str(), O_RDONLY);
  if (!f.ok()) return false;
  // The reader holds a 64 KiB buffer, so it is placed on the heap rather than the stack.
  auto in = std::make_unique<FileBytes>(f.fd.get());
  std::string line;
  bool too_long = false;
  // The first four lines are skipped as the file's head. A shorter file simply ends here, and the
  // loop below then reads nothing.
  for (int i = 0; i < 4; ++i)
    if (!read_line(*in, line, too_long)) break;
  while (read_line(*in, line, too_long))
    if (!too_long) add_to_vST_if_VAR_or_SEG(rows, line);
  // On a read error, the rows stored so far stay counted, but primary is left as it was.
  if (in->bad()) return false;
  rebuild_symbols_from_file(rows, primary);
  return true;
}

}  // namespace zx
