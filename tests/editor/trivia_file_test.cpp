// The data file module: the name in use, records read and written by number, and a
// record that another program cut off, which is never written past the end.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "editor/trivia_change.h"
#include "editor/trivia_file.h"
#include "tests/editor/browser_script.h"

namespace {

// Runs the trivia file functions against a real trivia.dat of five numbered records, written
// afresh before each test and kept in `original` for comparison byte for byte. The tests open the
// file, rename or shorten it with direct system calls, edit through EditTriviaRecord and read the
// raw bytes back. The name in use outlives a test, so TearDown puts the default back.
struct TriviaFile : ::testing::Test {
  void SetUp() override {
    StartConsole(io);
    original = MakeTriviaBytes(NumberedRecords(5));
    WriteFileBytes("trivia.dat", original);
  }
  void TearDown() override { UseTriviaFileName(kTriviaFileName); }
  ScratchDir dir;
  ScriptedIo io;
  std::string original;
};

TriviaRecord RecordFromBytes(const std::string& bytes) {
  // `bytes` must hold at least sizeof r bytes; the copy does not check.
  TriviaRecord r;
  std::memcpy(&r, bytes.data(), sizeof r);
  return r;
}

std::string ToBytes(const TriviaRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

TEST_F(TriviaFile, ReadsAndWritesRecordNInPlace) {
  RecordStore file;
  OpenTriviaFile(file);
  EXPECT_EQ(LastTriviaRecord(file.file()), 4);
  TriviaRecord r;
  ReadTriviaRecord(file.file(), 3, r);
  EXPECT_EQ(QuestionText(r), "Question 3");
  // Only the question changes in this copy, so the edit's empty last argument must leave the
  // stored answer alone.
  SetQuestion(r, "Changed");
  EXPECT_EQ(ToBytes(EditTriviaRecord(file, 3, "Changed", "")), ToBytes(r)) << "the record as stored";
  CloseRecordFile(file.file());
  std::string expected = original;
  // Record 3 fills bytes 1845 to 2459; all others must match the original.
  expected.replace(3 * kRecordBytes, kRecordBytes, ToBytes(r));
  EXPECT_EQ(ReadFileBytes("trivia.dat"), expected);
}

TEST_F(TriviaFile, EveryOpeningUsesTheNameInUse) {
  ASSERT_EQ(::rename("trivia.dat", "TRIVIA.DAT"), 0);
  RecordFile file;
  EXPECT_EQ(TryOpenTriviaFile(file), 2) << "\"trivia.dat\" until told otherwise";
  UseTriviaFileName("TRIVIA.DAT");
  EXPECT_EQ(TriviaFileName(), "TRIVIA.DAT");
  ASSERT_EQ(TryOpenTriviaFile(file), 0);
  EXPECT_EQ(LastTriviaRecord(file), 4);
}

TEST_F(TriviaFile, ARecordCutOffIsNotWrittenPastTheEnd) {
  // A cut to 3 * 615 = 1845 bytes keeps records 0 to 2, so record 3 would start right at the end;
  // 100 bytes more leave it without its last 515.
  const struct {
    const char* name;
    off_t cut_to;
    int record;
  } cases[] = {
      {"cut below the record", 3 * 615, 3},
      {"cut two records below it", 2 * 615, 4},
      {"cut to part of the record", 3 * 615 + 100, 3},
      {"cut to nothing", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("trivia.dat", original);
    RecordStore file;
    OpenTriviaFile(file);
    // Cut only after the opening, so the store was opened on five whole records.
    ASSERT_EQ(::truncate("trivia.dat", c.cut_to), 0);  // another program, while the record is shown
    io.output.clear();
    EXPECT_EQ(RunUntilEnd([&] { EditTriviaRecord(file, c.record, "New question", "new"); }), 100);
    EXPECT_NE(io.output.find("Runtime error 100 at "), std::string::npos);
    EXPECT_EQ(ReadFileBytes("trivia.dat"), original.substr(0, static_cast<size_t>(c.cut_to)))
        << "the file is left as it was found";
  }
}

TEST_F(TriviaFile, TheLastRecordLeftIsStillWritten) {
  RecordStore file;
  OpenTriviaFile(file);
  // Record 2 ends at byte 1844, just before the partial record.
  ASSERT_EQ(::truncate("trivia.dat", 3 * 615 + 100), 0);
  EXPECT_EQ(RunUntilEnd([&] { EditTriviaRecord(file, 2, "New question", "new"); }), kReturned);
  std::string after = ReadFileBytes("trivia.dat");
  ASSERT_EQ(after.size(), 3u * 615 + 100);
  TriviaRecord expected = RecordFromBytes(RecordOf(original, 2));
  SetQuestion(expected, "New question");
  // The answer goes in as "new" and is expected back in capitals.
  SetAnswer(expected, "NEW");
  EXPECT_EQ(RecordOf(after, 2), ToBytes(expected));
  EXPECT_EQ(after.substr(3 * 615), original.substr(3 * 615, 100)) << "the bytes after it are not touched";
}

}  // namespace
