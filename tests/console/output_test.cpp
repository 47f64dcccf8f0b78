// Console output on the screen model: the PC's rules of writing, wrapping, scrolling.

#include <gtest/gtest.h>

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "console/screen/screen_model.h"
#include "tests/support/scripted_io.h"

namespace {

// Starts a console with a cleared window for each test and lets the tests write through the
// console services, then read the result from the screen model. The member m is a reference bound
// before SetUp runs, so the tests rely on the console keeping one model and changing it in place.
// Columns and rows count from 1.
struct Screen : ::testing::Test {
  void SetUp() override {
    StartConsole(io);
    ClearWindow();
  }
  ScriptedIo io;
  const ScreenModel& m = ConsoleScreen();
};

TEST_F(Screen, EightyCharacterLineWithLineEndLeavesAnEmptyRow) {
  WriteText(std::string(80, 'x'));
  EXPECT_EQ(m.col, 1) << "writing in the last column moves on at once";
  EXPECT_EQ(m.row, 2);
  WriteLineEnd();
  EXPECT_EQ(m.row, 3);
  EXPECT_EQ(ModelRow(2), "");
}

TEST_F(Screen, BottomRowScrollsAsSoonAsTheLastColumnIsWritten) {
  PlaceCursor(1, 1);
  WriteText("top");
  PlaceCursor(1, 25);
  SetColour(4);
  // After 79 characters the cursor stands in column 80 and nothing has moved. The 80th fills the
  // row and scrolls at once, which carries the full row up to 24.
  WriteText(std::string(79, 'b'));
  EXPECT_EQ(ModelRow(1), "top");
  WriteText("b");
  EXPECT_EQ(ModelRow(1), "") << "the window moved up one row";
  EXPECT_EQ(ModelRow(24), std::string(80, 'b'));
  EXPECT_EQ(ModelRow(25), "");
  EXPECT_EQ(ModelCell(m, 1, 25).attr, 4) << "the new bottom row takes the current attribute";
  EXPECT_EQ(m.col, 1);
  EXPECT_EQ(m.row, 25);
}

TEST_F(Screen, TheFourActingBytes) {
  // Two backspaces take the cursor from column 4 to 2, so X replaces b and leaves the cursor in
  // column 3.
  WriteText("abc\x08\x08X");
  EXPECT_EQ(ModelRow(1), "aXc") << "backspace moves left without erasing";
  WriteText("\r\x08\x08Y");
  EXPECT_EQ(ModelRow(1), "YXc") << "carriage return goes to column 1; backspace stops there";
  WriteText("\nZ");
  EXPECT_EQ(ModelRow(2), " Z") << "line feed goes down in the same column";
  // The bell must reach the terminal at once, with no call to PresentScreen.
  size_t before = io.output.size();
  WriteText("\a");
  EXPECT_EQ(io.output.back(), '\a');
  EXPECT_GT(io.output.size(), before);
  EXPECT_EQ(ModelRow(2), " Z") << "the bell shows nothing";
  EXPECT_EQ(m.col, 3);
}

TEST_F(Screen, OtherControlBytesAreCells) {
  // The length is given because the text holds a zero byte, which would otherwise end it after two
  // characters.
  WriteText(std::string("\t\x1b\x00\x7f\xff", 5));
  EXPECT_EQ(m.col, 6);
  EXPECT_EQ(ModelCell(m, 1, 1).byte, 9);
  EXPECT_EQ(ModelCell(m, 2, 1).byte, 0x1b);
  EXPECT_EQ(ModelCell(m, 5, 1).byte, 0xff);
}

TEST_F(Screen, PlaceCursorOutsideTheWindowIsIgnored) {
  PlaceCursor(40, 22);
  EXPECT_EQ(m.col, 40);
  EXPECT_EQ(m.row, 22);
  // The first two pairs and the fourth are one step outside the window on one side; a refused move
  // leaves both coordinates alone.
  for (auto [c, r] : {std::pair{81, 1}, {0, 5}, {5, 0}, {1, 26}, {-1, -1}}) {
    PlaceCursor(c, r);
    EXPECT_EQ(m.col, 40);
    EXPECT_EQ(m.row, 22);
  }
}

TEST_F(Screen, SetColourBlinkAndBackground) {
  // The low four bits are the colour and 16 asks for blinking, kept as 0x80: 28 is 16 + 12 and
  // gives 0x80 | 12. Higher bits are ignored, as 255 shows.
  struct {
    int n;
    int attr;
  } cases[] = {{20, 0x80 | 4}, {28, 0x80 | 12}, {12, 12}, {0, 0}, {255, 0x80 | 15}, {16, 0x80}};
  for (auto c : cases) {
    SetColour(c.n);
    EXPECT_EQ(m.attr, c.attr) << c.n;
  }
}

TEST_F(Screen, ClearWindowFillsWithTheCurrentAttribute) {
  WriteText("junk");
  SetColour(3);
  ClearWindow();
  EXPECT_EQ(m.col, 1);
  EXPECT_EQ(m.row, 1);
  EXPECT_EQ(ModelText(), "");
  EXPECT_EQ(ModelCell(m, 80, 25).attr, 3);
  EXPECT_TRUE(ModelCell(m, 80, 25).known);
}

// The PC's screen is 80 by 25 whatever the window: a smaller one loses no cell, and
// the screen is the same when the window is large again.
TEST_F(Screen, AWindowResizedKeepsEveryCell) {
  PlaceCursor(70, 20);
  WriteText("q");
  // The written cell at column 70, row 20 lies outside the 30 by 8 window, so that size shows
  // whether cells beyond the window survive.
  for (auto [cols, rows] : {std::pair{30, 8}, {132, 50}, {80, 25}}) {
    io.cols = cols;
    io.rows = rows;
    io.resized = true;
    PresentScreen();
    EXPECT_EQ(m.cols, 80);
    EXPECT_EQ(m.rows, 25);
    EXPECT_EQ(ModelRow(20), std::string(69, ' ') + "q") << cols << "x" << rows;
    EXPECT_EQ(m.col, 71) << cols << "x" << rows;
    EXPECT_EQ(m.row, 20) << cols << "x" << rows;
  }
}

}  // namespace
