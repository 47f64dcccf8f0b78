// Changes of trivia.dat, all or nothing: a change that ends while it writes (the
// process gone) is put back at the next start, an undo file cut short or damaged is removed
// with trivia.dat untouched, a file of that name that is no undo file is left alone
// and keeps changes out, and a pass and E put back what an earlier change left.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "editor/trivia_file.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/scripted_io.h"

namespace {

constexpr int kRecords = 3000;  // three of the change's blocks

struct TriviaChange : ::testing::Test {
  void SetUp() override {
    original = MakeTriviaBytes(NumberedRecords(kRecords));
    WriteFileBytes("trivia.dat", original);
  }
  void TearDown() override { (void)TakeTriviaFileNotes(); }

  // A change of every record in a child, an editor's, that ends as if killed at the
  // edit call `end_at`: the old records are saved and sealed in the undo file by then,
  // and the blocks before the one that call is in are written.
  void ChangeEndingAt(int end_at) {
    const int status = RunInChild({}, [end_at] {
      RecordFile file;
      OpenTriviaFile(file);
      std::vector<std::int64_t> all(kRecords);
      for (int n = 0; n < kRecords; ++n) all[static_cast<size_t>(n)] = n;
      int calls = 0;
      TriviaChangeReport report;
      ChangeTriviaRecords(file, all, [&](std::int64_t n, TriviaRecord& record) {
        if (++calls == end_at) ::_exit(9);
        return ApplyEdit(record, "Changed " + std::to_string(n), "");
      }, report);
      return 2;
    });
    ASSERT_EQ(status, 9);
  }

  ScratchDir dir;
  std::string original;
};

TEST_F(TriviaChange, AChangeEndedWhileItWritesIsPutBackAtTheNextStart) {
  const struct {
    const char* step;
    int end_at;
    PutBack::Outcome outcome;
    std::int64_t put_back;
  } cases[] = {
      {"sealed, nothing written yet", 1, PutBack::Outcome::kPutBack, 0},
      {"after the first block is written", 1100, PutBack::Outcome::kPutBack, 1024},
      {"before the last block is written", kRecords, PutBack::Outcome::kPutBack, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    WriteFileBytes("trivia.dat", original);
    ChangeEndingAt(c.end_at);
    ASSERT_TRUE(FilePresent("trivia.und"));
    const PutBack put_back = RecoverTriviaFile();
    EXPECT_EQ(put_back.outcome, c.outcome);
    EXPECT_EQ(put_back.records, c.put_back);
    EXPECT_EQ(ReadFileBytes("trivia.dat") == original, true) << "exactly as it was";
    EXPECT_FALSE(FilePresent("trivia.und"));
  }
  EXPECT_EQ(PutBackNote({PutBack::Outcome::kPutBack, 1, 0}),
            "wdkedit: trivia.dat: a change was cut short; trivia.und put 1 record back");
  EXPECT_EQ(RecoverTriviaFile().outcome, PutBack::Outcome::kNothing);
}

TEST_F(TriviaChange, AnUndoFileCutShortOrDamagedIsRemovedAndTriviaDatUntouched) {
  ChangeEndingAt(1);  // sealed; trivia.dat not yet touched
  const std::string sealed = ReadFileBytes("trivia.und");
  ASSERT_GT(sealed.size(), 64u + 16 + kRecords * kRecordBytes - 1);
  EXPECT_EQ(sealed.substr(0, 20), "wdkedit undo file\r\n\x1a") << "a look at its start tells what it is";
  std::string flipped = sealed;
  flipped[sealed.size() / 2] ^= 0x20;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"a part of the magic", sealed.substr(0, 10)},
      {"no more than the magic", sealed.substr(0, 24)},
      {"the header only", sealed.substr(0, 64)},
      {"cut in the first run", sealed.substr(0, 700)},
      {"its last byte missing", sealed.substr(0, sealed.size() - 1)},
      {"a byte changed", flipped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("trivia.und", c.bytes);
    const PutBack put_back = RecoverTriviaFile();
    EXPECT_EQ(put_back.outcome, PutBack::Outcome::kCutShort);
    EXPECT_FALSE(FilePresent("trivia.und"));
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
  }
  EXPECT_EQ(PutBackNote({PutBack::Outcome::kCutShort, 0, 0}),
            "wdkedit: trivia.und: an undo file cut short while it was written, removed; trivia.dat had not been touched");
}

// What is at `path`: its kind and, for a file, its bytes.
std::string EntryOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return "nothing";
  return std::to_string(st.st_mode & S_IFMT) + (S_ISREG(st.st_mode) ? " " + ReadFileBytes(path) : "");
}

