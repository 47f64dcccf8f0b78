// Root's programs in folders another account can write: each shape that account can
// leave (a link to a root-only file, a dangling one, one to a disk, a FIFO) is refused
// by name before a byte is written; new files are no more readable than the files they
// come from; code page 437 bytes never reach a terminal.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "console/files/temporary_files.h"
#include "tests/editor/trivia_files.h"
#include "tests/harness/pty_terminal.h"
#include "tests/support/child_process.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

using Ran = ProgramRun;

// A password file's worth of bytes only root may read, in a folder only root may enter.
const std::string kSecret = std::string(700, 's') + "\n";

// Root's folder, sticky and open to every account as the system's temporary folder is.
struct SharedFolder : ::testing::Test {
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, as the suite runs in CI";
    ASSERT_EQ(::chmod(".", 01777), 0);
    ASSERT_EQ(::mkdir("private", 0700), 0);
    WriteFileBytes("private/secret", kSecret);
    ASSERT_EQ(::chmod("private/secret", 0600), 0);
    secret = dir.path + "/private/secret";
  }
  // What the other account leaves: `body` run as it, which must succeed.
  static void AsOther(const std::function<bool()>& body) {
    ASSERT_EQ(RunAsUnprivileged([&] { return body() ? 0 : 1; }), 0);
  }
  static std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
  }
  static Ran Run(const char* program, const std::vector<std::string>& args, const std::string& cwd = "") {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, {.cwd = cwd});
  }
  ScratchDir dir;
  std::string secret;
};

const char* const kForeignLink = "a link another account made; nothing written";

TEST_F(SharedFolder, TriviaDatAsAnothersLinkIsNeitherExportedNorWrittenThrough) {
  const std::string s = secret;
  AsOther([&] { return ::symlink(s.c_str(), "trivia.dat") == 0; });
  WriteFileBytes("new.txt", "\tWhat is the capital of Peru?\tLima\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export", "out.txt"}, {"--export"}, {"--import", "new.txt"}}) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const Ran r = Run(WDKEDIT_PATH, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(kForeignLink), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileBytes(secret), kSecret);
  EXPECT_EQ(Entries("."), (std::set<std::string>{"new.txt", "private", "trivia.dat"})) << "no export made";
}

// The export's name as another account's link: to a root file, to nothing in a root-only
// folder, to a disk; a FIFO with no reader. Each is refused at once and nothing changes.
// The screens end as the PC's did, with the run-time error report, and a line below it
// says why.
TEST_F(SharedFolder, TheBrowserRefusesTriviaDatAsAnothersLinkAndSaysWhy) {
  const std::string s = secret;
  AsOther([&] { return ::symlink(s.c_str(), "trivia.dat") == 0; });
  PtyTerminal term{80, 25};
  term.Start({WDKEDIT_PATH}, ChildSetup{.cwd = dir.path});
  ASSERT_TRUE(term.WaitForText(kMenuPrompt)) << term.ScreenText();
  term.Send("a");
  EXPECT_EQ(term.WaitExit(), 5) << term.ScreenText();
  const std::string screen = term.ScreenText();
  EXPECT_NE(screen.find("Runtime error 005"), std::string::npos) << screen;
  EXPECT_NE(screen.find(std::string("wdkedit: trivia.dat: ") + kForeignLink), std::string::npos) << screen;
  EXPECT_EQ(ReadFileBytes(secret), kSecret);
}

