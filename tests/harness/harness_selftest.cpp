// Checks the pty harness against tiny shell programs, so faults in the
// harness are not mistaken for faults in the programs it drives.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pty_terminal.h"
#include "tests/support/call_forms.h"
#include "tests/support/process_state.h"
#include "tests/support/root_check.h"
#include "tests/support/scripted_io.h"

namespace {

void Sh(PtyTerminal& term, const std::string& script, const std::string& cwd = ".",
        const std::vector<std::string>& env = {}) {
  term.Start({"/bin/sh", "-c", script}, cwd, env);
}

// True when the process sleeps in a pause (sleep(1) does). The test below waits for
// this state, not for a time: its `sleep` stands for a program that waits for no key.
bool SleepsInAPause(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return file >> number && IsSleep(static_cast<std::uint64_t>(number));
}

TEST(PtyTerminalScreen, ReportsColourAndAttributesPerCell) {
  PtyTerminal term;
  Sh(term, R"(printf '\033[31mR\033[94;5mB\033[0;1;7;44mX\033[0;103mY\033[0mD')");
  ASSERT_EQ(term.WaitExit(), 0);

  struct Expected {
    int col;
    std::u32string glyph;
    int fg, bg;
    bool blink, bold, reverse;
  };
  const Expected cases[] = {
      {1, U"R", 1, -1, false, false, false},  {2, U"B", 12, -1, true, false, false},
      {3, U"X", -1, 4, false, true, true},    {4, U"Y", -1, 11, false, false, false},
      {5, U"D", -1, -1, false, false, false}, {6, U"", -1, -1, false, false, false},  // never written
  };
  for (const auto& want : cases) {
    SCOPED_TRACE("column " + std::to_string(want.col));
    TermCell cell = term.Cell(want.col, 1);
    EXPECT_EQ(cell.glyph, want.glyph);
    EXPECT_EQ(cell.fg, want.fg);
    EXPECT_EQ(cell.bg, want.bg);
    EXPECT_EQ(cell.blink, want.blink);
    EXPECT_EQ(cell.bold, want.bold);
    EXPECT_EQ(cell.reverse, want.reverse);
  }
  EXPECT_EQ(term.RowText(1), "RBXYD");
}

TEST(PtyTerminalScreen, DecodesUtf8AndDoubleWidthCharacters) {
  PtyTerminal term;
  Sh(term, "printf 'é中x'");
  ASSERT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.Cell(1, 1).glyph, U"é");
  EXPECT_EQ(term.Cell(2, 1).glyph, U"中");
  EXPECT_EQ(term.Cell(3, 1).glyph, U"");  // right half of 中
  EXPECT_EQ(term.Cell(4, 1).glyph, U"x");
  EXPECT_EQ(term.RowText(1), "é中x");
  EXPECT_THROW(term.Cell(81, 1), std::out_of_range);
}

