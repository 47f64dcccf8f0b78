// The record store under trivia.dat: the game's tail bytes kept through a change and a
// rollback, the rollback's trust rules (whose undo file, whose records), the undo file
// cut at every length or with any header byte flipped, the edit held to its first
// pass, and the failed state, from which only a rollback is left.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "editor/trivia_change.h"
#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "store/change_steps.h"
#include "tests/editor/killed_change.h"
#include "tests/editor/trivia_files.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_io.h"

namespace {

using killed_change::AllRecords;
using killed_change::kImport;
using killed_change::kRecords;
using killed_change::Recover;

constexpr size_t kGameByte = 400;  // a byte of each record's tail, as the game writes it

// `file` with record n's fields (its question and answer) as the change makes them.
std::string WithChangedFields(std::string file, int first, int last) {
  for (int n = first; n <= last; ++n) {
    TriviaRecord r;
    std::memcpy(&r, file.data() + static_cast<size_t>(n) * kRecordBytes, sizeof r);
    ApplyEdit(r, "Changed " + std::to_string(n), "");
    file.replace(static_cast<size_t>(n) * kRecordBytes, kTailOffset, reinterpret_cast<const char*>(&r), kTailOffset);
  }
  return file;
}

// The game's byte in record n's tail set to `value`.
void PutGameByte(std::string& file, int n, char value) {
  file[static_cast<size_t>(n) * kRecordBytes + kGameByte] = value;
}

struct RecordStoreTest : killed_change::KilledChangeTest {};

// ---- The game's bytes -----------------------------------------------------------------

// A process that writes the game's byte of records 0 to `records` - 1 round after round,
// each round one value more, as the DOS game writes its records' tails while it plays
// (it takes no lock). It says once a round is done, and at the next line it is given
// ends after its round and gives that round's value.
struct GameWriter {
  ChildProcess child;
  explicit GameWriter(int records) {
    child.StartBody(
        [records] {
          const int fd = ::open("trivia.dat", O_RDWR);
          if (fd < 0) return 1;
          ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
          bool told = false;
          for (unsigned char round = 1;; ++round) {
            for (int n = 0; n < records; ++n)
              if (::pwrite(fd, &round, 1, static_cast<off_t>(n) * 615 + kGameByte) != 1) return 1;
            if (!told && ::write(STDOUT_FILENO, "r", 1) != 1) return 1;
            told = true;
            char stop;
            if (::read(STDIN_FILENO, &stop, 1) == 1) return ::write(STDOUT_FILENO, &round, 1) == 1 ? 0 : 1;
          }
        },
        {}, ChildIo::kPipes);
    char ready = 0;
    EXPECT_EQ(::read(child.Output(), &ready, 1), 1);
  }
  // Its last round's value.
  char Stop() {
    char last = 0;
    EXPECT_EQ(::write(child.Input(), "s", 1), 1);
    EXPECT_EQ(::read(child.Output(), &last, 1), 1);
    EXPECT_TRUE(child.WaitExit(-1));
    EXPECT_EQ(child.Status(), 0);
    return last;
  }
};

// The game writes its tails while an import of every record and E's edits run: every
// tail byte is the game's last, and every question the change's.
TEST_F(RecordStoreTest, TheGamesTailBytesWrittenDuringAChangeStayTheGames) {
  {
    GameWriter game(kRecords);
    RecordStore store;
    ASSERT_EQ(OpenTriviaFileFor(store, RecordAccess::kReadWrite, TriviaUser::kImport), 0);
    TriviaChangeReport report;
    ASSERT_EQ(ChangeTriviaRecords(
                  store, AllRecords(kRecords),
                  [](std::int64_t n, TriviaRecord& r) { return ApplyEdit(r, "Changed " + std::to_string(n), ""); },
                  kImport, report),
              0);
    const char last = game.Stop();
    std::string expected = WithChangedFields(original, 0, kRecords - 1);
    for (int n = 0; n < kRecords; ++n) PutGameByte(expected, n, last);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == expected) << "an import: every tail the game's last";
  }
  {
    WriteFileBytes("trivia.dat", original);
    ScriptedIo io;
    StartConsole(io);
    GameWriter game(1);
    RecordStore store;
    OpenTriviaFile(store);
    for (int i = 0; i < 20; ++i) EditTriviaRecord(store, 0, "Edit " + std::to_string(i), "yes");
    const char last = game.Stop();
    std::string expected = original;
    TriviaRecord r;
    std::memcpy(&r, expected.data(), sizeof r);
    ApplyEdit(r, "Edit 19", "yes");
    expected.replace(0, kTailOffset, reinterpret_cast<const char*>(&r), kTailOffset);
    PutGameByte(expected, 0, last);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == expected) << "E: the tail the game's last";
  }
}

