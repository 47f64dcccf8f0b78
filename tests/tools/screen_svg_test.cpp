// The screen pictures: ScreenSvg read back cell by cell, and take_screenshots run
// against the real programs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "screen_svg.h"
#include "svg_reader.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace {

ScreenGrid BlankGrid(int cols, int rows) {
  ScreenGrid grid;
  grid.cols = cols;
  grid.rows = rows;
  grid.cells.assign(static_cast<size_t>(cols * rows), TermCell{U"", -1, -1, false, false, false});
  return grid;
}

void Put(ScreenGrid& grid, int col, int row, const std::u32string& text, int fg, bool blink = false) {
  for (char32_t c : text) {
    TermCell& cell = grid.cells[static_cast<size_t>((row - 1) * grid.cols + (col - 1))];
    cell.glyph = c == U' ' ? U" " : std::u32string(1, c);
    cell.fg = fg;
    cell.blink = blink;
    ++col;
  }
}

// A cell in the terminal's own colour, or in one outside its sixteen, is drawn as the
// PC's light grey, the colour a DOS screen starts in.
TEST(ScreenSvg, ColoursOutsideThePaletteAreLightGrey) {
  for (int index : {-1, -2, 16}) EXPECT_EQ(PaletteColour(index), "#AAAAAA") << index;
}

// Every cell comes back where it was, in its colour and blink: runs split at
// colour changes and long gaps, markup characters escaped, glyphs as UTF-8.
TEST(ScreenSvg, CellsComeBackWhereTheyWere) {
  ScreenGrid grid = BlankGrid(40, 5);
  Put(grid, 1, 1, U"Your Desire(", 5);
  Put(grid, 13, 1, U"Esc to Quit", 3);
  Put(grid, 24, 1, U")", 5);
  Put(grid, 26, 1, U":", 11);
  Put(grid, 1, 2, U"a  b", 2);
  Put(grid, 20, 2, U"far", 2);  // a long gap of one colour
  Put(grid, 40, 2, U"z", 15);   // the last column
  Put(grid, 5, 3, U"<&>\"'", 7);
  Put(grid, 1, 4, U"░▒▓█é", 14);
  Put(grid, 10, 4, U"blink", 9, true);
  Put(grid, 15, 4, U"still", 9);     // same colour, no blink
  Put(grid, 3, 5, U"a\u0001b", 10);  // not allowed in XML
  grid.cursor = {26, 3};

  SvgScreen back = ReadScreenSvg(ScreenSvg(grid));
  ASSERT_EQ(back.error, "");
  ASSERT_EQ(back.cols, 40);
  ASSERT_EQ(back.rows, 5);
  EXPECT_EQ(back.RowText(1), "Your Desire(Esc to Quit) :");
  EXPECT_EQ(back.RowText(2), "a  b" + std::string(15, ' ') + "far" + std::string(17, ' ') + "z");
  EXPECT_EQ(back.RowText(3), "    <&>\"'");
  EXPECT_EQ(back.RowText(4), "░▒▓█é    blinkstill");
  EXPECT_EQ(back.RowText(5), "  a\uFFFDb");
  for (int row = 1; row <= grid.rows; ++row) {
    for (int col = 1; col <= grid.cols; ++col) {
      const TermCell& want = grid.At(col, row);
      if (want.glyph.empty() || want.glyph == U" ") continue;
      EXPECT_EQ(back.At(col, row).colour, PaletteColour(want.fg)) << col << "," << row;
      EXPECT_EQ(back.At(col, row).blink, want.blink) << col << "," << row;
    }
  }
  EXPECT_EQ(back.cursor_col, 26);
  EXPECT_EQ(back.cursor_row, 3);
}

TEST(ScreenSvg, CursorTakesTheColourOfItsCellAndHidesWhenHidden) {
  ScreenGrid grid = BlankGrid(80, 25);
  Put(grid, 80, 25, U"x", 12);
  grid.cursor = {80, 25};
  SvgScreen shown = ReadScreenSvg(ScreenSvg(grid));
  ASSERT_EQ(shown.error, "");
  EXPECT_EQ(shown.cursor_col, 80);
  EXPECT_EQ(shown.cursor_row, 25);
  EXPECT_EQ(shown.cursor_colour, "#5555FF");

  grid.cursor_visible = false;
  SvgScreen hidden = ReadScreenSvg(ScreenSvg(grid));
  ASSERT_EQ(hidden.error, "");
  EXPECT_EQ(hidden.cursor_col, 0);
}