TEST(PtyTerminalScreen, TracksCursorPositionAndVisibility) {
  struct Case {
    const char* script;
    TermPos cursor;
    bool visible;
  };
  const Case cases[] = {
      {"printf 'ab\\ncd'", {3, 2}, true},
      {"printf '\\033[5;10H'", {10, 5}, true},
      {"printf '\\033[?25l\\033[25;80H'", {80, 25}, false},
      {"printf '\\033[?25l\\033[?25h'", {1, 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    PtyTerminal term;
    Sh(term, c.script);
    ASSERT_EQ(term.WaitExit(), 0);
    EXPECT_EQ(term.Cursor().col, c.cursor.col);
    EXPECT_EQ(term.Cursor().row, c.cursor.row);
    EXPECT_EQ(term.CursorVisible(), c.visible);
  }
}

TEST(PtyTerminalScreen, KeepsPreloadedTextAboveProgramOutput) {
  PtyTerminal term;
  term.Preload("$ prog\r\n");
  Sh(term, "printf hello");
  ASSERT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.RowText(1), "$ prog");
  EXPECT_EQ(term.RowText(2), "hello");
  EXPECT_EQ(term.RawOutput(), "hello");  // preloaded bytes are not the program's
}

TEST(PtyTerminalScreen, KeepsLinesScrolledOffTheTop) {
  PtyTerminal term(80, 25);
  Sh(term, "seq 1 30");
  ASSERT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.ScrollbackLines(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(term.RowText(1), "7");
  EXPECT_EQ(term.RowText(24), "30");
  EXPECT_EQ(term.RowText(25), "");
}

TEST(PtyTerminalScreen, ReadsAllOutputOfAProgramThatExits) {
  {
    // Many times what the pty buffers, so the child blocks on us repeatedly.
    PtyTerminal term;
    Sh(term, "seq 1 20000");
    ASSERT_EQ(term.WaitExit(), 0);
    EXPECT_EQ(term.RowText(24), "20000");
  }
  {
    // Ended before anything was read: the output still waits in the pty.
    PtyTerminal term;
    Sh(term, "printf last");
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(term.Pid()), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(term.WaitExit(), 0);
    EXPECT_EQ(term.RowText(1), "last");
  }
}

TEST(PtyTerminalScreen, CountsBellsAndKeepsRawBytes) {
  PtyTerminal term;
  Sh(term, R"(printf 'a\a\033[1mb\a')");
  ASSERT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.BellCount(), 2);
  EXPECT_EQ(term.RawOutput(), "a\a\033[1mb\a");
  term.ClearRawOutput();
  EXPECT_EQ(term.RawOutput(), "");
  EXPECT_EQ(term.RowText(1), "ab");
}

// libvterm's erases take the background in force; asked, the harness makes them keep
// the default one, as GNU screen's do without "defbce". Writing is unchanged.
TEST(PtyTerminalScreen, ErasesKeepTheDefaultBackgroundWhereAsked) {
  for (bool keep_default : {false, true}) {
    SCOPED_TRACE(keep_default ? "erases keep the default" : "erases take the background in force");
    PtyTerminal term(20, 3);
    if (keep_default) term.EraseWithDefaultBackground();
    const int erased = keep_default ? -1 : 4;
    term.Preload("\x1b[44mab\x1b[K\r\n\x1b[2J\x1b[3;1Hc\nd\x1b[0m");
    EXPECT_EQ(term.Cell(1, 2).bg, 4) << "written on blue, then scrolled up";
    EXPECT_EQ(term.Cell(2, 2).bg, erased) << "cleared by the full erase";
    EXPECT_EQ(term.Cell(2, 3).bg, 4) << "written";
    EXPECT_EQ(term.Cell(5, 3).bg, erased) << "the row a line feed on the bottom row brought in";
    term.Preload("\x1b[44m\x1b[1;1H\x1b[K");
    EXPECT_EQ(term.Cell(10, 1).bg, erased) << "the background in force taken up again after an erase";
  }
}

// The bytes in hex, as the script below shows what it read.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// By default the background question gets a black background's answer, ahead of the
// cursor report; a terminal that says nothing can be asked for, and the answers can be
// held back as by a slow link.
TEST(PtyTerminalIo, AnswersTheBackgroundQuestionOrHoldsItsAnswers) {
  const std::string script =
      "stty raw -echo; printf '\\033]11;?\\007\\033[6n'; r=$(dd bs=1 count=31 2>/dev/null); "
      "stty sane; printf '%s' \"$r\" | od -An -tx1 -v | tr -d ' \\n'";
  const std::string dark = "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[1;1R";
  const std::string reports = "\x1b[1;1R\x1b[1;1R\x1b[1;1R\x1b[1;1R\x1b[1;1R\x1b[1;1R";
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind == 0 ? "dark" : kind == 1 ? "unanswered" : "held");
    PtyTerminal term(100, 5);
    if (kind == 1) term.LeaveBackgroundUnanswered();
    if (kind == 2) term.HoldAnswers();
    Sh(term, script);
    if (kind == 1) term.Send(reports.substr(6));  // what dd still waits for, after the cursor's report
    if (kind == 2) {
      ASSERT_TRUE(term.WaitForKeyRead());
      EXPECT_EQ(term.RowText(1), "") << "nothing answered yet";
      term.ReleaseAnswers();
    }
    EXPECT_TRUE(term.WaitForText(Hex((kind == 1 ? reports : dark).substr(0, 31)))) << term.ScreenText();
    EXPECT_EQ(term.BackgroundQuestions(), 1);
    EXPECT_EQ(term.WaitExit(), 0);
  }
}

