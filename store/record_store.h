// The record store: one file of fixed-size records, changed in place all or nothing
// across a kill or a power cut through a journal (the undo file: undo_file.h), by one
// object that owns the file's descriptor, the change lock it takes, the signal hold
// and the journal's names. One way in: open, put back what a change cut short left,
// change(records, edit, check) -> a result. Its steps and their states are
// change_steps.h.
//
// The invariants of a change:
//  1. One change of a file at a time: a change holds the file's change lock from its
//     beginning to its end, and so does the rollback of a journal left behind. The
//     lock order is the in-use lock (the caller's, taken when the file is opened),
//     then the change lock; the change lock is let go first, and by the store alone.
//  2. No record is written in place before the journal holds the old bytes of every
//     record the change writes and the checksums of their new bytes, and is on the
//     disk under its name: written under a temporary name, fsynced, renamed into place,
//     and the folder fsynced. So the journal appears under its name only whole.
//  3. The journal goes only once every record written is on the disk (the file
//     fsynced), and the change is made only once its unlink is on the disk (the folder
//     fsynced), or the journal is marked done where the unlink fails. Nothing may say
//     the change is made before that.
//  4. A journal found later is a change cut short. Its old bytes go back only from a
//     journal of the running user's or the file owner's, and only into a file each of
//     whose records it names holds, sector piece by piece, the old bytes or this
//     change's new ones: that proof is never skipped, and a rollback writes piece by
//     piece, so one cut short leaves each piece old or new and is proven again. Any
//     other journal tells of another file or another account: nothing is put back,
//     and it is kept aside under a name of its own.
//  5. A journal that cannot be read whole is never removed: it is kept aside, and no
//     change is made while it waits for the user to choose.
//  6. Signals are held from the taking of the change lock to the change's end, so that
//     none leaves a change half made; the wait for the lock is the caller's, and lets
//     them in.
//  7. A temporary journal that a kill left is removed by the next start, change or
//     rollback; where the file system keeps no locks, by the next change or rollback.
//  8. The file keeps its size: a change writes only records that are there, and a
//     rollback writes only the bytes of records still there.
//  9. The edit is deterministic: asked twice of the same record (a change of several
//     blocks reads and edits each block again for its writes), it gives the same bytes;
//     the second pass's bytes are checked against the checksums the first pass saved,
//     and a change whose edit gave others is rolled back.
// 10. A change that failed in any step is failed: only its rollback is left.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "store/change_steps.h"
#include "store/put_back.h"
#include "store/record_file.h"

// Gives record n, as it stands on the disk, its change, in place; true when it changed
// it. Asked of a record once or twice, and giving the same bytes each time.
using RecordEdit = std::function<bool(std::int64_t n, unsigned char* record)>;

// The step of a change that failed.
enum class ChangeStep { kNone, kBegin, kCheck, kRead, kSave, kWrite, kFinish };

// What a change came to, beside its errno.
struct ChangeResult {
  std::int64_t changed = 0;  // records written
  ChangeStep failed = ChangeStep::kNone;
  std::int64_t failed_record = -1;  // kWrite: the record whose write failed
  bool record_gone = false;         // kRead: a record is no longer in the file (cut by another program)
  bool edit_differed = false;       // kRead: the edit gave other bytes on its second pass
  int removal_err = 0;              // made, but the journal's unlink (or the folder's fsync) failed
  bool removal_marked = false;      // and the journal is marked done, for the next start to remove
  PutBack leftover;                 // an earlier change cut short, put back first
  PutBack undone;                   // this change, rolled back after a failure
};

class RecordStore {
 public:
  RecordStore() = default;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // The file's descriptor, for its reads and its in-use lock (the caller's).
  RecordFile& file() { return file_; }

  // Removes the temporaries of the journal of `names` that a killed change left (those
  // no running program holds), before or without a change. Quiet.
  static void RemoveLeftoverTemporaries(const UndoNames& names);

  // Puts back what a change cut short left under `names`: the change lock taken
  // without waiting (EWOULDBLOCK: a change is running; nothing is done, the caller
  // waits and tries again). 0 once `result` tells. The file must be open for writing.
  int PutBackLeftover(const UndoNames& names, PutBack& result);

  // Changes the records `numbers` (ascending) as one change, all or nothing: the change
  // lock taken without waiting (EWOULDBLOCK: nothing is done), what an earlier change
  // left put back (`result.leftover`), `check` (when given) giving 0, then each record
  // as it stands on the disk through `edit`, the old bytes of those it changes saved,
  // and they are written. Gives 0 or the errno: ENXIO when a record is gone, EEXIST
  // when a journal left keeps changes out, EIO when the edit gave other bytes the
  // second time, or what `check` gave. Once the change began (anything but
  // EWOULDBLOCK), the change lock is let go again before this returns.
  int Change(const UndoNames& names, std::span<const std::int64_t> numbers, const RecordEdit& edit,
             const ChangeDescription& what, const std::function<int()>& check, ChangeResult& result);

 private:
  int MakeChange(std::span<const std::int64_t> numbers, const RecordEdit& edit, ChangeResult& result);

  RecordFile file_;
  ChangeJournal journal_;
};
