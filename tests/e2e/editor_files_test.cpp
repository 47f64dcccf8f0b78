// The real wdkedit and the data file under it: a record that another program cut
// off while it was shown, then edited; a record another program changed while it was
// shown, then edited; the in-use lock between the browser and an import; a change
// cut short put back at start; and the data file found whatever the case of its name.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor/trivia_file.h"
#include "tests/editor/trivia_files.h"
#include "tests/hardening/watched_run.h"
#include "tests/support/scripted_io.h"

namespace {

const char kMenuPrompt[] = "Your Desire(Esc to Quit) :";
const char kBrowserPrompt[] = "You wish to ? :";

TEST(EditorFiles, RecordCutOffWhileShownEndsWith100AndTheFileStaysAsFound) {
  const struct {
    const char* name;
    off_t cut_to;
  } cases[] = {{"cut below the record shown", 3 * 615}, {"cut into the record shown", 4 * 615 + 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string original = MakeTriviaBytes(NumberedRecords(6));
    WriteFileBytes("trivia.dat", original);
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
    ASSERT_TRUE(run.Answer(kBrowserPrompt, "J4\r"));
    ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(3) == "Question Number [4] of[5]"; }));
    ASSERT_EQ(::truncate("trivia.dat", c.cut_to), 0);
    run.term.Send("E");
    ASSERT_TRUE(run.Answer("Enter new Question:", "Where did record 4 go?\r"));
    ASSERT_TRUE(run.Answer("Enter The Answer:", "away\r"));
    EXPECT_EQ(run.ExitStatus(), 100);
    EXPECT_TRUE(ShowsReport(run.term, 100)) << run.term.ScreenText();
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(ReadFileBytes("trivia.dat"), original.substr(0, static_cast<size_t>(c.cut_to)))
        << "no gap of zero bytes, nothing of the record written";
  }
}

// E writes the record as it stands on the disk with the new texts, never the copy it
// read for the screen.
TEST(EditorFiles, EAfterAChangeUnderneathKeepsWhatTheDiskHolds) {
  ScratchDir dir;
  const std::string original = MakeTriviaBytes(NumberedRecords(4));
  WriteFileBytes("trivia.dat", original);
  WatchedRun run;
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
  ASSERT_TRUE(run.Answer(kBrowserPrompt, "J2\r"));
  ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(3) == "Question Number [2] of[3]"; }));
  // Another program changes record 2 while it is shown: its answer and its tail.
  std::string changed = original;
  const std::string underneath = MakeRecord(77, "Question 2", "CHANGED UNDERNEATH");
  changed.replace(2 * kRecordBytes, kRecordBytes, underneath);
  WriteFileBytes("trivia.dat", changed);
  run.term.Send("E");
  ASSERT_TRUE(run.Answer("Enter new Question:", "A new question\r"));
  ASSERT_TRUE(run.Answer("Enter The Answer:", "\r"));
  ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(7) == "A new question"; }));
  EXPECT_EQ(run.term.RowText(10), "CHANGED UNDERNEATH");
  run.term.Send("\x1b");
  ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
  EXPECT_EQ(run.ExitStatus(), 0);
  std::string expected = underneath;
  expected[0] = 14;
  expected.replace(1, 14, "A new question");
  EXPECT_EQ(RecordOf(ReadFileBytes("trivia.dat"), 2), expected) << "the disk's answer and tail, the new question";
}

// ---- The in-use lock ------------------------------------------------------------------

// What an import run beside the screens says, and its status.
int ImportBeside(const std::string& batch, std::string& said) {
  WriteFileBytes("batch.txt", batch);
  said.clear();
  const ProgramRun run = RunProgram({WDKEDIT_PATH, "--import", "batch.txt"});
  said = run.out + run.err;
  return run.status;
}

