// wdkedit in a real terminal: the start-up check, the title menu, the sign-off,
// breaks and signals, and the terminal left as it was found.

#include <signal.h>

#include <gtest/gtest.h>

#include "pc_palette.h"
#include "pty_terminal.h"
#include "tests/hardening/watched_run.h"
#include "tests/support/process_state.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

// The colour of the first cell of `text` on `row`.
int ColourOf(const PtyTerminal& term, int row, const std::string& text) {
  size_t at = term.RowText(row).find(text);
  if (at == std::string::npos) return -100;
  return term.Cell(static_cast<int>(at) + 1, row).fg;
}

// The run ends with the status, the terminal settings as found, attributes reset,
// the cursor shown, and nothing sent but glyphs and the renderer's own sequences.
void ExpectExit(WatchedRun& run, int status) {
  EXPECT_EQ(run.ExitStatus(), status);
  EXPECT_TRUE(run.SettingsRestored()) << "terminal settings restored exactly";
  const std::string& raw = run.term.RawOutput();
  EXPECT_EQ(raw.substr(raw.size() - 10), "\x1b[0m\x1b[?25h") << "attributes reset and cursor shown at the end";
  EXPECT_EQ(run.ForeignBytes(), "");
}

// Keys the menu ignores: letters, Enter, F1, arrows, Ctrl-Left.
const char kIgnoredAtTheMenu[] = "xq\r\x1bOP\x1b[A\x1b[B\x1b[1;5D";

// What the editor sends from its menu to its end when `keys` and Esc are typed there,
// the screen above it as after "$ wdkedit".
std::string SignOffOutputAfter(const std::string& dir, const std::string& keys) {
  PtyTerminal term;
  term.Preload("$ wdkedit\r\n");
  term.Start({WDKEDIT_PATH}, dir);
  if (!term.WaitForText(kMenuPrompt)) return "no menu";
  term.ClearRawOutput();
  term.Send(keys + "\x1b");
  if (term.WaitExit() != 0) return "no clean end";
  return term.RawOutput();
}

struct EditorShell : ::testing::Test {
  ScratchDir dir;
  WatchedRun run;
  PtyTerminal& term = run.term;
  void WithTriviaFile() { WriteFileBytes("trivia.dat", std::string(615 * 3, '\0')); }
};

TEST_F(EditorShell, MissingFileMessageBelowWhatWasThere) {
  term.Preload("$ ls\r\nnotes.txt\r\n$ wdkedit\r\n");
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(term.WaitForText("-Press Return-"));
  EXPECT_EQ(term.RowText(1), "$ ls");
  EXPECT_EQ(term.RowText(3), "$ wdkedit");
  EXPECT_EQ(term.RowText(4), "I can't find the trivia data file trvia.DAT !");
  EXPECT_EQ(term.RowText(5), "It should be located in whatever directory you are running");
  EXPECT_EQ(term.RowText(6), "this program from.Please check the vorn or wandrick directory");
  EXPECT_EQ(term.RowText(7), "for the file.");
  EXPECT_EQ(term.RowText(8), "");
  EXPECT_EQ(term.RowText(9), "-Press Return-");
  EXPECT_EQ(ColourOf(term, 4, "I can't"), kTerminalColour[2]);
  EXPECT_EQ(ColourOf(term, 4, "trvia.DAT"), kTerminalColour[15]);
  EXPECT_EQ(ColourOf(term, 4, "!"), kTerminalColour[2]);
  EXPECT_EQ(ColourOf(term, 9, "-Press"), kTerminalColour[2]) << "the pause is in the colour left in force";
  EXPECT_EQ(term.Cursor().row, 9);
  EXPECT_EQ(term.Cursor().col, 15);
  term.Send("typed\r");
  ExpectExit(run, 0);
  EXPECT_EQ(term.RowText(9), "-Press Return-typed");
}

TEST_F(EditorShell, MissingFileMessageScrollsAtTheBottom) {
  for (int i = 1; i <= 24; ++i) term.Preload("line " + std::to_string(i) + "\r\n");
  ::mkdir("trivia.dat", 0755);  // a directory of that name counts as missing
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(term.WaitForText("-Press Return-"));
  EXPECT_EQ(term.RowText(25), "-Press Return-");
  EXPECT_EQ(term.RowText(19), "line 24") << "the shell's lines moved up, not lost";
  EXPECT_EQ(term.RowText(20), "I can't find the trivia data file trvia.DAT !");
  term.Send("\r");
  ExpectExit(run, 0);
}

