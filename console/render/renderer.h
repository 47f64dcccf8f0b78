// The renderer brings the terminal up to date with the screen model.
//
// It keeps a copy of what the terminal shows (the front buffer) and sends only what
// differs: changed cells, the cursor moves to reach them and the fewest colour changes.
// Cells the program has never written stay unknown and are never painted, so a program
// that starts below a shell prompt leaves what stood above it alone. Its last step
// turns each glyph into the bytes of the terminal's character set. A frame that moves
// the cursor across rows is drawn with the cursor hidden.
#pragma once

#include <string>
#include <vector>

#include "console/screen/screen_model.h"
#include "console/terminal/terminal_profile.h"

struct Renderer {
  TerminalProfile profile;  // how the terminal is spoken to; kept by RendererReset

  int cols = 0;
  int rows = 0;
  std::vector<ScreenCell> front;  // what the terminal shows; unknown where we never drew
  int col = 0;                    // the terminal's cursor; 0 = not known
  int row = 0;
  int fg = -1;                    // foreground, blink and black background in force
  int blink = -1;                 // on the terminal; -1 = not known
  int bg = -1;
  bool content_unknown = false;   // the next frame clears and draws everything
  int frame_row = 0;              // where the cursor stood when the frame began
  bool jumped = false;            // the frame moved the cursor to another row
};

// How the terminal is to be spoken to: its character set, its bright colours and
// whether it draws on black.
void RendererUse(Renderer& r, const TerminalProfile& profile);

// A terminal of the given size whose content is unknown, cursor where it was reported.
void RendererReset(Renderer& r, int cols, int rows, int col, int row);

// The terminal may show anything now (it was resized, or the shell wrote on it while
// the program was stopped): the next frame starts from a cleared screen.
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
