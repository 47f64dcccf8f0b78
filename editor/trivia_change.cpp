// Changes of trivia.dat's records through the record store: the wait for another
// change, the check that the name still stands for the file, and what E says.

#include "editor/trivia_change.h"

#include <time.h>

#include <cerrno>
#include <cstring>

#include "console/console_services.h"
#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "editor/trivia_waits.h"

int ChangeTriviaRecords(RecordStore& store, std::span<const std::int64_t> numbers, const TriviaRecordEdit& edit,
                        const ChangeDescription& what, TriviaChangeReport& report, const std::function<int()>& check) {
  report = TriviaChangeReport{};
  bool replaced = false;
  const auto checks = [&] {
    replaced = !TriviaFileStillNamed(store.file());
    if (replaced) return ESTALE;
    return check ? check() : 0;
  };
  // The record is handed to the edit as the editor's record, a copy of the store's bytes.
  const RecordEdit record_edit = [&](std::int64_t n, unsigned char* bytes) {
    TriviaRecord record;
    std::memcpy(&record, bytes, sizeof record);
    if (!edit(n, record)) return false;
    std::memcpy(bytes, &record, sizeof record);
    return true;
  };
  const int err = WaitWhileHeld(
      [&] { return store.Change(TriviaUndoNames(), numbers, record_edit, what, checks, report); }, TriviaWait::kChange);
  if (err == ECANCELED && report.failed == ChangeStep::kNone) report.failed = ChangeStep::kBegin;
  report.replaced = replaced && report.failed == ChangeStep::kCheck;
  return err;
}

std::string RemovalNote(const ChangeResult& result) {
  if (!result.removal_err) return "";
  const std::string undo = TriviaUndoFileName();
  return "wdkedit: " + TriviaFileName() + ": the change is made, but " + undo +
         " could not be removed: " + FaultWords(result.removal_err) +
         (result.removal_marked ? "; it is marked done, and the next start of wdkedit removes it"
                                : "; remove it before wdkedit starts again, or that start undoes the change");
}

TriviaRecord EditTriviaRecord(RecordStore& store, std::int64_t n, const std::string& question,
                              const std::string& answer, const Here& where) {
  RequireOpenRecords(store.file(), where);
  TriviaRecord stored{};
  TriviaChangeReport report;
  const std::int64_t numbers[] = {n};
  const ChangeDescription what{ChangeKind::kEdit, n, static_cast<std::int64_t>(::time(nullptr))};
  const int err = ChangeTriviaRecords(
      store, numbers,
      [&](std::int64_t, TriviaRecord& record) {
        const bool changed = ApplyEdit(record, question, answer);
        stored = record;
        return changed;
      },
      what, report);
  TellPutBack(report.leftover, true);
  if (report.undone.outcome == PutBack::Outcome::kFailed || report.undone.outcome == PutBack::Outcome::kRestoredKept)
    TellPutBack(report.undone, true);
  SayAfterTheEnd(RemovalNote(report));
  // An undo file that keeps changes out keeps this one out, as a file no one may write does.
  if (err == EEXIST && KeepsChangesOut(report.leftover)) RunTimeError(kErrorAccessDenied, where);
  if (report.replaced) {
    SayAfterTheEnd("wdkedit: " + TriviaFileName() + " was replaced by another file while the editor showed it; " +
                   "the edit of record " + std::to_string(n) + " was not written: start the editor again");
    RunTimeError(kErrorInvalidHandle, where);
  }
  if (report.record_gone) RunTimeError(kErrorShortRead, where);
  if (err == kForeignLock) {
    SayAfterTheEnd("wdkedit: " + ForeignLockWords());
    RunTimeError(kErrorAccessDenied, where);
  }
  if (err) RunTimeError(ErrorNumberFromErrno(err), where);  // a disk that is full gives 101
  return stored;
}
