#include "services/dos_drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

#include "foundation/lang.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "platform/file_identity.h"
#include "platform/host.h"
#include "services/dos_internal.h"
#include "services/memory_block.h"
#include "services/service_hooks.h"
#include "services/services.h"

namespace zx {

namespace fs = std::filesystem;

// ---- shared pieces -------------------------------------------------------------------------------

namespace dos {

std::string hx(uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), digits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return out;
}

void report(std::string_view text) { mbox(text, MessageOwner::Emulator); }

void stop(Services& s) { s.machine.hooks->stopAutoStep(s.machine); }

void stop_and_flag(Services& s) {
  stop(s);
  s.machine.bERROR_REPORTED = true;
}

void backstep(Services& s, FileOperationKind kind, const std::string& first, const std::string& second,
              int fileNumber, int mode) {
  if (!s.machine.bSTEP_BACK_ENABLED || s.hooks == nullptr) return;
  s.hooks->set_FILE_WRITE_OPERATION_BACKSTEP(kind, first, second, fileNumber, mode);
}

void backstep_done(Services& s) {
  if (!s.machine.bSTEP_BACK_ENABLED || s.hooks == nullptr) return;
  s.hooks->set_FILE_OPERATION_DONE_BACKSTEP();
}

bool backstep_moved_file(Services& s) {
  return s.machine.bSTEP_BACK_ENABLED && s.hooks != nullptr && s.hooks->FILE_MOVED_TO_BACKSTEP();
}

bool rename_no_replace(const fs::path& from, const fs::path& to) {
  return zx::host::rename_no_replace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) == 0;
}

}  // namespace dos

using dos::CRLF;

