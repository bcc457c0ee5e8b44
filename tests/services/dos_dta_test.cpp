// The DTA (INT 21h AH=1Ah, 2Fh), the FCB rename (AH=17h) and the find record of the DTA window.
#include <gtest/gtest.h>

#include "services/dos_dta.h"
#include "services/dos_fixture.h"

namespace zx::test {
namespace {

TEST_F(DosTest, DtaComesBackRelativeToCS) {
  // The default after a load, read by a program in segment 0700h (the service itself runs in
  // the BIOS segment).
  s->dos.set_DEFAULTS_FOR_DOS_FILE_SYSTEM();
  run("mov ah, 2Fh\nint 21h\nhlt");
  EXPECT_EQ(static_cast<uint16_t>(m.ES), 0x0700);
  EXPECT_EQ(bx(), 0x0080);

  run("mov ax, 1234h\nmov ds, ax\nmov dx, 10h\nmov ah, 1Ah\nint 21h\nhlt");
  EXPECT_EQ(s->dos.lDTA_ADDRESS, 0x12350);
  run("mov ah, 2Fh\nint 21h\nhlt");  // B350h above the caller's CS x 16
  EXPECT_EQ(static_cast<uint16_t>(m.ES), 0x0700);
  EXPECT_EQ(bx(), 0xB350);

  run("mov ax, 9000h\nmov ds, ax\nmov dx, 10h\nmov ah, 1Ah\nint 21h\nmov ah, 2Fh\nint 21h\nhlt");
  EXPECT_EQ(static_cast<uint16_t>(m.ES), 0x9001);  // too far above CS: segment and offset below 16
  EXPECT_EQ(bx(), 0x0000);
}

TEST_F(DosTest, DtaSplitTable) {
  struct Case {
    int32_t dta;
    uint16_t cs, es, bx;
  } cases[] = {{0x7080, 0x0000, 0x0000, 0x7080}, {0x7080, 0x8000, 0x0708, 0x0000}, {0x7080, 0x0700, 0x0700, 0x0080},
               {0x7000, 0x0700, 0x0700, 0x0000}, {0, 0x0700, 0x0000, 0x0000}};
  for (const auto& c : cases) {
    s->dos.lDTA_ADDRESS = c.dta;
    get_DTA_Address(*s, static_cast<int16_t>(c.cs));
    EXPECT_EQ(static_cast<uint16_t>(m.ES), c.es) << std::hex << c.dta << " " << c.cs;
    EXPECT_EQ(bx(), c.bx) << std::hex << c.dta << " " << c.cs;
  }
}

class FcbRenameTest : public DosTest {
 protected:
  // Runs AH=17h with an FCB whose name fields are the 8 + 3 characters given.
  void rename(const std::string& oldName, const std::string& oldExt, const std::string& newName,
              const std::string& newExt) {
    run("mov ah, 17h\nmov dx, fcb\nint 21h\nhlt\nfcb db 0\ndb '" + pad(oldName, 8) + "', '" + pad(oldExt, 3) +
        "'\ndb 0, 0, 0, 0, 0\ndb '" + pad(newName, 8) + "', '" + pad(newExt, 3) + "'\ntimes 16 db 0");
  }
  static std::string pad(std::string t, size_t n) {
    t.resize(n, ' ');
    return t;
  }
};

TEST_F(FcbRenameTest, RenamesInTheCurrentFolder) {
  write("output/OLD.TXT", "old");
  rename("OLD", "TXT", "NEW", "TXT");
  EXPECT_EQ(m.AL, 0x00);
  EXPECT_EQ(read("output/NEW.TXT"), "old");
  EXPECT_FALSE(exists("output/OLD.TXT"));
  // Reported to step back as the handle rename is, so that it can be undone.
  EXPECT_EQ(serviceHooks.reports, std::vector<std::string>{"3 " + path("output/OLD.TXT").string() + "|" +
                                                           path("output/NEW.TXT").string() + "|-1|0"});

  write("output/OLD", "no extension");
  rename("OLD", "", "NEW", "");
  EXPECT_EQ(m.AL, 0x00);
  EXPECT_EQ(read("output/NEW"), "no extension");
}

TEST_F(FcbRenameTest, RefusesWildcardsMissingFilesAndExistingNames) {
  write("output/OLD.TXT", "old");
  write("output/NEW.TXT", "keep me");
  rename("OLD", "TXT", "NEW", "TXT");
  EXPECT_EQ(m.AL, 0xFF);
  EXPECT_EQ(read("output/NEW.TXT"), "keep me");
  EXPECT_EQ(read("output/OLD.TXT"), "old");

  rename("OLD", "TXT", "N?W", "TXT");
  EXPECT_EQ(m.AL, 0xFF);
  rename("MISSING", "TXT", "OTHER", "TXT");
  EXPECT_EQ(m.AL, 0xFF);
  rename("..", "", "X", "");
  EXPECT_EQ(m.AL, 0xFF);
  EXPECT_FALSE(cf());
  EXPECT_FALSE(exists("output/OTHER.TXT"));
  EXPECT_TRUE(exists("output"));
}

TEST_F(DosTest, FindRecordAtTheDta) {
  write("output/DATA.BIN", std::string(70000, 'x'));
  s->dos.lDTA_ADDRESS = 0x20000;
  ASSERT_TRUE(write_DTA_TABLE(*s, path("output/DATA.BIN")));
  EXPECT_EQ(m.MEMORY[0x20015], 0);
  EXPECT_EQ(m.MEMORY[0x2001A] | m.MEMORY[0x2001B] << 8, 70000 & 0xFFFF);
  EXPECT_EQ(m.MEMORY[0x2001C] | m.MEMORY[0x2001D] << 8, 70000 >> 16);
  EXPECT_EQ(memText(0x2001E, 9), std::string("DATA.BIN\0", 9));
  EXPECT_FALSE(write_DTA_TABLE(*s, path("INT_VECT")));  // outside the drives
}

// A find record whose DTA lies at the end of memory: each field is written only while the
// fields before it were written whole, the bytes that fit are written, nothing lands past the
// last byte, and the end of memory is reported once.
TEST_F(DosTest, FindRecordAtTheEndOfMemory) {
  write("output/RO.BIN", std::string(0x1234, 'x'));
  std::filesystem::permissions(path("output/RO.BIN"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  constexpr int32_t kLast = LAST_BYTE_ADDRESS;
  struct Case {
    const char* name;
    int32_t dta;
    std::string written;  // the bytes from DTA + 15h on that the record left (the rest stays EEh)
  } cases[] = {
      {"the attribute has no room", kLast - 0x14, ""},
      {"the attribute is the last byte, the size runs past the end", kLast - 0x15, std::string("\x01", 1)},
      {"two bytes of the size have room", kLast - 0x1B, std::string("\x01\xEE\xEE\xEE\xEE\x34\x12", 7)},
      {"the size ends on the last byte", kLast - 0x1D, std::string("\x01\xEE\xEE\xEE\xEE\x34\x12\0\0", 9)},
      {"the name's zero has no room", kLast - 0x23,
       std::string("\x01\xEE\xEE\xEE\xEE\x34\x12\0\0RO.BIN", 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t a = kLast - 0x40; a <= kLast; ++a) m.MEMORY[a] = 0xEE;
    messages.entries.clear();
    s->dos.lDTA_ADDRESS = c.dta;
    EXPECT_TRUE(write_DTA_TABLE(*s, path("output/RO.BIN")));
    std::string expected(static_cast<size_t>(kLast - (c.dta + 0x15) + 1), '\xEE');
    expected.replace(0, c.written.size(), c.written);
    if (c.dta + 0x15 <= kLast) {
      EXPECT_EQ(memText(c.dta + 0x15, static_cast<int>(expected.size())), expected);
    }
    EXPECT_EQ(m.MEMORY[c.dta + 0x14], 0xEE);
    ASSERT_EQ(messages.texts().size(), 1u) << "one report";
    EXPECT_EQ(messages.texts()[0].rfind("OUT OF MEMORY: ", 0), 0u) << messages.texts()[0];
  }
}

}  // namespace
}  // namespace zx::test