// A change cut short, then the game writes tail bytes (of records written and not),
// then the start: the change is undone, the game's bytes kept.
TEST_F(RecordStoreTest, ACrashThenAGameByteThenTheStartUndoesTheChangeAndKeepsTheByte) {
  ChangeEndingAt(4100);  // records 0 to 1023 written
  std::string played = ReadFileBytes("trivia.dat");
  std::string expected = original;
  for (int n : {0, 1023, 2000}) {
    PutGameByte(played, n, 'G');
    PutGameByte(expected, n, 'G');
  }
  WriteFileBytes("trivia.dat", played);
  const PutBack put_back = Recover();
  EXPECT_EQ(put_back.outcome, PutBack::Outcome::kRestored);
  EXPECT_EQ(put_back.records, 1024);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == expected);
  EXPECT_FALSE(FilePresent("trivia.und"));
}

// ---- Whose records, whose undo file ---------------------------------------------------

// A put-back cut short (some records back, the rest still new) is proven again and
// finished; one cut short and then a backup put back over trivia.dat is not: the
// backup's records are neither the change's old nor its new bytes.
TEST_F(RecordStoreTest, APutBackCutShortIsProvenAgainAndABackupRestoredSinceIsLeftAlone) {
  ChangeEndingAt(4100);
  const std::string leftover = ReadFileBytes("trivia.und");
  std::string half_back = ReadFileBytes("trivia.dat");
  half_back.replace(0, 500 * kRecordBytes, original, 0, 500 * kRecordBytes);  // records 0 to 499 back
  WriteFileBytes("trivia.dat", half_back);
  EXPECT_EQ(Recover().outcome, PutBack::Outcome::kRestored);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);

  std::string backup = MakeTriviaBytes(NumberedRecords(kRecords));
  backup.replace(10 * kRecordBytes, kRecordBytes, MakeRecord(10, "From the backup", "KEPT"));
  WriteFileBytes("trivia.dat", backup);
  WriteFileBytes("trivia.und", leftover);
  const PutBack put_back = Recover();
  EXPECT_EQ(put_back.outcome, PutBack::Outcome::kForeign);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == backup) << "nothing written";
  EXPECT_TRUE(ReadFileBytes(put_back.kept) == leftover) << "kept aside untouched";
}

// An undo file another account made (a sticky or group-writable folder) is never put
// back: kept aside untouched and told, nothing written. One of trivia.dat's owner is.
TEST_F(RecordStoreTest, AnUndoFileOfAnotherAccountIsKeptAsideAndOneOfTheFilesOwnerIsPutBack) {
  ChangeEndingAt(4100);
  const std::string cut_short = ReadFileBytes("trivia.dat");
  const std::string leftover = ReadFileBytes("trivia.und");
  ASSERT_EQ(::chown("trivia.und", 65534, 65534), 0);
  const PutBack put_back = Recover();
  EXPECT_EQ(put_back.outcome, PutBack::Outcome::kUntrusted);
  EXPECT_EQ(put_back.owner, 65534u);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == cut_short) << "nothing written";
  EXPECT_EQ(put_back.kept, "trivia.u01");
  EXPECT_TRUE(ReadFileBytes("trivia.u01") == leftover);
  EXPECT_EQ(PutBackNote(put_back),
            "wdkedit: trivia.und belongs to another account (user 65534), neither yours nor the owner of trivia.dat: "
            "nothing is put back from it; it is kept as trivia.u01. If trivia.dat may hold a change that was cut "
            "short, restore it from a backup");

  ASSERT_EQ(::rename("trivia.u01", "trivia.und"), 0);
  ASSERT_EQ(::chown("trivia.dat", 65534, 65534), 0);
  EXPECT_EQ(Recover().outcome, PutBack::Outcome::kRestored) << "trivia.dat's owner's";
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
}

