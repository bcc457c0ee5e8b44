// The journal of a step-back run folder: its bytes, as they are written and read back.
//
// A run's journal says, for the next start after the run's death, which files of its folder (or
// of a folder it made beside a user's name) an undo had under way and where each belongs. It is a
// file that anything of this user's may have written or damaged, and a machine crash may leave
// it cut short or zeroed: it is read as untrusted input. Every record carries its own length and
// a check (CRC-32) of its bytes, and the journal begins with a header record that counts the
// records that follow: a journal whose header or any counted record fails its length or check,
// or that holds fewer records than its header counts, is not whole, and the next start then
// acts on none of it. Bytes after the counted records (the room reserved for later records, or
// what earlier records left there) are not read.
//
// Paths in records are relative to the program folder (the run folder moves with it), with "/"
// between parts; what they name is checked by the reader's owner (StepBackBackups) before any act.
//
// One record is: the length of its payload in decimal, a space, its CRC-32 in eight lower-case
// hex digits, a space, the payload, a line end. A payload is its kind and its fields, separated
// by tabs; tabs, line ends and backslashes in a field are written as \t, \n and \\.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zx {

namespace journal {

// The kinds of records.
inline constexpr const char* kAt = "at";        // a user's file stands at `where`; it belongs at `user`
inline constexpr const char* kKept = "kept";    // a backup named to the user as kept for them (the file of `user`)
inline constexpr const char* kScrap = "scrap";  // an entry made only for the run's own work (a folder beside a name, a copy in it)
inline constexpr const char* kDone = "done";    // the record of `where` is settled

struct Record {
  std::string kind, where, user;
  bool operator==(const Record&) const = default;
};

// The bytes of one record, and of the header that counts `count` records (always the same length).
std::string encode(const Record& r);
std::string header(uint32_t count);
// The length of the header in bytes.
std::size_t headerSize();

// What a journal's bytes hold.
struct Contents {
  bool whole = false;   // the header and every record it counts are complete and intact
  std::string why;      // why it is not whole
  // whole: every record counted, in order. Not whole: every record that is complete and intact
  // by itself (good only for naming what it names, never for an act).
  std::vector<Record> records;
};
Contents read(const std::string& bytes);

// The records not settled, in the order made: for each `where`, its last record unless that is
// "done".
std::vector<Record> open(const std::vector<Record>& records);

// CRC-32 (the polynomial of zlib) of `bytes`.
uint32_t crc32(const std::string& bytes);

}  // namespace journal

}  // namespace zx
