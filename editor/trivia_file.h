// "trivia.dat": its name, its record size, and every way the editor reads and
// writes it (open for a pass, count, read and write record n, the empty-slot search,
// and the whole file for export and import). Nothing else opens it.
#pragma once

#include <cstdint>
#include <span>

#include "console/file_names.h"
#include "console/file_services.h"
#include "editor/trivia_record.h"

// The name the file has unless the program is told another one at start, and its
// record size.
inline const Text kTriviaFileName = "trivia.dat";
constexpr int kTriviaRecordSize = 615;

// Record numbers are signed 16-bit: a longer file is worked on over its first
// kBrowsableRecords records, and no record number ever wraps negative.
constexpr std::int64_t kBrowsableRecords = 32768;
// The empty-slot search reads the file in sequential blocks of this many records.
constexpr int kSearchBlockRecords = 64;

// ---- The name ---------------------------------------------------------------------

// The one name every opening of the data file uses: "trivia.dat" until the program
// hands over the name it found (another case of it, say) at start.
const Text& TriviaFileName();
void UseTriviaFileName(const Text& name);

// Finds "trivia.dat" in the current directory whatever its case, as on DOS: the
// exact name first, else its one case variant, and uses the name found (a missing
// one stays as asked). When several names fit and none can be chosen, it uses none
// and gives them back (kSeveral) for the program to say so before it shows or
// writes anything.
NameLookup FindTriviaFile();

// ---- Records, for the screens (guarded) -----------------------------------------------

// The last record number for a file of `count` whole records: -1 when empty, at most
// kBrowsableRecords - 1.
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

// ---- The whole file, for export and import (unguarded) ---------------------------------

// These give 0 or the errno of what failed, for the caller to put into words: the
// bulk modes end with a message of their own, not the run-time error report.

// Opens the file for reading only, or for reading and writing.
int OpenTriviaFileFor(RecordFile& file, RecordAccess access);
// The file's whole records and the bytes after them; the editor works on the first
// kBrowsableRecords of them.
int SizeOfTriviaFile(RecordFile& file, RecordFileSize& size);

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
// The records the editor works on, as far as the file holds them.
int ReadTriviaRecords(RecordFile& file, TriviaRecords& records);
// Up to `count` records from record `first` on into `into`; `got` tells how many whole
// records came.
int ReadTriviaRecordsAt(RecordFile& file, std::int64_t first, TriviaRecord* into, std::int64_t count, std::int64_t& got);
// `count` records from record `first` on, with one positioned write, not yet forced
// to the disk; `written` tells how many whole records went before a failure.
int WriteTriviaRecords(RecordFile& file, std::int64_t first, const TriviaRecord* records, std::int64_t count,
                       std::int64_t& written);
int ForceTriviaFile(RecordFile& file);
