/*
 * Turns the constant instruction-form rows into typed InstructionForm records and builds the
 * lookup tables that read them. Each table is a function-local static, built on its first call and
 * only read afterwards. find_instruction_form reads instruction_form_table, and jcc_entry reads
 * jcc_table, so either call builds the table under it first. The conditional-jump table takes its
 * mnemonics and opcodes from the same constant rows as the form table, so each opcode is written
 * in one place only. Where a key or an opcode appears more than once, the earliest row is the one
 * a lookup returns.
 */
#include "assembler/tables.h"

#include <array>

#include "foundation/tokenizer.h"

namespace zx {

namespace {

// Each row is a key (a mnemonic plus its operand classes) and a pattern of space-separated words.
// Row order counts: a repeated key resolves to its first row, and jcc_entry gives a shared opcode
// to its first mnemonic. A row with an empty pattern, such as "Fany", gets an empty opcode, code 0
// and no fixed bytes.
const std::vector<FormDataRow> kFormData = {
    {"AAA", "37"},
    {"AAD", "D5 0A"},
    {"AAM", "D4 0A"},
    {"AAS", "3F"},
    {"ADC AL,ib", "14 ib"},
    {"ADC AX,iw", "15 iw"},
    {"ADC eb,ib", "80 /2 ib"},
    {"ADC eb,rb", "10 /r"},
    {"ADC ew,ib", "83 /2 ib"},
    {"ADC ew,iw", "81 /2 iw"},
    {"ADC ew,rw", "11 /r"},
    {"ADC rb,eb", "12 /r"},
    {"ADC rw,ew", "13 /r"},
    {"ADD AL,ib", "04 ib"},
    {"ADD AX,iw", "05 iw"},
    {"ADD eb,ib", "80 /0 ib"},
    {"ADD eb,rb", "00 /r"},
    {"ADD ew,ib", "83 /0 ib"},
    {"ADD ew,iw", "81 /0 iw"},
    {"ADD ew,rw", "01 /r"},
    {"ADD rb,eb", "02 /r"},
    {"ADD rw,ew", "03 /r"},
    {"AND AL,ib", "24 ib"},
    {"AND AX,iw", "25 iw"},
    {"AND eb,ib", "80 /4 ib"},
    {"AND eb,rb", "20 /r"},
    {"AND ew,ib", "83 /4 ib"},
    {"AND ew,iw", "81 /4 iw"},
    {"AND ew,rw", "21 /r"},
    {"AND rb,eb", "22 /r"},
    {"AND rw,ew", "23 /r"},
    {"CALL cd", "9A cd"},
    {"CALL cw", "E8 cw"},
    {"CALL ed", "FF /3"},
    {"CALL ew", "FF /2"},
    {"CBW", "98"},
    {"CLC", "F8"},
    {"CLD", "FC"},
    {"CLI", "FA"},
    {"CMC", "F5"},
    {"CMP AL,ib", "3C ib"},
    {"CMP AX,iw", "3D iw"},
    {"CMP eb,ib", "80 /7 ib"},
    {"CMP eb,rb", "38 /r"},
    {"CMP ew,ib", "83 /7 ib"},
    {"CMP ew,iw", "81 /7 iw"},
    {"CMP ew,rw", "39 /r"},
    {"CMP rb,eb", "3A /r"},
    {"CMP rw,ew", "3B /r"},
    {"CMPS mb,mb", "A6"},
    {"CMPS mw,mw", "A7"},
    {"CMPSB", "A6"},
    {"CMPSW", "A7"},
    {"CWD", "99"},
    {"DAA", "27"},
    {"DAS", "2F"},
    {"DEC eb", "FE /1"},
    {"DEC ew", "FF /1"},
    {"DEC rw", "48+rw"},
    {"DIV eb", "F6 /6"},
    {"DIV ew", "F7 /6"},
    {"Fany", ""},
    {"HLT", "F4"},
    {"IDIV eb", "F6 /7"},
    {"IDIV ew", "F7 /7"},
    {"IMUL eb", "F6 /5"},
    {"IMUL ew", "F7 /5"},
    {"IN AL,ib", "E4 ib"},
    {"IN AL,DX", "EC"},
    {"IN AX,ib", "E5 ib"},
    {"IN AX,DX", "ED"},
    {"INC eb", "FE /0"},
    {"INC ew", "FF /0"},
    {"INC rw", "40+rw"},
    {"INT 3", "CC"},
    {"INT ib", "CD ib"},
    {"INTO", "CE"},
    {"IRET", "CF"},
    {"JA cb", "77 cb"},
    {"JAE cb", "73 cb"},
    {"JB cb", "72 cb"},
    {"JBE cb", "76 cb"},
    {"JC cb", "72 cb"},
    {"JCXZ cb", "E3 cb"},
    {"JE cb", "74 cb"},
    {"JG cb", "7F cb"},
    {"JGE cb", "7D cb"},
    {"JL cb", "7C cb"},
    {"JLE cb", "7E cb"},
    {"JMP cb", "EB cb"},
    {"JMP cd", "EA cd"},
    {"JMP cw", "E9 cw"},
    {"JMP ew", "FF /4"},
    {"JMP md", "FF /5"},
    {"JNA cb", "76 cb"},
    {"JNAE cb", "72 cb"},
    {"JNB cb", "73 cb"},
    {"JNBE cb", "77 cb"},
    {"JNC cb", "73 cb"},
    {"JNE cb", "75 cb"},
    {"JNG cb", "7E cb"},
    {"JNGE cb", "7C cb"},
    {"JNL cb", "7D cb"},
    {"JNLE cb", "7F cb"},
    {"JNO cb", "71 cb"},
    {"JNP cb", "7B cb"},
    {"JNS cb", "79 cb"},
    {"JNZ cb", "75 cb"},
    {"JO cb", "70 cb"},
    {"JP cb", "7A cb"},
    {"JPE cb", "7A cb"},
    {"JPO cb", "7B cb"},
    {"JS cb", "78 cb"},
    {"JZ cb", "74 cb"},
    {"LAHF", "9F"},
    {"LDS rw,ed", "C5 /r"},
    {"LEA rw,m", "8D /r"},
    {"LES rw,ed", "C4 /r"},
    {"LOCK (prefix)", "F0"},
    {"LODS mb", "AC"},
    {"LODS mw", "AD"},
    {"LODSB", "AC"},
    {"LODSW", "AD"},
    {"LOOP cb", "E2 cb"},
    {"LOOPE cb", "E1 cb"},
    {"LOOPNE cb", "E0 cb"},
    {"LOOPNZ cb", "E0 cb"},
    {"LOOPZ cb", "E1 cb"},
    {"MOV AL,xb", "A0 iw"},
    {"MOV AX,xw", "A1 iw"},
    {"MOV DS,mw", "8E /3"},
    {"MOV DS,rw", "8E /3"},
    {"MOV eb,ib", "C6 /0 ib"},
    {"MOV eb,rb", "88 /r"},
    {"MOV ES,mw", "8E /0"},
    {"MOV ES,rw", "8E /0"},
    {"MOV ew,CS", "8C /1"},
    {"MOV ew,DS", "8C /3"},
    {"MOV ew,iw", "C7 /0 iw"},
    {"MOV ew,ES", "8C /0"},
    {"MOV ew,rw", "89 /r"},
    {"MOV ew,SS", "8C /2"},
    {"MOV rb,ib", "B0+rb ib"},
    {"MOV rb,eb", "8A /r"},
    {"MOV rw,iw", "B8+rw iw"},
    {"MOV rw,ew", "8B /r"},
    {"MOV SS,mw", "8E /2"},
    {"MOV SS,rw", "8E /2"},
    {"MOV xb,AL", "A2 iw"},
    {"MOV xw,AX", "A3 iw"},
    {"MOVS mb,mb", "A4"},
    {"MOVS mw,mw", "A5"},
    {"MOVSB", "A4"},
    {"MOVSW", "A5"},
    {"MUL eb", "F6 /4"},
    {"MUL ew", "F7 /4"},
    {"NEG eb", "F6 /3"},
    {"NEG ew", "F7 /3"},
    {"NIL (prefix)", ""},
    {"NOP", "90"},
    {"NOT eb", "F6 /2"},
    {"NOT ew", "F7 /2"},
    {"OR AL,ib", "0C ib"},
    {"OR AX,iw", "0D iw"},
    {"OR eb,ib", "80 /1 ib"},
    {"OR eb,rb", "08 /r"},
    {"OR ew,ib", "83 /1 ib"},
    {"OR ew,iw", "81 /1 iw"},
    {"OR ew,rw", "09 /r"},
    {"OR rb,eb", "0A /r"},
    {"OR rw,ew", "0B /r"},
    {"OUT ib,AL", "E6 ib"},
    {"OUT ib,AX", "E7 ib"},
    {"OUT DX,AL", "EE"},
    {"OUT DX,AX", "EF"},
    {"POP DS", "1F"},
    {"POP ES", "07"},
    {"POP mw", "8F /0"},
    {"POP rw", "58+rw"},
    {"POP SS", "17"},
    {"POPF", "9D"},
    {"PUSH CS", "0E"},
    {"PUSH DS", "1E"},
    {"PUSH ES", "06"},
    {"PUSH mw", "FF /6"},
    {"PUSH rw", "50+rw"},
    {"PUSH SS", "16"},
    {"PUSHF", "9C"},
    {"RCL eb,1", "D0 /2"},
    {"RCL eb,CL", "D2 /2"},
    {"RCL ew,1", "D1 /2"},
    {"RCL ew,CL", "D3 /2"},
    {"RCR eb,1", "D0 /3"},
    {"RCR eb,CL", "D2 /3"},
    {"RCR ew,1", "D1 /3"},
    {"RCR ew,CL", "D3 /3"},
    {"REP (prefix)", "F3"},
    {"REPE (prefix)", "F3"},
    {"REPNE (prfix)", "F2"},
    {"REPNZ (prfix)", "F2"},
    {"REPZ (prefix)", "F3"},
    {"RETF", "CB"},
    {"RETF iw", "CA iw"},
    {"RET", "C3"},
    {"RET iw", "C2 iw"},
    {"ROL eb,1", "D0 /0"},
    {"ROL eb,CL", "D2 /0"},
    {"ROL ew,1", "D1 /0"},
    {"ROL ew,CL", "D3 /0"},
    {"ROR eb,1", "D0 /1"},
    {"ROR eb,CL", "D2 /1"},
    {"ROR ew,1", "D1 /1"},
    {"ROR ew,CL", "D3 /1"},
    {"SAHF", "9E"},
    {"SAL eb,1", "D0 /4"},
    {"SAL eb,CL", "D2 /4"},
    {"SAL ew,1", "D1 /4"},
    {"SAL ew,CL", "D3 /4"},
    {"SAR eb,1", "D0 /7"},
    {"SAR eb,CL", "D2 /7"},
    {"SAR ew,1", "D1 /7"},
    {"SAR ew,CL", "D3 /7"},
    {"SBB AL,ib", "1C ib"},
    {"SBB AX,iw", "1D iw"},
    {"SBB eb,ib", "80 /3 ib"},
    {"SBB eb,rb", "18 /r"},
    {"SBB ew,ib", "83 /3 ib"},
    {"SBB ew,iw", "81 /3 iw"},
    {"SBB ew,rw", "19 /r"},
    {"SBB rb,eb", "1A /r"},
    {"SBB rw,ew", "1B /r"},
    {"SCAS mb", "AE"},
    {"SCAS mw", "AF"},
    {"SCASB", "AE"},
    {"SCASW", "AF"},
    {"SHL eb,1", "D0 /4"},
    {"SHL eb,CL", "D2 /4"},
    {"SHL ew,1", "D1 /4"},
    {"SHL ew,CL", "D3 /4"},
    {"SHR eb,1", "D0 /5"},
    {"SHR eb,CL", "D2 /5"},
    {"SHR ew,1", "D1 /5"},
    {"SHR ew,CL", "D3 /5"},
    {"STC", "F9"},
    {"STD", "FD"},
    {"STI", "FB"},
    {"STOS mb", "AA"},
    {"STOS mw", "AB"},
    {"STOSB", "AA"},
    {"STOSW", "AB"},
    {"SUB AL,ib", "2C ib"},
    {"SUB AX,iw", "2D iw"},
    {"SUB eb,ib", "80 /5 ib"},
    {"SUB eb,rb", "28 /r"},
    {"SUB ew,ib", "83 /5 ib"},
    {"SUB ew,iw", "81 /5 iw"},
    {"SUB ew,rw", "29 /r"},
    {"SUB rb,eb", "2A /r"},
    {"SUB rw,ew", "2B /r"},
    {"TEST AL,ib", "A8 ib"},
    {"TEST AX,iw", "A9 iw"},
    {"TEST eb,ib", "F6 /0 ib"},
    {"TEST eb,rb", "84 /r"},
    {"TEST ew,iw", "F7 /0 iw"},
    {"TEST ew,rw", "85 /r"},
    {"TEST rb,eb", "84 /r"},
    {"TEST rw,ew", "85 /r"},
    {"WAIT", "9B"},
    {"XCHG AX,rw", "9r"},
    {"XCHG eb,rb", "86 /r"},
    {"XCHG ew,rw", "87 /r"},
    {"XCHG rb,eb", "86 /r"},
    {"XCHG rw,AX", "9r"},
    {"XCHG rw,ew", "87 /r"},
    {"XLAT mb", "D7"},
    {"XLATB", "D7"},
    {"XOR AL,ib", "34 ib"},
    {"XOR AX,iw", "35 iw"},
    {"XOR eb,ib", "80 /6 ib"},
    {"XOR eb,rb", "30 /r"},
    {"XOR ew,ib", "83 /6 ib"},
    {"XOR ew,iw", "81 /6 iw"},
    {"XOR ew,rw", "31 /r"},
    {"XOR rb,eb", "32 /r"},
    {"XOR rw,ew", "33 /r"},
};

// The value of a hexadecimal digit; -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "ib" 1, "iw" 2, any other word 0.
std::uint8_t immediate_size(std::string_view w) { return w == "ib" ? 1 : w == "iw" ? 2 : 0; }

// Traced for "ADC eb,ib" / "80 /2 ib": the words are "80", "/2" and "ib", so code is 80h, column
// is 2, immediate is 0 and last_immediate is 1. For "ADC AL,ib" / "14 ib" the word after the
// opcode is "ib", so immediate is 1 and last_immediate is 0.
InstructionForm typed_row(const FormDataRow& d) {
  InstructionForm f;
  f.key = d.key;
  // The pattern's first three words, separated by runs of blanks.
  std::string_view words[3];
  std::string_view rest = d.pattern;
  for (std::string_view& w : words) {
    // Runs of blanks are skipped. If only blanks remain, the loop stops and the remaining words
    // stay empty, so a one-word pattern leaves second and third empty.
    const std::size_t from = rest.find_first_not_of(' ');
    if (from == std::string_view::npos) break;
    rest.remove_prefix(from);
    w = rest.substr(0, rest.find(' '));
    rest.remove_prefix(w.size());
  }
  // "B8+rw iw" splits into opcode "B8" and second "rw", and the pattern's second word "iw" moves
  // into third. The word after the opcode is then third rather than second.
  if (const std::size_t plus = words[0].find('+'); plus != std::string_view::npos) {
    f.opcode = words[0].substr(0, plus);
    f.second = words[0].substr(plus + 1);
    f.third = words[1];
    f.plus_register = true;
  } else {
    f.opcode = words[0];
    f.second = words[1];
    f.third = words[2];
  }
  // code is set only for a two-character opcode whose first character is a hex digit. "9r" gives
  // 90h with register_in_opcode set. An empty opcode leaves code at 0.
  if (f.opcode.size() == 2 && hex_value(f.opcode[0]) >= 0) {
    if (hex_value(f.opcode[1]) >= 0) {
      f.code = static_cast<std::uint8_t>(hex_value(f.opcode[0]) * 16 + hex_value(f.opcode[1]));
    } else if (f.opcode[1] == 'r') {
      f.code = static_cast<std::uint8_t>(hex_value(f.opcode[0]) * 16);
      f.register_in_opcode = true;
    }
  }
  // After the opcode: the added register's size, or an immediate, or a ModR/M
  // byte and then perhaps an immediate.
  const std::string_view after = f.plus_register ? f.third : f.second;
  f.reg_field = after == "/r";
  if (after.size() == 2 && after[0] == '/' && after[1] >= '0' && after[1] <= '7')
    f.column = static_cast<std::int8_t>(after[1] - '0');
  f.immediate = immediate_size(after);
  // A plus-register row has no third word, so its last_immediate stays 0.
  if (!f.plus_register) f.last_immediate = immediate_size(f.third);
  const auto is_byte = [](std::string_view w) { return w.size() == 2 && hex_value(w[0]) >= 0 && hex_value(w[1]) >= 0; };
  // Only rows made entirely of hex bytes get fixed bytes. "D5 0A" gives D5h and 0Ah with
  // byte_count 2, and "37" gives a single byte. "14 ib" gets none, because "ib" is not a byte.
  if (is_byte(f.opcode) && !f.plus_register && f.third.empty() && (f.second.empty() || is_byte(f.second))) {
    f.bytes[f.byte_count++] = f.code;
    if (!f.second.empty()) f.bytes[f.byte_count++] = static_cast<std::uint8_t>(hex_value(f.second[0]) * 16 + hex_value(f.second[1]));
  }
  return f;
}

// The table is built in data order, so an index in it is also an index into kFormData.
std::vector<InstructionForm> build_table() {
  std::vector<InstructionForm> table;
  table.reserve(kFormData.size());
  for (const auto& d : kFormData) table.push_back(typed_row(d));
  return table;
}

}  // namespace

const std::vector<FormDataRow>& instruction_form_data() { return kFormData; }

// The table is built once, on the first call, and never changed afterwards. The returned
// reference, and the views inside the table, stay valid for the whole run.
const std::vector<InstructionForm>& instruction_form_table() {
  static const std::vector<InstructionForm> table = build_table();
  return table;
}

namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int find_instruction_form(std::string_view key) {
  // An open-addressed table of the rows' indexes by key in any case (far
  // more slots than rows, so a probe is short), made in one go; the keys are
  // the rows' own views, and the first row of a key keeps it.
  constexpr std::size_t kSlots = 1024, kMask = kSlots - 1;
  const auto hash = [](std::string_view s) {
    // Each character is upper-cased before it is hashed, so "adc al,ib" and "ADC AL,IB" land in
    // the same slot. The high 32 bits are folded into the low ones because the mask keeps only the
    // low bits.
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const char c : s) h = (h ^ static_cast<unsigned char>(ascii_upper(c))) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  };
  const auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
  };
  const auto& t = instruction_form_table();
  // The slot array is static, so it is filled once, on the first call, from the finished table. It
  // stores row indexes as int16 values, with -1 marking an empty slot.
  static const std::array<std::int16_t, kSlots> slots = [&] {
    std::array<std::int16_t, kSlots> x{};
    x.fill(-1);
    for (std::size_t r = 0; r < t.size(); ++r) {
      std::size_t i = hash(t[r].key) & kMask;
      while (x[i] >= 0 && !same(t[static_cast<std::size_t>(x[i])].key, t[r].key)) i = (i + 1) & kMask;
      // A slot already holding the key is left as it is, so a later row with a repeated key is
      // never stored and the earlier row wins.
      if (x[i] < 0) x[i] = static_cast<std::int16_t>(r);
    }
    return x;
  }();
  // The lookup uses the same hash and probe order as the build. It returns -1 at the first empty
  // slot it meets, and returns the row when a slot's key matches in any case.
  for (std::size_t i = hash(key) & kMask;; i = (i + 1) & kMask) {
    const std::int16_t r = slots[i];
    if (r < 0) return -1;
    if (same(t[static_cast<std::size_t>(r)].key, key)) return r;
  }
}

