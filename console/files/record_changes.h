// Changes of records in place, all or nothing across a crash, through an undo file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/files/held_signals.h"
#include "console/files/record_files.h"
#include "console/text.h"

// The checksum an undo file is kept with, of any bytes taken in part after part: a
// change of them changes its value, all but certainly (a torn or cut-short file,
// records changed since they were read).
struct StreamChecksum {
  std::uint64_t lanes[8] = {};
  unsigned char pending[64] = {};  // bytes not yet taken in
  size_t pending_size = 0;
  std::uint64_t total = 0;
};
void ChecksumAdd(StreamChecksum& c, const void* data, size_t size);
std::uint64_t ChecksumValue(const StreamChecksum& c);

// A change of records that keeps the file (its inode: a program that holds it open
// keeps it) and is all or nothing across a crash: the old bytes of the records about
// to change go to an undo file (a header, the records, a checksum), which is forced to
// the disk with its directory; then the records are written in place and forced to
// the disk; then the undo file goes. An undo file found later is a change cut short:
// its records are put back. All the way the signals are held and the change lock taken.
struct RecordChange {
  RecordFile* file = nullptr;
  Text undo_path;
  int undo_fd = -1;
  std::uint64_t runs = 0;        // runs of old records saved
  std::uint64_t body_bytes = 0;  // after the header
  StreamChecksum checksum;       // of the body so far
  bool sealed = false;
  bool begun = false;
  HeldSignals held;
};

// What became of an undo file that a change left behind, or of a change undone.
struct PutBack {
  enum class Outcome {
    kNothing,   // no undo file
    kPutBack,   // its records were put back, forced to the disk, and it is removed
    kCutShort,  // cut short while it was written (the file was not touched yet): removed
    kNotOurs,   // an entry of that name that is no undo file (a file, a directory, a link): left as it is
    kFailed,    // the put-back failed: the undo file stays for the next start
  };
  Outcome outcome = Outcome::kNothing;
  std::int64_t records = 0;  // records put back
  int err = 0;               // kFailed, kNotOurs: the errno of what failed
};

// Begins a change of `file` (open for writing, record size at most 64 KiB): holds the
// signals, takes the change lock, waiting the moment another change takes, and puts
// back what an earlier change left in `undo_path` (`leftover` tells). 0 or the errno;
// a failure ends the change.
int BeginRecordChange(RecordChange& change, RecordFile& file, const Text& undo_path, PutBack& leftover);
// Saves the old bytes of records first..first+count-1, as the file holds them now, in
// the undo file (made by the first call, never over an existing file).
int SaveOldRecords(RecordChange& change, std::int64_t first, std::int64_t count, const void* old_records);
// Completes the undo file and forces it to the disk with its directory. After it, and
// only after it, the records may be written in place (WriteRecordRun).
int SealUndoFile(RecordChange& change);
// Forces the records to the disk and removes the undo file: the change is made, and
// ended (the lock released, the signals let in). On a failure the change is still
// open, to be undone.
int FinishRecordChange(RecordChange& change);
// The saved records put back, forced to the disk, the undo file removed: the file is
// as it was. Ends the change.
PutBack UndoRecordChange(RecordChange& change);
// The put-back of what a change cut short left in `undo_path`, at a start: `path` is
// opened for writing only when there is such a file, and it is put back under the
// change lock, so a change still running is waited for, never undone.
PutBack PutBackLeftover(const Text& path, int record_size, const Text& undo_path);
