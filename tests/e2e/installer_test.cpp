// The real wdkins in a pseudo-terminal: what the screen shows, the exit status, and
// the files it leaves, byte for byte.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>

#include "pc_palette.h"
#include "pty_terminal.h"
#include "tests/hardening/watched_run.h"
#include "tests/support/child_process.h"
#include "tests/support/root_check.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

// Returning a set makes a comparison independent of the order in which the directory is read. The
// iterator leaves out "." and ".." and does not descend: Entries("dos/c/VORN") gives "WDK" but
// nothing inside it. A path that cannot be opened throws, which fails the test.
std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.insert(e.path().filename().string());
  return names;
}

const std::string kLines = "\r\n`0T`2he `0W`2andrick\r\n";

// What a run without a terminal gave: standard input empty, the two streams apart.
using Ran = ProgramRun;

// The program's path becomes argv[0] and `args` follow it. Relative names inside the arguments are
// resolved from `cwd`, not from the scratch directory.
Ran RunWithoutTerminal(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv = {WDKINS_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, {.cwd = cwd});
}

// Drives one installer run through the terminal by waiting for a text and then typing. The tests
// name files relative to the scratch directory, as when they read wkins.dat after a run started in
// dir.path. `term` is declared after `dir`, so it is destroyed first, while the directory still
// exists.
struct Wdkins : ::testing::Test {
  // The program with the given arguments, as root.
  void StartWith(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> argv = {WDKINS_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    term.Start(argv, cwd);
  }
  // Permission bits do not stop root, so a test that needs a file operation to be refused passes
  // `unprivileged`; those tests are skipped when not run as root.
  void Start(const std::string& cwd, bool unprivileged = false) {
    term.Start({WDKINS_PATH}, ChildSetup{.cwd = cwd, .unprivileged = unprivileged});
  }
  // Waits until the screen shows `text`, then types `keys`.
  bool Answer(const std::string& text, const std::string& keys) {
    // A text that does not come types nothing and gives false, so a chain of answers joined by &&
    // stops at the first screen that is missing.
    if (!term.WaitForText(text)) return false;
    term.Send(keys);
    return true;
  }
  // From the menu to the confirmation prompt, answered with `confirm`.
  bool TypeUntilConfirmed(const std::string& module_dir, const std::string& host_dir, const std::string& confirm) {
    // The && order is the order of the screens. An empty directory sends Enter alone, which takes
    // the installer's default. `confirm` goes out without Enter, since that prompt acts on a
    // single key.
    return Answer(kInstallerMenuPrompt, "I\r") && Answer(kSloganPause, "\r") &&
           Answer(kModuleDirPrompt, module_dir + "\r") && Answer(kHostDirPrompt, host_dir + "\r") &&
           Answer(kConfirmPrompt, confirm);
  }
  // Rows count from 1, so 0 can mean "not found"; callers must check for it before they read rows
  // relative to the result.
  int FindRow(const std::string& prefix) {
    // rfind with position 0 can match only at the start of the row, so the prefix has to begin in
    // column 1.
    for (int r = 1; r <= term.Rows(); ++r)
      if (term.RowText(r).rfind(prefix, 0) == 0) return r;
    return 0;
  }
  ScratchDir dir;
  PtyTerminal term{80, 25};
};

// On this machine a backslash is an ordinary character in a file name, so "c:\\vorn" is one folder
// inside the scratch directory, and the default host directory is found there without any drive
// mapping.
TEST_F(Wdkins, DefaultInstallationFromMenuToMenu) {
  ::mkdir("c:\\vorn", 0777);
  // The list ends in Ctrl-Z, the DOS end-of-file mark. The new lines have to take its place: left
  // before them, it would hide them from a DOS program that stops reading there.
  WriteFileBytes("c:\\vorn/3rdparty.dat", "mod1 * c:\\vorn\r\n\x1a");
  Start(dir.path);
  ASSERT_TRUE(term.WaitForText("Not Yet Installed"));
  EXPECT_EQ(term.Cell(1, 5).fg, kTerminalColour[15]);
  ASSERT_TRUE(TypeUntilConfirmed("", "", "Y"));
  ASSERT_TRUE(term.WaitForText("Hammer Any key"));
  ASSERT_TRUE(term.WaitForKeyRead()) << "the whole screen drawn, at its pause";

  EXPECT_EQ(term.RowText(1), "The Wandrick has Been installed.");
  EXPECT_EQ(term.RowText(8), "c:\\vorn\\wdk\\Wandrick * c:\\vorn");
  EXPECT_EQ(term.RowText(9), "The Wandrick");
  EXPECT_EQ(term.RowText(20), "Orvellan..1996" + std::string(25, ' ') + "Orvellan");
  EXPECT_EQ(term.RowText(21), std::string(39, ' ') + "<555-555-0137>");
  EXPECT_EQ(term.RowText(22), std::string(39, ' ') + "Hammer Any key");
  // Columns count from 1 and come before the row. In row 1, "installed." starts at column 23 and
  // is the part that blinks. In row 21 the text follows 39 blanks, so "<" is at 40, the first
  // digit at 41 and the first dash at 44, three neighbouring pieces in three colours.
  const struct {
    int col, row, colour;
    bool blink;
  } cells[] = {
      {1, 1, 9, false},   {23, 1, 12, true},  {1, 8, 15, false},   {1, 9, 15, false},   {1, 20, 7, false},
      {40, 20, 9, false}, {40, 21, 2, false}, {41, 21, 14, false}, {44, 21, 15, false}, {40, 22, 9, false},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(term.Cell(c.col, c.row).fg, kTerminalColour[c.colour]) << c.col << "," << c.row;
    EXPECT_EQ(term.Cell(c.col, c.row).blink, c.blink) << c.col << "," << c.row;
  }
  // "Hammer Any key" has 14 characters and starts at column 40, so it ends at 53 and the cursor
  // waits at 54.
  EXPECT_EQ(term.Cursor().col, 54);
  EXPECT_EQ(term.Cursor().row, 22);

  ASSERT_TRUE(Answer("Hammer Any key", "\r"));
  // The menu comes back after the pause and has to show the new state within the same run, before
  // "q" ends it.
  ASSERT_TRUE(Answer("The Wandrick:Installed", "q\r"));
  EXPECT_EQ(term.WaitExit(), 0);
  // Ctrl-Z is gone and the old line is untouched. The file has "wandrick" in lower case where the
  // screen above shows "Wandrick"; the two spellings are meant to differ.
  EXPECT_EQ(ReadFileBytes("c:\\vorn/3rdparty.dat"), "mod1 * c:\\vorn\r\nc:\\vorn\\wdk\\wandrick * c:\\vorn" + kLines);
  EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
}

TEST_F(Wdkins, AdviceWaitsForEnterTwiceAndExitsZero) {
  // The marker alone makes the menu say "Installed": there is no host list here at all.
  WriteFileBytes("wkins.dat", "ok\r\n");
  Start(dir.path);
  // A small "i" where the other runs type "I": the menu takes both.
  ASSERT_TRUE(Answer("The Wandrick:Installed", "i\r"));
  ASSERT_TRUE(Answer("Program already installed.", "\r"));
  ASSERT_TRUE(term.WaitForText("Exiting to dos.."));
  EXPECT_TRUE(term.WaitForKeyRead()) << "it waits a second time";
  term.Send("\r");
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(Entries("."), std::set<std::string>{"wkins.dat"});
  EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
}

TEST_F(Wdkins, MissingHostListShowsTheFailureScreenAndWritesNothing) {
  Start(dir.path);
  // The arrow is three bytes but must count as one key. Were they taken as three, the two left
  // over would answer the pause of the failure screen.
  ASSERT_TRUE(TypeUntilConfirmed("wdk", "c:\\nowhere", "\x1b[A"));  // an arrow key goes on
  ASSERT_TRUE(term.WaitForText("<Press Any Key>"));
  ASSERT_TRUE(term.WaitForKeyRead());
  // The row is searched for, and the rows below are given relative to it, so the check does not
  // depend on how far the prompts have moved the screen.
  int r = FindRow("Your 3rdparty.dat is not in this directory");
  ASSERT_GT(r, 0);
  EXPECT_EQ(term.RowText(r + 2), "c:\\nowhere");
  EXPECT_EQ(term.Cell(1, r).fg, kTerminalColour[2]);
  // Column 6 is the "3" of "3rdparty.dat", just after "Your ", where the brighter colour begins.
  EXPECT_EQ(term.Cell(6, r).fg, kTerminalColour[10]);
  EXPECT_EQ(term.Cell(1, r + 2).fg, kTerminalColour[12]);
  EXPECT_TRUE(term.Cell(1, r + 2).blink);
  EXPECT_EQ(term.Cell(1, r + 4).fg, kTerminalColour[2]);
  EXPECT_FALSE(term.Cell(1, r + 4).blink);
  term.Send("\r");
  ASSERT_TRUE(Answer("Not Yet Installed", "q\r"));
  EXPECT_EQ(term.WaitExit(), 0);
  // Neither a marker nor the directory that was typed may have been made.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// The address may be any two groups of four hexadecimal digits; only the error number is fixed.
// The same number is the exit status of a run that ends with this report.
const std::regex kReport("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.");

TEST_F(Wdkins, ReadOnlyHostListEndsWithError5) {
  SKIP_UNLESS_ROOT();
  ::mkdir("vorn", 0777);
  // The bytes behind Ctrl-Z show whether the list was cut at the mark before the write was
  // refused: they must still be there afterwards.
  WriteFileBytes("vorn/3rdparty.dat", "mod1\r\n\x1a tail");
  ::chmod("vorn/3rdparty.dat", 0444);
  Start(dir.path, /*unprivileged=*/true);
  ASSERT_TRUE(TypeUntilConfirmed("wdk", "vorn", "\x1b"));  // a lone Esc goes on
  EXPECT_EQ(term.WaitExit(), 5);
  // A search, as the report may stand anywhere on the screen here; the test after this one pins
  // its row.
  EXPECT_TRUE(std::regex_search(term.ScreenText(), kReport)) << term.ScreenText();
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), "mod1\r\n\x1a tail");
  EXPECT_FALSE(FilePresent("wkins.dat"));
}

