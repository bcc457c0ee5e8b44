#pragma once
// The editor's block commands, on the selected text (lines joined by LF).
#include <string>
#include <string_view>

namespace zx {

// ";" at the start of every piece cut at LF; an empty selection stays empty.
std::string comment_block(std::string_view selection);
// At most one ";" removed per piece: the first character, or the first after blanks and tabs.
std::string uncomment_block(std::string_view selection);

}  // namespace zx