TEST_F(EditorShell, TitleScreenAndSignOff) {
  WithTriviaFile();
  term.Preload("$ wdkedit\r\n");
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  EXPECT_EQ(term.RowText(1), "              -=-==-=-=-The Wandrick 3.0 0-=-=-=-=-");
  EXPECT_EQ(term.RowText(3).substr(0, 16), "               [");
  EXPECT_NE(term.RowText(3).find("Trivia Editor 0.1"), std::string::npos);
  EXPECT_EQ(term.RowText(5).substr(0, 54), std::string(54, ' '));
  EXPECT_EQ(term.RowText(7), "                             (A)Edit Trivia Questions");
  EXPECT_EQ(term.RowText(9), kMenuPrompt);
  EXPECT_EQ(ColourOf(term, 1, "-=-=="), kTerminalColour[10]);
  EXPECT_EQ(ColourOf(term, 1, "The Wandrick"), kTerminalColour[9]);
  EXPECT_EQ(ColourOf(term, 1, "0-=-"), kTerminalColour[9]) << "after \"3.0 \" the 0 is text";
  EXPECT_EQ(ColourOf(term, 3, "["), kTerminalColour[5]);
  EXPECT_EQ(ColourOf(term, 3, "Trivia"), kTerminalColour[11]);
  EXPECT_EQ(ColourOf(term, 3, "]"), kTerminalColour[5]);
  EXPECT_EQ(ColourOf(term, 7, "("), kTerminalColour[2]);
  EXPECT_EQ(ColourOf(term, 7, "A"), kTerminalColour[13]);
  EXPECT_EQ(ColourOf(term, 7, ")Edit"), kTerminalColour[2]);
  EXPECT_EQ(ColourOf(term, 9, "Your"), kTerminalColour[5]);
  EXPECT_EQ(ColourOf(term, 9, "Esc to"), kTerminalColour[3]);
  EXPECT_EQ(ColourOf(term, 9, ":"), kTerminalColour[14]);
  EXPECT_EQ(term.Cursor().row, 9);
  EXPECT_EQ(term.Cursor().col, 28);
  EXPECT_TRUE(term.ScrollbackLines().empty()) << "the clear does not push the shell's lines away";

  // Keys that are neither "A" nor Esc do nothing: letters, F1, arrows, Enter. The
  // sign-off behind them sends exactly what it sends after Esc alone.
  term.ClearRawOutput();
  term.Send(std::string(kIgnoredAtTheMenu) + "\x1b");
  ASSERT_TRUE(term.WaitForText("(555)555-0137"));
  EXPECT_EQ(term.RowText(10), "");
  EXPECT_EQ(term.RowText(11), "Orvellan");
  EXPECT_EQ(term.RowText(12), "ZENTHRA BBS");
  EXPECT_EQ(term.RowText(13), "(555)555-0137");
  EXPECT_EQ(ColourOf(term, 11, "Orvellan"), kTerminalColour[2]);
  EXPECT_EQ(ColourOf(term, 12, "ZENTHRA"), kTerminalColour[10]);
  EXPECT_EQ(ColourOf(term, 13, "(555)"), kTerminalColour[2]);
  ExpectExit(run, 0);
  EXPECT_EQ(term.RawOutput(), SignOffOutputAfter(dir.path, "")) << "ignored keys give no output at all";
}

TEST_F(EditorShell, BreakKeyAndSignalsEndWithCaretC) {
  struct {
    const char* name;
    int signal;  // 0: the Ctrl-\ key
  } cases[] = {{"ctrl-backslash", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    ScratchDir case_dir;
    WithTriviaFile();
    WatchedRun case_run;
    PtyTerminal& t = case_run.term;
    case_run.Start(WDKEDIT_PATH, case_dir.path);
    ASSERT_TRUE(t.WaitForText("Your Desire")) << c.name;
    if (c.signal) {
      pid_t editor = case_run.ProgramPid();
      ASSERT_NE(editor, 0) << c.name;
      ::kill(editor, c.signal);
    } else {
      t.Send("\x1c");
    }
    ASSERT_TRUE(t.WaitForText("^C")) << c.name;
    EXPECT_EQ(t.RowText(9), "Your Desire(Esc to Quit) : ^C") << c.name;
    ExpectExit(case_run, 255);
  }
}

// Ctrl-Break is not queued behind the screen: typed while the program waits (the
// refused jump's second), it acts at the end of the first write after the wait. The
// program is stopped as it starts the wait and the key is typed there, so the key is
// in before the wait ends however slow the machine.
TEST_F(EditorShell, BreakKeyDuringAWaitActsAtTheNextWrite) {
  std::string records;
  for (int i = 0; i < 3; ++i) {
    std::string record(615, '\0');
    record[0] = 1;
    record[1] = static_cast<char>('a' + i);
    records += record;
  }
  WriteFileBytes("trivia.dat", records);
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(term.WaitForText("Your Desire"));
  term.Send("a");
  ASSERT_TRUE(term.WaitForText("You wish to ?"));
  term.Send("J");
  ASSERT_TRUE(term.WaitForText("Enter Account Number"));
  ASSERT_TRUE(term.WaitForKeyRead());
  ChildProcess& editor = term.Process();
  ASSERT_TRUE(editor.Attach());
  term.Send("99999\r");
  ASSERT_TRUE(RunToTimedWait(editor)) << "the one-second wait never began";
  term.Send("\x1c");
  editor.Detach();
  ASSERT_TRUE(term.WaitForText("Number too high"));
  ASSERT_TRUE(term.WaitForText("^C"));
  EXPECT_EQ(term.RowText(1), "           -=-=-=-=-^C") << "the first piece of the next screen, then ^C";
  ExpectExit(run, 255);
}

}  // namespace
