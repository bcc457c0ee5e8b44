/*
 * Keeps a 32-bit pixel picture (fb_) and a grid of character cells drawn from emulated video
 * memory, and reports one growing dirty rectangle to a DisplayView. It also handles video modes,
 * the cursor, scrolling, teletype output, the keyboard buffer and input waits. Text modes draw the
 * page at lVIDEO_PAGE_BASE cell by cell, and graphics modes map one memory byte from GRAPHICS_BASE
 * to each pixel. Cursor positions, the active page and grid sizes are kept in emulated memory at
 * 450h, 462h, 44Ah and 484h and read back from there. Input calls start a wait and return pending;
 * a key or Enter satisfies it through hooks_->inputWaitSatisfied.
 */
#include "display/display.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/lang.h"
#include "foundation/messages.h"

namespace zx {

namespace {
// Used whenever setView or setHooks receive null, so view_ and hooks_ can always be called without
// a check.
DisplayView g_neutralView;
DisplayHooks g_neutralHooks;

// Modes 0..3 are text, 12h and 13h graphics; set_VIDEO_MODE refuses every other number.
bool supportedMode(uint8_t mode) { return mode <= 3 || mode == 0x12 || mode == 0x13; }

// Hex without leading zeros: 0Ah gives "A" and 13h gives "13".
std::string hexNoZeros(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}
}  // namespace

// ---- forwarding of the memory writers' screen calls -------------------------------------------

void DisplayMachineHooks::cancelInputWait(Machine&) { display_.cancelInputWait(); }
void DisplayMachineHooks::show_if_not_visible(Machine&) { display_.show_if_not_visible(); }
void DisplayMachineHooks::updateScreen_at_loc(Machine&, int32_t a) { display_.updateScreen_at_loc(a); }
void DisplayMachineHooks::updatePIXEL_at_loc(Machine&, int32_t a, bool two) {
  display_.updatePIXEL_at_loc(a, two);
}

// ---- set-up ------------------------------------------------------------------------------------

Display::Display(Machine& m) : m_(m), view_(&g_neutralView), hooks_(&g_neutralHooks) {
  // Starts with the picture's default size and an empty grid, so drawing works before any mode is
  // set.
  allocateImage(picW_, picH_, false);
  cells_.assign(static_cast<size_t>(iSCREEN_COLS) * iSCREEN_ROWS, 0);
  caption = sSCREEN_CAPTION;
}

void Display::setView(DisplayView* v) { view_ = v ? v : &g_neutralView; }
void Display::setHooks(DisplayHooks* h) { hooks_ = h ? h : &g_neutralHooks; }

void Display::Form_Load() {
  uDEFAULT_ATTRIB_ = 0x07;
  bCURSOR_DRAWN = false;
  iINPUT_MODE = 3;
  setSCREEN_W_H();
  setDefaultCursorType();
  show_uKB_BUFFER();
}

// ---- picture image -----------------------------------------------------------------------------

void Display::allocateImage(int w, int h, bool keep) {
  // The picture is at least 1 x 1; a kept picture of the same size returns early without marking
  // anything dirty.
  w = std::max(1, w);
  h = std::max(1, h);
  if (keep && w == fbW_ && h == fbH_) return;
  std::vector<uint32_t> img(static_cast<size_t>(w) * h, windowBackground);
  // Only the top-left area common to the old and new sizes is copied; any new area keeps
  // windowBackground.
  if (keep) {
    const int cw = std::min(w, fbW_), ch = std::min(h, fbH_);
    for (int y = 0; y < ch; ++y)
      std::memcpy(&img[static_cast<size_t>(y) * w], &fb_[static_cast<size_t>(y) * fbW_], cw * sizeof(uint32_t));
  }
  fb_.swap(img);
  fbW_ = w;
  fbH_ = h;
  markDirty(0, 0, fbW_, fbH_);
}

// Clips the rectangle to the picture and adds it to the dirty union; for example {0,0,8,16} plus
// (16,0,8,16) becomes {0,0,24,16}.
void Display::markDirty(int x, int y, int w, int h) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(fbW_, x + w), y1 = std::min(fbH_, y + h);
  if (x1 <= x0 || y1 <= y0) return;
  const bool wasClean = dirty_.w == 0;
  if (wasClean) {
    dirty_ = {x0, y0, x1 - x0, y1 - y0};
  } else {
    const int dx1 = std::max(dirty_.x + dirty_.w, x1), dy1 = std::max(dirty_.y + dirty_.h, y1);
    dirty_.x = std::min(dirty_.x, x0);
    dirty_.y = std::min(dirty_.y, y0);
    dirty_.w = dx1 - dirty_.x;
    dirty_.h = dy1 - dirty_.y;
  }
  // The view is told only when the picture goes from clean to dirty, so it gets one notice per
  // batch until takeDirtyRect empties the rectangle.
  if (wasClean) view_->pictureChanged();
}

Display::Rect Display::takeDirtyRect() {
  Rect r = dirty_;
  // A width of 0 marks the picture clean, so the next markDirty notifies the view again.
  dirty_ = Rect{};
  return r;
}

uint32_t Display::pixel(int x, int y) const {
  // Positions outside the picture read as 0.
  if (x < 0 || y < 0 || x >= fbW_ || y >= fbH_) return 0;
  return fb_[static_cast<size_t>(y) * fbW_ + x];
}

void Display::fillRect(int x, int y, int w, int h, uint32_t c) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(fbW_, x + w), y1 = std::min(fbH_, y + h);
  if (x1 <= x0 || y1 <= y0) return;
  for (int yy = y0; yy < y1; ++yy) std::fill_n(&fb_[static_cast<size_t>(yy) * fbW_ + x0], x1 - x0, c);
  markDirty(x0, y0, x1 - x0, y1 - y0);
}

void Display::xorRect(int x, int y, int w, int h, uint32_t c) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(fbW_, x + w), y1 = std::min(fbH_, y + h);
  if (x1 <= x0 || y1 <= y0) return;
  for (int yy = y0; yy < y1; ++yy)
    for (int xx = x0; xx < x1; ++xx) fb_[static_cast<size_t>(yy) * fbW_ + xx] ^= (c & 0x00FFFFFFu);
  markDirty(x0, y0, x1 - x0, y1 - y0);
}

