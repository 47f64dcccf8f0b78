// Reads back the pictures ScreenSvg writes, for the tests: checks the file is
// well-formed XML and rebuilds the character grid from the text elements'
// positions, so a test can compare rows, colours and the cursor.
#pragma once

#include <string>
#include <vector>

struct SvgCell {
  std::string glyph;   // UTF-8; empty where nothing is drawn
  std::string colour;  // the fill of the text element
  bool blink = false;  // the element carries an animation
};

struct SvgScreen {
  std::string error;  // empty when the file is well-formed and laid out on the grid
  int cols = 0, rows = 0;
  std::vector<SvgCell> cells;          // row by row
  int cursor_col = 0, cursor_row = 0;  // 1-based; 0 when no cursor is drawn
  std::string cursor_colour;

  const SvgCell& At(int col, int row) const;
  std::string RowText(int row) const;  // blanks as spaces, trailing blanks trimmed
};

SvgScreen ReadScreenSvg(const std::string& svg);