// Every length an undo file can be cut to, and each byte of its header flipped: never
// removed, nothing written, told (damaged, or no undo file at all for a magic that no
// longer reads as one), and changes kept out.
TEST_F(RecordStoreTest, AnUndoFileCutAtAnyLengthOrWithAnyHeaderByteFlippedIsKeptAndTold) {
  const std::string four = MakeTriviaBytes(NumberedRecords(4));
  const std::string sealed = ReadFileBytes(std::string(WANDRICK_FIXTURES) + "/import-1-2-fields.und");
  ASSERT_GT(sealed.size(), kUndoHeaderSize);
  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t length = 0; length < sealed.size(); ++length)
    cases.emplace_back("cut to " + std::to_string(length), sealed.substr(0, length));
  for (size_t at = 0; at < kUndoHeaderSize; ++at) {
    std::string flipped = sealed;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    cases.emplace_back("header byte " + std::to_string(at) + " flipped", flipped);
  }
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove("trivia.bad");
    WriteFileBytes("trivia.dat", four);
    WriteFileBytes("trivia.und", bytes);
    const PutBack put_back = Recover();
    ASSERT_TRUE(put_back.outcome == PutBack::Outcome::kDamaged || put_back.outcome == PutBack::Outcome::kNotOurs)
        << static_cast<int>(put_back.outcome);
    EXPECT_TRUE(KeepsChangesOut(put_back));
    EXPECT_FALSE(PutBackNote(put_back).empty());
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == four) << "nothing written";
    const std::string kept = put_back.outcome == PutBack::Outcome::kDamaged ? put_back.kept : "trivia.und";
    EXPECT_TRUE(FilePresent(kept) && ReadFileBytes(kept) == bytes) << "kept as it was";
    std::filesystem::remove(kept);
  }
}

// An account that can only read trivia.dat holds a read lock where the programs lock:
// a pass opens on, and E is refused at once (the report for 5, and why after the end),
// never waiting for a lock no wdkedit holds.
TEST_F(RecordStoreTest, EIsRefusedAtOnceByAReadLockNoWdkeditTakes) {
  ForeignReadLock lock;
  ASSERT_TRUE(lock.held);
  ScriptedIo io;
  StartConsole(io);
  RecordStore store;
  OpenTriviaFile(store);
  EXPECT_EQ(RunUntilEnd([&] { EditTriviaRecord(store, 0, "New", "yes"); }), 5);
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
  EXPECT_EQ(io.said_after_the_end,
            std::vector<std::string>{"wdkedit: trivia.dat: another program holds a read lock on the bytes wdkedit "
                                     "locks, which no wdkedit takes (a program that can only read the file, another "
                                     "account's perhaps); nothing written: end that program, then try again"});
}

// ---- The edit and the steps ---------------------------------------------------------------

// An edit that gives other bytes on its second pass (a change of several blocks reads
// and edits each block again for its writes) is caught there: rolled back, nothing of
// it left.
TEST_F(RecordStoreTest, AnEditThatGivesOtherBytesTheSecondTimeIsRolledBack) {
  RecordStore store;
  ASSERT_EQ(OpenTriviaFileFor(store, RecordAccess::kReadWrite, TriviaUser::kImport), 0);
  int calls = 0;
  TriviaChangeReport report;
  const int err = ChangeTriviaRecords(
      store, AllRecords(kRecords),
      [&](std::int64_t n, TriviaRecord& r) {
        return ApplyEdit(r, (++calls > kRecords + 1500 ? "Other " : "Changed ") + std::to_string(n), "");
      },
      kImport, report);
  EXPECT_EQ(err, EIO);
  EXPECT_TRUE(report.edit_differed);
  EXPECT_EQ(report.failed, ChangeStep::kRead);
  EXPECT_EQ(report.undone.outcome, PutBack::Outcome::kRestored);
  EXPECT_EQ(report.undone.records, 1024) << "the first block, written, put back";
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
  EXPECT_FALSE(FilePresent("trivia.und"));
}