void Display::clearPicture() {
  std::fill(fb_.begin(), fb_.end(), windowBackground);
  // The cell grid is cleared with the picture, and the flag below records that the cursor image
  // went with it.
  std::fill(cells_.begin(), cells_.end(), 0);
  markDirty(0, 0, fbW_, fbH_);
  bCURSOR_DRAWN = false;
  // The pointer box stays where it was: draw it again so that its flag keeps matching the picture.
  if (bMOUSE_BOX_DRAWN) {
    // In a graphics mode the box is only forgotten, as show_mouse_pointer refuses to draw there.
    if (m_.bGRAPHICS_MODE) bMOUSE_BOX_DRAWN = false;
    else mouseBox(fMOUSE_BOX_LEFT, fMOUSE_BOX_TOP);
  }
}

void Display::setWindowColours(uint32_t background, uint32_t text) {
  // Alpha is forced to opaque whatever the caller passes.
  windowBackground = background | 0xFF000000u;
  windowText = text | 0xFF000000u;
}

void Display::useBitmapFont(BitmapFont f) {
  hostFont_ = false;
  font_ = f;
}

void Display::useHostFont(int cellW, int cellH) {
  hostFont_ = true;
  hostCellW_ = std::max(1, cellW);
  hostCellH_ = std::max(1, cellH);
}

// ---- modes and grid ----------------------------------------------------------------------------

void Display::set_VIDEO_MODE(uint8_t mode) {
  // Whatever the mode: the graphics flag drops and the cursor of page 0 goes home. A refused mode
  // leaves it so, with a blank picture and a text grid, and keeps its mode number.
  m_.bGRAPHICS_MODE = false;
  // setCursorPos writes the emulated cursor bytes, so page 0's cursor is at 0,0 even for a refused
  // mode.
  setCursorPos(0, 0, 0);
  if (!supportedMode(mode)) {
    setSCREEN_W_H();
    clearPicture();
    show_if_not_visible();
    mbox("set_VIDEO_MODE: " + cMT("unsupported video mode:") + "  " + hexNoZeros(mode) + "h",
         MessageOwner::of(ownerWindow_));
    return;
  }
  if (mode <= 3) {
    uVIDEO_MODE = mode;
    // 40-column modes are 360 pixels wide and 80-column modes 720; resize_screen_to then sizes the
    // picture from the cell size and the grid.
    iSCREEN_WIDTH_PIXELS = mode <= 1 ? 360 : 720;
    iSCREEN_HEIGHT_PIXELS = 400;
    setSCREEN_W_H();
    clearPicture();
    resize_screen_to(mode <= 1 ? 40 : 80, 25);
    bSHOW_BLINKING_CURSOR = true;
    changeFontEnabled = true;
  } else {
    const bool vga12 = mode == 0x12;
    m_.bGRAPHICS_MODE = true;
    uVIDEO_MODE = mode;
    // One byte per pixel: 640 x 480 = 307200 and 320 x 200 = 64000.
    m_.lGRAPHICS_MEMORY_SIZE = vga12 ? 307200 : 64000;
    iSCREEN_WIDTH_PIXELS = vga12 ? 640 : 320;
    iSCREEN_HEIGHT_PIXELS = vga12 ? 480 : 200;
    setSCREEN_W_H();
    clearPicture();
    resize_screen_to_pixels(iSCREEN_WIDTH_PIXELS, iSCREEN_HEIGHT_PIXELS);
    bSHOW_BLINKING_CURSOR = false;
    changeFontEnabled = false;
  }
  // The view is told whether font changes are allowed: on in text modes, off in graphics modes.
  view_->changeFontEnabled(changeFontEnabled);
  show_if_not_visible();
}

// Bytes per graphics row, which is also the pixel width of the picture in a graphics mode.
int Display::graphicsRowWidth() const { return uVIDEO_MODE == 0x12 ? 640 : 320; }

void Display::setSCREEN_W_H() {
  if (m_.bGRAPHICS_MODE) {
    // 8 x 8 cells give 80 x 60 for 640 x 480 and 40 x 25 for 320 x 200.
    iCELL_WIDTH = iCELL_HEIGHT = 8;
    const bool vga12 = uVIDEO_MODE == 0x12;
    iSCREEN_COLS = vga12 ? 80 : 40;
    iSCREEN_ROWS = vga12 ? 60 : 25;
    allocateImage(graphicsRowWidth(), vga12 ? 480 : 200, true);
    caption = sSCREEN_CAPTION + " (" + std::to_string(iSCREEN_COLS) + "x" + std::to_string(iSCREEN_ROWS) +
              " chars)(" + std::to_string(iSCREEN_WIDTH_PIXELS) + "x" +
              std::to_string(iSCREEN_HEIGHT_PIXELS) + " pixels)";
  } else {
    iCELL_WIDTH = hostFont_ ? hostCellW_ : 8;
    // A host font takes the cell size from setHostFont's values; the bitmap font is 8 wide with
    // its own height.
    iCELL_HEIGHT = hostFont_ ? hostCellH_ : fontHeight(font_);
    const int oldCols = iSCREEN_COLS, oldRows = iSCREEN_ROWS;
    // The cursor keeps column and row in bytes: the grid stops at 255 x 255 cells.
    iSCREEN_COLS = std::clamp(picW_ / iCELL_WIDTH, 1, 255);
    iSCREEN_ROWS = std::clamp(picH_ / iCELL_HEIGHT, 1, 255);
    allocateImage(picW_, picH_, true);
    // The grid is rebuilt only when its size changes; the old cells keep their row and column in
    // the new grid, and any new cells are 0.
    if (oldCols != iSCREEN_COLS || oldRows != iSCREEN_ROWS ||
        cells_.size() != static_cast<size_t>(iSCREEN_COLS) * iSCREEN_ROWS) {
      std::vector<uint16_t> cells(static_cast<size_t>(iSCREEN_COLS) * iSCREEN_ROWS, 0);
      for (int r = 0; r < std::min(oldRows, iSCREEN_ROWS); ++r)
        for (int c = 0; c < std::min(oldCols, iSCREEN_COLS); ++c) {
          const size_t from = static_cast<size_t>(r) * oldCols + c;
          // Guards against an old grid shorter than oldCols x oldRows.
          if (from < cells_.size()) cells[static_cast<size_t>(r) * iSCREEN_COLS + c] = cells_[from];
        }
      cells_.swap(cells);
    }
    caption = sSCREEN_CAPTION + " (" + std::to_string(iSCREEN_COLS) + "x" + std::to_string(iSCREEN_ROWS) +
              " chars)";
  }
  view_->captionChanged(caption);
  // Unless bNO_SYS_INFO is set, the column count goes to the word at 44Ah and the last row number
  // to 484h, for example 24 for 25 rows.
  if (!bNO_SYS_INFO) {
    m_.mWRITE_WORD_VALUE(0x44A, static_cast<int16_t>(iSCREEN_COLS));
    m_.mWRITE_BYTE(0x484, static_cast<uint8_t>(iSCREEN_ROWS - 1));
  }
}

