// The renderer brings the terminal up to date with the screen model.
//
// It keeps a copy of what the terminal shows (the front buffer) and sends only what
// differs: changed cells, the cursor moves to reach them and the fewest colour changes.
// Cells the program has never written stay unknown and are never painted, so a program
// that starts below a shell prompt leaves what stood above it alone. Its last step
// turns each glyph into the bytes of the terminal's character set. A frame that moves
// the cursor across rows is drawn with the cursor hidden.
//
// The PC screen is 80 by 25 whatever the terminal's window. A smaller window shows a
// part of it that holds the cursor's cell (the line being typed stays in sight); a
// larger one shows it whole at the top left, the rest of the window cleared, once the
// program has cleared the screen. Before that, a program that starts below the shell's
// lines in a tall window has the screen placed where its cursor stands, and the screen
// moves down the window as it scrolls, as the terminal's own writing would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen/screen_model.h"
#include "console/terminal/terminal_profile.h"

struct ScreenPos {
  int col, row;
};

struct Renderer {
  TerminalProfile profile;  // how the terminal is spoken to; kept by RendererReset

  int cols = 0;  // the terminal's window
  int rows = 0;
  int col_shift = 0;              // the screen's place on the window: a cell's window
  int row_shift = 0;              // column and row are its own plus these
  std::vector<ScreenCell> front;  // per screen cell, what the window shows in its place;
                                  // unknown where it is not shown or was never drawn
  bool outside_blank = false;     // the window's cells beside and below the screen are blank
  int col = 0;                    // the terminal's cursor on the window; 0 = not known
  int row = 0;
  int fg = -1;     // foreground, blink and black background in force
  int blink = -1;  // on the terminal; -1 = not known
  int bg = -1;
  bool content_unknown = false;  // the next frame clears and draws everything
  int frame_row = 0;             // where the cursor stood when the frame began
  bool jumped = false;           // the frame moved the cursor to another row
};

// How the terminal is to be spoken to: its character set, its bright colours, whether
// it draws on black and whether its erases do.
void RendererUse(Renderer& r, const TerminalProfile& profile);

// A window of the given size whose content is unknown, its cursor at col, row (0: not
// known). Returns where that cursor stands on the screen, which is placed on the window
// so that the cursor's cell is on it. Where the cursor is not known, the first frame
// starts from a cleared window with the cursor at the top left, and so does the screen.
ScreenPos RendererReset(Renderer& r, int cols, int rows, int col, int row);

// The window has a new size: the next frame draws the screen whole in it.
void RendererResize(Renderer& r, int cols, int rows);

// The terminal may show anything now (the shell wrote on it while the program was
// stopped): the next frame starts from a cleared window.
void RendererForgetContent(Renderer& r);

// Every cell the program drew is to be drawn again in the next frame (the profile's
// background changed); cells it never drew stay as the terminal has them.
void RendererRedrawAll(Renderer& r);

// Appends to `out` the bytes that make the terminal show the model. `scrolls` is how
// often the model scrolled since the last frame: the terminal's own content is moved
// up as far. Afterwards the terminal cursor stands at the model's cursor.
void RenderScreen(Renderer& r, const ScreenModel& m, int scrolls, std::string& out);

// The escape sequence that sets the terminal's foreground for a colour 0..15.
int SgrForegroundCode(int colour);
// The VGA palette's value of a colour 0..15, 0xRRGGBB: what the terminal gets where it
// shows any colour.
std::uint32_t VgaColour(int colour);
