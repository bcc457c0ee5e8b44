// Student mistakes that once assembled without a message into code the
// student did not write: each is now reported where it stands and no file is
// written, while the valid forms beside it keep their bytes. Every source is
// compiled with the replay of unchanged lines on and off, which must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm_fixture.h"
#include "assembler/names.h"
#include "differential.h"
#include "preprocess_pipeline.h"

namespace zx {
namespace {

using testing_asm::compile_text;
using testing_asm::CompileOutcome;
using testing_asm::describe;
using testing_asm::hex_bytes;
using Lines = std::vector<std::string>;

// ---- the rules ---------------------------------------------------------------------------------

TEST(NameRule, WhatIsAName) {
  struct Row {
    const char* word;
    bool name;
  };
  const Row rows[] = {
      {"foo", true},  {"_foo", true}, {"@data", true}, {"?foo", true}, {"$foo", true}, {".foo", true},
      {"msg$", true}, {"?1", true},   {"a.b", true},   {"x", true},    {"?", false},   {"$", false},
      {".", false},   {"??", false},  {"$?.", false},  {"1x", false},  {"0FFh", false}, {"", false},
      {"a+b", false}, {"a b", false}, {"'a'", false},  {"[x]", false},
  };
  for (const Row& r : rows) EXPECT_EQ(is_name(r.word), r.name) << r.word;
}

TEST(NameRule, RegisterNamesAreReserved) {
  for (const char* w : {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI", "AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH",
                        "CS", "DS", "ES", "SS", "IP", "ax", "Bh", "iP"})
    EXPECT_TRUE(is_reserved_name(w)) << w;
  for (const char* w : {"AXE", "A", "X", "EAX", "FS", "GS", "FLAGS", "PTR", "TITLE", "PAGE", "NAME", "ST", ""})
    EXPECT_FALSE(is_reserved_name(w)) << w;
}

}  // namespace
}  // namespace zx