void Display::setPictureSize(int w, int h) {
  // A minimised window has no picture: keep the last size.
  if (w > 0) picW_ = w;
  if (h > 0) picH_ = h;
  setSCREEN_W_H();
}

void Display::resize_screen_to(int cols, int rows) {
  // For example, 80 x 25 cells of 8 x 16 pixels give a 640 x 400 picture.
  const int w = iCELL_WIDTH * cols, h = iCELL_HEIGHT * rows;
  setPictureSize(w, h);
  view_->resizePicture(w, h);
}

void Display::resize_screen_to_pixels(int w, int h) {
  setPictureSize(w, h);
  view_->resizePicture(w, h);
}

// ---- pages and clearing ------------------------------------------------------------------------

void Display::set_current_video_page_number(uint8_t page, bool update) {
  if (page > 7) return;  // only eight pages exist: never point the page base outside them
  // Pages lie TEXT_PAGE_SIZE bytes apart from TEXT_PAGES_BASE; the page number goes to 462h and
  // its byte offset to the word at 44Eh.
  m_.lVIDEO_PAGE_BASE = TEXT_PAGES_BASE + page * TEXT_PAGE_SIZE;
  if (update) VMEM_TO_SCREEN();
  m_.mWRITE_BYTE(0x462, page);
  m_.mWRITE_WORD_VALUE(0x44E, static_cast<int16_t>(page * TEXT_PAGE_SIZE));
}

uint8_t Display::get_current_video_page_number() const {
  // Rounds the base's distance from TEXT_PAGES_BASE to whole pages; a result outside 0..255 gives
  // 0, and a result of 8..255 is returned as it is.
  const double p = std::nearbyint((m_.lVIDEO_PAGE_BASE - TEXT_PAGES_BASE) / double(TEXT_PAGE_SIZE));
  if (p < 0 || p > 255) return 0;
  return static_cast<uint8_t>(p);
}

void Display::clear_SCREEN() {
  // The blink timer stops and the cursor image is forgotten, as the redraw below replaces the
  // whole picture.
  setTimer(false);
  bCURSOR_DRAWN = false;
  // A pending line input ends here with what was typed; the step runs again once the clear is done.
  const bool lineEnded = wait_ == WaitKind::Line && !lineDone_;
  if (lineEnded) {
    lineDone_ = true;
    iINPUT_MODE = 3;
  }
  uint8_t* mem = m_.MEMORY.get();
  // All eight pages are cleared two bytes at a time: character 0 and the default attribute.
  for (int32_t a = TEXT_PAGES_BASE; a < TEXT_PAGES_BASE + 8 * TEXT_PAGE_SIZE; a += 2) {
    mem[a] = 0;
    mem[a + 1] = uDEFAULT_ATTRIB_;
  }
  // The hooks hear of the cleared pages before the grid is rebuilt and the redraw runs.
  hooks_->textPagesCleared();
  setSCREEN_W_H();
  VMEM_TO_SCREEN();
  // The waiting step is released only after the redraw, so it sees the cleared screen.
  if (lineEnded) hooks_->inputWaitSatisfied();
}

void Display::clearScreen() {
  // When the view's command box does not take the text, the command runs here.
  if (!view_->runCommandBox("CLS")) runCommandPrompt("CLS");
}

void Display::runCommandPrompt(const std::string& text) {
  // The first word is taken and uppercased: "  cls /x" gives "CLS". Only CLS acts, and it also
  // homes the cursor of all eight pages; every other word is ignored.
  const size_t b = text.find_first_not_of(' ');
  std::string word = b == std::string::npos ? "" : text.substr(b, text.find(' ', b) - b);
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (word == "CLS") {
    clear_SCREEN();
    for (uint8_t p = 0; p < 8; ++p) setCursorPos(0, 0, p);
  }
}

void Display::INT_10h_0Fh() {
  // The mode goes to AL and the active page, read back from 462h, to BH.
  m_.AL = uVIDEO_MODE;
  m_.BH = m_.mREAD_BYTE(0x462);
}

void Display::setDefaultCursorType() {
  hooks_->mousePointerOff();
  hide_mouse_pointer();
  uCURSOR_START_LINE = 6;
  uCURSOR_BOTTOM_LINE = 7;
  bSHOW_BLINKING_CURSOR = true;
}

void Display::DoShowMe() { view_->DoShowMe(); }

void Display::show_if_not_visible() {
  // Output brings the screen up only when bSHOW_SCREEN_ON_OUTPUT is set.
  if (bSHOW_SCREEN_ON_OUTPUT) view_->DoShowMe();
}

// ---- drawing -----------------------------------------------------------------------------------

void Display::drawTextCell(int row, int col, uint8_t ch, uint8_t attr) {
  const int x = col * iCELL_WIDTH, y = row * iCELL_HEIGHT;
  // The background comes from the attribute's high nibble and the ink from its low nibble; with a
  // host font only the background is painted here.
  fillRect(x, y, iCELL_WIDTH, iCELL_HEIGHT, attribColour(attr >> 4));
  if (ch != 0 && !hostFont_) {
    const uint32_t ink = attribColour(attr & 15);
    const int h = std::min(fontHeight(font_), iCELL_HEIGHT);
    // Glyph rows are clipped to the cell height and to 8 pixels wide, with bit 7 as the leftmost
    // pixel.
    const uint8_t* rows = glyphRows(font_, ch);
    for (int r = 0; r < h; ++r) {
      const int yy = y + r;
      if (yy < 0 || yy >= fbH_) continue;
      for (int k = 0; k < 8 && k < iCELL_WIDTH; ++k)
        if ((rows[r] >> (7 - k)) & 1) {
          const int xx = x + k;
          if (xx >= 0 && xx < fbW_) fb_[static_cast<size_t>(yy) * fbW_ + xx] = ink;
        }
    }
  }
  // cells_ keeps the character in the low byte and the attribute in the high byte: 'A' (41h) with
  // 1Eh gives 1E41h.
  if (row >= 0 && col >= 0 && row < iSCREEN_ROWS && col < iSCREEN_COLS)
    cells_[static_cast<size_t>(row) * iSCREEN_COLS + col] = static_cast<uint16_t>(ch | (attr << 8));
  // The cell replaced the cursor image drawn on it; the pointer box stays on top.
  if (bCURSOR_DRAWN && row == uCURSOR_DRAWN_ROW && col == uCURSOR_DRAWN_COL) bCURSOR_DRAWN = false;
  // The box is XORed again when it sits on this cell, so it stays visible above the new cell.
  if (bMOUSE_BOX_DRAWN && std::lround(fMOUSE_BOX_LEFT) == x && std::lround(fMOUSE_BOX_TOP) == y)
    mouseBox(fMOUSE_BOX_LEFT, fMOUSE_BOX_TOP);
}

