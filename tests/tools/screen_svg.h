// Draws a captured terminal screen as an SVG picture in the PC's text-mode colours.
#pragma once

#include <string>
#include <vector>

#include "pty_terminal.h"

// What the terminal showed at one moment, cell by cell.
struct ScreenGrid {
  int cols = 80, rows = 25;
  std::vector<TermCell> cells;  // row by row, cols * rows of them
  TermPos cursor{1, 1};
  bool cursor_visible = true;

  const TermCell& At(int col, int row) const;  // 1-based
};

ScreenGrid CaptureScreen(const PtyTerminal& term);

// Geometry of the picture: one character cell is kCellWidth by kCellHeight
// pixels, and a row's text sits on a baseline kBaseline pixels below its top.
inline constexpr int kCellWidth = 12;
inline constexpr int kCellHeight = 24;
inline constexpr int kBaseline = 18;
inline constexpr int kFontSize = 20;

// The colour a terminal palette index 0..15 stands for; anything else (the
// terminal's default colour) is the PC's light grey.
std::string PaletteColour(int index);

// The same grid always gives the same bytes.
std::string ScreenSvg(const ScreenGrid& grid);
