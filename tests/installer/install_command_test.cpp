// --install and --uninstall in process: the registrations found in a host list, what
// each command writes and says, and what stops it.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "tests/installer/installer_script.h"
#include "tests/support/child_process.h"
#include "tests/support/file_watch.h"
#include "tests/support/root_check.h"

namespace {

// One registration as the installer writes it.
std::string Pair(const std::string& module_dir, const std::string& game_dir, const std::string& end = "\r\n") {
  // The backslash is added whatever module_dir ends in, so a module directory of "c:\" gives
  // "c:\\wandrick" with the backslash doubled. The drive's root case below relies on that and sets
  // a hand-written line with a single backslash beside it. Both lines of the pair take the same
  // line end.
  return module_dir + "\\wandrick * " + game_dir + end + kNameLine + end;
}

// ---- Finding registrations -----------------------------------------------------------------

TEST(Registrations, EveryPairOfTheModuleGoesAndEveryOtherByteStays) {
  const std::string mod = "c:\\vorn\\wdk";
  const std::string name = kNameLine;
  const struct {
    const char* name;
    // An after of "=" stands for a list that must come back unchanged, which saves writing before
    // a second time.
    std::string module_dir, before, after;
    std::vector<std::string> games;
  } cases[] = {
      {"between other modules", mod, "mod1\r\n" + Pair(mod, "c:\\vorn") + "mod2\r\n", "mod1\r\nmod2\r\n", {"c:\\vorn"}},
      {"line ends of LF alone", mod, "a\n" + Pair(mod, "c:\\vorn", "\n") + "b", "a\nb", {"c:\\vorn"}},
      {"as DOS compares: case, slashes, doubled and trailing backslashes",
       mod,
       Pair("C:/VORN/WDK\\", "c:\\vorn") + "keep\r\n" + "c:\\vorn\\wdk\\\\WANDRICK * c:\\vorn\r\n" + name + "\r\n",
       "keep\r\n",
       {"c:\\vorn", "c:\\vorn"}},
      {"the last pair without its line end",
       mod,
       "mod1\r\n" + mod + "\\wandrick * c:\\vorn\r\n" + name,
       "mod1\r\n",
       {"c:\\vorn"}},
      {"before the end-of-file mark", mod, Pair(mod, "c:\\vorn") + "\x1a", "\x1a", {"c:\\vorn"}},
      {"the name line ended by the mark",
       mod,
       mod + "\\wandrick * c:\\vorn\r\n" + name + "\x1a" + "tail",
       "\x1atail",
       {"c:\\vorn"}},
      {"behind an early mark, where an earlier installer put it",
       mod,
       "mod1\r\n" + std::string(73, '\x1a') + Pair(mod, "c:\\vorn"),
       "mod1\r\n" + std::string(73, '\x1a'),
       {"c:\\vorn"}},
      {"two pairs naming two game directories",
       mod,
       Pair(mod, "c:\\vorn") + "m\r\n" + Pair(mod, "d:\\old"),
       "m\r\n",
       {"c:\\vorn", "d:\\old"}},
      {"the drive's root",
       "c:\\",
       "c:\\wandrick * c:\\vorn\r\n" + name + "\r\n" + Pair("c:\\", "c:\\vorn"),
       "",
       {"c:\\vorn", "c:\\vorn"}},
      {"no pair: line 1 alone, the name alone, another directory, line 1 cut by a mark",
       mod,
       mod + "\\wandrick * c:\\vorn\r\nmod2\r\n" + name + "\r\n" + Pair(mod + "2", "c:\\vorn") +
           Pair("c:\\vorn", "c:\\vorn") + mod + "\\wandrick * c:\\vorn\x1a" + name + "\r\n",
       "=",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The drive map is empty, so these rows are matched with no drive mapped to a directory.
    std::vector<Registration> found = FindRegistrations(c.before, DriveMap{}, c.module_dir);
    std::vector<std::string> games;
    for (const Registration& r : found) games.push_back(r.game_dir);
    EXPECT_EQ(games, c.games);
    // WithoutRegistrations gets the same bytes that were searched, since what it takes out was
    // found in them. The comparison covers the whole list, so a lost line end, a moved mark or a
    // changed neighbouring line shows here.
    EXPECT_EQ(WithoutRegistrations(c.before, found), c.after == "=" ? c.before : c.after);
  }
}

TEST(Registrations, EachKnowsItsLinesAndWhereItStands) {
  const std::string list = "mod1\r\n\r\n" + Pair("wdk", "vorn") + "x\n" + Pair("WDK", "old");
  std::vector<Registration> found = FindRegistrations(list, DriveMap{}, "wdk");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].first_line, 3);
  EXPECT_EQ(found[1].first_line, 6);
  EXPECT_EQ(found[1].lines, (std::vector<std::string>{"WDK\\wandrick * old", kNameLine}));
}

// ---- The commands ---------------------------------------------------------------------------

// What a command gave: its status (or the run-time error's), and its two streams.
struct Said {
  // Run puts the value of RunUntilEnd here when the command did not return by itself, so a test
  // that expects 0 fails on a run-time error as well.
  int status = 0;
  std::string out, err;
};

// Takes over the stream: it is closed here and must not be used afterwards. The rewind is needed
// because the command left the position at the end of what it wrote, and C requires a
// repositioning or a flush between writing a stream and reading it.
std::string Drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  // c is an int so that a byte 0xFF in the text is not taken for EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

