// Changes of trivia.dat, all or nothing: a change that ends while it writes (the
// process gone) is put back at the next start, but only into the file it was made on;
// an undo file that cannot be read whole is kept aside and keeps changes out; a file of
// that name that is no undo file is left alone and keeps changes out; names are found
// in any case; and a pass and E put back what an earlier change left.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>

#include "console/files/temporary_files.h"
#include "editor/trivia_change.h"
#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "store/checksum.h"
#include "tests/editor/killed_change.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace {

using killed_change::kBegan;
using killed_change::kImport;
using killed_change::kRecords;
using killed_change::Recover;

const char* const kChecksumWords = "its checksum does not match: bytes of it changed on the disk";

// The record as every record of these changes becomes.
std::string ChangedRecord(const std::string& file, int n) {
  TriviaRecord r;
  std::memcpy(&r, file.data() + static_cast<size_t>(n) * kRecordBytes, sizeof r);
  ApplyEdit(r, "Changed " + std::to_string(n), "");
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// The temporaries for the undo file that lie in the current directory.
int Temporaries() {
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator("."))
    count += IsTemporaryFor("trivia.und", e.path().filename().string());
  return count;
}

struct TriviaChange : killed_change::KilledChangeTest {
  // One record changed by E in this process, as a start after the others would.
  int EditRecordFive() {
    RecordStore file;
    if (int err = OpenTriviaFileFor(file, RecordAccess::kReadWrite, TriviaUser::kImport)) return err;
    TriviaChangeReport report;
    const std::int64_t five[] = {5};
    return ChangeTriviaRecords(
        file, five, [](std::int64_t, TriviaRecord& r) { return ApplyEdit(r, "Five", ""); }, kImport, report);
  }
};

TEST_F(TriviaChange, AChangeEndedWhileItWritesIsPutBackAtTheNextStart) {
  const struct {
    const char* step;
    int end_at;
    PutBack::Outcome outcome;
    std::int64_t put_back;
  } cases[] = {
      {"its undo file not yet whole", 1500, PutBack::Outcome::kNothing, 0},
      {"sealed, nothing written yet", 3001, PutBack::Outcome::kRestored, 0},
      {"after the first block is written", 4100, PutBack::Outcome::kRestored, 1024},
      {"before the last block is written", 6000, PutBack::Outcome::kRestored, 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    WriteFileBytes("trivia.dat", original);
    ChangeEndingAt(c.end_at);
    EXPECT_EQ(FilePresent("trivia.und"), c.outcome != PutBack::Outcome::kNothing) << "it appears only whole";
    const PutBack put_back = Recover();
    EXPECT_EQ(put_back.outcome, c.outcome);
    EXPECT_EQ(put_back.records, c.put_back);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == original) << "exactly as it was";
    EXPECT_FALSE(FilePresent("trivia.und"));
    EXPECT_EQ(PutBackNote(put_back).empty(), c.put_back == 0) << "a put-back of nothing is not told";
  }
  EXPECT_EQ(Recover().outcome, PutBack::Outcome::kNothing);

  // The temporary undo file a kill left before it was whole goes with the next change.
  WriteFileBytes("trivia.dat", original);
  ChangeEndingAt(1500);
  EXPECT_EQ(Temporaries(), 1);
  EXPECT_EQ(EditRecordFive(), 0);
  EXPECT_EQ(Temporaries(), 0);
}

TEST_F(TriviaChange, ThePutBacksNoteSaysWhatWasUndoneAndWhatToDo) {
  PutBack put_back;
  put_back.outcome = PutBack::Outcome::kRestored;
  put_back.records = 3;
  put_back.change_records = 3000;
  put_back.change = kImport;
  EXPECT_EQ(PutBackNote(put_back),
            "wdkedit: trivia.dat: the import that was cut short on 2025-12-19 00:00 is undone: its 3000 records are as "
            "they were before it; make it again");
  put_back.change = {ChangeKind::kEdit, 5, kBegan};
  put_back.records = put_back.change_records = 1;
  EXPECT_EQ(PutBackNote(put_back),
            "wdkedit: trivia.dat: the edit of record 5 that was cut short on 2025-12-19 00:00 is undone: its record is "
            "as it was before it; make it again");
  put_back.outcome = PutBack::Outcome::kRestoredKept;
  put_back.err = EACCES;
  EXPECT_EQ(PutBackNote(put_back),
            "wdkedit: trivia.dat: the edit of record 5 that was cut short on 2025-12-19 00:00 is undone: its record is "
            "as it was before it; make it again. But trivia.und could not be removed: " +
                std::string(std::strerror(EACCES)) + " (DOS error 5)" +
                "; remove it, or no change of trivia.dat can be made");
}