namespace {

// Each condition with its negation, the pair written once; a synonym
// (JE, JNAE, JPE ...) shares its opcode, and so its pair.
constexpr std::string_view kNegations[][2] = {
    {"JO", "JNO"}, {"JB", "JNB"}, {"JZ", "JNZ"}, {"JBE", "JNBE"},
    {"JS", "JNS"}, {"JP", "JNP"}, {"JL", "JNL"}, {"JLE", "JNLE"},
};
// The loops and JCXZ: no instruction tests the negation of theirs.
constexpr std::string_view kOwnTests[] = {"LOOP", "LOOPZ", "LOOPNZ", "JCXZ"};

}  // namespace

const std::vector<JccEntry>& jcc_table() {
  // The form table's short rows ("JZ cb", "74 cb"), JMP's aside: one definition of the opcodes.
  static const std::vector<JccEntry> table = [] {
    std::vector<JccEntry> t;
    constexpr std::string_view kShort = " cb";
    for (const FormDataRow& r : kFormData) {
      // A key must be longer than " cb", so the mnemonic left after removing it is never empty.
      // The loops and JCXZ are picked up here along with the conditional jumps.
      if (r.key.size() <= kShort.size() || r.key.substr(r.key.size() - kShort.size()) != kShort) continue;
      const std::string_view mnemonic = r.key.substr(0, r.key.size() - kShort.size());
      if (mnemonic == "JMP") continue;
      // The short opcode is read from the first two characters of the pattern: "JZ cb" / "74 cb"
      // gives 7*16+4, that is 74h.
      t.push_back({mnemonic, static_cast<std::uint8_t>(hex_value(r.pattern[0]) * 16 + hex_value(r.pattern[1]))});
    }
    // Returns the opcode of the first entry with this mnemonic, or 0 when no entry has it.
    const auto opcode_of = [&t](std::string_view mnemonic) {
      for (const JccEntry& e : t)
        if (e.mnemonic == mnemonic) return e.opcode;
      return std::uint8_t{0};
    };
    // Every entry whose opcode matches either side of a pair gets the other side's opcode. With JZ
    // at 74h and JNZ at 75h, JE (74h) gets an inverse of 75h and JNE (75h) gets 74h, so synonyms
    // need no pair of their own.
    for (const auto& pair : kNegations) {
      const std::uint8_t a = opcode_of(pair[0]), b = opcode_of(pair[1]);
      for (JccEntry& e : t) {
        if (e.opcode == a) e.inverse = b;
        if (e.opcode == b) e.inverse = a;
      }
    }
    // own_test is OR-ed in by opcode, so LOOPE is marked through LOOPZ's shared opcode and LOOPNE
    // through LOOPNZ's.
    for (const std::string_view m : kOwnTests) {
      const std::uint8_t o = opcode_of(m);
      for (JccEntry& e : t) e.own_test = e.own_test || e.opcode == o;
    }
    return t;
  }();
  return table;
}