void Display::updateScreen_at_loc(int32_t a) {
  if (m_.bGRAPHICS_MODE) {
    updatePIXEL_at_loc(a, false);
    return;
  }
  const int32_t base = m_.lVIDEO_PAGE_BASE;
  // Only addresses on the active page redraw. An odd offset is an attribute byte, so its cell
  // starts one byte earlier: base + 163 gives cell 81, which is row 1, column 1 with 80 columns.
  if (a < base || a >= base + TEXT_PAGE_SIZE || a + 1 > LAST_BYTE_ADDRESS) return;
  const int32_t c = ((a - base) & 1) ? a - 1 : a;
  if (c < 0) return;
  const int32_t k = (c - base) / 2;
  drawTextCell(k / iSCREEN_COLS, k % iSCREEN_COLS, m_.MEMORY[c], m_.MEMORY[c + 1]);
}

void Display::setGraphicsPixel(int32_t a) {
  const int32_t off = a - GRAPHICS_BASE;
  // Offsets outside the mode's graphics memory are ignored; with 640 bytes per row, offset 1300 is
  // x 20, y 2.
  if (off < 0 || off >= m_.lGRAPHICS_MEMORY_SIZE || a > LAST_BYTE_ADDRESS) return;
  const int w = graphicsRowWidth();
  const int x = off % w, y = off / w;
  if (x >= fbW_ || y >= fbH_) return;
  fb_[static_cast<size_t>(y) * fbW_ + x] = vgaPixel(m_.MEMORY[a]);
  markDirty(x, y, 1, 1);
}

void Display::updatePIXEL_at_loc(int32_t a, bool twoBytes) {
  // Text modes ignore graphics writes.
  if (!m_.bGRAPHICS_MODE) return;
  setGraphicsPixel(a);
  if (twoBytes) setGraphicsPixel(a + 1);
}

void Display::VMEM_TO_SCREEN() {
  // A full redraw: the picture and the grid are cleared, then every pixel or cell is drawn again
  // from memory.
  clearPicture();
  if (m_.bGRAPHICS_MODE) {
    const int w = graphicsRowWidth();
    // Only as many bytes as the picture holds pixels are drawn.
    const int32_t size = std::min<int32_t>(m_.lGRAPHICS_MEMORY_SIZE, int32_t(fbW_) * fbH_);
    const uint8_t* mem = m_.MEMORY.get() + GRAPHICS_BASE;
    for (int32_t off = 0; off < size; ++off) {
      const int x = off % w, y = off / w;
      if (x < fbW_ && y < fbH_) fb_[static_cast<size_t>(y) * fbW_ + x] = vgaPixel(mem[off]);
    }
  } else {
    const int32_t base = m_.lVIDEO_PAGE_BASE;
    for (int r = 0; r < iSCREEN_ROWS; ++r)
      for (int c = 0; c < iSCREEN_COLS; ++c) {
        const int32_t a = base + (r * iSCREEN_COLS + c) * 2;
        if (a < 0 || a + 1 > LAST_BYTE_ADDRESS) continue;  // a page base from a saved state
        drawTextCell(r, c, m_.MEMORY[a], m_.MEMORY[a + 1]);
      }
  }
  // The whole picture is marked, including cells that the loop skipped.
  markDirty(0, 0, fbW_, fbH_);
}

// Writes an 8 x 8 glyph as 64 bytes of graphics memory, one row of the glyph per graphics row,
// each byte ink or paper, and redraws each pixel as it goes.
void Display::draw_char_to_video_memory(uint8_t ch, int32_t address, uint8_t attrib) {
  const uint8_t ink = attrib & 15, paper = attrib >> 4;
  const int w = graphicsRowWidth();
  const uint8_t* rows = glyphRows(BitmapFont::Font8x8, ch);
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) {
      const int32_t a = address + r * w + k;
      m_.mWRITE_BYTE(a, ((rows[r] >> (7 - k)) & 1) ? ink : paper);
      updatePIXEL_at_loc(a, false);
    }
}

// ---- cursor ------------------------------------------------------------------------------------

void Display::setCursorPos(uint8_t col, uint8_t row, uint8_t page) {
  if (page > 7) return;
  // The column goes to 450h + 2 * page and the row to the byte after it, where the two getters
  // read them.
  m_.mWRITE_WORD(0x450 + 2 * page, col, row);
}

uint8_t Display::getCursorPos_COL(uint8_t page) const { return m_.mREAD_BYTE(0x450 + 2 * page); }
uint8_t Display::getCursorPos_ROW(uint8_t page) const { return m_.mREAD_BYTE(0x451 + 2 * page); }

int32_t Display::cellAddress(uint8_t page, int row, int col) const {
  // For example, page 0, row 2, column 3 with 80 columns is TEXT_PAGES_BASE + 326.
  return TEXT_PAGES_BASE + page * TEXT_PAGE_SIZE + (row * iSCREEN_COLS + col) * 2;
}

uint8_t Display::get_ASCII_CODE_at_CurrentPos(uint8_t page) const {
  return m_.mREAD_BYTE(cellAddress(page, getCursorPos_ROW(page), getCursorPos_COL(page)));
}

uint8_t Display::get_ATTRIB_at_CurrentPos(uint8_t page) const {
  // A graphics mode has no attribute bytes in memory, so the default attribute is used.
  if (m_.bGRAPHICS_MODE) return uDEFAULT_ATTRIB_;
  return m_.mREAD_BYTE(cellAddress(page, getCursorPos_ROW(page), getCursorPos_COL(page)) + 1);
}

