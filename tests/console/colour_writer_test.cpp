// The colour-code writer on the screen model.

#include "console/colour_writer.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_io.h"

namespace {

// Writes `text` with WriteColour at the top left of a fresh screen and returns what
// row 1 shows with each cell's colour as a hex digit ("*" for a blinking cell).
struct Shown {
  std::string text;
  std::string colours;
  // A code at the very end changes this attribute without colouring a cell, so the cells alone
  // could not show that it was taken.
  int colour_after;
};

// Each call starts the console anew, so no colour is carried over from an earlier case; text
// without codes is expected in 7.
Shown WriteOnFreshScreen(const std::string& text, bool installer) {
  ScriptedIo io;
  StartConsole(io, installer);
  ClearWindow();
  WriteColour(text);
  Shown s{ModelRow(1), "", ConsoleScreen().attr};
  for (size_t i = 0; i < s.text.size(); ++i) {
    int col = static_cast<int>(i) + 1;
    // Screen columns count from 1, string positions from 0. A blinking cell gives "*" in place of
    // its digit, so which colour blinks is seen only in colour_after.
    s.colours += ModelBlink(col, 1) ? '*' : "0123456789ABCDEF"[ModelColour(col, 1)];
  }
  return s;
}

struct Case {
  const char* name;
  std::string text;
  std::string shown;
  std::string colours;
  int attr_after;  // the attribute left in force (blink bit 0x80)
};

// In "``2g" the first backtick has no code behind it and is shown in 7; the second must still open
// the code "`2", which gives the text "`g" and the colours "72". A writer that skipped both
// backticks together would show "2g" in the old colour.
const std::vector<Case> kEditorCases = {
    {"empty text writes nothing", "", "", "", 7},
    {"no backticks, odd first characters", "1%b plain", "1%b plain", "777777777", 7},
    {"code at the start", "`9Question?", "Question?", "999999999", 9},
    {"two codes in a row", "`0`2ab", "ab", "22", 2},
    {"code character after a code is text", "`00 - x", "0 - x", "AAAAA", 10},
    {"text after the last code", "`2Trivia Answer:", "Trivia Answer:", "22222222222222", 2},
    {"code at the end sets the colour for what follows", "`%Not Yet Installed`2", "Not Yet Installed",
     "FFFFFFFFFFFFFFFFF", 2},
    {"blinking light red", "`*hot", "hot", "***", 0x80 | 12},
    {"blinking red is an editor code", "`bred", "red", "***", 0x80 | 4},
    {"capital B is no code", "`Bx", "`Bx", "777", 7},
    {"unknown code is shown and later codes still work", "`z`4r", "`zr", "774", 4},
    {"a backtick at the end is shown", "ab`", "ab`", "777", 7},
    {"a backtick before a code is shown", "``2g", "`g", "72", 2},
};

TEST(ColourWriter, EditorTable) {
  for (const Case& c : kEditorCases) {
    Shown s = WriteOnFreshScreen(c.text, false);
    EXPECT_EQ(s.text, c.shown) << c.name;
    EXPECT_EQ(s.colours, c.colours) << c.name;
    EXPECT_EQ(s.colour_after, c.attr_after) << c.name;
  }
}

// With the installer's codes "`b" is plain text, so "`bred" fills five cells in 7, while "`*"
// still makes the x blink.
TEST(ColourWriter, InstallerHasNoBlinkingRedCode) {
  Shown s = WriteOnFreshScreen("`bred`*x", true);
  EXPECT_EQ(s.text, "`bredx");
  EXPECT_EQ(s.colours, "77777*");
}

// The two line ends, one of them after an empty text, bring "two" to row 3. Its code takes no
// column, so three letters leave the cursor at 4.
TEST(ColourWriter, LineEndsAndEmptyLines) {
  ScriptedIo io;
  StartConsole(io);
  ClearWindow();
  WriteColourLine("`2one");
  WriteColourLine("");
  WriteColour("`4two");
  EXPECT_EQ(ModelRow(1), "one");
  EXPECT_EQ(ModelRow(2), "");
  EXPECT_EQ(ModelRow(3), "two");
  EXPECT_EQ(ConsoleScreen().col, 4) << "WriteColour leaves the cursor right after the text";
  EXPECT_EQ(ConsoleScreen().row, 3);
}

// The 253 letters fill three rows of 80 and 13 cells of the fourth, and the line end moves the
// cursor to row 5. The code in bytes 254 and 255 must still be obeyed, with either set of codes.
TEST(ColourWriter, LongTextsWithAFinalCode) {
  for (bool installer : {false, true}) {
    std::string text(253, 'q');
    text += "`4";
    ASSERT_EQ(text.size(), 255u);
    ScriptedIo io;
    StartConsole(io, installer);
    ClearWindow();
    WriteColourLine(text);
    EXPECT_EQ(ModelRow(1), std::string(80, 'q'));
    EXPECT_EQ(ModelRow(4), std::string(13, 'q'));
    EXPECT_EQ(ConsoleScreen().attr, 4);
    EXPECT_EQ(ConsoleScreen().row, 5);
  }
}

}  // namespace