// Whatever else bears the undo file's name (a file of someone's, a directory, a link,
// a FIFO) is left as it is, never waited on, and keeps every change out.
TEST_F(TriviaChange, AnEntryOfThatNameThatIsNoUndoFileIsLeftAndKeepsChangesOut) {
  for (const NotAnUndoFile& c : kNotUndoFiles) {
    SCOPED_TRACE(c.name);
    c.make();
    const std::string before = EntryOf("trivia.und");
    EXPECT_EQ(RecoverTriviaFile().outcome, PutBack::Outcome::kNotOurs);
    RecordFile file;
    ASSERT_EQ(OpenTriviaFileFor(file, RecordAccess::kReadWrite, TriviaUser::kImport), 0);
    TriviaChangeReport report;
    const std::int64_t one[] = {5};
    EXPECT_NE(
        ChangeTriviaRecords(file, one, [](std::int64_t, TriviaRecord& r) { return ApplyEdit(r, "New", ""); }, report), 0);
    EXPECT_EQ(report.failed, ChangeStep::kBegin);
    EXPECT_EQ(report.leftover.outcome, PutBack::Outcome::kNotOurs);
    EXPECT_EQ(EntryOf("trivia.und"), before);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
    std::filesystem::remove("trivia.und");
  }
  EXPECT_EQ(PutBackNote({PutBack::Outcome::kNotOurs, 0, 0}),
            "wdkedit: trivia.und is not an undo file of wdkedit; no change of trivia.dat can be made until it is renamed "
            "or removed");
}

// A change cut short since the program started (another editor's, killed): a pass
// puts it back before it shows a record, and so does E in a pass opened before.
TEST_F(TriviaChange, APassAndEPutBackWhatAnEarlierChangeLeftBeforeTheirOwn) {
  TriviaRecord r;
  std::memcpy(&r, original.data() + 2000 * kRecordBytes, sizeof r);
  ApplyEdit(r, "Edited", "yes");
  std::string expected = original;
  expected.replace(2000 * kRecordBytes, kRecordBytes, std::string(reinterpret_cast<const char*>(&r), sizeof r));
  for (bool pass : {true, false}) {
    SCOPED_TRACE(pass ? "the pass's opening" : "E");
    WriteFileBytes("trivia.dat", original);
    ScriptedIo io;
    StartConsole(io);
    RecordFile file;
    if (!pass) OpenTriviaFile(file);
    ChangeEndingAt(1100);  // 1024 records changed, the undo file left
    if (pass) {
      OpenTriviaFile(file);
      EXPECT_TRUE(ReadFileBytes("trivia.dat") == original) << "put back before any record is shown";
    }
    const TriviaRecord stored = EditTriviaRecord(file, 2000, "Edited", "yes");
    EXPECT_EQ(std::memcmp(&stored, &r, sizeof r), 0);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == expected) << "the earlier change undone, this one made";
    EXPECT_FALSE(FilePresent("trivia.und"));
    const std::vector<Text> notes = TakeTriviaFileNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("trivia.und put 1024 records back"), std::string::npos) << notes[0];
  }
}

}  // namespace
