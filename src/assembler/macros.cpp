#include "assembler/macros.h"

#include "assembler/assembler.h"
#include "assembler/equ.h"
#include "assembler/labels.h"
#include "assembler/text_util.h"
#include "foundation/tokenizer.h"

namespace zx {

void frmMacro::resetMacro() {
  lLOCAL_COUNTER = 0;
  lstMacros.clear();
  lstMacro_Names.clear();
  lstMacro_Locations.clear();
  first_row_.clear();
}

std::int32_t frmMacro::get_MACRO_index(std::string_view line) const {
  // No macro defined: no line calls one.
  if (first_row_.empty()) return -1;
  const std::string rest = cut_LABEL_prefix(line);
  if (asmtext::trim_view(rest).empty()) return -1;
  // The first blank-delimited field.
  const std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string::npos) return -1;
  const std::size_t end = rest.find(' ', start);
  const asmtext::UpperText name(std::string_view(rest).substr(start, end == std::string::npos ? end : end - start));
  const auto it = first_row_.find(name.view());
  if (it == first_row_.end() || it->second >= lstMacro_Locations.size()) return -1;
  try {
    return static_cast<std::int32_t>(std::stol(lstMacro_Locations[it->second]));
  } catch (...) {
    return -1;
  }
}

void frmMacro::Add_MACRO_Name(Assembler& a, std::string_view name, std::string_view line, std::int32_t line_index) {
  const std::string up = to_upper(name);
  if (report_unfit_name(a, name, line, line_index)) {
    // Nothing is registered: every line that starts with the word keeps its meaning.
  } else if (first_row_.count(up) != 0) {
    a.addErr(line_index, "MACRO name already in use!", std::string(name));
  } else {
    first_row_.emplace(up, lstMacro_Names.size());
  }
  lstMacro_Names.push_back(up);
}

void frmMacro::prepare_MACRO_CODE(const Assembler& a) {
  substitute_parameters();
  rename_LOCAL_labels(a);
}

// Every whole-word occurrence of every parameter outside quotes, all in one
// scan of the line, so an actual value is never substituted again (by its own
// or a later parameter). A parameter without an actual value becomes empty.
void frmMacro::substitute_parameters() {
  if (lstParameters.empty()) return;
  std::vector<std::string> upper_names;
  for (const std::string& p : lstParameters) upper_names.push_back(to_upper(p));
  for (std::string& line : lstCurrent) {
    std::string out;
    asmtext::rewrite_words(line, out, [&](std::string_view token, std::string& o) {
      const std::string up = to_upper(token);
      std::size_t k = 0;
      while (k < upper_names.size() && upper_names[k] != up) ++k;
      if (k < upper_names.size()) o += k < lstVal.size() ? lstVal[k] : std::string();
      else o += token;
      return true;
    });
    line = std::move(out);
  }
}

void frmMacro::rename_LOCAL_labels(const Assembler& a) {
  for (std::size_t i = 0; i < lstCurrent.size();) {
    if (!starts_with(lstCurrent[i], "LOCAL ")) {
      ++i;
      continue;
    }
    ++lLOCAL_COUNTER;
    const std::string names_text = trim_blanks(std::string_view(lstCurrent[i]).substr(6));
    lstCurrent.erase(lstCurrent.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::int32_t n = 0; a.bCOMPILING; ++n) {
      const std::string name = trim_blanks(get_word(names_text, n, " ,"));
      if (name == kNoWord || static_cast<std::size_t>(n) > names_text.size()) break;
      if (name.empty()) continue;
      const std::string renamed = name + "_loc" + std::to_string(lLOCAL_COUNTER) + "tmp";
      for (std::size_t k = 0; k < lstCurrent.size(); ++k) replace_whole_words(lstCurrent[k], name, renamed);
    }
  }
}

}  // namespace zx
