// The real wdkedit under faults: a record write the disk refuses, "trivia.dat"
// removed or cut between passes, breaks while a question or answer is typed, the
// window resized at each screen, and the descriptors over many passes. Each ends with
// the report, the break's status or the program going on, the terminal settings as
// they were, and no record changed that was not edited.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/editor/trivia_files.h"
#include "tests/hardening/renderer_output.h"
#include "tests/hardening/watched_run.h"
#include "tests/support/root_check.h"
#include "tests/support/screen_texts.h"
#include "tests/support/scripted_io.h"

namespace {

struct EditorFaults : ::testing::Test {
  ScratchDir dir;
  std::string original = MakeTriviaBytes(NumberedRecords(6));
  void SetUp() override { WriteFileBytes("trivia.dat", original); }
  std::string Trivia() { return ReadFileBytes(dir.path + "/trivia.dat"); }
  // Opens the browser and jumps to `record`.
  static bool OpenAt(WatchedRun& run, int record) {
    return run.Answer(kMenuPrompt, "a") && run.Answer(kBrowserPrompt, "J" + std::to_string(record) + "\r") &&
           run.term.WaitFor([&] { return RecordShownIn(run.term.RowText(3)) == record; });
  }
};

TEST_F(EditorFaults, RecordWriteOnAFullDiskEndsWith101AndKeepsEveryRecord) {
  // The disk takes nothing from record 3 on, or only the first part of it.
  for (long limit : {3L * 615, 3L * 615 + 300}) {
    SCOPED_TRACE(limit);
    WriteFileBytes("trivia.dat", original);
    WatchedRun run({.file_size_limit = limit});
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(OpenAt(run, 3));
    run.term.Send("E");
    ASSERT_TRUE(run.Answer("Enter new Question:", "A question too many\r"));
    ASSERT_TRUE(run.Answer("Enter The Answer:", "lost\r"));
    EXPECT_EQ(run.ExitStatus(), 101);
    EXPECT_TRUE(ShowsReport(run.term, 101)) << run.term.ScreenText();
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(run.ForeignBytes(), "");
    std::string after = Trivia();
    ASSERT_EQ(after.size(), original.size());
    for (int n = 0; n < 6; ++n) EXPECT_EQ(RecordOf(after, n), RecordOf(original, n)) << "record " << n;
  }
}

// The undo file goes beside trivia.dat: in a directory the user may not write, E ends
// with the report for 5, as on a file no one may write.
TEST_F(EditorFaults, EInADirectoryTheUserMayNotWriteEndsWith5AndKeepsEveryRecord) {
  SKIP_UNLESS_ROOT();
  ASSERT_EQ(::chmod("trivia.dat", 0666), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
  WatchedRun run({.user = WatchedRun::User::kNobody});
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(OpenAt(run, 3));
  run.term.Send("E");
  ASSERT_TRUE(run.Answer("Enter new Question:", "Nowhere to go\r"));
  ASSERT_TRUE(run.Answer("Enter The Answer:", "none\r"));
  EXPECT_EQ(run.ExitStatus(), 5);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
  EXPECT_TRUE(ShowsReport(run.term, 5)) << run.term.ScreenText();
  EXPECT_TRUE(run.SettingsRestored());
  EXPECT_EQ(Trivia(), original);
  EXPECT_FALSE(FilePresent(dir.path + "/trivia.und"));
}

// A FIFO or a device bearing the data file's name holds no records: the start-up
// check's trial opening fails, the menu comes up all the same, and A ends with the
// report for 5 at once, never waiting on the FIFO or reading the device.
TEST_F(EditorFaults, ADataFileThatIsAFifoOrADeviceEndsAWithTheReportFor5) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a device");
    ::unlink("trivia.dat");
    ASSERT_EQ(fifo ? ::mkfifo("trivia.dat", 0666) : ::symlink("/dev/zero", "trivia.dat"), 0);
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(run.Answer(kMenuPrompt, "a"));
    EXPECT_EQ(run.ExitStatus(), 5);
    EXPECT_TRUE(ShowsReport(run.term, 5)) << run.term.ScreenText();
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(run.ForeignBytes(), "");
  }
}

