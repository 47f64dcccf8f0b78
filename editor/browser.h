// The record browser's limits. BrowseTrivia itself is declared in editor.h.
#pragma once

#include <cstdint>

// The browser runs at most this many passes through the file.
constexpr int kBrowserPasses = 11;
// Record numbers are signed 16-bit: a longer file is browsed over its first 32768
// records, and no record number ever wraps negative.
constexpr std::int64_t kBrowsableRecords = 32768;
// The empty-slot search reads the file in sequential blocks of this many records.
constexpr int kSearchBlockRecords = 64;

// The last record number for a file of `count` whole records: -1 when empty, at most 32767.
std::int16_t LastRecordNumber(std::int64_t count);
