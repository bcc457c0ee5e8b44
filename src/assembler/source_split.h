#pragma once
// The first two preprocessing steps of a compile: the editor text cut into
// lines (with an untouched copy of each and one line-map row per line), then
// INCLUDE files inserted and the simplified segment directives (.MODEL, .DATA,
// .CODE, .STACK, .STARTUP, .EXIT ...) turned into ordinary lines. Also the
// store behind the placeholders of data lines over 1020 characters.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "assembler/work_units.h"

namespace zx {

class Assembler;

// Limits that keep a hostile source finite: bytes of one include file and of
// all included lines, lines of the working lists (source with its includes,
// preprocessed lines after macro expansion), and inclusions per compile.
inline constexpr std::uintmax_t kMaxIncludeFileBytes = 4u * 1024u * 1024u;
inline constexpr std::size_t kMaxIncludedChars = 16u * 1024u * 1024u;  // all include files of a compile together
// The line limit. A source of up to kMaxSourceLines lines is assembled: the
// lines of its text, where the empty text after a last line end is no line
// (as in an include file), with the lines its INCLUDE files and its macros
// put in place of their lines. The working lists (lst_Source,
// lst_Precompiled) also hold the lines the splitter adds after the text
// (working_tail_lines): source_line_count is the one count of the source's
// lines every stage asks, whatever made them.
inline constexpr std::size_t kMaxSourceLines = 200000;
inline constexpr std::size_t kMaxWorkingLines = kMaxSourceLines + 2;
// The source lines of a working list of `working_lines` lines.
std::size_t source_line_count(const Assembler& a, std::size_t working_lines);
// True when a working list of `working_lines` lines holds more source lines than the limit.
bool over_line_limit(const Assembler& a, std::size_t working_lines);
inline constexpr int kMaxIncludes = 700;
inline constexpr std::size_t kLongLineLength = 1020;
inline constexpr std::int32_t kMaxLongLines = 32767;

// Fills lst_ORIG, lst_Source and the line map from the editor text, one line
// for each line the editor shows (lines end at CR LF, LF or a lone CR, as in
// foundation/line_end.h) and one empty line more. A form feed reads as a
// blank. False when the source is over the line limit ("the source has too
// many lines", the compile stops); a stopped compile ends the scan early.
bool split_source_lines(Assembler& a, std::string_view text);

// The same in units (work_units.h); `text` stays unchanged until Done.
class SourceSplitter {
 public:
  explicit SourceSplitter(std::string_view text) : text_(text) {}
  Walk advance(Assembler& a, std::size_t& budget);
  // The source is over the line limit (reported once Done).
  bool too_long() const { return too_long_; }

 private:
  enum class Tail : std::uint8_t { Lines, Appended, Done };
  std::string_view text_;
  std::size_t at_ = 0;  // where the next line of the text starts
  bool begun_ = false;
  bool too_long_ = false;
  std::size_t counted_ = 0;  // lines of the text taken that count as source lines
  Tail tail_ = Tail::Lines;
};

// "12: mov ax, 1" becomes "mov ax, 1" (a numbered line pasted from a listing):
// a decimal number before the first ":", perhaps followed by columns of
// hexadecimal digits, is cut with the ":", and then a first word of
// hexadecimal digits (machine code). Any other text before the ":" stays,
// so that a label that is no name ("1x: nop") is reported, not dropped.
void cut_out_line_number(std::string& line);

// Where INCLUDE looks: beside the source file (empty for a new text), then in
// the program folder's inc folder.
struct IncludeFolders {
  std::filesystem::path source_file;
  std::filesystem::path inc_dir;
};

// INCLUDE files and simplified directives over lst_Source; false after a
// reported error (the compile then ends).
bool expand_INCLUDE_and_MODEL(Assembler& a, const IncludeFolders& folders);

// The same in units (work_units.h); ok() is its result once Done.
class IncludeExpander {
 public:
  explicit IncludeExpander(IncludeFolders folders) : folders_(std::move(folders)) {}
  Walk advance(Assembler& a, std::size_t& budget);
  bool ok() const { return ok_; }

 private:
  // True when the sweep over the lines ended (ok_ set).
  bool sweep(Assembler& a, std::size_t& budget);
  IncludeFolders folders_;
  bool sweeping_ = true;
  bool ok_ = false;
  std::size_t i_ = 0;  // the line of lst_Source to look at next
  int include_count_ = 0;
  std::size_t included_chars_ = 0;
  bool data_seen_ = false;
  bool org_100h_done_ = false;
  std::string last_include_;
};

// The host path an INCLUDE name reaches, or "" with `error` set to the message
// to report. Only regular files are accepted.
std::filesystem::path resolve_include(std::string_view name, const IncludeFolders& folders, std::string& error);

// Stores the values of a data line longer than 1020 characters and returns
// the line with "[LONG-LINE][n]" in their place ("tbl DB [LONG-LINE][1]"): the
// name and the directive stay, so the name is defined as any other. A line
// without a DB or DW directive is stored whole behind " [LONG-LINE][n]".
// "" (and an error) once 32767 lines are stored.
std::string create_dup_replacer_for(Assembler& a, const std::string& line);

// True when END named no entry point ("-1", empty, blank, CR, LF or CR LF).
bool is_END_entry_empty(const Assembler& a);

}  // namespace zx
