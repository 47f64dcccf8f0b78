// Changes of trivia.dat's records, all or nothing: E's edit of one record, and an
// import's records, as one change of the record store's (store/record_store.h), with
// the waits told and the file checked to be still the one its name stands for.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "console/run_time_error.h"
#include "editor/trivia_record.h"
#include "store/record_store.h"

// Gives record n, as it stands on the disk, its change; true when it changed it. Asked
// of each record once or twice and giving the same both times.
using TriviaRecordEdit = std::function<bool(std::int64_t n, TriviaRecord& record)>;

// What a change came to, beside its errno.
struct TriviaChangeReport : ChangeResult {
  bool replaced = false;  // kCheck: the name no longer stands for the file open
};

// Changes the records `numbers` (ascending) as one change, all or nothing: once the
// change lock is taken (waiting for another change, told: WaitWhileHeld) and what an
// earlier change left is put back, the file must still be the one its name stands
// for and `check` (when given) must give 0; then each record as it stands on the disk
// goes through `edit`, the old bytes of those it changes are saved, and they are
// written. The store must be open for writing. Gives 0 or the errno: ENXIO when a
// record is gone, ESTALE when the file is no longer the one named, EEXIST when an
// undo file keeps changes out (report.leftover tells), ECANCELED when the wait was
// given up, or what `check` gave.
int ChangeTriviaRecords(RecordStore& store, std::span<const std::int64_t> numbers, const TriviaRecordEdit& edit,
                        const ChangeDescription& what, TriviaChangeReport& report,
                        const std::function<int()>& check = {});

// Record n as it stands on the disk now, edited by the rule of an edit (an empty
// answer keeps the disk's) and, unless that leaves every byte as it was, written in
// place all or nothing and on the disk before this returns; gives the record as
// stored. A record that is no longer in the file (another program cut it) is never
// written past the end: that fails with error 100, as a read of it would.
TriviaRecord EditTriviaRecord(RecordStore& store, std::int64_t n, const std::string& question,
                              const std::string& answer, const Here& where = Here::current());

// What a made change whose undo file could not be removed says: the change is made,
// and what the next start does with the undo file. "" when it was removed.
std::string RemovalNote(const ChangeResult& result);
