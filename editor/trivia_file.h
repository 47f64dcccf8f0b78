// "trivia.dat": its name, its record size, and every way the editor reads and
// writes it (open for a pass, count, read and write record n, the empty-slot search).
#pragma once

#include <cstdint>
#include <span>

#include "console/file_services.h"
#include "editor/trivia_record.h"

// The name the file has unless the program is told another one at start, and its
// record size.
inline const Text kTriviaFileName = "trivia.dat";
constexpr int kTriviaRecordSize = 615;

// Record numbers are signed 16-bit: a longer file is worked on over its first 32768
// records, and no record number ever wraps negative.
constexpr std::int64_t kBrowsableRecords = 32768;
// The empty-slot search reads the file in sequential blocks of this many records.
constexpr int kSearchBlockRecords = 64;

// ---- The name ---------------------------------------------------------------------

// The one name every opening of the data file uses: "trivia.dat" until the program
// hands over the name it found (another case of it, say) at start.
const Text& TriviaFileName();
void UseTriviaFileName(const Text& name);

// Finds "trivia.dat" in the current directory whatever its case, as on DOS: the
// exact name first, else its one case variant, and uses the name found. When there
// are several case variants and none is exact, it names them on standard error and
// ends the program with status 1 before anything is shown or written.
void FindTriviaFile();

// ---- Records ----------------------------------------------------------------------

// The last record number for a file of `count` whole records: -1 when empty, at most 32767.
std::int16_t LastRecordNumber(std::int64_t count);

// Guarded openings for reading and writing; the unguarded one gives 0 or the error number.
void OpenTriviaFile(RecordFile& file, const Here& where = Here::current());
int TryOpenTriviaFile(RecordFile& file);

// The last record number of the open file, counted now.
std::int16_t LastTriviaRecord(RecordFile& file, const Here& where = Here::current());

// Record n, read whole (a file that no longer holds it fails with error 100).
void ReadTriviaRecord(RecordFile& file, std::int64_t n, TriviaRecord& record, const Here& where = Here::current());

// Record n, written whole in place and on the disk before this returns. A record
// that is no longer in the file (another program cut it) is never written past the
// end: that fails with error 100, as a read of it would, and the file stays as it is.
void WriteTriviaRecord(RecordFile& file, std::int64_t n, const TriviaRecord& record,
                       const Here& where = Here::current());

// The first record from 0 to `last` whose question is exactly "Nada"; false when none.
bool FindEmptySlot(RecordFile& file, std::int16_t last, std::int16_t& found, const Here& where = Here::current());

// ---- The whole file, for export and import --------------------------------------------

// These give 0 or the errno of what failed, for the caller to put into words: the
// bulk modes end with a message of their own, not the run-time error report.

// Opens the file read-only, or for reading and writing.
int OpenTriviaFileWhole(RecordFile& file, bool for_writing);
// The file's first 32768 whole records (all the editor works on), and how many whole
// records and bytes beyond them the file holds in all.
struct TriviaFileSize {
  std::int64_t records = 0;
  std::int64_t extra_bytes = 0;  // after the last whole record
};
int SizeOfTriviaFile(RecordFile& file, TriviaFileSize& size);

// Records read in one go, for an import: up to 20 MB, in memory not cleared first.
struct TriviaRecords {
  TriviaRecords() = default;
  TriviaRecords(const TriviaRecords&) = delete;
  TriviaRecords& operator=(const TriviaRecords&) = delete;
  ~TriviaRecords();
  TriviaRecord* data = nullptr;
  size_t count = 0;
  std::span<const TriviaRecord> View() const { return {data, count}; }
};
int ReadTriviaRecords(RecordFile& file, TriviaRecords& records);
// Up to `count` records from record `first` on into `into`; `got` tells how many whole
// records came.
int ReadTriviaRecordsAt(RecordFile& file, std::int64_t first, TriviaRecord* into, std::int64_t count, std::int64_t& got);
// `count` records from record `first` on, with one positioned write; not yet forced
// to the disk.
int WriteTriviaRecords(RecordFile& file, std::int64_t first, const TriviaRecord* records, std::int64_t count);
int SyncTriviaFile(RecordFile& file);