TEST_F(SharedFolder, AnExportsTargetThatAnotherAccountLeftIsRefusedAtOnce) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  ASSERT_EQ(::mknod("private/disk", S_IFBLK | 0600, ::makedev(7, 200)), 0);
  const std::string s = secret, folder = dir.path;
  AsOther([&] {
    return ::symlink(s.c_str(), "to-root.txt") == 0 &&
           ::symlink((folder + "/private/new.txt").c_str(), "dangling.txt") == 0 &&
           ::symlink((folder + "/private/disk").c_str(), "to-disk.txt") == 0 && ::mkfifo("fifo.txt", 0666) == 0;
  });
  const struct {
    const char* target;
    const char* words;
  } cases[] = {
      {"to-root.txt", kForeignLink},
      {"dangling.txt", kForeignLink},
      {"to-disk.txt", kForeignLink},
      {"fifo.txt", "it is a FIFO that nothing reads"},
      {"private/disk", "it is a device, not a file"},  // root's own disk, named
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const Ran r = Run(WDKEDIT_PATH, {"--export", c.target});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(c.target) + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadFileBytes(secret), kSecret);
  EXPECT_EQ(Entries("private"), (std::set<std::string>{"disk", "secret"})) << "nothing made behind a link";
  EXPECT_EQ(Entries(".").size(), 6u) << "no temporary left beside them";
}

// A new export gets no permission bit that trivia.dat lacks, and none the umask takes;
// an export that replaces a file keeps its mode and owner.
TEST_F(SharedFolder, ANewExportIsNoMoreReadableThanTheDataFile) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Secret question", "ANSWER"}}));
  const struct {
    mode_t data, umask, made;
  } cases[] = {{0600, 022, 0600}, {0644, 077, 0600}, {0664, 002, 0664}, {0640, 022, 0640}, {0666, 0, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.data << " under umask " << c.umask);
    ASSERT_EQ(::chmod("trivia.dat", c.data), 0);
    ::unlink("out.txt");
    const mode_t old_mask = ::umask(c.umask);
    const Ran r = Run(WDKEDIT_PATH, {"--export", "out.txt"});
    ::umask(old_mask);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::stat("out.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.made);
  }
  ASSERT_EQ(::chmod("trivia.dat", 0600), 0);
  ASSERT_EQ(::chmod("out.txt", 0664), 0);
  ASSERT_EQ(::chown("out.txt", 65534, 65534), 0);
  ASSERT_EQ(Run(WDKEDIT_PATH, {"--export", "out.txt"}).status, 0);
  struct stat st;
  ASSERT_EQ(::stat("out.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u) << "a replaced file keeps its mode";
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// What a program sends to its terminal, read to its end.
Ran RunOnTerminal(const std::vector<std::string>& argv) {
  ChildProcess child;
  child.Start(argv, {}, ChildIo::kTerminal);
  Ran ran;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.Terminal(), buffer, sizeof buffer)) > 0;) ran.out.append(buffer, size_t(n));
  child.WaitExit(-1);
  ran.status = child.Status();
  return ran;
}

// A record's bytes as code page 437 are a terminal's commands (a clipboard write, a
// query whose answer lands in the shell's input): such an export to a terminal is
// refused with one line, as compressors refuse; the UTF-8 form, which shows every
// control byte as a glyph, goes.
TEST_F(SharedFolder, ACodePage437ExportToATerminalIsRefused) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"\x1b]52;c;aGk=\x07 \x1b[6n \x1b"
                                                 "c",
                                                 "ESC"}}));
  const std::string tty = "/dev/tty";
  const Ran cp437 = RunOnTerminal({WDKEDIT_PATH, "--export", "--charset", "cp437"});
  EXPECT_EQ(cp437.status, 1);
  EXPECT_EQ(cp437.out.find('\x1b'), std::string::npos) << "no ESC byte reaches the terminal";
  EXPECT_EQ(cp437.out,
            "wdkedit: standard output is a terminal, which would take the code page 437 form's bytes as its own "
            "commands; nothing exported: give a file name or a pipe\r\n");
  const Ran named = RunOnTerminal({WDKEDIT_PATH, "--export", tty, "--charset", "cp437"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.out.find('\x1b'), std::string::npos);
  EXPECT_NE(named.out.find("/dev/tty is a terminal"), std::string::npos) << named.out;
  const Ran utf8 = RunOnTerminal({WDKEDIT_PATH, "--export"});
  EXPECT_EQ(utf8.status, 0) << utf8.out;
  EXPECT_EQ(utf8.out.find('\x1b'), std::string::npos);
  EXPECT_NE(utf8.out.find("\u2190]52;c;aGk="), std::string::npos) << utf8.out;
}