TEST(EditorFiles, AnImportWritesNothingWhileABrowserHasTheFileOpen) {
  ScratchDir dir;
  const std::string original = MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}});
  WriteFileBytes("trivia.dat", original);
  WatchedRun first, second;
  first.Start(WDKEDIT_PATH, dir.path);
  second.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(first.Answer(kMenuPrompt, "a"));
  ASSERT_TRUE(second.Answer(kMenuPrompt, "a"));
  for (WatchedRun* run : {&first, &second}) ASSERT_TRUE(run->term.WaitForText(kBrowserPrompt)) << "two editors browse at once";

  std::string said;
  EXPECT_EQ(ImportBeside("\tNew?\tyes\n", said), 1);
  const std::string refusal = "; nothing written: import once it has left the browser\n";
  EXPECT_TRUE(said == "wdkedit: trivia.dat is open in the editor" + refusal ||
              said.rfind("wdkedit: trivia.dat is open in the editor (process ", 0) == 0)
      << said;
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);

  for (WatchedRun* run : {&first, &second}) {
    run->term.Send("\x1b");
    ASSERT_TRUE(run->term.WaitForText(kMenuPrompt));
  }
  EXPECT_EQ(ImportBeside("\tNew?\tyes\n", said), 0) << said;
  EXPECT_EQ(said, "trivia.dat: 0 records replaced, 1 free slot filled, 0 free slots remain; 0 lines unchanged\n");
  first.term.Send("aN");
  EXPECT_TRUE(first.term.WaitFor([&] { return first.term.RowText(7) == "New?"; })) << "the next pass shows it";
  first.term.Send("\x1b");
  ASSERT_TRUE(first.Answer(kMenuPrompt, "\x1b"));
  second.term.Send("\x1b");
  EXPECT_EQ(first.ExitStatus(), 0);
  EXPECT_EQ(second.ExitStatus(), 0);
}

// True once the process sleeps in fcntl: a lock it waits for.
bool WaitsForALock(pid_t pid) {
  const std::string call = ReadFileBytes("/proc/" + std::to_string(pid) + "/syscall");
  return call.rfind(std::to_string(SYS_fcntl) + " ", 0) == 0;
}

TEST(EditorFiles, APassWaitsWhileAnImportHoldsTheFile) {
  ScratchDir dir;
  WriteFileBytes("trivia.dat", MakeTriviaBytes(NumberedRecords(3)));
  RecordFile import_lock;  // what an import that writes holds
  long holder = 0;
  ASSERT_EQ(OpenTriviaFileFor(import_lock, RecordAccess::kReadWrite, holder), 0);
  WatchedRun run;
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
  const pid_t pid = run.ProgramPid();
  ASSERT_TRUE(run.term.WaitFor([&] { return WaitsForALock(pid); }));
  EXPECT_EQ(RowStartingWith(run.term, kBrowserPrompt), 0) << "no record is shown while the import writes";
  CloseRecordFile(import_lock);
  ASSERT_TRUE(run.term.WaitForText(kBrowserPrompt));
  EXPECT_EQ(run.term.RowText(7), "Question 0");
  run.term.Send("\x1b");
  ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
  EXPECT_EQ(run.ExitStatus(), 0);
}

// ---- A change cut short -------------------------------------------------------------------

// The screens come up on the file as it was, and the line that says so comes once the
// terminal is restored, below the sign-off.
TEST(EditorFiles, AChangeCutShortIsPutBackAtStartAndToldAfterTheScreens) {
  ScratchDir dir;
  const std::string original = MakeTriviaBytes(NumberedRecords(3));
  WriteFileBytes("trivia.dat", original);
  ASSERT_EQ(RunInChild({}, [] {  // a change ended in the middle of its writes
              RecordFile file;
              long holder = 0;
              if (OpenTriviaFileFor(file, RecordAccess::kReadWrite, holder) != 0) return 1;
              const std::int64_t all[] = {0, 1, 2};
              int calls = 0;
              TriviaChangeReport report;
              ChangeTriviaRecords(file, all, [&](std::int64_t, TriviaRecord& record) {
                if (++calls == 1) {
                  ::pwrite(file.fd, "\x07Changed", 8, 0);  // record 0 written before the end
                  ::_exit(9);
                }
                return ApplyEdit(record, "Changed", "");
              }, report);
              return 2;
            }),
            9);
  ASSERT_TRUE(FilePresent("trivia.und"));
  WatchedRun run;
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
  ASSERT_TRUE(run.term.WaitForText(kBrowserPrompt));
  EXPECT_EQ(run.term.RowText(7), "Question 0") << "put back before anything is shown";
  EXPECT_EQ(run.term.ScreenText().find("put back"), std::string::npos);
  run.term.Send("\x1b");
  ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
  EXPECT_EQ(run.ExitStatus(), 0);
  const int sign_off = RowStartingWith(run.term, "ZENTHRA BBS");
  const int note =
      RowStartingWith(run.term, "wdkedit: trivia.dat: a change was cut short; trivia.und put 1 record back");
  EXPECT_GT(note, sign_off) << run.term.ScreenText();
  EXPECT_GT(sign_off, 0);
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
  EXPECT_FALSE(FilePresent("trivia.und"));
}

