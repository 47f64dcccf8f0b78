// The undo file's reader fed any bytes as trivia.und beside a trivia.dat of four
// records, at a start. Whatever the header says (runs past the end, counts that
// overflow, records outside the file), the put-back never crashes or hangs, leaves
// the file's size as it was, writes no record that the undo file's runs do not name,
// no byte past a record's fields from an undo file of the layout that keeps them, and
// nothing at all from an undo file it does not take as whole. Half the
// inputs get a checksum that fits their bytes, so that the runs are read too.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "editor/trivia_file.h"
#include "editor/trivia_recovery.h"
#include "store/checksum.h"
#include "store/undo_file.h"
#include "tests/fuzz/fuzz_directory.h"
#include "tests/support/scripted_io.h"

namespace {

constexpr size_t kRecords = 4;
constexpr int kTriviaFieldBytes = 357;  // the question's and the answer's fields

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// A trivia.dat whose every byte is known.
std::string KnownFile() {
  std::string bytes(kRecords * kTriviaRecordSize, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

// The checksum of the undo file's header as its own bytes, whatever they say.
void FitChecksum(std::string& undo) {
  if (undo.size() < kUndoHeaderSize) return;
  StreamChecksum body;
  ChecksumAdd(body, undo.data() + kUndoHeaderSize, undo.size() - kUndoHeaderSize);
  StreamChecksum whole;
  ChecksumAdd(whole, undo.data(), 120);
  unsigned char tail[16];
  PutLittleEndian(tail, body.total, 8);
  PutLittleEndian(tail + 8, ChecksumValue(body), 8);
  ChecksumAdd(whole, tail, sizeof tail);
  unsigned char sum[8];
  PutLittleEndian(sum, ChecksumValue(whole), 8);
  undo.replace(120, 8, reinterpret_cast<const char*>(sum), 8);
}

bool OfTheFieldsLayout(const std::string& undo) { return undo.compare(0, 19, "wdkedit undo file 3") == 0; }

// The records the runs of the file name, as far as the heads can be read; any record
// a run's head names counts, whatever the header says of the runs.
std::set<size_t> RecordsNamed(const std::string& undo) {
  std::set<size_t> named;
  const bool fields = OfTheFieldsLayout(undo);
  const bool second = undo.compare(0, 19, "wdkedit undo file 2") == 0;
  const size_t header = fields || second ? kUndoHeaderSize : 64;
  const size_t head_size = fields ? kUndoRunHeadSize : 16;
  const size_t per_record =
      fields ? 8 * static_cast<size_t>(PiecesPerRecord(kTriviaFieldBytes))
             : kTriviaRecordSize + (second ? 8 * static_cast<size_t>(PiecesPerRecord(kTriviaRecordSize)) : 0);
  for (size_t at = header; at + head_size <= undo.size();) {
    const auto* head = reinterpret_cast<const unsigned char*>(undo.data() + at);
    const std::uint64_t first = GetLittleEndian(head, 8), count = GetLittleEndian(head + 8, 8);
    const std::uint64_t old_bytes = fields ? GetLittleEndian(head + 16, 8) : 0;
    for (std::uint64_t n = first; n < kRecords && n < first + count && n >= first; ++n)
      named.insert(static_cast<size_t>(n));
    if (count == 0 || count > undo.size() || old_bytes > undo.size()) break;
    at += head_size + static_cast<size_t>(old_bytes) + static_cast<size_t>(count) * per_record;
  }
  return named;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterFuzzDirectory("undo-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string undo(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) FitChecksum(undo);
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
  const std::string file = KnownFile();
  WriteFileBytes("trivia.dat", file);
  WriteFileBytes("trivia.und", undo);

  int err = 0;
  const PutBack put_back = RecoverTriviaFile(err);
  (void)PutBackNote(put_back);
  const std::string now = ReadFileBytes("trivia.dat");
  Require(now.size() == file.size(), "the file's size changed");
  const bool wrote = put_back.outcome == PutBack::Outcome::kRestored ||
                     put_back.outcome == PutBack::Outcome::kRestoredKept ||
                     put_back.outcome == PutBack::Outcome::kFailed;
  if (!wrote) Require(now == file, "an undo file not taken as whole changed the file");
  const std::set<size_t> named = RecordsNamed(undo);
  for (size_t n = 0; n < kRecords; ++n) {
    if (OfTheFieldsLayout(undo))
      Require(now.compare(n * kTriviaRecordSize + kTriviaFieldBytes, kTriviaRecordSize - kTriviaFieldBytes, file,
                          n * kTriviaRecordSize + kTriviaFieldBytes, kTriviaRecordSize - kTriviaFieldBytes) == 0,
              "a byte past a record's fields was written");
    if (named.count(n)) continue;
    Require(now.compare(n * kTriviaRecordSize, kTriviaRecordSize, file, n * kTriviaRecordSize, kTriviaRecordSize) == 0,
            "a record no run names was written");
  }
  return 0;
}
