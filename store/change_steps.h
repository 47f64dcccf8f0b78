// The steps of one change of records in place, each checked on entry against the
// state the change is in. Internal to the record store (record_store.h drives them);
// the tests drive them one by one to hold the state list to its word.
//
// The states, and the step that takes a change to each (no other moves are made):
//   kIdle -> kLocked                   TakeChangeLock: the change lock, the signals held,
//                                      the journal's leftover temporaries removed
//   kLocked -> kLocked                 PutBackJournalLeft: what a change cut short left,
//                                      rolled back (or kept aside), before anything else
//   kLocked, kJournalWriting -> kJournalWriting   SaveRun: old bytes into the journal
//   kJournalWriting -> kJournalRenamed  SealJournal: its header written, the temporary
//                                      fsynced and renamed into place
//   kJournalRenamed -> kJournalSynced   SyncJournalFolder: the folder fsynced: the journal
//                                      stands under its name, and records may be written
//   kJournalSynced, kRecordsWriting -> kRecordsWriting  WriteRun
//   kRecordsWriting -> kRecordsSynced   SyncRecords: the records fsynced
//   kRecordsSynced, kLocked -> kCommitted  RemoveJournal: the journal unlinked and the
//                                      folder fsynced (or, where the unlink fails, the
//                                      journal marked done): the change is made
//   kLocked, kCommitted -> kIdle       ReleaseChangeLock: the lock let go, the signals in
//   a step that fails, or any step asked in a state it does not take, from kLocked up to
//   kRecordsSynced -> kFailed
//   any state from kLocked up to kFailed -> kIdle  Rollback: the journal's old bytes put
//                                      back, fsynced, the journal removed, the lock let go
// kFailed takes no step but Rollback: a change that failed half way is never committed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/files/held_signals.h"
#include "store/put_back.h"
#include "store/record_file.h"
#include "store/undo_file.h"

enum class JournalState {
  kIdle,
  kLocked,
  kJournalWriting,
  kJournalRenamed,
  kJournalSynced,
  kRecordsWriting,
  kRecordsSynced,
  kCommitted,
  kFailed,
};

// One change's journal (the undo file) and what the change holds while it runs.
struct ChangeJournal {
  JournalState state = JournalState::kIdle;
  RecordFile* file = nullptr;
  UndoNames names;
  UndoHeader header;        // of the journal being written: the change, its runs so far
  StreamChecksum checksum;  // of its body so far
  std::string temporary;    // its name while it is written
  int undo_fd = -1;
  std::vector<unsigned char> run;      // the bytes of the run being saved
  std::vector<unsigned char> pending;  // runs saved, not yet written to the journal
  HeldSignals held;
  int removal_err = 0;  // kCommitted: the unlink failed with this; the journal is marked done
  bool removal_marked = false;
  ChangeJournal() = default;
  ChangeJournal(const ChangeJournal&) = delete;
  ChangeJournal& operator=(const ChangeJournal&) = delete;
  ~ChangeJournal();  // a change still open is rolled back
};

// kIdle -> kLocked, never waiting: EWOULDBLOCK while another change holds the lock
// (nothing is done; the caller waits and tries again), or another errno, the change
// still idle. `file` is open for writing, records of at most 64 KiB.
int TakeChangeLock(ChangeJournal& j, RecordFile& file, const UndoNames& names, const ChangeDescription& what);
// kLocked: what a change cut short left under the journal's name, rolled back into
// the file only where it is to be trusted (trust rules: undo_file.h's judgement and
// record_store.cpp), or kept aside.
PutBack PutBackJournalLeft(ChangeJournal& j);
// Old bytes of records first..first+count-1 as the file holds them now, and the
// checksums of the new bytes they are to get.
int SaveRun(ChangeJournal& j, std::int64_t first, std::int64_t count, const void* old_records, const void* new_records);
int SealJournal(ChangeJournal& j);
int SyncJournalFolder(ChangeJournal& j);
// `written` tells how many whole records went.
int WriteRun(ChangeJournal& j, std::int64_t first, std::int64_t count, const void* new_records, std::int64_t& written);
int SyncRecords(ChangeJournal& j);
int RemoveJournal(ChangeJournal& j);
void ReleaseChangeLock(ChangeJournal& j);
// The records written put back, fsynced, the journal removed: the file as it was.
// kCommitted: nothing to roll back, the lock only let go.
PutBack Rollback(ChangeJournal& j);
