// The emulated PC's screen and keyboard (Qt-free).
//
// Display keeps the video state (mode, grid, cell size, cursor shape, default attribute), the
// cells of the BIOS data area that belong to the screen, the character writer, the scrolls and
// the keyboard (translation, 16-key buffer, line editor, input waits). The mode flags that the
// memory writers test (bGRAPHICS_MODE, lGRAPHICS_MEMORY_SIZE, lVIDEO_PAGE_BASE) live in Machine
// and are kept there by this object, so there is one copy of each.
//
// The picture is an image in memory (32-bit pixels) that Display draws from emulated memory with
// the CP437 bitmap fonts. Like a picture with persistent contents it keeps what was drawn: a mode
// set blanks it without touching memory, a write into video memory redraws its cell or pixel,
// VMEM_TO_SCREEN rebuilds it. The screen window only paints it (and, when the user picked a host
// font with "change font", draws the characters of textCells() itself).
//
// Memory writes reach the picture through the machine's hooks: the emulator's hooks object
// forwards MachineHooks::show_if_not_visible / updateScreen_at_loc / updatePIXEL_at_loc to the
// methods of the same names here (DisplayMachineHooks does exactly that when nothing else is
// needed).
//
// Input waits never block: inputChar, inputChar_NOECHO and inputString return "waiting" when
// the key or the line is not there yet; the step driver leaves IP on the BIOS trap and runs the
// same step again once DisplayHooks::inputWaitSatisfied has been called. Stops end a wait with
// cancelInputWait().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "display/fonts.h"
#include "display/keyboard.h"
#include "display/palette.h"

namespace zx {

inline constexpr int32_t TEXT_PAGES_BASE = 0xB8000;
inline constexpr int32_t TEXT_PAGE_SIZE = 0x1000;
inline constexpr int32_t GRAPHICS_BASE = 0xA0000;
inline constexpr int KB_BUFFER_SIZE = 16;

// What the screen window does for the core. Every member has a neutral default.
class DisplayView {
 public:
  virtual ~DisplayView() = default;
  // Part of the picture changed; call Display::takeDirtyRect() when painting.
  virtual void pictureChanged() {}
  // Make the picture w x h host pixels (resize the window around it). The window answers with
  // Display::setPictureSize once it has its new size.
  virtual void resizePicture(int w, int h) {}
  virtual void captionChanged(const std::string& caption) {}
  virtual void DoShowMe() {}
  virtual void changeFontEnabled(bool enabled) {}
  virtual void inputTimerChanged(bool running) {}
  virtual void show_uKB_BUFFER() {}
  // The hidden command box: take this text and Enter, run it (Display::runCommandPrompt) and
  // leave the box empty. False when there is no box.
  virtual bool runCommandBox(const std::string& text) { return false; }
};

// What the emulator and the services do for the screen. Every member has a neutral default.
class DisplayHooks {
 public:
  virtual ~DisplayHooks() = default;
  // The pending input wait can complete: run the waiting step again. Called from inside key
  // handling and clearing: queue the step (e.g. a zero-delay timer) rather than run it here.
  virtual void inputWaitSatisfied() {}
  // Ctrl+C during a line input while the break flag is set (INT 21h AH=23h).
  virtual void do_INT_21h_23h() {}
  // A whole-page or window scroll moved text memory first..last without recording it: the
  // memory and disassembly panes refresh when they show it, and step back marks the step.
  virtual void screenScrolled(int32_t first, int32_t last) {}
  // All text pages were cleared straight in memory (refresh the memory pane and window).
  virtual void textPagesCleared() {}
  // Step delay controls of the emulator window: disabled while an input waits.
  virtual void stepDelayControlsEnabled(bool enabled) {}
  // Mouse services.
  virtual bool mousePointerShown() { return false; }
  virtual void mousePointerOff() {}
  virtual void update_MOUSE_STATE(float x, float y, int button, int kind) {}
};

// Forwards the screen side of the memory writers to a Display.
class Display;
class DisplayMachineHooks : public MachineHooks {
 public:
  explicit DisplayMachineHooks(Display& d) : display_(d) {}
  void show_if_not_visible(Machine&) override;
  void updateScreen_at_loc(Machine&, int32_t address) override;
  void updatePIXEL_at_loc(Machine&, int32_t address, bool twoBytes) override;
  void cancelInputWait(Machine&) override;

