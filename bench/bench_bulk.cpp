// Export and import of a 32768-record "trivia.dat", in this process, each against the
// plain file work it cannot do without, measured in the same run:
// - export to a file, against one sequential read of the data file and one write of
//   as many bytes as the export gives to a new file, forced and renamed over the old;
// - an import of 32768 new questions into as many free slots, against one
//   sequential write of the whole file and its fsync;
// - an import of 1000 new questions, and one that changes every record, each against
//   the usual atomic replacement: the whole file written anew, forced to the disk and
//   renamed over the old one (an import changes the records in place instead, through
//   an undo file, and keeps the file's inode).
// The two sides alternate, each run on a file made afresh and put on the disk before
// the clock starts; the figure is the median of each side's runs.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/report.h"
#include "bench/trivia_files.h"
#include "editor/bulk.h"
#include "editor/trivia_file.h"

namespace {

constexpr int kRecords = 32768;
constexpr int kRuns = 15;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) Fail("cannot read " + path);
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// Writes the bytes whole; with `sync`, on the disk before it returns.
void WriteWhole(const std::string& path, const char* bytes, size_t size, bool sync) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot write " + path);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n <= 0) Fail("short write to " + path);
    done += static_cast<size_t>(n);
  }
  if (sync && ::fsync(fd) != 0) Fail("fsync of " + path);
  ::close(fd);
}

// ---- Export -------------------------------------------------------------------------

double TimeExport(std::FILE* quiet) {
  auto start = Clock::now();
  if (ExportTrivia("export.txt", {stdin, quiet, quiet}) != kBulkDone) Fail("the export failed");
  return MsSince(start);
}

// One read of the whole data file, then as many bytes written as the export wrote.
double TimeReadAndWrite(std::vector<char>& buffer, size_t export_size) {
  auto start = Clock::now();
  int fd = ::open("trivia.dat", O_RDONLY | O_CLOEXEC);
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(done));
    if (n <= 0) Fail("short read of trivia.dat");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // An export replaces its file only once the new one is on the disk: so does the reference.
  WriteWhole("reference.new", buffer.data(), export_size, true);
  if (::rename("reference.new", "reference.txt") != 0) Fail("cannot rename reference.new");
  return MsSince(start);
}

// ---- Import -------------------------------------------------------------------------

// `count` free slots, on the disk.
void WriteFreeSlots(const std::string& free_slots) {
  WriteWhole("trivia.dat", free_slots.data(), free_slots.size(), true);
}

std::string FreeSlots(int count) {
  std::string slot(kTriviaRecordSize, '\0');
  slot.replace(0, 5, "\x04Nada");
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * slot.size());
  for (int n = 0; n < count; ++n) bytes += slot;
  return bytes;
}

std::string NewQuestions(int count) {
  std::string text;
  for (int n = 0; n < count; ++n)
    text += "\tQuestion " + std::to_string(n) + ": which number comes right after " + std::to_string(n) + "?\tanswer " +
            std::to_string(n + 1) + "\n";
  return text;
}

double TimeImport(const std::string& free_slots, std::FILE* quiet) {
  WriteFreeSlots(free_slots);
  auto start = Clock::now();
  if (ImportTrivia("questions.txt", false, {stdin, quiet, quiet}) != kBulkDone) Fail("the import failed");
  return MsSince(start);
}

double TimeWriteAndSync(const std::string& free_slots) {
  WriteFreeSlots(free_slots);
  auto start = Clock::now();
  int fd = ::open("trivia.dat", O_WRONLY | O_CLOEXEC);
  size_t done = 0;
  while (done < free_slots.size()) {
    ssize_t n = ::pwrite(fd, free_slots.data() + done, free_slots.size() - done, static_cast<off_t>(done));
    if (n <= 0) Fail("short write to trivia.dat");
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) Fail("fsync of trivia.dat");
  ::close(fd);
  return MsSince(start);
}

void Report(const std::string& figure, const std::vector<double>& ours, const std::vector<double>& reference,
            const std::string& what, double goal = 2) {
  const double ours_ms = Median(ours), reference_ms = Median(reference);
  if (reference_ms <= 0) Fail("no time for the reference");
  PrintRow({figure + " (median of " + std::to_string(ours.size()) + " runs)", Fixed(ours_ms, 2) + " ms",
            Fixed(reference_ms, 2) + " ms (" + what + ")", RatioText(ours_ms / reference_ms),
            "<= " + Fixed(goal, goal == static_cast<int>(goal) ? 0 : 1) + " x", ours_ms <= goal * reference_ms});
}

// ---- Imports against the file written anew ---------------------------------------------

