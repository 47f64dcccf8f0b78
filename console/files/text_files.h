// Text files: CR LF lines appended after DOS's end-of-file mark or written to a file
// made anew, whole files read and replaced, and files erased.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/file_replacement.h"
#include "console/run_time_error.h"
#include "console/text.h"

// ---- Text files ----------------------------------------------------------------

// A file of lines ended by carriage return and line feed. What is written is held
// until the close and goes out there in one write, so a program stopped before it
// (or killed) leaves the file without any of it.
struct TextFile {
  int fd = -1;
  std::string pending;
  std::int64_t append_from = -1;  // where an append began; a failed write cuts the file back there
  std::int64_t end = 0;           // where the pending lines go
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
  std::int64_t offset = 0;    // the file is cut here first when that is before its end
  const char* line_end = "";  // "\r\n", or "\n" after a lone CR, when the text left ends
                              // in a line of its own; "" when it ends with a line feed or is empty
};
// At the first Ctrl-Z when it is among the last 128 bytes or only padding follows it,
// so that nothing DOS reads is lost; otherwise (no Ctrl-Z, or text after an early one)
// after the last byte.
AppendPoint FindAppendPoint(std::string_view bytes);

// What a path names when it is there but no regular file, for a message: "a
// directory", "a FIFO", "a device", "a socket"; "" for a regular file (or a link to
// one) and for nothing there. The services below refuse every such entry at once,
// with error 5, and never wait on it.
std::string KindOfNonFile(const std::string& path);

// The whole file.
std::string ReadTextFile(const std::string& path, const Here& where = Here::current());

// Opens an existing file to add lines at its end, at the point FindAppendPoint gives:
// a cut there, and a line end first when the text left lacks one.
void OpenTextForAppend(TextFile& f, const std::string& path, const Here& where = Here::current());
// Creates the file, or empties an existing one. A new file gets the permission bits of
// `new_mode` that the umask lets through.
void CreateTextFile(TextFile& f, const std::string& path, mode_t new_mode = 0666, const Here& where = Here::current());
// The most a new file in the folder of `path` gets: the folder's read and write bits (a
// folder only its owner may enter holds files only its owner may read); 0666 when the
// folder cannot be looked at.
mode_t ModeForNewFileIn(const std::string& path);
void WriteTextLine(TextFile& f, const std::string& text, const Here& where = Here::current());
// Writes out what is pending, waits until it is on the disk, releases the file.
void CloseTextFile(TextFile& f, const Here& where = Here::current());

// Replaces the whole file with `bytes`, all or nothing: a new file beside it, forced to
// the disk, renamed over it, and the folder forced. A link is followed and the file it
// names replaced; mode and owner stay. A file with no write bit fails with error 5 and
// stays as it was, as does the file after any other failure.
void ReplaceTextFile(const std::string& path, std::string_view bytes, const Here& where = Here::current());

// Fails where EraseFile would: with error 5 for a file with no write bit, or for one
// its folder does not let go (no write access to the folder, or a sticky folder and
// somebody else's file). Nothing there is no failure. For a check before other files
// are changed.
void RequireErasable(const std::string& path, const Here& where = Here::current());

// Removes the file (a link itself, not what it names) and forces its folder to the
// disk. A file with no write bit fails with error 5 and stays.
void EraseFile(const std::string& path, const Here& where = Here::current());

// ---- The same, giving the error instead of the report ---------------------------------

// For the commands without screens, which say in their own words what went wrong: 0 or
// the errno, EACCES where the guarded form fails with error 5 (no write bit, no regular
// file). The lines are written with their CR LF, in one write, and forced.
int TryReadTextFile(const std::string& path, std::string& bytes);
int TryAppendTextLines(const std::string& path, const std::vector<std::string>& lines);
int TryCreateTextFile(const std::string& path, const std::vector<std::string>& lines, mode_t new_mode = 0666);
int TryReplaceTextFile(const std::string& path, std::string_view bytes);
// The new file of a replacement made and written, to be renamed into place by
// FinishFileReplacement once another change is done (or dropped by
// AbandonFileReplacement): whatever keeps it from being made comes out first.
int PrepareFileReplacement(FileReplacement& r, const std::string& path, std::string_view bytes, bool may_create,
                           mode_t new_mode = 0666);
int CheckWritable(const std::string& path);
// Fails where making the file (anew, or over an old one) would: an old file with no
// write bit or that is no regular file, a folder that takes no new name.
int CheckCanBeMade(const std::string& path);
int CheckErasable(const std::string& path);
int TryEraseFile(const std::string& path);