 private:
  Display& display_;
};

// Result of an input service: either waiting, or done with a value.
template <typename T>
struct InputResult {
  bool waiting = false;
  T value{};
};

class Display {
 public:
  explicit Display(Machine& m);
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  Machine& machine() { return m_; }
  void setView(DisplayView* v);
  void setHooks(DisplayHooks* h);
  // The window that owns the screen's messages (opaque).
  void setOwnerWindow(const void* w) { ownerWindow_ = w; }

  // ---- video state -----------------------------------------------------------------------
  uint8_t uVIDEO_MODE = 0;
  int iSCREEN_WIDTH_PIXELS = 0, iSCREEN_HEIGHT_PIXELS = 0;
  int iSCREEN_COLS = 80, iSCREEN_ROWS = 25;
  int iCELL_WIDTH = 8, iCELL_HEIGHT = 16;
  std::string sSCREEN_CAPTION = "emulator screen";
  std::string caption;  // sSCREEN_CAPTION with the grid appended
  uint8_t uCURSOR_START_LINE = 6, uCURSOR_BOTTOM_LINE = 7;
  bool bNO_SYS_INFO = false;            // a custom memory map: 44Ah and 484h are not written
  bool bSHOW_SCREEN_ON_OUTPUT = false;  // automatic display on output (never turned on)
  bool bFIRST_TIME_SHOW_SCREEN = false;
  bool bSHOW_BLINKING_CURSOR = true;
  bool bCURSOR_DRAWN = false;
  uint8_t uCURSOR_DRAWN_COL = 0, uCURSOR_DRAWN_ROW = 0;
  bool changeFontEnabled = true;
  bool bFRM_SCREEN_LOADED = false;  // the screen window exists (set by the window)

  // The window's load: grid and BIOS cells, default cursor, buffer labels.
  void Form_Load();
  // Modes 0..3, 12h, 13h; any other is refused with a message and changes nothing.
  void set_VIDEO_MODE(uint8_t mode);
  void setSCREEN_W_H();
  void resize_screen_to(int cols, int rows);
  void resize_screen_to_pixels(int w, int h);
  // The window's picture got this size in host pixels (its resize event).
  void setPictureSize(int w, int h);
  int pictureWidth() const { return picW_; }
  int pictureHeight() const { return picH_; }

  void set_current_video_page_number(uint8_t page, bool update);
  uint8_t get_current_video_page_number() const;
  void clear_SCREEN();
  void clearScreen();
  // The hidden command box: Enter with this text ("CLS" is the one command).
  void runCommandPrompt(const std::string& text);
  void INT_10h_0Fh();
  void setDefaultCursorType();
  void DoShowMe();
  void show_if_not_visible();

