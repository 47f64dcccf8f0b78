// The real wdkins in a pseudo-terminal: what the screen shows, the exit status, and
// the files it leaves, byte for byte.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "pc_palette.h"
#include "pty_terminal.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.insert(e.path().filename().string());
  return names;
}

const std::string kLines = "\r\n`0T`2he `0W`2andrick\r\n";

struct Wdkins : ::testing::Test {
  void Start(const std::string& cwd, bool unprivileged = false) {
    if (unprivileged)
      term.Start({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  ProgramCopyForUnprivileged(WDKINS_PATH)},
                 cwd);
    else
      term.Start({WDKINS_PATH}, cwd);
  }
  // Waits until the screen shows `text`, then types `keys`.
  bool Answer(const std::string& text, const std::string& keys) {
    if (!term.WaitForText(text)) return false;
    term.Send(keys);
    return true;
  }
  // From the menu to the confirmation prompt, answered with `confirm`.
  bool TypeUntilConfirmed(const std::string& module_dir, const std::string& host_dir, const std::string& confirm) {
    return Answer(kInstallerMenuPrompt, "I\r") && Answer(kSloganPause, "\r") &&
           Answer(kModuleDirPrompt, module_dir + "\r") && Answer(kHostDirPrompt, host_dir + "\r") &&
           Answer(kConfirmPrompt, confirm);
  }
  int FindRow(const std::string& prefix) {
    for (int r = 1; r <= term.Rows(); ++r)
      if (term.RowText(r).rfind(prefix, 0) == 0) return r;
    return 0;
  }
  ScratchDir dir;
  PtyTerminal term{80, 25};
};

TEST_F(Wdkins, DefaultInstallationFromMenuToMenu) {
  ::mkdir("c:\\vorn", 0777);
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
  const struct {
    int col, row, colour;
    bool blink;
  } cells[] = {
      {1, 1, 9, false},  {23, 1, 12, true}, {1, 8, 15, false},  {1, 9, 15, false},  {1, 20, 7, false},
      {40, 20, 9, false}, {40, 21, 2, false}, {41, 21, 14, false}, {44, 21, 15, false}, {40, 22, 9, false},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(term.Cell(c.col, c.row).fg, kTerminalColour[c.colour]) << c.col << "," << c.row;
    EXPECT_EQ(term.Cell(c.col, c.row).blink, c.blink) << c.col << "," << c.row;
  }
  EXPECT_EQ(term.Cursor().col, 54);
  EXPECT_EQ(term.Cursor().row, 22);

  ASSERT_TRUE(Answer("Hammer Any key", "\r"));
  ASSERT_TRUE(Answer("The Wandrick:Installed", "q\r"));
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_EQ(ReadFileBytes("c:\\vorn/3rdparty.dat"), "mod1 * c:\\vorn\r\nc:\\vorn\\wdk\\wandrick * c:\\vorn" + kLines);
  EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
}

TEST_F(Wdkins, AdviceWaitsForEnterTwiceAndExitsZero) {
  WriteFileBytes("wkins.dat", "ok\r\n");
  Start(dir.path);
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
  ASSERT_TRUE(TypeUntilConfirmed("wdk", "c:\\nowhere", "\x1b[A"));  // an arrow key goes on
  ASSERT_TRUE(term.WaitForText("<Press Any Key>"));
  ASSERT_TRUE(term.WaitForKeyRead());
  int r = FindRow("Your 3rdparty.dat is not in this directory");
  ASSERT_GT(r, 0);
  EXPECT_EQ(term.RowText(r + 2), "c:\\nowhere");
  EXPECT_EQ(term.Cell(1, r).fg, kTerminalColour[2]);
  EXPECT_EQ(term.Cell(6, r).fg, kTerminalColour[10]);
  EXPECT_EQ(term.Cell(1, r + 2).fg, kTerminalColour[12]);
  EXPECT_TRUE(term.Cell(1, r + 2).blink);
  EXPECT_EQ(term.Cell(1, r + 4).fg, kTerminalColour[2]);
  EXPECT_FALSE(term.Cell(1, r + 4).blink);
  term.Send("\r");
  ASSERT_TRUE(Answer("Not Yet Installed", "q\r"));
  EXPECT_EQ(term.WaitExit(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

const std::regex kReport("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.");

TEST_F(Wdkins, ReadOnlyHostListEndsWithError5) {
  ::mkdir("vorn", 0777);
  WriteFileBytes("vorn/3rdparty.dat", "mod1\r\n\x1a tail");
  ::chmod("vorn/3rdparty.dat", 0444);
  Start(dir.path, /*unprivileged=*/true);
  ASSERT_TRUE(TypeUntilConfirmed("wdk", "vorn", "\x1b"));  // a lone Esc goes on
  EXPECT_EQ(term.WaitExit(), 5);
  EXPECT_TRUE(std::regex_search(term.ScreenText(), kReport)) << term.ScreenText();
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), "mod1\r\n\x1a tail");
  EXPECT_FALSE(FilePresent("wkins.dat"));
}

TEST_F(Wdkins, MarkerThatCannotBeWrittenLeavesTheReportLast) {
  ::mkdir("vorn", 0777);
  WriteFileBytes("vorn/3rdparty.dat", "");
  ::chmod("vorn/3rdparty.dat", 0666);
  ::mkdir("locked", 0555);
  Start(dir.path + "/locked", /*unprivileged=*/true);
  ASSERT_TRUE(TypeUntilConfirmed("wdk", "../vorn", "y"));
  EXPECT_EQ(term.WaitExit(), 5);
  EXPECT_EQ(term.RowText(20), "Did you enter The Information correctly [Y] :");
  EXPECT_TRUE(std::regex_match(term.RowText(21), kReport)) << term.RowText(21);
  for (int r = 22; r <= 25; ++r) EXPECT_EQ(term.RowText(r), "") << "row " << r;
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), "wdk\\wandrick * ../vorn" + kLines) << "the lines stay";
  EXPECT_FALSE(FilePresent("locked/wkins.dat"));
}

TEST_F(Wdkins, HelpAndVersionAnswerWithoutTheConsole) {
  const struct {
    const char* option;
    const char* first_line;
  } cases[] = {{"--help", "Usage: wdkins [--help | --version]"}, {"--version", "wdkins " WANDRICK_VERSION}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    PtyTerminal info(80, 25);
    info.Start({WDKINS_PATH, c.option}, dir.path);
    EXPECT_EQ(info.WaitExit(), 0);
    EXPECT_EQ(info.RowText(1), c.first_line);
    EXPECT_EQ(info.RawOutput().find("\x1b[6n"), std::string::npos) << "no console set-up";
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
