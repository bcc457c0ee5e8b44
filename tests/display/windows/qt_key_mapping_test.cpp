// From a Qt key event to the emulated key: every printable character of the US layout, typed with
// Shift where the layout needs it, reaches the keyboard as that character.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "display/keyboard.h"
#include "foundation/windows/qt_keys.h"

namespace zx {
namespace {

TEST(QtKeyMapping, EveryPrintableCharacterArrivesAsTyped) {
  const std::string shiftedPunctuation = "~!@#$%^&*()_+{}|:\"<>?";
  for (int c = 0x21; c <= 0x7E; ++c) {
    const bool shift = std::isupper(c) || shiftedPunctuation.find(static_cast<char>(c)) != std::string::npos;
    // Qt names a key by the character it types (letters by their upper case).
    const int qtKey = std::toupper(c);
    const Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
    const int vkCode = qtKeyToVk(qtKey, mods);
    ASSERT_NE(vkCode, 0) << static_cast<char>(c);
    const KeyTranslation t = translateKey(KeyEvent{vkCode, qtShiftState(mods), false}, false);
    ASSERT_EQ(t.kind, KeyTranslation::Kind::Key) << static_cast<char>(c);
    EXPECT_EQ(t.key.ascii, c) << static_cast<char>(c);
    EXPECT_EQ(t.key.scan, vkToScanCode(vkCode)) << static_cast<char>(c);
  }
}

// Keypad keys give the keypad codes, whatever character they type.
TEST(QtKeyMapping, KeypadKeysKeepTheirOwnCodes) {
  const struct {
    int qtKey;
    int ascii, scan;
  } keys[] = {{Qt::Key_7, '7', 71}, {Qt::Key_Asterisk, '*', 55}, {Qt::Key_Plus, '+', 78},
              {Qt::Key_Minus, '-', 74}, {Qt::Key_Period, '.', 83}, {Qt::Key_Slash, '/', 53}};
  for (const auto& k : keys) {
    const int vkCode = qtKeyToVk(k.qtKey, Qt::KeypadModifier);
    const KeyTranslation t = translateKey(KeyEvent{vkCode, 0, false}, false);
    EXPECT_EQ(t.key.ascii, k.ascii) << k.ascii;
    EXPECT_EQ(t.key.scan, k.scan) << k.ascii;
  }
}

}  // namespace
}  // namespace zx
