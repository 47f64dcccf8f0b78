// Changes of trivia.dat cut short: names, put-back at a start, and what is said of them.

#include "editor/trivia_recovery.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "console/console_services.h"
#include "console/files/file_names.h"
#include "console/files/temporary_files.h"
#include "editor/trivia_file.h"
#include "editor/trivia_waits.h"

namespace {

// The data file's name split into its directory (with its slash), stem and whether its
// extension is in capitals.
struct NameParts {
  std::string directory, stem;
  bool capitals = false;
};

// Splits at the last slash and then at the last dot of the base name: "data/TRIVIA.DAT" gives
// directory "data/", stem "TRIVIA" and capitals true, while "trivia.dat" gives "", "trivia" and
// false.
NameParts PartsOf(const std::string& name) {
  NameParts parts;
  const size_t slash = name.rfind('/');
  parts.directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = base.rfind('.');
  // A dot in first place starts no extension, so ".dat" keeps its whole name as the stem and the
  // stem does not come out empty.
  const bool has_extension = dot != std::string::npos && dot > 0;
  parts.stem = has_extension ? base.substr(0, dot) : base;
  const std::string extension = has_extension ? base.substr(dot + 1) : "";
  // Only "a" to "z" count against capitals, so an extension of digits alone, such as "001", counts
  // as capitals; a name with no extension gets the lower-case forms.
  parts.capitals = !extension.empty() &&
                   std::none_of(extension.begin(), extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return parts;
}

// Gives the base name only. The directory is left out because the result is compared with
// directory entries, and the caller joins the two where it needs a path.
std::string WithExtension(const NameParts& parts, const char* lower, const char* upper) {
  return parts.stem + "." + (parts.capitals ? upper : lower);
}

// Local time to the minute, or "" when the time is zero, negative or cannot be converted; the
// caller then leaves the date out.
std::string DateOf(std::int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local = {};
  char text[32] = "";
  // The order of the tests matters: localtime_r must have filled `local` before strftime reads it.
  if (seconds <= 0 || !localtime_r(&t, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0)
    return "";
  return text;
}

// "the import that was cut short on 2026-12-25 16:40", "the edit of record 5 that...".
std::string WhatWasCutShort(const PutBack& put_back) {
  const ChangeDescription& change = put_back.change;
  const std::string what = change.kind == ChangeKind::kImport ? "the import"
                           : change.kind == ChangeKind::kEdit
                               ? "the edit of record " + std::to_string(change.edited_record)
                               : "a change";
  const std::string date = DateOf(change.began);
  return what + " that was cut short" + (date.empty() ? "" : " on " + date);
}

std::string RecordsAsBefore(const PutBack& put_back) {
  // The larger of the two counts is told: with change_records 3 and records 1 the text speaks of 3
  // records.
  const std::int64_t records = std::max(put_back.change_records, put_back.records);
  return records == 1 ? "its record is as it was before it"
                      : "its " + std::to_string(records) + " records are as they were before it";
}

}  // namespace

// Derives the names from the data file's name in use and looks at the directory afresh on each
// call, so a result goes stale once files there are made, renamed or removed. "trivia.dat" leads
// to "trivia.und", "trivia.bad" and "trivia.u01" onwards; "TRIVIA.DAT" leads to "TRIVIA.UND" and
// so on.
UndoNames TriviaUndoNames() {
  const NameParts parts = PartsOf(TriviaFileName());
  const std::string directory = parts.directory.empty() ? "" : parts.directory.substr(0, parts.directory.size() - 1);
  constexpr int kKeptForeign = 99;  // "u01" to "u99"
  // The positions carry meaning below: 0 is the undo file, 1 the damaged one, and from 2 on come
  // the names for foreign ones.
  std::vector<std::string> asked = {WithExtension(parts, "und", "UND"), WithExtension(parts, "bad", "BAD")};
  for (int i = 1; i <= kKeptForeign; ++i) {
    std::string number = i < 10 ? "0" : "";
    number += std::to_string(i);
    asked.push_back(WithExtension(parts, ("u" + number).c_str(), ("U" + number).c_str()));
  }
  std::vector<std::string> entries;  // one look at the directory serves every name
  const bool listed = ListEntries(directory, entries);
  std::vector<NameLookup> found;
  for (const std::string& name : asked) found.push_back(FindNameAmong(directory, name, listed, entries));
  UndoNames names;
  // The sizes include the length bytes, 256 and 101; the record's remaining 258 bytes are the
  // tail, which an edit leaves alone.
  names.fields = {sizeof TriviaRecord::question, sizeof TriviaRecord::answer};
  const std::string undo_name = PathInDirectory(directory, asked[0]);
  // A directory that could not be listed counts as holding temporaries, since their absence was
  // not seen.
  names.temporaries = !listed || std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
    return IsTemporaryFor(undo_name, entry);
  });
  // With several case variants no single path was found, so the name as asked stands in and
  // `several` tells callers not to rely on it.
  for (int i : {0, 1}) {
    names.several = names.several || found[static_cast<size_t>(i)].found == NameLookup::Found::kSeveral;
    (i == 0 ? names.undo : names.damaged) = found[static_cast<size_t>(i)].found == NameLookup::Found::kSeveral
                                                ? PathInDirectory(directory, asked[static_cast<size_t>(i)])
                                                : found[static_cast<size_t>(i)].path;
  }
  // Takes the lowest number with no file in any case: with u01 and u02 there it gives u03. When
  // all 99 are taken `foreign` stays empty.
  for (size_t i = 2; i < found.size() && names.foreign.empty(); ++i)
    if (found[i].found == NameLookup::Found::kMissing) names.foreign = found[i].path;
  return names;
}

