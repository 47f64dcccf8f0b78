// Read-only files for root: a file with no write bit in its mode is refused as on the
// PC, so a sysop who runs a program with sudo keeps the protection. The editor's "A"
// and the installer's append end with the report for error 5 and change no byte.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/hardening/watched_run.h"
#include "tests/support/root_check.h"
#include "tests/support/scripted_io.h"

namespace {

mode_t Mode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct ReadOnlyForRoot : ::testing::Test {
  void SetUp() override { SKIP_UNLESS_ROOT(); }
  ScratchDir dir;
};

TEST_F(ReadOnlyForRoot, EditorMenuComesUpAndAEndsWithError5) {
  const std::string records = std::string(615, 'q') + std::string(615, 'r');
  WriteFileBytes("trivia.dat", records);
  ::chmod("trivia.dat", 0444);
  Tree before = Snapshot(dir.path);
  WatchedRun run;
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(run.Answer("Your Desire(Esc to Quit) :", "a"));
  EXPECT_EQ(run.ExitStatus(), 5);
  EXPECT_TRUE(ShowsReport(run.term, 5)) << run.term.ScreenText();
  EXPECT_TRUE(run.SettingsRestored());
  EXPECT_EQ(Snapshot(dir.path), before);
}

TEST_F(ReadOnlyForRoot, InstallerAppendEndsWithError5AndNothingWritten) {
  ::mkdir("vorn", 0777);
  ::mkdir("work", 0777);
  WriteFileBytes("vorn/3rdparty.dat", "mod1 * c:\\vorn\r\n\x1a tail");
  ::chmod("vorn/3rdparty.dat", 0444);
  Tree before = Snapshot(dir.path);
  WatchedRun run;
  run.Start(WDKINS_PATH, dir.path + "/work");
  ASSERT_TRUE(run.Answer("Your Desire great One", "I\r") && run.Answer("<Simply The finest>", "\r") &&
              run.Answer("Here :", "wdk\r") && run.Answer("Enter Vorn path", "../vorn\r") &&
              run.Answer("correctly [Y]", "y"));
  EXPECT_EQ(run.ExitStatus(), 5);
  EXPECT_TRUE(ShowsReport(run.term, 5)) << run.term.ScreenText();
  EXPECT_TRUE(run.SettingsRestored());
  EXPECT_EQ(Snapshot(dir.path), before) << "not even the Ctrl-Z cut, no marker";
}

// The same host list copied from DOS in capitals onto the emulator's drive.
TEST_F(ReadOnlyForRoot, AReadOnlyListOnAMappedDriveIsRefusedToo) {
  for (const char* d : {"c", "c/VORN", "c/VORN/WDK"}) ::mkdir(d, 0777);
  WriteFileBytes("c/VORN/3RDPARTY.DAT", "mod1 * c:\\vorn\r\n");
  ::chmod("c/VORN/3RDPARTY.DAT", 0444);
  PtyTerminal term(80, 25);
  term.Start({WDKINS_PATH, "--drive", "C=" + dir.path + "/c"}, dir.path + "/c/VORN/WDK");
  for (const auto& [text, keys] : std::vector<std::pair<std::string, std::string>>{{"Your Desire great One", "I\r"},
                                                                                   {"<Simply The finest>", "\r"},
                                                                                   {"Here :", "\r"},
                                                                                   {"Enter Vorn path", "\r"},
                                                                                   {"correctly [Y]", "y"}}) {
    ASSERT_TRUE(term.WaitForText(text)) << text;
    term.Send(keys);
  }
  EXPECT_EQ(term.WaitExit(), 5);
  EXPECT_TRUE(ShowsReport(term, 5)) << term.ScreenText();
  EXPECT_EQ(ReadFileBytes("c/VORN/3RDPARTY.DAT"), "mod1 * c:\\vorn\r\n");
  EXPECT_EQ(Mode("c/VORN/3RDPARTY.DAT"), 0444u);
  EXPECT_FALSE(FilePresent("c/VORN/WDK/wkins.dat"));
}

}  // namespace