// An undo file of its name that cannot be read whole: the change it undoes may be in
// trivia.dat. It is never removed: kept aside, it keeps every change out (exports and
// dry runs read on) until the user chooses.
TEST_F(TriviaChange, ADamagedUndoFileIsKeptAsideAndKeepsChangesOutUntilTheUserChooses) {
  ChangeEndingAt(4100);  // sealed, 1024 records written
  const std::string sealed = ReadFileBytes("trivia.und");
  const std::string cut_short = ReadFileBytes("trivia.dat");
  ASSERT_GT(sealed.size(), 128u + 24 + kRecords * 2 * 2);
  EXPECT_EQ(sealed.substr(0, 22), "wdkedit undo file 3\r\n\x1a") << "a look at its start tells what it is";
  std::string flipped = sealed, header = sealed;
  flipped[sealed.size() / 2] ^= 0x20;
  header[30] ^= 1;
  const struct {
    const char* name;
    std::string bytes;
    const char* what;
  } cases[] = {
      {"the header only", sealed.substr(0, 128), kChecksumWords},
      {"cut in the first run", sealed.substr(0, 700), kChecksumWords},
      {"its last byte missing", sealed.substr(0, sealed.size() - 1), kChecksumWords},
      {"a byte longer", sealed + "x", kChecksumWords},
      {"a byte changed", flipped, kChecksumWords},
      {"a header field changed: judged by the checksum first", header, kChecksumWords},
      {"cut within its header", sealed.substr(0, 100), "it is cut short within its header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes("trivia.dat", cut_short);
    WriteFileBytes("trivia.und", c.bytes);
    const PutBack put_back = Recover();
    EXPECT_EQ(put_back.outcome, PutBack::Outcome::kDamaged);
    EXPECT_EQ(put_back.what, c.what);
    EXPECT_EQ(put_back.kept, "trivia.bad");
    EXPECT_FALSE(FilePresent("trivia.und"));
    EXPECT_TRUE(ReadFileBytes("trivia.bad") == c.bytes) << "kept as it was";
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == cut_short) << "nothing put back from it";

    EXPECT_EQ(Recover().outcome, PutBack::Outcome::kDamagedWaits) << "every start says so again";
    EXPECT_EQ(EditRecordFive(), EEXIST) << "no change while it waits";
    RecordStore reader;
    EXPECT_EQ(OpenTriviaFileFor(reader, RecordAccess::kRead, TriviaUser::kExportOrDryRun), 0) << "exports read on";
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == cut_short);
    std::filesystem::remove("trivia.bad");  // the user keeps trivia.dat as it is
    EXPECT_EQ(EditRecordFive(), 0);
  }
  PutBack damaged;
  damaged.outcome = PutBack::Outcome::kDamaged;
  damaged.what = "its checksum does not match: bytes of it changed on the disk";
  damaged.kept = "trivia.bad";
  damaged.named = "records 0 to 2999";
  EXPECT_EQ(PutBackNote(damaged),
            "wdkedit: trivia.dat may hold a change that was cut short: its undo file is damaged (its checksum does not "
            "match: bytes of it changed on the disk) and is kept as trivia.bad; it names records 0 to 2999. Restore "
            "trivia.dat from a backup, or remove trivia.bad to keep trivia.dat as it is; no change of it is made until "
            "then");
}

TEST_F(TriviaChange, ADamagedUndoFileNamesTheRecordsItHoldsAsFarAsTheyCanBeRead) {
  ChangeEndingAt(3001);
  std::string bytes = ReadFileBytes("trivia.und");
  bytes[bytes.size() - 1] ^= 1;
  WriteFileBytes("trivia.und", bytes);
  EXPECT_EQ(Recover().named, "records 0 to 2999");
  std::filesystem::remove("trivia.bad");
  WriteFileBytes("trivia.und", bytes.substr(0, 200));  // the first run's head, but not its records
  EXPECT_EQ(Recover().named, "records 0 to 1023");
}

