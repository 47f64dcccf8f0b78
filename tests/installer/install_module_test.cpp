// Registering the module: prompts, confirmation, the host list's bytes, the marker,
// and the success and failure screens.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/installer/installer_script.h"
#include "tests/support/root_check.h"

namespace {

// Fixture for the tests here. Relative names such as "vorn" or "wkins.dat" land in the scratch
// directory, which is the working directory while a test runs. The console is started on io before
// the body, so a test types its keys first and then calls RunMenu, which uses them up.
struct Install : ::testing::Test {
  void SetUp() override { StartConsole(io, /*installer_codes=*/true); }
  ScratchDir dir;
  ScriptedIo io;
};

// A whole installation from the menu, back to the menu and out with "q".
int InstallAndQuit(const std::string& module_dir, const std::string& host_dir, const DriveMap& drives = {}) {
  // A script of its own, not the fixture's io, lets one test install several times with no keys or
  // output left from the round before. All keys are queued before RunMenu starts, so their order
  // here must match the order in which the screens ask.
  ScriptedIo script;
  StartConsole(script, true);
  TypeUntilConfirmed(script, module_dir, host_dir);
  script.Type("\r");  // the sign-off
  script.Type("q\r");
  // The final "q" makes this -1. Any other value means the run stopped earlier or some screen took
  // a key meant for a later one.
  return RunMenu(drives);
}

// ---- Directories ---------------------------------------------------------------------

TEST_F(Install, EnterAtBothPromptsRegistersTheDefaults) {
  // With no drive mapped, backslash and colon are ordinary characters in a file name, so this
  // makes one directory called "c:\vorn" in the scratch directory. It is the default host
  // directory the program then looks in.
  MakeHostList("c:\\vorn", "");  // a legal relative name here
  EXPECT_EQ(InstallAndQuit("", ""), -1);
  // Checked as literal bytes, not through RegistryLines, so the format itself is pinned once:
  // module program, " * ", host directory, CR LF, then the coloured name line and CR LF.
  EXPECT_EQ(ReadFileBytes("c:\\vorn/3rdparty.dat"), "c:\\vorn\\wdk\\wandrick * c:\\vorn\r\n`0T`2he `0W`2andrick\r\n");
  EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
  EXPECT_EQ(ModelRow(5), "The Wandrick:Installed") << "the menu drawn after the installation";
}

TEST_F(Install, TypedDirectoriesAreUsedExactlyAsTyped) {
  const std::string absolute = dir.path + "/abs host";
  const struct {
    std::string module_dir, host_dir;
  } cases[] = {
      {"/srv/bbs/wandrick", "vorn"},
      {"/srv/bbs/wandrick/", "trailing/"},  // off a mapped drive a "/" stays, "\\" follows it
      {"  ", "  "},                         // blanks are not nothing
      {"Mixed Case", absolute},
      {"`4red", "`3teal"},  // codes stay literal in the file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module_dir + " | " + c.host_dir);
    // Each round needs a list that already exists and no marker. The installer does not create a
    // missing list, and with the marker still there the menu would report the module as installed
    // instead of asking for directories.
    MakeHostList(c.host_dir, "");
    ::unlink("wkins.dat");
    EXPECT_EQ(InstallAndQuit(c.module_dir, c.host_dir), -1);
    EXPECT_EQ(ReadFileBytes(c.host_dir + "/3rdparty.dat"), RegistryLines(c.module_dir, c.host_dir));
    EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
  }
}

// The game reads 255 characters of a line: a longer line 1 would register a path it
// never sees whole. Up to that, the line is written whole and shown whole.
TEST_F(Install, Line1IsWrittenWholeUpTo255CharactersAndRefusedPastThem) {
  // The text between the two directories, "\wandrick" and " * ", takes 9 + 3 = 12 characters. So
  // 120 + 123 + 12 gives exactly 255, the longest line that is still accepted.
  const std::string fits_module(120, 'm'), fits_host(255 - 120 - 12, 'h');
  MakeHostList(fits_host, "");
  TypeUntilConfirmed(io, fits_module, fits_host);
  EXPECT_EQ(RunMenu(), kWaitingForInput) << "keys run out at the sign-off";
  const std::string line1 = fits_module + "\\wandrick * " + fits_host;
  ASSERT_EQ(line1.size(), 255u);
  EXPECT_EQ(ReadFileBytes(fits_host + "/3rdparty.dat"), line1 + "\r\n`0T`2he `0W`2andrick\r\n");
  std::string shown = ModelText();
  // A line of 255 characters wraps over several screen rows, and ModelText separates rows with
  // newlines. Taking those out joins the pieces so that the whole path can be searched for in one
  // go.
  std::erase(shown, '\n');
  EXPECT_NE(shown.find(fits_module + "\\Wandrick * " + fits_host), std::string::npos) << "success row 8 whole";

  ::unlink("wkins.dat");
  // The first half ended while waiting at the sign-off, so the console is started afresh before
  // the second set of keys is typed.
  StartConsole(io, true);
  // 126 + 126 + 12 = 264 characters, the number the message below must quote.
  const std::string module_dir(126, 'm'), host_dir(126, 'h');
  MakeHostList(host_dir, "");
  TypeUntilConfirmed(io, module_dir, host_dir);
  EXPECT_EQ(RunMenu(), kExitRefused);
  EXPECT_GT(FindRow("The game could not read the registration:"), 0) << ModelText();
  shown = ModelText();
  std::erase(shown, '\n');
  EXPECT_NE(shown.find("line 1 of the registration would be 264 characters, more than the 255 the game reads"),
            std::string::npos)
      << shown;
  // The length is checked before anything is written: the list stays empty, and no marker claims
  // an installation that did not happen.
  EXPECT_EQ(ReadFileBytes(host_dir + "/3rdparty.dat"), "");
  EXPECT_FALSE(FilePresent("wkins.dat"));
}

// ---- DOS drives and names in any case ------------------------------------------------

// Drive C is "dos c" here, holding VORN/3RDPARTY.DAT as copied from DOS.
struct DosDrive : Install {
  // The base SetUp has to run first to start the console. The directories are made parent first,
  // because mkdir creates one level at a time. A mapping that fails gives a non-empty text, and
  // the ASSERT then keeps the test body from running on an unmapped drive.
  void SetUp() override {
    Install::SetUp();
    for (const char* d : {"dos c", "dos c/VORN", "dos c/VORN/WDK"}) ::mkdir(d, 0777);
    WriteFileBytes(kList, "mod1 * c:\\vorn\r\n");
    ASSERT_EQ(AddDriveMapping(drives, "C=" + dir.path + "/dos c"), "");
  }
  // Upper case on disk while the tests mostly type lower case, so finding this file proves that
  // names on a mapped drive are matched without regard to case.
  const std::string kList = "dos c/VORN/3RDPARTY.DAT";
  DriveMap drives;
};

TEST_F(DosDrive, TypedDirectoriesOnAMappedDriveFindTheListAndStayAsTyped) {
  const struct {
    std::string host_dir;  // as typed; "" is Enter alone
    // The host directory as it must appear in the file. It can differ from the typed form:
    // "c:\vorn.\.\\" loses the trailing dot, the "." step and the closing backslashes and becomes
    // "c:\vorn", while the typed letter case is kept.
    std::string line1_host;
  } cases[] = {
      {"", "c:\\vorn"},
      {"C:\\VORN\\", "C:\\VORN"},
      {"c:\\Vorn", "c:\\Vorn"},
      {"c:/vorn/wdk/..", "c:\\vorn"},    // DOS runs no path written with "/"; one form
      {"c:\\..\\..\\vorn", "c:\\vorn"},  // ".." stops at the drive's directory
      {"c:\\vorn.\\.\\\\", "c:\\vorn"},  // DOS opens vorn. as vorn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed \"" + c.host_dir + "\"");
    // Put back to its single line in each round, since the installation before it appended two
    // more and the comparison below is for the whole file.
    WriteFileBytes(kList, "mod1 * c:\\vorn\r\n");
    ::unlink("wkins.dat");
    ScriptedIo script;
    StartConsole(script, true);
    TypeUntilConfirmed(script, "", c.host_dir);
    EXPECT_EQ(RunMenu(drives), kWaitingForInput) << "keys run out at the sign-off";
    // The old line stays in front and the new pair follows it. The module directory was left at
    // its default, so only the host part varies with the case.
    EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n" + RegistryLines("c:\\vorn\\wdk", c.line1_host));
    EXPECT_EQ(ModelRow(8), "c:\\vorn\\wdk\\Wandrick * " + (c.host_dir.empty() ? "c:\\vorn" : c.host_dir))
        << "the success screen shows it as typed";
    EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
  }
  // Without the mapping the same typed name would mean a directory literally called "c:\vorn"
  // here, as in the test of the defaults. Its absence shows that the mapped drive was used.
  EXPECT_FALSE(FilePresent("c:\\vorn/3rdparty.dat"));
  EXPECT_FALSE(std::filesystem::exists("dos c/VORN/3rdparty.dat")) << "no second list beside the first";
}

// Line 1 names the module program for DOS: one backslash before "wandrick", none
// written as "/" on a mapped drive. The screens keep what was typed.
TEST_F(DosDrive, TheModuleDirectoryGoesToLine1AsADosPath) {
  const struct {
    // The whole program path expected before " * ". For "c:\" the backslash already there serves
    // as the separator, giving "c:\wandrick" and not "c:\\wandrick".
    std::string typed, in_line1;
  } cases[] = {
      {"c:\\vorn\\wdk\\", "c:\\vorn\\wdk\\wandrick"},
      {"c:\\", "c:\\wandrick"},
      {"c:/vorn/wdk", "c:\\vorn\\wdk\\wandrick"},
      {"C:/VORN/WDK/", "C:\\VORN\\WDK\\wandrick"},
      {"c:\\vorn\\wdk\\..\\wdk", "c:\\vorn\\wdk\\wandrick"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    WriteFileBytes(kList, "");
    ::unlink("wkins.dat");
    ScriptedIo script;
    StartConsole(script, true);
    TypeUntilConfirmed(script, c.typed, "c:/vorn");
    EXPECT_EQ(RunMenu(drives), kWaitingForInput) << "keys run out at the sign-off";
    EXPECT_EQ(ReadFileBytes(kList), c.in_line1 + " * c:\\vorn\r\n" + kNameLine + "\r\n");
    EXPECT_EQ(ModelRow(8), c.typed + "\\Wandrick * c:/vorn");
  }
}

// The screens refuse what the commands refuse: a folder DOS shows under another name,
// a drive-relative path. Nothing written, exit status 1.
TEST_F(DosDrive, FoldersDosCannotReachAreRefusedOnTheScreen) {
  ::mkdir("dos c/Vorn Game", 0777);
  WriteFileBytes("dos c/Vorn Game/3rdparty.dat", "");
  const struct {
    // Each case leaves one of the two directories blank. The blank one takes its default, which
    // DOS can reach, so the refusal can only be about the directory that was typed.
    std::string module_dir, host_dir;
    std::string row;  // the row after "DOS cannot reach ...:"
  } cases[] = {
      {"", "c:\\vorn game", "DOS shows the folder " + dir.path + "/dos c/Vorn Game under a name of its own, not as "},
      {"c:vorn\\wdk", "", "a path from the current folder of drive C:, which the game does not share."},
      {"c:\\vorn\\nowhere", "", "there is no folder nowhere in " + dir.path + "/dos c/VORN, so DOS cannot change"},
      {"d:\\vorn\\wdk", "", "no --drive maps its drive D:, so the installer cannot see what DOS finds there."},
      {"", "dos c/VORN", "a path of this machine, which DOS cannot read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module_dir + " | " + c.host_dir);
    ScriptedIo script;
    StartConsole(script, true);
    TypeUntilConfirmed(script, c.module_dir, c.host_dir);
    EXPECT_EQ(RunMenu(drives), kExitRefused);
    // FindRow gives a row counted from 1, or 0 when the text is not on the screen. The ASSERT
    // matters because the checks below count onward from r.
    const int r = FindRow("DOS cannot reach ");
    ASSERT_GT(r, 0) << ModelText();
    EXPECT_EQ(ModelRow(r), "DOS cannot reach " + (c.host_dir.empty() ? c.module_dir : c.host_dir) + ":");
    // Both sides are cut. The row is cut to the expected length because the message may go on
    // after it, and the expected text to 80 because a screen row ends there. The scratch path
    // makes the length vary from run to run.
    EXPECT_EQ(ModelRow(r + 1).substr(0, c.row.size()), c.row.substr(0, 80));
    EXPECT_GT(FindRow("The installer wrote nothing. Next: "), r);
  }
  // Neither list was reset between the cases, so checking once after the loop covers every
  // refusal: a write in any round would still show here.
  EXPECT_EQ(ReadFileBytes("dos c/Vorn Game/3rdparty.dat"), "");
  EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n");
  EXPECT_FALSE(FilePresent("wkins.dat"));
}

TEST_F(DosDrive, AnUnmappedLetterOrAMissingListShowsTheFailureScreenAsTyped) {
  const struct {
    std::string host_dir, hint;
  } cases[] = {
      {"d:\\vorn",
       "no 3rdparty.dat in d:\\vorn: no --drive maps its drive D:; give --drive D=DIR, DIR being the "
       "directory the DOS emulator mounts as D:"},
      {"c:\\vorn\\wdk", ""},
      {"c:\\nowhere", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host_dir);
    // Plants an old hint before each run. The cases that expect no hint then prove that a failure
    // without one clears what was there, and the first case proves that a new hint replaces it.
    NoteDriveHint("from before");
    ScriptedIo script;
    StartConsole(script, true);
    TypeUntilConfirmed(script, "", c.host_dir);
    EXPECT_EQ(RunMenu(drives), kWaitingForInput) << "keys run out at the failure screen's pause";
    int r = FindRow("Your 3rdparty.dat is not in this directory");
    ASSERT_GT(r, 0);
    EXPECT_EQ(ModelRow(r + 2), c.host_dir);
    // The hint is expected only after the console has ended, with the program's prefix in front.
    // The failure screen itself shows just the directory as typed.
    const std::vector<std::string> said =
        c.hint.empty() ? std::vector<std::string>{} : std::vector<std::string>{"wdkins: " + c.hint};
    EXPECT_EQ(script.said_after_the_end, said) << "the last failure's hint, after the end";
  }
  EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n");
  EXPECT_FALSE(FilePresent("wkins.dat"));
  EXPECT_FALSE(std::filesystem::exists("dos c/nowhere")) << "no directory made";
}

TEST_F(DosDrive, AnInstallationThatFindsItsListDropsTheHint) {
  // The hint is not part of a ScriptedIo and can outlive the test that set it, so it is emptied
  // first.
  NoteDriveHint("");
  // Drive D is not mapped, so this attempt fails and leaves a hint. The Enter after it returns to
  // the menu, where the second attempt starts with the same kind of key sequence and succeeds.
  TypeUntilConfirmed(io, "", "d:\\vorn");
  io.Type("\r");  // the failure screen's pause
  TypeUntilConfirmed(io, "", "c:\\vorn");
  EXPECT_EQ(RunMenu(drives), kWaitingForInput) << "keys run out at the sign-off";
  EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n" + RegistryLines("c:\\vorn\\wdk", "c:\\vorn"));
  EXPECT_EQ(io.said_after_the_end, std::vector<std::string>{});
}

TEST_F(Install, TheHostListIsFoundInAnyCase) {
  const struct {
    const char* name;
    std::vector<std::string> lists;  // in vorn/, each holding "old\r\n"
    std::string receives;
  } cases[] = {
      {"upper case alone", {"3RDPARTY.DAT"}, "3RDPARTY.DAT"},
      {"mixed case alone", {"3rdParty.Dat"}, "3rdParty.Dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A list left from the case before would differ from the new one only in case. The two
    // together would be refused as ambiguous instead of testing a single name.
    std::filesystem::remove_all("vorn");
    ::mkdir("vorn", 0777);
    for (const std::string& l : c.lists) WriteFileBytes("vorn/" + l, "old\r\n");
    ::unlink("wkins.dat");
    EXPECT_EQ(InstallAndQuit("wdk", "vorn"), -1);
    // Only the list named by receives may grow. It keeps its own spelling, and the new lines go
    // after its old content.
    for (const std::string& l : c.lists)
      EXPECT_EQ(ReadFileBytes("vorn/" + l), l == c.receives ? "old\r\n" + RegistryLines("wdk", "vorn") : "old\r\n")
          << l;
    EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
  }
}

// Two lists differing only in case, the exact name among them or not: DOS may take
// either, so the program names them and ends, and nothing is written, the marker neither.
TEST_F(Install, SeveralHostListsEndWithTheirNamesAndWriteNothing) {
  const struct {
    std::string second;  // beside vorn/3RDPARTY.DAT
    const char* rows[3];
  } cases[] = {
      {"3rdParty.dat",
       {"Found several names for 3rdparty.dat in vorn, differing only in case:", "   3RDPARTY.DAT", "   3rdParty.dat"}},
      {"3rdparty.dat",
       {"Found several names for 3rdparty.dat in vorn, differing only in case:", "   3RDPARTY.DAT", "   3rdparty.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    std::filesystem::remove_all("vorn");
    ::mkdir("vorn", 0777);
    WriteFileBytes("vorn/3RDPARTY.DAT", "one\r\n");
    // The two files hold different text, so a write to either of them, or a mix-up between them,
    // shows in the comparisons at the end of the round.
    WriteFileBytes("vorn/" + c.second, "two\r\n");
    ScriptedIo script;
    StartConsole(script, true);
    TypeUntilConfirmed(script, "wdk", "vorn");
    EXPECT_EQ(RunMenu(), kExitRefused);
    int r = FindRow("Did you enter The Information correctly");
    ASSERT_GT(r, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ModelRow(r + 1 + i), c.rows[i]) << "row " << r + 1 + i;
    EXPECT_EQ(ModelRow(r + 4), "The installer cannot tell which one is meant, so it wrote nothing.");
    EXPECT_EQ(ModelRow(r + 5), "Keep one of them and run it again.");
    // Columns count from 1 and come before the row. "Found several names for " is 24 characters,
    // so the file name starts at column 25 and, after its 12 characters and " in ", the directory
    // starts at 41.
    EXPECT_EQ(ModelColour(25, r + 1), 10) << "the name asked for";
    EXPECT_EQ(ModelColour(41, r + 1), 15) << "where";
    EXPECT_EQ(ModelColour(4, r + 2), 15);
    EXPECT_EQ(ReadFileBytes("vorn/3RDPARTY.DAT"), "one\r\n");
    EXPECT_EQ(ReadFileBytes("vorn/" + c.second), "two\r\n");
    EXPECT_FALSE(std::filesystem::exists("wkins.dat"));
  }
}

TEST_F(DosDrive, SeveralVariantsOfATypedDirectoryNameEndTheSameWay) {
  ::mkdir("dos c/Vorn", 0777);
  // Both spellings of the directory now hold a list, so neither can be chosen because the other
  // one lacks the file.
  WriteFileBytes("dos c/Vorn/3rdparty.dat", "");
  TypeUntilConfirmed(io, "wdk", "c:\\vorn");
  EXPECT_EQ(RunMenu(drives), kExitRefused);
  // Named where they lie: in the drive's directory, as typed and on this machine.
  int r = FindRow("Found several names for vorn in c:\\, differing only in case:");
  ASSERT_GT(r, 0) << ModelText();
  EXPECT_EQ(ModelRow(r + 1), "   VORN");
  EXPECT_EQ(ModelRow(r + 2), "   Vorn");
  EXPECT_EQ(ModelRow(r + 3), "(in " + dir.path + "/dos c on this machine)");
  EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n");
  EXPECT_EQ(ReadFileBytes("dos c/Vorn/3rdparty.dat"), "");
  EXPECT_FALSE(std::filesystem::exists("wkins.dat"));
}

// A marker of any case counts. Several that are no files (links to nothing here) do
// not, and the marker cannot be written under one name: the program stops before the
// list is touched.
TEST_F(Install, TheMarkerInAnyCase) {
  WriteFileBytes("WKINS.DAT", "ok\r\n");
  io.Type("i\r");
  io.Type("\r");
  io.Type("\r");
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_EQ(ModelRow(5), "The Wandrick:Installed");
  EXPECT_EQ(ModelRow(12), "Program already installed.");

  ::unlink("WKINS.DAT");
  // The links point to names that do not exist. Had the marker been written through one of them,
  // its target would have been created, which is what the check for gone1 and gone2 below looks
  // for.
  ASSERT_EQ(::symlink("gone1", "WKINS.DAT"), 0);
  ASSERT_EQ(::symlink("gone2", "Wkins.dat"), 0);
  MakeHostList("vorn", "old\r\n");
  ScriptedIo script;
  StartConsole(script, true);
  TypeUntilConfirmed(script, "wdk", "vorn");
  EXPECT_EQ(RunMenu(), kExitRefused) << "not installed: I went on to the prompts";
  EXPECT_NE(FindRow("Found several names for wkins.dat in this directory,"), 0) << ModelText();
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), "old\r\n");
  EXPECT_FALSE(std::filesystem::exists("gone1") || std::filesystem::exists("gone2"));

  ::unlink("Wkins.dat");  // one link to nothing: the marker is written through it
  // With one link left the name is no longer ambiguous. The marker's bytes end up in gone1, the
  // link's target, and no separate lower-case file is made beside the link.
  EXPECT_EQ(InstallAndQuit("wdk", "vorn"), -1);
  EXPECT_EQ(ReadFileBytes("gone1"), "ok\r\n");
  EXPECT_FALSE(std::filesystem::exists("wkins.dat"));
}

// ---- Confirmation ------------------------------------------------------------------

TEST_F(Install, ConfirmationScreenEchoesTypedCodesInColour) {
  // The empty last argument types no key at the confirmation. The run stops there for want of
  // input, which leaves this screen in the model to be examined.
  TypeUntilConfirmed(io, "`4red", "`3teal", "");
  EXPECT_EQ(RunMenu(), kWaitingForInput);
  const struct {
    int row;
    const char* text;
  } rows[] = {
      {2, "The Wandrick 3.0"},
      {4, "<Simply The finest>"},
      {7, "The IGM for VORN by Orvellan"},
      {9, "Enter IGM path without a \\ [ eg c:\\vorn\\wdk ]"},
      {11, "Here :`4red"},  // the echo is plain
      {13, "red was entered as the IGM Directory ?"},
      {15, "Enter Vorn path without a \\ [eg c:\\vorn ]"},
      {16, ":`3teal"},
      {18, "teal was entered as the VORN Directory ?"},
      {20, "Did you enter The Information correctly [Y] : ^C"},
  };
  // The "^C" on the last row is what the screen shows where the keys ran out. The other tests that
  // stop at a prompt see it as well.
  for (const auto& r : rows) EXPECT_EQ(ModelRow(r.row), r.text) << "row " << r.row;
  // The code typed in front of "red" colours only the directory: column 1 has colour 4, and "was"
  // at column 5 is back to 2.
  EXPECT_EQ(ModelColour(1, 13), 4);
  EXPECT_EQ(ModelColour(5, 13), 2);
  EXPECT_EQ(ModelColour(1, 18), 3);
  // "teal was entered as the " takes 24 columns, so VORN covers 25 to 28 and this checks its last
  // letter.
  EXPECT_EQ(ModelColour(28, 18), 10) << "VORN";
  EXPECT_EQ(ModelColour(42, 20), 15) << "Y";
  EXPECT_EQ(ModelColour(26, 9), 15) << "the backslash";
}

// After the key, "q" is typed: a refusal's menu reads it; an installation's sign-off
// takes it and the keys run out at the menu drawn after.
TEST_F(Install, OnlyNRefusesAtTheConfirmation) {
  const struct {
    const char* name;
    std::string key;
    bool installs;
  } cases[] = {
      {"n", "n", false},
      {"N", "N", false},
      {"Y", "Y", true},
      {"Enter", "\r", true},
      {"Esc", "\x1b", true},
      {"x", "x", true},
      {"Up arrow", "\x1b[A", true},
      {"F10", "\x1b[21~", true},
  };
  // The arrow and F10 arrive as several bytes starting with Esc. The confirmation has to take the
  // whole sequence as one key, or the remaining bytes would be typed into a later screen.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHostList("vorn", "old\r\n");
    ::unlink("wkins.dat");
    ScriptedIo script;
    StartConsole(script, true);
    TypeUntilConfirmed(script, "wdk", "vorn", c.key);
    script.Type("q\r");
    int status = RunMenu();
    if (c.installs) {
      EXPECT_EQ(status, kWaitingForInput);
      EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), "old\r\n" + RegistryLines("wdk", "vorn"));
      EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
      EXPECT_EQ(ModelRow(5), "The Wandrick:Installed");
      // The "q" went to the sign-off, so the menu must be waiting with an empty answer. Leftover
      // bytes of an escape sequence would show between the colon and "^C".
      EXPECT_EQ(ModelRow(10), "Your Desire great One [I] :^C") << "nothing of the key left for the menu";
    } else {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), "old\r\n");
      EXPECT_FALSE(FilePresent("wkins.dat"));
      EXPECT_EQ(ModelRow(5), "Not Yet Installed");
    }
  }
}

