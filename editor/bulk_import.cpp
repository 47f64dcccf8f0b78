// Import: the text read line by line and planned against the file, which others may
// read and browse meanwhile; then, with the file held alone and found as planned, the
// changed records written as one change, all or nothing, with no signal let in until
// the last line is out.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "editor/bulk.h"
#include "editor/import_plan.h"
#include "editor/trivia_change.h"
#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "editor/trivia_text.h"
#include "editor/trivia_waits.h"

namespace {

// ---- The sources ------------------------------------------------------------------

// What the faults name the text by.
std::string SourceName(const std::string& from) { return from == "-" ? "<stdin>" : Printable(from); }

// The text named on the command line, as a stream: a FIFO (a named pipe, or <(...)) is
// read as it comes, its opening waiting for a writer; a directory, a device or a socket
// is refused. 0 or the errno.
int OpenTextToImport(const std::string& from, std::FILE*& in, FileKind& found) {
  int fd = -1;
  if (int err = OpenUserFile(from, {.flags = O_RDONLY, .fifo = true}, fd, found)) return err;
  in = ::fdopen(fd, "rb");
  if (in) return 0;
  const int err = errno;
  ::close(fd);
  return err;
}

ReadSome FromStream(std::FILE* in) {
  return [in](char* into, size_t room) -> long {
    const size_t n = std::fread(into, 1, room, in);
    if (n == 0 && std::ferror(in)) return -1;
    return static_cast<long>(n);
  };
}

// ---- The plan ---------------------------------------------------------------------

// Records another program changed since the import first read the file.
std::string ChangedSinceRefusal(const std::vector<std::int64_t>& records) {
  return TriviaFileName() + ": " + RecordsInWords(records) + " changed" +
         " since the import began (another program wrote to it); nothing written: run the import again";
}

// Every line of the text planned against the file. False after a message.
bool PlanFromText(std::FILE* in, const std::string& from, TextCharSet set, RecordFile& file, ImportPlan& plan,
                  const BulkStreams& streams) {
  RecordFileSize size;
  FileFacts facts;
  int err = SizeOfTriviaFile(file, size);
  if (!err) err = ScanFile(TriviaRecordsOf(file), std::min(size.records, kBrowsableRecords), facts);
  if (err) {
    BulkMessage(streams, FileProblem("cannot read it", err));
    return false;
  }
  ImportPlanner planner = StartPlan(std::move(facts));
  TextFormReader reader = StartTextForm(FromStream(in), set);
  TextLine line;
  std::vector<TextFault> faults;
  for (;;) {
    const TextFormOutcome outcome = NextTextFormLine(reader, line, faults);
    if (outcome == TextFormOutcome::kEnd) break;
    if (outcome == TextFormOutcome::kFailed) {
      BulkMessage(streams, SourceName(from) + ": cannot read it: " + FaultWords(reader.lines.err));
      return false;
    }
    if (outcome == TextFormOutcome::kGood) PlanLine(planner, std::move(line));
    else PlanFaults(planner, faults);
  }
  if (const std::string note = EarlyEndNote(reader, SourceName(from)); !note.empty()) BulkMessage(streams, note);
  if (const std::string note = Utf8TakenAsCp437Note(reader, SourceName(from)); !note.empty())
    BulkMessage(streams, note);
  if ((err = FinishPlan(planner, TriviaRecordsOf(file), plan))) {
    BulkMessage(streams, err == ENXIO ? TriviaFileName() +
                                            " was cut by another program while the import was checked; "
                                            "nothing written"
                                      : FileProblem("cannot read it", err));
    return false;
  }
  if (!plan.changed_since.empty()) {
    BulkMessage(streams, ChangedSinceRefusal(plan.changed_since));
    return false;
  }
  return true;
}

// What the first fault of bytes that are no UTF-8 adds, once.
const std::string kNotUtf8Advice =
    "a text written under DOS is imported with --charset cp437; one in Latin-1 needs converting to UTF-8 first "
    "(iconv -f LATIN1 -t UTF-8)";

// The first 100 faults, a count of the rest, and the last line.
void ListFaults(const FaultList& faults, const std::string& from, const BulkStreams& streams) {
  bool hinted = false;
  for (const TextFault& f : faults.listed) {
    const bool hint = f.not_utf8 && !hinted;
    hinted = hinted || hint;
    std::fprintf(streams.err, "%s:%lld: %s%s\n", SourceName(from).c_str(), static_cast<long long>(f.line),
                 f.what.c_str(), hint ? ("; the text is not UTF-8: " + kNotUtf8Advice).c_str() : "");
  }
  const std::int64_t rest = faults.total - static_cast<std::int64_t>(faults.listed.size());
  if (rest > 0) BulkMessage(streams, "and " + CountInWords(rest, "more fault", "more faults") + ", not listed");
  if (!hinted && faults.first_not_utf8 > 0)
    BulkMessage(streams,
                "the text is not UTF-8 from line " + std::to_string(faults.first_not_utf8) + " on: " + kNotUtf8Advice);
  BulkMessage(streams, CountInWords(faults.total, "fault", "faults") + "; nothing written");
}

// ---- The last line ----------------------------------------------------------------

std::string Summary(const ImportPlan& plan, bool dry_run) {
  return TriviaFileName() + (dry_run ? " (dry run, nothing written): " : ": ") +
         CountInWords(plan.replaced, "record", "records") + " replaced, " +
         CountInWords(plan.filled, "free slot", "free slots") + " filled, " +
         CountInWords(plan.free_left, "free slot remains", "free slots remain") + "; " +
         CountInWords(plan.unchanged, "line", "lines") + " unchanged\n";
}

bool PutSummary(const ImportPlan& plan, bool dry_run, const BulkStreams& streams) {
  std::fputs(Summary(plan, dry_run).c_str(), streams.out);
  return std::fflush(streams.out) == 0 && !std::ferror(streams.out);
}

// The summary of a change that is made: a summary that cannot be written is said on
// the error stream, and the status stays the change's.
void PutSummaryOfTheChange(const ImportPlan& plan, const BulkStreams& streams) {
  errno = 0;
  if (PutSummary(plan, false, streams)) return;
  const int why = errno;
  BulkMessage(streams, TriviaFileName() + ": the import is made, but its summary could not be written" +
                           (why ? ": " + FaultWords(why) : std::string()));
}

// ---- The file alone, for the writes ----------------------------------------------------

// Who holds the file, as far as the lock tells, and when to import again.
std::string InUseRefusal(const InUseHolders& holders) {
  const bool editor = HeldBy(holders, TriviaUser::kBrowsingPass);
  std::vector<std::string> who;
  if (editor) who.push_back("open in the editor");
  if (HeldBy(holders, TriviaUser::kExportOrDryRun)) who.push_back("being read by an export or a dry run");
  if (HeldBy(holders, TriviaUser::kImport)) who.push_back("in the hands of another import");
  if (holders.readers)
    who.push_back(
        "being read by a program that may not write it (an export or a dry run of an account without "
        "write access, or another account's program)");
  if (who.empty()) who.push_back("in use by another program");
  const std::string when = !editor           ? "import again once that is done"
                           : who.size() == 1 ? "import once it has left the browser"
                                             : "import again once the editor has left the browser and the rest is done";
  return TriviaFileName() + " is " + ListInWords(who) + "; nothing written: " + when;
}

// The file held alone, so that no other program reads, browses or changes it until
// the import ends. False after a message.
bool TakeForTheWrites(RecordFile& file, const BulkStreams& streams) {
  InUseHolders holders;
  const int err = TakeTriviaFileAlone(file, holders);
  if (err)
    BulkMessage(streams, err == EWOULDBLOCK ? InUseRefusal(holders)
                                            : FileProblem("cannot lock it for the writes", err) + "; nothing written");
  return !err;
}

// Whether the file is still as the import first read it, once the change has begun
// (and put back what an earlier one left): 0, or ESTALE with `refusal` saying why.
int CheckTheFile(RecordFile& file, const ImportPlan& plan, std::string& refusal) {
  RecordFileSize size;
  std::vector<std::int64_t> changed;
  bool size_changed = false;
  int err = SizeOfTriviaFile(file, size);
  if (!err)
    err = CheckPlanBasis(plan.basis, std::min(size.records, kBrowsableRecords), TriviaRecordsOf(file), changed,
                         size_changed);
  if (err) {
    refusal = FileProblem("cannot read it", err) + "; nothing written";
    return err;
  }
  if (size_changed)
    refusal = TriviaFileName() +
              " changed its size since the import began (another program wrote to it); "
              "nothing written: run the import again";
  else if (!changed.empty()) refusal = ChangedSinceRefusal(changed);
  return refusal.empty() ? 0 : ESTALE;
}

// ---- Writing ----------------------------------------------------------------------

// What the end of a change that failed says about the file.
std::string WhatTheFailureLeft(const TriviaChangeReport& report) {
  if (report.undone.outcome == PutBack::Outcome::kFailed)
    return "; putting the records back failed too (" + FaultWords(report.undone.err) + "): " + TriviaUndoFileName() +
           " stays, and the next start of wdkedit puts them back";
  return report.failed == ChangeStep::kWrite || report.failed == ChangeStep::kFinish
             ? "; the records written were put back: the file is as it was"
             : "; nothing written";
}

std::string ChangeProblem(const TriviaChangeReport& report, int err) {
  switch (report.failed) {
    case ChangeStep::kBegin:
      if (err == ECANCELED) return "";  // the wait said so
      if (err == kForeignLock) return ForeignLockWords();
      if (report.leftover.outcome == PutBack::Outcome::kNotOurs)
        return TriviaFileName() + ": nothing written while " + TriviaUndoFileName() + " is in the way";
      if (err == EEXIST && KeepsChangesOut(report.leftover))
        return TriviaFileName() + ": nothing written until what is said above is done";
      return FileProblem("cannot begin the change", err) + "; nothing written";
    case ChangeStep::kCheck:
      return TriviaFileName() +
             " was replaced while the text was read (another file has its name now); "
             "nothing written: run the import again";
    case ChangeStep::kRead:
      if (report.edit_differed)
        return TriviaFileName() + ": the records read again for the writes came out otherwise (a fault of wdkedit)" +
               WhatTheFailureLeft(report);
      if (report.record_gone)
        return TriviaFileName() + " was cut by another program while the import was checked" +
               WhatTheFailureLeft(report);
      return FileProblem("cannot read it", err) + WhatTheFailureLeft(report);
    case ChangeStep::kSave:
      return TriviaUndoFileName() + ": cannot write the old records there: " + FaultWords(err) +
             WhatTheFailureLeft(report);
    case ChangeStep::kWrite:
      return FileProblem("writing record " + std::to_string(report.failed_record) + " failed", err) +
             WhatTheFailureLeft(report);
    case ChangeStep::kFinish:
    case ChangeStep::kNone:
      break;
  }
  return FileProblem("the records were written but could not be forced to the disk", err) + WhatTheFailureLeft(report);
}

// The planned records written as one change. The wait for another change lets
// signals in; from then on they wait until the last line is out, so that the status
// and the summary tell what became of the file.
int WritePlan(RecordStore& store, const ImportPlan& plan, const BulkStreams& streams) {
  RecordFile& file = store.file();
  if (!TakeForTheWrites(file, streams)) return kBulkFault;
  // The report's own hold, beside the store's: what comes during the change waits
  // until the summary is out (the wait for the lock lets the ending signals in).
  const HeldSignals held = HoldSignals();
  TriviaChangeReport report;
  std::string refusal;
  size_t next = 0;  // the records come in ascending order: the line of each is the next one
  const ChangeDescription what{ChangeKind::kImport, -1, static_cast<std::int64_t>(::time(nullptr))};
  const int err = ChangeTriviaRecords(
      store, plan.changed,
      [&](std::int64_t n, TriviaRecord& record) {
        if (next >= plan.changed.size() || plan.changed[next] != n)
          next =
              static_cast<size_t>(std::lower_bound(plan.changed.begin(), plan.changed.end(), n) - plan.changed.begin());
        return ApplyLine(plan.lines[next++], record);
      },
      what, report, [&] { return CheckTheFile(file, plan, refusal); });
  TellPutBack(report.leftover, false);
  if (err) {
    const std::string problem =
        report.failed == ChangeStep::kCheck && !report.replaced ? refusal : ChangeProblem(report, err);
    if (!problem.empty()) BulkMessage(streams, problem);
  } else {
    PutSummaryOfTheChange(plan, streams);
    if (const std::string note = RemovalNote(report); !note.empty()) std::fprintf(streams.err, "%s\n", note.c_str());
    // A signal that came meanwhile waited for the change; the change is made, so the
    // program ends now, and its status says so.
    for (const std::string& signal : TakeSignalsThatWouldEnd())
      BulkMessage(streams, signal + " came while the records were written: the import is made, and ends here");
  }
  CloseRecordFile(file);
  LetSignalsIn(held);
  return err ? kBulkFault : kBulkDone;
}

}  // namespace

