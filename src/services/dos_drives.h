// Virtual drives: DOS drives A..Z are the host folders vdrive/A .. vdrive/Z of the program
// folder, and C:\MYBUILD is the assembler's output folder. Every DOS path of the emulated
// program reaches the host only through map_dos_path, which keeps it inside those folders:
//  - a drive is one letter A..Z followed by ":"; any other ":" makes the path invalid;
//  - a path with a drive ("X:name", "X:\name") is taken from the root of drive X; a path
//    without one from the current folder of the current drive, even when it begins with "\";
//    "\" alone is the root of the current drive;
//  - "." and ".." are resolved within the DOS path and never climb above the drive's root, nor
//    out of MYBUILD once a path is inside it (C:\MYBUILD\..\X is X in the output folder);
//  - every name is a DOS name (letters, digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~ and ".");
//  - names are looked up without regard to case, and names that do not exist yet are written
//    in upper case;
//  - a symbolic link is followed only when its target lies inside the same drive (or output)
//    folder; otherwise the path is invalid. The step-back folder vdrive/tmp is no drive: a path
//    that reaches it or anything in it (through a drive folder that is a link to an outer
//    folder, say) is invalid.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zx {

class ProgramFolder;
struct Services;
struct DosState;

// A DOS path mapped to the host.
struct MappedPath {
  bool ok = false;               // false: no host path (invalid name or drive)
  std::filesystem::path host;    // the host path
  std::filesystem::path root;    // the drive folder (or output folder) that holds it
  bool isRoot = false;           // host is the root itself
  int drive = -1;                // 0 = A
  bool inOutput = false;         // under C:\MYBUILD
  std::string dosFolder;         // the resolved DOS path from the drive's root ("MYBUILD\SUB")
};

// Resolves the drive folder, the backup place and each link on the way once per call, so that
// a call costs about the same at any depth.
MappedPath map_dos_path(const Services& s, std::string_view dosPath);
// The host path parts resolved (links read) since the start: a test counts a call's host work.
uint64_t path_parts_resolved();
// true (the default): the walk of map_dos_path resolves each part once; false: the plain path,
// which resolves every part it passes again for each part (a test compares the two).
void set_drive_walk_resolves_once(bool once);
// The host path of a DOS path as text; "" when the path is invalid.
std::string make_virtual_drive_path(const Services& s, std::string_view dosPath);

// Which host paths belong to the virtual drives, for the DOS services and the step-back history
// alike: `host`, with every symbolic link in it resolved, lies in the drive folder vdrive/A ..
// vdrive/Z or the output folder that it is reached through, and not in the step-back folder
// vdrive/tmp. It is the rule by which map_dos_path follows a link: a link in one drive that
// points into another drive belongs to neither. A drive folder is taken where it points, so a
// drive folder that is a link to a folder elsewhere (a folder shared with the emulated PC) holds
// that folder's files. The step-back history asks it before it keeps a backup of a host path and
// before its undo touches one.
bool is_inside_virtual_drives(const ProgramFolder& folder, const std::filesystem::path& host);
bool is_inside_virtual_drives(const Services& s, const std::filesystem::path& host);
// The same rule, with the errno of a look-up that it needed and that could not tell (no
// descriptor or memory free, a refusal; 0 when every look-up answered): the answer is then false,
// and means "not known", never "outside".
bool is_inside_virtual_drives(const ProgramFolder& folder, const std::filesystem::path& host, int& lookUpError);
// The rule for the entry at `host` itself, whose last part is never followed (a link there is
// only something standing at the name): it belongs to the drives when the folder that holds it
// lies in them, or when it is a drive's own folder or the output folder (the root of a drive lies
// in that drive). The step-back history asks it before its undo acts on an entry; the look-up
// error is told as above.
bool entry_lies_in_virtual_drives(const ProgramFolder& folder, const std::filesystem::path& host, int& lookUpError);
// A test puts in a failure of the rule's look-ups: the errno for a path (0: it is looked up).
void set_drive_rule_look_up_failure(std::function<int(const std::filesystem::path&)> fails);
// The host folder `host` holds the step-back backup place (a drive folder that is a link to an
// outer folder reaches such a folder): a rename of it would move the backups away.
bool holds_backup_place(const ProgramFolder& folder, const std::filesystem::path& host);

// A rename of `oldPath` (mapped: `o`) to `newPath` (`n`) would move the file to another drive:
// the two names carry different drive letters, or they map to different drives. Both renames
// (AH=56h and the FCB rename AH=17h) refuse such a move.
bool rename_changes_drive(const DosState& d, std::string_view oldPath, std::string_view newPath,
                          const MappedPath& o, const MappedPath& n);

// The host folder of drive `drive` (0 = A); empty for drives above Z.
std::filesystem::path drive_folder(const ProgramFolder& folder, int drive);
std::filesystem::path drive_folder(const Services& s, int drive);

// ---- drives ----------------------------------------------------------------------------------
void set_CURRENT_DRIVE(DosState& d, uint8_t drive);
uint8_t get_CURRENT_DRIVE(const DosState& d);
// 1..26 for a path with a drive letter ("C:..."), 0 for another character before ":", else
// the current drive + 1.
uint8_t get_drive_index(const DosState& d, std::string_view dosPath);
// n = 0: the current drive; 1..26: that letter (lower case); above: "".
std::string get_drive_letter_DEF0_A1(const DosState& d, int n);
// Letter number n + 1 in lower case; "z" above 25.
std::string get_drive_letter_A0(int n);

// ---- texts in emulated memory -------------------------------------------------------------------
// The zero-terminated text at segment:offset (at most 2000 characters; "" and an error report
// when no 0 follows).
std::string read_ASCIIZ(Services& s, int16_t segment, int16_t offset);
void write_ASCIIZ(Services& s, int16_t segment, int16_t offset, std::string_view text);

// ---- folders ------------------------------------------------------------------------------------
// Creates vdrive and the drive folder of a path with ":\" when missing.
void make_VIRTUAL_DRIVE_FOLDER(const Services& s, std::string_view dosPath);
bool CREATE_VIRTUAL_SUBDIRECTORY(Services& s, std::string_view dosPath);
// Removes an empty folder; never a drive root, the output folder, or the current folder of a
// drive (of the path's own drive or of any other: DOS error 10h in `dosError`, else 3).
bool REMOVE_VIRTUAL_SUBDIRECTORY(Services& s, std::string_view dosPath, uint16_t* dosError = nullptr);
// Makes an existing folder current (a file is refused).
bool CHANGE_VIRTUAL_SUBDIRECTORY(Services& s, std::string_view dosPath);
// The current folder of drive n (0 = current, 1 = A); "" above 26.
std::string GET_VIRTUAL_SUBDIRECTORY(Services& s, uint8_t n);

}  // namespace zx
