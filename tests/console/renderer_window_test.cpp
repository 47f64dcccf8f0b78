// The renderer on windows of any size: the PC screen stays 80 by 25; a smaller
// window shows a part of it that holds the cursor's cell, a larger one shows it whole
// at the top left once the program has cleared it, the rest blank; before that, the
// screen keeps company with the shell's lines as the terminal's own writing would.

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "console/render/renderer.h"
#include "pc_palette.h"
#include "pty_terminal.h"
#include "tests/support/pc_glyphs.h"

namespace {

void Put(ScreenModel& m, const std::string& text) {
  for (char ch : text) ModelPutByte(m, static_cast<std::uint8_t>(ch));
}

void Render(Renderer& r, ScreenModel& m, PtyTerminal& term) {
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
}

// Every known screen cell the window shows, where the renderer's shifts put it, and
// the cursor on its cell; in a window larger than the screen once it is cleared,
// every other cell blank.
void ExpectWindowShowsScreen(const PtyTerminal& term, const Renderer& r, const ScreenModel& m,
                             const std::string& context) {
  const int cursor_col = m.col + r.col_shift;
  const int cursor_row = m.row + r.row_shift;
  ASSERT_TRUE(cursor_col >= 1 && cursor_col <= term.Cols() && cursor_row >= 1 && cursor_row <= term.Rows())
      << context << ": the cursor's cell is off the window";
  ASSERT_EQ(term.Cursor().col, cursor_col) << context;
  ASSERT_EQ(term.Cursor().row, cursor_row) << context;
  for (int row = 1; row <= term.Rows(); ++row) {
    for (int col = 1; col <= term.Cols(); ++col) {
      const int c = col - r.col_shift, rr = row - r.row_shift;
      const TermCell t = term.Cell(col, row);
      const char32_t shown = t.glyph.empty() ? U' ' : t.glyph[0];
      const std::string at = context + " at " + std::to_string(col) + "," + std::to_string(row);
      if (c < 1 || c > 80 || rr < 1 || rr > 25) {
        if (m.cleared) {
          ASSERT_EQ(static_cast<int>(shown), ' ') << at << ": beside or below the screen";
        }
        continue;
      }
      const ScreenCell& cell = ModelCell(m, c, rr);
      if (!cell.known) continue;
      const char32_t want = PcCodePoint(cell.byte);
      ASSERT_EQ(static_cast<int>(shown), static_cast<int>(want)) << at;
      if (want != U' ') {
        ASSERT_EQ(t.fg, kTerminalColour[cell.attr & 15]) << at;
      }
    }
  }
}

// Any screen in any window, through resizes both ways: what the window shows is the
// screen's, and the cursor's cell is always on it.
TEST(RendererWindow, RandomScreensInWindowsOfAnySize) {
  std::mt19937 rng(2026);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<>(lo, hi)(rng); };
  for (int round = 0; round < 12; ++round) {
    int cols = pick(10, 140), rows = pick(3, 60);
    PtyTerminal term(cols, rows);
    term.Preload("$ the shell's line\r\n");
    ScreenModel m;
    Renderer r;
    const ScreenPos at = RendererReset(r, cols, rows, 1, 2);
    ModelReset(m, at.col, at.row);
    for (int step = 0; step < 40; ++step) {
      for (int i = pick(1, 30); i > 0; --i) {
        int what = pick(0, 99);
        if (what < 2) ModelClear(m);
        else if (what < 10) ModelPlaceCursor(m, pick(1, 80), pick(1, 25));
        else if (what < 16) ModelSetColour(m, pick(0, 15));
        else if (what < 22) ModelLineEnd(m);
        else if (what < 24) ModelEraseBack(m);
        else ModelPutByte(m, static_cast<std::uint8_t>(what < 40 ? ' ' : pick('!', '~')));
      }
      if (step % 7 == 6) {
        cols = pick(10, 140);
        rows = pick(3, 60);
        term.Resize(cols, rows);
        RendererResize(r, cols, rows);
      }
      Render(r, m, term);
      const std::string context = "round " + std::to_string(round) + " step " + std::to_string(step) + " in " +
                                  std::to_string(cols) + "x" + std::to_string(rows);
      ExpectWindowShowsScreen(term, r, m, context);
      if (HasFatalFailure()) return;
    }
  }
}