namespace {

char upper_char(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string upper(std::string_view t) {
  std::string out(t);
  for (char& c : out) c = upper_char(c);
  return out;
}

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  return true;
}

// Letters, digits and the punctuation DOS allows in names, and the "." of the extension.
bool dos_name_char(unsigned char c) {
  if (c >= 0x80) return false;
  if (std::isalnum(c)) return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~.", c) != nullptr;
}

bool valid_dos_name(std::string_view n) {
  if (n.empty() || n.size() > 255) return false;
  if (std::all_of(n.begin(), n.end(), [](char c) { return c == '.'; })) return false;
  return std::all_of(n.begin(), n.end(), [](char c) { return dos_name_char(static_cast<unsigned char>(c)); });
}

// A name as DOS spells it: a "." with no extension after it is no part of the name ("TDOT." is
// "TDOT").
std::string without_empty_extension(std::string_view n) {
  if (n.size() >= 2 && n.back() == '.' && n.substr(0, n.size() - 1).find('.') == std::string_view::npos)
    n.remove_suffix(1);
  return std::string(n);
}

std::vector<std::string> split_dos(std::string_view p) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('\\', start);
    if (end == std::string_view::npos) end = p.size();
    if (end > start) out.emplace_back(p.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string trim_blanks(std::string_view t) {
  size_t a = 0, b = t.size();
  while (a < b && (t[a] == ' ' || t[a] == '\t')) ++a;
  while (b > a && (t[b - 1] == ' ' || t[b - 1] == '\t')) --b;
  return std::string(t.substr(a, b - a));
}

// The path parts handed to resolution so far (each costs the host a look-up, a link a read).
uint64_t gPartsResolved = 0;
// The walk of a DOS path resolves each part once (the switch back to the plain path: every part
// that it passes is resolved again from the root).
bool gResolveOnce = true;

// The errno of the first resolution since the last ask that could not tell (0: none), and the
// failure that a test puts in.
int gResolveError = 0;
std::function<int(const fs::path&)> gResolveFails;

fs::path resolved(const fs::path& p) {
  gPartsResolved += static_cast<uint64_t>(std::distance(p.begin(), p.end()));
  if (gResolveFails) {
    if (const int e = gResolveFails(p); e != 0) {
      if (gResolveError == 0) gResolveError = e;
      return p.lexically_normal();
    }
  }
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  // Nothing there, no folder on the path or a loop of links: a plain answer. Anything else (no
  // descriptor or memory free, a refusal) leaves open where the path lies.
  if (ec && ec.value() != ENOENT && ec.value() != ENOTDIR && ec.value() != ELOOP && gResolveError == 0)
    gResolveError = ec.value();
  return ec ? p.lexically_normal() : c;
}

// `p` equals `root` or lies below it (both without symbolic links).
bool within(const fs::path& p, const fs::path& root) {
  const fs::path rel = p.lexically_relative(root);
  if (rel.empty()) return false;
  return *rel.begin() != "..";
}

// The entry of folder `dir` that `name` names: the exact name when it exists, else the first
// entry (in name order) that equals it without regard to case, else the name in upper case.
std::string lookup(const fs::path& dir, const std::string& name) {
  struct stat st;
  if (::lstat((dir / name).c_str(), &st) == 0) return name;
  std::string found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (iequal(entry, name) && (found.empty() || entry < found)) found = entry;
  }
  return found.empty() ? upper(name) : found;
}

// The one rule of which host paths belong to a drive: `host`, with every symbolic link in it
// resolved, lies in `root`, the drive (or output) folder that it is reached through (with its
// links resolved) - never in another drive - and not in the step-back backup place vdrive/tmp
// (its links resolved too), whatever drive folder reaches it.
bool lies_in_drive(const ProgramFolder& folder, const fs::path& root, const fs::path& host) {
  const fs::path p = resolved(host);
  return within(p, root) && !within(p, resolved(folder.tmp_dir()));
}

// The same rule for a path `p` that has no link left in it (each part an entry that is no link,
// below a root whose links are resolved), with the backup place resolved once (`tmp`).
bool resolved_lies_in_drive(const fs::path& root, const fs::path& tmp, const fs::path& p) {
  return within(p, root) && !within(p, tmp);
}

// The drive or output folder (its links resolved) that `host` is reached through: the one whose
// name, or the folder it resolves to, begins the path; empty when none does.
fs::path drive_root_of(const ProgramFolder& folder, const fs::path& host) {
  const fs::path p = host.lexically_normal();
  const auto through = [&](const fs::path& named, const fs::path& root) {
    return within(p, named.lexically_normal()) || within(p, root);
  };
  if (const fs::path out = resolved(folder.output_dir()); through(folder.output_dir(), out)) return out;
  for (int drive = 0; drive < 26; ++drive) {
    const fs::path root = drive_folder(folder, drive);
    if (through(folder.vdrive_dir() / std::string(1, static_cast<char>('A' + drive)), root) ||
        within(p, (folder.vdrive_dir() / std::string(1, static_cast<char>('a' + drive))).lexically_normal()))
      return root;
  }
  return {};
}

// Walks `parts` below `root`, following a symbolic link only to a target inside `root`; every
// part that exists belongs to the drive (lies_in_drive).
bool walk(const ProgramFolder& folder, const fs::path& root, const std::vector<std::string>& parts, size_t from,
          fs::path& out) {
  // `cur` has no link in it: the root is resolved, and each part taken is an entry of it that is
  // no link (a DOS name is never "." or ".."), or a link resolved. So a part is checked as it
  // stands, and only a link is resolved, once.
  const bool once = gResolveOnce;
  const fs::path tmp = once ? resolved(folder.tmp_dir()) : fs::path();
  fs::path cur = root;
  struct stat st;
  bool dirExists = ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  for (size_t i = from; i < parts.size(); ++i) {
    if (!dirExists) {
      cur /= upper(parts[i]);
      continue;
    }
    fs::path next = cur / lookup(cur, parts[i]);
    if (::lstat(next.c_str(), &st) != 0) {
      cur = next;
      dirExists = false;
      continue;
    }
    if (once) {
      if (S_ISLNK(st.st_mode)) next = resolved(next);
      if (!resolved_lies_in_drive(root, tmp, next)) return false;
      if (S_ISLNK(st.st_mode) && ::stat(next.c_str(), &st) != 0) return false;
    } else {
      if (!lies_in_drive(folder, root, next)) return false;
      if (S_ISLNK(st.st_mode)) {
        next = resolved(next);
        if (::stat(next.c_str(), &st) != 0) return false;
      }
    }
    cur = next;
    dirExists = S_ISDIR(st.st_mode);
  }
  out = cur;
  return true;
}

bool path_exists(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

// ---- drive folders and the mapping ------------------------------------------------------------

fs::path drive_folder(const ProgramFolder& folder, int drive) {
  if (drive < 0 || drive > 25) return {};
  const fs::path v = resolved(folder.vdrive_dir());
  const std::string up(1, static_cast<char>('A' + drive));
  const std::string low(1, static_cast<char>('a' + drive));
  if (path_exists(v / up)) return resolved(v / up);
  if (path_exists(v / low)) return resolved(v / low);
  return v / up;
}

fs::path drive_folder(const Services& s, int drive) { return drive_folder(s.folder, drive); }

MappedPath map_dos_path(const Services& s, std::string_view dosPath) {
  MappedPath r;
  const DosState& d = s.dos;
  std::string p = trim_blanks(dosPath);
  std::replace(p.begin(), p.end(), '/', '\\');

  int drive = 0;
  std::vector<std::string> parts;
  if (p.size() >= 2 && p[1] == ':') {
    const char letter = upper_char(p[0]);
    if (letter < 'A' || letter > 'Z') return r;
    drive = letter - 'A';
    const std::string_view rest = std::string_view(p).substr(2);
    if (rest.find(':') != std::string_view::npos) return r;
    parts = split_dos(rest);
  } else {
    if (p.find(':') != std::string::npos) return r;
    drive = d.byteCURRENT_DRIVE;
    if (drive > 25) return r;
    if (p != "\\") {
      parts = split_dos(d.sDRIVE_DIR[drive + 1]);
      for (auto& part : split_dos(p)) parts.push_back(std::move(part));
    }
  }

  // "." and ".." within the DOS path; nothing climbs above the root, nor out of MYBUILD.
  std::vector<std::string> stack;
  size_t floor = 0;
  for (const auto& given : parts) {
    if (given == ".") continue;
    if (given == "..") {
      if (stack.size() > floor) stack.pop_back();
      continue;
    }
    if (!valid_dos_name(given)) return r;
    stack.push_back(without_empty_extension(given));
    if (drive == 2 && stack.size() == 1 && iequal(stack.back(), "MYBUILD")) floor = 1;
  }

  size_t from = 0;
  fs::path root;
  if (drive == 2 && !stack.empty() && iequal(stack[0], "MYBUILD")) {
    root = resolved(s.folder.output_dir());
    from = 1;
    r.inOutput = true;
  } else {
    root = drive_folder(s, drive);
  }
  // The path, and every folder it passes, belongs to the drive (a drive folder that is the
  // backup place itself holds nothing of the drive's either).
  // (The walk leaves no link in the path: the plain path resolves it all again.)
  if (!walk(s.folder, root, stack, from, r.host)) return r;
  if (gResolveOnce ? !resolved_lies_in_drive(root, resolved(s.folder.tmp_dir()), r.host)
                   : !lies_in_drive(s.folder, root, r.host))
    return r;

  r.ok = true;
  r.root = root;
  r.isRoot = from == stack.size();
  r.drive = drive;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) r.dosFolder += '\\';
    r.dosFolder += upper(stack[i]);
  }
  return r;
}

