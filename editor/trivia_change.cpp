// Changes of trivia.dat's records as one change: each block of records read, edited,
// its old bytes and new checksums saved; the undo file sealed; each block written.

#include "editor/trivia_change.h"

#include <time.h>

#include <cerrno>
#include <vector>

#include "console/console_services.h"
#include "editor/record_source.h"
#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "editor/trivia_waits.h"

namespace {

// The records of one block as the disk holds them (while their old bytes are saved),
// as the edit leaves them, and the numbers of those it changed.
struct ChangeBlock {
  std::int64_t first = 0;
  std::vector<TriviaRecord> old_records, new_records;
  std::vector<std::int64_t> changed;
};

// The records of `numbers` (all within one block) read into `new_records` and edited
// there; with `keep_old`, as read into `old_records` too.
int EditBlock(RecordFile& file, std::span<const std::int64_t> numbers, const TriviaRecordEdit& edit, bool keep_old,
              ChangeBlock& block, TriviaChangeReport& report) {
  block.first = numbers.front();
  const std::int64_t count = numbers.back() - block.first + 1;
  block.new_records.resize(static_cast<size_t>(count));
  std::int64_t got = 0;
  if (int err = ReadTriviaRecordsAt(file, block.first, block.new_records.data(), count, got)) return err;
  if (got < count) {
    report.record_gone = true;
    return ENXIO;
  }
  if (keep_old) block.old_records = block.new_records;
  block.changed.clear();
  for (std::int64_t n : numbers)
    if (edit(n, block.new_records[static_cast<size_t>(n - block.first)])) block.changed.push_back(n);
  return 0;
}

// Runs of consecutive numbers among the block's changed ones, each handed to `act`
// with its first record's place in the block and its count.
int ForEachRun(const ChangeBlock& block,
               const std::function<int(std::int64_t first, size_t at, std::int64_t count)>& act) {
  const std::vector<std::int64_t>& changed = block.changed;
  for (size_t i = 0; i < changed.size();) {
    size_t end = i + 1;
    while (end < changed.size() && changed[end] == changed[end - 1] + 1) ++end;
    if (int err = act(changed[i], static_cast<size_t>(changed[i] - block.first), static_cast<std::int64_t>(end - i)))
      return err;
    i = end;
  }
  return 0;
}

// The blocks of `numbers`: where each begins and ends.
std::vector<std::pair<size_t, size_t>> BlocksOf(std::span<const std::int64_t> numbers) {
  std::vector<std::pair<size_t, size_t>> blocks;
  for (size_t at = 0; at < numbers.size();) {
    const size_t end = BlockOfNumbersEnd(numbers, at);
    blocks.emplace_back(at, end);
    at = end;
  }
  return blocks;
}

// The old bytes of the block's changed records, and the checksums of their new ones,
// into the undo file.
int SaveBlock(RecordChange& change, const ChangeBlock& block) {
  return ForEachRun(block, [&](std::int64_t first, size_t at, std::int64_t count) {
    return SaveOldRecords(change, first, count, &block.old_records[at], &block.new_records[at]);
  });
}

int WriteBlock(RecordChange& change, const ChangeBlock& block, TriviaChangeReport& report) {
  return ForEachRun(block, [&](std::int64_t first, size_t at, std::int64_t count) {
    std::int64_t written = 0;
    const int err = WriteChangedRecords(change, first, count, &block.new_records[at], written);
    report.changed += written;
    if (err) report.failed_record = first + written;
    return err;
  });
}

// The steps after the change has begun; the step that failed is in the report. A
// change of one block keeps it between its two passes; a larger one reads each block
// again for its writes and edits it again, which gives what its undo file holds: the
// change lock keeps every other change out meanwhile.
int MakeChange(RecordChange& change, RecordFile& file, std::span<const std::int64_t> numbers,
               const TriviaRecordEdit& edit, TriviaChangeReport& report) {
  const std::vector<std::pair<size_t, size_t>> blocks = BlocksOf(numbers);
  ChangeBlock block;
  bool saved = false;
  for (const auto& [at, end] : blocks) {
    if (int err = EditBlock(file, numbers.subspan(at, end - at), edit, true, block, report)) {
      report.failed = ChangeStep::kRead;
      return err;
    }
    saved = saved || !block.changed.empty();
    if (int err = SaveBlock(change, block)) {
      report.failed = ChangeStep::kSave;
      return err;
    }
  }
  if (saved) {
    if (int err = SealUndoFile(change)) {
      report.failed = ChangeStep::kSave;
      return err;
    }
  }
  for (size_t i = 0; i < blocks.size() && saved; ++i) {
    const auto& [at, end] = blocks[i];
    if (blocks.size() > 1) {
      if (int err = EditBlock(file, numbers.subspan(at, end - at), edit, false, block, report)) {
        report.failed = ChangeStep::kRead;
        return err;
      }
    }
    if (int err = WriteBlock(change, block, report)) {
      report.failed = ChangeStep::kWrite;
      return err;
    }
  }
  if (int err = FinishRecordChange(change)) {
    report.failed = ChangeStep::kFinish;
    return err;
  }
  return 0;
}

}  // namespace

