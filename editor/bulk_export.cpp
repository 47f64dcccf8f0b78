// Export: the header, then one line per record, in record order: UTF-8 glyphs, or the
// code page 437 bytes themselves once no record holds a byte that form cannot carry.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "editor/bulk.h"
#include "editor/export_file.h"
#include "editor/trivia_file.h"
#include "editor/trivia_text.h"

namespace {

const std::string kDosNameWords =
    "a DOS name is at most 8 characters, or 8, a dot and 3, of letters, digits and !#$%&'()-@^_`{}~";

// Lines written at a time: the export holds no more of its text than this many records' lines.
constexpr std::int64_t kLinesAtATime = 512;

// Length bytes beyond the field are clamped as the browser clamps them, and named.
void ReportDamage(std::int64_t n, const TriviaRecord& record, const BulkStreams& streams) {
  if (record.answer[0] > kAnswerLimit)
    BulkMessage(streams, "record " + std::to_string(n) + ": the answer's length byte is " +
                             std::to_string(record.answer[0]) +
                             ", more than its 100 characters; exported as those 100");
}

// Whatever the editor leaves out of the file is said, not passed over in silence.
void ReportLeftOut(const RecordFileSize& size, const BulkStreams& streams) {
  if (size.records > kBrowsableRecords)
    BulkMessage(streams, TriviaFileName() + " holds " + std::to_string(size.records) + " records; only the first " +
                             std::to_string(kBrowsableRecords) + ", which the editor works on, are exported");
  if (size.extra_bytes > 0)
    BulkMessage(streams, TriviaFileName() + " ends in " + std::to_string(size.extra_bytes) +
                             (size.extra_bytes == 1 ? " byte that is no whole record; it is not exported"
                                                    : " bytes that are no whole record; they are not exported"));
}

// ---- The code page 437 form -------------------------------------------------------

// The records whose question or answer holds a tab, CR, LF or Ctrl-Z. False after a
// message about the data file.
bool RecordsUnfitForCp437(RecordFile& file, std::int64_t count, std::vector<std::int64_t>& unfit,
                          const BulkStreams& streams) {
  std::int64_t seen = 0;
  if (int err = ForEachRecordOf(
          TriviaRecordsOf(file), count,
          [&](std::int64_t n, const TriviaRecord& r) {
            if (!FitsCp437Form(QuestionBytes(r)) || !FitsCp437Form(AnswerBytes(r))) unfit.push_back(n);
            return true;
          },
          seen)) {
    BulkMessage(streams, FileProblem("cannot read it", err));
    return false;
  }
  return true;
}

// ---- A name for DOS ----------------------------------------------------------------

// Why DOS would read something else than the export under its name, for the form
// meant for DOS: a device's name, a name DOS cannot be given, a literal of the name
// the emulator makes up for another file. "" when DOS reads the export itself.
std::string DosNameRefusal(const std::string& to) {
  const std::string name = BaseNameOf(to), folder = FolderOf(to);
  const std::string shown = Printable(name);
  const std::string such_as = DosNameFor(name).empty() ? "" : ", such as " + DosNameFor(name);
  switch (KindOfDosName(name)) {
    case DosNameKind::kDevice:
      return shown + ": DOS opens its device " + DosDeviceOf(name) +
             " for this name, with any extension or none, never a file: a DOS program would read the device; "
             "nothing exported: give another name";
    case DosNameKind::kListedAsIs:
      return shown + ": no DOS name (" + WhyNoDosName(name) + "; " + kDosNameWords +
             "): the DOS emulator lists the file as it is, but other DOS programs may refuse or split the name; "
             "nothing "
             "exported: give a DOS name" +
             such_as;
    case DosNameKind::kUnreadable:
      return shown +
             ": it holds a byte past 127 or a control byte, which this machine spells otherwise than DOS, so DOS "
             "cannot open it; nothing exported: give a DOS name" +
             such_as;
    case DosNameKind::kDosName:
    case DosNameKind::kMadeUp:
      break;
  }
  const std::vector<std::string> behind = EntriesBehindMadeUpName(folder, name);
  if (behind.empty()) return "";
  std::vector<std::string> others;
  for (const std::string& entry : behind) others.push_back(Printable(entry));
  return shown + ": the DOS emulator makes up this name for " + ListInWords(others, " or ") +
         " beside it, so a DOS program would read and change that file, not the export; nothing exported: give a "
         "DOS name without a ~";
}

// A long name is shown under one the emulator makes up: told, so that the sysop looks
// for that name under DOS. "" for a DOS name.
std::string MadeUpNameNote(const std::string& to) {
  const std::string name = BaseNameOf(to);
  if (KindOfDosName(name) != DosNameKind::kMadeUp) return "";
  const std::string such_as = DosNameFor(name).empty() ? "" : ", such as " + DosNameFor(name);
  return Printable(name) + ": DOS shows it as " + MadeUpDosNameInWords(FolderOf(to), name) +
         ", a name the DOS emulator makes up and numbers in the order it finds such names; a DOS name keeps its "
         "own" +
         such_as;
}

// The data file's permission bits: a new export gets no more of them (the answers stay
// as private as the file), 0666 where they cannot be had.
mode_t ModeOfTheFile(const RecordFile& file) {
  struct stat st;
  return ::fstat(file.fd, &st) == 0 ? st.st_mode & 0666 : 0666;
}

bool WriteAll(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// The header and a line per record, written a few hundred lines at a time; the file
// is read as far as it goes, should another program cut it meanwhile. False after a
// message about the data file; `written` false when the output took the lines only in
// part.
bool WriteLines(RecordFile& file, const RecordFileSize& size, TextCharSet set, std::FILE* out, bool& written,
                const BulkStreams& streams) {
  std::string text = TextHeaderLine(set);
  const std::int64_t count = std::min(size.records, kBrowsableRecords);
  written = true;
  std::int64_t seen = 0;
  if (int err = ForEachRecordOf(
          TriviaRecordsOf(file), count,
          [&](std::int64_t n, const TriviaRecord& r) {
            ReportDamage(n, r, streams);
            AppendTextLine(text, n, QuestionBytes(r), AnswerBytes(r), set);
            if ((n + 1) % kLinesAtATime == 0) {
              written = WriteAll(out, text);
              text.clear();
            }
            return written;
          },
          seen)) {
    BulkMessage(streams, FileProblem("cannot read it", err));
    return false;
  }
  written = written && WriteAll(out, text);
  return true;
}

}  // namespace

int ExportTrivia(const std::string& to, const BulkStreams& streams, TextCharSet set) {
  RecordStore store;
  RecordFile& file = store.file();
  if (!OpenForBulk(store, RecordAccess::kRead, TriviaUser::kExportOrDryRun, streams)) return kBulkFault;
  RecordFileSize size;
  if (int err = SizeOfTriviaFile(file, size)) {
    BulkMessage(streams, FileProblem("cannot read it", err));
    return kBulkFault;
  }
  if (set == TextCharSet::kCp437) {
    std::vector<std::int64_t> unfit;
    if (!RecordsUnfitForCp437(file, std::min(size.records, kBrowsableRecords), unfit, streams)) return kBulkFault;
    if (!unfit.empty()) {
      BulkMessage(streams, RecordsInWords(unfit) + (unfit.size() == 1 ? " holds" : " hold") +
                               " a tab, a line end or a Ctrl-Z, which the code page 437 form cannot carry; nothing "
                               "exported: the UTF-8 form (without --charset cp437) carries every byte");
      return kBulkFault;
    }
  }
  const bool to_stdout = to.empty() || to == "-";
  const std::string shown = to_stdout ? std::string("standard output") : Printable(to);
  const bool for_dos = set == TextCharSet::kCp437 && !to_stdout;
  if (for_dos) {
    if (const std::string refusal = DosNameRefusal(to); !refusal.empty()) {
      BulkMessage(streams, refusal);
      return kBulkFault;
    }
  }
  const std::string made_up_note = for_dos ? MadeUpNameNote(to) : "";
  ExportFile target;
  if (!to_stdout) {
    if (int err = OpenExportFile(target, to, ModeOfTheFile(file))) {
      BulkMessage(streams, ExportOpenProblem(target, shown, err));
      return kBulkFault;
    }
  }
  const bool to_terminal = to_stdout ? ::isatty(::fileno(streams.out)) == 1 : target.terminal;
  if (set == TextCharSet::kCp437 && to_terminal) {
    if (!to_stdout) AbandonExportFile(target);
    BulkMessage(streams, shown +
                             " is a terminal, which would take the code page 437 form's bytes as its own "
                             "commands; nothing exported: give a file name or a pipe");
    return kBulkFault;
  }
  std::FILE* out = to_stdout ? streams.out : target.out;
  bool written = false;
  if (!WriteLines(file, size, set, out, written, streams)) {
    if (!to_stdout) AbandonExportFile(target);
    return kBulkFault;
  }
  int err = written ? 0 : errno;
  if (to_stdout) {
    if (!err && std::fflush(out) != 0) err = errno;
  } else if (!err) {
    err = FinishExportFile(target);
  } else {
    AbandonExportFile(target);
  }
  if (err || !written) {
    BulkMessage(streams, shown + ": the export could not be written whole: " + FaultWords(err ? err : EIO) +
                             (to_stdout ? "" : "; the file is as it was"));
    return kBulkFault;
  }
  ReportLeftOut(size, streams);
  if (!made_up_note.empty()) BulkMessage(streams, made_up_note);
  return kBulkDone;
}