// ---- Host list -----------------------------------------------------------------------

TEST_F(Install, HostListGetsTheLinesByTheAppendRules) {
  const std::string lines = RegistryLines("wdk", "vorn");
  const struct {
    const char* name;
    // The last case has 6 + 201 = 207 bytes, so its first Ctrl-Z, at byte 7, lies before the last
    // 128. It is still cut, because nothing but more Ctrl-Z follows it.
    std::string before, after;
  } cases[] = {
      {"empty", "", lines},
      {"a last line without its end gets one", "mod1 * c:\\vorn", "mod1 * c:\\vorn\r\n" + lines},
      {"ctrl-z as the last byte", "mod1\r\n\x1a", "mod1\r\n" + lines},
      {"ctrl-z and bytes after it in the last 128", "mod1\r\n\x1aold tail\r\n", "mod1\r\n" + lines},
      {"201 ctrl-z of padding", "mod1\r\n" + std::string(201, '\x1a'), "mod1\r\n" + lines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHostList("vorn", c.before);
    ::unlink("wkins.dat");
    EXPECT_EQ(InstallAndQuit("wdk", "vorn"), -1);
    EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), c.after);
  }
}

// DOS would never read lines appended behind such a mark: the program shows where it
// stands and ends, and nothing is written.
TEST_F(Install, TextAfterAnEarlyEndOfFileMarkEndsTheRunAndWritesNothing) {
  // 6 bytes of text, the mark, 8 bytes of hidden line and 200 blanks make 215. The mark is byte 7,
  // which leaves 208 after it. The last 128 bytes are all blanks, so a look at the end of the file
  // alone would miss it.
  const std::string before = "mod1\r\n\x1ahidden\r\n" + std::string(200, ' ');
  MakeHostList("vorn", before);
  TypeUntilConfirmed(io, "wdk", "vorn");
  EXPECT_EQ(RunMenu(), kExitRefused);
  int r = FindRow("Did you enter The Information correctly");
  ASSERT_GT(r, 0);
  const char* rows[] = {
      "Your 3rdparty.dat in vorn has an end-of-file mark (Ctrl-Z)",
      "at byte 7 of 215, on line 2, with 208 bytes after it.",
      "DOS reads nothing after the mark, so lines added at the end would not be seen.",
      "The installer wrote nothing. Remove the Ctrl-Z, or move the text after it in",
      "front of it, with an editor, and run it again.",
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ModelRow(r + 1 + i), rows[i]) << "row " << r + 1 + i;
  // "Your " puts the file name at column 6. Its 12 characters and " in " bring the directory to
  // column 22.
  EXPECT_EQ(ModelColour(6, r + 1), 10) << "3rdparty.dat";
  EXPECT_EQ(ModelColour(22, r + 1), 15) << "the directory";
  EXPECT_EQ(ModelColour(1, r + 3), 2);
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), before);
  EXPECT_FALSE(std::filesystem::exists("wkins.dat"));
}

