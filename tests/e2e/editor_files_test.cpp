// The real wdkedit and the data file under it: a record that another program cut
// off while it was shown, then edited.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