std::string TriviaUndoFileName() { return TriviaUndoNames().undo; }

bool LeftoverThere(const UndoNames& names) {
  struct stat st;
  return names.several || ::lstat(names.undo.c_str(), &st) == 0 || ::lstat(names.damaged.c_str(), &st) == 0;
}

// Clears `put_back` first, so no earlier outcome shows through, and returns 0 without any wait
// when there is no leftover. The names are looked up again inside the wait, because another
// program may have changed the files since the check.
int PutBackTriviaLeftover(RecordStore& store, PutBack& put_back) {
  put_back = PutBack{};
  if (!LeftoverThere(TriviaUndoNames())) return 0;
  return WaitWhileHeld([&] { return store.PutBackLeftover(TriviaUndoNames(), put_back); }, TriviaWait::kChange);
}

// Failures come back in two ways: an opening that fails is told in the result as kFailed with
// `err` at 0, while a failed put-back call gives its errno in `err`.
PutBack RecoverTriviaFile(int& err) {
  err = 0;
  PutBack result;
  const UndoNames names = TriviaUndoNames();
  // What killed runs left here (a change's, an export's, an installer's), whatever
  // this run does, before it makes any temporary of its own.
  RemoveEveryLeftoverTemporaryBeside(TriviaFileName());
  RecordStore::RemoveLeftoverTemporaries(names);
  // Without the data file there is nothing to put records back into, so an undo file is left where
  // it is.
  if (!FilePresent(TriviaFileName()) || !LeftoverThere(names)) return result;
  RecordStore store;
  if ((err = OpenRecordFileFor(store.file(), TriviaFileName(), kTriviaRecordSize, RecordAccess::kReadWrite))) {
    result.outcome = PutBack::Outcome::kFailed;
    result.err = err;
    err = 0;
    return result;
  }
  err = PutBackTriviaLeftover(store, result);
  return result;
}

// Notes are compared by their whole text, so the same obstacle with another reason is told again.
// `after_the_end` hands the note to SayAfterTheEnd instead of writing it to stderr at once.
void TellPutBack(const PutBack& put_back, bool after_the_end) {
  // What keeps changes out stands until the user acts: said once. A put-back is news
  // each time it happens.
  static std::vector<std::string> standing;
  const std::string note = PutBackNote(put_back);
  if (note.empty()) return;
  if (KeepsChangesOut(put_back)) {
    if (std::find(standing.begin(), standing.end(), note) != standing.end()) return;
    standing.push_back(note);
  }
  if (after_the_end) SayAfterTheEnd(note);
  else std::fprintf(stderr, "%s\n", note.c_str());
}

