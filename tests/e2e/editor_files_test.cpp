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

#include "editor/trivia_change.h"
#include "editor/trivia_file.h"
#include "pty_terminal.h"
#include "tests/editor/trivia_files.h"
#include "tests/hardening/watched_run.h"
#include "tests/support/child_process.h"
#include "tests/support/process_state.h"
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
  for (WatchedRun* run : {&first, &second})
    ASSERT_TRUE(run->term.WaitForText(kBrowserPrompt)) << "two editors browse at once";

  std::string said;
  EXPECT_EQ(ImportBeside("\tNew?\tyes\n", said), 1);
  EXPECT_EQ(said, "wdkedit: trivia.dat is open in the editor; nothing written: import once it has left the browser\n");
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

// A bulk mode of wdkedit on pipes, stopped, traced, where it holds the file in use and
// waits for the outside: an import or a dry run at its first read of the text, an
// export at its first line out.
void StartStoppedWhereItHoldsTheFile(ChildProcess& child, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {WDKEDIT_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  child.Start(argv, {.traced = true}, ChildIo::kPipes);
  const bool reads = args[0] == "--import";
  ASSERT_TRUE(child.RunToSyscall(
      [&](const SyscallEntry& call) { return reads ? ReadsFrom(call, STDIN_FILENO) : WritesTo(call, STDOUT_FILENO); }));
}

// Each kind of program that holds the file while an import is checked is named by
// its refusal (the lock tells no process).
TEST(EditorFiles, AnImportRefusedNamesWhoHoldsTheFile) {
  enum Holder { kBrowser, kExport, kDryRun, kImport };
  const struct {
    const char* name;
    std::vector<Holder> holders;
    std::string said;
  } cases[] = {
      {"a browsing pass",
       {kBrowser},
       "trivia.dat is open in the editor; nothing written: import once it has left the browser"},
      {"an export",
       {kExport},
       "trivia.dat is being read by an export or a dry run; nothing written: import again once that is done"},
      {"a dry run",
       {kDryRun},
       "trivia.dat is being read by an export or a dry run; nothing written: import again once that is done"},
      {"another import reading its text",
       {kImport},
       "trivia.dat is in the hands of another import; nothing written: import again once that is done"},
      {"a browsing pass, a dry run and another import",
       {kBrowser, kDryRun, kImport},
       "trivia.dat is open in the editor, being read by an export or a dry run and in the hands of another import; "
       "nothing written: import again once the editor has left the browser and the rest is done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string original = MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}});
    WriteFileBytes("trivia.dat", original);
    WatchedRun browser;
    ChildProcess others[3];
    int started = 0;
    for (Holder holder : c.holders) {
      if (holder == kBrowser) {
        browser.Start(WDKEDIT_PATH, dir.path);
        ASSERT_TRUE(browser.Answer(kMenuPrompt, "a"));
        ASSERT_TRUE(browser.term.WaitForText(kBrowserPrompt));
        continue;
      }
      const std::vector<std::string> args = holder == kExport   ? std::vector<std::string>{"--export"}
                                            : holder == kDryRun ? std::vector<std::string>{"--import", "-", "--dry-run"}
                                                                : std::vector<std::string>{"--import", "-"};
      StartStoppedWhereItHoldsTheFile(others[started++], args);
    }
    std::string said;
    EXPECT_EQ(ImportBeside("\tNew?\tyes\n", said), 1);
    EXPECT_EQ(said, "wdkedit: " + c.said + "\n");
    EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
    for (int i = 0; i < started; ++i) others[i].Kill();
    if (browser.term.Running()) {
      browser.term.Send("\x1b");
      ASSERT_TRUE(browser.Answer(kMenuPrompt, "\x1b"));
      EXPECT_EQ(browser.ExitStatus(), 0);
    }
  }
}

// An import reading a slow text (a pipe, a terminal) keeps no editor waiting: the
// editor browses and edits meanwhile. The import then finds the free slot it planned
// to fill taken, writes nothing and says so; run again, it fills the next one.
TEST(EditorFiles, AnImportReadingItsTextLeavesTheEditorFreeAndFindsWhatItChanged) {
  ScratchDir dir;
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}, {"Nada", ""}}));
  ChildProcess import;
  StartStoppedWhereItHoldsTheFile(import, {"--import", "-"});
  import.Detach();  // it waits in the read of its text, which is not written yet

  WatchedRun run;
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
  ASSERT_TRUE(run.Answer(kBrowserPrompt, "S")) << "the pass does not wait for the import";
  ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(3) == "Question Number [1] of[2]"; }));
  run.term.Send("E");
  ASSERT_TRUE(run.Answer("Enter new Question:", "Taken by the editor\r"));
  ASSERT_TRUE(run.Answer("Enter The Answer:", "yes\r"));
  ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(7) == "Taken by the editor"; }));
  run.term.Send("\x1b");
  ASSERT_TRUE(run.term.WaitForText(kMenuPrompt));
  const std::string edited = ReadFileBytes("trivia.dat");

  const ProgramRun refused = FinishRun(import, "\tNew?\tyes\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "wdkedit: trivia.dat: record 1 changed since the import began (another program wrote to it); "
            "nothing written: run the import again\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(ReadFileBytes("trivia.dat"), edited) << "the editor's question stays";

  std::string said;
  EXPECT_EQ(ImportBeside("\tNew?\tyes\n", said), 0);
  EXPECT_EQ(said, "trivia.dat: 0 records replaced, 1 free slot filled, 0 free slots remain; 0 lines unchanged\n");
  EXPECT_EQ(RecordOf(ReadFileBytes("trivia.dat"), 1), RecordOf(edited, 1));
  EXPECT_EQ(RecordOf(ReadFileBytes("trivia.dat"), 2).substr(0, 5), "\x04New?");
  ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
  EXPECT_EQ(run.ExitStatus(), 0);
}

