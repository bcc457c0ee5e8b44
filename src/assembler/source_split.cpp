#include "assembler/source_split.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "assembler/labels.h"
#include "assembler/text_util.h"
#include "foundation/convert.h"
#include "foundation/lang.h"
#include "foundation/line_end.h"
#include "foundation/tokenizer.h"
#include "platform/host.h"

namespace fs = std::filesystem;

namespace zx {

namespace {

std::string lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

using asmtext::iequals;

// `relative` below `base`: the exact path when it exists, else each part
// matched without regard to case against the entries of its folder.
fs::path find_nocase(const fs::path& base, const fs::path& relative) {
  std::error_code ec;
  const fs::path exact = base / relative;
  if (fs::exists(exact, ec)) return exact;
  fs::path current = base;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      current /= part;
      continue;
    }
    fs::path next = current / part;
    if (!fs::exists(next, ec)) {
      fs::path found;
      std::size_t looked = 0;
      for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
        if (++looked > 100000) break;  // a folder this large is not searched further
        if (iequals(it->path().filename().string(), name)) {
          found = it->path();
          break;
        }
      }
      if (found.empty()) return exact;
      next = found;
    }
    current = next;
  }
  return current;
}

// A source line as the assembler reads it: a page break (form feed) reads as a
// blank, tabs are expanded and blanks trimmed. A line without either is only
// trimmed.
std::string clean_line(std::string_view line) {
  if (line.find_first_of("\t\f") == std::string_view::npos) return trim_blanks(line);
  std::string s(line);
  std::replace(s.begin(), s.end(), '\f', ' ');
  return tabs_to_spaces(s);
}

// The lines of an include file, cut as the editor's text is and each cleaned.
// False with `error` set when it cannot be read whole.
bool read_include_lines(const fs::path& path, std::vector<std::string>& lines, std::string& error) {
  // Opened without blocking and without following a link; only a regular file is read, and
  // only up to the cap.
  const host::WholeFile file = host::read_whole_file(path.c_str(), kMaxIncludeFileBytes);
  if (!file.ok()) {
    error = cMT(file.error == EFBIG && file.refusal == host::PlacedFileRefusal::Failed ? "include file is too large:"
                                                                                      : "cannot read the include file:") +
            " " + path.string();
    return false;
  }
  const std::string& data = file.bytes;
  // The empty text after the file's last line end is no line.
  for_each_line(data, [&](std::string_view line, LineEnd end) {
    if (end != LineEnd::None || !line.empty()) lines.push_back(clean_line(line));
  });
  return true;
}

bool all_hex_digits(std::string_view word) {
  return !word.empty() && std::ranges::all_of(word, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The text before a line's first ":" is a line number when it is one: a
// decimal number, perhaps followed by columns of hexadecimal digits (an
// address). A label is never one ("1x" is no name and no number).
bool is_line_number(std::string_view text) {
  bool first = true;
  bool any = false;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    const bool decimal = std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
    if (first ? !decimal : !all_hex_digits(word)) return false;
    first = false;
    any = true;
    i = end;
  }
  return any;
}

void replace_line(Assembler& a, std::size_t index, const std::vector<std::string>& lines) {
  a.lst_Source.erase(a.lst_Source.begin() + static_cast<std::ptrdiff_t>(index));
  a.lst_Source.insert(a.lst_Source.begin() + static_cast<std::ptrdiff_t>(index), lines.begin(), lines.end());
  const auto p = static_cast<std::int32_t>(index);
  a.widen_line_row(p, p + static_cast<std::int32_t>(lines.size()) - 1);
}

}  // namespace

std::size_t source_line_count(const Assembler& a, std::size_t working_lines) {
  return working_lines - std::min(a.working_tail_lines, working_lines);
}

bool over_line_limit(const Assembler& a, std::size_t working_lines) {
  return source_line_count(a, working_lines) > kMaxSourceLines;
}

