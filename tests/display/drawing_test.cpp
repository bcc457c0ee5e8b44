// Drawing video memory: colour tables, fonts, cells, pixels, full redraw.
#include "display_fixture.h"

namespace zx::test {
namespace {

// Builds the opaque 0xAARRGGBB value that vgaPixel and d.pixel produce. get_VGA_color results are
// compared in packRGB form instead.
uint32_t rgb(int r, int g, int b) { return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

// Each entry is checked twice: the packRGB colour from get_VGA_color and the opaque pixel from
// vgaPixel. Index 0x28 is 40 again, written in hex as the graphics tests use it.
TEST(Palette, CheckEntries) {
  struct {
    int index;
    int r, g, b;
  } cases[] = {{0, 0, 0, 0},          {6, 0xAA, 0x55, 0x00},   {7, 0xAA, 0xAA, 0xAA}, {15, 0xFF, 0xFF, 0xFF},
               {16, 0, 0, 0},         {17, 0x14, 0x14, 0x14},  {31, 0xFF, 0xFF, 0xFF}, {32, 0x00, 0x00, 0xFF},
               {33, 0x41, 0x00, 0xFF}, {40, 0xFF, 0x00, 0x00}, {104, 0x00, 0x00, 0x71}, {176, 0x00, 0x00, 0x41},
               {0x28, 0xFF, 0, 0},    {247, 0x2C, 0x30, 0x41}, {248, 0, 0, 0},         {255, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(get_VGA_color(static_cast<uint8_t>(c.index)), packRGB(c.r, c.g, c.b)) << c.index;
    EXPECT_EQ(vgaPixel(static_cast<uint8_t>(c.index)), rgb(c.r, c.g, c.b)) << c.index;
  }
}

// All 256 entries of the standard VGA default palette, as 6-bit DAC levels 00RRGGBBh; a level v
// shows as v * 4 + v / 16.
TEST(Palette, EveryEntryIsTheVgaDefault) {
  static const uint32_t dac[256] = {
      0x000000, 0x00002A, 0x002A00, 0x002A2A, 0x2A0000, 0x2A002A, 0x2A1500, 0x2A2A2A,  // 0
      0x151515, 0x15153F, 0x153F15, 0x153F3F, 0x3F1515, 0x3F153F, 0x3F3F15, 0x3F3F3F,  // 8
      0x000000, 0x050505, 0x080808, 0x0B0B0B, 0x0E0E0E, 0x111111, 0x141414, 0x181818,  // 16
      0x1C1C1C, 0x202020, 0x242424, 0x282828, 0x2D2D2D, 0x323232, 0x383838, 0x3F3F3F,  // 24
      0x00003F, 0x10003F, 0x1F003F, 0x2F003F, 0x3F003F, 0x3F002F, 0x3F001F, 0x3F0010,  // 32
      0x3F0000, 0x3F1000, 0x3F1F00, 0x3F2F00, 0x3F3F00, 0x2F3F00, 0x1F3F00, 0x103F00,  // 40
      0x003F00, 0x003F10, 0x003F1F, 0x003F2F, 0x003F3F, 0x002F3F, 0x001F3F, 0x00103F,  // 48
      0x1F1F3F, 0x271F3F, 0x2F1F3F, 0x371F3F, 0x3F1F3F, 0x3F1F37, 0x3F1F2F, 0x3F1F27,  // 56
      0x3F1F1F, 0x3F271F, 0x3F2F1F, 0x3F371F, 0x3F3F1F, 0x373F1F, 0x2F3F1F, 0x273F1F,  // 64
      0x1F3F1F, 0x1F3F27, 0x1F3F2F, 0x1F3F37, 0x1F3F3F, 0x1F373F, 0x1F2F3F, 0x1F273F,  // 72
      0x2D2D3F, 0x312D3F, 0x362D3F, 0x3A2D3F, 0x3F2D3F, 0x3F2D3A, 0x3F2D36, 0x3F2D31,  // 80
      0x3F2D2D, 0x3F312D, 0x3F362D, 0x3F3A2D, 0x3F3F2D, 0x3A3F2D, 0x363F2D, 0x313F2D,  // 88
      0x2D3F2D, 0x2D3F31, 0x2D3F36, 0x2D3F3A, 0x2D3F3F, 0x2D3A3F, 0x2D363F, 0x2D313F,  // 96
      0x00001C, 0x07001C, 0x0E001C, 0x15001C, 0x1C001C, 0x1C0015, 0x1C000E, 0x1C0007,  // 104
      0x1C0000, 0x1C0700, 0x1C0E00, 0x1C1500, 0x1C1C00, 0x151C00, 0x0E1C00, 0x071C00,  // 112
      0x001C00, 0x001C07, 0x001C0E, 0x001C15, 0x001C1C, 0x00151C, 0x000E1C, 0x00071C,  // 120
      0x0E0E1C, 0x110E1C, 0x150E1C, 0x180E1C, 0x1C0E1C, 0x1C0E18, 0x1C0E15, 0x1C0E11,  // 128
      0x1C0E0E, 0x1C110E, 0x1C150E, 0x1C180E, 0x1C1C0E, 0x181C0E, 0x151C0E, 0x111C0E,  // 136
      0x0E1C0E, 0x0E1C11, 0x0E1C15, 0x0E1C18, 0x0E1C1C, 0x0E181C, 0x0E151C, 0x0E111C,  // 144
      0x14141C, 0x16141C, 0x18141C, 0x1A141C, 0x1C141C, 0x1C141A, 0x1C1418, 0x1C1416,  // 152
      0x1C1414, 0x1C1614, 0x1C1814, 0x1C1A14, 0x1C1C14, 0x1A1C14, 0x181C14, 0x161C14,  // 160
      0x141C14, 0x141C16, 0x141C18, 0x141C1A, 0x141C1C, 0x141A1C, 0x14181C, 0x14161C,  // 168
      0x000010, 0x040010, 0x080010, 0x0C0010, 0x100010, 0x10000C, 0x100008, 0x100004,  // 176
      0x100000, 0x100400, 0x100800, 0x100C00, 0x101000, 0x0C1000, 0x081000, 0x041000,  // 184
      0x001000, 0x001004, 0x001008, 0x00100C, 0x001010, 0x000C10, 0x000810, 0x000410,  // 192
      0x080810, 0x0A0810, 0x0C0810, 0x0E0810, 0x100810, 0x10080E, 0x10080C, 0x10080A,  // 200
      0x100808, 0x100A08, 0x100C08, 0x100E08, 0x101008, 0x0E1008, 0x0C1008, 0x0A1008,  // 208
      0x081008, 0x08100A, 0x08100C, 0x08100E, 0x081010, 0x080E10, 0x080C10, 0x080A10,  // 216
      0x0B0B10, 0x0C0B10, 0x0D0B10, 0x0F0B10, 0x100B10, 0x100B0F, 0x100B0D, 0x100B0C,  // 224
      0x100B0B, 0x100C0B, 0x100D0B, 0x100F0B, 0x10100B, 0x0F100B, 0x0D100B, 0x0C100B,  // 232
      0x0B100B, 0x0B100C, 0x0B100D, 0x0B100F, 0x0B1010, 0x0B0F10, 0x0B0D10, 0x0B0C10,  // 240
      0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000,  // 248
  };
  // Stretches a 6-bit level to 8 bits. For example, 0x2A gives 42 * 4 + 42 / 16 = 170 = 0xAA, 0x15
  // gives 84 + 1 = 85 = 0x55, and 0x3F gives 252 + 3 = 255.
  auto widen = [](uint32_t v) { return static_cast<int>(v * 4 + v / 16); };
  for (int i = 0; i < 256; ++i) {
    // Each channel is masked to six bits before widening, so the level of one channel cannot spill
    // into another.
    const int r = widen((dac[i] >> 16) & 63), g = widen((dac[i] >> 8) & 63), b = widen(dac[i] & 63);
    EXPECT_EQ(get_VGA_color(static_cast<uint8_t>(i)), packRGB(r, g, b)) << "entry " << i;
    EXPECT_EQ(vgaPixel(static_cast<uint8_t>(i)), rgb(r, g, b)) << "entry " << i;
  }
}

// Attributes 0 and 7 follow the window's own background and text colours, not fixed values. An
// index of 16 lies outside the 16 attribute colours and gives 0.
TEST(Palette, AttributeColours) {
  EXPECT_EQ(get_ATTRIB_color(0), COLOR_WINDOW_BACKGROUND);
  EXPECT_EQ(get_ATTRIB_color(7), COLOR_WINDOW_TEXT);
  EXPECT_EQ(get_ATTRIB_color(1), packRGB(0, 0, 128));
  EXPECT_EQ(get_ATTRIB_color(14), packRGB(255, 255, 0));
  EXPECT_EQ(get_ATTRIB_color(16), 0);
  // For 0 and 7, attribPixel returns the background or text pixel it was given. For other indexes
  // it ignores them, so 12 gives pure red even with both passed as 0.
  EXPECT_EQ(attribPixel(0, 0xFF123456u, 0xFF654321u), 0xFF123456u);
  EXPECT_EQ(attribPixel(7, 0xFF123456u, 0xFF654321u), 0xFF654321u);
  EXPECT_EQ(attribPixel(12, 0, 0), rgb(255, 0, 0));
}

// Compares whole glyphs row by row against the font tables. Character 0xDB is fully inked in every
// row of all three fonts. For glyphInk, an index of 8 lies past the 8-pixel glyph and reports no
// ink.
TEST(Fonts, CheckGlyphs) {
  const uint8_t a8[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
  const uint8_t face8[8] = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
  const uint8_t a16[16] = {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(a8, a8 + 8, glyphRows(BitmapFont::Font8x8, 0x41)));
  EXPECT_TRUE(std::equal(face8, face8 + 8, glyphRows(BitmapFont::Font8x8, 0x01)));
  EXPECT_TRUE(std::equal(a16, a16 + 16, glyphRows(BitmapFont::Font8x16, 0x41)));
  for (BitmapFont f : {BitmapFont::Font8x8, BitmapFont::Font8x14, BitmapFont::Font8x16})
    for (int r = 0; r < fontHeight(f); ++r) EXPECT_EQ(glyphRows(f, 0xDB)[r], 0xFF);
  EXPECT_TRUE(glyphInk(BitmapFont::Font8x8, 0x41, 0, 2));
  EXPECT_FALSE(glyphInk(BitmapFont::Font8x8, 0x41, 0, 1));
  EXPECT_FALSE(glyphInk(BitmapFont::Font8x8, 0x41, 8, 2));
}

// Ink and paper pixels of the cell drawn at (row, col) with the 8 x 16 font.
class CellDrawing : public DisplayTest {
 protected:
  // Cells are 8 pixels wide and 16 high here, so cell (row, col) starts at pixel (col * 8, row *
  // 16).
  uint32_t at(int row, int col, int x, int y) const { return d.pixel(col * 8 + x, row * 16 + y); }
};

// The window colours are given as background then text, as the 0x07 case shows: ink 0xFF111111 on
// paper 0xFFEEEEEE. In 0xF0, foreground 0 takes the window background as ink. In 0x9C, foreground
// C gives red and background 9 gives bright blue.
TEST_F(CellDrawing, AttributesGiveInkAndPaper) {
  d.setWindowColours(0xFFEEEEEEu, 0xFF111111u);
  // 'A' of the 8 x 16 font: row 2 has ink only in column 3; row 0 is paper.
  struct {
    uint8_t attr;
    uint32_t ink, paper;
  } cases[] = {{0x1E, rgb(255, 255, 0), rgb(0, 0, 128)},
               {0x07, 0xFF111111u, 0xFFEEEEEEu},
               {0xF0, 0xFFEEEEEEu, rgb(255, 255, 255)},  // bit 7: bright background, no blink
               {0x9C, rgb(255, 0, 0), rgb(0, 0, 255)}};
  int col = 0;
  for (const auto& c : cases) {
    m.mWRITE_WORD(cell(1, col), 'A', c.attr);
    EXPECT_EQ(at(1, col, 3, 2), c.ink) << std::hex << int(c.attr);
    EXPECT_EQ(at(1, col, 2, 2), c.paper) << std::hex << int(c.attr);
    EXPECT_EQ(at(1, col, 0, 0), c.paper) << std::hex << int(c.attr);
    ++col;
  }
  // Character 0 puts no ink in any of the 16 x 8 pixels, so the whole cell shows attribute
  // background 1, (0, 0, 128).
  m.mWRITE_WORD(cell(2, 0), 0, 0x1E);  // character 0: background only
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(at(2, 0, x, y), rgb(0, 0, 128));
}

// The first takeDirtyRect clears the area left over from SetUp. Offset 4095 is the attribute byte
// of cell 2047, and 2047 = 25 * 80 + 47. Once the picture grows to 1700 pixels (106 rows of 16),
// the full redraw paints that cell with background 4, dark red.
TEST_F(CellDrawing, OnlyTheActivePagesBytesRedraw) {
  d.takeDirtyRect();
  m.mWRITE_BYTE(0xB8000 + 4095, 0x40);  // attribute of cell 2047: row 25, column 47
  const auto dirty = d.takeDirtyRect();
  EXPECT_EQ(dirty.w, 0);  // row 25 lies below the 25-row picture: nothing drawn on it
  d.setPictureSize(640, 1700);
  d.VMEM_TO_SCREEN();
  EXPECT_EQ(d.pixel(47 * 8, 25 * 16), rgb(128, 0, 0));
  d.takeDirtyRect();
  // Offset 4096 is the first byte of page 1. It is not the active page, so nothing is marked
  // dirty.
  m.mWRITE_BYTE(0xB8000 + 4096, 0x41);  // next page: not drawn
  EXPECT_EQ(d.takeDirtyRect().w, 0);
  // Offset 2 is cell 1 of row 0, so the dirty area is exactly one 8 x 16 cell starting at x = 8.
  m.mWRITE_WORD(0xB8000 + 2, 'A', 0x1E);
  const auto r = d.takeDirtyRect();
  EXPECT_EQ(r.x, 8);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.w, 8);
  EXPECT_EQ(r.h, 16);
}

// Mode 0x13 keeps one byte per pixel and 320 bytes per row, so offset 10 * 320 + 5 is pixel (5,
// 10). Index 0x28 is red in the palette.
TEST_F(DisplayTest, GraphicsPixelsUseTheModesRowWidth) {
  d.set_VIDEO_MODE(0x13);
  m.mWRITE_BYTE(0xA0000 + 10 * 320 + 5, 0x28);
  EXPECT_EQ(d.pixel(5, 10), rgb(0xFF, 0, 0));
  // The window shrank below the mode's size: addresses still map with 320 per row.
  d.setPictureSize(100, 50);
  // A word write puts its low byte 0x0F at x = 7, which is white, and its high byte 0x01 at x = 8,
  // which is dark blue.
  m.mWRITE_WORD(0xA0000 + 20 * 320 + 7, 0x0F, 0x01);
  EXPECT_EQ(d.pixel(7, 20), rgb(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(d.pixel(8, 20), rgb(0, 0, 0xAA));
  EXPECT_EQ(d.imageWidth(), 320);

  // Here each row of mode 0x12 is 640 bytes, so offset 640 is pixel (0, 1). Offset 307200 = 640 *
  // 480 is the first byte past the picture.
  d.set_VIDEO_MODE(0x12);
  m.mWRITE_BYTE(0xA0000 + 640, 0x0F);
  EXPECT_EQ(d.pixel(0, 1), rgb(0xFF, 0xFF, 0xFF));
  m.mWRITE_BYTE(0xA0000 + 307200, 0x0F);  // past graphics memory: nothing
  EXPECT_EQ(d.imageHeight(), 480);
}

// The glyph goes into memory one byte per pixel. Ink pixels take the attribute's low nibble 0x0E,
// paper takes the high nibble 0x01, and the 8 glyph rows lie 320 bytes apart. The final check
// shows the memory write also reached the picture.
TEST_F(DisplayTest, GlyphIntoGraphicsMemory) {
  d.set_VIDEO_MODE(0x13);
  d.draw_char_to_video_memory(0x41, 0xA0000, 0x1E);
  const uint8_t first[8] = {1, 1, 0x0E, 0x0E, 1, 1, 1, 1};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(m.MEMORY[0xA0000 + k], first[k]) << k;
    EXPECT_EQ(m.MEMORY[0xA0000 + 7 * 320 + k], 1) << k;
  }
  EXPECT_EQ(d.pixel(2, 0), vgaPixel(0x0E));
}

// Direct MEMORY writes bypass the machine's hooks, so the picture changes only at VMEM_TO_SCREEN.
// Byte x holds x truncated to 8 bits: x = 40 is 0x28, red, and x = 319 is 63.
TEST_F(DisplayTest, FullRedrawInGraphicsModes) {
  d.set_VIDEO_MODE(0x13);
  for (int x = 0; x < 320; ++x) m.MEMORY[0xA0000 + 199 * 320 + x] = static_cast<uint8_t>(x);
  EXPECT_EQ(d.pixel(319, 199), d.windowBackground);  // written straight into memory: not drawn
  d.VMEM_TO_SCREEN();
  EXPECT_EQ(d.pixel(40, 199), rgb(0xFF, 0, 0));
  EXPECT_EQ(d.pixel(319, 199), vgaPixel(63));
  EXPECT_EQ(d.pixel(0, 0), vgaPixel(0));
}

// 0x11 ends as 0x07. The setters return the attribute colour they picked: (0, 0, 120) becomes (0,
// 0, 128), giving background 1 and attribute 0x17. Near-yellow becomes colour 14, giving 0x1E.
TEST_F(DisplayTest, DefaultAttribute) {
  d.set_DEFAULT_ATTRIB(0x11);
  EXPECT_EQ(d.get_DEFAULT_ATTRIB(), 0x07);
  d.set_DEFAULT_ATTRIB(0x1F);
  EXPECT_EQ(d.get_DEFAULT_ATTRIB(), 0x1F);
  d.set_DEFAULT_ATTRIB(0x07);
  EXPECT_EQ(d.set_DEFAULT_ATTRIB_backcolor(COLOR_WINDOW_TEXT), COLOR_WINDOW_BACKGROUND);
  EXPECT_EQ(d.get_DEFAULT_ATTRIB(), 0x07);
  EXPECT_EQ(d.set_DEFAULT_ATTRIB_backcolor(packRGB(0, 0, 120)), packRGB(0, 0, 128));
  EXPECT_EQ(d.get_DEFAULT_ATTRIB(), 0x17);
  EXPECT_EQ(d.set_DEFAULT_ATTRIB_forecolor(packRGB(250, 250, 5)), packRGB(255, 255, 0));
  EXPECT_EQ(d.get_DEFAULT_ATTRIB(), 0x1E);
}

// With 8 x 12 host cells, point (20, 30) lies in cell column 2 and row 2, so the box covers x
// 16..23 and y 24..35. The box XORs the RGB bits with 0xCFCFCF and leaves alpha unchanged. Moving
// within a cell keeps the box; moving to column 3 erases the old box and draws a new one.
TEST_F(DisplayTest, MousePointerBox) {
  d.useHostFont(8, 12);
  d.setSCREEN_W_H();
  d.VMEM_TO_SCREEN();
  const uint32_t bg = d.windowBackground;
  const uint32_t boxed = bg ^ 0x00CFCFCFu;
  d.show_mouse_pointer(20, 30);  // pointer not shown: nothing
  EXPECT_FALSE(d.bMOUSE_BOX_DRAWN);
  hooks.pointerShown = true;
  d.pictureMouse(20, 30, 0, 0);
  EXPECT_EQ(d.pixel(16, 24), boxed);
  EXPECT_EQ(d.pixel(23, 35), boxed);
  EXPECT_EQ(d.pixel(24, 24), bg);
  d.pictureMouse(21, 31, 0, 0);
  EXPECT_EQ(d.pixel(16, 24), boxed);
  d.pictureMouse(30, 30, 0, 0);
  EXPECT_EQ(d.pixel(16, 24), bg);
  EXPECT_EQ(d.pixel(24, 24), boxed);
  // Resetting the cursor type hides the pointer through the hook and erases the box that was
  // drawn.
  d.setDefaultCursorType();
  EXPECT_FALSE(hooks.pointerShown);
  EXPECT_FALSE(d.bMOUSE_BOX_DRAWN);
  EXPECT_EQ(d.pixel(24, 24), bg);
}

}  // namespace
}  // namespace zx::test
