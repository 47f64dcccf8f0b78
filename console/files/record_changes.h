// Changes of records in place, all or nothing across a kill or a power cut, through an
// undo file (its layout: undo_file.h).
//
// The invariants of a change:
//  1. One change of a file at a time: a change holds the file's change lock from its
//     beginning to its end, and so does the put-back of an undo file left behind.
//  2. No record is written in place before the undo file holds the old bytes of every
//     record the change writes and the checksums of their new bytes, and is on the disk
//     under its name: written under a temporary name, forced, renamed into place, and
//     the directory forced. So the undo file appears under its name only whole.
//  3. The undo file goes only once every record written is on the disk (the file
//     forced), and the change is made only once its going is on the disk (the directory
//     forced). Nothing may say the change is made before that.
//  4. An undo file found later is a change cut short. Its old bytes go back only into a
//     file each of whose records it names holds, sector by sector, the old bytes or this
//     change's new ones; the file is forced before the undo file goes. Any other record
//     tells of another file (a backup put back, a copy): nothing is put back, and the
//     undo file is kept aside under a name of its own.
//  5. An undo file that cannot be read whole is never removed: it is kept aside, and
//     no change is made while it waits for the user to choose.
//  6. Signals are held from the taking of the change lock to the change's end, so that
//     none leaves a change half made; a wait for the lock lets them in.
//  7. A temporary undo file that a kill left is removed by the next change.
//
// The states of a change, and the function that takes it to each:
//   kNone -> kReady                  BeginRecordChange: the lock, the signals, a leftover put back
//   kReady -> kUndoBeingWritten      SaveOldRecords, its first call
//   kUndoBeingWritten -> kUndoSealed SealUndoFile
//   kUndoSealed -> kRecordsBeingWritten  WriteChangedRecords
//   kReady, kRecordsBeingWritten -> kFinished  FinishRecordChange
//   any state from kReady on -> kPutBack      UndoRecordChange
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/files/held_signals.h"
#include "console/files/record_files.h"
#include "console/files/undo_file.h"
#include "console/text.h"

// The names a change works with, found beside the file by its caller.
struct UndoNames {
  std::string undo;         // the undo file: the one there, in whatever case, or the one to make
  std::string damaged;      // where an undo file that cannot be read whole is kept
  std::string foreign;      // where one made for another file is kept: a name not taken
  bool several = false;     // names of the undo file (or of the damaged one) that differ only in case
  bool temporaries = true;  // a temporary of the undo file's, left by a kill, may lie beside it
};

// What became of an undo file that a change left behind, or of a change undone.
struct PutBack {
  enum class Outcome {
    kNothing,       // no undo file
    kRestored,      // its old bytes are back where the change had reached, forced; the undo file removed
    kRestoredKept,  // put back, but the undo file could not be removed (`err`): it stays
    kCutShort,      // cut short while it was written, before any record was: removed
    kForeign,       // made for another file than the one there now: nothing put back; kept as `kept`
    kDamaged,       // cannot be read whole (`what`): nothing put back; kept as `kept`
    kDamagedWaits,  // a damaged one kept earlier (`kept`) still waits for the user to choose
    kNotOurs,       // an entry of that name that is no undo file (`what`): left as it is
    kSeveral,       // names of it that differ only in case: none of them is used
    kFailed,        // reading or writing failed (`err`): the undo file stays for the next start
  };
  Outcome outcome = Outcome::kNothing;
  std::int64_t records = 0;         // records written back
  std::int64_t change_records = 0;  // records the change was to write
  ChangeDescription change;         // what the change was (kUnknown for an undo file of the layout before)
  int err = 0;
  std::string what;    // kDamaged, kForeign, kNotOurs: what it is, or what is wrong with it
  std::string named;   // kDamaged: the records it names, as far as can be read
  std::string kept;    // kForeign, kDamaged, kDamagedWaits: where it is
  bool stays = false;  // kForeign, kDamaged: it could not be moved aside, and keeps the undo file's name
};

// Whether no change may be made while it stands (the user must act first).
bool KeepsChangesOut(const PutBack& put_back);

enum class ChangeState { kNone, kReady, kUndoBeingWritten, kUndoSealed, kRecordsBeingWritten, kFinished, kPutBack };

struct RecordChange {
  ChangeState state = ChangeState::kNone;
  RecordFile* file = nullptr;
  UndoNames names;
  UndoHeader header;        // of the undo file being written: the change, its runs so far
  StreamChecksum checksum;  // of its body so far
  std::string temporary;    // its name while it is written
  int undo_fd = -1;
  std::vector<unsigned char> sums;  // the checksums of a run's new bytes, as they are written
  HeldSignals held;
  RecordChange() = default;
  RecordChange(const RecordChange&) = delete;
  RecordChange& operator=(const RecordChange&) = delete;
  ~RecordChange();
};

// Begins a change of `file` (open for writing, record size at most 64 KiB), never
// waiting: EWOULDBLOCK while another change holds the lock (nothing is done; the caller
// waits and tries again). Then holds the signals, removes temporaries a kill left, and
// puts back what an earlier change left (`leftover` tells); EEXIST when that keeps
// changes out, or another errno. A failure ends the change.
int BeginRecordChange(RecordChange& change, RecordFile& file, const UndoNames& names, const ChangeDescription& what,
                      PutBack& leftover);
// Saves the old bytes of records first..first+count-1, as the file holds them now, and
// the checksums of the new bytes they are to get, in the undo file.
int SaveOldRecords(RecordChange& change, std::int64_t first, std::int64_t count, const void* old_records,
                   const void* new_records);
// Completes the undo file, forces it, renames it into place and forces the directory.
int SealUndoFile(RecordChange& change);
// Writes records in place (after the seal only); `written` tells how many whole ones went.
int WriteChangedRecords(RecordChange& change, std::int64_t first, std::int64_t count, const void* new_records,
                        std::int64_t& written);
// Forces the records to the disk and removes the undo file, and the removal: the change
// is made, and ended (the lock released, the signals let in). On a failure the change
// is still open, to be undone.
int FinishRecordChange(RecordChange& change);
// The records written put back, forced, the undo file removed: the file is as it was.
// Ends the change.
PutBack UndoRecordChange(RecordChange& change);

// The put-back, at a start, of what a change cut short left: `file` open for writing,
// the change lock taken without waiting (EWOULDBLOCK: a change is running; wait and
// try again, it is never undone). 0 once `result` tells what became of it.
int PutBackLeftover(RecordFile& file, const UndoNames& names, PutBack& result);