// Every entry below the current directory with its bytes, so a test sees what changed.
std::map<std::string, std::string> Tree() {
  std::map<std::string, std::string> entries;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    // The walk starts at ".", so the keys begin with "./"; a test that edits a snapshot has to
    // spell them that way, as in "./WKINS.DAT".
    const std::string path = e.path().string();
    // The link test comes first because is_regular_file follows links: a link to a file would
    // otherwise be recorded as that file, and a dangling one would lose its target. Whatever is
    // neither a link nor a regular file becomes "/", so a FIFO is listed without being opened,
    // which could block. Modes and times are not recorded.
    entries[path] = e.is_symlink()        ? "-> " + std::filesystem::read_symlink(e.path()).string()
                    : e.is_regular_file() ? ReadFileBytes(path)
                                          : "/";
  }
  return entries;
}

// Drive C is "c" here, the game in c/VORN with its list as copied from DOS; the
// commands run in the module's directory, the current one.
struct Command : ::testing::Test {
  void SetUp() override {
    StartConsole(io, true);
    MakeGame(kOld);
    ASSERT_EQ(AddDriveMapping(request.drives, "C=c"), "");
  }
  void MakeGame(const std::string& list) {
    std::filesystem::remove_all("c");
    for (const char* d : {"c", "c/VORN", "c/VORN/WDK"}) ::mkdir(d, 0777);
    WriteFileBytes(kList, list);
  }
  Said Run(int (*command)(const CommandRequest&, const CommandStreams&)) {
    CommandStreams streams{std::tmpfile(), std::tmpfile()};
    Said said;
    int ended = RunUntilEnd([&] { said.status = command(request, streams); });
    if (ended != kReturned) said.status = ended;
    said.out = Drain(streams.out);
    said.err = Drain(streams.err);
    return said;
  }
  Said Install() { return Run(InstallCommand); }
  Said Uninstall() { return Run(UninstallCommand); }
  Said Status() { return Run(StatusCommand); }

  // Members are constructed in order of declaration and destroyed in reverse, so the scratch
  // directory is there before the others and outlives them.
  ScratchDir dir;
  ScriptedIo io;
  // Tests that leave module_dir and host_dir alone get the module as c:\vorn\wdk and the game as
  // c:\vorn, as the expected texts show. The request lives as long as the test, so a dry_run or a
  // directory set for one run holds for the next until it is changed.
  CommandRequest request;
  const std::string kList = "c/VORN/3RDPARTY.DAT";
  // The text is 14 characters and the line end 2, so the end-of-file mark is byte 17, the number
  // in the installer's reports. The mark is the last byte, with nothing behind it, which is why an
  // installation may cut it off.
  const std::string kOld = "mod1 * c:\\vorn\r\n\x1a";
};

TEST_F(Command, InstallSaysWhatItWroteAndASecondRunWritesNothing) {
  request.dry_run = true;
  {
    FileWriteWatch watch(kList);
    Said dry = Install();
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out,
              "wdkins: --dry-run: would append 2 lines to c/VORN/3RDPARTY.DAT (after cutting it at its end-of-file "
              "mark, byte 17) and make wkins.dat:\n"
              "c:\\vorn\\wdk\\wandrick * c:\\vorn\n" +
                  kNameLine + "\n");
    EXPECT_EQ(dry.err, "");
    EXPECT_FALSE(watch.Written());
    EXPECT_FALSE(FilePresent("wkins.dat"));
  }
  request.dry_run = false;
  Said done = Install();
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out,
            "wdkins: installed: appended 2 lines to c/VORN/3RDPARTY.DAT (after cutting it at its end-of-file mark, "
            "byte 17) and made wkins.dat; line 1: c:\\vorn\\wdk\\wandrick * c:\\vorn\n");
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n" + Pair("c:\\vorn\\wdk", "c:\\vorn"));
  EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");

  for (bool dry_run : {false, true}) {
    request.dry_run = dry_run;
    FileWriteWatch watch(kList);
    Said again = Install();
    EXPECT_EQ(again.status, kExitAlready) << "a script tells it from a change";
    EXPECT_EQ(again.out,
              "wdkins: already installed: wkins.dat is in this directory and c/VORN/3RDPARTY.DAT "
              "registers the module (lines 2-3); nothing written\n");
    EXPECT_FALSE(watch.Written());
  }
}

TEST_F(Command, InstallEndsALastLineAndTakesTheDirectoriesAsDosPaths) {
  // The last line has no line end, so one must be written first; otherwise the registration would
  // be glued to mod1's line and be no line of its own.
  MakeGame("mod1 * c:\\vorn");
  // Slashes become backslashes and the trailing one is dropped, while the letters keep their case:
  // the list gets C:\VORN\WDK. Left in place, the trailing one would double the backslash before
  // wandrick.
  request.module_dir = "C:/VORN/WDK/";
  request.host_dir = "c:/vorn";
  Said done = Install();
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out,
            "wdkins: installed: appended 2 lines to c/VORN/3RDPARTY.DAT (after ending its last line) and "
            "made wkins.dat; line 1: C:\\VORN\\WDK\\wandrick * c:\\vorn\n");
  EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n" + Pair("C:\\VORN\\WDK", "c:\\vorn"));
}