int ChangeTriviaRecords(RecordFile& file, std::span<const std::int64_t> numbers, const TriviaRecordEdit& edit,
                        const ChangeDescription& what, TriviaChangeReport& report, const std::function<int()>& check) {
  report = TriviaChangeReport{};
  RecordChange change;
  int err = WaitWhileHeld([&] { return BeginRecordChange(change, file, TriviaUndoNames(), what, report.leftover); },
                          TriviaWait::kChange);
  if (err) {
    report.failed = ChangeStep::kBegin;
    return err;
  }
  if (!TriviaFileStillNamed(file)) {
    report.replaced = true;
    err = ESTALE;
  } else if (check) {
    err = check();
  }
  if (err) {
    report.failed = ChangeStep::kCheck;
    (void)UndoRecordChange(change);  // nothing is written yet
    return err;
  }
  err = MakeChange(change, file, numbers, edit, report);
  if (err) report.undone = UndoRecordChange(change);
  return err;
}

TriviaRecord EditTriviaRecord(RecordFile& file, std::int64_t n, const std::string& question, const std::string& answer,
                              const Here& where) {
  RequireOpen(file.fd, where);
  TriviaRecord stored{};
  TriviaChangeReport report;
  const std::int64_t numbers[] = {n};
  const ChangeDescription what{ChangeKind::kEdit, n, static_cast<std::int64_t>(::time(nullptr))};
  const int err = ChangeTriviaRecords(
      file, numbers,
      [&](std::int64_t, TriviaRecord& record) {
        const bool changed = ApplyEdit(record, question, answer);
        stored = record;
        return changed;
      },
      what, report);
  SayAfterTheEnd(PutBackNote(report.leftover));
  if (report.undone.outcome == PutBack::Outcome::kFailed || report.undone.outcome == PutBack::Outcome::kRestoredKept)
    SayAfterTheEnd(PutBackNote(report.undone));
  // An undo file that keeps changes out keeps this one out, as a file no one may write does.
  if (err == EEXIST && KeepsChangesOut(report.leftover)) RunTimeError(kErrorAccessDenied, where);
  if (report.replaced) {
    SayAfterTheEnd("wdkedit: " + TriviaFileName() + " was replaced by another file while the editor showed it; " +
                   "the edit of record " + std::to_string(n) + " was not written: start the editor again");
    RunTimeError(kErrorInvalidHandle, where);
  }
  if (report.record_gone) RunTimeError(kErrorShortRead, where);
  if (err) RunTimeError(ErrorNumberFromErrno(err), where);  // a disk that is full gives 101
  return stored;
}