std::string make_virtual_drive_path(const Services& s, std::string_view dosPath) {
  const MappedPath m = map_dos_path(s, dosPath);
  return m.ok ? m.host.string() : std::string();
}

uint64_t path_parts_resolved() { return gPartsResolved; }
void set_drive_walk_resolves_once(bool once) { gResolveOnce = once; }

bool is_inside_virtual_drives(const ProgramFolder& folder, const fs::path& host) {
  const fs::path root = drive_root_of(folder, host);
  return !root.empty() && lies_in_drive(folder, root, host);
}

bool is_inside_virtual_drives(const ProgramFolder& folder, const fs::path& host, int& lookUpError) {
  gResolveError = 0;
  const bool inside = is_inside_virtual_drives(folder, host);
  lookUpError = gResolveError;
  gResolveError = 0;
  return inside && lookUpError == 0;
}

bool entry_lies_in_virtual_drives(const ProgramFolder& folder, const fs::path& host, int& lookUpError) {
  gResolveError = 0;
  // A trailing separator names the entry before it.
  const fs::path entry = host.has_filename() ? host.lexically_normal() : host.parent_path().lexically_normal();
  const fs::path holder = entry.parent_path();
  bool inside = is_inside_virtual_drives(folder, holder);
  if (!inside && gResolveError == 0) {
    // The entry as its folder reaches it (that folder's links resolved, the entry's own not
    // followed) is a drive's root: the output folder, or the folder of drive A .. Z; never the
    // backup place, whatever drive folder reaches it.
    const fs::path at = resolved(holder) / entry.filename();
    inside = at == resolved(folder.output_dir());
    for (int drive = 0; drive < 26 && !inside; ++drive) inside = at == drive_folder(folder, drive);
    inside = inside && !within(at, resolved(folder.tmp_dir()));
  }
  lookUpError = gResolveError;
  gResolveError = 0;
  return inside && lookUpError == 0;
}

