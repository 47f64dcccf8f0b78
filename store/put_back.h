// The names of a change's journal (the undo file) beside its file, and what became of
// a journal that a change cut short left, or of a change rolled back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/undo_file.h"

// The names a change works with, found beside the file by its caller.
struct UndoNames {
  std::string undo;         // the journal: the one there, in whatever case, or the one to make
  std::string damaged;      // where a journal that cannot be read whole is kept
  std::string foreign;      // where one not to be put back into this file is kept: a name not taken
  bool several = false;     // names of the journal (or of the damaged one) that differ only in case
  bool temporaries = true;  // a temporary of the journal's, left by a kill, may lie beside it
  // The fields of a record a change writes, from its first byte on (the rest of the
  // record is another program's, never written); empty: the whole record.
  std::vector<int> fields;
};

// What became of a journal that a change left behind, or of a change rolled back.
struct PutBack {
  enum class Outcome {
    kNothing,       // no journal
    kRestored,      // its old bytes are back where the change had reached, fsynced; the journal removed
    kRestoredKept,  // put back, but the journal could not be removed (`err`): it stays
    kCutShort,      // a journal of the layout before, cut short while it was written: removed
    kCommitted,     // one marked done (its change made, its unlink failed): removed, nothing put back
    kForeign,       // made for another file than the one there now: nothing put back; kept as `kept`
    kUntrusted,     // owned by an account that is neither this user nor the file's owner: kept as `kept`
    kDamaged,       // cannot be read whole (`what`): nothing put back; kept as `kept`
    kDamagedWaits,  // a damaged one kept earlier (`kept`) still waits for the user to choose
    kNotOurs,       // an entry of that name that is no journal (`what`): left as it is
    kSeveral,       // names of it that differ only in case: none of them is used
    kFailed,        // reading or writing failed (`err`): the journal stays for the next start
  };
  Outcome outcome = Outcome::kNothing;
  std::int64_t records = 0;         // records written back
  std::int64_t change_records = 0;  // records the change was to write
  ChangeDescription change;         // what the change was (kUnknown for a journal of the first layout)
  int err = 0;
  unsigned owner = 0;  // kUntrusted: the account that owns it
  std::string what;    // kDamaged, kForeign, kNotOurs: what it is, or what is wrong with it
  std::string named;   // kDamaged: the records it names, as far as can be read
  std::string kept;    // kForeign, kUntrusted, kDamaged, kDamagedWaits: where it is
  bool stays = false;  // kForeign, kUntrusted, kDamaged: it could not be moved aside, and keeps the journal's name
};

// Whether no change may be made while it stands (the user must act first).
bool KeepsChangesOut(const PutBack& put_back);
