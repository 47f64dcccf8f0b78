// File services: the presence check, record files and text files. A failed guarded
// operation ends the program with the run-time error report at the caller's place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/run_time_error.h"
#include "console/text.h"

// True when the path names an existing entry that is not a directory. Never fails.
bool FilePresent(const Text& path);

// ---- Record files -------------------------------------------------------------------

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

enum class RecordAccess { kRead, kReadWrite };

// The size of a record file: its whole records and the bytes after the last of them.
struct RecordFileSize {
  std::int64_t records = 0;
  std::int64_t extra_bytes = 0;
};

// Each operation comes in two forms. The guarded form ends the program with the
// run-time error report at the caller's place. The unguarded form gives 0 or the
// errno of what failed, for a caller that puts the failure into words itself.
// Opening a file for writing refuses one that no one may write (root too), and a
// directory is refused either way.

// ---- Unguarded: 0 or the errno --------------------------------------------------------

int OpenRecordFileFor(RecordFile& f, const Text& path, int record_size, RecordAccess access);
int SizeOfRecordFile(RecordFile& f, RecordFileSize& size);
// Up to `count` records from record `first` on into `records`; `got` tells how many
// whole records came (fewer where the file ends).
int ReadRecordRun(RecordFile& f, std::int64_t first, void* records, std::int64_t count, std::int64_t& got);
// `count` records from record `first` on, in place, not yet forced to the disk;
// `written` tells how many whole records went before a failure (the next one may be
// written in part).
int WriteRecordRun(RecordFile& f, std::int64_t first, const void* records, std::int64_t count,
                   std::int64_t& written);
// Waits until what was written is on the disk.
int ForceRecordFile(RecordFile& f);

// ---- Guarded ------------------------------------------------------------------------

// Opens for reading and writing. The one unguarded form that gives the PC error
// number instead (0 for success), for the trial opening of the editor's start-up check.
void OpenRecordFile(RecordFile& f, const Text& path, int record_size, const Here& where = Here::current());
int TryOpenRecordFile(RecordFile& f, const Text& path, int record_size);
std::int64_t RecordCount(RecordFile& f, const Here& where = Here::current());
void SeekRecord(RecordFile& f, std::int64_t n, const Here& where = Here::current());
void ReadRecord(RecordFile& f, void* record, const Here& where = Here::current());
// Reads up to `count` whole records from the position in one go; returns how many it got.
std::int64_t ReadRecordBlock(RecordFile& f, void* records, std::int64_t count, const Here& where = Here::current());
// Writes the whole record with one positioned write and waits until it is on the disk.
// A record the disk takes only in part is put back as it was.
void WriteRecord(RecordFile& f, const void* record, const Here& where = Here::current());
void CloseRecordFile(RecordFile& f, const Here& where = Here::current());

// ---- Text files ----------------------------------------------------------------

// A file of lines ended by carriage return and line feed. What is written is held
// until the close and goes out there in one write, so a program stopped before it
// (or killed) leaves the file without any of it.
struct TextFile {
  int fd = -1;
  std::string pending;
  std::int64_t append_from = -1;  // where an append began; a failed write cuts the file back there
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};

// DOS reads a text file up to its first end-of-file mark, Ctrl-Z, and nothing after it.
struct EndOfFileMark {
  enum class Kind {
    kNone,           // no Ctrl-Z: DOS reads every byte
    kInTail,         // the first Ctrl-Z is among the last 128 bytes
    kBeforePadding,  // farther back, and only padding follows (Ctrl-Z, NUL, space, CR, LF)
    kBeforeText,     // farther back, and text follows that DOS never reads
  };
  Kind kind = Kind::kNone;
  std::int64_t offset = -1;  // of the first Ctrl-Z; -1 for kNone
};
EndOfFileMark FindEndOfFileMark(std::string_view bytes);

// Where lines appended to a text of these bytes begin, and what comes before them.
struct AppendPoint {
  std::int64_t offset = 0;  // the file is cut here first when that is before its end
  const char* line_end = "";  // "\r\n", or "\n" after a lone CR, when the text left ends
                              // in a line of its own; "" when it ends with a line feed or is empty
};
// At the first Ctrl-Z when it is among the last 128 bytes or only padding follows it,
// so that nothing DOS reads is lost; otherwise (no Ctrl-Z, or text after an early one)
// after the last byte.
AppendPoint FindAppendPoint(std::string_view bytes);

// The whole file; a device or other file that is no regular one gives nothing.
std::string ReadTextFile(const Text& path, const Here& where = Here::current());

// Opens an existing file to add lines at its end, at the point FindAppendPoint gives:
// a cut there, and a line end first when the text left lacks one.
void OpenTextForAppend(TextFile& f, const Text& path, const Here& where = Here::current());
// Creates the file, or empties an existing one.
void CreateTextFile(TextFile& f, const Text& path, const Here& where = Here::current());
void WriteTextLine(TextFile& f, const Text& text, const Here& where = Here::current());
// Writes out what is pending, waits until it is on the disk, releases the file.
void CloseTextFile(TextFile& f, const Here& where = Here::current());

// Replaces the whole file with `bytes`, all or nothing: a new file beside it, forced to
// the disk, renamed over it, and the folder forced. A link is followed and the file it
// names replaced; mode and owner stay. A file with no write bit fails with error 5 and
// stays as it was, as does the file after any other failure.
void ReplaceTextFile(const Text& path, std::string_view bytes, const Here& where = Here::current());

// Fails with error 5 where EraseFile would: the entry is a file with no write bit.
// Nothing there is no failure. For a check before other files are changed.
void RequireErasable(const Text& path, const Here& where = Here::current());

// Removes the file (a link itself, not what it names) and forces its folder to the
// disk. A file with no write bit fails with error 5 and stays.
void EraseFile(const Text& path, const Here& where = Here::current());
