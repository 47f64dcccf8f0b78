// The real wdkedit and the data file under it: a record that another program cut
// off while it was shown, then edited; and the data file found whatever the case of
// its name.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

TEST(EditorFiles, SeveralCaseVariantsAndNoExactNameAreNamedAndNothingIsWritten) {
  ScratchDir dir;
  const std::string upper = MakeTriviaBytes(NumberedRecords(2)), mixed = MakeTriviaBytes(NumberedRecords(3));
  WriteFileBytes("TRIVIA.DAT", upper);
  WriteFileBytes("Trivia.Dat", mixed);
  WatchedRun run;
  run.Start(WDKEDIT_PATH, dir.path);
  EXPECT_EQ(run.ExitStatus(), 1);
  std::string screen = run.term.ScreenText();
  std::erase(screen, '\n');  // the rows as one text: the message wraps at the last column
  EXPECT_NE(screen.find("found several names for trivia.dat in this directory, differing only in case: TRIVIA.DAT, "
                        "Trivia.Dat"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("so it used none and wrote nothing"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(kMenuPrompt), std::string::npos) << "no menu";
  EXPECT_TRUE(run.SettingsRestored());
  EXPECT_EQ(ReadFileBytes("TRIVIA.DAT"), upper);
  EXPECT_EQ(ReadFileBytes("Trivia.Dat"), mixed);
  EXPECT_EQ(Entries(dir.path), (std::vector<std::string>{"TRIVIA.DAT", "Trivia.Dat"}));
}

}  // namespace
