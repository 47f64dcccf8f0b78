// What a killed run left of its temporaries goes with the next run of either program
// in that folder, whatever it does; a temporary still held, and a user's file of a
// look-alike name, stay. With locks and without.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "console/files/temporary_files.h"
#include "pty_terminal.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/child_process.h"
#include "tests/support/process_state.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

// The game on drive C, the module's folder (where the sysop runs both programs, and
// where trivia.dat lies) below it.
const std::string kGame = "dos/c/VORN";
const std::string kModule = "dos/c/VORN/WDK";

struct Folders {
  Folders() {
    for (const char* d : {"dos", "dos/c", "dos/c/VORN", "dos/c/VORN/WDK"}) ::mkdir(d, 0777);
    WriteFileBytes(kGame + "/3RDPARTY.DAT", "mod1 * c:\\vorn\r\n");
    WriteFileBytes(kModule + "/trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Q2", "A2"}}));
  }
  ScratchDir dir;
  std::string Module() const { return dir.path + "/" + kModule; }
  std::string DriveC() const { return dir.path + "/dos/c"; }
};

// The entries of `folder` that are temporaries of this version.
std::set<std::string> TemporariesIn(const std::string& folder) {
  std::set<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (IsTemporaryOfAnyFile(e.path().filename().string())) found.insert(e.path().filename().string());
  return found;
}

// The kinds of temporary a killed run leaves: the program, its arguments and input, and
// the folder (below the scratch folder) whose temporary it was writing when killed.
struct Killed {
  const char* kind;
  std::vector<std::string> args;
  bool installer;
  std::string folder;
  std::string input = "";
  bool installed_first = false;  // an install made ahead, untraced
};

// Runs it traced in the module's folder (the list is appended to in place; an
// uninstall writes it anew) and kills it at its first write to a temporary
// in `folder`; gives that temporary's name.
std::string LeaveTemporary(const Folders& f, const Killed& k, bool no_locks) {
  std::vector<std::string> argv = {k.installer ? WDKINS_PATH : WDKEDIT_PATH};
  argv.insert(argv.end(), k.args.begin(), k.args.end());
  if (k.installer) argv.push_back("--drive=C=" + f.DriveC());
  if (k.installed_first &&
      RunProgram({WDKINS_PATH, "--install", "--drive=C=" + f.DriveC()}, {.cwd = f.Module()}).status)
    return "";
  ChildProcess run;
  run.Start(argv, {.cwd = f.Module(), .traced = true, .no_file_locks = no_locks}, ChildIo::kPipes);
  if (!k.input.empty() && ::write(run.Input(), k.input.data(), k.input.size()) < 0) return "";
  run.CloseInput();
  const std::string folder = f.dir.path + "/" + k.folder + "/";
  std::string left;
  const bool stopped = run.RunToSyscall([&](const SyscallEntry& call) {
    if (!Writes(call)) return false;
    std::error_code ec;
    const std::string file =
        std::filesystem::read_symlink("/proc/" + std::to_string(run.Pid()) + "/fd/" + std::to_string(call.args[0]), ec)
            .string();
    if (!file.starts_with(folder) || !IsTemporaryOfAnyFile(file.substr(folder.size()))) return false;
    left = file.substr(folder.size());
    return true;
  });
  run.Kill();
  return stopped ? left : "";
}

// A next run in the module's folder: as a command, or on the terminal, straight out.
struct NextRun {
  const char* name;
  bool installer;
  std::vector<std::string> args;  // none: the menu on a terminal
  bool knows_the_game = false;    // sweeps beside the list too
};

int RunNext(const Folders& f, const NextRun& next, bool no_locks) {
  std::vector<std::string> argv = {next.installer ? WDKINS_PATH : WDKEDIT_PATH};
  argv.insert(argv.end(), next.args.begin(), next.args.end());
  if (next.installer) argv.push_back("--drive=C=" + f.DriveC());
  const ChildSetup setup = {.cwd = f.Module(), .no_file_locks = no_locks};
  if (!next.args.empty()) return RunProgram(argv, setup, "0\tQ0\tA0\n").status;
  PtyTerminal term(80, 25);
  term.Start(argv, setup);
  if (!term.WaitForText(next.installer ? kInstallerMenuPrompt : kMenuPrompt)) return -1;
  term.Send(next.installer ? "q\r" : "\x1b");
  return term.WaitExit();
}

