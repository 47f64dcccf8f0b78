// Snapshots of a terminal screen, the frames file and the lower bound of a change.

#include "bench/screen_frames.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "bench/report.h"
#include "pty_terminal.h"

namespace {

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) AppendUtf8Bytes(out, c);
  return out;
}

// Both -1 and the -3 of an unrecognised colour fall outside 0..15 and come out as 'z'. Foreground
// 4 gives 'e', or 'E' when it blinks.
char ColourLetter(const Look& look) {
  if (look.glyph.empty()) return '.';
  if (look.fg < 0 || look.fg > 15) return 'z';
  return static_cast<char>((look.blink ? 'A' : 'a') + look.fg);
}

// A 24-bit colour of the VGA palette as the palette index that stands for it, so that
// screens of both colour forms compare; -3 for any other.
int IndexOfVgaColour(long rgb) {
  static const long kVgaByIndex[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                                       0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
  for (int index = 0; index < 16; ++index)
    if (kVgaByIndex[index] == rgb) return index;
  // It differs from -1 and from each palette index, so an unknown colour is never taken for the
  // default or a palette one.
  return -3;
}

size_t Digits(int n) { return std::to_string(n).size(); }

// ESC [ n X, where n = 1 may be left out.
size_t CsiBytes(int n) { return n == 1 ? 3 : 3 + Digits(n); }

// The shortest ways to reach a column on the same row, and a row in the same column.
size_t ColumnMove(int from, int to) {
  if (from == to) return 0;
  size_t best = std::min(CsiBytes(std::abs(to - from)), CsiBytes(to));  // CUF/CUB, HPA
  // From column 80 to column 1, CUB takes 5 bytes, HPA 3 and the carriage return 1, so the result
  // is 1.
  return std::min(best, to == 1 ? 1 : 1 + CsiBytes(to - 1));            // CR, then CUF
}

size_t RowMove(int from, int to) {
  if (from == to) return 0;
  size_t best = std::min(CsiBytes(std::abs(to - from)), CsiBytes(to));       // CUD/CUU, VPA
  // A line feed is one byte per row but only goes down: row 3 to row 5 costs 2 bytes, against 4
  // for either sequence.
  return to > from ? std::min(best, static_cast<size_t>(to - from)) : best;  // line feeds
}

size_t CursorMoveBytes(int from_col, int from_row, int to_col, int to_row) {
  // CUP with its defaults left out: ESC [ H for the home position, no column for column 1. Row 12,
  // column 40 takes 8 bytes, but from row 11, column 38 a line feed and CUF 2 need only 5.
  size_t absolute = to_col == 1 ? (to_row == 1 ? 3 : 3 + Digits(to_row)) : 4 + Digits(to_row) + Digits(to_col);
  return std::min(absolute, RowMove(from_row, to_row) + ColumnMove(from_col, to_col));
}

// ESC [ params m: the foreground (two digits) and blink ("5" on, "25" off) as needed.
size_t SgrBytes(const LowerBoundColour& from, const Look& to) {
  bool fg = from.fg != to.fg;
  bool blink = from.blink != to.blink;
  if (!fg && !blink) return 0;
  // The last term is the semicolon between two parameters. A new foreground with blink switched on
  // makes 2 + 1 + 1, so 7 bytes with ESC, [ and m.
  size_t params = (fg ? 2 : 0) + (blink ? (to.blink ? 1 : 2) : 0) + (fg && blink ? 1 : 0);
  return 3 + params;
}

}  // namespace

bool Look::operator==(const Look& other) const {
  if (glyph.empty() || other.glyph.empty()) return glyph.empty() && other.glyph.empty();
  return glyph == other.glyph && fg == other.fg && blink == other.blink;
}

Frame BlankFrame(int cols, int rows) {
  Frame frame;
  frame.cols = cols;
  frame.rows = rows;
  frame.cells.assign(static_cast<size_t>(cols) * rows, Look{});
  return frame;
}

Frame Snapshot(const PtyTerminal& term) {
  Frame frame = BlankFrame(term.Cols(), term.Rows());
  for (int row = 1; row <= frame.rows; ++row) {
    for (int col = 1; col <= frame.cols; ++col) {
      TermCell cell = term.Cell(col, row);
      Look& look = frame.cells[static_cast<size_t>(row - 1) * frame.cols + (col - 1)];
      // The look is left at its default, so a written space and a cell without a glyph compare as
      // the same blank.
      if (cell.glyph.empty() || cell.glyph == U" ") continue;
      look = Look{Utf8(cell.glyph), cell.fg >= -1 ? cell.fg : IndexOfVgaColour(cell.fg_rgb), cell.blink};
    }
  }
  frame.cursor_col = term.Cursor().col;
  frame.cursor_row = term.Cursor().row;
  return frame;
}

std::string FirstDifference(const Frame& a, const Frame& b) {
  // The loops index both frames by the size of `a`, and At checks no bounds, so the sizes must
  // agree first.
  if (a.cols != b.cols || a.rows != b.rows) return "size";
  for (int row = 1; row <= a.rows; ++row)
    for (int col = 1; col <= a.cols; ++col)
      if (!(a.At(col, row) == b.At(col, row))) return std::to_string(col) + "," + std::to_string(row);
  return "";
}

void WriteFrames(const std::string& path, const std::vector<Frame>& frames) {
  std::ofstream out(path, std::ios::trunc);
  // Needs at least one frame. The size comes from the first alone, so the others must share it.
  out << frames.front().cols << ' ' << frames.front().rows << ' ' << frames.size() << '\n';
  for (const Frame& frame : frames) {
    out << frame.cursor_col << ' ' << frame.cursor_row << '\n';
    for (int row = 1; row <= frame.rows; ++row) {
      for (int col = 1; col <= frame.cols; ++col) out << ColourLetter(frame.At(col, row));
      out << '\n';
    }
    for (int row = 1; row <= frame.rows; ++row) {
      for (int col = 1; col <= frame.cols; ++col) {
        const Look& look = frame.At(col, row);
        out << (look.glyph.empty() ? " " : look.glyph);
      }
      out << '\n';
    }
  }
  // Flushing here brings out errors still held back by buffering; a failed open shows up here too.
  if (!out.flush()) Fail("cannot write " + path);
}

// Walks the rows for runs of changed cells, tracking where the cursor and colour would be. From a
// blank frame with the cursor at home, a lone "é" in colour 4 at column 3 costs 4 for the move, 5
// for the SGR and 2 for the glyph: 11 bytes.
size_t LowerBoundBytes(const Frame& before, const Frame& after, LowerBoundColour& colour) {
  size_t bytes = 0;
  int col = before.cursor_col, row = before.cursor_row;
  for (int r = 1; r <= after.rows; ++r) {
    for (int c = 1; c <= after.cols;) {
      if (after.At(c, r) == before.At(c, r)) {
        ++c;
        continue;
      }
      bytes += CursorMoveBytes(col, row, c, r);
      for (; c <= after.cols && !(after.At(c, r) == before.At(c, r)); ++c) {
        const Look& look = after.At(c, r);
        if (look.glyph.empty()) {
          // A blank needs no SGR, and the colour in force stays as it was for the next glyph.
          bytes += 1;  // a space
          continue;
        }
        bytes += SgrBytes(colour, look) + look.glyph.size();
        colour = {look.fg, look.blink};
      }
      // Writing has carried the cursor just past the run, so the next move is counted from there.
      col = c;
      row = r;
    }
  }
  return bytes;
}
