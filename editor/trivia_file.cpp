// "trivia.dat" over the record-file services: the name in use, the count, records
// read and written by number, the empty-slot search, and the whole file in runs.

#include "editor/trivia_file.h"

#include <algorithm>

namespace {

Text& NameInUse() {
  static Text name = kTriviaFileName;
  return name;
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

void OpenTriviaFile(RecordFile& file, const Here& where) {
  OpenRecordFile(file, TriviaFileName(), kTriviaRecordSize, where);
}

int TryOpenTriviaFile(RecordFile& file) { return TryOpenRecordFile(file, TriviaFileName(), kTriviaRecordSize); }

std::int16_t LastTriviaRecord(RecordFile& file, const Here& where) {
  return LastRecordNumber(RecordCount(file, where));
}

void ReadTriviaRecord(RecordFile& file, std::int64_t n, TriviaRecord& record, const Here& where) {
  SeekRecord(file, n, where);
  ReadRecord(file, &record, where);
}

void WriteTriviaRecord(RecordFile& file, std::int64_t n, const TriviaRecord& record, const Here& where) {
  // Positioning does not look at the size: a record another program cut off would be
  // written at its old place, and the file would grow with a gap of zero bytes.
  if (n >= RecordCount(file, where)) RunTimeError(kErrorShortRead, where);
  SeekRecord(file, n, where);
  WriteRecord(file, &record, where);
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

int OpenTriviaFileFor(RecordFile& file, RecordAccess access) {
  return OpenRecordFileFor(file, TriviaFileName(), kTriviaRecordSize, access);
}

int SizeOfTriviaFile(RecordFile& file, RecordFileSize& size) { return SizeOfRecordFile(file, size); }

int ReadTriviaRecordsAt(RecordFile& file, std::int64_t first, TriviaRecord* into, std::int64_t count, std::int64_t& got) {
  return ReadRecordRun(file, first, into, count, got);
}

TriviaRecords::~TriviaRecords() { delete[] data; }

int ReadTriviaRecords(RecordFile& file, TriviaRecords& records) {
  RecordFileSize size;
  if (int err = SizeOfTriviaFile(file, size)) return err;
  const std::int64_t count = std::min(size.records, kBrowsableRecords);
  delete[] records.data;
  records.data = new TriviaRecord[static_cast<size_t>(count)];  // not cleared: the read fills it
  records.count = 0;
  std::int64_t got = 0;
  // A file cut by another program meanwhile gives the records still there.
  if (int err = ReadTriviaRecordsAt(file, 0, records.data, count, got)) return err;
  records.count = static_cast<size_t>(got);
  return 0;
}

int WriteTriviaRecords(RecordFile& file, std::int64_t first, const TriviaRecord* records, std::int64_t count,
                       std::int64_t& written) {
  return WriteRecordRun(file, first, records, count, written);
}

int ForceTriviaFile(RecordFile& file) { return ForceRecordFile(file); }