// The import's text as another account's link to a root-only file: refused, so no
// line of that file is shown in a fault list.
TEST_F(SharedFolder, AnImportsTextAsAnothersLinkIsNotRead) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  const std::string s = secret;
  AsOther([&] { return ::symlink(s.c_str(), "new.txt") == 0; });
  const Ran r = Run(WDKEDIT_PATH, {"--import", "new.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("wdkedit: new.txt: cannot read it: ") + kForeignLink + "\n");
  EXPECT_EQ(r.err.find("sss"), std::string::npos);
}

// FIFOs and links by the thousand under the undo file's temporary names (every name an
// earlier version's fixed pattern had among them) keep no import from being made, and
// stay as they are.
TEST_F(SharedFolder, PlantedTemporaryNamesKeepNoImportFromBeingMade) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  WriteFileBytes("new.txt", "\tWhat is the capital of Peru?\tLima\n");
  // The earlier pattern: four characters of the stem, the low byte of a sum over the
  // name in capitals, and two hex digits of a tag, 256 names in all.
  unsigned hash = 0;
  for (char c : std::string("TRIVIA.UND")) hash = (hash * 31u + static_cast<unsigned char>(c)) & 0xFFu;
  AsOther([hash] {
    for (unsigned tag = 0; tag < 256; ++tag) {
      char name[16];
      std::snprintf(name, sizeof name, "TRIV%02X%02X.WDK", hash, tag);
      if (::mkfifo(name, 0666) != 0) return false;
    }
    for (std::uint64_t i = 0; i < 2000; ++i)
      if (::symlink("/etc/passwd", TemporaryName("trivia.und", i).c_str()) != 0) return false;
    return true;
  });
  const size_t planted = Entries(".").size();
  const Ran r = Run(WDKEDIT_PATH, {"--import", "new.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RecordOf(ReadFileBytes("trivia.dat"), 1).substr(0, 29), "\x1cWhat is the capital of Peru?");
  EXPECT_EQ(Entries(".").size(), planted) << "the planted names stay, and no temporary is left";
}

// ---- The installer ---------------------------------------------------------------------

struct SharedGameFolder : SharedFolder {
  void SetUp() override {
    SharedFolder::SetUp();
    if (IsSkipped()) return;
    for (const char* d : {"dos", "dos/c", "dos/c/VORN", "dos/c/VORN/WDK"}) ::mkdir(d, 0755), ::chmod(d, 01777);
    drive = "--drive=C=" + dir.path + "/dos/c";
    module = dir.path + "/dos/c/VORN/WDK";
  }
  std::string drive, module;
};

TEST_F(SharedGameFolder, TheListOrTheMarkerAsAnothersLinkIsRefusedAndTheTargetKept) {
  const std::string s = secret;
  for (const char* planted : {"dos/c/VORN/3RDPARTY.DAT", "dos/c/VORN/WDK/wkins.dat"}) {
    SCOPED_TRACE(planted);
    ::unlink("dos/c/VORN/3RDPARTY.DAT");
    ::unlink("dos/c/VORN/WDK/wkins.dat");
    WriteFileBytes("dos/c/VORN/3RDPARTY.DAT", "mod1 * c:\\vorn\r\n");
    ::unlink(planted);
    AsOther([&] { return ::symlink(s.c_str(), planted) == 0; });
    for (const char* command : {"--install", "--uninstall"}) {
      const Ran r = Run(WDKINS_PATH, {command, drive}, module);
      EXPECT_NE(r.status, 0) << command;
      EXPECT_NE(r.err.find("a link another account made"), std::string::npos) << command << ": " << r.err;
    }
    EXPECT_EQ(ReadFileBytes(secret), kSecret) << "neither appended to, cut at a Ctrl-Z, nor cut to ok";
  }
}

// --status and every command sweep what killed runs left beside the list: never beside
// the file a link names, nor through the link.
TEST_F(SharedGameFolder, NoSweepActsBesideTheFileALinkNames) {
  WriteFileBytes("private/3rdparty.dat", "mod1 * c:\\vorn\r\n");
  const std::string leftover = TemporaryName("private/3rdparty.dat", 3);
  WriteFileBytes(leftover, "root's own file of that look");
  WriteFileBytes("private/3rdparty.dat.new-abc123", "and another");
  const std::string target = dir.path + "/private/3rdparty.dat";
  AsOther([&] { return ::symlink(target.c_str(), "dos/c/VORN/3RDPARTY.DAT") == 0; });
  for (const char* command : {"--status", "--install", "--uninstall"}) Run(WDKINS_PATH, {command, drive}, module);
  EXPECT_EQ(Entries("private").size(), 4u) << "every file beside the target kept";
  ::unlink("dos/c/VORN/3RDPARTY.DAT");
  ASSERT_EQ(::symlink(target.c_str(), "dos/c/VORN/3RDPARTY.DAT"), 0);  // root's own link: followed
  for (const char* command : {"--install", "--status", "--uninstall"}) {
    const Ran r = Run(WDKINS_PATH, {command, drive}, module);
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
  }
  EXPECT_EQ(ReadFileBytes(target), "mod1 * c:\\vorn\r\n") << "installed and uninstalled through root's link";
  EXPECT_TRUE(std::filesystem::exists(leftover)) << "still no sweep behind the link";
}

// The marker made anew gets no more than its folder's permission bits, under the umask.
TEST_F(SharedGameFolder, TheNewMarkerIsNoMoreOpenThanItsFolder) {
  WriteFileBytes("dos/c/VORN/3RDPARTY.DAT", "mod1 * c:\\vorn\r\n");
  ASSERT_EQ(::chmod("dos/c/VORN/WDK", 0700), 0);
  const Ran r = Run(WDKINS_PATH, {"--install", drive}, module);
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(::stat("dos/c/VORN/WDK/wkins.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The other account puts its link in place while the sysop types at the menu: the
// opening that finds it refuses it, and the report ends the run.
TEST_F(SharedGameFolder, ALinkPutInPlaceWhileTheSysopTypesIsRefused) {
  const std::string s = secret;
  for (const char* planted : {"wkins.dat", "vorn/3rdparty.dat"}) {
    SCOPED_TRACE(planted);
    ::mkdir("vorn", 0755), ::chmod("vorn", 01777);
    ::unlink("wkins.dat");
    WriteFileBytes("vorn/3rdparty.dat", "mod1 * c:\\vorn\r\n");
    ASSERT_EQ(::chown("vorn/3rdparty.dat", 65534, 65534), 0);  // the game's account owns its list
    PtyTerminal term{80, 25};
    term.Start({WDKINS_PATH}, ChildSetup{.cwd = dir.path});
    for (const auto& [text, keys] : {std::pair{kInstallerMenuPrompt, "I\r"},
                                     {kSloganPause, "\r"},
                                     {kModuleDirPrompt, "wdk\r"},
                                     {kHostDirPrompt, "vorn\r"}}) {
      ASSERT_TRUE(term.WaitForText(text)) << term.ScreenText();
      term.Send(keys);
    }
    ASSERT_TRUE(term.WaitForText(kConfirmPrompt));
    const std::string name = planted;
    AsOther([&] { return ::symlink(s.c_str(), "vorn/link") == 0 && ::rename("vorn/link", name.c_str()) == 0; });
    term.Send("Y");
    EXPECT_EQ(term.WaitExit(), 5) << term.ScreenText();
    EXPECT_NE(term.ScreenText().find("Runtime error 005"), std::string::npos) << term.ScreenText();
    EXPECT_NE(term.ScreenText().find(std::string("wdkins: ") + planted + ": " + kForeignLink), std::string::npos)
        << term.ScreenText();
    EXPECT_EQ(ReadFileBytes(secret), kSecret);
    ::unlink(planted);
  }
}

}  // namespace