TEST_F(Wdkins, MarkerThatCannotBeWrittenLeavesTheReportLast) {
  SKIP_UNLESS_ROOT();
  ::mkdir("vorn", 0777);
  // The list is open to everyone and only the starting directory is locked, so adding the lines
  // succeeds and making the marker is the first step that fails.
  WriteFileBytes("vorn/3rdparty.dat", "");
  ::chmod("vorn/3rdparty.dat", 0666);
  ::mkdir("locked", 0555);
  // The run starts in the locked directory, because the marker is written to the directory the
  // installer runs in. That is also why the host directory is typed as "../vorn".
  Start(dir.path + "/locked", /*unprivileged=*/true);
  ASSERT_TRUE(TypeUntilConfirmed("wdk", "../vorn", "y"));
  EXPECT_EQ(term.WaitExit(), 5);
  EXPECT_EQ(term.RowText(20), "Did you enter The Information correctly [Y] :");
  // A full match: the report has the row below the prompt to itself, and the empty rows after it
  // show that no further screen was drawn.
  EXPECT_TRUE(std::regex_match(term.RowText(21), kReport)) << term.RowText(21);
  for (int r = 22; r <= 25; ++r) EXPECT_EQ(term.RowText(r), "") << "row " << r;
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), "wdk\\wandrick * ../vorn" + kLines) << "the lines stay";
  EXPECT_FALSE(FilePresent("locked/wkins.dat"));
}