void Display::advance_current_position(uint8_t page) {
  int col = getCursorPos_COL(page), row = getCursorPos_ROW(page);
  // Column 255 wraps to 0. Only a column past iSCREEN_COLS starts a new row, so the column can be
  // left equal to iSCREEN_COLS, and the next teletype write (col >= cols) then moves to the next
  // row.
  col = col == 255 ? 0 : col + 1;
  if (col > iSCREEN_COLS) {
    col = 0;
    row = (row + 1) & 0xFF;
  }
  setCursorPos(static_cast<uint8_t>(col), static_cast<uint8_t>(row), page);
}

void Display::setCursorSize(uint8_t start, uint8_t bottom) {
  uCURSOR_START_LINE = start;
  uCURSOR_BOTTOM_LINE = bottom;
}

void Display::setChar_and_Attribute_at_CurrentPos(uint8_t ch, uint8_t attrib, bool teletype, uint8_t page,
                                                  bool scroll, bool msdosStyle) {
  if (page > 7) return;
  int col = getCursorPos_COL(page), row = getCursorPos_ROW(page);
  const int cols = iSCREEN_COLS, rows = iSCREEN_ROWS;
  auto store = [&] { setCursorPos(static_cast<uint8_t>(col), static_cast<uint8_t>(row), page); };

  // MS-DOS style keeps the last row free: on 25 rows, a write reaching row 24 scrolls the page and
  // continues at column 0 of row 23.
  if (teletype && scroll) {
    if (col >= cols || row >= rows) {
      col = 0;
      row = (row + 1) & 0xFF;
      store();
    }
    if (msdosStyle) {
      if (row >= rows - 1) {
        scrollPageUp(page, 1, attrib);
        col = 0;
        row = std::max(0, rows - 2);
        store();
      }
    } else if (row >= rows) {
      scrollPageUp(page, 1, attrib);
      col = 0;
      row = rows - 1;
      store();
    }
  } else if (teletype) {
    // Echo without scrolling: a character at the end of a row still goes to the next row before
    // it is written, and below the last row the page scrolls, so nothing runs past the grid.
    if (col >= cols) {
      col = 0;
      row = (row + 1) & 0xFF;
      store();
    }
    if (row >= rows) {
      scrollPageUp(page, 1, attrib);
      col = 0;
      row = rows - 1;
      store();
    }
  }

  // LF moves down one row and keeps the column, CR returns to column 0, BS steps back one column
  // without erasing, and BEL writes nothing.
  switch (ch) {
    case 0x0A:
      row = (row + 1) & 0xFF;
      store();
      break;
    case 0x0D:
      col = 0;
      store();
      break;
    case 0x08:
      if (col > 0) --col;
      store();
      break;
    case 0x07:
      break;
    case 0x09: {
      // Spaces up to the next multiple of 8: column 5 gets 3. Without teletype the cursor does not
      // move, so each space lands in the same cell.
      const int n = 8 - (col % 8);
      for (int i = 0; i < n; ++i) {
        if (m_.bGRAPHICS_MODE) {
          if (row < rows && col < cols)
            draw_char_to_video_memory(' ', GRAPHICS_BASE + row * cols * 64 + col * 8, attrib);
        } else {
          m_.mWRITE_WORD(cellAddress(page, row, col), 0x20, attrib);
        }
        if (!teletype) continue;
        advance_current_position(page);
        col = getCursorPos_COL(page);
        row = getCursorPos_ROW(page);
        if (col >= cols) break;  // a tab ends at the end of its row
      }
      break;
    }
    default:
      if (m_.bGRAPHICS_MODE) {
        if (row < rows && col < cols)
          draw_char_to_video_memory(ch, GRAPHICS_BASE + row * cols * iCELL_HEIGHT * iCELL_WIDTH + col * iCELL_WIDTH,
                                    attrib);
      } else {
        m_.mWRITE_WORD(cellAddress(page, row, col), ch, attrib);
      }
      // A write over the cell where the blinking cursor is drawn replaces its image, so the flag
      // is cleared.
      if (timerInput_ && col == uCURSOR_DRAWN_COL && row == uCURSOR_DRAWN_ROW) bCURSOR_DRAWN = false;
      if (teletype) advance_current_position(page);
      break;
  }
  // A waiting input's blink timer counts its interval again from this write.
  if (timerInput_) view_->inputTimerChanged(true);
}

void Display::add_to_SCREEN(const std::string& s, bool scroll) {
  // Each character takes the attribute already stored at the cursor's cell and is written as
  // MS-DOS-style teletype output; bSTOP_EVERYTHING ends the output early.
  const uint8_t p = get_current_video_page_number();
  for (char c : s) {
    if (m_.bSTOP_EVERYTHING) return;
    setChar_and_Attribute_at_CurrentPos(static_cast<uint8_t>(c), get_ATTRIB_at_CurrentPos(p), true, p, scroll,
                                        true);
  }
  show_if_not_visible();
}

void Display::add_to_SCREEN_with_attrib(const std::string& s, uint8_t page, bool advancePosition,
                                        bool containsAttributes, uint8_t defaultAttribute, bool scroll,
                                        bool msdosStyle) {
  // The cursor is put back here at the end unless advancePosition is set.
  const uint8_t savedCol = getCursorPos_COL(page), savedRow = getCursorPos_ROW(page);
  for (size_t i = 0; i < s.size();) {
    if (m_.bSTOP_EVERYTHING) return;
    const uint8_t ch = static_cast<uint8_t>(s[i]);
    uint8_t attr = defaultAttribute;
    if (containsAttributes) {
      // With attributes the string holds character and attribute pairs; a lone last character gets
      // attribute 0.
      attr = i + 1 < s.size() ? static_cast<uint8_t>(s[i + 1]) : 0;
      i += 2;
    } else {
      i += 1;
    }
    setChar_and_Attribute_at_CurrentPos(ch, attr, true, page, scroll, msdosStyle);
  }
  if (!advancePosition) setCursorPos(savedCol, savedRow, page);
  show_if_not_visible();
}

// ---- scrolling ---------------------------------------------------------------------------------

void Display::scroll_screen_UP(int times, uint8_t attribute) {
  // Scrolls whichever page is active.
  scrollPageUp(get_current_video_page_number(), times, attribute);
}