// A pass that waits for an import's writes says so on the last row, puts the row back
// once it may go on, and can be given up as any moment of the editor can.
TEST(EditorFiles, APassWaitsWhileAnImportHoldsTheFileAndSaysSo) {
  const std::string note = "Waiting: an import is writing to trivia.dat... (Ctrl-\\ gives up)";
  for (bool given_up : {false, true}) {
    SCOPED_TRACE(given_up ? "given up with Ctrl-\\" : "waited out");
    ScratchDir dir;
    WriteFileBytes("trivia.dat", MakeTriviaBytes(NumberedRecords(3)));
    RecordStore import_lock;  // what an import that writes holds
    InUseHolders holders;
    ASSERT_EQ(OpenTriviaFileFor(import_lock, RecordAccess::kReadWrite, TriviaUser::kImport), 0);
    ASSERT_EQ(TakeTriviaFileAlone(import_lock.file(), holders), 0);
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
    ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(run.term.Rows()) == note; })) << run.term.ScreenText();
    EXPECT_EQ(RowStartingWith(run.term, kBrowserPrompt), 0) << "no record is shown while the import writes";
    if (given_up) {
      run.term.Send("\x1c");
      EXPECT_EQ(run.ExitStatus(), 255);
      EXPECT_TRUE(run.SettingsRestored());
      continue;
    }
    CloseRecordFile(import_lock.file());
    ASSERT_TRUE(run.term.WaitForText(kBrowserPrompt));
    EXPECT_EQ(run.term.RowText(7), "Question 0");
    EXPECT_EQ(run.term.RowText(run.term.Rows()), "") << "the row put back";
    run.term.Send("\x1b");
    ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
    EXPECT_EQ(run.ExitStatus(), 0);
  }
}

// ---- A change cut short -------------------------------------------------------------------

// The screens come up on the file as it was, and the line that says so comes once the
// terminal is restored, below the sign-off.
TEST(EditorFiles, AChangeCutShortIsPutBackAtStartAndToldAfterTheScreens) {
  ::setenv("TZ", "UTC", 1);  // the note's date
  ScratchDir dir;
  const std::string original = MakeTriviaBytes(NumberedRecords(3));
  WriteFileBytes("trivia.dat", original);
  // A change of records 0 and 2 killed between its two writes: record 0 is written.
  ASSERT_EQ(RunKilledBeforeWrite(
                [] {
                  RecordStore file;
                  if (OpenTriviaFileFor(file, RecordAccess::kReadWrite, TriviaUser::kImport) != 0) return 1;
                  const std::int64_t two[] = {0, 2};
                  TriviaChangeReport report;
                  return ChangeTriviaRecords(
                      file, two, [&](std::int64_t, TriviaRecord& record) { return ApplyEdit(record, "Changed", ""); },
                      {ChangeKind::kImport, -1, 1766102400}, report);
                },
                "/trivia.dat", 2),
            128 + SIGKILL);
  ASSERT_NE(ReadFileBytes("trivia.dat"), original);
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
  const int note = RowStartingWith(run.term, "wdkedit: trivia.dat: the import that was cut short on 2025-12-19 ");
  EXPECT_GT(note, sign_off) << run.term.ScreenText();
  EXPECT_NE((run.term.RowText(note) + run.term.RowText(note + 1))
                .find("is undone: its 2 records are as they were before it; make it again"),
            std::string::npos)
      << run.term.ScreenText();
  EXPECT_GT(sign_off, 0);
  EXPECT_EQ(ReadFileBytes("trivia.dat"), original);
  EXPECT_FALSE(FilePresent("trivia.und"));
}

