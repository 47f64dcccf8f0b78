// Console and file services shared by both programs: coloured text at the cursor,
// clearing, cursor placement, single keys and typed lines, the timed wait, record and
// text files, and the one way a failed operation ends a program.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

struct ConsoleIo;
struct ScreenModel;

// A text: bytes shown through code page 437, passed by value.
using Text = std::string;

// The call site of a guarded operation, named in the run-time error report.
using Here = std::source_location;

// ---- Set-up and ends ----------------------------------------------------------

// Sets up the console on the process's terminal: raw mode, window size, start-up
// cursor position, attribute light grey.
void SetUpConsole();
// The same on any ConsoleIo (tests use a scripted one).
void SetUpConsoleWith(ConsoleIo& io);

// Brings the terminal up to date, restores it and exits with the status.
[[noreturn]] void EndProgram(int status);

// Tests replace the exit: the hook is called with the status and must not return
// (it throws). nullptr puts the real exit back.
using ProgramEndHook = void (*)(int status);
void SetProgramEndHook(ProgramEndHook hook);

// The screen as the program sees it.
const ScreenModel& ConsoleScreen();

// Brings the terminal up to date with the screen now. Reads, waits and ends do it themselves.
void PresentScreen();

// ---- Output ---------------------------------------------------------------------

void SetColour(int n);  // 16 and above: low four bits, blinking
void WriteText(const Text& text);
void WriteLineEnd();
void ClearWindow();
void PlaceCursor(int col, int row);  // outside the window: ignored

// ---- Input ----------------------------------------------------------------------

// One key, no echo. A key without a character gives 0, then its scan code on the next call.
int ReadKeystroke();
// One typed line with echo and the line editing keys; at most 126 characters.
Text ReadTypedLine();
// A whole number typed on a line; false when what was typed is not one.
bool ReadTypedNumber(std::int32_t& value);
void WaitMilliseconds(int ms);

// ---- Run-time errors -------------------------------------------------------------

// "Runtime error NNN at SSSS:OOOO." where SSSS names the source file and OOOO the line.
Text RunTimeErrorText(int number, const Here& where);
// Shows the report on standard output and ends the program with the number as status.
[[noreturn]] void RunTimeError(int number, const Here& where = Here::current());
// The PC error number for a failed system call's errno.
int ErrorNumberFromErrno(int err);

// ---- Files -------------------------------------------------------------------------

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