void Display::scrollGraphicsUp(uint8_t paper) {
  const int w = graphicsRowWidth();
  // One text row in graphics is 8 pixel rows. The memory moves up by that many bytes and the freed
  // bottom band is filled with the paper colour; a memory no larger than one text row, or one
  // running past memory, is left unchanged.
  const int32_t size = m_.lGRAPHICS_MEMORY_SIZE, line = 8 * w;
  if (size <= line || GRAPHICS_BASE + size > MEMORY_SIZE) return;
  uint8_t* g = m_.MEMORY.get() + GRAPHICS_BASE;
  std::memmove(g, g + line, size - line);
  std::memset(g + size - line, paper, line);
}

// The page's rows move up straight in memory (not recorded for step back: the step is marked
// instead); in a graphics mode the picture's text rows are graphics memory, so that moves.
void Display::scrollPageUp(uint8_t page, int times, uint8_t attribute) {
  if (times <= 0 || page > 7) return;
  const int C = iSCREEN_COLS, R = iSCREEN_ROWS;
  // More scrolls than rows are cut to the row count, since any more would only clear again.
  times = std::min(times, R);
  const int32_t base = TEXT_PAGES_BASE + page * TEXT_PAGE_SIZE;
  // The graphics path is taken only for the active page; other pages scroll their text bytes, and
  // only the active page is redrawn.
  const bool active = base == m_.lVIDEO_PAGE_BASE;
  int32_t first = base, last = base;
  if (m_.bGRAPHICS_MODE && active) {
    for (int t = 0; t < times; ++t) scrollGraphicsUp(attribute >> 4);
    first = GRAPHICS_BASE;
    last = GRAPHICS_BASE + m_.lGRAPHICS_MEMORY_SIZE - 1;
  } else {
    const int32_t rowBytes = C * 2;
    // The page end is capped at MEMORY_SIZE so the move cannot run past memory.
    const int32_t end = std::min<int32_t>(base + R * rowBytes, MEMORY_SIZE);
    uint8_t* mem = m_.MEMORY.get();
    for (int t = 0; t < times; ++t) {
      if (end - base > rowBytes) std::memmove(mem + base, mem + base + rowBytes, end - base - rowBytes);
      // The bottom row is blanked with character 0 and the given attribute.
      for (int32_t a = std::max(base, end - rowBytes); a + 1 < end; a += 2) {
        mem[a] = 0;
        mem[a + 1] = attribute;
      }
    }
    last = end - 1;
  }
  // The hooks receive the first and last changed address.
  hooks_->screenScrolled(first, last);
  if (active) VMEM_TO_SCREEN();
}

void Display::scroll_WINDOW_UP(uint8_t rowUL, uint8_t colUL, uint8_t rowLR, uint8_t colLR, uint16_t fillCell,
                               uint8_t times) {
  scrollWindow(rowUL, colUL, rowLR, colLR, fillCell, times, true);
}

void Display::scroll_WINDOW_DOWN(uint8_t rowUL, uint8_t colUL, uint8_t rowLR, uint8_t colLR, uint16_t fillCell,
                                 uint8_t times) {
  scrollWindow(rowUL, colUL, rowLR, colLR, fillCell, times, false);
}

void Display::scrollWindow(uint8_t rowUL, uint8_t colUL, uint8_t rowLR, uint8_t colLR, uint16_t fillCell,
                           uint8_t times, bool up) {
  // Corners are clipped to the grid, so a window never reaches outside the page; a window that
  // lies wholly outside the grid changes nothing. A lower row above the upper row copies nothing
  // and only fills the lower row (up) or the upper row (down).
  int top = rowUL, bottom = std::min<int>(rowLR, iSCREEN_ROWS - 1);
  if (rowLR < rowUL) top = bottom = up ? rowLR : rowUL;
  if (top >= iSCREEN_ROWS || colUL >= iSCREEN_COLS) return;
  const int left = colUL, right = std::min<int>(colLR, iSCREEN_COLS - 1);
  // A count of 0 means the window's full height: rows 5 to 9 give 5. The count is then limited to
  // the clipped height.
  int n = times ? times : std::abs(rowLR - rowUL) + 1;
  n = std::min(n, std::max(1, bottom - top + 1));
  uint8_t* mem = m_.MEMORY.get();
  const uint8_t page = get_current_video_page_number();
  if (page > 7) return;  // the page base names no text page
  auto cell = [&](int r, int c) { return mem + cellAddress(page, r, c); };
  // Each pass moves the rows by one and blanks the freed row with fillCell: character in the low
  // byte, attribute in the high byte.
  for (int t = 0; t < n; ++t) {
    if (up) {
      for (int r = top + 1; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) std::memcpy(cell(r - 1, c), cell(r, c), 2);
    } else {
      for (int r = bottom - 1; r >= top; --r)
        for (int c = left; c <= right; ++c) std::memcpy(cell(r + 1, c), cell(r, c), 2);
    }
    const int blank = up ? bottom : top;
    for (int c = left; c <= right; ++c) {
      cell(blank, c)[0] = static_cast<uint8_t>(fillCell);
      cell(blank, c)[1] = static_cast<uint8_t>(fillCell >> 8);
    }
  }
  // The whole active page is reported as changed and redrawn, not just the window.
  hooks_->screenScrolled(cellAddress(page, 0, 0), cellAddress(page, iSCREEN_ROWS, 0) - 1);
  VMEM_TO_SCREEN();
}

// ---- default attribute -------------------------------------------------------------------------

void Display::fix_DEFAULT_ATTRIB() {
  // A foreground equal to the background would hide text, so it falls back to 07h; for example,
  // 44h becomes 07h.
  if ((uDEFAULT_ATTRIB_ >> 4) == (uDEFAULT_ATTRIB_ & 15)) uDEFAULT_ATTRIB_ = 0x07;
}

void Display::set_DEFAULT_ATTRIB(uint8_t v) {
  uDEFAULT_ATTRIB_ = v;
  fix_DEFAULT_ATTRIB();
}

namespace {
int nearestAttribIndex(int32_t colour) {
  int best = 0;
  long long minDistance = 0xFFFFFF;
  for (int i = 0; i < 16; ++i) {
    // The distance compares whole packed colour values, not separate channels; the first of any
    // equally near entries wins, and a distance of FFFFFFh or more leaves index 0.
    const long long d = std::llabs(static_cast<long long>(colour) - get_ATTRIB_color(i));
    if (d < minDistance) {
      minDistance = d;
      best = i;
    }
  }
  return best;
}
}  // namespace