// Puts an outcome into words, or gives "" when there is nothing to tell. Which fields are read
// depends on the outcome: where `stays` is set, `err` gives the reason the file could not be
// moved, otherwise `kept` gives its new name.
std::string PutBackNote(const PutBack& put_back) {
  const PutBack::Outcome outcome = put_back.outcome;
  if (outcome == PutBack::Outcome::kNothing || outcome == PutBack::Outcome::kCutShort ||
      outcome == PutBack::Outcome::kCommitted || (outcome == PutBack::Outcome::kRestored && put_back.records == 0))
    return "";  // nothing to tell, and no look at the directory
  const std::string data = TriviaFileName();
  const std::string undo = TriviaUndoFileName();
  const std::string prefix = "wdkedit: ";
  switch (put_back.outcome) {
    case PutBack::Outcome::kNothing:
    case PutBack::Outcome::kCutShort:
    case PutBack::Outcome::kCommitted:
      return "";
    case PutBack::Outcome::kUntrusted: {
      const std::string whose = undo + " belongs to another account (user " + std::to_string(put_back.owner) +
                                "), neither yours nor the owner of " + data + ": nothing is put back from it";
      if (put_back.stays)
        return prefix + whose + ", and it could not be moved aside: " + FaultWords(put_back.err) +
               "; rename or remove it, or no change of " + data + " can be made";
      return prefix + whose + "; it is kept as " + put_back.kept + ". If " + data +
             " may hold a change that was cut short, restore it from a backup";
    }
    case PutBack::Outcome::kRestored:
      if (put_back.records == 0) return "";
      return prefix + data + ": " + WhatWasCutShort(put_back) + " is undone: " + RecordsAsBefore(put_back) +
             "; make it again";
    case PutBack::Outcome::kRestoredKept: {
      const std::string removal = undo + " could not be removed: " + FaultWords(put_back.err) +
                                  "; remove it, or no change of " + data + " can be made";
      // No record was put back, so only the undo file that would not go is told, with no talk of a
      // change undone.
      if (put_back.records == 0) return prefix + removal;
      return prefix + data + ": " + WhatWasCutShort(put_back) + " is undone: " + RecordsAsBefore(put_back) +
             "; make it again. But " + removal;
    }
    case PutBack::Outcome::kForeign:
      if (put_back.stays)
        return prefix + undo + " was made for another file than " + data + " is now (a backup put back, or a copy): " +
               "nothing is put back, and it could not be moved aside: " + FaultWords(put_back.err) +
               "; rename or remove it, or no change of " + data + " can be made";
      return prefix + undo + " was made for another file than " + data +
             " is now (a backup put back, or a copy): " + "nothing is put back; it is kept as " + put_back.kept +
             ", which may be removed";
    case PutBack::Outcome::kDamaged:
      // `named` is optional here and its clause is dropped when empty; `kept` is the file whose
      // removal the user is told will let changes through again.
      return prefix + data + " may hold a change that was cut short: its undo file is damaged (" + put_back.what +
             ") and is kept as " + put_back.kept + (put_back.named.empty() ? "" : "; it names " + put_back.named) +
             ". Restore " + data + " from a backup, or remove " + put_back.kept + " to keep " + data +
             " as it is; no change of it is made until then";
    case PutBack::Outcome::kDamagedWaits:
      return prefix + data + " may hold a change that was cut short, whose undo file " + put_back.kept +
             " is damaged: restore " + data + " from a backup, or remove " + put_back.kept + " to keep " + data +
             " as it is; no change of it is made until then";
    case PutBack::Outcome::kNotOurs:
      return prefix + undo + " is not an undo file of wdkedit (" + put_back.what + "); no change of " + data +
             " can be made until it is renamed or removed";
    case PutBack::Outcome::kSeveral:
      return prefix + "found several names for the undo file " + undo + " in this directory, differing only in case; " +
             "no change of " + data + " can be made until one of them is left";
    case PutBack::Outcome::kFailed:
      return prefix + data +
             ": a change was cut short, and putting its records back failed: " + FaultWords(put_back.err) + "; " +
             undo + " stays, and the next start tries again";
  }
  // Reached only by a value outside the cases above; without it the function would end with no
  // string returned.
  return "";
}