Walk SourceSplitter::advance(Assembler& a, std::size_t& budget) {
  if (!begun_) {
    begun_ = true;
    a.lst_Source.clear();
    a.lst_ORIG.clear();
    a.init_line_map(0);
    // Room for every line of the text and the appended ones (up to the
    // limit), so that no unit moves all the lines taken before it to a
    // larger list, and no more.
    const std::size_t room = std::min(count_line_ends(text_) + 3, kMaxWorkingLines);
    a.lst_Source.reserve(room);
    a.lst_ORIG.reserve(room, text_.size());
    a.line_map.reserve(room);
  }
  // A line end is appended: a text without a last line end gives one empty line after its last
  // line, a text with one gives two. A source over the line limit is refused at once: no line
  // past the limit is taken.
  auto take = [&](std::string_view line) {
    if (!a.bCOMPILING || too_long_) {
      tail_ = Tail::Done;  // no later line is taken either
      return;
    }
    std::string clean = clean_line(line);
    a.lst_ORIG.push_back(clean);
    cut_out_line_number(clean);
    a.lst_Source.push_back(std::move(clean));
    const auto row = static_cast<std::int32_t>(a.line_map.size());
    a.line_map.push_back({row, row, -1, 0});
  };
  while (tail_ == Tail::Lines && take_line(budget)) {
    // The next line end of the text, or its end.
    std::size_t i = at_;
    LineEnd end = LineEnd::None;
    while (i < text_.size() && (end = line_end_at(text_, i)) == LineEnd::None) ++i;
    // Every line of the text counts, but the empty text after its last line end. The first line
    // over the limit is taken (the message names it), and no line after it.
    const bool counted = end != LineEnd::None || i > at_ || at_ == 0;
    const bool over = counted && counted_ >= kMaxSourceLines;
    take(text_.substr(at_, i - at_));
    if (counted) ++counted_;
    if (over) {
      too_long_ = true;
      tail_ = Tail::Done;
      break;
    }
    if (end == LineEnd::None) {
      if (tail_ == Tail::Lines) tail_ = Tail::Appended;  // the text's last line; the appended end's line follows
      break;
    }
    at_ = i + line_end_bytes(end).size();
  }
  if (tail_ == Tail::Appended && take_line(budget)) {
    take({});
    tail_ = Tail::Done;
  }
  if (tail_ != Tail::Done) return Walk::More;
  a.working_tail_lines = a.lst_Source.size() - std::min(counted_, a.lst_Source.size());
  if (too_long_) {
    a.addErr(static_cast<std::int32_t>(kMaxSourceLines),
             cMT("the source has too many lines (the limit is") + " " + std::to_string(kMaxSourceLines) + ")", "");
    a.bMACROS_EXPANDED = false;
    a.bCOMPILING = false;
  }
  return Walk::Done;
}

bool split_source_lines(Assembler& a, std::string_view text) {
  SourceSplitter split(text);
  std::size_t budget = kAllLines;
  split.advance(a, budget);
  return !split.too_long();
}

void cut_out_line_number(std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || !is_line_number(std::string_view(line).substr(0, colon))) return;
  line = trim_blanks(std::string_view(line).substr(colon + 1));
  // A column of machine code after the number loses its first word.
  const std::size_t blank = line.find(' ');
  if (!line.empty() && line[0] >= '0' && line[0] <= '9' && blank != std::string::npos &&
      all_hex_digits(std::string_view(line).substr(0, blank)))
    line = trim_blanks(std::string_view(line).substr(blank));
}

fs::path resolve_include(std::string_view name, const IncludeFolders& folders, std::string& error) {
  std::string host(name);
  std::replace(host.begin(), host.end(), '\\', '/');
  error.clear();
  if (host.empty()) {
    error = cMT("file not found:") + " " + std::string(name);
    return {};
  }
  if (host.size() >= 2 && host[1] == ':') {
    error = cMT("file not found:") + " " + std::string(name) + " " +
            cMT("(a drive letter cannot be reached here; write the path relative to the source file or the inc folder)");
    return {};
  }
  std::vector<fs::path> candidates;
  const fs::path rel(host);
  if (host[0] == '/') {
    candidates.push_back(find_nocase("/", rel.relative_path()));
  } else {
    if (!folders.source_file.empty()) candidates.push_back(find_nocase(folders.source_file.parent_path(), rel));
    candidates.push_back(find_nocase(folders.inc_dir, rel));
  }
  std::error_code ec;
  for (const fs::path& p : candidates) {
    const fs::file_status st = fs::symlink_status(p, ec);
    if (ec || !fs::exists(st)) continue;
    // A symbolic link is not followed: it is no file to include.
    if (!fs::is_regular_file(st)) {
      error = cMT("cannot include, not a regular file:") + " " + p.string();
      return {};
    }
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) {
      error = cMT("cannot read the include file:") + " " + p.string();
      return {};
    }
    if (size > kMaxIncludeFileBytes) {
      error = cMT("include file is too large:") + " " + p.string();
      return {};
    }
    return p;
  }
  error = cMT("file not found:") + " " + candidates.back().string();
  return {};
}

