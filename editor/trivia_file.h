// "trivia.dat": its name, its record size, and every way the editor opens and reads it
// (open for a pass, count, read record n, the empty-slot search, and the whole file
// for export and import). Nothing else opens it; its changes are trivia_change.h.
#pragma once

#include <cstdint>

#include "console/files/file_names.h"
#include "console/files/file_services.h"
#include "editor/record_source.h"
#include "editor/trivia_record.h"
#include "store/record_store.h"

// The name the file has unless the program is told another one at start, and its
// record size.
inline const std::string kTriviaFileName = "trivia.dat";
constexpr int kTriviaRecordSize = 615;

// Record numbers are signed 16-bit: a longer file is worked on over its first
// kBrowsableRecords records, and no record number ever wraps negative.
constexpr std::int64_t kBrowsableRecords = 32768;
// The empty-slot search reads the file in sequential blocks of this many records.
constexpr int kSearchBlockRecords = 64;

// ---- The name ---------------------------------------------------------------------

// The one name every opening of the data file uses: "trivia.dat" until the program
// hands over the name it found (another case of it, say) at start.
const std::string& TriviaFileName();
void UseTriviaFileName(const std::string& name);

// Finds "trivia.dat" in the current directory whatever its case, as on DOS: the
// exact name first, else its one case variant, and uses the name found (a missing
// one stays as asked). When several names fit and none can be chosen, it uses none
// and gives them back (kSeveral) for the program to say so before it shows or
// writes anything.
NameLookup FindTriviaFile();

// True while the name in use, found in any case, still stands for the file open as
// `file` (not a file moved into its place since, nor gone).
bool TriviaFileStillNamed(const RecordFile& file);

// ---- Records, for the screens (guarded) -----------------------------------------------

// The last record number for a file of `count` whole records: -1 when empty, at most
// kBrowsableRecords - 1.
std::int16_t LastRecordNumber(std::int64_t count);

// The guarded opening for a browsing pass: for reading and writing, sharing the
// in-use lock as a pass (waiting, told, while an import writes), and with what a change
// cut short since the start left put back; the unguarded trial opening gives 0 or the
// error number.
void OpenTriviaFile(RecordStore& store, const Here& where = Here::current());
int TryOpenTriviaFile(RecordFile& file);

// The last record number of the open file, counted now.
std::int16_t LastTriviaRecord(RecordFile& file, const Here& where = Here::current());

// Record n, read whole (a file that no longer holds it fails with error 100).
void ReadTriviaRecord(RecordFile& file, std::int64_t n, TriviaRecord& record, const Here& where = Here::current());

// The first record from 0 to `last` whose question is exactly "Nada"; false when none.
bool FindEmptySlot(RecordFile& file, std::int16_t last, std::int16_t& found, const Here& where = Here::current());

// ---- The whole file, for export and import (unguarded) ---------------------------------

// These give 0 or the errno of what failed, for the caller to put into words: the
// bulk modes end with a message of their own, not the run-time error report.

// The kinds of program that share the file's in-use lock, each on a byte of its own,
// so that an import refused can say who holds the file.
enum class TriviaUser { kBrowsingPass, kExportOrDryRun, kImport };
bool HeldBy(const InUseHolders& holders, TriviaUser user);

// Opens the file for reading only, or for reading and writing, and shares the in-use
// lock as `user` (an export or a dry run; an import while it reads its text and plans),
// waiting, told, while an import writes (ECANCELED: the wait was given up); then puts
// back what a change cut short left meanwhile (an import killed while this waited), so
// that nothing is read of a change half made. A reader is opened for writing too where
// the file may be written, so that it can put back; where it may not, a change cut
// short that it finds gives EACCES.
int OpenTriviaFileFor(RecordStore& store, RecordAccess access, TriviaUser user);
// For an import's writes: the in-use lock taken alone, without waiting. EWOULDBLOCK
// when another program holds the file (`holders` tells who).
int TakeTriviaFileAlone(RecordFile& file, InUseHolders& holders);
// The file's whole records and the bytes after them; the editor works on the first
// kBrowsableRecords of them.
int SizeOfTriviaFile(RecordFile& file, RecordFileSize& size);

// Up to `count` records from record `first` on into `into`; `got` tells how many whole
// records came.
int ReadTriviaRecordsAt(RecordFile& file, std::int64_t first, TriviaRecord* into, std::int64_t count,
                        std::int64_t& got);
// The open file as a source of records, read in blocks by record_source.h.
RecordSource TriviaRecordsOf(RecordFile& file);
