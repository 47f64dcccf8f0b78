// The same bytes on every machine. The undo file is written in one byte order, so one
// made on any machine is put back on any other (a disk moved after a crash), and an
// import and both exports give the same bytes everywhere. Each is held to files of
// known bytes in fixtures/, made once on amd64; the cross builds run these tests on
// arm64, armhf and s390x (big-endian) too.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "editor/bulk.h"
#include "editor/trivia_change.h"
#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "store/change_steps.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace {

const std::string kFixtures = WANDRICK_EDITOR_FIXTURES;

// The change the undo file's fixture is of: an import of records 1 and 2 of four, begun
// 2025-12-19 00:00 UTC.
constexpr int kRecords = 4;
const ChangeDescription kImport{ChangeKind::kImport, -1, 1766102400};

// Record n as the change leaves it.
std::string ChangedRecord(const std::string& file, int n) {
  TriviaRecord r;
  std::memcpy(&r, file.data() + static_cast<size_t>(n) * kRecordBytes, sizeof r);
  ApplyEdit(r, "Changed " + std::to_string(n), "");
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// The bytes made here against the fixture's; a difference keeps what was made for a
// look (a new layout: the fixture of the old one must still be put back).
void ExpectFixtureBytes(const std::string& made, const std::string& fixture) {
  if (made == ReadFileBytes(kFixtures + "/" + fixture)) return;
  const std::string kept = ::testing::TempDir() + fixture + ".made";
  WriteFileBytes(kept, made);
  ADD_FAILURE() << "the bytes made here are not those of fixtures/" << fixture << " (made here: " << kept << ")";
}

struct FixedBytes : ::testing::Test {
  void TearDown() override {
    (void)TakeLinesAfterTheEnd();
    UseTriviaFileName(kTriviaFileName);
  }
  ScratchDir dir;
  const std::string original = MakeTriviaBytes(NumberedRecords(kRecords));
};

// The change ended once its undo file is in place, before any record is written: the
// undo file it leaves is the fixture's, byte for byte, on this machine too.
TEST_F(FixedBytes, AnUndoFileMadeHereIsTheSameBytesAsOnAnyMachine) {
  WriteFileBytes("trivia.dat", original);
  const std::string old_bytes = original.substr(kRecordBytes, 2 * kRecordBytes);
  const std::string new_bytes = ChangedRecord(original, 1) + ChangedRecord(original, 2);
  const int status = RunInChild({}, [&] {
    RecordStore store;
    ChangeJournal change;
    if (OpenTriviaFileFor(store, RecordAccess::kReadWrite, TriviaUser::kImport) != 0 ||
        TakeChangeLock(change, store.file(), TriviaUndoNames(), kImport) != 0 ||
        SaveRun(change, 1, 2, old_bytes.data(), new_bytes.data()) != 0 || SealJournal(change) != 0 ||
        SyncJournalFolder(change) != 0)
      return 1;
    ::_exit(9);  // as if killed before the first record is written
  });
  ASSERT_EQ(status, 9);
  ASSERT_TRUE(FilePresent("trivia.und"));
  ExpectFixtureBytes(ReadFileBytes("trivia.und"), "import-1-2-fields.und");
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
}

// The fixture, made on a little-endian machine, put back here into the file as the
// change left it: both records written, or only the first.
TEST_F(FixedBytes, AnUndoFileMadeOnAnotherMachineIsPutBackHere) {
  std::string both = original, first_only = original;
  for (int n : {1, 2}) both.replace(static_cast<size_t>(n) * kRecordBytes, kRecordBytes, ChangedRecord(original, n));
  first_only.replace(kRecordBytes, kRecordBytes, ChangedRecord(original, 1));
  const struct {
    const char* name;
    std::string left;
    std::int64_t put_back;
  } cases[] = {{"both records written", both, 2}, {"the first written", first_only, 1}};
  for (const char* fixture : {"import-1-2.und", "import-1-2-fields.und"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(fixture) + ": " + c.name);
      WriteFileBytes("trivia.dat", c.left);
      WriteFileBytes("trivia.und", ReadFileBytes(kFixtures + "/" + fixture));
      int err = 0;
      const PutBack put_back = RecoverTriviaFile(err);
      EXPECT_EQ(err, 0);
      EXPECT_EQ(put_back.outcome, PutBack::Outcome::kRestored);
      EXPECT_EQ(put_back.records, c.put_back);
      EXPECT_TRUE(ReadFileBytes("trivia.dat") == original) << "exactly as before the import";
      EXPECT_FALSE(FilePresent("trivia.und"));
    }
}

// A text of new questions imported, then the file exported in both forms: the file and
// both texts are the fixtures' bytes.
TEST_F(FixedBytes, AnImportAndBothExportsAreTheSameBytesOnAnyMachine) {
  WriteFileBytes("trivia.dat", MakeTriviaBytes({{"Qu\x82"
                                                 "bec's river?",
                                                 "ST LAWRENCE"},
                                                {"Nada", ""},
                                                {"Shade \xb0\xb1\xb2 and box \xc9\xcd\xbb",
                                                 "\x9c"
                                                 "5"},
                                                {"Nada", ""},
                                                {"`9Blue `%white", "\x01\xff"}}));
  const BulkStreams streams{stdin, std::fopen("out.txt", "w"), std::fopen("err.txt", "w")};
  ASSERT_EQ(ImportTrivia(kFixtures + "/import.txt", false, streams), 0);
  ExpectFixtureBytes(ReadFileBytes("trivia.dat"), "imported.dat");
  ASSERT_EQ(ExportTrivia("utf-8.txt", streams), 0);
  ExpectFixtureBytes(ReadFileBytes("utf-8.txt"), "export-utf-8.txt");
  ASSERT_EQ(ExportTrivia("cp437.txt", streams, TextCharSet::kCp437), 0);
  ExpectFixtureBytes(ReadFileBytes("cp437.txt"), "export-cp437.txt");
  std::fclose(streams.out);
  std::fclose(streams.err);
  EXPECT_EQ(ReadFileBytes("err.txt"), "");
}

}  // namespace
