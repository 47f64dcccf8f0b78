// The trivia record reader fed any 615 bytes. The texts it gives come from inside
// their fields and within their limits; a record read and written back is the same
// bytes; storing a text just read changes nothing but a damaged length; and the
// browser shows the record, searches and jumps without sending the terminal
// anything but glyphs and its own sequences, and without changing the file.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "editor/editor.h"
#include "editor/trivia_record.h"
#include "tests/fuzz/fuzz_directory.h"
#include "tests/hardening/renderer_output.h"
#include "tests/support/scripted_io.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

void CheckTexts(const TriviaRecord& r) {
  std::string q = QuestionText(r);
  std::string a = AnswerText(r);
  Require(q.size() == r.question[0], "the question's length is not its length byte");
  Require(a.size() == std::min<size_t>(r.answer[0], 100), "the answer's length is not its clamped length byte");
  Require(q == Bytes(r.question + 1, q.size()), "the question is not the bytes of its field");
  Require(a == Bytes(r.answer + 1, a.size()), "the answer is not the bytes of its field");
  Require(IsEmptySlot(r) == (q == "Nada"), "the empty-slot test disagrees with the question");
}

void CheckStoringWhatWasRead(const TriviaRecord& r) {
  TriviaRecord copy = r;
  SetQuestion(copy, QuestionText(r));
  SetAnswer(copy, AnswerText(r));
  TriviaRecord expected = r;
  if (expected.answer[0] > 100) expected.answer[0] = 100;  // the answer's field holds 100 characters
  Require(std::memcmp(&copy, &expected, sizeof copy) == 0, "storing the texts just read changed the record");
}

// The file services: the record read from one file and written to another.
void CheckRoundTrip(const std::string& bytes, TriviaRecord& r) {
  WriteFileBytes("trivia.dat", bytes);
  WriteFileBytes("copy.dat", std::string(sizeof r, '\0'));
  RecordFile in, out;
  OpenRecordFile(in, "trivia.dat", kTriviaRecordSize);
  Require(RecordCount(in) == 1, "one record is not counted as one");
  SeekRecord(in, 0);
  ReadRecord(in, &r);
  Require(Bytes(&r, sizeof r) == bytes, "the record read is not the file's bytes");
  OpenRecordFile(out, "copy.dat", kTriviaRecordSize);
  std::int64_t written = 0;
  Require(WriteRecordRun(out, 0, &r, 1, written) == 0 && written == 1, "the record could not be written back");
  CloseRecordFile(in);
  CloseRecordFile(out);
  Require(ReadFileBytes("copy.dat") == bytes, "the record written back is not the bytes read");
}

// The browser over a file of this one record: first, last, a search, a jump, Esc.
void CheckBrowser(const std::string& bytes) {
  ScriptedIo io;
  for (const char* key : {"F", "L", "S", "\r", "J0\r", "N", "\x1b"}) io.Type(key);
  StartConsole(io);
  int status = RunUntilEnd([] { BrowseTrivia(); });
  Require(status == -1, "the browser did not return on Esc");
  Require(ReadFileBytes("trivia.dat") == bytes, "browsing changed the file");
  std::string problem = ForeignOutput(io.output, {80, 25, false});
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  Require(problem.empty(), "foreign bytes sent to the terminal");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterFuzzDirectory("fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  // Any 615 bytes: a shorter input is padded with a pattern, a longer one cut.
  std::string bytes(reinterpret_cast<const char*>(data), std::min<size_t>(size, kTriviaRecordSize));
  for (size_t i = bytes.size(); i < kTriviaRecordSize; ++i) bytes += static_cast<char>(i * 37);
  TriviaRecord r;
  CheckRoundTrip(bytes, r);
  CheckTexts(r);
  CheckStoringWhatWasRead(r);
  CheckBrowser(bytes);
  return 0;
}