TEST(PtyTerminalIo, AnswersCursorPositionQuery) {
  PtyTerminal term;
  // The reply is read in raw mode so it arrives whole and unechoed, then
  // shown in hex so the test can see every byte of it.
  Sh(term,
     "stty raw -echo; printf '\\033[3;5H\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); "
     "stty sane; printf '%s' \"$r\" | od -An -tx1");
  EXPECT_TRUE(term.WaitForText("1b 5b 33 3b 35 52")) << term.ScreenText();
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(PtyTerminalIo, SendsKeysToTheProgram) {
  PtyTerminal term;
  Sh(term, "read line; echo \"got:$line\"");
  term.Send("hi\r");
  EXPECT_TRUE(term.WaitForText("got:hi")) << term.ScreenText();
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(PtyTerminalIo, GivesChildTheEnvironmentAndDirectory) {
  setenv("HARNESS_FROM_PARENT", "inherited", 1);
  PtyTerminal term;
  Sh(term, R"x(printf '%s|%s|%s|%s|%s' "$TERM" "$LANG" "$HARNESS_FROM_PARENT" "$PROBE" "$(pwd)")x", "/tmp",
     {"LANG=xx", "PROBE=42"});
  ASSERT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.RowText(1), "xterm-256color|xx|inherited|42|/tmp");
}

TEST(PtyTerminalIo, BytesTypedBeforeTheStartAreTakenInByTheShellsTerminal) {
  PtyTerminal term;
  term.TypeBeforeStart("ab\r");
  // Canonical mode took the Enter in as a line feed, and echoed the line, before the
  // program made the terminal raw.
  Sh(term, "stty raw -echo; dd bs=1 count=3 2>/dev/null | od -An -tx1; stty sane");
  EXPECT_TRUE(term.WaitForText("61 62 0a")) << term.ScreenText();
  EXPECT_EQ(term.RowText(1), "ab");
  EXPECT_EQ(term.WaitExit(), 0);
}

TEST(PtyTerminalIo, DoesNotLeakDescriptorsIntoChild) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately inheritable
  ASSERT_GE(fd, 3);
  PtyTerminal term;
  Sh(term, "[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && echo leaked || echo clean");
  ASSERT_EQ(term.WaitExit(), 0);
  close(fd);
  EXPECT_EQ(term.RowText(1), "clean");
}

TEST(PtyTerminalIo, ResizeReachesTheProgram) {
  PtyTerminal term(100, 30);
  Sh(term, "trap 'stty size; exit 0' WINCH; stty size; while :; do sleep 0.02; done");
  ASSERT_TRUE(term.WaitForText("30 100")) << term.ScreenText();
  term.Resize(90, 20);
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_TRUE(term.WaitForText("20 90")) << term.ScreenText();
  EXPECT_EQ(term.Cols(), 90);
  EXPECT_EQ(term.Rows(), 20);
  EXPECT_THROW(term.RowText(21), std::out_of_range);
}

TEST(PtyTerminalProcess, ReportsExitStatus) {
  struct Case {
    std::vector<std::string> argv;
    std::string cwd;
    int status;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, ".", 0},
      {{"/bin/sh", "-c", "exit 3"}, ".", 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, ".", 128 + SIGTERM},
      {{"/bin/sh", "-c", "kill -KILL $$"}, ".", 128 + SIGKILL},
      {{"/nonexistent/program"}, ".", kChildExecFailed},
      {{"/bin/true"}, "/nonexistent/directory", kChildSetupFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.back() + " in " + c.cwd);
    PtyTerminal term;
    term.Start(c.argv, c.cwd);
    EXPECT_EQ(term.WaitExit(), c.status);
    EXPECT_FALSE(term.Running());
  }
}

TEST(PtyTerminalProcess, RunsAsTheUnprivilegedUserWithAFileSizeLimit) {
  SKIP_UNLESS_ROOT();
  ScratchDir dir;
  PtyTerminal term;
  term.Start({"/bin/sh", "-c", "id -u; id -G; printf 0123456789abc > grown || echo refused"},
             ChildSetup{.cwd = dir.path, .unprivileged = true, .file_size_limit = 10});
  ASSERT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(term.RowText(1), "65534");
  EXPECT_EQ(term.RowText(2), "65534") << "no group of root's is kept";
  EXPECT_TRUE(term.WaitForText("refused")) << "the write past the limit fails and the shell lives on";
  EXPECT_EQ(ReadFileBytes("grown"), "0123456789");
}

