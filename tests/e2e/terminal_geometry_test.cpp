// Both programs at other window sizes and after resizes: the PC's screen stays 80
// by 25, shown whole at the top left of a larger window and in part, always with the
// cursor's cell, in a smaller one; its wrap and scroll rules hold and nothing breaks.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pty_terminal.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

struct Geometry : ::testing::Test {
  ScratchDir dir;
  void WithTriviaFile() { WriteFileBytes("trivia.dat", std::string(615 * 2, '\0')); }
};

const char kTitle[] = "              -=-==-=-=-The Wandrick 3.0 0-=-=-=-=-";

TEST_F(Geometry, EditorMenuAtOtherSizes) {
  WithTriviaFile();
  for (auto [cols, rows] : {std::pair{80, 24}, {80, 25}, {132, 50}, {40, 25}}) {
    const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    PtyTerminal term(cols, rows);
    term.Preload(std::string(static_cast<size_t>(cols), '$') + "\r\n");  // the shell's, to be cleared
    term.Start({WDKEDIT_PATH}, dir.path);
    ASSERT_TRUE(term.WaitForText("Your Desire")) << size;
    ASSERT_TRUE(term.WaitForKeyRead()) << size;
    // The screen's 80 columns, cut at the window's edge and not wrapped.
    EXPECT_EQ(term.RowText(1), std::string(kTitle).substr(0, static_cast<size_t>(cols))) << size;
    EXPECT_EQ(term.RowText(2), "") << size;
    EXPECT_EQ(term.RowText(7),
              std::string("                             (A)Edit Trivia Questions").substr(0, static_cast<size_t>(cols)))
        << size;
    EXPECT_EQ(term.RowText(9), kMenuPrompt) << size;
    EXPECT_EQ(term.Cursor().row, 9) << size;
    EXPECT_EQ(term.Cursor().col, 28) << size;
    for (int row = 10; row <= rows; ++row)
      EXPECT_EQ(term.RowText(row), "") << size << ": the rest cleared, row " << row;
    term.Send("\x1b");
    ASSERT_TRUE(term.WaitForText("ZENTHRA BBS")) << size;
    EXPECT_EQ(term.WaitExit(), 0) << size;
  }
}

TEST_F(Geometry, ResizeRedrawsWhatTheProgramPlaced) {
  WithTriviaFile();
  PtyTerminal term(80, 25);
  term.Start({WDKEDIT_PATH}, dir.path);
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  term.Resize(100, 30);
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(9) == kMenuPrompt; }));
  EXPECT_EQ(term.RowText(7), "                             (A)Edit Trivia Questions");
  EXPECT_EQ(term.Cursor().row, 9);
  EXPECT_EQ(term.Cursor().col, 28);

  term.Resize(30, 10);
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(7) == std::string(29, ' ') + "("; }));
  EXPECT_EQ(term.RowText(9), kMenuPrompt);
  EXPECT_EQ(term.RowText(1), "              -=-==-=-=-The Wa") << "cut at the new width, not reflowed";

  // The program goes on in the new window: the sign-off scrolls at the bottom.
  term.Send("\x1b");
  ASSERT_TRUE(term.WaitForText("(555)555-0137"));
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.RowText(9), "(555)555-0137") << "the last line end scrolled it up";
}

// Windows made smaller and larger again: each resize places the view anew, the whole
// screen from the top left where the cursor's cell fits, else the part nearest the top
// left that holds it; never the view an earlier window left.
TEST_F(Geometry, EachResizePlacesTheViewAnew) {
  WithTriviaFile();
  const std::vector<std::vector<std::pair<int, int>>> sequences = {
      {{40, 8}, {70, 22}},
      {{50, 8}, {3, 1}, {1, 1}, {30, 5}},
      {{50, 8}, {3, 1}, {1, 1}, {80, 25}},
      {{20, 4}, {100, 30}},
      {{12, 25}, {80, 9}},
      {{30, 8}, {30, 9}},
      {{80, 3}, {27, 25}, {26, 25}},
  };
  PtyTerminal first(80, 25);
  first.Start({WDKEDIT_PATH}, dir.path);
  ASSERT_TRUE(first.WaitForText(kMenuPrompt));
  ASSERT_TRUE(first.WaitForKeyRead());
  std::vector<std::string> menu;  // the screen's 25 rows, untrimmed to 80 columns
  for (int row = 1; row <= 25; ++row) menu.push_back(first.RowText(row) + std::string(80, ' '));
  first.Send("\x1b");
  ASSERT_EQ(first.WaitExit(), 0);
  const TermPos cursor = {28, 9};  // after the menu's prompt
  for (const auto& sizes : sequences) {
    std::string name = "80x25";
    PtyTerminal term(80, 25);
    term.Start({WDKEDIT_PATH}, dir.path);
    ASSERT_TRUE(term.WaitForText(kMenuPrompt));
    int cols = 80, rows = 25;
    for (auto [c, r] : sizes) {
      cols = c;
      rows = r;
      name += ' ';
      name += std::to_string(cols) + 'x';
      name += std::to_string(rows);
      term.Resize(cols, rows);
      ASSERT_TRUE(term.WaitFor([&] { return term.Cursor().col <= cols && term.Cursor().row <= rows; })) << name;
      ASSERT_TRUE(term.WaitForKeyRead()) << name;
    }
    const int row_shift = cursor.row <= rows ? 0 : rows - cursor.row;
    const int col_shift = cursor.col <= cols ? 0 : std::clamp(cols / 2 + 1 - cursor.col, cols - 80, 0);
    auto shown = [&](int row) {
      const int screen_row = row - row_shift;
      if (screen_row > 25) return std::string();
      std::string text = menu[static_cast<size_t>(screen_row - 1)].substr(static_cast<size_t>(-col_shift));
      text = text.substr(0, static_cast<size_t>(std::min(cols, 80 + col_shift)));
      return text.erase(text.find_last_not_of(' ') + 1);
    };
    ASSERT_TRUE(term.WaitFor([&] {
      for (int row = 1; row <= rows; ++row)
        if (term.RowText(row) != shown(row)) return false;
      return true;
    })) << name
        << ":\n"
        << term.ScreenText();
    EXPECT_EQ(term.Cursor().col, cursor.col + col_shift) << name;
    EXPECT_EQ(term.Cursor().row, cursor.row + row_shift) << name;
    term.Send("\x1b");
    EXPECT_EQ(term.WaitExit(), 0) << name;
  }
}