// The doubts of the menu's installation stop every command before anything changes,
// dry runs too; so does a list or marker that is no file (never waited on).
TEST_F(Command, WhatStopsTheMenusInstallationStopsEveryCommand) {
  const struct {
    const char* name;
    std::string host_dir;
    void (*make)();
    std::string said;               // "#" stands for "; nothing written", "; nothing changed" or nothing
    std::string install_said = "";  // where --install says it otherwise
  } cases[] = {
      {"no list, the drive not mapped", "d:\\vorn", [] {},
       "d:\\vorn: no 3rdparty.dat there (looked for it in the folder d:\\vorn of this machine): no --drive maps its "
       "drive D:; give --drive D=DIR, DIR being the directory the DOS emulator mounts as D:#"},
      {"no list on the mapped drive", "c:\\games", [] {},
       "c:\\games: no 3rdparty.dat there (looked for c/games/3rdparty.dat)#"},
      {"the list beside its exact name", "c:\\vorn", [] { WriteFileBytes("c/VORN/3rdparty.dat", ""); },
       "c:\\vorn (c/VORN): several names for 3rdparty.dat differ only in case: 3RDPARTY.DAT, 3rdparty.dat#, keep "
       "one of them"},
      {"two folders of the game's name", "c:\\vorn", [] { ::mkdir("c/vorn", 0777); },
       "c:\\ (c): several names for vorn differ only in case: VORN, vorn#, keep one of them"},
      {"two markers", "c:\\vorn", [] { WriteFileBytes("WKINS.DAT", "ok\r\n"), WriteFileBytes("Wkins.dat", "ok\r\n"); },
       "this directory: several names for wkins.dat differ only in case: WKINS.DAT, Wkins.dat#, keep one of them"},
      {"two markers that are no files", "c:\\vorn",
       [] { ASSERT_EQ(::symlink("gone1", "WKINS.DAT") | ::symlink("gone2", "Wkins.dat"), 0); },
       "this directory: several names for wkins.dat differ only in case: WKINS.DAT, Wkins.dat#, keep one of them"},
      {"the list a FIFO", "c:\\vorn", [] { ::unlink("c/VORN/3RDPARTY.DAT"), ::mkfifo("c/VORN/3RDPARTY.DAT", 0666); },
       "c/VORN/3RDPARTY.DAT: cannot read it: it is a FIFO, not a file (DOS error 5)#"},
      {"the list a directory", "c:\\vorn",
       [] { ::unlink("c/VORN/3RDPARTY.DAT"), ::mkdir("c/VORN/3RDPARTY.DAT", 0777); },
       "c/VORN/3RDPARTY.DAT: it is a directory, not the game's list of modules#"},
      {"the marker a FIFO", "c:\\vorn", [] { ::mkfifo("wkins.dat", 0666); },
       "wkins.dat: it is a FIFO, not the installer's marker#: rename or remove it"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"install", "uninstall", "status"}) {
      for (bool dry_run : {false, true}) {
        const std::string name = command;
        if (name == "status" && dry_run) continue;
        SCOPED_TRACE(std::string(c.name) + ", " + name + (dry_run ? ", dry run" : ""));
        MakeGame(kOld + Pair("c:\\vorn\\wdk", "c:\\vorn"));
        for (const char* marker : {"WKINS.DAT", "Wkins.dat", "wkins.dat"}) ::unlink(marker);
        c.make();
        request.host_dir = c.host_dir;
        request.dry_run = dry_run;
        auto before = Tree();
        Said said = name == "install" ? Install() : name == "uninstall" ? Uninstall() : Status();
        std::string expected = name == "install" && !c.install_said.empty() ? c.install_said : c.said;
        if (expected.find('#') != std::string::npos)
          expected.replace(expected.find('#'), 1,
                           name == "install"     ? "; nothing written"
                           : name == "uninstall" ? "; nothing changed"
                                                 : "");
        EXPECT_EQ(said.status, kExitRefused);
        EXPECT_EQ(said.err, "wdkins: " + expected + "\n");
        EXPECT_EQ(said.out, "");
        EXPECT_EQ(Tree(), before);
      }
    }
  }
}

TEST_F(Command, InstallRefusesTextBehindAnEarlyMarkAndUninstallWorksOnIt) {
  const std::string hidden = "mod1\r\n\x1ahidden\r\n" + std::string(200, ' ');
  MakeGame(hidden);
  Said said = Install();
  EXPECT_EQ(said.status, kExitRefused);
  EXPECT_EQ(said.err,
            "wdkins: c/VORN/3RDPARTY.DAT: an end-of-file mark (Ctrl-Z) at byte 7 of 215, on line 2, with "
            "208 bytes after it, which DOS never reads; nothing written: remove the Ctrl-Z, or move the "
            "text after it in front of it\n");
  EXPECT_EQ(ReadFileBytes(kList), hidden);
  EXPECT_FALSE(FilePresent("wkins.dat"));

  // What an earlier installer appended behind such a mark goes, and the list takes a
  // new installation again.
  MakeGame("mod1\r\n" + std::string(73, '\x1a') + Pair("c:\\vorn\\wdk", "c:\\vorn"));
  EXPECT_EQ(Uninstall().status, 0);
  EXPECT_EQ(ReadFileBytes(kList), "mod1\r\n" + std::string(73, '\x1a'));
  // Behind the first mark there are now just more marks, which do not count as text, so the
  // installation is accepted. It cuts at the first one, and all 73 go.
  EXPECT_EQ(Install().status, 0);
  EXPECT_EQ(ReadFileBytes(kList), "mod1\r\n" + Pair("c:\\vorn\\wdk", "c:\\vorn"));
}