// The file whole in a new file, forced to the disk, renamed over trivia.dat.
double TimeWriteAnew(const std::string& bytes) {
  WriteWhole("trivia.dat", bytes.data(), bytes.size(), true);
  auto start = Clock::now();
  WriteWhole("trivia.new", bytes.data(), bytes.size(), true);
  if (::rename("trivia.new", "trivia.dat") != 0) Fail("cannot rename trivia.new");
  return MsSince(start);
}

double TimeImportInto(const std::string& bytes, const std::string& text_file, std::FILE* quiet) {
  WriteWhole("trivia.dat", bytes.data(), bytes.size(), true);
  auto start = Clock::now();
  if (ImportTrivia(text_file, false, {stdin, quiet, quiet}) != kBulkDone)
    Fail("the import of " + text_file + " failed");
  return MsSince(start);
}

void AgainstWritingAnew(const std::string& figure, const std::string& bytes, const std::string& text, double goal,
                        int runs, std::FILE* quiet) {
  WriteWhole("import.txt", text.data(), text.size(), false);
  std::vector<double> imports, anew;
  for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches and is not counted
    double m = TimeImportInto(bytes, "import.txt", quiet);
    double w = TimeWriteAnew(bytes);
    if (i == 0) continue;
    imports.push_back(m);
    anew.push_back(w);
  }
  Report(figure, imports, anew, "the whole file written anew, fsync, rename", goal);
}

// 32768 records, the last `slots` of them free, as in a file that fills from the front;
// or with the free slots spread evenly over the file.
std::string RecordsWithSlots(int slots, bool spread) {
  std::string bytes = ReadAll("trivia.dat");
  std::string slot(kTriviaRecordSize, '\0');
  slot.replace(0, 5, "\x04Nada");
  for (int i = 0; i < slots; ++i) {
    const size_t n = spread ? static_cast<size_t>(i) * (kRecords / slots) : static_cast<size_t>(kRecords - slots + i);
    bytes.replace(n * kTriviaRecordSize, kTriviaRecordSize, slot);
  }
  return bytes;
}

// A line for each record, each changing its question and answer.
std::string EveryRecordChanged() {
  std::string text;
  for (int n = 0; n < kRecords; ++n)
    text += std::to_string(n) + "\tQuestion " + std::to_string(n) + ", asked anew: which number comes before " +
            std::to_string(n + 1) + "?\tanswer " + std::to_string(n) + "\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = SmokeRun(argc, argv) ? 2 : kRuns;
  const std::string dir = ScratchDirectory();
  if (::chdir(dir.c_str()) != 0) Fail("cannot enter " + dir);
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (!quiet) Fail("cannot open /dev/null");

  WriteTriviaFile(dir, kRecords, -1);
  std::vector<char> buffer(ReadAll("trivia.dat").size());
  std::vector<double> exports, reads;
  size_t export_size = 0;
  for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches and is not counted
    double e = TimeExport(quiet);
    if (export_size == 0) export_size = ReadAll("export.txt").size();
    double r = TimeReadAndWrite(buffer, export_size);
    if (i == 0) continue;
    exports.push_back(e);
    reads.push_back(r);
  }
  Report(
      "export, 32768 records to a file", exports, reads,
      "one read of the file, the export's " + std::to_string(export_size / 1024) + " KiB written anew, fsync, rename");

  const std::string free_slots = FreeSlots(kRecords);
  const std::string questions = NewQuestions(kRecords);
  WriteWhole("questions.txt", questions.data(), questions.size(), false);
  std::vector<double> imports, writes;
  for (int i = 0; i < runs + 1; ++i) {
    double m = TimeImport(free_slots, quiet);
    double w = TimeWriteAndSync(free_slots);
    if (i == 0) continue;
    imports.push_back(m);
    writes.push_back(w);
  }
  Report("import, 32768 new questions into free slots", imports, writes, "one write of the whole file and fsync");

  WriteTriviaFile(dir, kRecords, -1);
  const std::string numbered = ReadAll("trivia.dat");
  AgainstWritingAnew("import, 1000 new questions into a 32768-record file, its last 1024 records free",
                     RecordsWithSlots(1024, false), NewQuestions(1000), 0.5, runs, quiet);
  AgainstWritingAnew("import, 1000 new questions into a 32768-record file, every 32nd record free",
                     RecordsWithSlots(1024, true), NewQuestions(1000), 0.5, runs, quiet);
  AgainstWritingAnew("import, every record of a 32768-record file changed", numbered, EveryRecordChanged(), 2.2, runs,
                     quiet);
  std::fclose(quiet);
  return 0;
}