// Something of the undo file's name that is not one: the screens come up as usual, E
// ends with the report for 5, as on a file no one may write, and the note that says
// why comes once, after the screens.
TEST(EditorFiles, AnUndoFileThatIsNotOneKeepsEOutWithError5AndOneNote) {
  for (const NotAnUndoFile& c : kNotUndoFiles) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string original = MakeTriviaBytes(NumberedRecords(3));
    WriteFileBytes("trivia.dat", original);
    c.make();
    const Tree before = Snapshot(dir.path);
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
    ASSERT_TRUE(run.Answer(kBrowserPrompt, "E"));
    ASSERT_TRUE(run.Answer("Enter new Question:", "Not written\r"));
    ASSERT_TRUE(run.Answer("Enter The Answer:", "no\r"));
    EXPECT_EQ(run.ExitStatus(), 5);
    EXPECT_TRUE(ShowsReport(run.term, 5)) << run.term.ScreenText();
    EXPECT_TRUE(run.SettingsRestored());
    const std::string note = std::string("wdkedit: trivia.und is not an undo file of wdkedit (") + c.what + ")";
    int notes = 0;
    for (int row = 1; row <= run.term.Rows(); ++row) notes += run.term.RowText(row).rfind(note, 0) == 0;
    EXPECT_EQ(notes, 1) << run.term.ScreenText();
    EXPECT_GT(RowStartingWith(run.term, note), RowStartingWith(run.term, "Runtime error 005")) << "after the screens";
    EXPECT_EQ(Snapshot(dir.path), before);
  }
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
    EXPECT_EQ(Entries(dir.path), [&] {
      auto f = c.files;
      std::sort(f.begin(), f.end());
      return f;
    }()) << "no file of another name is made";
    const std::string edited = ReadFileBytes(c.files[0]);
    EXPECT_EQ(RecordOf(edited, 0).substr(0, 7),
              "\x06"
              "Edited");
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

// On a file system that keeps no locks every lock passes unkept: the program works on
// and says so once, on standard error, at its end (the editor's after its screens).
TEST(EditorFiles, LocksTheFileSystemDoesNotKeepAreSaidOnceAtTheEnd) {
  ScratchDir dir;
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Q0", "A0"}, {"Nada", ""}}));
  WriteFileBytes("batch.txt", "\tNew?\tyes\n");
  const std::string notice =
      "wdkedit: trivia.dat: the file system here keeps no locks, so other editors and imports were not kept out "
      "while this one worked on the file; run one at a time here";
  const ChildSetup no_locks = {.cwd = dir.path, .no_file_locks = true};

  const ProgramRun exported = RunProgram({WDKEDIT_PATH, "--export"}, no_locks);
  EXPECT_EQ(exported.status, 0);
  EXPECT_NE(exported.out.find("\n0\tQ0\tA0\n"), std::string::npos) << "the export is made";
  EXPECT_EQ(exported.err, notice + "\n");
  const ProgramRun imported = RunProgram({WDKEDIT_PATH, "--import", "batch.txt"}, no_locks);
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.err, notice + "\n") << "once, for the share, the lock taken alone and the change lock";
  EXPECT_EQ(RecordOf(ReadFileBytes("trivia.dat"), 1).substr(0, 5), "\x04New?");
  EXPECT_EQ(RunProgram({WDKEDIT_PATH, "--export"}, {.cwd = dir.path}).err, "") << "where locks are kept, nothing said";

  PtyTerminal term(80, 25);
  term.Start({WDKEDIT_PATH}, no_locks);
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  term.Send("a");
  ASSERT_TRUE(term.WaitForText(kBrowserPrompt));
  EXPECT_EQ(term.ScreenText().find("keeps no locks"), std::string::npos) << "nothing said among the screens";
  term.Send("\x1b");
  ASSERT_TRUE(term.WaitForText(kMenuPrompt));
  term.Send("\x1b");
  EXPECT_EQ(term.WaitExit(), 0);
  const std::string screen = term.ScreenText();
  EXPECT_NE(screen.find(notice.substr(0, 60)), std::string::npos) << screen;
}

}  // namespace

namespace {

// A fresh editor started while an import is stopped in the middle of its writes says
// on the terminal, before any screen, that it waits, and Ctrl-C gives up; once the
// import goes on, so does the editor.
TEST(EditorFiles, AStartThatWaitsForAStoppedChangeSaysSoOnTheTerminal) {
  ScratchDir dir;
  WriteFileBytes("trivia.dat", MakeTriviaBytes(NumberedRecords(3)));
  ChildProcess stopped;
  ASSERT_TRUE(StartImportStoppedInItsWrites(stopped, WDKEDIT_PATH, "2\tNew two\tB\n"));
  const std::string waiting = "wdkedit: waiting: another wdkedit is changing trivia.dat (Ctrl-C gives up)";
  {
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(run.term.WaitForText(waiting)) << run.term.ScreenText();
    run.term.Send("\x03");
    EXPECT_EQ(run.ExitStatus(), 1);
    EXPECT_NE(run.term.ScreenText().find("wdkedit: gave up waiting for trivia.dat; nothing written"), std::string::npos)
        << run.term.ScreenText();
    EXPECT_TRUE(run.SettingsRestored());
  }
  WatchedRun run;
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(run.term.WaitForText(waiting));
  stopped.Detach();
  EXPECT_EQ(FinishRun(stopped).status, 0);
  ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
  ASSERT_TRUE(run.term.WaitForText(kBrowserPrompt));
  run.term.Send("L");
  ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RowText(7) == "New two"; }));
  run.term.Send("\x1b");
  ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
  EXPECT_EQ(run.ExitStatus(), 0);
}

}  // namespace