TEST_F(Command, UninstallTakesOutEveryPairThenTheMarker) {
  const std::string others = "mod1 * c:\\vorn\r\nmod2\n";
  MakeGame("mod1 * c:\\vorn\r\n" + Pair("c:\\vorn\\wdk", "c:\\vorn") + "mod2\n" +
           Pair("C:\\VORN\\WDK", "c:\\old\\vorn") + "\x1a");
  ::chmod(kList.c_str(), 0640);
  // The marker is in capitals here, and the reports are expected to name it as it stands on disk
  // rather than as wkins.dat.
  WriteFileBytes("WKINS.DAT", "ok\r\n");
  // The dry run quotes the lines as the list spells them, capitals included, but ends each with LF
  // where the list has CR LF.
  const std::string removed = "c:\\vorn\\wdk\\wandrick * c:\\vorn\n" + kNameLine + "\nC:\\VORN\\WDK\\wandrick * " +
                              "c:\\old\\vorn\n" + kNameLine + "\n";
  request.dry_run = true;
  auto before = Tree();
  Said dry = Uninstall();
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            "wdkins: --dry-run: would remove 4 lines from c/VORN/3RDPARTY.DAT (lines 2-3, 5-6) and erase "
            "WKINS.DAT; line 1 named the game directory c:\\old\\vorn, not c:\\vorn:\n" +
                removed);
  EXPECT_EQ(Tree(), before);

  request.dry_run = false;
  Said done = Uninstall();
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out,
            "wdkins: uninstalled: removed 4 lines from c/VORN/3RDPARTY.DAT (lines 2-3, 5-6) and erased "
            "WKINS.DAT; line 1 named the game directory c:\\old\\vorn, not c:\\vorn\n");
  EXPECT_EQ(done.err, "");
  // The mark at the end stays, as does the LF of mod2: uninstalling removes the lines of the pairs
  // and does not tidy the rest.
  EXPECT_EQ(ReadFileBytes(kList), others + "\x1a");
  struct stat st;
  ASSERT_EQ(::stat(kList.c_str(), &st), 0);
  // Tree does not record modes, so the 0640 set above is checked separately; a list replaced by a
  // new file with default permissions would fail here. The mask drops the file type bits from
  // st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The expected tree is the earlier snapshot with two edits, so a temporary or backup file left
  // behind would show up as an extra entry.
  before.erase("./WKINS.DAT");
  before["./" + kList] = others + "\x1a";
  EXPECT_EQ(Tree(), before) << "the marker gone, no other file left";
}

// Every state a kill, a hand edit or a game reinstalled with a fresh list can leave
// between the list and the marker: --install and --uninstall each bring it to theirs,
// and say what they found; --status says it and changes nothing.
TEST_F(Command, EachCommandFromEachStateOfListAndMarker) {
  // The pair before the list's end-of-file mark, where DOS reads it.
  const std::string list_without = kOld, list_with = "mod1 * c:\\vorn\r\n" + Pair("c:\\vorn\\wdk", "c:\\vorn") + "\x1a";
  const struct {
    const char* state;
    bool registered, marker;
    std::string install, uninstall, status;  // what each says on standard output
    int status_code;
  } cases[] = {
      {"neither", false, false,
       "installed: appended 2 lines to c/VORN/3RDPARTY.DAT (after cutting it at its end-of-file mark, byte 17) and "
       "made wkins.dat; line 1: c:\\vorn\\wdk\\wandrick * c:\\vorn",
       "already uninstalled: c/VORN/3RDPARTY.DAT holds no registration of c:\\vorn\\wdk\\wandrick and there is no "
       "wkins.dat here; nothing changed",
       "not installed\nmarker: no wkins.dat in this directory\nregistration: none of c:\\vorn\\wdk\\wandrick in "
       "c/VORN/3RDPARTY.DAT",
       kExitNotInstalled},
      {"the marker alone", false, true,
       "installed: appended 2 lines to c/VORN/3RDPARTY.DAT (after cutting it at its end-of-file mark, byte 17); "
       "wkins.dat was here, but the list held no registration of the module; line 1: c:\\vorn\\wdk\\wandrick * "
       "c:\\vorn",
       "uninstalled: erased wkins.dat; c/VORN/3RDPARTY.DAT holds no registration of c:\\vorn\\wdk\\wandrick left",
       "installed in part: the marker without a registration; --install adds the registration, --uninstall erases "
       "the marker\nmarker: wkins.dat in this directory\nregistration: none of c:\\vorn\\wdk\\wandrick in "
       "c/VORN/3RDPARTY.DAT",
       kExitInPart},
      {"the registration alone", true, false,
       "installed: made wkins.dat; c/VORN/3RDPARTY.DAT registers the module (lines 2-3) already",
       "uninstalled: removed 2 lines from c/VORN/3RDPARTY.DAT (lines 2-3); there was no wkins.dat here",
       "installed in part: a registration without the marker; --install makes the marker, --uninstall takes the "
       "registration out\nmarker: no wkins.dat in this directory\nregistration: c/VORN/3RDPARTY.DAT line 2, game "
       "directory c:\\vorn",
       kExitInPart},
      {"both", true, true,
       "already installed: wkins.dat is in this directory and c/VORN/3RDPARTY.DAT registers the module (lines 2-3); "
       "nothing written",
       "uninstalled: removed 2 lines from c/VORN/3RDPARTY.DAT (lines 2-3) and erased wkins.dat",
       "installed\nmarker: wkins.dat in this directory\nregistration: c/VORN/3RDPARTY.DAT line 2, game directory "
       "c:\\vorn",
       0},
  };
  const std::string installed_list = kOld.substr(0, kOld.size() - 1) + Pair("c:\\vorn\\wdk", "c:\\vorn");
  for (const auto& c : cases) {
    auto prepare = [&] {
      MakeGame(c.registered ? list_with : list_without);
      ::unlink("wkins.dat");
      if (c.marker) WriteFileBytes("wkins.dat", "ok\r\n");
    };
    SCOPED_TRACE(c.state);
    prepare();
    auto before = Tree();
    Said status = Status();
    EXPECT_EQ(status.status, c.status_code);
    EXPECT_EQ(status.out, "wdkins: " + c.status + "\n");
    EXPECT_EQ(Tree(), before) << "--status writes nothing";

    Said install = Install();
    EXPECT_EQ(install.status, c.registered && c.marker ? kExitAlready : 0);
    EXPECT_EQ(install.out, "wdkins: " + c.install + "\n");
    EXPECT_EQ(ReadFileBytes(kList), c.registered ? list_with : installed_list);
    EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
    EXPECT_EQ(Status().status, 0) << "installed now";

    prepare();
    Said uninstall = Uninstall();
    EXPECT_EQ(uninstall.status, !c.registered && !c.marker ? kExitAlready : 0);
    EXPECT_EQ(uninstall.out, "wdkins: " + c.uninstall + "\n");
    EXPECT_EQ(ReadFileBytes(kList), list_without);
    EXPECT_FALSE(FilePresent("wkins.dat"));
    EXPECT_EQ(Status().status, kExitNotInstalled);
    EXPECT_EQ(install.err + uninstall.err + status.err, "");
  }
}

