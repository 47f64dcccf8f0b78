// The programs' start on a terminal: what they do when the terminal cannot be set up.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "pty_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace {

struct TerminalSetUp : ::testing::Test {
  ScratchDir dir;
};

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
