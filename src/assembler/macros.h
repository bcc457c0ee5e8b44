#pragma once
// The macro store and the work area of one expansion.
//
// The preprocessor records every MACRO ... ENDM definition here (its MACRO
// line, its non-empty body lines and its ENDM line, one after another in
// lstMacros) and, for each call, fills lstVal, lstParameters and lstCurrent
// and calls prepare_MACRO_CODE, which substitutes the parameters and renames
// the LOCAL labels.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assembler/name_hash.h"

namespace zx {

class Assembler;

class frmMacro {
 public:
  std::vector<std::string> lstMacros;
  std::vector<std::string> lstMacro_Names;      // upper case, definition order
  std::vector<std::string> lstMacro_Locations;  // index of each MACRO line in lstMacros, decimal
  std::vector<std::string> lstVal;              // actual values of the call
  std::vector<std::string> lstParameters;       // formal parameters of the macro
  std::vector<std::string> lstCurrent;          // body lines, turned into the lines to insert
  std::int32_t lLOCAL_COUNTER = 0;

  // Empties the store and sets the LOCAL counter to 0.
  void resetMacro();
  // Index in lstMacros of the MACRO line of the macro that `line` calls (a
  // label prefix is cut first); -1 when it calls none.
  std::int32_t get_MACRO_index(std::string_view line) const;
  // Substitutes the parameters, then renames the LOCAL labels, on the work area.
  void prepare_MACRO_CODE(const Assembler& a);
  // Registers a definition's name; a name in use already is reported and
  // the first definition stays the one that calls reach. A reserved word or
  // a word that is no name (report_unfit_name, with the MACRO line `line`)
  // is reported and registers nothing.
  void Add_MACRO_Name(Assembler& a, std::string_view name, std::string_view line, std::int32_t line_index);

 private:
  void substitute_parameters();
  void rename_LOCAL_labels(const Assembler& a);
  // name -> first row of lstMacro_Names
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> first_row_;
};

}  // namespace zx