// Registrations that name another game directory (the game moved) are the module's
// too: installed, and the line says which directory they name.
TEST_F(Command, ARegistrationNamingAnotherGameDirectoryIsNamed) {
  MakeGame("mod1 * c:\\vorn\r\n" + Pair("c:\\vorn\\wdk", "c:\\old") + Pair("c:\\vorn\\wdk", "d:\\older"));
  Said status = Status();
  EXPECT_EQ(status.status, kExitInPart);
  EXPECT_EQ(status.out,
            "wdkins: installed in part: a registration without the marker; --install makes the marker, "
            "--uninstall takes the registration out\nmarker: no wkins.dat in this directory\n"
            "registration: c/VORN/3RDPARTY.DAT line 2, game directory c:\\old\n"
            "registration: c/VORN/3RDPARTY.DAT line 4, game directory d:\\older\n");
  Said install = Install();
  EXPECT_EQ(install.out,
            "wdkins: installed: made wkins.dat; c/VORN/3RDPARTY.DAT registers the module (lines 2-3, "
            "4-5) already; line 1 names the game directories c:\\old, d:\\older, not c:\\vorn\n");
}

// Only paths DOS can name and open are registered: each refusal names the typed
// directory, says what DOS does with it and what to do, and writes nothing. --uninstall
// and --status still find what an earlier run registered under such a path.
TEST_F(Command, InstallRefusesWhatDosCannotNameOrOpen) {
  std::string deep = "c:\\vorn";
  while (deep.size() <= 2 + 64) deep += "\\wdk";  // past the 64 characters DOS keeps after the drive
  const struct {
    std::string module_dir, host_dir;
    std::string said;
  } cases[] = {
      {"c:\\vorngame1\\wdk", "c:\\vorngame1",
       "c:\\vorngame1\\wdk: DOS shows the folder c/VornGame1 under a name of its own, not as vorngame1 (a DOS name is "
       "at most 8 characters, or 8, a dot and 3, of letters, digits and !#$%&'()-@^_`{}~, no space); nothing "
       "written: rename the folder to a DOS name, such as VORNGAME, and give that name"},
      {"c:\\vorn\\wdk", "c:\\vornga~1",
       "c:\\vornga~1: vornga~1 is the name the DOS emulator makes up for the folder c/VornGame1, and it changes as "
       "folders come and go; nothing written: rename the folder to a DOS name, such as VORNGAME, and give that name"},
      {"c:\\vorn\\my mod", "c:\\vorn",
       "c:\\vorn\\my mod: my mod is no DOS name (a DOS name is at most 8 characters, or 8, a dot and 3, of letters, "
       "digits and !#$%&'()-@^_`{}~, no space), so DOS cannot open it; nothing written: use a DOS name, such as "
       "MYMOD"},
      {deep, "c:\\vorn",
       deep + ": " + std::to_string(deep.size() - 2) +
           " characters after the drive, more than the 64 DOS keeps of "
           "a directory; nothing written: move the folder nearer the drive's root"},
  };
  ::mkdir("c/VornGame1", 0777);
  WriteFileBytes("c/VornGame1/3rdparty.dat", Pair("c:\\vorngame1\\wdk", "c:\\vorngame1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module_dir + " | " + c.host_dir);
    request.module_dir = c.module_dir;
    request.host_dir = c.host_dir;
    auto before = Tree();
    Said said = Install();
    EXPECT_EQ(said.status, kExitRefused);
    EXPECT_EQ(said.err, "wdkins: " + c.said + "\n");
    EXPECT_EQ(said.out, "");
    EXPECT_EQ(Tree(), before);
  }
  request.module_dir = "c:\\vorngame1\\wdk";
  request.host_dir = "c:\\vorngame1";
  EXPECT_EQ(Status().status, kExitInPart);
  Said removed = Uninstall();
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(ReadFileBytes("c/VornGame1/3rdparty.dat"), "");
}

// DOS reads the list up to its first Ctrl-Z: a pair behind it is none for the game.
// --status counts it out and says where it stands, --install registers the module
// where DOS reads it (the append cuts the list at a mark near its end, the pair behind
// it with it) or refuses as for any text behind an early mark, and --uninstall takes
// such a pair out.
TEST_F(Command, APairBehindTheListsEndMarkIsNoRegistration) {
  const std::string pair = Pair("c:\\vorn\\wdk", "c:\\vorn");
  const std::string padding(200, ' ');
  const struct {
    const char* name;
    std::string list;
    int status;                   // --status, without the marker
    std::string behind;           // its line for the pair behind the mark
    std::string installed;        // the list after --install; "" : refused
    std::string after_uninstall;  // the list after --uninstall
  } cases[] = {
      {"behind a mark near the end", "mod1\r\n\x1a" + pair, kExitNotInstalled,
       "behind the end-of-file mark: c/VORN/3RDPARTY.DAT line 2, game directory c:\\vorn; DOS stops reading at the "
       "Ctrl-Z on line 2 and never reads it",
       "mod1\r\n" + pair, "mod1\r\n\x1a"},
      {"behind an early mark, padding after it", "mod1\r\n\x1a" + pair + padding, kExitNotInstalled,
       "behind the end-of-file mark: c/VORN/3RDPARTY.DAT line 2, game directory c:\\vorn; DOS stops reading at the "
       "Ctrl-Z on line 2 and never reads it",
       "", "mod1\r\n\x1a" + padding},
      {"one before the mark and one behind it", "mod1\r\n" + pair + "\x1a" + Pair("c:\\vorn\\wdk", "d:\\old"),
       kExitInPart,
       "behind the end-of-file mark: c/VORN/3RDPARTY.DAT line 4, game directory d:\\old; DOS stops reading at the "
       "Ctrl-Z on line 4 and never reads it",
       "=", "mod1\r\n\x1a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame(c.list);
    ::unlink("wkins.dat");
    Said status = Status();
    EXPECT_EQ(status.status, c.status);
    EXPECT_NE(status.out.find("\n" + c.behind + "\n"), std::string::npos) << status.out;

    Said install = Install();
    if (c.installed.empty()) {
      EXPECT_EQ(install.status, kExitRefused);
      EXPECT_NE(install.err.find(", which DOS never reads; the registration of the module at lines 2-3 stands behind "
                                 "it, where DOS never reads it; nothing written: remove the Ctrl-Z, or move the "
                                 "text after it in front of it (--uninstall takes the registration out)"),
                std::string::npos)
          << install.err;
      EXPECT_EQ(ReadFileBytes(kList), c.list);
    } else {
      EXPECT_EQ(install.status, 0) << install.err;
      EXPECT_EQ(ReadFileBytes(kList), c.installed == "=" ? c.list : c.installed);
      EXPECT_EQ(Status().status, 0) << "DOS reads the registration now";
    }
    MakeGame(c.list);
    EXPECT_EQ(Uninstall().status, 0);
    EXPECT_EQ(ReadFileBytes(kList), c.after_uninstall);
  }
}

// On a mapped drive the module's folder must be the folder DOS changes into: there,
// a folder (no file, no link to nothing), one in one case, and no literal name that
// the emulator gives another folder. Each is refused with what DOS does, and writes
// nothing; "." and ".." and a trailing dot are resolved and the line written in its
// one form.
TEST_F(Command, TheModulesFolderMustBeTheOneDosChangesInto) {
  const struct {
    const char* name;
    std::string module_dir;
    void (*make)();
    std::string said;  // "" : installed, line 1 naming `written`
    std::string written = "";
  } cases[] = {
      {"a typo", "c:\\vorn\\wkd", [] {},
       "c:\\vorn\\wkd: there is no folder wkd in c/VORN, so DOS cannot change into it; nothing written: give the "
       "module's directory as DOS names it"},
      {"a file", "c:\\vorn\\prog", [] { WriteFileBytes("c/VORN/PROG", "x"); },
       "c:\\vorn\\prog: c/VORN/PROG is a file, not a folder DOS can change into; nothing written: give the module's "
       "directory"},
      {"a dangling link", "c:\\vorn\\gone", [] { ASSERT_EQ(::symlink("nowhere", "c/VORN/gone"), 0); },
       "c:\\vorn\\gone: c/VORN/gone is a link to nothing, not a folder DOS can change into; nothing written: give the "
       "module's directory"},
      {"a folder with a trailing space", "c:\\vorn\\mod", [] { ::mkdir("c/VORN/mod ", 0777); },
       "c:\\vorn\\mod: there is no folder mod in c/VORN: DOS shows the folder 'c/VORN/mod ' as MOD~1; nothing "
       "written: rename that folder to a DOS name, such as MOD, and give that name"},
      {"a folder of this machine named a\\b", "c:\\vorn\\a\\b", [] { ::mkdir("c/VORN/a\\b", 0777); },
       "c:\\vorn\\a\\b: there is no folder a in c/VORN: DOS shows the folder 'c/VORN/a\\b' as A\\B, which it takes "
       "for two names; nothing written: rename that folder to a DOS name, such as AB, and give that name"},
      {"case twins", "c:\\vorn\\wdk", [] { ::mkdir("c/VORN/wdk", 0777); },
       "c:\\vorn\\wdk: several folders differ from wdk only in case, c/VORN/WDK or c/VORN/wdk, and DOS may take "
       "either; nothing written: keep one of them"},
      {"a literal short name beside the long one", "c:\\vorn\\wandri~1",
       [] { ::mkdir("c/VORN/wandri~1", 0777), ::mkdir("c/VORN/wandrickmodule", 0777); },
       "c:\\vorn\\wandri~1: the DOS emulator makes up the name wandri~1 for the folder c/VORN/wandrickmodule as "
       "well, and DOS opens that one under it, not c/VORN/wandri~1; nothing written: rename the folder "
       "c/VORN/wandri~1 to a name without a ~, and give that name"},
      {"a name the emulator lists as it is", "c:\\vorn\\w+k", [] { ::mkdir("c/VORN/w+k", 0777); },
       "c:\\vorn\\w+k: the DOS emulator lists the folder c/VORN/w+k as it is, but w+k is no DOS name (it holds +; a "
       "DOS name is at most 8 characters, or 8, a dot and 3, of letters, digits and !#$%&'()-@^_`{}~), and DOS "
       "programs other than the emulator may refuse or split it; nothing written: rename the folder to a DOS name, "
       "such as WK, and give that "
       "name"},
      {"a device's name", "c:\\vorn\\nul", [] { ::mkdir("c/VORN/nul", 0777); },
       "c:\\vorn\\nul: nul is a name of DOS's device NUL (with any extension or none): DOS opens the device, never a "
       "folder of that name; nothing written: rename the folder, and give its new name"},
      {"dot and dot-dot", "c:\\vorn\\.\\wdk\\..\\wdk\\", [] {}, "", "c:\\vorn\\wdk"},
      {"a trailing dot, as DOS opens it", "C:\\VORN\\WDK.", [] {}, "", "C:\\VORN\\WDK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame(kOld);
    ::unlink("wkins.dat");
    c.make();
    request.module_dir = c.module_dir;
    auto before = Tree();
    Said said = Install();
    if (c.said.empty()) {
      EXPECT_EQ(said.status, 0) << said.err;
      EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n" + Pair(c.written, "c:\\vorn"));
    } else {
      EXPECT_EQ(said.status, kExitRefused);
      EXPECT_EQ(said.err, "wdkins: " + c.said + "\n");
      EXPECT_EQ(Tree(), before);
    }
  }
}

// A line 1 of the module left alone at the end of the list (a hand edit, an append cut
// short) gets its name line, not a second pair after it: the game reads the list in
// pairs, and every later module would be paired amiss.
TEST_F(Command, ALine1LeftAloneAtTheEndGetsItsNameLine) {
  const struct {
    const char* name;
    std::string list, installed, said;
  } cases[] = {
      {"with its line end", "mod1 * c:\\vorn\r\nc:\\vorn\\wdk\\wandrick * c:\\vorn\r\n",
       "mod1 * c:\\vorn\r\n" + Pair("c:\\vorn\\wdk", "c:\\vorn"),
       "installed: appended the name line to c/VORN/3RDPARTY.DAT, after line 2, which named the module alone, and "
       "made wkins.dat; line 1: c:\\vorn\\wdk\\wandrick * c:\\vorn"},
      {"without it, before a mark, naming another game directory",
       "mod1 * c:\\vorn\r\nC:\\VORN\\WDK\\wandrick * c:\\old\x1a",
       "mod1 * c:\\vorn\r\n" + Pair("C:\\VORN\\WDK", "c:\\old"),
       "installed: appended the name line to c/VORN/3RDPARTY.DAT (after cutting it at its end-of-file mark, byte 46, "
       "and ending its last line), after line 2, which named the module alone, and made wkins.dat; line 1: "
       "C:\\VORN\\WDK\\wandrick * c:\\old; line 1 names the game directory c:\\old, not c:\\vorn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame(c.list);
    ::unlink("wkins.dat");
    Said said = Install();
    EXPECT_EQ(said.status, 0) << said.err;
    EXPECT_EQ(said.out, "wdkins: " + c.said + "\n");
    EXPECT_EQ(ReadFileBytes(kList), c.installed);
    EXPECT_EQ(Status().status, 0);
  }
}

// A registration is found whatever form named it: written by --module with ".." (or by
// a hand, or an earlier installer, in any form), a plain --install adds no second one
// and a plain --uninstall takes it out.
TEST_F(Command, ARegistrationIsFoundWhateverFormNamedIt) {
  request.module_dir = "c:\\vorn\\wdk\\..\\wdk";
  EXPECT_EQ(Install().status, 0);
  request.module_dir = kDefaultModuleDir;
  EXPECT_EQ(Install().status, kExitAlready);
  EXPECT_EQ(Uninstall().status, 0);
  EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n");

  MakeGame("mod1 * c:\\vorn\r\n" + Pair("C:\\.\\VORN\\X\\..\\WDK.\\", "c:\\vorn"));
  EXPECT_EQ(Status().status, kExitInPart) << "the pair is found";
  EXPECT_EQ(Uninstall().status, 0);
  EXPECT_EQ(ReadFileBytes(kList), "mod1 * c:\\vorn\r\n");
}

// With a drive mapped the game runs under the emulator: a directory on a letter no
// --drive maps, or one of this machine, is none it can reach.
TEST_F(Command, WithADriveMappedOnlyItsPathsAreWritten) {
  const std::string here = std::filesystem::current_path().string();
  const struct {
    std::string module_dir, host_dir, said;
  } cases[] = {
      {"d:\\vorn\\wdk", "c:\\vorn",
       "d:\\vorn\\wdk: no --drive maps its drive D:, so the installer cannot see what DOS finds there; nothing "
       "written: give --drive D=DIR as well, or a directory on a mapped drive"},
      {"c:\\vorn\\wdk", here + "/c/VORN",
       here + "/c/VORN: a path of this machine, which DOS cannot read; nothing written: give it as DOS names it, "
              "c:\\VORN"},
      {"/tmp", "c:\\vorn",
       "/tmp: a path of this machine, which DOS cannot read; nothing written: give it as DOS names it, on a drive "
       "that --drive maps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module_dir + " | " + c.host_dir);
    request.module_dir = c.module_dir;
    request.host_dir = c.host_dir;
    auto before = Tree();
    Said said = Install();
    EXPECT_EQ(said.status, kExitRefused);
    EXPECT_EQ(said.err, "wdkins: " + c.said + "\n");
    EXPECT_EQ(Tree(), before);
  }
}

// A game folder this user may not write, beside a list he may: --install could append,
// but --uninstall replaces the list by a new file beside it and could never take the
// lines out again. Both say so, naming the folder, and change nothing.
TEST_F(Command, AGameFolderThatTakesNoNewFileIsNamed) {
  SKIP_UNLESS_ROOT();
  for (const char* d : {".", "c", "c/VORN/WDK"}) ::chmod(d, 0777);
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "uninstall" : "install");
    MakeGame(kOld + (installed ? Pair("c:\\vorn\\wdk", "c:\\vorn") : ""));
    ::chmod(kList.c_str(), 0666);
    ::chmod("c/VORN", 0555);
    auto before = Tree();
    CommandStreams streams{std::tmpfile(), std::tmpfile()};
    const int status = RunAsUnprivileged(
        [&] { return installed ? UninstallCommand(request, streams) : InstallCommand(request, streams); });
    ::chmod("c/VORN", 0777);
    EXPECT_EQ(status, kExitRefused);
    const std::string said = Drain(streams.err);
    EXPECT_EQ(said.substr(0, said.find(" (DOS error 5)")),
              "wdkins: c/VORN: the folder of 3RDPARTY.DAT takes no new file: " + std::string(std::strerror(EACCES)))
        << said;
    EXPECT_NE(said.find(installed ? "; nothing changed: uninstall as a user who may write the folder"
                                  : ", so --uninstall could not take the lines out again; nothing written"),
              std::string::npos)
        << said;
    Drain(streams.out);
    EXPECT_EQ(Tree(), before);
  }
}

// What the list says is quoted with its control bytes escaped: a hostile list cannot
// retitle or clear the terminal the script runs in. Backslashes stay DOS's own.
TEST_F(Command, TextQuotedFromTheListCarriesNoControlByte) {
  // The game directory holds the raw bytes 1B and 07, which together with "]0;" form the terminal
  // sequence that sets a window title. Expected is each of them as four printable characters, \x1B
  // and \x07, while the backslash in c:\x is not doubled. The module directory is unchanged, so
  // the pair is still found.
  MakeGame(Pair("c:\\vorn\\wdk", "c:\\x\x1b]0;owned\x07"));
  request.dry_run = true;
  Said dry = Uninstall();
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            "wdkins: --dry-run: would remove 2 lines from c/VORN/3RDPARTY.DAT (lines 1-2); no wkins.dat "
            "here; line 1 named the game directory c:\\x\\x1B]0;owned\\x07, not c:\\vorn:\n"
            "c:\\vorn\\wdk\\wandrick * c:\\x\\x1B]0;owned\\x07\n" +
                kNameLine + "\n");
  request.dry_run = false;
  EXPECT_EQ(Status().out,
            "wdkins: installed in part: a registration without the marker; --install makes the marker, "
            "--uninstall takes the registration out\nmarker: no wkins.dat in this directory\n"
            "registration: c/VORN/3RDPARTY.DAT line 1, game directory c:\\x\\x1B]0;owned\\x07\n");
}

// A report that cannot reach standard output (a full disk) is told on standard error;
// the status still says what became of the files.
TEST_F(Command, ALostReportIsToldOnStandardErrorAndTheStatusStays) {
  // On Linux /dev/full opens normally and fails writes with ENOSPC. Standard I/O buffers the text,
  // so the failure may appear only when the buffer is flushed, and the command has to find it
  // before it returns. Run cannot be used here, as it makes both streams itself.
  CommandStreams streams{std::fopen("/dev/full", "w"), std::tmpfile()};
  ASSERT_NE(streams.out, nullptr);
  // Starts at a value that is not the expected 0, so a status that was never assigned cannot pass
  // for success.
  int status = -1;
  ASSERT_EQ(RunUntilEnd([&] { status = InstallCommand(request, streams); }), kReturned);
  std::fclose(streams.out);
  EXPECT_EQ(status, 0) << "installed, whatever became of the report";
  // The lost report follows in full after the reason, so the user can still read what was done.
  // The reason is taken from strerror, since its wording belongs to the C library.
  EXPECT_EQ(Drain(streams.err),
            "wdkins: standard output: cannot write the report there: " + std::string(std::strerror(ENOSPC)) +
                "; it was:\n"
                "wdkins: installed: appended 2 lines to c/VORN/3RDPARTY.DAT (after cutting it at its end-of-file mark, "
                "byte 17) and made wkins.dat; line 1: c:\\vorn\\wdk\\wandrick * c:\\vorn\n");
  EXPECT_EQ(ReadFileBytes("wkins.dat"), "ok\r\n");
}

// A file with no write bit is refused for root too, before anything is changed: the
// list in place of the pair, the marker before the list. A dry run stops where the
// run would. The fault is a line on standard error with DOS's number, no report.
TEST_F(Command, ReadOnlyFilesAreRefusedWithTheirDosErrorAndChangeNothing) {
  const struct {
    const char* name;
    // Chooses the command and the state it starts from: an uninstall gets a registered list and a
    // marker, an installation neither of them.
    bool uninstall;
    const char* read_only;
    std::string said;
  } cases[] = {
      {"install to a read-only list", false, "c/VORN/3RDPARTY.DAT",
       "c/VORN/3RDPARTY.DAT: cannot add to it: it has no write bit (DOS error 5); nothing written"},
      {"uninstall from a read-only list", true, "c/VORN/3RDPARTY.DAT",
       "c/VORN/3RDPARTY.DAT: cannot change it: it has no write bit (DOS error 5); nothing changed"},
      {"uninstall with a read-only marker", true, "wkins.dat",
       "wkins.dat: cannot erase it: it has no write bit (DOS error 5); nothing changed"},
  };
  for (const auto& c : cases) {
    for (bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dry_run ? ", dry run" : ""));
      request.dry_run = dry_run;
      MakeGame(kOld + (c.uninstall ? Pair("c:\\vorn\\wdk", "c:\\vorn") : ""));
      ::unlink("wkins.dat");
      if (c.uninstall) WriteFileBytes("wkins.dat", "ok\r\n");
      ::chmod(c.read_only, 0444);
      auto before = Tree();
      // The console output gathers over the rounds, so it is emptied to make the search below
      // speak of this run alone.
      io.output.clear();
      Said said = c.uninstall ? Uninstall() : Install();
      EXPECT_EQ(said.status, kExitRefused);
      EXPECT_EQ(said.err, "wdkins: " + c.said + "\n");
      // The DOS error is to appear as the command's own line on standard error and not as a
      // run-time error on the console.
      EXPECT_EQ(io.output.find("Runtime error"), std::string::npos) << io.output;
      EXPECT_EQ(said.out, "");
      EXPECT_EQ(Tree(), before);
      ::chmod(c.read_only, 0644);
      // Sets up the console again as SetUp did, before the next round runs a command.
      StartConsole(io, true);
    }
  }
}

}  // namespace
