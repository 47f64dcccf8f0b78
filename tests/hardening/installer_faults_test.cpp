// The real wdkins under faults: a host list on a full disk or that cannot be written,
// a marker in a folder that cannot be written, breaks while a directory is typed, the
// terminal hanging up, and an uninstall killed anywhere in its run. Each ends with the
// report or the break's status, the terminal settings as they were, and no file
// changed beyond what the run had done.

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "console/files/temporary_files.h"

#include "tests/hardening/watched_run.h"
#include "tests/support/child_process.h"
#include "tests/support/process_state.h"
#include "tests/support/root_check.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

constexpr int kStatusNotInstalled = 3;
constexpr int kStatusInPart = 4;

std::set<std::string> EntriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

const std::string kLines = "wdk\\wandrick * ../vorn\r\n`0T`2he `0W`2andrick\r\n";
const std::string kHostList = "mod1 * c:\\vorn\r\n";

struct InstallerFaults : ::testing::Test {
  ScratchDir dir;
  void SetUp() override {
    ::mkdir("vorn", 0777);
    ::mkdir("work", 0777);
  }
};

// From the menu through both prompts to the confirmation, answered yes.
bool TypeInstallation(WatchedRun& run) {
  return run.Answer(kInstallerMenuPrompt, "I\r") && run.Answer(kSloganPause, "\r") &&
         run.Answer(kModuleDirPrompt, "wdk\r") && run.Answer(kHostDirPrompt, "../vorn\r") &&
         run.Answer(kConfirmPrompt, "y");
}