  // ---- cursor and character writer --------------------------------------------------------
  void setCursorPos(uint8_t col, uint8_t row, uint8_t page);
  uint8_t getCursorPos_COL(uint8_t page) const;
  uint8_t getCursorPos_ROW(uint8_t page) const;
  uint8_t get_ASCII_CODE_at_CurrentPos(uint8_t page) const;
  uint8_t get_ATTRIB_at_CurrentPos(uint8_t page) const;
  void setChar_and_Attribute_at_CurrentPos(uint8_t ch, uint8_t attrib, bool teletype, uint8_t page,
                                           bool scroll, bool msdosStyle);
  void advance_current_position(uint8_t page);
  void setCursorSize(uint8_t start, uint8_t bottom);
  uint8_t getCursor_StartLine() const { return uCURSOR_START_LINE; }
  uint8_t getcursor_BottomLine() const { return uCURSOR_BOTTOM_LINE; }
  void add_to_SCREEN(const std::string& s, bool scroll);
  void add_to_SCREEN_with_attrib(const std::string& s, uint8_t page, bool advancePosition,
                                 bool containsAttributes, uint8_t defaultAttribute, bool scroll,
                                 bool msdosStyle);
  void scroll_screen_UP(int times, uint8_t attribute);
  void scroll_WINDOW_UP(uint8_t rowUL, uint8_t colUL, uint8_t rowLR, uint8_t colLR,
                        uint16_t fillCell, uint8_t times);
  void scroll_WINDOW_DOWN(uint8_t rowUL, uint8_t colUL, uint8_t rowLR, uint8_t colLR,
                          uint16_t fillCell, uint8_t times);

  // ---- drawing ------------------------------------------------------------------------------
  void updateScreen_at_loc(int32_t address);
  void updatePIXEL_at_loc(int32_t address, bool twoBytes);
  void VMEM_TO_SCREEN();
  // Writes the 8 x 8 glyph into graphics memory through the memory writer.
  void draw_char_to_video_memory(uint8_t ch, int32_t address, uint8_t attrib);
  // Row width of graphics memory: always the mode's pixel width (640 or 320).
  int graphicsRowWidth() const;

  // Picture image: width x height pixels FFRRGGBBh, row by row. In text modes it is the picture
  // size in host pixels; in graphics modes the mode's pixel size (the window scales it).
  const uint32_t* pixels() const { return fb_.data(); }
  int imageWidth() const { return fbW_; }
  int imageHeight() const { return fbH_; }
  uint32_t pixel(int x, int y) const;
  // The area changed since the last call (x, y, w, h; w = 0 when nothing), then clean.
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  Rect takeDirtyRect();

  // Host window colours: attribute colours 0 and 7 and the picture's background.
  uint32_t windowBackground = 0xFFFFFFFFu;
  uint32_t windowText = 0xFF000000u;
  void setWindowColours(uint32_t background, uint32_t text);
  uint32_t attribColour(int index) const { return attribPixel(index, windowBackground, windowText); }

  // Text-mode font: a bitmap font (default 8 x 16) or a host font drawn by the window, whose
  // "W" measures cellW x cellH. With a host font the image holds the cell backgrounds and the
  // window draws the characters of textCells().
  void useBitmapFont(BitmapFont f);
  void useHostFont(int cellW, int cellH);
  bool hostFontInUse() const { return hostFont_; }
  BitmapFont bitmapFont() const { return font_; }
  // Character and attribute of each grid cell as last drawn (char | attr << 8), row by row,
  // iSCREEN_COLS x iSCREEN_ROWS; text modes only.
  const std::vector<uint16_t>& textCells() const { return cells_; }

  // ---- default attribute and colours -----------------------------------------------------
  uint8_t get_DEFAULT_ATTRIB() const { return uDEFAULT_ATTRIB_; }
  void set_DEFAULT_ATTRIB(uint8_t v);
  int32_t set_DEFAULT_ATTRIB_forecolor(int32_t colour);
  int32_t set_DEFAULT_ATTRIB_backcolor(int32_t colour);
  int32_t get_DEFAULT_ATTRIB_forecolor() const { return get_ATTRIB_color(uDEFAULT_ATTRIB_ & 15); }
  int32_t get_DEFAULT_ATTRIB_backcolor() const { return get_ATTRIB_color(uDEFAULT_ATTRIB_ >> 4); }

  // ---- mouse pointer box -------------------------------------------------------------------
  bool bMOUSE_BOX_DRAWN = false;
  float fMOUSE_BOX_LEFT = 0, fMOUSE_BOX_TOP = 0;
  void show_mouse_pointer(float mouseX, float mouseY);
  void hide_mouse_pointer();
  // Mouse events of the picture (kind 0 move, 1 down, 2 up), in picture units.
  void pictureMouse(float x, float y, int button, int kind);