Walk IncludeExpander::advance(Assembler& a, std::size_t& budget) {
  if (sweeping_) {
    if (!sweep(a, budget)) return Walk::More;
    sweeping_ = false;
  }
  // The rows of the line map take their shifts by the end of the sweep.
  std::size_t all = kAllLines;
  return a.flush_line_shifts(ok_ && a.bCOMPILING ? budget : all);
}

bool IncludeExpander::sweep(Assembler& a, std::size_t& budget) {
  std::size_t& i = i_;
  const auto stop = [&](bool ok) {
    ok_ = ok;
    return true;
  };
  try {
    while (i < a.lst_Source.size()) {
      if (!take_line(budget)) return false;
      if (!a.bCOMPILING) {
        a.addErr(static_cast<std::int32_t>(i), ", " + last_include_, "");
        return stop(false);
      }
      const auto index = static_cast<std::int32_t>(i);
      const std::string line = a.lst_Source[i];
      // A line that defines its first word (include db 1, .data: nop) names
      // a variable or label, which the passes report when the word is reserved.
      const std::string w0 = line_defines_first_word(line) ? std::string() : to_upper(get_word(line, 0, " "));
      if (w0 == "INCLUDE") {
        std::string name = line.size() > 8 ? trim_blanks(std::string_view(line).substr(8)) : std::string();
        name = trim_blanks(strip_comment(name));
        name = strip_quotes(name);
        std::string error;
        const fs::path path = resolve_include(name, folders_, error);
        if (path.empty()) {
          a.addErr(index, error, path.string());
          return stop(false);
        }
        last_include_ = path.string();
        if (++include_count_ > kMaxIncludes) {
          a.addErr(index, cMT("recursive include file? ") + ", " + last_include_, "");
          return stop(false);
        }
        std::vector<std::string> lines;
        if (!read_include_lines(path, lines, error)) {
          a.addErr(index, error, last_include_);
          return stop(false);
        }
        if (over_line_limit(a, a.lst_Source.size() - 1 + lines.size())) {
          a.addErr(index, cMT("too many lines with the include files (the limit is") + " " +
                              std::to_string(kMaxSourceLines) + "): " + last_include_, "");
          return stop(false);
        }
        for (const std::string& l : lines) included_chars_ += l.size();
        if (included_chars_ > kMaxIncludedChars) {
          a.addErr(index, cMT("too much text with the include files (the limit is") + " " +
                              std::to_string(kMaxIncludedChars) + " " + cMT("characters)") + ": " + last_include_, "");
          return stop(false);
        }
        replace_line(a, i, lines);
        continue;  // nested INCLUDE lines and directives of the file come next
      }
      if (!w0.empty() && w0[0] == '.') {
        if (w0 == ".MODEL") {
          if (ifind(line, "tiny") != std::string::npos) {
            a.bTINY_MODEL = true;
            a.lst_Source[i] = "ORG 100H";
          } else {
            a.bEXE_MODEL = true;
            a.lst_Source[i] = "";
          }
        } else if (w0 == ".DATA") {
          data_seen_ = true;
          a.lst_Source[i] = a.bTINY_MODEL ? "JMP code" : "data segment";
        } else if (w0 == ".CODE") {
          a.lst_Source[i] = a.bTINY_MODEL ? "code:" : "code segment";
        } else if (w0 == ".STACK") {
          if (a.bTINY_MODEL) {
            a.lst_Source[i] = "";
          } else {
            std::string size = trim_blanks(strip_comment(std::string_view(line).substr(std::min<std::size_t>(6, line.size()))));
            if (size.empty()) size = "256";
            replace_line(a, i, {"stack segment", "db " + size + " dup('T')", "ends"});
            continue;
          }
        } else if (w0 == ".EXIT") {
          replace_line(a, i, {"mov ax, 4c00h", "int 21h"});
          continue;
        } else if (w0 == ".STARTUP" || w0 == ".START") {
          if (a.bTINY_MODEL) a.lst_Source[i] = "startup:";
          else {
            replace_line(a, i, {"startup:", "MOV DX, data", "MOV DS, DX"});
            continue;
          }
        } else if (w0 == ".8086" || w0 == ".8088" || w0 == ".186" || w0 == ".0186") {
          a.lst_Source[i] = "";
        }
      } else if (w0 == "ORG") {
        // The whole expression: "ORG 100h + 10h" is no second ORG 100h.
        const std::string operand = trim_blanks(strip_comment(std::string_view(line).substr(ifind(line, "org") + 3)));
        if (!operand.empty()) {
          a.overflow_flag = false;
          const std::int16_t v = a.evalExpr(operand, 0);
          const bool ok = !a.overflow_flag;
          a.overflow_flag = false;
          if (ok && v == 256) {
            if (!org_100h_done_) {
              org_100h_done_ = true;
              a.bTINY_MODEL = true;
              if (data_seen_) a.addErr(index, cMT("ORG 100h must be before .DATA"), line);
            } else {
              a.lst_Source[i] = "";
            }
          }
        }
      }
      ++i;
    }
  } catch (const std::exception& e) {
    a.addErr(static_cast<std::int32_t>(i), lower(e.what()) + ", " + last_include_, "");
    return stop(false);
  }
  return stop(true);
}

