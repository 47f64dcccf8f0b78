// Screens as a terminal showed them (read back through libvterm), for the bytes
// figure: handed to the curses reference so it draws the same contents, compared
// with what it drew, and used for the lower bound of the bytes a change needs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class PtyTerminal;

// How a cell looks: a blank shows nothing, whatever its colour.
struct Look {
  std::string glyph;  // UTF-8; empty for a blank
  int fg = -1;        // palette index 0..15 (a VGA colour as the index it stands for), -1 the default
  bool blink = false;
  bool operator==(const Look& other) const;
};

struct Frame {
  int cols = 0;
  int rows = 0;
  std::vector<Look> cells;  // row by row
  int cursor_col = 1;
  int cursor_row = 1;
  const Look& At(int col, int row) const { return cells[static_cast<size_t>(row - 1) * cols + (col - 1)]; }
};

Frame BlankFrame(int cols, int rows);
Frame Snapshot(const PtyTerminal& term);

// The first cell, 1-based, where the frames look different, as "col,row"; "" if none.
std::string FirstDifference(const Frame& a, const Frame& b);

// The file the curses reference reads: a line "COLS ROWS FRAMES", then for each frame
// a line "COL ROW" (the cursor), ROWS lines of one colour letter per cell ('.' blank,
// 'a' + colour, 'A' + colour when blinking, 'z' the default) and ROWS lines of glyphs.
void WriteFrames(const std::string& path, const std::vector<Frame>& frames);

// The fewest bytes a terminal needs to go from one frame to the next, counted as the
// changed cells' UTF-8 bytes, one cursor move per run of changed cells (the shortest
// such move) and one SGR per colour change (the shortest). `colour` carries the
// colour in force from one call to the next: start it at LowerBoundColour().
struct LowerBoundColour {
  int fg = -1;
  bool blink = false;
};
size_t LowerBoundBytes(const Frame& before, const Frame& after, LowerBoundColour& colour);
