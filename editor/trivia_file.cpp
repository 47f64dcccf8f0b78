// "trivia.dat" over the record-file services: the name in use, the count, records
// read and written by number, and the empty-slot search.

#include "editor/trivia_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "console/file_names.h"

namespace {

Text& NameInUse() {
  static Text name = kTriviaFileName;
  return name;
}

}  // namespace

// ---- The name ---------------------------------------------------------------------

const Text& TriviaFileName() { return NameInUse(); }

void UseTriviaFileName(const Text& name) { NameInUse() = name; }

void FindTriviaFile() {
  const NameLookup lookup = FindName("", kTriviaFileName);
  if (lookup.found == NameLookup::Found::kSeveral) {
    Text names;
    for (const Text& name : lookup.variants) names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr,
                 "wdkedit: found several names for %s in this directory, differing only in case: %s\n"
                 "wdkedit: it cannot tell which one is meant, so it used none and wrote nothing; keep one of them\n",
                 kTriviaFileName.c_str(), names.c_str());
    std::exit(1);
  }
  // A name that is missing stays as asked: the start-up check and the modes say so.
  UseTriviaFileName(lookup.path);
}

// ---- Records ----------------------------------------------------------------------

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

int OpenTriviaFileWhole(RecordFile& file, bool for_writing) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = ::open(TriviaFileName().c_str(), (for_writing ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (file.fd < 0) return errno;
  struct stat st;
  const int err = ::fstat(file.fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err) {
    ::close(file.fd);
    file.fd = -1;
    return err;
  }
  file.record_size = kTriviaRecordSize;
  file.position = 0;
  return 0;
}

int SizeOfTriviaFile(RecordFile& file, TriviaFileSize& size) {
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return errno;
  size.records = st.st_size / kTriviaRecordSize;
  size.extra_bytes = st.st_size % kTriviaRecordSize;
  return 0;
}

int ReadTriviaRecordsAt(RecordFile& file, std::int64_t first, TriviaRecord* into, std::int64_t count, std::int64_t& got) {
  char* bytes = reinterpret_cast<char*>(into);
  const size_t wanted = static_cast<size_t>(count) * sizeof(TriviaRecord);
  const off_t offset = static_cast<off_t>(first) * kTriviaRecordSize;
  size_t done = 0;
  while (done < wanted) {
    ssize_t n = ::pread(file.fd, bytes + done, wanted - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;  // cut by another program meanwhile: the records still there
    done += static_cast<size_t>(n);
  }
  got = static_cast<std::int64_t>(done / sizeof(TriviaRecord));
  return 0;
}

TriviaRecords::~TriviaRecords() { delete[] data; }

int ReadTriviaRecords(RecordFile& file, TriviaRecords& records) {
  TriviaFileSize size;
  if (int err = SizeOfTriviaFile(file, size)) return err;
  const std::int64_t count = std::min(size.records, kBrowsableRecords);
  records.data = new TriviaRecord[static_cast<size_t>(count)];  // not cleared: the read fills it
  std::int64_t got = 0;
  if (int err = ReadTriviaRecordsAt(file, 0, records.data, count, got)) return err;
  records.count = static_cast<size_t>(got);
  return 0;
}

int WriteTriviaRecords(RecordFile& file, std::int64_t first, const TriviaRecord* records, std::int64_t count) {
  const char* bytes = reinterpret_cast<const char*>(records);
  const size_t size = static_cast<size_t>(count) * sizeof(TriviaRecord);
  const off_t offset = static_cast<off_t>(first) * kTriviaRecordSize;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(file.fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;  // a write that takes nothing: the medium is full
    done += static_cast<size_t>(n);
  }
  return 0;
}

int SyncTriviaFile(RecordFile& file) {
  return ::fsync(file.fd) == 0 || errno == EINVAL ? 0 : errno;
}
