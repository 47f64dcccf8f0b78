// The programs' start on a terminal: answers that come late over a slow link, a
// terminal that cannot place its cursor, and one that cannot be set up.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "pty_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

struct TerminalSetUp : ::testing::Test {
  ScratchDir dir;
};

int CellsOnBlack(const PtyTerminal& term) {
  int n = 0;
  for (int r = 1; r <= term.Rows(); ++r)
    for (int c = 1; c <= term.Cols(); ++c) n += term.Cell(c, r).bg == 0;
  return n;
}

// Over a slow link the answers to the start-up questions come after the program has
// stopped waiting for them, with the shell's lines on the screen and its cursor below
// them: the first screen is drawn from the top left all the same, on black until the
// late dark answer takes the black off, and the late cursor report is no key.
TEST_F(TerminalSetUp, AnswersPastTheStartUpWaitDrawTheFirstScreenRight) {
  WriteFileBytes("trivia.dat", std::string(615, '\0'));
  const struct {
    const char* program;
    const char* prompt;  // the first screen's last row, as drawn
    int prompt_row;
    int cursor_col;
    const char* quit;
  } programs[] = {{WDKEDIT_PATH, kMenuPrompt, 9, 28, "\x1b"},
                  {WDKINS_PATH, "Your Desire great One [I] :", 10, 28, "Q\r"}};
  for (const auto& p : programs) {
    PtyTerminal term(80, 25);
    for (int i = 1; i <= 10; ++i) term.Preload("$ shell line " + std::to_string(i) + "\r\n");
    term.HoldAnswers();
    term.Start({p.program}, dir.path);
    ASSERT_TRUE(term.WaitFor([&] { return term.RowText(p.prompt_row) == p.prompt; })) << p.program << "\n"
                                                                                      << term.ScreenText();
    ASSERT_TRUE(term.WaitForKeyRead()) << p.program;
    EXPECT_EQ(term.ScreenText().find("shell line"), std::string::npos) << p.program << ": the window was cleared";
    EXPECT_EQ(term.Cursor().row, p.prompt_row) << p.program;
    EXPECT_EQ(term.Cursor().col, p.cursor_col) << p.program;
    EXPECT_EQ(CellsOnBlack(term), 80 * 25) << p.program << ": no word of the background yet";
    const std::string first_screen = term.ScreenText();

    term.ReleaseAnswers();
    ASSERT_TRUE(term.WaitFor([&] { return CellsOnBlack(term) == 0; })) << p.program << ": the dark answer counts";
    ASSERT_TRUE(term.WaitForKeyRead()) << p.program;
    EXPECT_EQ(term.ScreenText(), first_screen) << p.program << ": nothing typed by the late report";
    EXPECT_EQ(term.Cursor().col, p.cursor_col) << p.program;
    term.Send(p.quit);
    EXPECT_EQ(term.WaitExit(), 0) << p.program;
  }
}

// A terminal that cannot place its cursor (an editor's shell buffer) is refused as no
// terminal is: one line, status 1, no escape sequence, not even one in TERM.
TEST_F(TerminalSetUp, DumbTerminalIsRefused) {
  for (const char* program : {WDKEDIT_PATH, WDKINS_PATH}) {
    for (auto [term_name, shown] : {std::pair{"dumb", "dumb"}, {"dumb\x1b[2J", "dumb?[2J"}}) {
      std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
      PtyTerminal term(80, 25);
      term.Start({program}, dir.path, {std::string("TERM=") + term_name});
      EXPECT_EQ(term.WaitExit(), 1) << name;
      EXPECT_EQ(term.RowText(1), name + ": needs a terminal that can place its cursor (TERM is " + shown + ")") << name;
      EXPECT_EQ(term.RowText(2), "") << name;
      EXPECT_EQ(term.RawOutput().find('\x1b'), std::string::npos) << name;
      EXPECT_EQ(term.BackgroundQuestions(), 0) << name;
    }
  }
}

// With no descriptor left for the pipe that wakes the read on a signal, the program
// says so before it draws anything and ends with status 1.
TEST_F(TerminalSetUp, NoPipeForSignalsIsAClearMessage) {
  if (ProgramsRunByEmulator()) GTEST_SKIP() << "an emulator needs descriptors of its own to start the program";
  WriteFileBytes("trivia.dat", std::string(615, '\0'));
  for (const char* program : {WDKEDIT_PATH, WDKINS_PATH}) {
    std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    PtyTerminal term(80, 25);
    term.Start({"/bin/sh", "-c", "ulimit -n 4; exec " + ShellCommandOf(program)}, dir.path);
    EXPECT_EQ(term.WaitExit(), 1) << name;
    EXPECT_EQ(term.RowText(1), name + ": cannot create the pipe for signals: " + std::strerror(EMFILE)) << name;
    // Nothing drawn before the message (a sanitizer's runtime may add lines of its own
    // after it, with the descriptors this short).
    EXPECT_EQ(term.RawOutput().rfind(name + ": cannot create", 0), 0u) << name << ": nothing drawn";
  }
}

}  // namespace
