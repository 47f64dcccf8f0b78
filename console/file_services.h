// File services: the presence test, record files and text files. A failed guarded
// operation ends the program with the run-time error report at the caller's place.
#pragma once

#include <cstdint>

#include "console/run_time_error.h"
#include "console/text.h"

// True when the path names an existing entry that is not a directory. Never fails.
bool FilePresent(const Text& path);

// A file of fixed-size records, numbered from 0.
struct RecordFile {
  int fd = -1;
  int record_size = 0;
  std::int64_t position = 0;  // the record the next read or write takes
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();
};

// Unguarded: returns 0 or the error number, and the program goes on.
int TryOpenRecordFile(RecordFile& f, const Text& path, int record_size);
void OpenRecordFile(RecordFile& f, const Text& path, int record_size, const Here& where = Here::current());
std::int64_t RecordCount(RecordFile& f, const Here& where = Here::current());
void SeekRecord(RecordFile& f, std::int64_t n, const Here& where = Here::current());
void ReadRecord(RecordFile& f, void* record, const Here& where = Here::current());
// Reads up to `count` whole records from the position in one go; returns how many it got.
std::int64_t ReadRecordBlock(RecordFile& f, void* records, std::int64_t count, const Here& where = Here::current());
// Writes the whole record with one positioned write and waits until it is on the disk.
void WriteRecord(RecordFile& f, const void* record, const Here& where = Here::current());
void CloseRecordFile(RecordFile& f, const Here& where = Here::current());

// A file of lines ended by carriage return and line feed, written through a 128-byte buffer.
struct TextFile {
  int fd = -1;
  char buffer[128] = {};
  int used = 0;
  std::int64_t append_from = -1;  // where an append began; a failed write cuts the file back there
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};

// Opens an existing file to add lines at its end; a Ctrl-Z among the last 128 bytes
// cuts the file there first.
void OpenTextForAppend(TextFile& f, const Text& path, const Here& where = Here::current());
// Creates the file, or empties an existing one.
void CreateTextFile(TextFile& f, const Text& path, const Here& where = Here::current());
void WriteTextLine(TextFile& f, const Text& text, const Here& where = Here::current());
// Writes out what is pending, waits until it is on the disk, releases the file.
void CloseTextFile(TextFile& f, const Here& where = Here::current());