TEST_F(InstallerFaults, FileFaultsEndWithTheReportAndChangeNothingElse) {
  SKIP_UNLESS_ROOT();  // half the cases run as the unprivileged user
  struct Case {
    const char* name;
    WatchedRun::User user;
    void (*prepare)();
    int error;
    std::string host_list_after;  // "" : as it was
    long file_size_limit = -1;
  } cases[] = {
      // No file: refused at once, never written to or waited on.
      {"host list a device", WatchedRun::User::kRoot, [] { ASSERT_EQ(::symlink("/dev/full", "vorn/3rdparty.dat"), 0); },
       5, ""},
      {"host list a FIFO", WatchedRun::User::kRoot, [] { ASSERT_EQ(::mkfifo("vorn/3rdparty.dat", 0666), 0); }, 5, ""},
      // The disk takes the first ten bytes of the lines: they go again.
      {"disk full during the append", WatchedRun::User::kRoot, [] { WriteFileBytes("vorn/3rdparty.dat", kHostList); },
       101, "", static_cast<long>(kHostList.size()) + 10},
      {"read-only host list", WatchedRun::User::kNobody,
       [] {
         WriteFileBytes("vorn/3rdparty.dat", kHostList + "\x1a tail");
         ::chmod("vorn/3rdparty.dat", 0444);
       },
       5, ""},
      // The lines are appended before the marker is made, and stay.
      {"marker in a read-only folder", WatchedRun::User::kNobody,
       [] {
         WriteFileBytes("vorn/3rdparty.dat", kHostList);
         ::chmod("vorn/3rdparty.dat", 0666);
         ::chmod("work", 0555);
       },
       5, kHostList + kLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir case_dir;
    ::mkdir("vorn", 0777);
    ::mkdir("work", 0777);
    c.prepare();
    Tree before = Snapshot(case_dir.path);
    WatchedRun run({.user = c.user, .file_size_limit = c.file_size_limit});
    run.Start(WDKINS_PATH, case_dir.path + "/work");
    ASSERT_TRUE(TypeInstallation(run));
    EXPECT_EQ(run.ExitStatus(), c.error);
    EXPECT_TRUE(ShowsReport(run.term, c.error)) << run.term.ScreenText();
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(run.ForeignBytes(), "");

    Tree expected = before;
    if (!c.host_list_after.empty()) expected["vorn/3rdparty.dat"] = "file 438 " + c.host_list_after;
    EXPECT_EQ(Snapshot(case_dir.path), expected);
  }
}

TEST_F(InstallerFaults, BreakWhileTypingADirectoryWritesNothing) {
  WriteFileBytes("vorn/3rdparty.dat", kHostList);
  const struct {
    const char* name;
    int signal;
    const char* prompt;
  } cases[] = {
      {"SIGHUP at the module directory", SIGHUP, "Here :"},
      {"SIGTERM at the module directory", SIGTERM, "Here :"},
      {"SIGTERM at the host directory", SIGTERM, "Enter Vorn path"},
  };
  Tree before = Snapshot(dir.path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedRun run;
    run.Start(WDKINS_PATH, dir.path + "/work");
    ASSERT_TRUE(run.Answer("Your Desire great One", "I\r"));
    ASSERT_TRUE(run.Answer("<Simply The finest>", "\r"));
    bool at_host_dir = std::string(c.prompt) != "Here :";
    if (at_host_dir) {
      ASSERT_TRUE(run.Answer("Here :", "wdk\r"));
    }
    ASSERT_TRUE(run.term.WaitForText(c.prompt));
    run.term.Send("c:\\half");
    ASSERT_TRUE(run.term.WaitForText("c:\\half"));
    ::kill(run.ProgramPid(), c.signal);
    EXPECT_EQ(run.ExitStatus(), 255);
    int row = RowStartingWith(run.term, at_host_dir ? ":c:\\half" : "Here :");
    ASSERT_GT(row, 0) << run.term.ScreenText();
    EXPECT_NE(run.term.RowText(row).find("c:\\half^C"), std::string::npos) << run.term.RowText(row);
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(run.ForeignBytes(), "");
    EXPECT_EQ(Snapshot(dir.path), before);
  }
}

// The terminal itself goes away: its master side is closed while a directory is
// typed. The reads fail and the hang-up arrives; the program must end as a break
// does, at once, and write nothing.
TEST_F(InstallerFaults, HangUpWhileTypingEndsAsABreak) {
  WriteFileBytes("vorn/3rdparty.dat", kHostList);
  Tree before = Snapshot(dir.path);
  WatchedRun run;
  run.Start(WDKINS_PATH, dir.path + "/work");
  ASSERT_TRUE(run.Answer(kInstallerMenuPrompt, "I\r") && run.Answer(kSloganPause, "\r") &&
              run.Answer(kModuleDirPrompt, "c:\\half"));
  ASSERT_TRUE(run.term.WaitForText("c:\\half"));
  run.term.HangUp();
  EXPECT_EQ(run.ExitStatus(), 255);
  EXPECT_EQ(Snapshot(dir.path), before);
}

// ---- An uninstall killed ---------------------------------------------------------------

// wdkins --uninstall in `cwd`, the game in ../vorn, with no terminal; traced, it stops
// at its start.
void StartUninstall(ChildProcess& child, const std::string& cwd) {
  child.Start({WDKINS_PATH, "--uninstall", "--game", "../vorn"}, {.cwd = cwd, .traced = true}, ChildIo::kPipes);
  child.CloseInput();
}

// Killed before each system call of its run that may change a file, in turn, and at
// its end, so in every state the files can be left in: the list is the old one or the
// new one, never a part, and the marker goes only once the new list stands. A kill
// between the new file's making and its renaming may leave that file beside the list,
// under the one temporary name, and the next run takes it away.
TEST_F(InstallerFaults, AnUninstallKilledAtAnyMomentLeavesTheOldListOrTheNew) {
  // Other modules around the registration, so that the rewrite is a large one.
  std::string before_pair, after_pair;
  for (int i = 0; i < 30000; ++i) {
    before_pair += "c:\\mods\\m" + std::to_string(i) + "\\prog.exe * c:\\vorn\r\n";
    after_pair += "c:\\more\\n" + std::to_string(i) + "\\prog.exe * c:\\vorn\r\n";
  }
  const std::string pair = "c:\\vorn\\wdk\\wandrick * ../vorn\r\n`0T`2he `0W`2andrick\r\n";
  const std::string old_list = before_pair + pair + after_pair;
  const std::string new_list = before_pair + after_pair;
  auto prepare = [&] {
    for (const auto& e : std::filesystem::directory_iterator("vorn")) std::filesystem::remove(e.path());
    WriteFileBytes("vorn/3rdparty.dat", old_list);
    WriteFileBytes("work/wkins.dat", "ok\r\n");
  };

  // The whole run, up to its report on standard output, which comes once the files are
  // done; the calls that may change a file are noted by their place in the run. (It
  // goes on untraced from the report: a sanitizer's leak check at the end cannot run
  // under a tracer.)
  prepare();
  std::vector<int> kill_points;  // before each such call, and before the report
  {
    ChildProcess whole;
    StartUninstall(whole, dir.path + "/work");
    int calls = 0;
    ASSERT_TRUE(whole.RunToSyscall([&](const SyscallEntry& call) {
      const bool report = WritesTo(call, STDOUT_FILENO);
      if (report || MayChangeFiles(call)) kill_points.push_back(calls);
      ++calls;
      return report;
    }));
    whole.Detach();
    ASSERT_EQ(FinishRun(whole).status, 0);
    ASSERT_TRUE(ReadFileBytes("vorn/3rdparty.dat") == new_list);
    ASSERT_FALSE(FilePresent("work/wkins.dat"));
  }

  int old_lists = 0, new_lists = 0, leftovers = 0;
  for (int killed_before : kill_points) {
    SCOPED_TRACE("killed before system call " + std::to_string(killed_before));
    prepare();
    ChildProcess run;
    StartUninstall(run, dir.path + "/work");
    int calls = 0;
    run.RunToSyscall([&](const SyscallEntry&) { return calls++ == killed_before; });  // or it ended first
    run.Kill();
    const std::string list = ReadFileBytes("vorn/3rdparty.dat");
    const bool old_one = list == old_list, new_one = list == new_list;
    EXPECT_TRUE(old_one || new_one) << "a list of " << list.size() << " bytes";
    old_lists += old_one;
    new_lists += new_one;
    if (old_one) {
      EXPECT_TRUE(FilePresent("work/wkins.dat")) << "the marker went before the list";
    }
    for (const auto& e : std::filesystem::directory_iterator("vorn")) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "3rdparty.dat" || IsTemporaryFor("3rdparty.dat", name)) << name;
      leftovers += name != "3rdparty.dat";
    }
    // The next run, whatever it is asked, leaves nothing of the killed one beside the list.
    const bool marker_left = FilePresent("work/wkins.dat");  // killed before it was erased
    ProgramRun status = RunProgram({WDKINS_PATH, "--status", "--game", "../vorn"}, {.cwd = dir.path + "/work"});
    EXPECT_EQ(status.status, old_one       ? 0
                             : marker_left ? kStatusInPart
                                           : kStatusNotInstalled)
        << status.out << status.err;
    EXPECT_EQ(EntriesOf("vorn"), std::set<std::string>{"3rdparty.dat"});
  }
  EXPECT_GT(old_lists, 0) << "the kills came before the list changed";
  EXPECT_GT(new_lists, 0) << "and after";
  EXPECT_GT(leftovers, 0) << "and between the new file's making and its renaming";
}

}  // namespace
