// "trivia.dat" over the record-file services: the name in use, the count, records
// read and written by number, the empty-slot search, and the whole file in runs.

#include "editor/trivia_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

Text& NameInUse() {
  static Text name = kTriviaFileName;
  return name;
}

// Never destroyed: the program's end reads it after the static objects are gone.
std::vector<Text>& NotesForTheEnd() {
  static std::vector<Text>& notes = *new std::vector<Text>;
  return notes;
}

void RequireOpenTriviaFile(RecordFile& file, const Here& where) {
  if (file.fd < 0) RunTimeError(kErrorFileNotOpen, where);
}

}  // namespace

// ---- The name ---------------------------------------------------------------------

const Text& TriviaFileName() { return NameInUse(); }

void UseTriviaFileName(const Text& name) { NameInUse() = name; }

NameLookup FindTriviaFile() {
  NameLookup lookup = FindName("", kTriviaFileName);
  // A name that is missing stays as asked: the start-up check and the modes say so.
  if (lookup.found != NameLookup::Found::kSeveral) UseTriviaFileName(lookup.path);
  return lookup;
}

// ---- Records, for the screens ---------------------------------------------------------

std::int16_t LastRecordNumber(std::int64_t count) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(count, 0, kBrowsableRecords) - 1);
}

// What a change that was cut short since the program started left (another
// program's import, killed) is put back before a pass shows any record of it.
static void PutBackBeforeThePass(RecordFile& file, const Here& where) {
  if (!FilePresent(TriviaUndoFileName())) return;
  RecordChange change;
  PutBack leftover;
  int err = BeginRecordChange(change, file, TriviaUndoFileName(), leftover);
  if (!err) err = FinishRecordChange(change);
  const Text note = PutBackNote(leftover);
  if (!note.empty() && leftover.outcome != PutBack::Outcome::kNotOurs) KeepNoteForTheEnd(note);
  if (err && leftover.outcome != PutBack::Outcome::kNotOurs) RunTimeError(ErrorNumberFromErrno(err), where);
}

void OpenTriviaFile(RecordFile& file, const Here& where) {
  OpenRecordFile(file, TriviaFileName(), kTriviaRecordSize, where);
  if (int err = ShareRecordFile(file, static_cast<int>(TriviaUser::kBrowsingPass), LockWait::kWait))
    RunTimeError(ErrorNumberFromErrno(err), where);
  PutBackBeforeThePass(file, where);
}

int TryOpenTriviaFile(RecordFile& file) { return TryOpenRecordFile(file, TriviaFileName(), kTriviaRecordSize); }

std::int16_t LastTriviaRecord(RecordFile& file, const Here& where) {
  return LastRecordNumber(RecordCount(file, where));
}

void ReadTriviaRecord(RecordFile& file, std::int64_t n, TriviaRecord& record, const Here& where) {
  SeekRecord(file, n, where);
  ReadRecord(file, &record, where);
}

TriviaRecord EditTriviaRecord(RecordFile& file, std::int64_t n, const Text& question, const Text& answer,
                              const Here& where) {
  RequireOpenTriviaFile(file, where);
  TriviaRecord stored{};
  TriviaChangeReport report;
  const std::int64_t numbers[] = {n};
  const int err = ChangeTriviaRecords(file, numbers, [&](std::int64_t, TriviaRecord& record) {
    const bool changed = ApplyEdit(record, question, answer);
    stored = record;
    return changed;
  }, report);
  for (const PutBack* put_back : {&report.leftover, &report.undone}) {
    Text note = PutBackNote(*put_back);
    if (!note.empty() && (put_back == &report.leftover || put_back->outcome == PutBack::Outcome::kFailed))
      KeepNoteForTheEnd(note);
  }
  // An undo file that is not one keeps every change out, as a file no one may write does.
  if (report.leftover.outcome == PutBack::Outcome::kNotOurs) RunTimeError(kErrorAccessDenied, where);
  if (report.record_gone) RunTimeError(kErrorShortRead, where);
  if (err) RunTimeError(ErrorNumberFromErrno(err), where);  // a disk that is full gives 101
  return stored;
}

