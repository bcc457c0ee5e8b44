// The flag analyser's text: the comparison outcomes and flag meanings of the current flags.
#pragma once

#include <string>

#include "cpu/machine.h"

namespace zx::tools {

// Fifteen lines joined by CR LF (none after the last): headings, then per line a text, a TAB
// and its condition. A flag that was never written counts as 0.
std::string AnalyzeFlags(const Machine& m);

}  // namespace zx::tools
