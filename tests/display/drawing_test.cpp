// Drawing video memory: colour tables, fonts, cells, pixels, full redraw.
#include "display_fixture.h"

namespace zx::test {
namespace {

uint32_t rgb(int r, int g, int b) { return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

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

TEST(Palette, AttributeColours) {
  EXPECT_EQ(get_ATTRIB_color(0), COLOR_WINDOW_BACKGROUND);
  EXPECT_EQ(get_ATTRIB_color(7), COLOR_WINDOW_TEXT);
  EXPECT_EQ(get_ATTRIB_color(1), packRGB(0, 0, 128));
  EXPECT_EQ(get_ATTRIB_color(14), packRGB(255, 255, 0));
  EXPECT_EQ(get_ATTRIB_color(16), 0);
  EXPECT_EQ(attribPixel(0, 0xFF123456u, 0xFF654321u), 0xFF123456u);
  EXPECT_EQ(attribPixel(7, 0xFF123456u, 0xFF654321u), 0xFF654321u);
  EXPECT_EQ(attribPixel(12, 0, 0), rgb(255, 0, 0));
}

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
  uint32_t at(int row, int col, int x, int y) const { return d.pixel(col * 8 + x, row * 16 + y); }
};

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
  m.mWRITE_WORD(cell(2, 0), 0, 0x1E);  // character 0: background only
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(at(2, 0, x, y), rgb(0, 0, 128));
}

TEST_F(CellDrawing, OnlyTheActivePagesBytesRedraw) {
  d.takeDirtyRect();
  m.mWRITE_BYTE(0xB8000 + 4095, 0x40);  // attribute of cell 2047: row 25, column 47
  const auto dirty = d.takeDirtyRect();
  EXPECT_EQ(dirty.w, 0);  // row 25 lies below the 25-row picture: nothing drawn on it
  d.setPictureSize(640, 1700);
  d.VMEM_TO_SCREEN();
  EXPECT_EQ(d.pixel(47 * 8, 25 * 16), rgb(128, 0, 0));
  d.takeDirtyRect();
  m.mWRITE_BYTE(0xB8000 + 4096, 0x41);  // next page: not drawn
  EXPECT_EQ(d.takeDirtyRect().w, 0);
  m.mWRITE_WORD(0xB8000 + 2, 'A', 0x1E);
  const auto r = d.takeDirtyRect();
  EXPECT_EQ(r.x, 8);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.w, 8);
  EXPECT_EQ(r.h, 16);
}

TEST_F(DisplayTest, GraphicsPixelsUseTheModesRowWidth) {
  d.set_VIDEO_MODE(0x13);
  m.mWRITE_BYTE(0xA0000 + 10 * 320 + 5, 0x28);
  EXPECT_EQ(d.pixel(5, 10), rgb(0xFF, 0, 0));
  // The window shrank below the mode's size: addresses still map with 320 per row.
  d.setPictureSize(100, 50);
  m.mWRITE_WORD(0xA0000 + 20 * 320 + 7, 0x0F, 0x01);
  EXPECT_EQ(d.pixel(7, 20), rgb(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(d.pixel(8, 20), rgb(0, 0, 0xAA));
  EXPECT_EQ(d.imageWidth(), 320);

  d.set_VIDEO_MODE(0x12);
  m.mWRITE_BYTE(0xA0000 + 640, 0x0F);
  EXPECT_EQ(d.pixel(0, 1), rgb(0xFF, 0xFF, 0xFF));
  m.mWRITE_BYTE(0xA0000 + 307200, 0x0F);  // past graphics memory: nothing
  EXPECT_EQ(d.imageHeight(), 480);
}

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

TEST_F(DisplayTest, FullRedrawInGraphicsModes) {
  d.set_VIDEO_MODE(0x13);
  for (int x = 0; x < 320; ++x) m.MEMORY[0xA0000 + 199 * 320 + x] = static_cast<uint8_t>(x);
  EXPECT_EQ(d.pixel(319, 199), d.windowBackground);  // written straight into memory: not drawn
  d.VMEM_TO_SCREEN();
  EXPECT_EQ(d.pixel(40, 199), rgb(0xFF, 0, 0));
  EXPECT_EQ(d.pixel(319, 199), vgaPixel(63));
  EXPECT_EQ(d.pixel(0, 0), vgaPixel(0));
}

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
  d.setDefaultCursorType();
  EXPECT_FALSE(hooks.pointerShown);
  EXPECT_FALSE(d.bMOUSE_BOX_DRAWN);
  EXPECT_EQ(d.pixel(24, 24), bg);
}

}  // namespace
}  // namespace zx::test
