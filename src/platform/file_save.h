#pragma once
// Saving a whole file so that it stays the user's file, and the one scheme of temporary names
// beside a file.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace zx::host {

// Writes `bytes` as the regular file `path` (a link in the last part of the path is refused, as
// is anything that is no regular file), which stays the file it is: its owner, its group, its
// permission bits (set-user-ID, set-group-ID and sticky included), its access control list (or
// none, as it had none) and its other extended attributes, and every name it has.
//
// The save holds the file it finds at the name open from that first look to its end, and acts on
// that very file only. The new bytes go to a new file beside it, under a short name of its own,
// which takes all of that and is swapped in for it, so a failed write leaves the old file as it
// was; it takes the name only from the very file found there (or from nothing), so a file put at
// the name meanwhile stays and the save fails. A file of more than one name (hard links), or one
// whose owner, group, access control list or attributes this user cannot give a new file, is
// written into instead (through the descriptor held, never the name again), after a copy of its
// old bytes beside it that goes once the write has succeeded; a failed write puts the old bytes
// back, and the permission bits that a write clears (set-user-ID, set-group-ID) are put back
// wherever this user may. A read-only file of this user is written into with the owner's write
// permission for the time of the write. A new file gets the permission bits the umask leaves.
//
// `expected`, when given, is the version of the file the caller agreed to replace (its
// identity, size and modification time; unknown: nothing was there): a file found at the name
// that is another version stays as it is and the save fails.
//
// `written`, when given, receives the version of the file saved. Returns "" on success, else the
// lower-case error description.
std::string write_whole_file(const char* path, std::string_view bytes, const FileVersion* expected = nullptr,
                             FileVersion* written = nullptr);

// The same save with the bytes given in parts, so that a long file is written a part at a time
// (each append one write) and never held whole: begin makes the new file beside the one at the
// name (the first look), append adds bytes to it, and finish gives it the name, with every rule of
// write_whole_file. Each returns "" on success, else the lower-case error description, which every
// later call returns too. A save not finished (or failed) leaves the old file as it was and no new
// file behind. Where write_whole_file would write into the old file (more than one name, or what
// a new file cannot take over), the bytes are gathered and written into it at finish.
class FileInParts {
 public:
  FileInParts();
  ~FileInParts();
  FileInParts(const FileInParts&) = delete;
  FileInParts& operator=(const FileInParts&) = delete;
  std::string begin(const char* path);
  std::string append(std::string_view bytes);
  std::string finish(FileVersion* written = nullptr);

 private:
  struct State;
  State* s_;
};

// What write_whole_file says when the file at the name is not the one it found or was told of.
inline constexpr std::string_view kNameTaken = "something else has the file's name now; it stays as it is";
inline constexpr std::string_view kChangedMeanwhile = "the file changed on disk meanwhile; it stays as it is";

// The name of the temporary file that the `number`th attempt makes beside a file: short (a file
// name of any length leaves room for it) and hidden. A name taken (a file a crash left behind)
// is passed over for the next attempt's.
std::string temporary_name(std::uint64_t number);

namespace testing {
// When set, gives the numbers of temporary_name attempts in place of the random ones.
extern std::uint64_t (*temporaryNumber)();
// When set, the swap of the new file with the old one fails with EINVAL, as on a file system
// without it.
extern bool noExchange;
// When set, sees (and may change) the identity of the file the save finds at the name each time
// it checks, before it acts, that the name still has the file it holds.
extern void (*atTheName)(FileIdentity& identity);
}  // namespace testing

}  // namespace zx::host