// The file is read in sequential blocks of a fixed size, with the outcome of
// positioning and reading each record in turn: the records a short block did bring
// are searched first, and the first missing one is the failed read.
bool FindEmptySlot(RecordFile& file, std::int16_t last, std::int16_t& found, const Here& where) {
  TriviaRecord block[kSearchBlockRecords];
  const std::int32_t count = std::int32_t{last} + 1;
  SeekRecord(file, 0, where);
  for (std::int32_t start = 0; start < count; start += kSearchBlockRecords) {
    const std::int64_t wanted = std::min<std::int32_t>(kSearchBlockRecords, count - start);
    const std::int64_t got = ReadRecordBlock(file, block, wanted, where);
    for (std::int64_t i = 0; i < got; ++i) {
      if (IsEmptySlot(block[i])) {
        found = static_cast<std::int16_t>(start + i);
        return true;
      }
    }
    if (got < wanted) RunTimeError(kErrorShortRead, where);
  }
  return false;
}

// ---- The whole file, for export and import --------------------------------------------

bool HeldBy(const InUseHolders& holders, TriviaUser user) {
  return (holders.kinds >> static_cast<int>(user)) & 1u;
}

int OpenTriviaFileFor(RecordFile& file, RecordAccess access, TriviaUser user) {
  if (int err = OpenRecordFileFor(file, TriviaFileName(), kTriviaRecordSize, access)) return err;
  if (int err = ShareRecordFile(file, static_cast<int>(user), LockWait::kWait)) {
    CloseRecordFile(file);
    return err;
  }
  return 0;
}

int TakeTriviaFileAlone(RecordFile& file, InUseHolders& holders) { return TakeRecordFileAlone(file, holders); }

int SizeOfTriviaFile(RecordFile& file, RecordFileSize& size) { return SizeOfRecordFile(file, size); }

int ReadTriviaRecordsAt(RecordFile& file, std::int64_t first, TriviaRecord* into, std::int64_t count, std::int64_t& got) {
  return ReadRecordRun(file, first, into, count, got);
}

RecordSource TriviaRecordsOf(RecordFile& file) {
  return [&file](std::int64_t first, std::int64_t count, TriviaRecord* into, std::int64_t& got) {
    return ReadTriviaRecordsAt(file, first, into, count, got);
  };
}

// ---- Changing records, all or nothing --------------------------------------------------

namespace {

// The records of one block as they stand on the disk (and, after an edit, as it
// leaves them).
struct ChangeBlock {
  std::vector<TriviaRecord> records;
  std::vector<std::int64_t> changed;  // the numbers of the records the edit changed
};

// The records of `numbers` (all within one block) as the disk holds them; with an
// edit, as it leaves them, and the numbers of those it changed (without one, all).
int ReadBlock(RecordFile& file, std::span<const std::int64_t> numbers, const TriviaRecordEdit* edit,
              ChangeBlock& block, TriviaChangeReport& report) {
  const std::int64_t first = numbers.front(), count = numbers.back() - first + 1;
  block.records.resize(static_cast<size_t>(count));
  std::int64_t got = 0;
  if (int err = ReadTriviaRecordsAt(file, first, block.records.data(), count, got)) return err;
  if (got < count) {
    report.record_gone = true;
    return ENXIO;
  }
  block.changed.clear();
  if (!edit) {
    block.changed.assign(numbers.begin(), numbers.end());
    return 0;
  }
  for (std::int64_t n : numbers)
    if ((*edit)(n, block.records[static_cast<size_t>(n - first)])) block.changed.push_back(n);
  return 0;
}

// Runs of consecutive numbers in `changed`, each handed to `act` as first and count.
int ForEachRun(const std::vector<std::int64_t>& changed, const std::function<int(std::int64_t, std::int64_t)>& act) {
  for (size_t i = 0; i < changed.size();) {
    size_t end = i + 1;
    while (end < changed.size() && changed[end] == changed[end - 1] + 1) ++end;
    if (int err = act(changed[i], static_cast<std::int64_t>(end - i))) return err;
    i = end;
  }
  return 0;
}

// Saves the old bytes of the records, as the disk holds them now.
int SaveOldRecordsOf(RecordChange& change, RecordFile& file, std::span<const std::int64_t> numbers,
                     TriviaChangeReport& report) {
  ChangeBlock block;
  for (size_t at = 0; at < numbers.size();) {
    const size_t end = BlockOfNumbersEnd(numbers, at);
    if (int err = ReadBlock(file, numbers.subspan(at, end - at), nullptr, block, report)) {
      report.failed = ChangeStep::kRead;
      return err;
    }
    const std::int64_t first = numbers[at];
    if (int err = ForEachRun(block.changed, [&](std::int64_t run, std::int64_t count) {
          return SaveOldRecords(change, run, count, &block.records[static_cast<size_t>(run - first)]);
        })) {
      report.failed = ChangeStep::kSave;
      return err;
    }
    at = end;
  }
  return 0;
}

// Writes the records in place, as `edit` leaves what the disk holds.
int WriteNewRecordsOf(RecordFile& file, std::span<const std::int64_t> numbers, const TriviaRecordEdit& edit,
                      TriviaChangeReport& report) {
  ChangeBlock block;
  for (size_t at = 0; at < numbers.size();) {
    const size_t end = BlockOfNumbersEnd(numbers, at);
    if (int err = ReadBlock(file, numbers.subspan(at, end - at), &edit, block, report)) {
      report.failed = ChangeStep::kRead;
      return err;
    }
    const std::int64_t first = numbers[at];
    if (int err = ForEachRun(block.changed, [&](std::int64_t run, std::int64_t count) {
          std::int64_t written = 0;
          int e = WriteRecordRun(file, run, &block.records[static_cast<size_t>(run - first)], count, written);
          report.changed += written;
          if (e) report.failed_record = run + written;
          return e;
        })) {
      report.failed = ChangeStep::kWrite;
      return err;
    }
    at = end;
  }
  return 0;
}

}  // namespace