void set_drive_rule_look_up_failure(std::function<int(const fs::path&)> fails) { gResolveFails = std::move(fails); }

bool holds_backup_place(const ProgramFolder& folder, const fs::path& host) {
  return within(resolved(folder.tmp_dir()), resolved(host));
}

bool is_inside_virtual_drives(const Services& s, const fs::path& host) { return is_inside_virtual_drives(s.folder, host); }

bool rename_changes_drive(const DosState& d, std::string_view oldPath, std::string_view newPath,
                          const MappedPath& o, const MappedPath& n) {
  const auto hasDrive = [](std::string_view p) { return p.find(':') != std::string_view::npos; };
  const bool driveTextsDiffer =
      hasDrive(oldPath) && hasDrive(newPath) && get_drive_index(d, oldPath) != get_drive_index(d, newPath);
  return driveTextsDiffer || (o.ok && n.ok && o.drive != n.drive);
}

// ---- drives ------------------------------------------------------------------------------------

void set_CURRENT_DRIVE(DosState& d, uint8_t drive) { d.byteCURRENT_DRIVE = drive; }

uint8_t get_CURRENT_DRIVE(const DosState& d) { return d.byteCURRENT_DRIVE; }

uint8_t get_drive_index(const DosState& d, std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    const char letter = upper_char(dosPath[0]);
    return (letter >= 'A' && letter <= 'Z') ? static_cast<uint8_t>(letter - 'A' + 1) : 0;
  }
  return static_cast<uint8_t>(d.byteCURRENT_DRIVE + 1);
}

std::string get_drive_letter_DEF0_A1(const DosState& d, int n) {
  if (n == 0) n = d.byteCURRENT_DRIVE + 1;
  if (n < 1 || n > 26) return {};
  return std::string(1, static_cast<char>('a' + n - 1));
}

std::string get_drive_letter_A0(int n) {
  if (n < 0 || n > 25) return "z";
  return std::string(1, static_cast<char>('a' + n));
}

void DosState::set_DOS_FILE_SYSTEM_DEFAULTS() {
  for (auto& dir : sDRIVE_DIR) dir.clear();
  set_CURRENT_DRIVE(*this, 2);
  sDRIVE_DIR[3] = "MYBUILD\\";
}

void set_DOS_FILE_SYSTEM_DEFAULTS(Services& s) { s.dos.set_DOS_FILE_SYSTEM_DEFAULTS(); }

// ---- texts in emulated memory ----------------------------------------------------------------------

std::string read_ASCIIZ(Services& s, int16_t segment, int16_t offset) {
  Machine& m = s.machine;
  int32_t address = Machine::linear(segment, offset);
  std::string text;
  int count = 0;
  for (;;) {
    if (m.bSTOP_EVERYTHING) return text;
    if (address > LAST_BYTE_ADDRESS || count > 2000) {
      dos::report(dos::hx(static_cast<uint16_t>(segment)) + ":" + dos::hx(static_cast<uint16_t>(offset)) + " - " +
                  cMT("string has no 0 in the end!"));
      dos::stop_and_flag(s);
      return {};
    }
    const uint8_t b = m.mREAD_BYTE(address);
    if (b == 0) return text;
    text.push_back(static_cast<char>(b));
    ++address;
    ++count;
  }
}

void write_ASCIIZ(Services& s, int16_t segment, int16_t offset, std::string_view text) {
  std::string bytes(text);
  bytes.push_back('\0');
  write_block_to_memory(s.machine, Machine::linear(segment, offset), reinterpret_cast<const uint8_t*>(bytes.data()),
                        static_cast<int32_t>(bytes.size()));
}

// ---- folders -------------------------------------------------------------------------------------