// The screen cut to a small window keeps every cell: the window made large again
// shows all of it.
TEST(RendererWindow, ASmallWindowLosesNothing) {
  PtyTerminal term(80, 25);
  ScreenModel m;
  ModelReset(m, 1, 1);
  Renderer r;
  RendererReset(r, 80, 25, 1, 1);
  ModelClear(m);
  Put(m, "top left");
  ModelPlaceCursor(m, 40, 20);
  Put(m, "typed here");
  Render(r, m, term);
  term.Resize(30, 8);
  RendererResize(r, 30, 8);
  Render(r, m, term);
  EXPECT_EQ(term.RowText(8), "     typed here") << "the cursor's row at the bottom, its column mid-window";
  EXPECT_EQ(term.Cursor().row, 8);
  EXPECT_EQ(term.Cursor().col, 16);
  Put(m, " more");
  Render(r, m, term);
  EXPECT_EQ(term.RowText(8), "     typed here more") << "in view, the view stays";
  term.Resize(80, 25);
  RendererResize(r, 80, 25);
  Render(r, m, term);
  EXPECT_EQ(term.RowText(1), "top left");
  EXPECT_EQ(term.RowText(20), std::string(39, ' ') + "typed here more");
  EXPECT_EQ(term.Cursor().col, 55);
  EXPECT_EQ(term.Cursor().row, 20);
}

