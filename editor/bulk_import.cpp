// Import: the text read and checked against the file whole, then the changed records
// written in place, each whole, and forced to the disk, with no signal let in between.

#include <signal.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/bulk.h"
#include "editor/import_plan.h"
#include "editor/trivia_file.h"
#include "editor/trivia_text.h"

namespace {

// ---- The text ---------------------------------------------------------------------

bool ReadWhole(std::FILE* in, std::string& text) {
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  return !std::ferror(in);
}

// What the faults name the text by.
std::string SourceName(const Text& from) { return from == "-" ? "<stdin>" : from; }

bool ReadText(const Text& from, std::string& text, const BulkStreams& streams) {
  const bool from_stdin = from == "-";
  std::FILE* in = from_stdin ? streams.in : std::fopen(from.c_str(), "rb");
  bool ok = in && ReadWhole(in, text);
  const int err = errno;
  if (in && !from_stdin) std::fclose(in);
  if (!ok) BulkMessage(streams, SourceName(from) + ": cannot read it: " + std::strerror(err));
  return ok;
}

// ---- Writing ----------------------------------------------------------------------

// Ctrl-C, Ctrl-\, SIGTERM and a hang-up wait while records are written: a signal that
// comes meanwhile acts once the import is complete and its line is out.
sigset_t HoldEndingSignals() {
  sigset_t ending, old;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
  sigprocmask(SIG_BLOCK, &ending, &old);
  return old;
}

void LetSignalsIn(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

// Runs of consecutive changed records: records first..first+count-1, changed by the
// plan's lines from `index` on.
struct Run {
  std::int64_t first, count;
  size_t index;
};

std::vector<Run> RunsOf(const std::vector<std::int64_t>& changed) {
  std::vector<Run> runs;
  for (size_t i = 0; i < changed.size(); ++i) {
    if (!runs.empty() && runs.back().first + runs.back().count == changed[i])
      ++runs.back().count;
    else
      runs.push_back({changed[i], 1, i});
  }
  return runs;
}

// The new records are made a block at a time, in a buffer that is used again: one
// positioned write per block of a run.
constexpr std::int64_t kWriteBlockRecords = 1024;

int WriteRun(RecordFile& file, const Run& run, const ImportPlan& plan, const ParsedText& text,
             const TriviaRecords& before, std::vector<TriviaRecord>& block, std::int64_t& failed_at) {
  for (std::int64_t done = 0; done < run.count; done += kWriteBlockRecords) {
    const std::int64_t count = std::min(kWriteBlockRecords, run.count - done);
    block.resize(static_cast<size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
      const size_t k = run.index + static_cast<size_t>(done + i);
      block[static_cast<size_t>(i)] =
          RecordAfterLine(text.lines[plan.changed_by[k]], before.data[static_cast<size_t>(plan.changed[k])]);
    }
    std::int64_t written = 0;
    if (int err = WriteTriviaRecords(file, run.first + done, block.data(), count, written)) {
      failed_at = run.first + done + written;
      return err;
    }
  }
  return 0;
}

// Writes every run; on a failure the runs written so far, and the one that failed,
// get their old records back, so the file is as it was found. Gives 0 or the errno,
// and the record whose write failed.
int WriteRuns(RecordFile& file, const ImportPlan& plan, const ParsedText& text, const TriviaRecords& before,
              std::int64_t& failed_at) {
  const std::vector<Run> runs = RunsOf(plan.changed);
  std::vector<TriviaRecord> block;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (int err = WriteRun(file, runs[i], plan, text, before, block, failed_at)) {
      for (size_t j = 0; j <= i; ++j) {
        std::int64_t ignored = 0;
        (void)WriteTriviaRecords(file, runs[j].first, &before.data[static_cast<size_t>(runs[j].first)], runs[j].count,
                                 ignored);
      }
      (void)ForceTriviaFile(file);
      return err;
    }
  }
  return ForceTriviaFile(file);
}

// ---- The last line ----------------------------------------------------------------

std::string Count(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string Summary(const ImportPlan& plan, bool dry_run) {
  return TriviaFileName() + (dry_run ? " (dry run, nothing written): " : ": ") +
         Count(plan.replaced, "record", "records") + " replaced, " +
         Count(plan.filled, "free slot", "free slots") + " filled, " +
         Count(plan.free_left, "free slot remains", "free slots remain") + "; " +
         Count(plan.unchanged, "line", "lines") + " unchanged\n";
}

}  // namespace

int ImportTrivia(const Text& from, bool dry_run, const BulkStreams& streams) {
  std::string text;
  if (!ReadText(from, text, streams)) return kBulkFault;
  RecordFile file;
  // A dry run only reads: it works on a file no one may write, too.
  if (!OpenForBulk(file, dry_run ? RecordAccess::kRead : RecordAccess::kReadWrite, streams)) return kBulkFault;
  TriviaRecords records;
  if (int err = ReadTriviaRecords(file, records)) {
    BulkMessage(streams, FileProblem("cannot read it", err));
    return kBulkFault;
  }

  const ParsedText parsed = ParseTriviaText(text);
  const ImportPlan plan = PlanImport(records.View(), parsed);
  if (!plan.faults.empty()) {
    for (const TextFault& f : plan.faults)
      std::fprintf(streams.err, "%s:%d: %s\n", SourceName(from).c_str(), f.line, f.what.c_str());
    BulkMessage(streams, Count(static_cast<int>(plan.faults.size()), "fault", "faults") + "; nothing written");
    return kBulkFault;
  }
  if (dry_run || plan.changed.empty()) {
    std::fputs(Summary(plan, dry_run).c_str(), streams.out);
    return std::fflush(streams.out) == 0 ? kBulkDone : kBulkFault;
  }

  const sigset_t old = HoldEndingSignals();
  RecordFileSize size;
  int err = SizeOfTriviaFile(file, size);
  if (err || size.records < static_cast<std::int64_t>(records.count)) {
    BulkMessage(streams, err ? FileProblem("cannot read it", err)
                             : TriviaFileName() + " was cut by another program while the import was checked; nothing written");
    LetSignalsIn(old);
    return kBulkFault;
  }
  std::int64_t failed_at = -1;
  err = WriteRuns(file, plan, parsed, records, failed_at);
  if (err && failed_at >= 0) {
    BulkMessage(streams, FileProblem("writing record " + std::to_string(failed_at) + " failed", err) +
                             "; the records written before it were put back");
  } else if (err) {
    BulkMessage(streams, FileProblem("the records were written but could not be forced to the disk", err));
  } else {
    std::fputs(Summary(plan, false).c_str(), streams.out);
    std::fflush(streams.out);
  }
  CloseRecordFile(file);
  LetSignalsIn(old);
  return err ? kBulkFault : kBulkDone;
}
