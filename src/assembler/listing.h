#pragma once
// The listing file written beside the output file after a build: every editor
// line with its number, its address and its machine code, then the listing of
// the MZ header for an EXE output (Assembler::sEXE_HEADER_LISTING).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "assembler/work_units.h"

namespace zx {

class Assembler;

// The bytes of the code offsets first..last (inclusive) of the line map as
// listing text (the offsets are turned into buffer positions whatever ORG the
// source used, or when a COM or boot image was built without it): rows
// of 12 bytes ("8B 46 04 "), each 36 characters wide, continuation rows on
// their own lines behind CR LF and 16 blanks. 36 blanks when last < first;
// "??" and 34 blanks when an offset lies outside the assembled bytes.
std::string get_formated_machine_code(const Assembler& a, std::int32_t first, std::int32_t last);

// The whole listing text (lines ended by CR LF). `file_stem` is the name in
// the third line, `date_time` the fifth line.
std::string listing_file_text(const Assembler& a, const std::string& file_stem, const std::string& date_time);

// The same in units (work_units.h): the head on construction, then the
// room the text takes is measured row by row and taken at once, then one
// entry per row, then the tail; take() once Done. The text never outgrows
// its room, so what is written is never copied to a larger one.
// Or the text in parts (`in_parts`): each advance appends its rows to what
// is pending, which the caller writes (a file in parts) and drops, so that
// the whole text is never held; no room is measured.
class ListingText {
 public:
  ListingText(const Assembler& a, const std::string& file_stem, const std::string& date_time, bool in_parts = false);
  Walk advance(const Assembler& a, std::size_t& budget);
  std::string take() { return std::move(out_); }
  std::string_view pending() const { return out_; }
  void drop_pending() { out_.clear(); }
  // The bytes of text copied because it outgrew its room (the tests look).
  std::size_t bytes_copied() const { return copied_; }

 private:
  void append(std::string_view piece);
  std::string out_;
  std::string scratch_;  // a row's prefix, then its code, kept from row to row
  std::size_t rows_ = 0;
  std::size_t row_ = 0;
  std::size_t room_ = 0;  // measured so far
  std::size_t copied_ = 0;
  bool measured_ = false;
  bool ended_ = false;
};

// The listing file of an output file: output_path + ".list.txt".
std::filesystem::path listing_file_path(const std::string& output_path);
// The two status lines of a listing file `p` written.
void report_listing_saved(Assembler& a, const std::filesystem::path& p);
// Writes `text` as the listing file `p` (through a temporary file that
// replaces the old listing only once it is complete) and adds the two
// status lines; false, with no status lines, when it cannot be written.
bool write_listing_text(Assembler& a, const std::filesystem::path& p, const std::string& text);

// Writes output_path + ".list.txt" (through a temporary file that replaces
// the old listing only once it is complete) and adds the two status lines.
// False, with no status lines, when the file cannot be written.
bool write_listing_file(Assembler& a, const std::string& output_path);

// The compile driver's call: writes the listing when `flag` is true; a
// failure is passed over in silence.
void save_listing_if(Assembler& a, const std::string& output_path, bool flag);

}  // namespace zx