int32_t Display::set_DEFAULT_ATTRIB_forecolor(int32_t colour) {
  // Only the low nibble is replaced; fix_DEFAULT_ATTRIB may then reset the whole attribute to 07h,
  // and the returned colour reflects that.
  uDEFAULT_ATTRIB_ = static_cast<uint8_t>((uDEFAULT_ATTRIB_ & 0xF0) | nearestAttribIndex(colour));
  fix_DEFAULT_ATTRIB();
  return get_DEFAULT_ATTRIB_forecolor();
}

int32_t Display::set_DEFAULT_ATTRIB_backcolor(int32_t colour) {
  uDEFAULT_ATTRIB_ = static_cast<uint8_t>((uDEFAULT_ATTRIB_ & 0x0F) | (nearestAttribIndex(colour) << 4));
  fix_DEFAULT_ATTRIB();
  return get_DEFAULT_ATTRIB_backcolor();
}

// ---- mouse pointer box -------------------------------------------------------------------------

void Display::mouseBox(float left, float top) {
  // XORs one cell-sized box, so drawing it a second time at the same place erases it.
  xorRect(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), iCELL_WIDTH, iCELL_HEIGHT,
          0xCFCFCF);
}

void Display::show_mouse_pointer(float mouseX, float mouseY) {
  // Nothing is drawn in a graphics mode or while the hooks report the pointer hidden; an existing
  // box is erased before the new one.
  if (!hooks_->mousePointerShown() || m_.bGRAPHICS_MODE) return;
  if (bMOUSE_BOX_DRAWN) mouseBox(fMOUSE_BOX_LEFT, fMOUSE_BOX_TOP);
  const int cw = std::max(1, iCELL_WIDTH), chh = std::max(1, iCELL_HEIGHT);
  // Snaps to the cell's top-left corner: x 37 with 8-pixel cells gives 32.
  fMOUSE_BOX_LEFT = mouseX - static_cast<float>(std::lround(mouseX) % cw);
  fMOUSE_BOX_TOP = mouseY - static_cast<float>(std::lround(mouseY) % chh);
  mouseBox(fMOUSE_BOX_LEFT, fMOUSE_BOX_TOP);
  bMOUSE_BOX_DRAWN = true;
}

void Display::hide_mouse_pointer() {
  if (!bMOUSE_BOX_DRAWN) return;
  mouseBox(fMOUSE_BOX_LEFT, fMOUSE_BOX_TOP);
  bMOUSE_BOX_DRAWN = false;
}

void Display::pictureMouse(float x, float y, int button, int kind) {
  hooks_->update_MOUSE_STATE(x, y, button, kind);
  // Only kind 0 moves the box; the hooks get every kind.
  if (kind == 0 && hooks_->mousePointerShown()) show_mouse_pointer(x, y);
}

// ---- keyboard ----------------------------------------------------------------------------------

void Display::Form_KeyDown(const KeyEvent& e) {
  // The break key counts only while the BREAK flag is set and the line editor is active.
  const bool breakActive = m_.byteBREAK_FLAG != 0 && iINPUT_MODE == 0;
  const KeyTranslation t = translateKey(e, breakActive);
  switch (t.kind) {
    case KeyTranslation::Kind::Ignored:
      return;
    case KeyTranslation::Kind::Break:
      cancelInputWait();
      hooks_->do_INT_21h_23h();
      return;
    case KeyTranslation::Kind::Key:
      break;
  }
  // Line input goes to the line editor; any other input mode queues the key.
  if (iINPUT_MODE == 0) lineEditorKey(t.key.ascii);
  else pushKey(t.key);
}

void Display::pushKey(KB_KEY k) {
  if (iKB_BUFFER_COUNT >= KB_BUFFER_SIZE) return;  // full: the key is dropped
  uKB_BUFFER[iKB_BUFFER_COUNT++] = k;
  show_uKB_BUFFER();
  // A character wait is released as soon as a key is queued.
  if (wait_ == WaitKind::Char) hooks_->inputWaitSatisfied();
}

void Display::lineEditorKey(uint8_t ch) {
  const uint8_t p = get_current_video_page_number();
  // Enter ends the line through stopTimerInput.
  if (ch == 13) {
    stopTimerInput();
    return;
  }
  if (ch == 8) {
    if (sINPUT_LINE.empty()) return;
    sINPUT_LINE.pop_back();
    // Backspace moves back without teletype, then writes a space that leaves the cursor on the
    // erased cell.
    setChar_and_Attribute_at_CurrentPos(8, get_ATTRIB_at_CurrentPos(p), false, p, false, false);
    setChar_and_Attribute_at_CurrentPos(' ', get_ATTRIB_at_CurrentPos(p), false, p, false, false);
    return;
  }
  // Characters are taken only while the input timer runs and the line is shorter than
  // uMAX_INPUT_CHARS.
  if (!timerInput_ || sINPUT_LINE.size() >= uMAX_INPUT_CHARS) return;
  setChar_and_Attribute_at_CurrentPos(ch, get_ATTRIB_at_CurrentPos(p), true, p, false, false);
  sINPUT_LINE.push_back(static_cast<char>(ch));
}

void Display::show_uKB_BUFFER() {
  std::string chars, codes;
  for (int i = 0; i < iKB_BUFFER_COUNT; ++i) {
    const KB_KEY& k = uKB_BUFFER[i];
    // Characters 0 and 13 show as blanks; keys with character 0 are listed by scan code, so 'a'
    // then a scan-only key 59 gives codes " 97,sc59 ".
    chars.push_back(k.ascii == 0 || k.ascii == 13 ? ' ' : static_cast<char>(k.ascii));
    if (i) codes += ",";
    codes += k.ascii == 0 ? "sc" + std::to_string(k.scan) : std::to_string(k.ascii);
  }
  kbBufferCaption = " " + chars + "  " + std::to_string(iKB_BUFFER_COUNT) + "/" + std::to_string(KB_BUFFER_SIZE);
  kbBufferCodes = " " + codes + " ";
  view_->show_uKB_BUFFER();
}

void Display::Flush_KB_Buffer() {
  iKB_BUFFER_COUNT = 0;
  show_uKB_BUFFER();
}

