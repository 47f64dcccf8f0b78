// Export: the header, then one line of glyphs per record, in record order.

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <vector>

#include "editor/bulk.h"
#include "editor/trivia_file.h"
#include "editor/trivia_text.h"

namespace {

// Records read, and lines written, at a time.
constexpr std::int64_t kBlockRecords = 512;

// Length bytes beyond the field are clamped as the browser clamps them, and named.
void ReportDamage(std::int64_t n, const TriviaRecord& record, const BulkStreams& streams) {
  if (record.answer[0] > kAnswerLimit)
    BulkMessage(streams, "record " + std::to_string(n) + ": the answer's length byte is " +
                             std::to_string(record.answer[0]) + ", more than its 100 characters; exported as those 100");
}

// Whatever the editor leaves out of the file is said, not passed over in silence.
void ReportLeftOut(const RecordFileSize& size, const BulkStreams& streams) {
  if (size.records > kBrowsableRecords)
    BulkMessage(streams, TriviaFileName() + " holds " + std::to_string(size.records) +
                             " records; only the first " + std::to_string(kBrowsableRecords) +
                             ", which the editor works on, are exported");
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
  if (!OpenForBulk(file, RecordAccess::kRead, streams)) return kBulkFault;
  RecordFileSize size;
  if (int err = SizeOfTriviaFile(file, size)) {
    BulkMessage(streams, FileProblem("cannot read it", err));
    return kBulkFault;
  }
  const bool to_stdout = to.empty() || to == "-";
  std::FILE* out = to_stdout ? streams.out : std::fopen(to.c_str(), "w");
  if (!out) {
    BulkMessage(streams, to + ": cannot write it: " + std::strerror(errno));
    return kBulkFault;
  }
  // A block of records read, its lines written, and the next; the file is read as
  // far as it goes, should another program cut it meanwhile.
  std::vector<TriviaRecord> block(kBlockRecords);
  std::string text(kTextHeader);
  text += '\n';
  const std::int64_t count = std::min(size.records, kBrowsableRecords);
  bool ok = true;
  int err = 0;
  for (std::int64_t first = 0; first < count && ok; first += kBlockRecords) {
    std::int64_t got = 0;
    if ((err = ReadTriviaRecordsAt(file, first, block.data(), std::min(kBlockRecords, count - first), got))) {
      BulkMessage(streams, FileProblem("cannot read it", err));
      if (!to_stdout) std::fclose(out);
      return kBulkFault;
    }
    for (std::int64_t i = 0; i < got; ++i) {
      const TriviaRecord& r = block[static_cast<size_t>(i)];
      ReportDamage(first + i, r, streams);
      AppendTextLine(text, first + i, QuestionBytes(r), AnswerBytes(r));
    }
    ok = WriteAll(out, text);
    text.clear();
    if (got < std::min(kBlockRecords, count - first)) break;
  }
  ReportLeftOut(size, streams);
  ok = ok && WriteAll(out, text) && std::fflush(out) == 0;
  err = errno;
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
