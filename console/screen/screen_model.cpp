// The screen model: the PC's rules for writing, wrapping, scrolling and clearing.

#include "console/screen/screen_model.h"

#include <algorithm>

// Applies bytes, clears and cursor moves to a grid of cells whose cursor counts from 1 and stays
// inside it. Moves below the last row go through CursorDown, which scrolls the cells instead.
// Scrolls add up until ModelTakeScrolls hands the count over and zeroes it. ModelReset has to run
// first, because ModelCell indexes a vector that is empty until then.
void ModelReset(ScreenModel& m, int col, int row) {
  m.cells.assign(static_cast<size_t>(m.cols) * m.rows, ScreenCell{});
  m.col = std::clamp(col, 1, m.cols);
  m.row = std::clamp(row, 1, m.rows);
  m.attr = kStartAttribute;
  m.scrolls = 0;
  m.cleared = false;
}

// The window moves up one row; the new bottom row is spaces in the current attribute.
static void ScrollUp(ScreenModel& m) {
  std::move(m.cells.begin() + m.cols, m.cells.end(), m.cells.begin());
  std::fill(m.cells.end() - m.cols, m.cells.end(), ScreenCell{' ', m.attr, true});
  ++m.scrolls;
}

static void CursorDown(ScreenModel& m) {
  if (m.row < m.rows) ++m.row;
  else ScrollUp(m);
}

void ModelPutByte(ScreenModel& m, std::uint8_t byte) {
  switch (byte) {
    case 8:
      if (m.col > 1) --m.col;
      return;
    case 10:
      CursorDown(m);
      return;
    case 13:
      m.col = 1;
      return;
    default:
      break;
  }
  ModelCell(m, m.col, m.row) = ScreenCell{byte, m.attr, true};
  // The wrap happens at once: a byte written at column 80 of row 25 scrolls immediately, so it
  // ends up in row 24 with the cursor at column 1 of row 25.
  if (++m.col > m.cols) {
    m.col = 1;
    CursorDown(m);
  }
}

void ModelLineEnd(ScreenModel& m) {
  m.col = 1;
  CursorDown(m);
}

void ModelClear(ScreenModel& m) {
  std::fill(m.cells.begin(), m.cells.end(), ScreenCell{' ', m.attr, true});
  m.col = 1;
  m.row = 1;
  m.scrolls = 0;  // nothing of the old screen is left to move
  m.cleared = true;
}

void ModelPlaceCursor(ScreenModel& m, int col, int row) {
  if (col < 1 || col > m.cols || row < 1 || row > m.rows) return;
  m.col = col;
  m.row = row;
}

void ModelEraseBack(ScreenModel& m) {
  if (m.col > 1) {
    --m.col;
  } else if (m.row > 1) {
    --m.row;
    m.col = m.cols;
  } else {
    return;
  }
  ModelCell(m, m.col, m.row) = ScreenCell{' ', m.attr, true};
}

void ModelSetColour(ScreenModel& m, int n) {
  std::uint8_t background = m.attr & 0x70;
  // Bits 4 to 7 of n only switch blinking on: 20 (0x14) gives foreground 4 with blink, 4 gives the
  // same without.
  if (n & 0xF0) m.attr = static_cast<std::uint8_t>(background | (n & kAttrForeground) | kAttrBlink);
  else m.attr = static_cast<std::uint8_t>(background | (n & kAttrForeground));
}

int ModelTakeScrolls(ScreenModel& m) {
  int n = m.scrolls;
  m.scrolls = 0;
  return n;
}