// The first layout was written in place and sealed last: one left unsealed had written
// no record, and goes without a word. A journal of today's appears under its name only
// whole, so one shorter than its magic (an empty one too) is damage, kept and told.
TEST_F(TriviaChange, AnUndoFileOfTheFirstLayoutUnsealedGoesWithoutAWordAShortOneIsKept) {
  const std::string former_unsealed = std::string("wdkedit undo file\r\n\x1a\0\0\0\0", 24) + std::string(40, '\0');
  const struct {
    const char* name;
    std::string bytes;
    PutBack::Outcome outcome;
  } cases[] = {
      {"the first layout, unsealed", former_unsealed, PutBack::Outcome::kCutShort},
      {"empty", "", PutBack::Outcome::kDamaged},
      {"a part of the magic", "wdkedit undo", PutBack::Outcome::kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("trivia.bad");
    WriteFileBytes("trivia.und", c.bytes);
    const PutBack put_back = Recover();
    EXPECT_EQ(put_back.outcome, c.outcome);
    EXPECT_EQ(PutBackNote(put_back).empty(), c.outcome == PutBack::Outcome::kCutShort);
    EXPECT_FALSE(FilePresent("trivia.und"));
    EXPECT_EQ(FilePresent("trivia.bad"), c.outcome == PutBack::Outcome::kDamaged);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
  }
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
    const PutBack put_back = Recover();
    EXPECT_EQ(put_back.outcome, PutBack::Outcome::kNotOurs);
    EXPECT_EQ(EditRecordFive(), EEXIST);
    EXPECT_EQ(EntryOf("trivia.und"), before);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
    EXPECT_EQ(PutBackNote(put_back), std::string("wdkedit: trivia.und is not an undo file of wdkedit (") + c.what +
                                         "); no change of trivia.dat can be made until it is renamed or removed");
    std::filesystem::remove("trivia.und");
  }
}

// A backup put back over trivia.dat after a change was cut short: the undo file is of
// another file, and putting it back would write old records of that one into this.
TEST_F(TriviaChange, AnUndoFileIsPutBackOnlyIntoTheFileItWasMadeFor) {
  const std::string backup = MakeTriviaBytes(NumberedRecords(kRecords + 1)).substr(kRecordBytes);  // other texts
  ChangeEndingAt(4100);
  const std::string leftover = ReadFileBytes("trivia.und");
  WriteFileBytes("trivia.dat", backup);
  PutBack put_back = Recover();
  EXPECT_EQ(put_back.outcome, PutBack::Outcome::kForeign);
  EXPECT_EQ(put_back.kept, "trivia.u01");
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == backup) << "no record written";
  EXPECT_TRUE(ReadFileBytes("trivia.u01") == leftover) << "kept whole";
  EXPECT_FALSE(FilePresent("trivia.und"));
  EXPECT_EQ(PutBackNote(put_back),
            "wdkedit: trivia.und was made for another file than trivia.dat is now (a backup put back, or a copy): "
            "nothing is put back; it is kept as trivia.u01, which may be removed");
  EXPECT_EQ(EditRecordFive(), 0) << "changes go on";

  // A second one takes the next name; a backup taken just before the change is the
  // file it was made on, and is left as it is.
  WriteFileBytes("trivia.und", leftover);
  EXPECT_EQ(Recover().kept, "trivia.u02");
  WriteFileBytes("trivia.dat", original);
  WriteFileBytes("trivia.und", leftover);
  put_back = Recover();
  EXPECT_EQ(put_back.outcome, PutBack::Outcome::kRestored);
  EXPECT_EQ(put_back.records, 0);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
}

// A power cut tears a record at a sector: each sector holds the old bytes or the new.
// That is this change's record, put back; a record with bytes of neither is not.
TEST_F(TriviaChange, ARecordTornAtASectorIsPutBackAndOneChangedOtherwiseIsNot) {
  ChangeEndingAt(4100);  // records 0 to 1023 written, the rest old
  const std::string leftover = ReadFileBytes("trivia.und");
  std::string torn = ReadFileBytes("trivia.dat");
  const size_t record = 2000, start = record * kRecordBytes, boundary = (start / 512 + 1) * 512;
  const std::string changed = ChangedRecord(original, static_cast<int>(record));
  torn.replace(start, boundary - start, changed.substr(0, boundary - start));  // its first sector only
  WriteFileBytes("trivia.dat", torn);
  EXPECT_EQ(Recover().outcome, PutBack::Outcome::kRestored);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);

  torn[start + 10] = 'X';  // bytes this change never wrote, within the torn sector
  WriteFileBytes("trivia.dat", torn);
  WriteFileBytes("trivia.und", leftover);
  EXPECT_EQ(Recover().outcome, PutBack::Outcome::kForeign);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == torn);
}

// A rename under DOS after a crash does not hide the undo file: it is found as the
// data file is, whatever its case, and names that differ only in case are refused.
TEST_F(TriviaChange, TheUndoFileIsFoundInAnyCaseAndTwinsAreRefused) {
  ChangeEndingAt(4100);
  ASSERT_EQ(::rename("trivia.dat", "TRIVIA.DAT"), 0);
  ASSERT_EQ(FindTriviaFile().found, NameLookup::Found::kCaseVariant);
  EXPECT_EQ(TriviaUndoFileName(), "trivia.und");
  EXPECT_EQ(Recover().outcome, PutBack::Outcome::kRestored);
  EXPECT_TRUE(ReadFileBytes("TRIVIA.DAT") == original);
  EXPECT_FALSE(FilePresent("trivia.und"));
  EXPECT_EQ(TriviaUndoFileName(), "TRIVIA.UND") << "a new one in the data file's capitals";

  WriteFileBytes("trivia.und", "");
  WriteFileBytes("TRIVIA.UND", "");
  EXPECT_EQ(Recover().outcome, PutBack::Outcome::kSeveral);
  EXPECT_EQ(EditRecordFive(), EEXIST);
  EXPECT_TRUE(FilePresent("trivia.und") && FilePresent("TRIVIA.UND"));
}