TEST_F(EditorFaults, TriviaFileRemovedOrCutWhileBrowsing) {
  const struct {
    const char* name;
    int at_record;
    void (*fault)();
    const char* keys;
    int status;              // the report's number, or 0 when the program goes on
    std::string row3_after;  // what the next screen shows when it goes on
  } cases[] = {
      {"removed, then the next pass", 5, [] { ::unlink("trivia.dat"); }, "Q", 2, ""},
      {"cut below the record shown", 4, [] { ASSERT_EQ(::truncate("trivia.dat", 2 * 615), 0); }, "N", 100, ""},
      {"cut to nothing, then the next passes", 5, [] { ASSERT_EQ(::truncate("trivia.dat", 0), 0); }, "Q", 0, ""},
      {"cut to a part record, then the next pass", 5, [] { ASSERT_EQ(::truncate("trivia.dat", 2 * 615 + 100), 0); },
       "Q", 0, RecordNumberRow(0, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("trivia.dat", original);
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(OpenAt(run, c.at_record));
    c.fault();
    std::string left = ReadFileBytes("trivia.dat");
    run.term.Send(c.keys);
    if (c.status) {
      EXPECT_EQ(run.ExitStatus(), c.status);
      EXPECT_TRUE(ShowsReport(run.term, c.status)) << run.term.ScreenText();
    } else {
      bool in_browser = !c.row3_after.empty();
      EXPECT_TRUE(run.term.WaitFor([&] {
        return in_browser ? run.term.RowText(3) == c.row3_after : run.term.RowText(9) == kMenuPrompt;
      })) << run.term.ScreenText();
      run.term.Send("\x1b");
      if (in_browser) {
        ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
      }
      EXPECT_EQ(run.ExitStatus(), 0);
    }
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(run.ForeignBytes(), "");
    EXPECT_EQ(ReadFileBytes("trivia.dat"), left) << "what was left of the file is not touched";
  }
}

TEST_F(EditorFaults, BreakWhileTypingLeavesTheRecordUnchanged) {
  const struct {
    const char* name;
    int signal;
    bool in_answer;
  } cases[] = {
      {"SIGHUP in the question", SIGHUP, false},
      {"SIGTERM in the question", SIGTERM, false},
      {"SIGHUP in the answer", SIGHUP, true},
      {"SIGTERM in the answer", SIGTERM, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(OpenAt(run, 2));
    run.term.Send("E");
    ASSERT_TRUE(run.term.WaitForText("Enter new Question:"));
    std::string typed = "half a question";
    if (c.in_answer) {
      run.term.Send("A whole question\r");
      ASSERT_TRUE(run.term.WaitForText("Enter The Answer:"));
      typed = "half an answer";
    }
    run.term.Send(typed);
    ASSERT_TRUE(run.term.WaitForText(typed));
    ::kill(run.ProgramPid(), c.signal);
    EXPECT_EQ(run.ExitStatus(), 255);
    EXPECT_TRUE(run.term.WaitForText(typed + "^C")) << run.term.ScreenText();
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(run.ForeignBytes(), "");
    EXPECT_EQ(Trivia(), original);
  }
}

TEST_F(EditorFaults, ResizeAtEachScreenRedrawsForTheNewSize) {
  const struct {
    const char* name;
    const char* reach;   // keys from the menu
    std::string prompt;  // the row that shows the screen is up
    const char* finish;  // keys that lead back to a record screen
  } screens[] = {
      {"menu", "", kMenuPrompt, "a"},
      {"record screen", "a", kBrowserPrompt, "N"},
      {"jump prompt", "aJ", JumpPrompt(5), "3\r"},
      {"question prompt", "aE", kQuestionPrompt, "\r"},
      {"failed search pause", "aS", kPressReturn, "\r"},
  };
  const std::string title = "-=-=-=-=-The Wandrick Trivia Editor-=-=-=-=-=-=-";
  for (const auto& s : screens) {
    SCOPED_TRACE(s.name);
    WatchedRun run;
    run.Start(WDKEDIT_PATH, dir.path);
    ASSERT_TRUE(run.Answer(kMenuPrompt, s.reach));
    ASSERT_TRUE(run.term.WaitForText(s.prompt));
    for (auto [cols, rows] : {std::pair{100, 30}, std::pair{50, 20}}) {
      run.term.ClearRawOutput();
      run.term.Resize(cols, rows);
      ASSERT_TRUE(run.term.WaitFor([&] {
        return run.term.RawOutput().find("\x1b[H\x1b[2J") != std::string::npos &&
               RowStartingWith(run.term, s.prompt) > 0;
      })) << cols
          << "x" << rows << "\n"
          << run.term.ScreenText();
    }
    // The next screen in the 50 columns: the screen's title cut at the window's edge,
    // not wrapped (the screen stays 80 columns).
    run.term.Send(s.finish);
    EXPECT_TRUE(run.term.WaitFor([&] {
      return run.term.RowText(1) == std::string(11, ' ') + title.substr(0, 39) && run.term.RowText(2).empty() &&
             RowStartingWith(run.term, kBrowserPrompt) > 0;
    })) << run.term.ScreenText();
    run.term.Send("\x1b");
    ASSERT_TRUE(run.Answer(kMenuPrompt, "\x1b"));
    EXPECT_EQ(run.ExitStatus(), 0);
    EXPECT_TRUE(run.SettingsRestored());
    EXPECT_EQ(ForeignOutput(run.term.RawOutput(), {100, 30, true}), "");
    EXPECT_EQ(Trivia(), original);
  }
}

TEST_F(EditorFaults, DescriptorsStayFlatOverManyEntriesAndPasses) {
  WatchedRun run;
  run.Start(WDKEDIT_PATH, dir.path);
  ASSERT_TRUE(run.term.WaitForText(kMenuPrompt));
  pid_t pid = run.ProgramPid();
  int at_menu = OpenDescriptors(pid);
  ASSERT_GT(at_menu, 0);
  // Each round: an edit, a failed search that ends the first pass, ten passes more.
  std::string passes;
  for (int i = 0; i < 10; ++i) passes += "LQ";
  for (int round = 0; round < 15; ++round) {
    run.term.ClearRawOutput();
    run.term.Send("a");
    ASSERT_TRUE(run.Answer(kBrowserPrompt, "E"));
    ASSERT_TRUE(run.Answer("Enter new Question:", "Round " + std::to_string(round) + "\r"));
    ASSERT_TRUE(run.Answer("Enter The Answer:", "\r"));
    ASSERT_TRUE(run.term.WaitForText("Round " + std::to_string(round)));
    run.term.ClearRawOutput();
    run.term.Send("S");
    ASSERT_TRUE(run.Answer("-Press Return-", "\r" + passes));
    ASSERT_TRUE(run.term.WaitFor([&] { return run.term.RawOutput().find("Your Desire(") != std::string::npos; }))
        << "round " << round;
    EXPECT_EQ(OpenDescriptors(pid), at_menu) << "round " << round;
    EXPECT_EQ(OpenDescriptors(pid, "/trivia.dat"), 0) << "round " << round;
  }
  run.term.Send("\x1b");
  EXPECT_EQ(run.ExitStatus(), 0);
  std::string expected = RecordOf(original, 0);
  expected.replace(0, 9, "\x08Round 14");  // the last question typed, over the old one's bytes
  EXPECT_EQ(RecordOf(Trivia(), 0), expected);
}

}  // namespace