// A text from DOS named by a name the emulator makes up for another file beside it
// (QUESTI~1.TXT for questions.txt): what DOS edited under that name is the other file,
// and importing a literal of the name would drop the edit in silence. "" otherwise.
static std::string MadeUpNameRefusal(const std::string& from) {
  const std::vector<std::string> behind = EntriesBehindMadeUpName(FolderOf(from), BaseNameOf(from));
  if (behind.empty()) return "";
  std::vector<std::string> shown;
  for (const std::string& entry : behind) shown.push_back(Printable(entry));
  return SourceName(from) + ": the DOS emulator makes up this name for " + ListInWords(shown, " or ") +
         " beside it, so what DOS showed and edited under it is " + (behind.size() == 1 ? "that file" : "one of them") +
         "; nothing written: import it by its own name" + (behind.size() == 1 ? ", " + shown[0] : "");
}

int ImportTrivia(const std::string& from, bool dry_run, const BulkStreams& streams, TextCharSet set) {
  const bool from_stdin = from == "-";
  if (set == TextCharSet::kCp437 && !from_stdin) {
    if (const std::string refusal = MadeUpNameRefusal(from); !refusal.empty()) {
      BulkMessage(streams, refusal);
      return kBulkFault;
    }
  }
  std::FILE* in = streams.in;
  FileKind found = FileKind::kNothing;
  if (int err = from_stdin ? 0 : OpenTextToImport(from, in, found)) {
    BulkMessage(streams, SourceName(from) + ": cannot read it: " + OpeningFaultWords(err, found));
    return kBulkFault;
  }
  RecordStore store;
  RecordFile& file = store.file();
  ImportPlan plan;
  // A dry run only reads: it works on a file no one may write, too. An import that
  // will write is refused a file no one may write before its text is read.
  const bool ok = (dry_run ? OpenForBulk(store, RecordAccess::kRead, TriviaUser::kExportOrDryRun, streams)
                           : OpenForBulk(store, RecordAccess::kReadWrite, TriviaUser::kImport, streams)) &&
                  PlanFromText(in, from, set, file, plan, streams);
  if (!from_stdin) std::fclose(in);
  if (!ok) return kBulkFault;
  if (plan.faults.total > 0) {
    ListFaults(plan.faults, from, streams);
    return kBulkFault;
  }
  if (plan.question_lines == 0) BulkMessage(streams, SourceName(from) + " holds no question lines; nothing to import");
  if (dry_run) {
    errno = 0;
    if (PutSummary(plan, true, streams)) return kBulkDone;
    const int why = errno;
    BulkMessage(streams, TriviaFileName() + ": the dry run's summary could not be written" +
                             (why ? ": " + FaultWords(why) : std::string()));
    return kBulkFault;
  }
  if (plan.changed.empty()) {  // nothing to write: the file is as the text says
    PutSummaryOfTheChange(plan, streams);
    return kBulkDone;
  }
  return WritePlan(store, plan, streams);
}
