// File services: the presence check, record files and text files. A failed guarded
// operation ends the program with the run-time error report at the caller's place.
#pragma once

#include <signal.h>

#include <cstddef>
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

// ---- Locks between the programs that use a record file ---------------------------------

// Advisory open file description locks: each belongs to one opening of the file and
// ends with its closing. The DOS programs under an emulator take none.
enum class RecordLock {
  kInUse,     // shared while a program works with the records; exclusive for a change no reader may see
  kChanging,  // exclusive while records are changed in place, or an undo file is put back
};
enum class LockMode { kShared, kExclusive };
enum class LockWait { kWait, kNoWait };

// Gives 0; EWOULDBLOCK when another opening holds the lock and kNoWait was asked
// (`holder`: its process id where the lock tells it, else 0); or the errno. A file
// system that keeps no locks gives 0: there is no one to keep out.
int LockRecordFile(RecordFile& f, RecordLock lock, LockMode mode, LockWait wait, long& holder);
void UnlockRecordFile(RecordFile& f, RecordLock lock);

// ---- Signals while records are written -------------------------------------------------

// Every signal that can wait waits (all but the faults of the program itself), and a
// write past the file-size limit fails with EFBIG instead of ending the program.
struct HeldSignals {
  sigset_t mask;                  // as it was
  struct sigaction file_size_action;
};
HeldSignals HoldSignals();
void LetSignalsIn(const HeldSignals& held);

// ---- Changes in place, all or nothing ----------------------------------------------------

// A change of records that keeps the file (its inode: a program that holds it open
// keeps it) and is all or nothing across a crash: the old bytes of the records about
// to change go to an undo file (a header, the records, a checksum), which is forced to
// the disk with its directory; then the records are written in place and forced to
// the disk; then the undo file goes. An undo file found later is a change cut short:
// its records are put back. All the way the signals are held and the change lock taken.
struct StreamChecksum {
  std::uint64_t lanes[8] = {};
  unsigned char pending[64] = {};  // bytes not yet taken in
  size_t pending_size = 0;
  std::uint64_t total = 0;
};
struct RecordChange {
  RecordFile* file = nullptr;
  Text undo_path;
  int undo_fd = -1;
  std::uint64_t runs = 0;        // runs of old records saved
  std::uint64_t body_bytes = 0;  // after the header
  StreamChecksum checksum;       // of the body so far
  bool sealed = false;
  bool begun = false;
  HeldSignals held;
};

// What became of an undo file that a change left behind, or of a change undone.
struct PutBack {
  enum class Outcome {
    kNothing,   // no undo file
    kPutBack,   // its records were put back, forced to the disk, and it is removed
    kCutShort,  // cut short while it was written (the file was not touched yet): removed
    kNotOurs,   // a file of that name that is no undo file: left as it is
    kFailed,    // the put-back failed: the undo file stays for the next start
  };
  Outcome outcome = Outcome::kNothing;
  std::int64_t records = 0;  // records put back
  int err = 0;               // kFailed, kNotOurs: the errno of what failed
};

// Begins a change of `file` (open for writing, record size at most 64 KiB): holds the
// signals, takes the change lock, waiting the moment another change takes, and puts
// back what an earlier change left in `undo_path` (`leftover` tells). 0 or the errno;
// a failure ends the change.
int BeginRecordChange(RecordChange& change, RecordFile& file, const Text& undo_path, PutBack& leftover);
// Saves the old bytes of records first..first+count-1, as the file holds them now, in
// the undo file (made by the first call, never over an existing file).
int SaveOldRecords(RecordChange& change, std::int64_t first, std::int64_t count, const void* old_records);
// Completes the undo file and forces it to the disk with its directory. After it, and
// only after it, the records may be written in place (WriteRecordRun).
int SealUndoFile(RecordChange& change);
// Forces the records to the disk and removes the undo file: the change is made, and
// ended (the lock released, the signals let in). On a failure the change is still
// open, to be undone.
int FinishRecordChange(RecordChange& change);
// The saved records put back, forced to the disk, the undo file removed: the file is
// as it was. Ends the change.
PutBack UndoRecordChange(RecordChange& change);
// The put-back of what a change cut short left in `undo_path`, at a start: `path` is
// opened for writing only when there is such a file, and it is put back under the
// change lock, so a change still running is waited for, never undone.
PutBack PutBackLeftover(const Text& path, int record_size, const Text& undo_path);

// ---- Files replaced whole ------------------------------------------------------------

// A file replaced all or nothing: the new content goes to a file made beside it,
// "NAME.new-XXXXXX", with the old one's mode and owner; that file is forced to the disk
// and renamed over the old one, and the directory is forced. A link is followed and
// the file it names replaced. Every signal that can wait waits from the making of the
// new file to its rename or removal, so none of them leaves it behind.
struct FileReplacement {
  Text path;       // the file replaced
  Text temporary;  // the new file; "" once renamed or removed
  int fd = -1;     // the new file, open for writing its content
  HeldSignals held;
};

// 0 or the errno. A file no one may write gives EACCES, for root too, and so does one
// that is no regular file; a missing one gives ENOENT, unless `may_create`: then the
// new file gets the mode a new file gets.
int BeginFileReplacement(FileReplacement& r, const Text& path, bool may_create);
// The content written to r.fd: forced, renamed over the old file, the directory
// forced. 0 or the errno; on a failure the new file goes and the old one stays.
int FinishFileReplacement(FileReplacement& r);
// The new file removed, the old one as it was.
void AbandonFileReplacement(FileReplacement& r);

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
