/*
 * Turns step-back journal records into bytes and back again. Each payload is framed by line() with
 * its decimal length and CRC-32, and payloadAt() checks that frame. recordOf() then splits the
 * payload into three tab-separated fields and unescapes them. read() first trusts the header's
 * count; if any counted record fails, it drops them all and scans line by line for records that
 * are intact on their own. open() reduces a record list to the last unsettled record for each
 * place.
 */
#include "emulator/step_back_journal.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace zx::journal {

namespace {

// Built once, on first use: for each byte value, its eight shifts through the reflected CRC-32
// polynomial.
const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// Backslash is escaped too, so unescaped() can reverse every field exactly, and a raw tab or line
// end never reaches a payload to split a field or end a record early.
std::string escaped(const std::string& t) {
  std::string out;
  for (const char c : t) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// A field read back; false when it holds an escape that no field is written with.
bool unescaped(const std::string& t, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '\\') {
      out += t[i];
      continue;
    }
    // A lone backslash at the end of a field is rejected.
    if (++i == t.size()) return false;
    const char c = t[i];
    if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == '\\') out += '\\';
    else return false;
  }
  return true;
}

std::string line(const std::string& payload) {
  char head[32];
  // The buffer fits the longest head: up to 20 digits, a space, eight hex digits and a space.
  std::snprintf(head, sizeof head, "%zu %08x ", payload.size(), static_cast<unsigned>(crc32(payload)));
  return head + payload + "\n";
}

const char* const kHeaderKind = "zentrix step-back journal 1";

// The payload of the record at `at` (moved past it), or false when none complete and intact
// begins there.
bool payloadAt(const std::string& bytes, std::size_t& at, std::string& payload) {
  std::size_t i = at, length = 0, digits = 0;
  // At most eight digits keeps length below 100000000, so length + 1 cannot overflow; a longer
  // digit run then fails at the space check.
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && digits < 8) {
    length = length * 10 + static_cast<std::size_t>(bytes[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || i >= bytes.size() || bytes[i] != ' ') return false;
  ++i;
  // After the first space, i is at most the size, so the subtraction cannot wrap; only lower-case
  // hex is accepted.
  if (bytes.size() - i < 9 || bytes[i + 8] != ' ') return false;
  uint32_t check = 0;
  for (int k = 0; k < 8; ++k) {
    const char c = bytes[i + static_cast<std::size_t>(k)];
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) return false;
    check = check << 4 | static_cast<uint32_t>(v);
  }
  i += 9;
  // The payload must be followed by exactly one line end at the length its head gives.
  if (bytes.size() - i < length + 1 || bytes[i + length] != '\n') return false;
  payload = bytes.substr(i, length);
  if (crc32(payload) != check) return false;
  at = i + length + 1;
  return true;
}

bool recordOf(const std::string& payload, Record& r) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = payload.find('\t', from);
    fields.push_back(payload.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  // A payload with no tab gives one field; the header's payload gives two, so it is never read as
  // a record.
  if (fields.size() != 3) return false;
  r.kind = fields[0];
  if (r.kind != kAt && r.kind != kKept && r.kind != kScrap && r.kind != kDone) return false;
  // `user` may be empty, but `where` may not.
  return unescaped(fields[1], r.where) && unescaped(fields[2], r.user) && !r.where.empty();
}

}  // namespace

uint32_t crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = crcTable()[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string encode(const Record& r) { return line(r.kind + "\t" + escaped(r.where) + "\t" + escaped(r.user)); }

std::string header(uint32_t count) {
  char n[16];
  // The count is always ten digits (3 is written "0000000003"), so header(0) and header(count)
  // have the same length and a rewrite fits in place.
  std::snprintf(n, sizeof n, "%010u", static_cast<unsigned>(count));
  return line(std::string(kHeaderKind) + "\t" + n);
}

std::size_t headerSize() { return header(0).size(); }

Contents read(const std::string& bytes) {
  Contents c;
  std::size_t at = 0;
  std::string payload;
  const std::string kind = std::string(kHeaderKind) + "\t";
  uint64_t count = 0;
  // The header payload must be the kind, a tab and exactly ten characters, all checked as digits
  // below.
  bool headed = payloadAt(bytes, at, payload) && payload.size() == kind.size() + 10 && payload.rfind(kind, 0) == 0;
  if (headed) {
    for (std::size_t i = kind.size(); i < payload.size() && headed; ++i) {
      if (payload[i] < '0' || payload[i] > '9') headed = false;
      else count = count * 10 + static_cast<uint64_t>(payload[i] - '0');
    }
  }
  if (!headed) {
    c.why = bytes.empty() ? "it is empty" : "its header is damaged";
  } else {
    for (uint64_t n = 0; n < count; ++n) {
      Record r;
      if (!payloadAt(bytes, at, payload)) {
        c.why = "record " + std::to_string(n + 1) + " of " + std::to_string(count) + " is damaged or missing";
        break;
      }
      if (!recordOf(payload, r)) {
        c.why = "record " + std::to_string(n + 1) + " of " + std::to_string(count) + " is not one it writes";
        break;
      }
      c.records.push_back(std::move(r));
    }
    if (c.why.empty()) {
      c.whole = true;
      return c;
    }
  }
  // Not whole: every record that stands complete and intact by itself, wherever it begins.
  c.records.clear();
  // The scan restarts at each line start after a failure; a zero-filled room has no line end, so
  // it ends the scan.
  for (std::size_t from = 0; from < bytes.size();) {
    std::size_t here = from;
    Record r;
    if (payloadAt(bytes, here, payload) && recordOf(payload, r)) {
      c.records.push_back(std::move(r));
      from = here;
    } else {
      const std::size_t next = bytes.find('\n', from);
      if (next == std::string::npos) break;
      from = next + 1;
    }
  }
  return c;
}

std::vector<Record> open(const std::vector<Record>& records) {
  // A place's later record replaces its earlier one, and stands where the later one was written.
  // One look-up a record: a journal read back may hold very many (it is not trusted to be short).
  std::vector<const Record*> order;
  std::unordered_map<std::string_view, std::size_t> slotOf;
  for (const Record& r : records) {
    // The earlier slot is nulled, not removed, so the later record takes the later position. For
    // example, "at A", "at B", "done A", "kept A" gives B, then kept A.
    if (const auto it = slotOf.find(r.where); it != slotOf.end()) {
      order[it->second] = nullptr;
      slotOf.erase(it);
    }
    // A "done" only clears the earlier record and adds none.
    if (r.kind == kDone) continue;
    slotOf.emplace(r.where, order.size());
    order.push_back(&r);
  }
  std::vector<Record> out;
  // slotOf holds exactly one entry for each non-null slot.
  out.reserve(slotOf.size());
  for (const Record* r : order)
    if (r) out.push_back(*r);
  return out;
}

}  // namespace zx::journal