void make_VIRTUAL_DRIVE_FOLDER(const Services& s, std::string_view dosPath) {
  const std::string p = trim_blanks(dosPath);
  if (p.find(":\\") == std::string::npos && p.find(":/") == std::string::npos) return;
  const char letter = upper_char(p[0]);
  if (p[1] != ':' || letter < 'A' || letter > 'Z') return;
  std::error_code ec;
  const bool vdriveMade = fs::create_directory(s.folder.vdrive_dir(), ec);
  const fs::path folder = drive_folder(s, letter - 'A');
  const bool made = !path_exists(folder) && ::mkdir(folder.c_str(), 0777) == 0;
  // The undo of the operation removes what it made here.
  if ((made || vdriveMade) && s.machine.bSTEP_BACK_ENABLED && s.hooks != nullptr)
    s.hooks->set_DRIVE_FOLDER_BACKSTEP(letter - 'A', vdriveMade);
}

bool CREATE_VIRTUAL_SUBDIRECTORY(Services& s, std::string_view dosPath) {
  make_VIRTUAL_DRIVE_FOLDER(s, dosPath);
  const MappedPath m = map_dos_path(s, dosPath);
  if (m.ok) {
    if (!path_exists(m.host)) {
      if (::mkdir(m.host.c_str(), 0777) == 0) {
        dos::backstep(s, FILE_OP_MAKE_DIR, m.host.string(), "", -1, 0);
        return true;
      }
    } else {
      dos::report(cMT("directory already exists:") + CRLF + m.host.string());
    }
  }
  s.machine.bERROR_REPORTED = true;
  dos::backstep_failed(s);
  return false;
}

namespace {

// The current folder of drive n (1 = A .. 26 = Z) from the drive's root, without a drive or a
// leading "\"; "" for the root.
std::string current_folder_of(const DosState& d, int n) {
  std::string text = d.sDRIVE_DIR[n];
  if (text.size() >= 2 && text[1] == ':') text.erase(0, 2);
  if (!text.empty() && text[0] == '\\') text.erase(0, 1);
  return text;
}

// True when the folder `folder` is the current folder of a drive (the same host folder, whatever
// path names it).
bool is_a_current_folder(const Services& s, const host::FileIdentity& folder) {
  for (int n = 1; n <= 26; ++n) {
    const std::string dir = current_folder_of(s.dos, n);
    if (dir.empty()) continue;  // a root is never removed
    const MappedPath c = map_dos_path(s, std::string(1, static_cast<char>('A' + n - 1)) + ":\\" + dir);
    if (c.ok && host::identityThrough(c.host) == folder) return true;
  }
  return false;
}

}  // namespace

bool REMOVE_VIRTUAL_SUBDIRECTORY(Services& s, std::string_view dosPath, uint16_t* dosError) {
  if (dosError) *dosError = 3;
  const MappedPath m = map_dos_path(s, dosPath);
  if (!m.ok || !path_exists(m.host)) return false;
  struct stat st;
  if (!m.isRoot && ::lstat(m.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (is_a_current_folder(s, host::identityAt(m.host))) {
      // DOS refuses to remove a current folder: its drive would be left in no folder.
      if (dosError) *dosError = 0x10;
    } else {
      // Reported before the folder goes, so that the history can note its mode; a refused
      // removal then reports its failure.
      dos::backstep(s, FILE_OP_REMOVE_DIR, m.host.string(), "", -1, 0);
      if (::rmdir(m.host.c_str()) == 0) return true;
    }
  }
  s.machine.bERROR_REPORTED = true;
  dos::backstep_failed(s);
  return false;
}

bool CHANGE_VIRTUAL_SUBDIRECTORY(Services& s, std::string_view dosPath) {
  if (trim_blanks(dosPath).empty()) return false;
  const MappedPath m = map_dos_path(s, dosPath);
  struct stat st;
  if (!m.ok || ::stat(m.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  s.dos.sDRIVE_DIR[m.drive + 1] = m.dosFolder;
  return true;
}

std::string GET_VIRTUAL_SUBDIRECTORY(Services& s, uint8_t n) {
  int drive = n == 0 ? s.dos.byteCURRENT_DRIVE + 1 : n;
  if (drive > 26) {
    s.machine.bERROR_REPORTED = true;
    return {};
  }
  return current_folder_of(s.dos, drive);
}

}  // namespace zx