// ---- Beside the game under a DOS emulator ----------------------------------------------

// The emulator's drive C is dos/c, where the game's files came over from DOS in capitals;
// the installer runs in the module's directory, dos/c/VORN/WDK.
struct WdkinsBesideDos : Wdkins {
  void SetUp() override {
    // mkdir makes one level at a time, so a parent has to come before its child in this list.
    for (const char* d : {"dos", "dos/c", "dos/c/VORN", "dos/c/VORN/WDK"}) ::mkdir(d, 0777);
    WriteFileBytes(kList, kOld);
  }
  // An absolute path, since the installer runs in ModuleDir() and would look for a relative one
  // from there.
  std::string DriveC() const { return dir.path + "/dos/c"; }
  std::string ModuleDir() const { return dir.path + "/dos/c/VORN/WDK"; }
  // In capitals on purpose: the installer looks for 3rdparty.dat, so it finds this file only by
  // ignoring case.
  const std::string kList = "dos/c/VORN/3RDPARTY.DAT";
  // Ends with a line break and has no Ctrl-Z, so the list expected after an installation is simply
  // kOld followed by the new lines.
  const std::string kOld = "mod1 * c:\\vorn\r\n";
};

TEST_F(WdkinsBesideDos, DefaultsRegisterInTheDrivesHostList) {
  StartWith({"--drive", "C=" + DriveC()}, ModuleDir());
  ASSERT_TRUE(TypeUntilConfirmed("", "", "y"));
  ASSERT_TRUE(term.WaitForText("Hammer Any key"));
  EXPECT_EQ(term.RowText(8), "c:\\vorn\\wdk\\Wandrick * c:\\vorn");
  term.Send("\r");
  ASSERT_TRUE(Answer("The Wandrick:Installed", "q\r"));
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(ReadFileBytes(kList), kOld + "c:\\vorn\\wdk\\wandrick * c:\\vorn" + kLines);
  EXPECT_EQ(ReadFileBytes("dos/c/VORN/WDK/wkins.dat"), "ok\r\n");
  // A lookup that minded case would have left a second list in small letters beside the first.
  EXPECT_EQ(Entries("dos/c/VORN"), (std::set<std::string>{"3RDPARTY.DAT", "WDK"})) << "nothing made or renamed";
}

