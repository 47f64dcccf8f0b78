// "trivia.dat" over the record-file services: the name in use, the openings, the
// count, records read by number, the empty-slot search, and the whole file in runs.

#include "editor/trivia_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/console_services.h"
#include "editor/trivia_recovery.h"
#include "editor/trivia_waits.h"

namespace {

std::string& NameInUse() {
  static std::string name = kTriviaFileName;
  return name;
}

}  // namespace

// ---- The name ---------------------------------------------------------------------

const std::string& TriviaFileName() { return NameInUse(); }

void UseTriviaFileName(const std::string& name) { NameInUse() = name; }

NameLookup FindTriviaFile() {
  NameLookup lookup = FindName("", kTriviaFileName);
  // A name that is missing stays as asked: the start-up check and the modes say so.
  if (lookup.found != NameLookup::Found::kSeveral) UseTriviaFileName(lookup.path);
  return lookup;
}

bool TriviaFileStillNamed(const RecordFile& file) {
  const std::string& name = TriviaFileName();
  struct stat named, open;
  if (::fstat(file.fd, &open) != 0) return false;
  // The name found at start, still there: no look at the directory needed.
  if (::stat(name.c_str(), &named) == 0) return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  // Renamed in another case since (under DOS): found as at start, whatever its case.
  const NameLookup lookup = FindNameOfPath(name);
  if (lookup.found == NameLookup::Found::kSeveral || lookup.found == NameLookup::Found::kMissing) return false;
  return ::stat(lookup.path.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// ---- Records, for the screens ---------------------------------------------------------

std::int16_t LastRecordNumber(std::int64_t count) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(count, 0, kBrowsableRecords) - 1);
}

// What a change that was cut short since the program started left (another
// program's import, killed) is put back before a pass shows any record of it.
void OpenTriviaFile(RecordStore& store, const Here& where) {
  RecordFile& file = store.file();
  if (int error = TryOpenTriviaFile(file)) {
    // The report gives only DOS's number; where the name is no file of the user's, a
    // line after the end says why.
    const FileKind kind = KindOfName(TriviaFileName());
    if (kind == FileKind::kForeignLink)
      SayAfterTheEnd("wdkedit: " + TriviaFileName() + ": " + OpeningFaultWords(kErrnoForeignLink, kind));
    else if (kind != FileKind::kFile && kind != FileKind::kNothing)
      SayAfterTheEnd("wdkedit: " + TriviaFileName() + ": " + OpeningFaultWords(EACCES, kind));
    RunTimeError(error, where);
  }
  const int err = WaitWhileHeld([&] { return ShareRecordFile(file, static_cast<int>(TriviaUser::kBrowsingPass)); },
                                TriviaWait::kImportWrites);
  if (err) RunTimeError(ErrorNumberFromErrno(err), where);
  PutBack leftover;
  const int put_back = PutBackTriviaLeftover(store, leftover);
  TellPutBack(leftover, true);
  if (put_back == kForeignLock) SayAfterTheEnd("wdkedit: " + ForeignLockWords());
  if (put_back) RunTimeError(ErrorNumberFromErrno(put_back), where);
  if (leftover.outcome == PutBack::Outcome::kFailed) RunTimeError(ErrorNumberFromErrno(leftover.err), where);
}

int TryOpenTriviaFile(RecordFile& file) { return TryOpenRecordFile(file, TriviaFileName(), kTriviaRecordSize); }

std::int16_t LastTriviaRecord(RecordFile& file, const Here& where) {
  return LastRecordNumber(RecordCount(file, where));
}

void ReadTriviaRecord(RecordFile& file, std::int64_t n, TriviaRecord& record, const Here& where) {
  SeekRecord(file, n, where);
  ReadRecord(file, &record, where);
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

bool HeldBy(const InUseHolders& holders, TriviaUser user) { return (holders.kinds >> static_cast<int>(user)) & 1u; }

int OpenTriviaFileFor(RecordStore& store, RecordAccess access, TriviaUser user) {
  RecordFile& file = store.file();
  int err = OpenRecordFileFor(file, TriviaFileName(), kTriviaRecordSize, RecordAccess::kReadWrite);
  const bool writable = err == 0;
  if (err == EACCES && access == RecordAccess::kRead && KindOfName(TriviaFileName()) == FileKind::kFile)
    err = OpenRecordFileFor(file, TriviaFileName(), kTriviaRecordSize, RecordAccess::kRead);
  if (err) return err;
  err = WaitWhileHeld([&] { return ShareRecordFile(file, static_cast<int>(user)); }, TriviaWait::kImportWrites);
  if (!err) {
    PutBack leftover;
    if (writable) err = PutBackTriviaLeftover(store, leftover);
    else if (LeftoverThere(TriviaUndoNames())) {
      leftover.outcome = PutBack::Outcome::kFailed;  // one that cannot be put back through this opening
      leftover.err = EACCES;
    }
    TellPutBack(leftover, false);
    if (!err && leftover.outcome == PutBack::Outcome::kFailed) err = leftover.err ? leftover.err : EIO;
  }
  if (err) CloseRecordFile(file);
  return err;
}

int TakeTriviaFileAlone(RecordFile& file, InUseHolders& holders) { return TakeRecordFileAlone(file, holders); }

int SizeOfTriviaFile(RecordFile& file, RecordFileSize& size) { return SizeOfRecordFile(file, size); }

int ReadTriviaRecordsAt(RecordFile& file, std::int64_t first, TriviaRecord* into, std::int64_t count,
                        std::int64_t& got) {
  return ReadRecordRun(file, first, into, count, got);
}

RecordSource TriviaRecordsOf(RecordFile& file) {
  return [&file](std::int64_t first, std::int64_t count, TriviaRecord* into, std::int64_t& got) {
    return ReadTriviaRecordsAt(file, first, into, count, got);
  };
}
