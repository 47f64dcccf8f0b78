// The editor's two command-line modes: the whole of "trivia.dat" exported as text,
// and questions imported from text into their records and free slots. Neither uses
// the console; each gives the program's exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/files/file_services.h"
#include "console/text.h"
#include "editor/trivia_file.h"
#include "editor/trivia_text.h"

// Where the modes read and write when a file name is "-", and where they report.
struct BulkStreams {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Exit statuses: done, or a fault that left the data file as it was.
constexpr int kBulkDone = 0;
constexpr int kBulkFault = 1;

// Every record, one line each after the header, to the file `to` ("-": standard output),
// in the text form of the set. In code page 437 a record that the form cannot carry
// refuses the whole export.
int ExportTrivia(const std::string& to, const BulkStreams& streams = {}, TextCharSet set = TextCharSet::kUtf8);

// The lines of `from` ("-": standard input) into the file's records, all or nothing.
// A dry run checks and counts the same and writes nothing.
int ImportTrivia(const std::string& from, bool dry_run, const BulkStreams& streams = {},
                 TextCharSet set = TextCharSet::kUtf8);

// ---- Shared by the two modes ----------------------------------------------------------

// "wdkedit: " and the message, on the error stream.
void BulkMessage(const BulkStreams& streams, const std::string& message);
// How many records a message names; the rest are counted.
constexpr size_t kNamedRecords = 20;
// "record 3", "records 3 and 7", "records 3, 7 and 9", the first kNamedRecords of them.
std::string RecordsInWords(const std::vector<std::int64_t>& records);
// The message for a failed system call on the data file.
std::string FileProblem(const std::string& doing, int err);
// The data file opened after the checks every mode makes: it is there and opens,
// for reading only or for writing too, and its in-use lock is shared as `user`.
// False after a message.
bool OpenForBulk(RecordStore& store, RecordAccess access, TriviaUser user, const BulkStreams& streams);
