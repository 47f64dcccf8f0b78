// Records read in blocks from a source of records.

#include "editor/record_source.h"

#include <algorithm>
#include <cerrno>
#include <vector>

// Reads records through a caller's source in blocks and hands them on one by one. The walk over a
// whole range takes an early end of the data as its own end and reports success, with `seen`
// giving the shortfall; the walk over chosen numbers fails with ENXIO instead. BlockOfNumbersEnd
// decides which of those numbers share a read.
int ForEachRecordOf(const RecordSource& source, std::int64_t records,
                    const std::function<bool(std::int64_t n, const TriviaRecord& record)>& look, std::int64_t& seen) {
  seen = 0;
  std::vector<TriviaRecord> block(static_cast<size_t>(std::min(kReadBlockRecords, std::max<std::int64_t>(records, 0))));
  for (std::int64_t first = 0; first < records; first += kReadBlockRecords) {
    const std::int64_t count = std::min(kReadBlockRecords, records - first);
    std::int64_t got = 0;
    if (int err = source(first, count, block.data(), got)) return err;
    for (std::int64_t i = 0; i < got; ++i) {
      ++seen;
      if (!look(first + i, block[static_cast<size_t>(i)])) return 0;
    }
    if (got < count) break;  // cut by another program meanwhile: the records still there
  }
  return 0;
}

size_t BlockOfNumbersEnd(std::span<const std::int64_t> numbers, size_t at) {
  size_t end = at + 1;
  // For 5, 9, 17, 30 from index 0 the end is 3: the gaps 4 and 8 are allowed, 13 is not, so one
  // read covers records 5 to 17.
  while (end < numbers.size() && numbers[end] < numbers[at] + kReadBlockRecords &&
         numbers[end] - numbers[end - 1] <= kReadGapRecords)
    ++end;
  return end;
}

int ForEachRecordAmong(const RecordSource& source, std::span<const std::int64_t> numbers,
                       const std::function<void(size_t i, const TriviaRecord& record)>& look) {
  std::vector<TriviaRecord> block;
  for (size_t i = 0; i < numbers.size();) {
    const size_t end = BlockOfNumbersEnd(numbers, i);
    const std::int64_t first = numbers[i];
    const std::int64_t count = numbers[end - 1] - first + 1;
    block.resize(static_cast<size_t>(count));
    std::int64_t got = 0;
    if (int err = source(first, count, block.data(), got)) return err;
    for (; i < end; ++i) {
      // The numbers before this one have already gone to `look`.
      if (numbers[i] >= first + got) return ENXIO;  // cut by another program meanwhile
      look(i, block[static_cast<size_t>(numbers[i] - first)]);
    }
  }
  return 0;
}
