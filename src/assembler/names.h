#pragma once
// What a name is, and the names no symbol may take. Every reader that must
// tell a name from other words asks is_name (the evaluator and the undefined-
// name reports after it, the DD values, "seg NAME" in data); every definition
// of a label, variable, procedure or equate asks is_reserved_name.
#include <string_view>

namespace zx {

// A character that a name may hold: a letter, a digit, "_", "@", "?", "$" or ".".
bool is_name_char(char c);

// A word written as a name: name characters only, no digit first, and more
// than the signs "?", "$" and "." (an unset value, the location counter).
// foo, _foo, @data, ?foo, $foo, .foo and msg$ are names; 1x, ?, $ and a+b are not.
bool is_name(std::string_view word);

// The register names AX..DI, AL..BH, CS, DS, ES, SS and IP (any case): no
// label, variable, procedure or equate may take one, since every use of the
// register would then mean the symbol.
bool is_reserved_name(std::string_view word);

}  // namespace zx