// The records put back, but the undo file cannot go (a directory the user may not
// write): that is said as it is, and the undo file kept whole does no harm later: the
// records hold its old bytes, so the next start puts nothing back and removes it.
TEST_F(TriviaChange, APutBackWhoseUndoFileCannotGoSaysSoTruly) {
  ChangeEndingAt(4100);
  ASSERT_EQ(::chmod("trivia.dat", 0666), 0);
  ASSERT_EQ(::chmod("trivia.und", 0666), 0);
  ASSERT_EQ(::chmod(".", 0755), 0);
  const int status = RunAsUnprivileged([] {
    int err = 0;
    const PutBack put_back = RecoverTriviaFile(err);
    return put_back.outcome == PutBack::Outcome::kRestoredKept && put_back.records == 1024 && put_back.err == EACCES
               ? 0
               : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
  EXPECT_TRUE(FilePresent("trivia.und")) << "kept whole: a short undo file could only be damage";
  const PutBack later = Recover();
  EXPECT_EQ(later.outcome, PutBack::Outcome::kRestored);
  EXPECT_EQ(later.records, 0);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
  EXPECT_FALSE(FilePresent("trivia.und"));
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
    RecordStore file;
    if (!pass) OpenTriviaFile(file);
    ChangeEndingAt(4100);  // 1024 records changed, the undo file left
    if (pass) {
      OpenTriviaFile(file);
      EXPECT_TRUE(ReadFileBytes("trivia.dat") == original) << "put back before any record is shown";
    }
    const TriviaRecord stored = EditTriviaRecord(file, 2000, "Edited", "yes");
    EXPECT_EQ(std::memcmp(&stored, &r, sizeof r), 0);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == expected) << "the earlier change undone, this one made";
    EXPECT_FALSE(FilePresent("trivia.und"));
    const std::vector<std::string> notes = TakeLinesAfterTheEnd();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("the import that was cut short on 2025-12-19 00:00 is undone: its 3000 records"),
              std::string::npos)
        << notes[0];
  }
}

// An undo file the editor made before the undo file knew its change (its layout of a
// 64-byte header, old bytes only: tests/editor/fixtures) is put back byte for byte.
// (This layout made on another machine: fixed_bytes_test.cpp.)
TEST_F(TriviaChange, AnUndoFileOfTheLayoutBeforeIsPutBack) {
  const std::string fixtures = WANDRICK_FIXTURES;
  const std::string before = ReadFileBytes(fixtures + "/before-the-change.dat");
  ASSERT_EQ(before.size(), 4 * kRecordBytes);
  WriteFileBytes("trivia.dat", ReadFileBytes(fixtures + "/former-layout-cut-short.dat"));
  WriteFileBytes("trivia.und", ReadFileBytes(fixtures + "/former-layout-cut-short.und"));
  ASSERT_NE(ReadFileBytes("trivia.dat"), before);
  const PutBack put_back = Recover();
  EXPECT_EQ(put_back.outcome, PutBack::Outcome::kRestored);
  EXPECT_EQ(put_back.records, 1);
  EXPECT_EQ(put_back.change_records, 2);
  EXPECT_EQ(put_back.change.kind, ChangeKind::kUnknown);
  EXPECT_EQ(PutBackNote(put_back),
            "wdkedit: trivia.dat: a change that was cut short is undone: its 2 records are as they were before it; "
            "make it again");
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == before);
  EXPECT_FALSE(FilePresent("trivia.und"));
}

// The checksum every machine computes alike, of bytes known here: a value that moves
// is an undo file of one machine no longer put back on another.
TEST(Checksum, OfKnownBytesIsTheSameOnEveryMachine) {
  const std::string bytes = "The Wandrick, an add-on module for Vorn, asks its players trivia questions.";
  EXPECT_EQ(ChecksumOf(bytes.data(), bytes.size()), 0x8c75d4b5821c9d5bull);
  EXPECT_EQ(ChecksumOf("", 0), 0xa06918c2c773614dull);
  StreamChecksum parts;
  ChecksumAdd(parts, bytes.data(), 7);
  ChecksumAdd(parts, bytes.data() + 7, bytes.size() - 7);
  EXPECT_EQ(ChecksumValue(parts), StreamChecksumOf(bytes.data(), bytes.size())) << "taken in parts or whole";
  EXPECT_EQ(StreamChecksumOf(bytes.data(), bytes.size()), 0x57d968e2bd999058ull);
}

}  // namespace
