/*
 * Builds the flag analyser's text from the eight flags read once from the machine. Each pair of
 * outcomes is chosen by one boolean; the chosen label is translated and the condition after the
 * TAB is not. The unsigned and signed comparisons come first, then one line per flag.
 */
#include "tools/flag_analyzer.h"

#include "foundation/lang.h"

namespace zx::tools {

std::string AnalyzeFlags(const Machine& m) {
  const bool cf = m.flag(CF), zf = m.flag(ZF), sf = m.flag(SF), of = m.flag(OF);
  const bool pf = m.flag(PF), af = m.flag(AF), iF = m.flag(IF_), df = m.flag(DF);
  std::string out;
  auto line = [&](bool first, const char* a, const char* condA, const char* b, const char* condB) {
    out += cMT(first ? a : b);
    out += '\t';
    out += first ? condA : condB;
    out += "\r\n";
  };
  out += cMT("=== unsigned ===") + "\r\n";
  line(cf, "    below", "(CF=1)", "not below", "(CF=0)");
  // Unsigned "above" needs both CF and ZF clear, so either flag set gives "not above".
  line(!cf && !zf, "    above", "(CF=0 and ZF=0)", "not above", "(CF=1 or ZF=1)");
  out += "\r\n";
  out += cMT("=== signed ===") + "\r\n";
  // Signed order compares SF with OF, so overflow of a subtraction does not change the outcome.
  line(sf != of, "    less", "(SF<>OF)", "not less", "(SF=OF)");
  line(sf == of && !zf, "    greater", "(SF=OF and ZF=0)", "not greater", "(SF<>OF or ZF=1)");
  out += "\r\n";
  line(zf, "    equal", "(ZF=1)", "not equal", "(ZF=0)");
  line(sf, "negative", "(SF=1)", "positive", "(SF=0)");
  line(of, "   overflow", "(OF=1)", "no overflow", "(OF=0)");
  line(pf, "parity even", "(PF=1)", "parity odd ", "(PF=0)");
  line(af, "    aux carry", "(AF=1)", "not aux carry", "(AF=0)");
  line(iF, "hw-int enabled ", "(IF=1)", "hw-int disabled", "(IF=0)");
  line(df, "backward dir", "(DF=1)", "forward dir ", "(DF=0)");
  // Every line ends with CR LF, so dropping two characters removes only the last line end.
  out.resize(out.size() - 2);  // no line end after the last line
  return out;
}

}  // namespace zx::tools