// The index fills from the last entry to the first, so the lowest index wins a shared opcode. 72h
// comes from "JB cb", which is listed before JC and JNAE. An int8 slot can hold indexes 0 to 127.
const JccEntry* jcc_entry(std::uint8_t opcode) {
  // By opcode: the entry of its first mnemonic (its synonyms' are the same).
  static const std::array<std::int8_t, 256> index = [] {
    std::array<std::int8_t, 256> x{};
    x.fill(-1);
    const auto& t = jcc_table();
    for (std::size_t i = t.size(); i-- > 0;) x[t[i].opcode] = static_cast<std::int8_t>(i);
    return x;
  }();
  const int i = index[opcode];
  // The pointer points into the static vector, so it stays valid for the whole run. An opcode that
  // is not a short conditional jump or loop gives nullptr.
  return i < 0 ? nullptr : &jcc_table()[static_cast<std::size_t>(i)];
}

// These arrays are constant-initialized at namespace scope, unlike the tables above, so they can
// be read before any of the table functions has been called.
const std::array<std::string_view, 8> REGISTER_NAMES_8 = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
const std::array<std::string_view, 8> REGISTER_NAMES_16 = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
const std::array<std::string_view, 4> REGISTER_NAMES_SEG = {"ES", "CS", "SS", "DS"};
const std::array<std::string_view, 8> SHIFT_MNEMONICS = {"SHR", "SHL", "SAR", "SAL", "ROR", "ROL", "RCR", "RCL"};

}  // namespace zx