// The reader is what the other tests trust, so it must refuse broken files.
TEST(SvgReader, RefusesMalformedFiles) {
  const char* head = "<svg width=\"24\" height=\"24\">";
  const std::string cases[] = {
      std::string(head) + "<text x=\"0\" y=\"18\" fill=\"#AAAAAA\">a</text>",             // never closed
      std::string(head) + "<text x=\"0\" y=\"18\" fill=\"#AAAAAA\">a</tspan></svg>",      // mismatched
      std::string(head) + "<text x=\"0\" y=\"18\" fill=\"#AAAAAA\">a<b</text></svg>",     // raw '<'
      std::string(head) + "<text x=\"0\" y=\"18\" fill=\"#AAAAAA\">&nbsp;</text></svg>",  // unknown entity
      std::string(head) + "<text x=\"0\" y=\"18\" fill=\"#AAAAAA\">\x01</text></svg>",    // control byte
      std::string(head) + "<text x=0 y=\"18\" fill=\"#AAAAAA\">a</text></svg>",           // unquoted
      std::string(head) + "<text x=\"5\" y=\"18\" fill=\"#AAAAAA\">a</text></svg>",       // off the grid
      std::string(head) + "<text x=\"0\" y=\"18\" fill=\"#AAAAAA\">abc</text></svg>",     // past the edge
      std::string(head) + "</svg><svg></svg>",                                            // two roots
  };
  for (const auto& svg : cases) EXPECT_NE(ReadScreenSvg(svg).error, "") << svg;
  EXPECT_EQ(ReadScreenSvg(std::string(head) + "<text x=\"12\" y=\"18\" fill=\"#AAAAAA\">&lt;</text></svg>\n").error,
            "");
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TakeScreenshots, DrawsEachMainScreenOfTheRealPrograms) {
  ScratchDir dir;
  ProgramRun run = RunProgram({TAKE_SCREENSHOTS_PATH, BUILD_DIR, dir.path + "/screens"});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string signoff_gap(25, ' '), column_40(39, ' ');
  const struct {
    const char* name;
    int row;
    std::string text;
  } rows[] = {
      {"editor-menu", 9, "Your Desire(Esc to Quit) :"},
      {"editor-browser", 3, "Question Number [0] of[35]"},
      {"editor-browser", 7, "What is the capital of France?"},
      {"editor-browser", 13, "You wish to ? :"},
      {"editor-edit", 14, "Enter new Question:"},
      {"installer-menu", 5, "Not Yet Installed"},
      {"installer-done", 1, "The Wandrick has Been installed."},
      {"installer-done", 8, "c:\\vorn\\wdk\\Wandrick * c:\\vorn"},
      {"installer-done", 20, "Orvellan..1996" + signoff_gap + "Orvellan"},
      {"installer-done", 21, column_40 + "<555-555-0137>"},
      {"installer-done", 22, column_40 + "Hammer Any key"},
  };
  for (const auto& r : rows) {
    SvgScreen screen = ReadScreenSvg(ReadFile(dir.path + "/screens/" + r.name + ".svg"));
    ASSERT_EQ(screen.error, "") << r.name;
    EXPECT_EQ(screen.RowText(r.row), r.text) << r.name << " row " << r.row;
  }

  // The real programs' colours, through the terminal, in the picture as the PC's own.
  const struct {
    const char* name;
    int row;
    const char* text;  // the first cell of it
    const char* colour;
  } colours[] = {
      {"editor-menu", 1, "-=-==", "#55FF55"},          // light green
      {"editor-menu", 1, "The Wandrick", "#5555FF"},   // light blue
      {"editor-menu", 3, "[", "#AA00AA"},              // magenta
      {"editor-menu", 3, "Trivia", "#55FFFF"},         // light cyan
      {"editor-menu", 7, "(A", "#00AA00"},             // green
      {"editor-menu", 7, "A)", "#FF55FF"},             // light magenta
      {"editor-menu", 9, "Esc to", "#00AAAA"},         // cyan
      {"editor-menu", 9, ":", "#FFFF55"},              // yellow
      {"installer-done", 1, "installed.", "#FF5555"},  // light red
  };
  for (const auto& c : colours) {
    SvgScreen screen = ReadScreenSvg(ReadFile(dir.path + "/screens/" + c.name + ".svg"));
    size_t at = screen.RowText(c.row).find(c.text);
    ASSERT_NE(at, std::string::npos) << c.name << " row " << c.row << ": " << c.text;
    EXPECT_EQ(screen.At(static_cast<int>(at) + 1, c.row).colour, c.colour) << c.name << ": " << c.text;
  }

  SvgScreen done = ReadScreenSvg(ReadFile(dir.path + "/screens/installer-done.svg"));
  EXPECT_TRUE(done.At(23, 1).blink) << "\"installed.\" blinks";
  EXPECT_FALSE(done.At(1, 1).blink);
  EXPECT_EQ(done.cursor_col, 54);
  EXPECT_EQ(done.cursor_row, 22);
}

}  // namespace