  // ---- keyboard ----------------------------------------------------------------------------
  std::array<KB_KEY, KB_BUFFER_SIZE> uKB_BUFFER{};
  int iKB_BUFFER_COUNT = 0;
  int iINPUT_MODE = 3;  // 3: keys go to the buffer; 0: a line input edits the line
  std::string sINPUT_LINE;
  uint8_t uMAX_INPUT_CHARS = 0;

  void Form_KeyDown(const KeyEvent& e);
  void Form_KeyDown_PUBLIC(int vkCode) { Form_KeyDown(KeyEvent{vkCode, 0, false}); }
  void show_uKB_BUFFER();
  void Flush_KB_Buffer();
  // The two label texts of the buffer, as show_uKB_BUFFER last built them.
  std::string kbBufferCaption;  // " " + characters + "  " + count + "/16"
  std::string kbBufferCodes;    // " " + codes + " "
  bool kbBufferFull() const { return iKB_BUFFER_COUNT >= KB_BUFFER_SIZE; }

  // Input services (see the header comment): the ASCII code; ASCII + 256 x scan; the line.
  InputResult<uint8_t> inputChar();
  InputResult<int16_t> inputChar_NOECHO();
  InputResult<std::string> inputString(uint8_t maxChars);
  // The input timer: runs (blinks the cursor) while a wait is pending.
  bool timerInputRunning() const { return timerInput_; }
  // Ends the timer; a pending line input ends with the characters typed so far.
  void stopTimerInput();
  // A stop: the pending wait is dropped (the program waits again when the step is re-run).
  void cancelInputWait();
  enum class WaitKind { None, Char, Line };
  WaitKind pendingWait() const { return wait_; }
  // The pending wait can complete now.
  bool inputWaitReady() const;
  // One tick of the 220 ms input timer: the blinking cursor.
  void timerInput_Timer();

 private:
  void scrollWindow(uint8_t rowUL, uint8_t colUL, uint8_t rowLR, uint8_t colLR, uint16_t fillCell,
                    uint8_t times, bool up);
  Machine& m_;
  DisplayView* view_;
  DisplayHooks* hooks_;
  const void* ownerWindow_ = nullptr;
  uint8_t uDEFAULT_ATTRIB_ = 0x07;

  int picW_ = 640, picH_ = 400;
  std::vector<uint32_t> fb_;
  int fbW_ = 0, fbH_ = 0;
  Rect dirty_;
  bool hostFont_ = false;
  BitmapFont font_ = BitmapFont::Font8x16;
  int hostCellW_ = 8, hostCellH_ = 16;
  std::vector<uint16_t> cells_;

  bool timerInput_ = false;
  WaitKind wait_ = WaitKind::None;
  bool lineDone_ = false;

  void fix_DEFAULT_ATTRIB();
  void clearPicture();
  void allocateImage(int w, int h, bool keep);
  void markDirty(int x, int y, int w, int h);
  void fillRect(int x, int y, int w, int h, uint32_t c);
  void xorRect(int x, int y, int w, int h, uint32_t c);
  void drawTextCell(int row, int col, uint8_t ch, uint8_t attr);
  void setGraphicsPixel(int32_t address);
  int32_t cellAddress(uint8_t page, int row, int col) const;
  void scrollPageUp(uint8_t page, int times, uint8_t attribute);
  void scrollGraphicsUp(uint8_t paper);
  void pop_KB_BUFFER();
  void pushKey(KB_KEY k);
  void lineEditorKey(uint8_t ch);
  void startWait(WaitKind kind);
  void endWait();
  void setTimer(bool on);
  void drawCursorImage(int col, int row);
  void mouseBox(float left, float top);
};

}  // namespace zx