// Every resize places the view anew, whatever the windows before it showed: the
// whole screen from the top left where the cursor's cell fits, else the part nearest
// the top left that holds it (the cursor's row on the window's last, its column
// mid-window).
TEST(RendererWindow, EveryResizePlacesTheViewAnew) {
  const struct {
    const char* name;
    ScreenPos cursor;
    std::vector<std::pair<int, int>> sizes;  // the window's, the first at the start
    int col_shift, row_shift;                // the last window's view
  } cases[] = {
      {"larger again after a short window", {28, 9}, {{80, 25}, {40, 8}, {70, 22}}, 0, 0},
      {"from a single cell to a small window", {28, 9}, {{50, 8}, {3, 1}, {1, 1}, {30, 5}}, 0, -4},
      {"from a single cell to the whole screen", {28, 9}, {{50, 8}, {1, 1}, {80, 25}}, 0, 0},
      {"larger than the screen after a small one", {28, 9}, {{80, 25}, {30, 8}, {100, 30}}, 0, 0},
      {"a row short, the cursor above it", {40, 20}, {{80, 25}, {10, 3}, {80, 24}}, 0, 0},
      {"the cursor at the corner, the window a cell short", {75, 25}, {{80, 25}, {20, 5}, {79, 25}}, 0, 0},
      {"the cursor beyond both edges", {75, 25}, {{80, 25}, {20, 5}, {60, 24}}, -20, -1},
      {"narrow, then wide and short", {70, 3}, {{80, 25}, {12, 25}, {80, 2}}, 0, -1},
  };
  for (const auto& c : cases) {
    auto [cols, rows] = c.sizes.front();
    PtyTerminal term(cols, rows);
    ScreenModel m;
    ModelReset(m, 1, 1);
    Renderer r;
    RendererReset(r, cols, rows, 1, 1);
    ModelClear(m);
    for (int row = 1; row <= 25; ++row) {
      ModelPlaceCursor(m, 1, row);
      Put(m, "row " + std::to_string(row) + std::string(60, '.') + "|");
    }
    ModelPlaceCursor(m, c.cursor.col, c.cursor.row);
    Render(r, m, term);
    for (size_t i = 1; i < c.sizes.size(); ++i) {
      std::tie(cols, rows) = c.sizes[i];
      term.Resize(cols, rows);
      RendererResize(r, cols, rows);
      Render(r, m, term);
      ExpectWindowShowsScreen(term, r, m,
                              std::string(c.name) + " in " + std::to_string(cols) + "x" + std::to_string(rows));
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(r.col_shift, c.col_shift) << c.name;
    EXPECT_EQ(r.row_shift, c.row_shift) << c.name;
    const int top = 1 - c.row_shift;
    EXPECT_EQ(term.RowText(1), ("row " + std::to_string(top) + std::string(60, '.') + "|")
                                   .substr(static_cast<size_t>(-c.col_shift), static_cast<size_t>(cols)))
        << c.name;
  }
}

// Lines written down a window shorter than the screen scroll it, the shell's lines
// with them, as the terminal's own writing would; a move back up draws it anew.
TEST(RendererWindow, AShortWindowFollowsTheCursorDown) {
  PtyTerminal term(80, 10);
  for (int i = 1; i <= 9; ++i) term.Preload("shell " + std::to_string(i) + "\r\n");
  ScreenModel m;
  Renderer r;
  const ScreenPos at = RendererReset(r, 80, 10, 1, 10);
  ModelReset(m, at.col, at.row);
  for (int i = 1; i <= 4; ++i) {
    Put(m, "line " + std::to_string(i));
    ModelLineEnd(m);
  }
  Render(r, m, term);
  EXPECT_EQ(term.RowText(1), "shell 5");
  EXPECT_EQ(term.RowText(6), "line 1");
  EXPECT_EQ(term.RowText(9), "line 4");
  EXPECT_EQ(term.Cursor().row, 10);
  EXPECT_EQ(m.row, 14) << "the screen's row 14, on the window's last";
  ModelPlaceCursor(m, 1, 1);
  Put(m, "up");
  Render(r, m, term);
  EXPECT_EQ(term.RowText(1), "up");
  EXPECT_EQ(term.RowText(10), "line 1") << "the screen's rows 1 to 10";
}

// In a tall window, a program that starts below the shell's lines has the screen
// placed at its cursor; it moves down the window as it scrolls, leaving the shell's
// lines where they are, then the window scrolls. Once cleared, the screen stands at
// the top left, the rest of the window blank.
TEST(RendererWindow, ATallWindowKeepsTheShellsLinesUntilTheClear) {
  PtyTerminal term(80, 50);
  for (int i = 1; i <= 30; ++i) term.Preload("shell " + std::to_string(i) + "\r\n");
  ScreenModel m;
  Renderer r;
  const ScreenPos at = RendererReset(r, 80, 50, 1, 31);
  ModelReset(m, at.col, at.row);
  EXPECT_EQ(at.row, 25) << "the cursor's row is the screen's last";
  for (int i = 1; i <= 3; ++i) {
    Put(m, "line " + std::to_string(i));
    ModelLineEnd(m);
  }
  Render(r, m, term);
  EXPECT_EQ(term.RowText(30), "shell 30");
  EXPECT_EQ(term.RowText(31), "line 1");
  EXPECT_EQ(term.RowText(33), "line 3");
  EXPECT_EQ(term.Cursor().row, 34);
  EXPECT_TRUE(term.ScrollbackLines().empty()) << "nothing scrolled yet";
  for (int i = 4; i <= 20; ++i) {
    Put(m, "line " + std::to_string(i));
    ModelLineEnd(m);
  }
  Render(r, m, term);
  EXPECT_EQ(term.RowText(50), "");
  EXPECT_EQ(term.RowText(49), "line 20");
  EXPECT_EQ(term.RowText(30), "line 1");
  EXPECT_EQ(term.RowText(29), "shell 30");
  EXPECT_EQ(term.RowText(1), "shell 2") << "the window scrolled by one at its bottom";
  ASSERT_EQ(term.ScrollbackLines().size(), 1u);
  EXPECT_EQ(term.ScrollbackLines().back(), "shell 1");
  ModelClear(m);
  Put(m, "menu");
  Render(r, m, term);
  EXPECT_EQ(term.RowText(1), "menu");
  for (int row = 2; row <= 50; ++row) EXPECT_EQ(term.RowText(row), "") << row;
  EXPECT_EQ(term.Cursor().row, 1);
  EXPECT_EQ(term.Cursor().col, 5);
}

// In a wide window the shell's text beside the screen stays until the program clears
// the screen: blanks it writes are not erased to the window's edge, nor is the window
// cleared when every cell of the screen is blank.
TEST(RendererWindow, AWideWindowKeepsTheShellsTextBesideTheScreenUntilTheClear) {
  PtyTerminal term(100, 25);
  for (int row = 1; row <= 25; ++row) term.Preload("\x1b[" + std::to_string(row) + ";81Hbeside " + std::to_string(row));
  term.Preload("\x1b[H");  // where the shell's cursor stands
  ScreenModel m;
  Renderer r;
  const ScreenPos at = RendererReset(r, 100, 25, 1, 1);
  ModelReset(m, at.col, at.row);
  Put(m, "abc" + std::string(30, ' '));
  Render(r, m, term);
  EXPECT_EQ(term.RowText(1), "abc" + std::string(77, ' ') + "beside 1");
  Put(m, std::string(80 * 25 - 33, ' '));  // every cell blank and known; the last scrolls
  Render(r, m, term);
  EXPECT_EQ(term.RowText(1), std::string(80, ' ') + "beside 2");
  EXPECT_EQ(term.RowText(24), std::string(80, ' ') + "beside 25");
  ModelClear(m);
  Render(r, m, term);
  EXPECT_EQ(term.ScreenText().find("beside"), std::string::npos) << "cleared with the screen";
}

// Where the cursor's place is not known, the first frame clears the window and
// starts at its top left, whatever the shell left.
TEST(RendererWindow, AnUnknownCursorPlaceStartsFromTheTopLeft) {
  PtyTerminal term(80, 25);
  for (int i = 1; i <= 10; ++i) term.Preload("shell " + std::to_string(i) + "\r\n");
  ScreenModel m;
  Renderer r;
  const ScreenPos at = RendererReset(r, 80, 25, 0, 0);
  EXPECT_EQ(at.col, 1);
  EXPECT_EQ(at.row, 1);
  ModelReset(m, at.col, at.row);
  Put(m, "I can't find it");
  ModelLineEnd(m);
  std::string out;
  RenderScreen(r, m, ModelTakeScrolls(m), out);
  term.Preload(out);
  EXPECT_EQ(term.RowText(1), "I can't find it");
  EXPECT_EQ(term.ScreenText().find("shell"), std::string::npos);
  EXPECT_EQ(term.Cursor().row, 2);
  EXPECT_EQ(term.Cursor().col, 1);
}

}  // namespace
