// Export: the header, then one line of glyphs per record, in record order.

#include <cerrno>
#include <cstring>
#include <vector>

#include "editor/bulk.h"
#include "editor/trivia_file.h"
#include "editor/trivia_text.h"

namespace {

// Records per write to the output.
constexpr size_t kLinesPerWrite = 512;

// Length bytes beyond the field are clamped as the browser clamps them, and named.
void ReportDamage(const std::vector<TriviaRecord>& records, const BulkStreams& streams) {
  for (size_t n = 0; n < records.size(); ++n)
    if (records[n].answer[0] > kAnswerLimit)
      BulkMessage(streams, "record " + std::to_string(n) + ": the answer's length byte is " +
                               std::to_string(records[n].answer[0]) + ", more than its 100 characters; " +
                               "exported as those 100");
}

// Whatever the editor leaves out of the file is said, not passed over in silence.
void ReportLeftOut(const TriviaFileSize& size, const BulkStreams& streams) {
  if (size.records > kBrowsableRecords)
    BulkMessage(streams, TriviaFileName() + " holds " + std::to_string(size.records) +
                             " records; only the first 32768, which the editor works on, are exported");
  if (size.extra_bytes > 0)
    BulkMessage(streams, TriviaFileName() + " ends in " + std::to_string(size.extra_bytes) +
                             " bytes that are no whole record; they are not exported");
}

bool WriteAll(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

int ExportTrivia(const Text& to, const BulkStreams& streams) {
  RecordFile file;
  if (!OpenForBulk(file, false, streams)) return kBulkFault;
  std::vector<TriviaRecord> records;
  TriviaFileSize size;
  if (int err = SizeOfTriviaFile(file, size); err || (err = ReadTriviaRecords(file, records))) {
    BulkMessage(streams, FileProblem("cannot read it", err));
    return kBulkFault;
  }
  CloseRecordFile(file);

  const bool to_stdout = to.empty() || to == "-";
  std::FILE* out = to_stdout ? streams.out : std::fopen(to.c_str(), "w");
  if (!out) {
    BulkMessage(streams, to + ": cannot write it: " + std::strerror(errno));
    return kBulkFault;
  }
  ReportDamage(records, streams);
  ReportLeftOut(size, streams);

  std::string text(kTextHeader);
  text += '\n';
  bool ok = true;
  for (size_t n = 0; n < records.size() && ok; ++n) {
    AppendTextLine(text, static_cast<std::int64_t>(n), QuestionText(records[n]), AnswerText(records[n]));
    if ((n + 1) % kLinesPerWrite == 0) {
      ok = WriteAll(out, text);
      text.clear();
    }
  }
  ok = ok && WriteAll(out, text) && std::fflush(out) == 0;
  int err = errno;
  if (!to_stdout && std::fclose(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    BulkMessage(streams, (to_stdout ? std::string("standard output") : to) + ": the export could not be written whole: " +
                             std::strerror(err));
    return kBulkFault;
  }
  return kBulkDone;
}