TEST_F(Install, SecondInstallationAfterDeletingTheMarkerAppendsAgain) {
  MakeHostList("vorn", "");
  ASSERT_EQ(InstallAndQuit("wdk", "vorn"), -1);
  ASSERT_EQ(::unlink("wkins.dat"), 0);
  ASSERT_EQ(InstallAndQuit("wdk", "vorn"), -1);
  // The marker alone decides whether the menu offers an installation. The list is not searched for
  // an earlier registration, so the same pair is added twice.
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), RegistryLines("wdk", "vorn") + RegistryLines("wdk", "vorn"));
}

TEST_F(Install, AfterAnInstallationTheMenuShowsInstalledAndIGivesTheAdvice) {
  MakeHostList("vorn", "");
  TypeUntilConfirmed(io, "wdk", "vorn");
  io.Type("\r");
  io.Type("I\r");
  io.Type("\r");
  io.Type("\r");
  EXPECT_EQ(RunMenu(), -1);
  EXPECT_EQ(ModelRow(5), "The Wandrick:Installed");
  EXPECT_EQ(ModelRow(12), "Program already installed.");
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), RegistryLines("wdk", "vorn")) << "one pair only";
}

TEST_F(Install, MissingHostListShowsTheFailureScreenAndWritesNothing) {
  const struct {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing. Each one builds its
    // state from scratch after remove_all has cleared the case before it.
    void (*make)();
  } cases[] = {
      {"no host directory", [] {}},
      {"host directory without the list", [] { ::mkdir("vorn", 0777); }},
      {"a directory of the list's name", [] { ::mkdir("vorn", 0777), ::mkdir("vorn/3rdparty.dat", 0777); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("vorn");
    c.make();
    ScriptedIo script;
    StartConsole(script, true);
    TypeUntilConfirmed(script, "wdk", "vorn");
    script.Type("\r");  // the failure screen's pause
    script.Type("q\r");
    EXPECT_EQ(RunMenu(), -1) << "back at the menu, which quits";
    EXPECT_EQ(ModelRow(5), "Not Yet Installed");
    EXPECT_FALSE(FilePresent("wkins.dat"));
    // Holds for the third case too, where a directory has this name: FilePresent does not count it
    // as a file.
    EXPECT_FALSE(FilePresent("vorn/3rdparty.dat"));
  }
  // This looks at what the last case left behind, so the case that makes a directory of the list's
  // name has to stay last.
  EXPECT_TRUE(std::filesystem::is_empty("vorn/3rdparty.dat"));
}

TEST_F(Install, FailureScreenFollowsThePromptInItsColours) {
  TypeUntilConfirmed(io, "wdk", "vorn");
  EXPECT_EQ(RunMenu(), kWaitingForInput) << "keys run out at its pause";
  int r = FindRow("Your 3rdparty.dat is not in this directory");
  // More than 1, not 0, because the row above is read next.
  ASSERT_GT(r, 1);
  // There is no "^C" here: the confirmation did get its key, and the keys ran out one screen
  // later.
  EXPECT_EQ(ModelRow(r - 1), "Did you enter The Information correctly [Y] :") << "no clear before it";
  EXPECT_EQ(ModelRow(r + 1), "");
  EXPECT_EQ(ModelRow(r + 2), "vorn");
  EXPECT_EQ(ModelRow(r + 3), "");
  EXPECT_EQ(ModelRow(r + 4), "You must be tired ;-)");
  EXPECT_EQ(ModelRow(r + 5), "");
  EXPECT_EQ(ModelRow(r + 6), "<Press Any Key>^C");
  EXPECT_EQ(ModelColour(1, r), 2);
  EXPECT_EQ(ModelColour(6, r), 10) << "3rdparty.dat";
  EXPECT_EQ(ModelColour(19, r), 2);
  EXPECT_EQ(ModelColour(1, r + 2), 12);
  EXPECT_TRUE(ModelBlink(1, r + 2)) << "the host directory blinks in light red";
  EXPECT_EQ(ModelColour(1, r + 4), 2);
  EXPECT_FALSE(ModelBlink(1, r + 4));
  EXPECT_EQ(ModelColour(1, r + 6), 2);
}

// ---- Success screen --------------------------------------------------------------------

TEST_F(Install, SuccessScreenAndSignOff) {
  MakeHostList("vorn", "");
  TypeUntilConfirmed(io, "c:\\wdk", "vorn");
  EXPECT_EQ(RunMenu(), kWaitingForInput) << "keys run out at the sign-off";
  // "Orvellan..1996" is 14 characters, so 25 blanks bring the right-hand text to column 40, where
  // the two rows below it start as well.
  const std::string pad = std::string(39 - 14, ' ');
  const char* rows[] = {
      "The Wandrick has Been installed.",
      "",
      "To Uninstall edit your 3rdparty.dat",
      "and remove the two lines in white below,then del the files",
      "in the WDK directory",
      "",
      "",
      "c:\\wdk\\Wandrick * vorn",
      "The Wandrick",
      "",
      "",
      "Orvellan wishes to thank the following People",
      "",
      "Sable Of Kestmoor         Quillon",
      "",
      "Marrowgast, Tindle and everyone who plays VORN on ZSW..",
      "",
      "Thanks for checking this out!",
      "",
  };
  for (int r = 1; r <= 19; ++r) EXPECT_EQ(ModelRow(r), rows[r - 1]) << "row " << r;
  EXPECT_EQ(ModelRow(20), "Orvellan..1996" + pad + "Orvellan");
  EXPECT_EQ(ModelRow(21), std::string(39, ' ') + "<555-555-0137>");
  EXPECT_EQ(ModelRow(22), std::string(39, ' ') + "Hammer Any key^C");
  // Samples at the places where the colour changes. On row 14 the capitals have colour 10 and the
  // letter after them 2. On row 21, starting at column 40, the brackets have 2, the digits 14 and
  // the hyphens 15.
  const struct {
    int col, row, colour;
    bool blink;
  } colours[] = {
      {1, 1, 9, false},    {14, 1, 2, false},   {23, 1, 12, true},   {4, 3, 13, false},   {8, 5, 5, false},
      {1, 8, 15, false},   {7, 8, 15, false},   {1, 9, 15, false},   {1, 12, 11, false},  {1, 14, 10, false},
      {2, 14, 2, false},   {7, 14, 10, false},  {10, 14, 10, false}, {27, 14, 10, false}, {28, 14, 2, false},
      {1, 16, 2, false},   {1, 18, 5, false},   {1, 20, 7, false},   {40, 20, 9, false},  {40, 21, 2, false},
      {41, 21, 14, false}, {44, 21, 15, false}, {45, 21, 14, false}, {48, 21, 15, false}, {49, 21, 14, false},
      {53, 21, 2, false},  {40, 22, 9, false},
  };
  for (const auto& c : colours) {
    EXPECT_EQ(ModelColour(c.col, c.row), c.colour) << c.col << "," << c.row;
    EXPECT_EQ(ModelBlink(c.col, c.row), c.blink) << c.col << "," << c.row;
  }
}

// ---- Files that cannot be written -------------------------------------------------------

const std::regex kReportAtEnd("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$");

TEST_F(Install, ReadOnlyHostListEndsWithError5AndNothingWrittenAlsoForRoot) {
  // The test needs root to start with, since it runs the same installation once with the
  // privileges dropped and once with them.
  SKIP_UNLESS_ROOT();
  auto install = [] {
    ScriptedIo child;
    StartConsole(child, true);
    TypeUntilConfirmed(child, "wdk", "vorn");
    int s = RunMenu();
    // The report has to be the very last output. If it is not, 200 takes the place of the real
    // status, so a wrong ending cannot pass for the expected 5.
    return std::regex_search(child.output, kReportAtEnd) ? s : 200;
  };
  // The list ends with a Ctrl-Z, which an installation cuts off before it appends. Should the cut
  // come before the failure is noticed, the file would be one byte shorter.
  MakeHostList("vorn", "mod1\r\n\x1a");
  ::chmod("vorn/3rdparty.dat", 0444);
  EXPECT_EQ(RunAsUnprivileged(install), 5);
  // Root may write to a file of mode 0444 as far as the system is concerned, so a 5 here means the
  // program itself respects the read-only mode.
  EXPECT_EQ(install(), 5) << "as root";
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), "mod1\r\n\x1a") << "not even the Ctrl-Z cut";
  EXPECT_FALSE(FilePresent("wkins.dat"));
}

TEST_F(Install, MarkerThatCannotBeWrittenEndsWithTheReportLast) {
  SKIP_UNLESS_ROOT();
  MakeHostList("vorn", "");
  ::chmod("vorn/3rdparty.dat", 0666);
  ::mkdir("locked", 0555);  // root's: the unprivileged run cannot create in it
  int status = RunAsUnprivileged([] {
    // The marker goes into the current directory, so the run moves into the locked one, and the
    // list is then reached as "../vorn". The checks after the run still use paths from the scratch
    // directory. A failed chdir has its own status, 201.
    if (::chdir("locked") != 0) return 201;
    ScriptedIo child;
    StartConsole(child, true);
    TypeUntilConfirmed(child, "wdk", "../vorn");
    int s = RunMenu();
    return std::regex_search(child.output, kReportAtEnd) ? s : 200;
  });
  EXPECT_EQ(status, 5);
  // The list is written before the marker, and a failure at the marker does not take the lines
  // back. Running the installation again would add a second pair.
  EXPECT_EQ(ReadFileBytes("vorn/3rdparty.dat"), RegistryLines("wdk", "../vorn")) << "the lines stay";
  EXPECT_FALSE(FilePresent("locked/wkins.dat"));
}

}  // namespace