int ChangeTriviaRecords(RecordFile& file, std::span<const std::int64_t> numbers, const TriviaRecordEdit& edit,
                        TriviaChangeReport& report) {
  report = TriviaChangeReport{};
  RecordChange change;
  if (int err = BeginRecordChange(change, file, TriviaUndoFileName(), report.leftover)) {
    report.failed = ChangeStep::kBegin;
    return err;
  }
  int err = numbers.empty() ? 0 : SaveOldRecordsOf(change, file, numbers, report);
  if (!err && !numbers.empty() && (err = SealUndoFile(change))) report.failed = ChangeStep::kSave;
  if (!err && !numbers.empty()) err = WriteNewRecordsOf(file, numbers, edit, report);
  if (!err) {
    if ((err = FinishRecordChange(change)) == 0) return 0;
    report.failed = ChangeStep::kFinish;
  }
  report.undone = UndoRecordChange(change);
  return err;
}

// ---- Changes cut short ------------------------------------------------------------------

Text TriviaUndoFileName() {
  const Text& name = TriviaFileName();
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  const bool has_extension = dot != Text::npos && (slash == Text::npos || dot > slash);
  const Text stem = has_extension ? name.substr(0, dot) : name;
  const Text extension = has_extension ? name.substr(dot + 1) : "";
  const bool capitals = !extension.empty() && std::none_of(extension.begin(), extension.end(), [](char c) {
    return c >= 'a' && c <= 'z';
  });
  return stem + (capitals ? ".UND" : ".und");
}

PutBack RecoverTriviaFile() {
  if (!FilePresent(TriviaFileName())) return PutBack{};
  return PutBackLeftover(TriviaFileName(), kTriviaRecordSize, TriviaUndoFileName());
}

Text PutBackNote(const PutBack& put_back) {
  const Text data = TriviaFileName(), undo = TriviaUndoFileName();
  switch (put_back.outcome) {
    case PutBack::Outcome::kNothing:
      return "";
    case PutBack::Outcome::kPutBack:
      return "wdkedit: " + data + ": a change was cut short; " + undo + " put " + Count(put_back.records, "record", "records") + " back";
    case PutBack::Outcome::kCutShort:
      return "wdkedit: " + undo + ": an undo file cut short while it was written, removed; " + data +
             " had not been touched";
    case PutBack::Outcome::kNotOurs:
      return "wdkedit: " + undo + " is not an undo file of wdkedit; no change of " + data +
             " can be made until it is renamed or removed";
    case PutBack::Outcome::kFailed:
      return "wdkedit: " + data + ": a change was cut short, and putting its records back failed: " +
             std::strerror(put_back.err) + "; " + undo + " stays for the next start";
  }
  return "";
}

void KeepNoteForTheEnd(const Text& note) {
  std::vector<Text>& notes = NotesForTheEnd();
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

std::vector<Text> TakeTriviaFileNotes() {
  std::vector<Text> notes;
  notes.swap(NotesForTheEnd());
  return notes;
}