TEST_F(WdkinsBesideDos, TypedHostDirectoriesOnAndOffTheDrive) {
  // `written` is set only for the cases that install. It differs from what was typed: the trailing
  // backslash is dropped, and ".." at the root stays at the root, so "c:\\..\\Vorn" becomes
  // "c:\\Vorn". The case of the letters is kept.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string host_dir;
    bool installs;
    std::string written = "";  // in line 1: the path in its one form
  } cases[] = {
      {"a trailing backslash, the option with =", {"--drive=c=" + DriveC()}, "C:\\VORN\\", true, "C:\\VORN"},
      {"mixed case and a climb above the root", {"--drive", "C=" + DriveC()}, "c:\\..\\Vorn", true, "c:\\Vorn"},
      {"an unmapped letter", {"--drive", "C=" + DriveC()}, "d:\\vorn", false},
      {"no drive given", {}, "c:\\vorn", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, so the list and the marker are put back first; a marker left
    // by the case before would make the menu say "Installed".
    WriteFileBytes(kList, kOld);
    ::unlink("dos/c/VORN/WDK/wkins.dat");
    PtyTerminal run(80, 25);
    std::vector<std::string> argv = {WDKINS_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    run.Start(argv, ModuleDir());
    // Does what Answer does, but on this case's own terminal; Answer is tied to the fixture's.
    auto answer = [&](const std::string& text, const std::string& keys) {
      if (!run.WaitForText(text)) return false;
      run.Send(keys);
      return true;
    };
    ASSERT_TRUE(answer("Your Desire great One", "I\r") && answer("<Simply The finest>", "\r") &&
                answer("Here :", "\r") && answer("Enter Vorn path", c.host_dir + "\r") && answer("correctly [Y]", "y"));
    if (c.installs) {
      ASSERT_TRUE(answer("Hammer Any key", "\r"));
      ASSERT_TRUE(answer("The Wandrick:Installed", "q\r"));
      EXPECT_EQ(ReadFileBytes(kList), kOld + "c:\\vorn\\wdk\\wandrick * " + c.written + kLines);
    } else {
      ASSERT_TRUE(run.WaitForText("<Press Any Key>"));
      int r = 0;
      for (int row = 1; row <= run.Rows() && r == 0; ++row)
        if (run.RowText(row).rfind("Your 3rdparty.dat is not in this directory", 0) == 0) r = row;
      ASSERT_GT(r, 0) << run.ScreenText();
      EXPECT_EQ(run.RowText(r + 2), c.host_dir) << "shown as typed";
      ASSERT_TRUE(answer("<Press Any Key>", "\r") && answer("Not Yet Installed", "q\r"));
      EXPECT_EQ(ReadFileBytes(kList), kOld);
      EXPECT_FALSE(FilePresent("dos/c/VORN/WDK/wkins.dat"));
    }
    EXPECT_EQ(run.WaitExit(), 0);
  }
}

// The exact name beside a case variant is no answer either: the emulator may show
// DOS the other one.
TEST_F(WdkinsBesideDos, TwoHostListsInDifferentCasesEndTheRunWithTheirNames) {
  // Possible only where file names mind case: on DOS the two would be one file.
  WriteFileBytes("dos/c/VORN/3rdparty.dat", "other\r\n");
  StartWith({"--drive", "C=" + DriveC()}, ModuleDir());
  ASSERT_TRUE(TypeUntilConfirmed("", "c:\\vorn", "y"));
  // The run ends here with 1 and does not return to the menu, unlike a list that is missing.
  EXPECT_EQ(term.WaitExit(), 1);
  int r = FindRow("Found several names for 3rdparty.dat in c:\\vorn, differing only in case:");
  ASSERT_GT(r, 0) << term.ScreenText();
  EXPECT_EQ(term.RowText(r + 1), "   3RDPARTY.DAT");
  EXPECT_EQ(term.RowText(r + 2), "   3rdparty.dat");
  // This machine's folder below, on as many rows as its length takes.
  const std::string folder = "(in " + DriveC() + "/VORN on this machine)";
  // Rounds up to whole rows of 80 columns: 80 characters take one row, 81 take two. The length
  // depends on where the scratch directory lies.
  const int rows = static_cast<int>((folder.size() + 79) / 80);
  std::string shown;
  for (int i = 0; i < rows; ++i) shown += term.RowText(r + 3 + i);
  EXPECT_EQ(shown, folder);
  EXPECT_EQ(term.RowText(r + 3 + rows), "The installer cannot tell which one is meant, so it wrote nothing.");
  EXPECT_EQ(ReadFileBytes(kList), kOld);
  EXPECT_EQ(ReadFileBytes("dos/c/VORN/3rdparty.dat"), "other\r\n");
  EXPECT_EQ(Entries("dos/c/VORN/WDK"), std::set<std::string>{}) << "no marker";
}

// Started without --drive, the defaults name a drive this machine does not know: the
// screens are as ever, and once the terminal is the shell's again one line says what
// to give.
TEST_F(WdkinsBesideDos, WithoutTheDriveTheHintFollowsTheEnd) {
  StartWith({}, ModuleDir());
  ASSERT_TRUE(TypeUntilConfirmed("", "", "y"));
  ASSERT_TRUE(Answer("<Press Any Key>", "\r"));
  ASSERT_TRUE(Answer("Not Yet Installed", "q\r"));
  EXPECT_EQ(term.WaitExit(), 0);
  // The raw output is needed because the order counts: the hint must come after the sequence that
  // gives the terminal back, which the finished screen could not show.
  const std::string raw = term.RawOutput();
  const std::string restored = "\x1b[0m\x1b[?25h";
  // The last occurrence is the one that ends the run. Comparing the whole remainder then shows
  // that the hint is there once and that nothing follows it.
  size_t at = raw.rfind(restored);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(raw.substr(at + restored.size()),
            "wdkins: no 3rdparty.dat in c:\\vorn: no --drive maps its drive C:; give --drive C=DIR, DIR being the "
            "directory the DOS emulator mounts as C:\r\n");
  EXPECT_EQ(ReadFileBytes(kList), kOld);
}

TEST_F(WdkinsBesideDos, AMarkerInCapitalsCountsAsInstalled) {
  WriteFileBytes("dos/c/VORN/WDK/WKINS.DAT", "ok\r\n");
  StartWith({"--drive", "C=" + DriveC()}, ModuleDir());
  ASSERT_TRUE(Answer("The Wandrick:Installed", "i\r"));
  ASSERT_TRUE(Answer("Program already installed.", "\r"));
  ASSERT_TRUE(Answer("Exiting to dos..", "\r"));
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(ReadFileBytes(kList), kOld);
  // The marker found in capitals is used as it is; no second one in small letters appears beside
  // it.
  EXPECT_EQ(Entries("dos/c/VORN/WDK"), std::set<std::string>{"WKINS.DAT"});
}

// Answered before the console would be set up: without a terminal it would refuse.
TEST_F(Wdkins, HelpAndVersionAnswerWithoutTheConsole) {
  Ran help = RunWithoutTerminal({"--help"}, dir.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "Usage: wdkins [--install | --uninstall | --status] [OPTION]...");
  for (const char* shown : {"--install ", "--uninstall ", "--status ", "--module DIR", "--game DIR", "--dry-run ",
                            "--on-black ", "Moving the game", "3 --status: not"})
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
  size_t widest = 0;
  // `at` is the start of a line and `end` its line break, so end - at is the length without the
  // break. For "ab\ncde\n" it gives 2, then 3.
  for (size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1)
    widest = std::max(widest, end - at);
  EXPECT_LE(widest, 80u) << "every line fits an 80-column screen";
  Ran version = RunWithoutTerminal({"--version"}, dir.path);
  EXPECT_EQ(version.status, 0);
  // The version is joined to its neighbours by the compiler, so WANDRICK_VERSION has to be a
  // string literal.
  EXPECT_EQ(version.out, "wdkins " WANDRICK_VERSION "\n");
  EXPECT_EQ(help.err + version.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// ---- Without screens ----------------------------------------------------------------------

// Moving the game as the README shows it: uninstall with the old directories, move,
// install with the new.
TEST_F(WdkinsBesideDos, MovingTheGameUninstallOldInstallNew) {
  const std::string drive = "--drive=C=" + DriveC();
  Ran installed = RunWithoutTerminal({"--install", drive}, ModuleDir());
  EXPECT_EQ(installed.status, 0);
  EXPECT_EQ(installed.out, "wdkins: installed: appended 2 lines to " + DriveC() +
                               "/VORN/3RDPARTY.DAT and made wkins.dat; line 1: c:\\vorn\\wdk\\wandrick * c:\\vorn\n");
  EXPECT_EQ(installed.err, "");
  EXPECT_EQ(ReadFileBytes(kList), kOld + "c:\\vorn\\wdk\\wandrick * c:\\vorn" + kLines);

  Ran removed = RunWithoutTerminal({"--uninstall", drive}, ModuleDir());
  EXPECT_EQ(removed.status, 0);
  EXPECT_EQ(removed.out, "wdkins: uninstalled: removed 2 lines from " + DriveC() +
                             "/VORN/3RDPARTY.DAT (lines 2-3) and erased wkins.dat\n");
  // Removing the registration gives back the old list byte for byte.
  EXPECT_EQ(ReadFileBytes(kList), kOld);

  ::mkdir("dos/c/GAMES", 0777);
  // Renaming takes the WDK folder along. The marker is already erased, so the installation that
  // follows starts afresh.
  ASSERT_EQ(::rename("dos/c/VORN", "dos/c/GAMES/VORN"), 0);
  // Both directories are given because the defaults still name c:\vorn. The working directory is
  // the new module folder, as the marker goes there.
  Ran moved = RunWithoutTerminal({"--install", "--module", "c:\\games\\vorn\\wdk", "--game", "c:\\games\\vorn", drive},
                                 DriveC() + "/GAMES/VORN/WDK");
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(ReadFileBytes("dos/c/GAMES/VORN/3RDPARTY.DAT"),
            kOld + "c:\\games\\vorn\\wdk\\wandrick * c:\\games\\vorn" + kLines);
  EXPECT_EQ(ReadFileBytes("dos/c/GAMES/VORN/WDK/wkins.dat"), "ok\r\n");
}

// Moved first: the registration names the old directories, the list and the marker
// are in the new ones. The old module directory finds it, and the line says which
// game directory it named.
TEST_F(WdkinsBesideDos, MovedFirstTheOldModuleDirectoryStillFindsTheRegistration) {
  const std::string drive = "--drive=C=" + DriveC();
  ASSERT_EQ(RunWithoutTerminal({"--install", drive}, ModuleDir()).status, 0);
  ::mkdir("dos/c/GAMES", 0777);
  // This time the marker moves too, while the text in the list still names c:\vorn.
  ASSERT_EQ(::rename("dos/c/VORN", "dos/c/GAMES/VORN"), 0);
  const std::string new_module = DriveC() + "/GAMES/VORN/WDK";
  // --module is left out on purpose: its default, c:\vorn\wdk, is the old directory and so matches
  // the registration. --game says where the list is now.
  Ran removed = RunWithoutTerminal({"--uninstall", "--game", "c:\\games\\vorn", drive}, new_module);
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "wdkins: uninstalled: removed 2 lines from " + DriveC() +
                             "/GAMES/VORN/3RDPARTY.DAT (lines 2-3) and erased wkins.dat; line 1 named the game "
                             "directory c:\\vorn, not c:\\games\\vorn\n");
  EXPECT_EQ(ReadFileBytes("dos/c/GAMES/VORN/3RDPARTY.DAT"), kOld);
  EXPECT_EQ(Entries("dos/c/GAMES/VORN"), (std::set<std::string>{"3RDPARTY.DAT", "WDK"})) << "no file left beside it";
}

// One line on standard error and nothing changed: status 1 for what is wrong on the
// disk, 2 for the command line. Nothing of the module there is no problem for
// --uninstall: it is uninstalled already.
TEST_F(WdkinsBesideDos, ProblemsAreOneLineOnStandardErrorAndChangeNothing) {
  const std::string drive = "--drive=C=" + DriveC();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // its start
  } cases[] = {
      {{"--install"},
       1,
       "wdkins: c:\\vorn: no 3rdparty.dat there (looked for it in the folder c:\\vorn of this machine): no --drive "
       "maps its drive C:; give --drive C=DIR, DIR being the directory the DOS emulator mounts as C:; "
       "nothing written\n"},
      {{"--status"},
       1,
       "wdkins: c:\\vorn: no 3rdparty.dat there (looked for it in the folder c:\\vorn of this machine): no --drive"},
      {{"--install", drive, "--module", "c:\\vorn\\wdk\\long name"},
       1,
       "wdkins: c:\\vorn\\wdk\\long name: long name is no DOS name ("},
      {{"--install", "--uninstall"},
       2,
       "wdkins: --install, --uninstall and --status do not go together\nUsage: wdkins "},
      {{"--status", "--dry-run"}, 2, "wdkins: --status writes nothing: --dry-run goes with --install or --uninstall\n"},
      {{"--uninstall", drive, "--game", "c:vorn"},
       2,
       "wdkins: --game c:vorn: a path from the current folder of drive C:, which the game does not share; give the "
       "whole path, c:\\vorn\n"},
      {{"--install", "--module", "a", "--module=b"}, 2, "wdkins: --module given twice\n"},
      {{"--dry-run", drive}, 2, "wdkins: --module, --game and --dry-run go with --install, --uninstall or --status\n"},
      {{"--install", "--game", "c:\\vorn\r\nc:\\evil\\prog * x"}, 2, "wdkins: --game: no control characters\n"},
      {{"--install", "--module="}, 2, "wdkins: --module needs a directory\n"},
      {{"--install", "--module", std::string(127, 'm')}, 2, "wdkins: --module: at most 126 characters"},
      {{"--remove"}, 2, "wdkins: unknown option '--remove'\n"},
  };
  // Taken once: since no case may change anything, the same snapshot holds for the whole loop and
  // nothing has to be put back between cases.
  Tree before = Snapshot(dir.path);
  for (const auto& c : cases) {
    // Some cases have a single argument, so the second is read only when it is there.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    Ran ran = RunWithoutTerminal(c.args, ModuleDir());
    EXPECT_EQ(ran.status, c.status);
    EXPECT_EQ(ran.err.substr(0, c.err.size()), c.err);
    // Status 2 has two line breaks, one for the message and one for the usage line; status 1 has
    // only its message. The case with CR LF inside --game holds to this as well, because its
    // message does not repeat the value.
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), c.status == 2 ? 2 : 1) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(Snapshot(dir.path), before);
  }
}

