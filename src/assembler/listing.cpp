// The listing file: editor lines beside their addresses and machine code.
#include "assembler/listing.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>

#include "assembler/assembler.h"
#include "assembler/byte_texts.h"
#include "assembler/text_util.h"
#include "foundation/lang.h"
#include "platform/file_save.h"

namespace zx {

namespace {

// Version text of the banner, as in the symbol file: major "." minor revision.
constexpr int kVersionMajor = 0, kVersionMinor = 1, kVersionRevision = 0;

constexpr std::size_t kRowWidth = 36;    // 12 bytes of "XX "
constexpr std::size_t kBytesPerRow = 12;
constexpr std::size_t kPrefixWidth = 16;  // "[   5]    0105: "

const std::string kCrLf = "\r\n";
const std::string kRule(99, '=');

// Appends a row's prefix, "[   5]    0105: ", to `out`.
void append_line_prefix(std::string& out, std::int32_t index, std::int32_t first_code) {
  char number[16];
  const auto length = static_cast<std::size_t>(std::to_chars(number, number + sizeof number, index).ptr - number);
  out += '[';
  if (length < 4) out.append(4 - length, ' ');
  out.append(number, length);
  out += "]    ";
  if (first_code == -1)
    out.append(4, ' ');
  else
    out += asmtext::hex_at_least(first_code, 4);
  out += ": ";
}

// What the recorded code offsets of the line map add to a byte's position in
// the output buffer. An ORG 100h or ORG 7C00h before the first byte makes the
// offsets count from that origin; any other ORG value is taken out of the
// offsets by the passes themselves. A COM program or boot image built without
// its origin line had its offsets moved by 100h or 7C00h after the passes.
std::int64_t code_base(const Assembler& a) {
  std::int64_t base = a.lCORRECT_TO_ORG == 0x100 || a.lCORRECT_TO_ORG == 0x7C00 ? a.lCORRECT_TO_ORG : 0;
  if (a.output_type_index == 0 && !a.org_100h_seen) base += 0x100;
  if (a.output_type_index == 3 && !a.org_7C00h_seen) base += 0x7C00;
  return base;
}

// The most room one row's entry takes: its prefix (a line number and an
// address of up to 8 digits each), the code's rows of 12 bytes, each 36
// characters wide and after the first behind CR LF and 16 blanks, two blanks,
// the source and CR LF.
std::size_t entry_room(const Assembler& a, std::size_t i) {
  const LineCodeRange& r = a.line_map[i];
  const std::int64_t bytes = r.first_code == -1 ? 0 : std::int64_t{r.last_code} - r.first_code + 1;
  const std::size_t code_rows =
      bytes <= 0 ? 1 : static_cast<std::size_t>((bytes + static_cast<std::int64_t>(kBytesPerRow) - 1) /
                                                 static_cast<std::int64_t>(kBytesPerRow));
  return 32 + code_rows * (kRowWidth + kCrLf.size() + kPrefixWidth) + 2 + a.lst_ORIG[i].size() + kCrLf.size();
}

}  // namespace

// Appends the machine code of output offsets first..last, as
// get_formated_machine_code gives it, to `out`: rows of 12 bytes ("XX "),
// each after the first behind CR LF and the prefix's width of blanks, the
// last row filled with blanks to the row's width.
void append_machine_code(std::string& out, const Assembler& a, std::int32_t first, std::int32_t last) {
  if (last < first) {
    out.append(kRowWidth, ' ');
    return;
  }
  const std::int64_t base = code_base(a);
  const std::int64_t from = std::int64_t{first} - base;
  const std::int64_t to = std::int64_t{last} - base;
  const std::int64_t count = std::min<std::int64_t>(a.output_count(), static_cast<std::int64_t>(a.output_buffer.size()));
  if (from < 0 || to >= count) {
    out += "??";
    out.append(kRowWidth - 2, ' ');
    return;
  }
  bool completed = false;  // a whole row is out
  std::size_t in_row = 0;
  std::size_t row_at = out.size();
  for (std::int64_t k = from; k <= to; ++k) {
    if (in_row == 0) {
      if (completed) {
        out += kCrLf;
        out.append(kPrefixWidth, ' ');
      }
      row_at = out.size();
    }
    append_byte_hex(out, a.output_buffer[static_cast<std::size_t>(k)]);
    out += ' ';
    if (++in_row == kBytesPerRow) {
      completed = true;
      in_row = 0;
    }
  }
  if (completed && in_row == 0) {
    // After whole rows only, an empty last row stands as blanks on a row of its own.
    out += kCrLf;
    out.append(kPrefixWidth, ' ');
    out.append(kRowWidth, ' ');
    return;
  }
  const std::size_t written = out.size() - row_at;
  if (written < kRowWidth) out.append(kRowWidth - written, ' ');
}

std::string get_formated_machine_code(const Assembler& a, std::int32_t first, std::int32_t last) {
  std::string s;
  append_machine_code(s, a, first, last);
  return s;
}

ListingText::ListingText(const Assembler& a, const std::string& file_stem, const std::string& date_time,
                         bool in_parts)
    : measured_(in_parts) {
  const std::string version = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                              std::to_string(kVersionRevision);
  auto line = [&](const std::string& s) { out_ += s + kCrLf; };
  line("ZENTRIX GENERATED LISTING. MACHINE CODE <- SOURCE.");
  line(" ");
  line(file_stem + " -- Zentrix assembler version: " + version + "  ");
  line(" ");
  line(date_time);
  line(" ");
  line(kRule);
  line("[LINE]     LOC: MACHINE CODE                          SOURCE");
  line(kRule);
  line(" ");
  // One entry per line-map row that has an editor line.
  rows_ = std::min(a.line_map.size(), a.lst_ORIG.size());
  room_ = out_.size() + a.sEXE_HEADER_LISTING.size() + 512;
}

void ListingText::append(std::string_view piece) {
  if (out_.size() + piece.size() > out_.capacity()) copied_ += out_.size();
  out_ += piece;
}

Walk ListingText::advance(const Assembler& a, std::size_t& budget) {
  if (ended_) return Walk::Done;
  if (!measured_) {
    for (; row_ < rows_; ++row_) {
      if (!take_line(budget)) return Walk::More;
      room_ += entry_room(a, row_);
    }
    // The head alone is copied.
    out_.reserve(room_);
    measured_ = true;
    row_ = 0;
  }
  for (; row_ < rows_; ++row_) {
    if (!take_line(budget)) return Walk::More;
    const std::size_t i = row_;
    const LineCodeRange& r = a.line_map[i];
    std::string& prefix = scratch_;
    prefix.clear();
    append_line_prefix(prefix, static_cast<std::int32_t>(i), r.first_code);
    append(prefix);
    std::string& code = scratch_;
    code.clear();
    if (r.first_code == -1)
      code.append(kRowWidth, ' ');
    else
      append_machine_code(code, a, r.first_code, r.last_code);
    const std::string_view source = asmtext::trim_view(a.lst_ORIG[i]);
    const auto br = code.find(kCrLf);
    append(std::string_view(code).substr(0, br));
    append("  ");
    append(source);
    if (br != std::string::npos) append(std::string_view(code).substr(br));
    append(kCrLf);
  }
  auto line = [&](const std::string& s) {
    append(s);
    append(kCrLf);
  };
  line(" ");
  line(kRule);
  line(" ");
  line(a.sEXE_HEADER_LISTING);
  line(kCrLf + kCrLf);
  line(kRule);
  ended_ = true;
  return Walk::Done;
}

std::string listing_file_text(const Assembler& a, const std::string& file_stem, const std::string& date_time) {
  ListingText text(a, file_stem, date_time);
  std::size_t budget = kAllLines;
  text.advance(a, budget);
  return text.take();
}

std::filesystem::path listing_file_path(const std::string& output_path) { return output_path + ".list.txt"; }

void report_listing_saved(Assembler& a, const std::filesystem::path& p) {
  a.addStatus(" ");
  a.addStatus(cMT("Listing is saved:") + " \"" + p.filename().string() + "\"");
}

bool write_listing_text(Assembler& a, const std::filesystem::path& p, const std::string& text) {
  if (!host::write_whole_file(p.c_str(), text).empty()) return false;
  report_listing_saved(a, p);
  return true;
}

bool write_listing_file(Assembler& a, const std::string& output_path) {
  const std::filesystem::path p = listing_file_path(output_path);
  return write_listing_text(a, p, listing_file_text(a, p.stem().string(), asmtext::file_stamp_now()));
}

void save_listing_if(Assembler& a, const std::string& output_path, bool flag) {
  if (!flag) return;
  try {
    write_listing_file(a, output_path);
  } catch (...) {
    // A listing that cannot be written never stops the compile.
  }
}

}  // namespace zx