void EachLeftoverGoesWithEachNextRun(bool no_locks) {
  const Killed kills[] = {
      {"an export's", {"--export", "all.txt"}, false, kModule},
      {"an import's undo file's", {"--import", "-"}, false, kModule, "2\tNew two\tB\n"},
      {"an uninstall's list's", {"--uninstall"}, true, kGame, "", true},
      {"an install's marker's", {"--install"}, true, kModule},
  };
  const NextRun nexts[] = {
      {"browse", false, {}},
      {"export", false, {"--export"}},
      {"dry run", false, {"--import", "-", "--dry-run"}},
      {"import", false, {"--import", "-"}},
      {"installer menu", true, {}},
      {"--status", true, {"--status"}, true},
      {"install, dry run", true, {"--install", "--dry-run"}, true},
  };
  for (const Killed& k : kills)
    for (const NextRun& next : nexts) {
      SCOPED_TRACE(std::string(k.kind) + " temporary, then " + next.name);
      const Folders f;
      const std::string left = LeaveTemporary(f, k, no_locks);
      ASSERT_FALSE(left.empty()) << "killed at a write to its temporary";
      const std::string folder = f.dir.path + "/" + k.folder;
      // A temporary a live program holds (this test, for a file of the folder), and a
      // user's files of look-alike names: one with a wrong check, one with none.
      std::string held;
      int held_fd = -1;
      ASSERT_EQ(MakeTemporaryBeside(folder + "/notes.txt", held, held_fd), 0);
      held = held.substr(held.rfind('/') + 1);
      std::string look_alike = TemporaryName("all.txt", 11);
      for (char c : std::string("0123456789")) {
        look_alike[7] = c;
        if (!IsTemporaryOfAnyFile(look_alike)) break;
      }
      WriteFileBytes(folder + "/" + look_alike, "mine");
      WriteFileBytes(folder + "/NOTES.WDK", "mine too");
      // One whose name carries the check by chance, without the mark a temporary is made with.
      const std::string by_chance = TemporaryName("scores.txt", 3);
      WriteFileBytes(folder + "/" + by_chance, "mine by chance");
      ASSERT_EQ(TemporariesIn(folder), (std::set<std::string>{left, held, by_chance}));

      EXPECT_NE(RunNext(f, next, no_locks), -1) << "the run came to its end";
      const bool swept = k.folder == kModule || next.knows_the_game;
      const std::set<std::string> stays =
          swept ? std::set<std::string>{held, by_chance} : std::set<std::string>{left, held, by_chance};
      EXPECT_EQ(TemporariesIn(folder), stays);
      EXPECT_EQ(ReadFileBytes(folder + "/" + look_alike), "mine");
      EXPECT_EQ(ReadFileBytes(folder + "/NOTES.WDK"), "mine too");
      EXPECT_EQ(ReadFileBytes(folder + "/" + by_chance), "mine by chance");
      ::unlink((folder + "/" + by_chance).c_str());
      ::close(held_fd);
    }
}

// Runs that sweep a folder other than the one they start in: the menu's install beside
// the list once the game's folder is typed, and an export beside its own file, whatever
// file the leftover there was for.
TEST(LeftoverTemporaries, TheMenusInstallAndAnExportElsewhereSweepBesideTheirFiles) {
  const Killed uninstall = {"an uninstall's list's", {"--uninstall"}, true, kGame, "", true};
  const Killed export_above = {"an export's above", {"--export", "../../a.txt"}, false, "dos/c"};
  for (const bool no_locks : {false, true})
    for (const Killed* k : {&uninstall, &export_above}) {
      SCOPED_TRACE(std::string(k->kind) + (no_locks ? ", no locks" : ", locks"));
      const Folders f;
      const std::string left = LeaveTemporary(f, *k, no_locks);
      ASSERT_FALSE(left.empty());
      const std::string folder = f.dir.path + "/" + k->folder;
      std::string held;
      int held_fd = -1;
      ASSERT_EQ(MakeTemporaryBeside(folder + "/notes.txt", held, held_fd), 0);
      held = held.substr(held.rfind('/') + 1);
      const ChildSetup setup = {.cwd = f.Module(), .no_file_locks = no_locks};
      if (k->installer) {
        // The marker gone since (the sysop installs anew), so the menu goes on to the list.
        ASSERT_EQ(::unlink((f.Module() + "/wkins.dat").c_str()), 0);
        PtyTerminal term(80, 25);
        term.Start({WDKINS_PATH, "--drive=C=" + f.DriveC()}, setup);
        for (const auto& [shown, typed] :
             std::vector<std::pair<const char*, const char*>>{{kInstallerMenuPrompt, "I\r"},
                                                              {kSloganPause, "\r"},
                                                              {kModuleDirPrompt, "\r"},
                                                              {kHostDirPrompt, "\r"},
                                                              {kConfirmPrompt, "Y"},
                                                              {"Hammer Any key", "\r"},
                                                              {kInstallerMenuPrompt, "q\r"}}) {
          ASSERT_TRUE(term.WaitForText(shown)) << shown << "\n" << term.ScreenText();
          term.Send(typed);
        }
        EXPECT_EQ(term.WaitExit(), 0);
      } else {
        EXPECT_EQ(RunProgram({WDKEDIT_PATH, "--export", "../../b.txt"}, setup).status, 0);
      }
      EXPECT_EQ(TemporariesIn(folder), std::set<std::string>{held});
      ::close(held_fd);
    }
}

TEST(LeftoverTemporaries, EachKindGoesWithEachNextRunWhereLocksAreKept) { EachLeftoverGoesWithEachNextRun(false); }

// Where no locks are kept, a temporary no process has open is a leftover; one that is
// open (here in this test) stays.
TEST(LeftoverTemporaries, EachKindGoesWithEachNextRunWhereNoLocksAreKept) { EachLeftoverGoesWithEachNextRun(true); }

}  // namespace