bool expand_INCLUDE_and_MODEL(Assembler& a, const IncludeFolders& folders) {
  IncludeExpander expand(folders);
  std::size_t budget = kAllLines;
  expand.advance(a, budget);
  return expand.ok();
}

namespace {

// Where the values of a DB or DW line begin: past its directive (the first
// or the second word, words parted by blanks and colons) and the blank after
// it; npos when the line has no such directive.
std::size_t data_values_start(std::string_view line) {
  std::size_t i = 0;
  for (int n = 0; n < 2; ++n) {
    while (i < line.size() && (line[i] == ' ' || line[i] == ':')) ++i;
    const std::size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != ':') ++i;
    const std::string_view w = line.substr(begin, i - begin);
    if (iequals(w, "DB") || iequals(w, "DW"))
      return i < line.size() && line[i] == ' ' ? i + 1 : std::string_view::npos;
  }
  return std::string_view::npos;
}

}  // namespace

std::string create_dup_replacer_for(Assembler& a, const std::string& line) {
  auto& store = a.directives.long_lines;
  if (static_cast<std::int32_t>(store.size()) < kMaxLongLines) {
    // Only the values are stored: the name and the directive stay in the
    // line, so that the first fill of the symbol table defines the name.
    const std::size_t values = data_values_start(line);
    if (values == std::string::npos) {
      store.push_back(line);
      return " [LONG-LINE][" + std::to_string(store.size()) + "]";
    }
    store.push_back(line.substr(values));
    return line.substr(0, values) + "[LONG-LINE][" + std::to_string(store.size()) + "]";
  }
  a.addErr(a.current_line_index, cMT("cannot assemble, this code contains too many lines over 1020 chars."), "");
  return "";
}

std::string Assembler::check_long_dup_expand_if_any(const std::string& text) {
  const std::size_t at = text.find("[LONG-LINE][");
  if (at == std::string::npos) return text;
  std::size_t k = at + 12;
  std::size_t n = 0;
  bool digits = false;
  while (k < text.size() && text[k] >= '0' && text[k] <= '9' && n < 1000000) {
    n = n * 10 + static_cast<std::size_t>(text[k] - '0');
    digits = true;
    ++k;
  }
  if (!digits || n < 1 || n > directives.long_lines.size()) return "";
  const std::string placeholder = "[LONG-LINE][" + std::to_string(n) + "]";
  std::string out = text;
  const std::size_t p = out.find(placeholder);
  if (p == std::string::npos) return "";
  out.replace(p, placeholder.size(), directives.long_lines[n - 1]);
  return out;
}

bool is_END_entry_empty(const Assembler& a) {
  const std::string& e = a.entry_point_name;
  return e == "-1" || e.empty() || e == " " || e == "\r" || e == "\n" || e == "\r\n";
}

}  // namespace zx