// ---- The name's case ----------------------------------------------------------------

// The entries of the program's folder.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EditorFiles, TheDataFileIsFoundWhateverTheCaseOfItsName) {
  const struct {
    const char* name;
    std::vector<std::string> files;  // the first is the one the editor must use
  } cases[] = {
      {"a case variant alone", {"TRIVIA.DAT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::vector<std::string> contents;
    for (size_t i = 0; i < c.files.size(); ++i) {
      contents.push_back(MakeTriviaBytes({{"Question of " + c.files[i], "A"}, {"Second", "B"}}));
      WriteFileBytes(c.files[i], contents.back());
    }
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
    ASSERT_TRUE(run.term.WaitForText(kBrowserPrompt));
    EXPECT_EQ(run.term.RowText(7), "Question of " + c.files[0]);
    run.term.Send("E");
    ASSERT_TRUE(run.Answer("Enter new Question:", "Edited\r"));
    ASSERT_TRUE(run.Answer("Enter The Answer:", "yes\r"));
    ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(7) == "Edited"; }));
    run.term.Send("\x1b");
    ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
    EXPECT_EQ(run.ExitStatus(), 0);
    EXPECT_EQ(Entries(dir.path), [&] { auto f = c.files; std::sort(f.begin(), f.end()); return f; }())
        << "no file of another name is made";
    const std::string edited = ReadFileBytes(c.files[0]);
    EXPECT_EQ(RecordOf(edited, 0).substr(0, 7), "\x06" "Edited");
    EXPECT_EQ(RecordOf(edited, 1), RecordOf(contents[0], 1));
    for (size_t i = 1; i < c.files.size(); ++i) EXPECT_EQ(ReadFileBytes(c.files[i]), contents[i]) << c.files[i];
  }
}

// Two names or more that differ only in case are in doubt, also when one of them is
// exact: all are named, none is used, nothing is written.
TEST(EditorFiles, NamesDifferingOnlyInCaseAreNamedAndNothingIsWritten) {
  const struct {
    std::vector<std::string> files;
    std::string named;
  } cases[] = {
      {{"TRIVIA.DAT", "Trivia.Dat"}, "TRIVIA.DAT, Trivia.Dat"},
      {{"trivia.dat", "TRIVIA.DAT"}, "TRIVIA.DAT, trivia.dat"},
      {{"trivia.dat", "TRIVIA.DAT", "Trivia.dat"}, "TRIVIA.DAT, Trivia.dat, trivia.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    ScratchDir dir;
    std::vector<std::string> contents;
    for (size_t i = 0; i < c.files.size(); ++i) {
      contents.push_back(MakeTriviaBytes(NumberedRecords(static_cast<int>(i) + 2)));
      WriteFileBytes(c.files[i], contents.back());
    }
    const std::vector<std::string> before = Entries(dir.path);
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    EXPECT_EQ(run.ExitStatus(), 1);
    std::string screen = run.term.ScreenText();
    std::erase(screen, '\n');  // the rows as one text: the message wraps at the last column
    EXPECT_NE(screen.find("found several names for trivia.dat in this directory, differing only in case: " + c.named),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("so it used none and wrote nothing"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kMenuPrompt), std::string::npos) << "no menu";
    EXPECT_TRUE(run.SettingsRestored());
    for (size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(ReadFileBytes(c.files[i]), contents[i]) << c.files[i];
    EXPECT_EQ(Entries(dir.path), before);
  }
}

}  // namespace
