// What export and import share: their messages and the opening of the data file.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "editor/bulk.h"
#include "editor/trivia_file.h"
#include "editor/trivia_text.h"
#include "editor/trivia_waits.h"

void BulkMessage(const BulkStreams& streams, const std::string& message) {
  std::fprintf(streams.err, "wdkedit: %s\n", message.c_str());
}

std::string FileProblem(const std::string& doing, int err) {
  return TriviaFileName() + ": " + doing + ": " + FaultWords(err);
}

// The file is found as the interactive program finds it: present and no directory.
bool OpenForBulk(RecordStore& store, RecordAccess access, TriviaUser user, const BulkStreams& streams) {
  if (!FilePresent(TriviaFileName())) {
    BulkMessage(streams, TriviaFileName() + ": no such file here; run wdkedit in the directory that holds it");
    return false;
  }
  if (int err = OpenTriviaFileFor(store, access, user)) {
    if (err == ECANCELED) return false;  // a wait given up: it said so
    if (err == kForeignLock) {
      BulkMessage(streams, ForeignLockWords());
      return false;
    }
    const bool writing = access == RecordAccess::kReadWrite;
    // A FIFO, a device or a socket bearing the name is said to be one.
    BulkMessage(streams, TriviaFileName() + ": " + (writing ? "cannot open it for writing" : "cannot open it") + ": " +
                             OpeningFaultWords(err, KindOfName(TriviaFileName())));
    return false;
  }
  return true;
}

std::string RecordsInWords(const std::vector<std::int64_t>& records) {
  const size_t named = std::min(records.size(), kNamedRecords);
  std::vector<std::string> items;
  for (size_t i = 0; i < named; ++i) items.push_back(std::to_string(records[i]));
  if (named < records.size()) items.push_back(std::to_string(records.size() - named) + " more");
  return (records.size() == 1 ? "record " : "records ") + ListInWords(items);
}