// A failed file operation is a line on standard error, its DOS error number at the
// end, and never the screens' report.
TEST_F(WdkinsBesideDos, AReadOnlyListIsOneLineOnStandardError) {
  ::chmod(kList.c_str(), 0444);
  Ran ran = RunWithoutTerminal({"--install", "--drive=C=" + DriveC()}, ModuleDir());
  // The status is 1 although the DOS error is 5: without screens, 5 means "already uninstalled".
  // The reason given is the missing write bit, and the test is neither skipped without root nor
  // started unprivileged.
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_EQ(ran.err, "wdkins: " + DriveC() +
                         "/VORN/3RDPARTY.DAT: cannot add to it: it has no write bit (DOS error "
                         "5); nothing written\n");
  EXPECT_EQ(ReadFileBytes(kList), kOld);
  EXPECT_EQ(Entries("dos/c/VORN/WDK"), std::set<std::string>{});
}

// Uninstalled already, and asked again: status 5, so a script tells it from a change
// and from a fault without reading the words.
TEST_F(WdkinsBesideDos, UninstallingWhatIsNotInstalledIsSoAlready) {
  Ran ran = RunWithoutTerminal({"--uninstall", "--drive=C=" + DriveC()}, ModuleDir());
  EXPECT_EQ(ran.status, 5);
  EXPECT_EQ(ran.out, "wdkins: already uninstalled: " + DriveC() +
                         "/VORN/3RDPARTY.DAT holds no registration of "
                         "c:\\vorn\\wdk\\wandrick and there is no wkins.dat here; nothing changed\n");
  EXPECT_EQ(ran.err, "");
}