// A change of a few records far apart (blocks of their own) keeps their new bytes
// between its passes: made whole, or, a write failing after the first (a file-size
// limit between them), rolled back whole.
TEST_F(RecordStoreTest, AChangeOfRecordsFarApartIsMadeOrRolledBackWhole) {
  const std::int64_t far_apart[] = {0, 1500, 2999};
  const auto change = [&] {
    RecordStore store;
    if (OpenTriviaFileFor(store, RecordAccess::kReadWrite, TriviaUser::kImport) != 0) return 1;
    TriviaChangeReport report;
    const int err = ChangeTriviaRecords(
        store, far_apart,
        [](std::int64_t n, TriviaRecord& r) { return ApplyEdit(r, "Changed " + std::to_string(n), ""); }, kImport,
        report);
    if (err == EFBIG && report.failed_record == 1500 && report.undone.outcome == PutBack::Outcome::kRestored &&
        report.undone.records == 1)
      return 3;
    return err;
  };
  EXPECT_EQ(RunInChild({.file_size_limit = 1000 * 615}, change), 3) << "record 1500's write fails, record 0 put back";
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
  EXPECT_FALSE(FilePresent("trivia.und"));
  EXPECT_EQ(change(), 0);
  std::string expected = original;
  for (const std::int64_t n : far_apart)
    expected = WithChangedFields(expected, static_cast<int>(n), static_cast<int>(n));
  EXPECT_TRUE(ReadFileBytes("trivia.dat") == expected);
}

// A change in the failed state takes no step but its rollback: not a write, not the
// journal's removal (which would commit it half made), not another try of a step.
TEST_F(RecordStoreTest, AFailedChangeTakesNoStepButItsRollback) {
  const std::string old_bytes = original.substr(0, 2 * kRecordBytes);
  const std::string new_bytes = WithChangedFields(original, 0, 1).substr(0, 2 * kRecordBytes);
  std::int64_t written = 0;
  const struct {
    const char* name;
    std::function<int(ChangeJournal&)> step;
  } steps[] = {
      {"saving old bytes", [&](ChangeJournal& j) { return SaveRun(j, 0, 2, old_bytes.data(), new_bytes.data()); }},
      {"sealing", [](ChangeJournal& j) { return SealJournal(j); }},
      {"the folder's fsync", [](ChangeJournal& j) { return SyncJournalFolder(j); }},
      {"writing records", [&](ChangeJournal& j) { return WriteRun(j, 0, 2, new_bytes.data(), written); }},
      {"the records' fsync", [](ChangeJournal& j) { return SyncRecords(j); }},
      {"removing the journal", [](ChangeJournal& j) { return RemoveJournal(j); }},
  };
  for (const auto& forbidden : steps) {
    SCOPED_TRACE(forbidden.name);
    WriteFileBytes("trivia.dat", original);
    RecordStore store;
    ASSERT_EQ(OpenTriviaFileFor(store, RecordAccess::kReadWrite, TriviaUser::kImport), 0);
    ChangeJournal j;
    ASSERT_EQ(TakeChangeLock(j, store.file(), TriviaUndoNames(), kImport), 0);
    ASSERT_EQ(SaveRun(j, 0, 2, old_bytes.data(), new_bytes.data()), 0);
    ASSERT_EQ(SealJournal(j), 0);
    ASSERT_EQ(SyncJournalFolder(j), 0);
    ASSERT_EQ(WriteRun(j, 0, 1, new_bytes.data(), written), 0);  // record 0 written
    EXPECT_EQ(SealJournal(j), EINVAL) << "a step out of its order";
    ASSERT_EQ(j.state, JournalState::kFailed);
    EXPECT_EQ(forbidden.step(j), EINVAL);
    EXPECT_EQ(j.state, JournalState::kFailed);
    EXPECT_TRUE(FilePresent("trivia.und")) << "the journal stays for the rollback";
    const PutBack undone = Rollback(j);
    EXPECT_EQ(undone.outcome, PutBack::Outcome::kRestored);
    EXPECT_EQ(j.state, JournalState::kIdle);
    EXPECT_TRUE(ReadFileBytes("trivia.dat") == original);
    EXPECT_FALSE(FilePresent("trivia.und"));
  }
}

}  // namespace