TEST(PtyTerminalProcess, TellsWhetherTheSettingsAreLeftAsFound) {
  const struct {
    const char* script;
    bool restored;
  } cases[] = {
      {"true", true},
      {"stty raw -echo", false},
      {"stty intr ^T", false},
      {"s=$(stty -g); stty raw -echo; stty \"$s\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    PtyTerminal term;
    Sh(term, c.script);
    ASSERT_EQ(term.WaitExit(), 0);
    EXPECT_EQ(term.SettingsRestored(), c.restored);
  }
}

TEST(PtyTerminalProcess, HangUpEndsTheProgram) {
  PtyTerminal term;
  Sh(term, "printf ready; read x");
  ASSERT_TRUE(term.WaitForKeyRead());
  term.HangUp();
  EXPECT_EQ(term.WaitExit(), 128 + SIGHUP);
  EXPECT_EQ(term.RowText(1), "ready") << "what was shown stays";
  EXPECT_FALSE(term.SettingsRestored()) << "nothing to read them from";
}

TEST(PtyTerminalProcess, ChildStartsWithDefaultSignalHandling) {
  // A test runner may ignore or block signals; the program must not inherit
  // that, or it could not be stopped or told about a resize.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &saved);
  sigset_t term_only, saved_mask;
  sigemptyset(&term_only);
  sigaddset(&term_only, SIGTERM);
  sigprocmask(SIG_BLOCK, &term_only, &saved_mask);

  PtyTerminal term;
  Sh(term, "kill -TERM $$; exit 0");
  int status = term.WaitExit();

  sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  sigaction(SIGTERM, &saved, nullptr);
  EXPECT_EQ(status, 128 + SIGTERM);
}

TEST(PtyTerminalProcess, WaitExitTimesOutAndDestructorKillsChild) {
  pid_t pid;
  {
    // A child that would outlive the whole suite: a destructor that waited for it
    // instead of killing it would never return.
    PtyTerminal term;
    term.Start({"/bin/sleep", "100000"});
    pid = term.Pid();
    EXPECT_EQ(term.WaitExit(0), PtyTerminal::kStillRunning);
    EXPECT_TRUE(term.Running());
  }
  // Reaped, not merely killed: a zombie would still answer.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(PtyTerminalWait, GivesUpOnceTheProgramHasExited) {
  PtyTerminal term;
  Sh(term, "printf done");
  // A wait that sat out its time-out here would never return.
  EXPECT_FALSE(term.WaitForText("never shown", std::numeric_limits<int>::max()));
  EXPECT_TRUE(term.WaitForText("done", 0));
}

TEST(PtyTerminalWait, KeyReadMeansTheProgramWaitsForInput) {
  PtyTerminal term;
  Sh(term, "printf first; read x; printf \"got:$x\"; sleep 100000");
  ASSERT_TRUE(term.WaitForKeyRead());
  EXPECT_EQ(term.RowText(1), "first") << "all it wrote before the read is read";
  term.Send("k\r");
  ASSERT_TRUE(term.WaitForText("got:k"));
  ASSERT_TRUE(term.WaitFor([&] {
    std::vector<pid_t> children = ChildrenOf(term.Pid());  // none when the shell became the sleep
    return SleepsInAPause(term.Pid()) || (children.size() == 1 && SleepsInAPause(children[0]));
  }));
  EXPECT_FALSE(term.WaitForKeyRead(0)) << "a program that sleeps waits for no key";
}

TEST(PtyTerminalWait, KeyReadLooksAtTheChildOfAShell) {
  PtyTerminal term;
  // The shell waits for its child, the child for a key.
  Sh(term, "sh -c 'printf child; read x'; printf after");
  ASSERT_TRUE(term.WaitForKeyRead());
  EXPECT_EQ(term.RowText(1), "child");
  term.Send("\r");
  EXPECT_TRUE(term.WaitForText("after"));
  EXPECT_EQ(term.WaitExit(), 0);
}

}  // namespace