// Standard output a full disk or closed: the work is done, the status says so, and the
// report goes to standard error. A closed standard output lends its number to no file.
TEST_F(WdkinsBesideDos, StandardOutputFullOrClosedChangesNoStatus) {
  const std::string drive = "--drive=C=" + DriveC();
  for (const char* how : {"full", "closed"}) {
    SCOPED_TRACE(how);
    WriteFileBytes(kList, kOld);
    ::unlink("dos/c/VORN/WDK/wkins.dat");
    // Writing to /dev/full fails with ENOSPC, as on a full disk. ">&-" starts the program with
    // descriptor 1 closed, so a write there fails with EBADF.
    const std::string redirect = std::string(how) == "full" ? " >/dev/full" : " >&-";
    // `drive` is passed as "$1", with "sh" filling $0, so the shell does not parse its characters.
    // exec puts the installer in the shell's place, and the status is the installer's own.
    ProgramRun ran = RunProgram(
        {"/bin/sh", "-c", "exec " + ShellCommandOf(WDKINS_PATH) + " --install \"$1\"" + redirect, "sh", drive},
        {.cwd = ModuleDir()});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')),
              std::string("wdkins: standard output: cannot write the report there: ") +
                  std::strerror(std::string(how) == "full" ? ENOSPC : EBADF) + "; it was:");
    EXPECT_NE(ran.err.find("\nwdkins: installed: appended 2 lines to "), std::string::npos) << ran.err;
    // With descriptor 1 closed, the next file opened would get that number, and the report would
    // land in the list or the marker. The exact contents of both show that it did not.
    EXPECT_EQ(ReadFileBytes(kList), kOld + "c:\\vorn\\wdk\\wandrick * c:\\vorn" + kLines);
    EXPECT_EQ(ReadFileBytes("dos/c/VORN/WDK/wkins.dat"), "ok\r\n");
    Ran status = RunWithoutTerminal({"--status", drive}, ModuleDir());
    EXPECT_EQ(status.status, 0) << status.out << status.err;
  }
}