void Display::pop_KB_BUFFER() {
  if (iKB_BUFFER_COUNT <= 0) return;
  // Keys leave in the order they came: the rest move down one place.
  for (int i = 1; i < iKB_BUFFER_COUNT; ++i) uKB_BUFFER[i - 1] = uKB_BUFFER[i];
  --iKB_BUFFER_COUNT;
  show_uKB_BUFFER();
}

void Display::setTimer(bool on) {
  // The view is told only when the timer's state actually changes.
  if (timerInput_ == on) return;
  timerInput_ = on;
  view_->inputTimerChanged(on);
}

void Display::startWait(WaitKind kind) {
  wait_ = kind;
  lineDone_ = false;
  // Line waits use input mode 0 (the line editor), character waits mode 3.
  iINPUT_MODE = kind == WaitKind::Line ? 0 : 3;
  m_.bWAITING_FOR_INPUT = true;
  if (kind == WaitKind::Line) view_->DoShowMe();
  setTimer(true);
}

void Display::endWait() {
  wait_ = WaitKind::None;
  lineDone_ = false;
  stopTimerInput();  // also when a clear already stopped the timer: the controls come back
  iINPUT_MODE = 3;
  m_.bWAITING_FOR_INPUT = false;
}

bool Display::inputWaitReady() const {
  switch (wait_) {
    // A character wait is ready once a key is queued, a line wait once Enter or a clear has ended
    // the line.
    case WaitKind::Char: return iKB_BUFFER_COUNT > 0;
    case WaitKind::Line: return lineDone_;
    case WaitKind::None: break;
  }
  return false;
}

InputResult<uint8_t> Display::inputChar() {
  // During a line wait no key is taken: the result is not pending, with 0.
  if (wait_ == WaitKind::Line) return {false, 0};
  if (wait_ == WaitKind::None) view_->DoShowMe();  // also when a key is already there
  if (iKB_BUFFER_COUNT > 0) {
    const KB_KEY k = uKB_BUFFER[0];
    pop_KB_BUFFER();
    if (wait_ == WaitKind::Char) endWait();
    return {false, k.ascii};
  }
  // With no key, the first call starts a wait and returns pending; the step calls again and gets
  // the key once one is queued.
  if (wait_ == WaitKind::None) startWait(WaitKind::Char);
  return {true, 0};
}

InputResult<int16_t> Display::inputChar_NOECHO() {
  if (wait_ == WaitKind::Line) return {false, 0};
  if (wait_ == WaitKind::None) view_->DoShowMe();  // also when a key is already there
  if (iKB_BUFFER_COUNT > 0) {
    const KB_KEY k = uKB_BUFFER[0];
    pop_KB_BUFFER();
    if (wait_ == WaitKind::Char) endWait();
    // Character in the low byte, scan code in the high byte.
    return {false, static_cast<int16_t>(k.ascii | (k.scan << 8))};
  }
  if (wait_ == WaitKind::None) startWait(WaitKind::Char);
  return {true, 0};
}

InputResult<std::string> Display::inputString(uint8_t maxChars) {
  if (wait_ == WaitKind::Char) return {false, ""};
  // Later calls stay pending until the line ends, then return the typed line and end the wait.
  if (wait_ == WaitKind::Line) {
    if (!lineDone_) return {true, ""};
    std::string line = sINPUT_LINE;
    endWait();
    return {false, line};
  }
  // A first call stores the limit, empties the line and starts the wait.
  uMAX_INPUT_CHARS = maxChars;
  sINPUT_LINE.clear();
  startWait(WaitKind::Line);
  return {true, ""};
}

void Display::stopTimerInput() {
  setTimer(false);
  // A cursor image still drawn is erased by one more tick of the blink handler.
  if (bCURSOR_DRAWN) timerInput_Timer();
  hooks_->stepDelayControlsEnabled(true);
  if (wait_ == WaitKind::Line && !lineDone_) {
    lineDone_ = true;
    iINPUT_MODE = 3;
    // A line still being typed ends here with what was typed, and the waiting step is released.
    hooks_->inputWaitSatisfied();
  }
}

void Display::cancelInputWait() {
  wait_ = WaitKind::None;
  lineDone_ = false;
  stopTimerInput();
  iINPUT_MODE = 3;
  m_.bWAITING_FOR_INPUT = false;
}

void Display::drawCursorImage(int col, int row) {
  const int x = col * iCELL_WIDTH, y = row * iCELL_HEIGHT;
  // u is the pixel height of one of 8 scan lines, at least 1.
  double u = iCELL_HEIGHT / 8.0;
  if (!(u > 0)) u = 1;
  if (uCURSOR_START_LINE == uCURSOR_BOTTOM_LINE) {
    xorRect(x, y + static_cast<int>(uCURSOR_START_LINE * u), iCELL_WIDTH, 1, 0xFFFFFF);
  } else {
    // A filled box from the top of the upper scan line to the top of the lower one, both pixel
    // rows included (start 6, bottom 7 in a 16-row cell: rows 12 to 14); a start line below the
    // bottom line gives the same box.
    const int first = std::min(uCURSOR_START_LINE, uCURSOR_BOTTOM_LINE);
    const int last = std::max(uCURSOR_START_LINE, uCURSOR_BOTTOM_LINE);
    const int top = y + static_cast<int>(first * u);
    const int bottom = y + static_cast<int>(last * u);
    if (bottom >= top) xorRect(x, top, iCELL_WIDTH, bottom - top + 1, 0xFFFFFF);
  }
}

// Each tick toggles the cursor image by XOR. If the cursor moved while drawn, the old image is
// erased first and the new position recorded, so the next tick draws it there.
void Display::timerInput_Timer() {
  const uint8_t p = get_current_video_page_number();
  const uint8_t col = getCursorPos_COL(p), row = getCursorPos_ROW(p);
  int drawCol = col, drawRow = row;
  if (bCURSOR_DRAWN && (col != uCURSOR_DRAWN_COL || row != uCURSOR_DRAWN_ROW)) {
    drawCol = uCURSOR_DRAWN_COL;
    drawRow = uCURSOR_DRAWN_ROW;
  }
  if (bSHOW_BLINKING_CURSOR) {
    uCURSOR_DRAWN_COL = col;
    uCURSOR_DRAWN_ROW = row;
    drawCursorImage(drawCol, drawRow);
    bCURSOR_DRAWN = !bCURSOR_DRAWN;
  }
  hooks_->stepDelayControlsEnabled(false);
}

}  // namespace zx
