// The PC text screen as the programs see it: 80 by 25 cells of byte and attribute,
// the cursor and the current attribute. Every console output service works on this
// model with the PC's rules; the renderer then shows it on the terminal's window,
// whatever that window's size: the screen itself never changes size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Attribute bits, as on the PC: foreground 0-3, background 4-6, blink 7.
constexpr std::uint8_t kAttrForeground = 0x0F;
constexpr std::uint8_t kAttrBlink = 0x80;
constexpr std::uint8_t kStartAttribute = 7;  // light grey, as the screen cell cannot be read

struct ScreenCell {
  std::uint8_t byte = ' ';
  std::uint8_t attr = kStartAttribute;
  bool known = false;  // false until the program writes or clears the cell
};

struct ScreenModel {
  static constexpr int cols = 80;  // the PC's colour text mode
  static constexpr int rows = 25;
  std::vector<ScreenCell> cells;  // rows * cols, row by row
  int col = 1;                    // cursor, counted from 1
  int row = 1;
  std::uint8_t attr = kStartAttribute;
  int scrolls = 0;       // scrolls since they were last taken
  bool cleared = false;  // cleared once: every cell is known from then on
};

// A fresh screen of unknown cells with the cursor at col, row (kept inside).
void ModelReset(ScreenModel& m, int col, int row);

// Inline: the renderer looks at every cell of every frame.
inline ScreenCell& ModelCell(ScreenModel& m, int col, int row) {
  return m.cells[static_cast<size_t>(row - 1) * m.cols + (col - 1)];
}
inline const ScreenCell& ModelCell(const ScreenModel& m, int col, int row) {
  return m.cells[static_cast<size_t>(row - 1) * m.cols + (col - 1)];
}

// One byte at the cursor: 8 backs up, 10 goes down, 13 goes to column 1, every other
// byte (7 included: the caller rings the bell) is a cell. Wraps and scrolls at once.
void ModelPutByte(ScreenModel& m, std::uint8_t byte);
void ModelLineEnd(ScreenModel& m);
void ModelClear(ScreenModel& m);
void ModelPlaceCursor(ScreenModel& m, int col, int row);  // ignored outside the window
// Takes the last written cell back: the cursor steps back over it, across a row
// boundary when the writing had wrapped, and the cell becomes a blank. Nothing at the
// top left corner.
void ModelEraseBack(ScreenModel& m);
void ModelSetColour(ScreenModel& m, int n);
// The scrolls since the last call (the terminal's own content is to move up as many rows).
int ModelTakeScrolls(ScreenModel& m);