// A reader of the report that left before it came (a pipe into `head` that ended)
// ends no command: the work is done, the status says what became of the files, and
// the report's loss is told on standard error.
TEST_F(WdkinsBesideDos, AReaderThatLeftEndsNoCommand) {
  const std::string drive = "--drive=C=" + DriveC();
  // The order matters, as each command starts from what the one before left: installed, looked at,
  // removed, and then nothing left to remove, which gives 5.
  const struct {
    const char* command;
    int status;
    const char* report;  // its start
  } cases[] = {
      {"--install", 0, "wdkins: installed: appended 2 lines to "},
      {"--status", 0, "wdkins: installed\n"},
      {"--uninstall", 0, "wdkins: uninstalled: removed 2 lines from "},
      {"--uninstall", 5, "wdkins: already uninstalled: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.status));
    // Started under trace, the command is held while the reading end of its output is closed, and
    // Detach lets it run. Without the hold it could write its report before the reader was gone.
    ChildProcess child;
    child.Start({WDKINS_PATH, c.command, drive}, {.cwd = ModuleDir(), .traced = true}, ChildIo::kPipes);
    child.CloseOutput();  // before the command writes anything
    child.Detach();
    ProgramRun ran = FinishRun(child);
    // A write to a pipe without a reader raises SIGPIPE, which by default ends the process. The
    // command's own status shows that it lived on and met EPIPE instead.
    EXPECT_EQ(ran.status, c.status) << ran.err;
    const std::string lost = std::string("wdkins: standard output: cannot write the report there: ") +
                             std::strerror(EPIPE) + "; it was:\n" + c.report;
    EXPECT_EQ(ran.err.substr(0, lost.size()), lost);
  }
  EXPECT_EQ(ReadFileBytes(kList), kOld);
}

// A FIFO where the list should be is refused at once, by every command.
TEST_F(WdkinsBesideDos, AFifoListIsRefusedAtOnce) {
  ::unlink(kList.c_str());
  // Opening a FIFO to read normally waits until somebody opens it to write. Nobody does here, so a
  // command that opened it that way would hang.
  ASSERT_EQ(::mkfifo(kList.c_str(), 0666), 0);
  for (const char* command : {"--install", "--uninstall", "--status"}) {
    SCOPED_TRACE(command);
    Ran ran = RunWithoutTerminal({command, "--drive=C=" + DriveC()}, ModuleDir());
    EXPECT_EQ(ran.status, 1);
    // "wdkins: " is 8 characters long, so the search starts behind its colon and stops at the one
    // after the path. This needs a scratch path without a colon.
    EXPECT_EQ(ran.err.substr(0, ran.err.find(':', 8)), "wdkins: " + DriveC() + "/VORN/3RDPARTY.DAT");
    EXPECT_NE(ran.err.find("it is a FIFO, not a file (DOS error 5)"), std::string::npos) << ran.err;
  }
}

}  // namespace
