// Record files: fixed-size records read by number, guarded or returning the error, and
// written in runs (by the change steps only: change_steps.h), and the locks between
// the programs that share such a file.
#pragma once

#include <cerrno>
#include <cstdint>

#include "console/run_time_error.h"
#include "console/text.h"

// ---- Record files -------------------------------------------------------------------

// A file of fixed-size records, numbered from 0.
struct RecordFile {
  int fd = -1;
  int record_size = 0;
  std::int64_t position = 0;  // the record the next read or write takes
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();
};

enum class RecordAccess { kRead, kReadWrite };

// The size of a record file: its whole records and the bytes after the last of them.
struct RecordFileSize {
  std::int64_t records = 0;
  std::int64_t extra_bytes = 0;
};

// Each operation comes in two forms. The guarded form ends the program with the
// run-time error report at the caller's place. The unguarded form gives 0 or the
// errno of what failed, for a caller that puts the failure into words itself.
// Opening a file for writing refuses one that no one may write (root too), and what is
// no regular file (a directory, a FIFO, a device) is refused either way, with EACCES,
// at once (file_opening.h).

// ---- Unguarded: 0 or the errno --------------------------------------------------------

int OpenRecordFileFor(RecordFile& f, const std::string& path, int record_size, RecordAccess access);
int SizeOfRecordFile(RecordFile& f, RecordFileSize& size);
// Up to `count` records from record `first` on into `records`; `got` tells how many
// whole records came (fewer where the file ends).
int ReadRecordRun(RecordFile& f, std::int64_t first, void* records, std::int64_t count, std::int64_t& got);
// `count` records from record `first` on, in place, not yet forced to the disk;
// `written` tells how many whole records went before a failure (the next one may be
// written in part).
int WriteRecordRun(RecordFile& f, std::int64_t first, const void* records, std::int64_t count, std::int64_t& written);
// fsync: waits until what was written is on the disk.
int ForceRecordFile(RecordFile& f);

// ---- Guarded ------------------------------------------------------------------------

// Opens for reading and writing. The one unguarded form that gives the PC error
// number instead (0 for success), for the trial opening of the editor's start-up check.
void OpenRecordFile(RecordFile& f, const std::string& path, int record_size, const Here& where = Here::current());
int TryOpenRecordFile(RecordFile& f, const std::string& path, int record_size);
std::int64_t RecordCount(RecordFile& f, const Here& where = Here::current());
void SeekRecord(RecordFile& f, std::int64_t n, const Here& where = Here::current());
void ReadRecord(RecordFile& f, void* record, const Here& where = Here::current());
// Reads up to `count` whole records from the position in one go; returns how many it got.
std::int64_t ReadRecordBlock(RecordFile& f, void* records, std::int64_t count, const Here& where = Here::current());
void CloseRecordFile(RecordFile& f, const Here& where = Here::current());
// A guarded operation on a file that is not open fails with error 103: the file
// services' check, for the store's callers too.
void RequireOpenRecords(const RecordFile& f, const Here& where = Here::current());

// ---- Locks between the programs that use a record file ---------------------------------

// Advisory open file description locks: each belongs to one opening of the file and
// ends with its closing (where the system has none, classic POSIX locks on the same
// bytes, under the rule written beside them in record_file.cpp). The DOS programs
// under an emulator take none. The system names no process for such a lock, so the
// in-use lock tells who holds it by where they hold it: each kind of user (numbered by
// the program, 0 to kInUseKinds - 1) in a range of its own. An opening that may write
// the file takes only write locks, which an account that can only read it cannot take:
// a read lock in the way is told apart, never waited on for ever, and never blamed on
// a kind of user.
constexpr int kInUseKinds = 8;

// Who shares the in-use lock besides the caller's opening.
struct InUseHolders {
  unsigned kinds = 0;    // a bit for each kind of user
  bool readers = false;  // a program that holds it for reading only: one of ours that may not
                         // write the file, or any other that can read it (another account's)
};

// What the change lock gives when only a read lock keeps it out: no wdkedit takes one
// there, so no wait would end; the caller refuses at once.
constexpr int kForeignLock = EPERM;

// None of them waits (a wait is the caller's, to be told and ended). Each gives 0;
// EWOULDBLOCK when another opening holds the lock
// (`holders` tells who); or the errno. A file system that keeps no locks (some network
// and shared folders) gives 0, as nobody can be kept out there, and LocksWentUnkept
// tells the program so, for it to say.

// Shares the in-use lock as a user of kind `kind`, for as long as the file is open.
int ShareRecordFile(RecordFile& f, int kind);
// Takes the in-use lock alone, without waiting, for an opening that shares it already
// (so no other opening can hold it alone meanwhile): the share becomes it. Refused,
// the opening keeps its share.
int TakeRecordFileAlone(RecordFile& f, InUseHolders& holders);

// The change lock: taken alone while records are changed in place or an undo file is
// rolled back.
int LockRecordChanges(RecordFile& f);
void UnlockRecordChanges(RecordFile& f);

// True once a lock has been let pass unkept since the program started.
bool LocksWentUnkept();