// A window made smaller and larger again while a line is typed: the screen loses no
// cell, the line being typed stays in sight while the window is small, and the whole
// screen comes back with the window; what was typed is all stored.
TEST_F(Geometry, SmallerAndLargerWhileALineIsTyped) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Q1", "A1"}}));
  PtyTerminal term(80, 25);
  term.Start({WDKEDIT_PATH}, dir.path);
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  term.Send("a");
  ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
  term.Send("E");
  ASSERT_TRUE(term.WaitForText(kQuestionPrompt));
  term.Send("Capital of");
  const std::string typed_row = std::string(kQuestionPrompt) + "Capital of";
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(14) == typed_row; }));

  term.Resize(30, 8);
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(8) == typed_row; })) << term.ScreenText();
  EXPECT_EQ(term.Cursor().row, 8) << "the row being typed, on the window";
  EXPECT_EQ(term.Cursor().col, 30);
  EXPECT_EQ(term.RowText(1), "Q0") << "the screen's rows 7 to 14";
  term.Send(" Peru?");
  // Past the window's edge the view moves along (by half a window, so where it stands
  // depends on how the keys came in); the cursor's cell is on the window.
  const std::string full_row = typed_row + " Peru?";
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(8).ends_with("Peru?"); })) << term.ScreenText();
  ASSERT_TRUE(term.WaitForKeyRead());
  const int cursor_col = term.Cursor().col;
  ASSERT_LT(cursor_col, 30);
  EXPECT_EQ(term.RowText(8), full_row.substr(static_cast<size_t>(36 - cursor_col)));
  EXPECT_EQ(term.Cursor().row, 8);

  term.Resize(80, 25);
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(14) == typed_row + " Peru?"; })) << term.ScreenText();
  EXPECT_EQ(term.RowText(1), "           -=-=-=-=-The Wandrick Trivia Editor-=-=-=-=-=-=-");
  EXPECT_EQ(term.RowText(3), RecordNumberRow(0, 1));
  EXPECT_EQ(term.RowText(13), kBrowserPrompt);
  EXPECT_EQ(term.Cursor().col, 36);
  EXPECT_EQ(term.Cursor().row, 14);
  term.Send("\rLima\r");
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(7) == "Capital of Peru?"; }));
  EXPECT_EQ(term.RowText(10), "LIMA");
  term.Send("\x1b\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(ReadFileBytes("trivia.dat").substr(0, 17),
            "\x10"
            "Capital of Peru?");
}

// Without TERM the program takes the terminal for an xterm-compatible one, as it is.
TEST_F(Geometry, MissingTermGetsTheSameProgram) {
  WithTriviaFile();
  std::string first_output;
  for (const char* term_setting : {"TERM=xterm-256color", "TERM="}) {
    PtyTerminal term(80, 25);
    term.Start({WDKEDIT_PATH}, dir.path, {term_setting});
    ASSERT_TRUE(term.WaitForText(kMenuPrompt)) << term_setting;
    term.Send("\x1b");
    EXPECT_EQ(term.WaitExit(), 0) << term_setting;
    if (first_output.empty()) first_output = term.RawOutput();
    else EXPECT_EQ(term.RawOutput(), first_output) << term_setting << ": the same ECMA-48 output";
  }
}

}  // namespace

namespace {

// Under a job-control shell, as a user runs it: stopped with SIGTSTP from outside
// (Ctrl-Z is a key in raw mode), then "fg".
TEST_F(Geometry, StopAndContinueHandBackTheTerminalAndRedraw) {
  WithTriviaFile();
  PtyTerminal term(80, 25);
  term.Start({"/bin/bash", "--norc", "--noprofile", "-i"}, dir.path, {"PS1=$ "});
  ASSERT_TRUE(term.WaitForText("$"));
  term.Send(ShellCommandOf(WDKEDIT_PATH) + "\r");
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  std::string children =
      ReadFileBytes("/proc/" + std::to_string(term.Pid()) + "/task/" + std::to_string(term.Pid()) + "/children");
  ASSERT_FALSE(children.empty());
  ::kill(std::stoi(children), SIGTSTP);
  ASSERT_TRUE(term.WaitForText("Stopped")) << "the shell has the terminal back";
  term.Send("printf '\\033[2J\\033[H'; echo cooked\r");
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(1) == "cooked"; })) << "the shell reads lines and clears";
  term.Send("fg\r");
  ASSERT_TRUE(term.WaitFor([&] { return term.RowText(1) == "              -=-==-=-=-The Wandrick 3.0 0-=-=-=-=-"; }))
      << "drawn again over what the shell wrote";
  EXPECT_EQ(term.RowText(9), kMenuPrompt);
  term.Send("\x1b");  // a single key, without Enter: raw mode is back
  ASSERT_TRUE(term.WaitForText("ZENTHRA BBS"));
  term.Send("exit\r");
  EXPECT_EQ(term.WaitExit(), 0);
}

}  // namespace
