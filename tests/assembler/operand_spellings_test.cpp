// Every spelling of one memory operand is one operand: an override before or
// inside the brackets, with or without blanks; a size word before, inside or
// after; a displacement before, inside or after the brackets. Each spelling
// is assembled and compared with nasm's reading of the same operand written
// in its own syntax: the same instructions. Broken spellings (a register
// where none can stand, an operator that joins nothing, two sizes, two
// overrides...) are reported, or assemble to what nasm reads in them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../foundation/program_runs.h"
#include "../foundation/temp_folder.h"
#include "asm_fixture.h"
#include "differential.h"

namespace zx {
namespace {

using testing_asm::add_fixture_symbols;

std::vector<std::string> disassemble(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  std::istringstream in(testing::program_output("ndisasm -b16 '" + file.string() + "'"));
  std::string line;
  while (std::getline(in, line))
    if (line.size() >= 28 && line[0] != ' ' && line[0] != '-') texts.push_back(line.substr(28));
  return texts;
}

struct Spelling {
  std::string ours;
  std::string nasm;
};

// One address: override, registers and displacement; its spellings without a size.
struct Address {
  std::string override_register;  // "es" or ""
  std::string registers;          // "bx+si" or ""
  std::string displacement;       // "5", "-3", "1234h" or ""
  std::string nasm() const {
    std::string s = "[";
    if (!override_register.empty()) s += override_register + ":";
    s += registers;
    if (!displacement.empty()) s += (registers.empty() || displacement[0] == '-' ? "" : "+") + displacement;
    return s + "]";
  }
  std::string inner(const std::string& blank) const {
    std::string s = registers;
    if (!displacement.empty())
      s += (registers.empty() ? "" : displacement[0] == '-' ? blank : blank + "+" + blank) + displacement;
    return s;
  }
  // Every way to write it.
  std::vector<std::string> spellings() const {
    std::vector<std::string> v;
    const std::string o = override_register;
    const std::string in = inner(""), spaced = inner(" ");
    for (const std::string& body : {in, spaced}) {
      if (o.empty()) {
        v.push_back("[" + body + "]");
        continue;
      }
      v.push_back(o + ":[" + body + "]");      // before the brackets
      v.push_back(o + ": [" + body + "]");
      v.push_back(o + " : [" + body + "]");
      v.push_back("[" + o + ":" + body + "]");  // inside them
      v.push_back("[" + o + ": " + body + "]");
      v.push_back("[ " + o + " : " + body + " ]");
    }
    const std::string ov = o.empty() ? "" : o + ":";
    if (!registers.empty() && !displacement.empty() && displacement[0] != '-') {
      v.push_back(ov + displacement + "[" + registers + "]");  // the displacement before the brackets
      v.push_back(ov + "[" + registers + "]+" + displacement);   // and after them
      v.push_back(ov + "[" + registers + "] + " + displacement);
    }
    if (registers == "bx+si" || registers == "bp+di") {
      const std::string a = registers.substr(0, 2), b = registers.substr(3);
      v.push_back(ov + "[" + a + "][" + b + "]" + (displacement.empty() ? "" : displacement[0] == '-' ? displacement : "+" + displacement));
    }
    return v;
  }
};

std::vector<Address> addresses() {
  std::vector<Address> v;
  for (const char* o : {"", "es", "cs", "ss", "ds"})
    for (const char* r : {"", "bx", "bp", "si", "di", "bx+si", "bp+di"})
      for (const char* d : {"", "5", "-3", "1234h"}) {
        if (*r == 0 && (*d == 0 || *d == '-')) continue;
        v.push_back({o, r, d});
      }
  return v;
}

// The sized spellings of an address: before, inside and after.
std::vector<std::string> sized(const std::string& spelling, const char* size, const char* dotted) {
  std::vector<std::string> v = {std::string(size) + " ptr " + spelling, std::string(dotted) + " " + spelling,
                                spelling + " " + size, spelling + " " + size + " ptr", std::string(size) + " " + spelling};
  const auto open = spelling.find('[');
  if (open != std::string::npos) v.push_back(spelling.substr(0, open + 1) + size + " " + spelling.substr(open + 1));
  return v;
}

std::vector<Spelling> family() {
  std::vector<Spelling> rows;
  for (const Address& a : addresses()) {
    const std::string n = a.nasm();
    for (const std::string& s : a.spellings()) {
      rows.push_back({"mov al, " + s, "mov al, " + n});
      rows.push_back({"mov " + s + ", bx", "mov " + n + ", bx"});
      // LEA of an address without registers loads it as a value: MOV, by design.
      if (!a.registers.empty()) rows.push_back({"lea dx, " + s, "lea dx, " + n});
      for (const std::string& w : sized(s, "word", "w.")) rows.push_back({"mov " + w + ", 7", "mov word " + n + ", 7"});
      for (const std::string& b : sized(s, "byte", "b.")) rows.push_back({"inc " + b, "inc byte " + n});
    }
  }
  return rows;
}

bool nasm_present() { return zx::testing::program_runs("nasm -v") && zx::testing::program_runs("ndisasm -v"); }

// Assembles `lines` with nasm: the lines it refuses (1-based numbers), or the instructions.
std::set<int> nasm_refuses(const std::vector<std::string>& lines, const std::filesystem::path& dir,
                           std::vector<std::string>* instructions) {
  {
    std::ofstream s(dir / "n.asm", std::ios::binary);
    for (const auto& l : lines) s << l << "\n";
  }
  const std::string log = testing::program_output("nasm -f bin -o '" + (dir / "n.bin").string() + "' '" +
                                                  (dir / "n.asm").string() + "' 2>&1");
  std::set<int> refused;
  std::istringstream in(log);
  std::string l;
  while (std::getline(in, l)) {
    const auto a = l.find(".asm:");
    if (a == std::string::npos || l.find("error") == std::string::npos) continue;
    refused.insert(std::atoi(l.c_str() + a + 5));
  }
  if (refused.empty() && instructions) *instructions = disassemble(dir / "n.bin");
  return refused;
}

TEST(OperandSpellings, EverySpellingIsNasmsInstruction) {
  if (!nasm_present()) GTEST_SKIP() << "nasm/ndisasm not installed";
  const std::vector<Spelling> rows = family();
  zx::testing::TempFolder dir;
  std::vector<std::uint8_t> ours;
  std::vector<std::string> nasm_lines;
  std::vector<std::size_t> first_instruction;  // the row of each instruction
  for (const Spelling& r : rows) {
    Assembler a;
    add_fixture_symbols(a);
    const std::string got = testing_asm::assemble_line(a, r.ours);
    ASSERT_EQ(got.find('|'), std::string::npos) << r.ours << ": " << got;
    const auto out = a.output();
    ours.insert(ours.end(), out.begin(), out.end());
    nasm_lines.push_back(r.nasm);
  }
  {
    std::ofstream f(dir.path() / "ours.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
  }
  nasm_lines.insert(nasm_lines.begin(), "bits 16");
  std::vector<std::string> theirs;
  const std::set<int> refused = nasm_refuses(nasm_lines, dir.path(), &theirs);
  ASSERT_TRUE(refused.empty()) << "nasm refuses its line " << nasm_lines[static_cast<std::size_t>(*refused.begin() - 1)];
  const auto mine = disassemble(dir.path() / "ours.bin");
  ASSERT_EQ(mine.size(), rows.size());
  ASSERT_EQ(theirs.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(mine[i], theirs[i]) << rows[i].ours;
}

// What nasm reads in one of our lines: the size words as its own, "ptr" left out.
std::string nasm_text(std::string s) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  };
  replace(" ptr", "");
  replace("w. ", "word ");
  replace("b. ", "byte ");
  return s;
}

TEST(OperandSpellings, BrokenSpellingsAreReportedOrNasmsReading) {
  const std::vector<Spelling> rows = family();
  // Each breaks a spelling where nasm breaks it too.
  const std::vector<std::pair<std::string, std::string>> breaks = {
      {"[", "[ax+"},  {"[", "[es+"},   {"[", "[(si)+"}, {"]", "+]"},  {"]", "]]"},  {"[", "[["},
      {"[", "[bx+bp+"}, {"[", "[-si+"}, {"[", "[2*si+"}, {"]", "-es]"}, {"]", "]*2"}, {"[", "byte word ["},
      {"[", "ds:es:["}, {"[", "short ["}, {"]", "] ax"}, {"]", "] dword"}, {"]", "+(]"},
  };
  testing_asm::Lcg r{2024};
  std::vector<std::string> assembled;
  int reported = 0;
  for (int k = 0; k < 1500; ++k) {
    const Spelling& row = rows[static_cast<std::size_t>(r.below(static_cast<int>(rows.size())))];
    const auto& [mark, with] = breaks[static_cast<std::size_t>(r.below(static_cast<int>(breaks.size())))];
    std::string line = row.ours;
    const auto at = line.find(mark);
    if (at == std::string::npos) continue;
    line.replace(at, mark.size(), with);
    Assembler a;
    add_fixture_symbols(a);
    const std::string got = testing_asm::assemble_line(a, line);
    if (got.find('|') != std::string::npos) {
      ++reported;
      continue;
    }
    assembled.push_back(line);
  }
  EXPECT_GT(reported, 1000);
  if (assembled.empty() || !nasm_present()) {
    EXPECT_TRUE(assembled.empty()) << "assembled: " << assembled.front();
    return;
  }
  // Whatever assembles is what nasm reads in it.
  zx::testing::TempFolder dir;
  std::vector<std::string> nasm_lines{"bits 16"};
  for (const auto& l : assembled) nasm_lines.push_back(nasm_text(l));
  const std::set<int> refused = nasm_refuses(nasm_lines, dir.path(), nullptr);
  for (int n : refused) ADD_FAILURE() << "assembled, but nasm reports it: " << assembled[static_cast<std::size_t>(n - 2)];
}

// A token after a whole operand stands nowhere: the report names it, never
// drops it. After a value (a number, a variable, a jump's label) every one
// of them; after brackets those that are no part of an address there.
TEST(OperandSpellings, EveryStrayTokenIsNamed) {
  struct Line {
    const char* before;  // the line up to the operand's end
    const char* after;   // what follows the operand ("" or ", 5")
    bool label;          // a jump or call to a label: "L:" and "L [si]" are read there
    bool brackets;       // the operand ends with "]"
  };
  const Line lines[] = {
      {"jmp L", "", true, false},        {"call L", "", true, false},     {"jz L", "", true, false},
      {"loop L", "", true, false},       {"inc wvar", "", false, false},  {"push wvar", "", false, false},
      {"mov ax, 1234h", "", false, false}, {"mov ax, wvar", "", false, false}, {"mov wvar", ", 5", false, false},
      {"add bvar", ", al", false, false}, {"int 21h", "", false, false},  {"mov ax, offset wvar", "", false, false},
      {"mov ax, [bx+2]", "", false, true}, {"inc byte ptr es:[si]", "", false, true},
      {"jmp word ptr [bx]", "", false, true},
  };
  struct Token {
    const char* text;
    const char* named;  // what the report names
    bool after_label;   // stray after a jump's label too
    bool after_brackets;
  };
  const Token tokens[] = {
      {"?", "?", true, false},       {"dup", "dup", true, false}, {":", ":", false, true},
      {"[si]", "si", true, false},   {"ptr", "ptr", true, true},  {".", ".", true, false},
      {"b.", "b.", true, false},     {"'", "'", true, false},     {"\"", "\"", true, false},
  };
  for (const Line& l : lines) {
    for (const Token& t : tokens) {
      if ((l.label && !t.after_label) || (l.brackets && !t.after_brackets)) continue;
      // "wvar [si]" and "1234h [si]" are an address with an index.
      if (!l.label && std::string_view(t.text) == "[si]") continue;
      const std::string line = std::string(l.before) + " " + t.text + l.after;
      Assembler a;
      add_fixture_symbols(a);
      const std::string got = testing_asm::assemble_line(a, line);
      EXPECT_NE(got.find(std::string("not expected here: ") + t.named), std::string::npos) << line << ": " << got;
    }
  }
}

}  // namespace
}  // namespace zx
