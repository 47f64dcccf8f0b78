// The installer's menu: its screen, the choice, the installed state and the advice.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/installer/installer_script.h"

namespace {

// Plays lines of keys to the installer's menu and checks the text and colours of the modelled
// screen, the exit status and the files in the scratch directory. Whether wkins.dat exists there
// selects the path behind "I": the installer's prompts without it, the advice and its two pauses
// with it. Tests therefore create the marker before RunMenu, since the menu decides while it runs.
// A status of -1 means the menu returned; kWaitingForInput means it still wanted a key when the
// script was used up.
const std::string kPrompt = "Your Desire great One [I] :";

struct Menu : ::testing::Test {
  void SetUp() override { StartConsole(io, /*installer_codes=*/true); }
  ScratchDir dir;
  ScriptedIo io;
};

// Lists the current directory, which is the scratch directory. Comparing the whole set also
// catches a file created under an unexpected name, which a check of wkins.dat alone would miss.
std::set<std::string> DirectoryEntries() {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

TEST_F(Menu, ScreenWhenNotInstalled) {
  io.Type("q\r");
  ASSERT_EQ(RunMenu(), -1);
  const char* rows[] = {
      "Installing The Wandrick 3.0",
      "",
      "The IGM for VORN by Orvellan",
      "",
      "Not Yet Installed",
      "",
      "(I)nstall The Wandrick",
      "(Q)uit",
      "",
      "Your Desire great One [I] :q",
  };
  for (int r = 1; r <= 10; ++r) EXPECT_EQ(ModelRow(r), rows[r - 1]) << "row " << r;
  struct {
    int col, row, colour;
  } colours[] = {
      {1, 1, 13}, {1, 3, 2},    {1, 5, 15},  {1, 7, 2},    {2, 7, 5},   {3, 7, 2}, {2, 8, 5},
      {1, 10, 2}, {24, 10, 15}, {25, 10, 2}, {27, 10, 10}, {28, 10, 2},  // the echo takes the green the prompt ends in
  };
  for (const auto& c : colours) EXPECT_EQ(ModelColour(c.col, c.row), c.colour) << c.col << "," << c.row;
}

TEST_F(Menu, ScreenWhenInstalled) {
  // An empty file is enough to count as installed, although an installation writes "ok\r\n" into
  // it.
  WriteFileBytes("wkins.dat", "");  // only its presence counts
  io.Type("q\r");
  ASSERT_EQ(RunMenu(), -1);
  EXPECT_EQ(ModelRow(5), "The Wandrick:Installed");
  EXPECT_EQ(ModelColour(1, 5), 10);
  EXPECT_EQ(ModelColour(14, 5), 15);
}

// The first character of the line decides; after the choice "q" is typed, so a
// redrawn menu reads it and an installation takes it at its first pause.
TEST_F(Menu, ChoiceIsTheFirstCharacterOfTheLine) {
  enum Outcome { kQuits, kRedraws, kInstalls };
  const struct {
    // An empty line stands for Enter alone and takes the default shown as [I]. A leading blank is
    // not skipped, so " i" and " q" match no choice and the menu is drawn again.
    std::string line;
    Outcome outcome;
  } cases[] = {
      {"I", kInstalls}, {"i", kInstalls}, {"install", kInstalls}, {"", kInstalls},
      {"q", kQuits},    {"Q", kQuits},    {"*", kQuits},          {"quit now", kQuits},
      {"x", kRedraws},  {" i", kRedraws}, {" q", kRedraws},       {"1", kRedraws},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line \"" + c.line + "\"");
    ScriptedIo script;
    StartConsole(script, true);
    script.Type(c.line + "\r");
    script.Type("q\r");
    int status = RunMenu();
    switch (c.outcome) {
      case kQuits:
        EXPECT_EQ(status, -1);
        // The unread "q" is still queued. Without this check a menu that redrew and then quit on
        // the second line would also return -1.
        EXPECT_EQ(script.chunks.size(), 1u) << "the second line is never read";
        EXPECT_EQ(ModelRow(10), kPrompt + c.line);
        break;
      case kRedraws:
        EXPECT_EQ(status, -1);
        EXPECT_EQ(ModelRow(1), "Installing The Wandrick 3.0");
        EXPECT_EQ(ModelRow(10), kPrompt + "q") << "a fresh menu read the second line";
        break;
      case kInstalls:
        // The slogan pause takes the "q" line, so the run stops at the first directory prompt,
        // before anything could be written.
        EXPECT_EQ(status, kWaitingForInput) << "the keys run out at the installer's first prompt";
        EXPECT_EQ(ModelRow(2), "The Wandrick 3.0");
        EXPECT_EQ(ModelRow(4), "<Simply The finest>");
        break;
    }
  }
  EXPECT_FALSE(FilePresent("wkins.dat"));
}

TEST_F(Menu, AdviceWhenInstalledWaitsTwiceAndTouchesNoFile) {
  WriteFileBytes("wkins.dat", "ok\r\n");
  io.Type("i\r");
  // The typed word is echoed behind the first pause but not acted on. The next, empty line passes
  // the second pause, after which the menu returns without being drawn again.
  io.Type("anything\r");  // a pause takes any line
  io.Type("\r");
  EXPECT_EQ(RunMenu(), -1);
  const char* rows[] = {
      "Your Desire great One [I] :i",
      "",
      "Program already installed.",
      "If for some reason you wish to run wdkins.exe from this directory again",
      "then delete the file wkins.dat else delete the wdkins.exe file!",
      "<Press Any Key>anything",
      "",
      "Exiting to dos..",
      "",
      "<Press Any Key>",
  };
  // The advice continues below the prompt on row 10 without clearing the screen, so the ten
  // expected rows start with the prompt and its echo.
  for (int r = 10; r <= 19; ++r) EXPECT_EQ(ModelRow(r), rows[r - 10]) << "row " << r;
  EXPECT_EQ(ModelColour(36, 13), 10) << "wdkins.exe";
  EXPECT_EQ(ModelColour(22, 14), 15) << "wkins.dat";
  EXPECT_EQ(ModelColour(1, 17), 15);
  EXPECT_EQ(DirectoryEntries(), std::set<std::string>{"wkins.dat"});
  EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
}

TEST_F(Menu, AdviceHoldsAtTheSecondPause) {
  WriteFileBytes("wkins.dat", "");
  io.Type("I\r");
  // One Enter fewer than the advice needs: it passes the first pause, and the run must stop at the
  // second and not return by itself.
  io.Type("\r");
  EXPECT_EQ(RunMenu(), kWaitingForInput) << "still waiting when the keys ran out";
  EXPECT_EQ(ModelRow(17), "Exiting to dos..");
  EXPECT_EQ(ModelRow(19), "<Press Any Key>^C");
}

}  // namespace
