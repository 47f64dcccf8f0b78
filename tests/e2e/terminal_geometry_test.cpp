// Both programs at other window sizes, after a resize, and with TERM unset or "dumb":
// the PC's wrap and scroll rules hold and nothing breaks.

#include <signal.h>

#include <gtest/gtest.h>

#include "pty_terminal.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

struct Geometry : ::testing::Test {
  ScratchDir dir;
  void WithTriviaFile() { WriteFileBytes("trivia.dat", std::string(615 * 2, '\0')); }
};

TEST_F(Geometry, EditorMenuAtOtherSizes) {
  WithTriviaFile();
  struct {
    int cols, rows;
    int prompt_row;
  } sizes[] = {{80, 24, 9}, {80, 25, 9}, {132, 50, 9}, {40, 25, 13}};
  for (auto s : sizes) {
    PtyTerminal term(s.cols, s.rows);
    term.Start({WDKEDIT_PATH}, dir.path);
    ASSERT_TRUE(term.WaitForText("Your Desire")) << s.cols << "x" << s.rows;
    if (s.cols >= 80) {
      EXPECT_EQ(term.RowText(s.prompt_row), kMenuPrompt) << s.cols << "x" << s.rows;
      EXPECT_EQ(term.RowText(7), "                             (A)Edit Trivia Questions");
    } else {
      // 40 columns: every line longer than the window wraps onto the next row.
      EXPECT_EQ(term.RowText(1), "              -=-==-=-=-The Wandrick 3.0");
      EXPECT_EQ(term.RowText(2), " 0-=-=-=-=-");
      EXPECT_EQ(term.RowText(10), std::string(29, ' ') + "(A)Edit Tri");
      EXPECT_EQ(term.RowText(s.prompt_row), kMenuPrompt);
    }
    term.Send("\x1b");
    ASSERT_TRUE(term.WaitForText("ZENTHRA BBS")) << s.cols << "x" << s.rows;
    EXPECT_EQ(term.WaitExit(), 0);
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

TEST_F(Geometry, DumbOrMissingTermGetsTheSameProgram) {
  WithTriviaFile();
  std::string first_output;
  for (const char* term_setting : {"TERM=xterm-256color", "TERM=dumb", "TERM="}) {
    PtyTerminal term(80, 25);
    term.Start({WDKEDIT_PATH}, dir.path, {term_setting});
    ASSERT_TRUE(term.WaitForText(kMenuPrompt)) << term_setting;
    term.Send("\x1b");
    EXPECT_EQ(term.WaitExit(), 0) << term_setting;
    if (first_output.empty())
      first_output = term.RawOutput();
    else
      EXPECT_EQ(term.RawOutput(), first_output) << term_setting << ": the same ECMA-48 output";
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
  std::string children = ReadFileBytes("/proc/" + std::to_string(term.Pid()) + "/task/" +
                                       std::to_string(term.Pid()) + "/children");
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
