// Records read in blocks from a source of records (the data file, or records held in
// memory): the whole file in order, or the records of some numbers, those close
// together read with one read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "editor/trivia_record.h"

// Reads records first..first+count-1 into `into`; `got` tells how many whole records
// came (fewer where the file ends). 0 or the errno.
using RecordSource = std::function<int(std::int64_t first, std::int64_t count, TriviaRecord* into, std::int64_t& got)>;

// Records read at a time; records this far apart are read apart, not with the records
// between them.
constexpr std::int64_t kReadBlockRecords = 1024;
constexpr std::int64_t kReadGapRecords = 8;

// Records 0 to records-1 handed to `look` in order, until it says false or the source
// ends (a file cut by another program meanwhile); `seen` tells how many were looked
// at. 0 or the errno.
int ForEachRecordOf(const RecordSource& source, std::int64_t records,
                    const std::function<bool(std::int64_t n, const TriviaRecord& record)>& look, std::int64_t& seen);

// The end of the block that starts at numbers[at] (ascending numbers): the numbers
// after it up to kReadBlockRecords records on, none far from the one before.
size_t BlockOfNumbersEnd(std::span<const std::int64_t> numbers, size_t at);

// Each record of `numbers` (ascending) handed to `look` with its index, a block at a
// time. ENXIO when the source no longer holds one of them.
int ForEachRecordAmong(const RecordSource& source, std::span<const std::int64_t> numbers,
                       const std::function<void(size_t i, const TriviaRecord& record)>& look);
