// Export and import of a 32768-record "trivia.dat", measured in the same run against
// references:
// - export to a file, in this process, against one sequential read of the data file
//   and one write of as many bytes as the export gives to a new file, fsynced and
//   renamed over the old;
// - each import as the command a user runs (`wdkedit --import FILE`, fork to exit),
//   against the floor, the command bench/floor_import that does only the change's
//   protocol (the same records read, edited and journalled, CRC32C over what it
//   writes, the same four fsyncs), and against what a user would otherwise do, the
//   careful script bench/careful-replace (the file read and written anew, fsync,
//   rename, fsync of the folder): 32768 new questions into free slots, 1000 into the
//   last 1024 records free or into every 32nd, every record changed, and one record
//   changed, the change E makes (E's Enter itself, in its terminal, is bench_latency's).
// The sides alternate, each run on a file made afresh and put on the disk before the
// clock starts; the figure is the median of each side's runs. The floor's file is
// checked to be the import's, byte for byte.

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
#include "tests/support/child_process.h"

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

// ---- Import, as commands -------------------------------------------------------------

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

void Report(const std::string& figure, const std::vector<double>& ours, const std::vector<double>& reference,
            const std::string& what, double goal = 2) {
  const double ours_ms = Median(ours), reference_ms = Median(reference);
  if (reference_ms <= 0) Fail("no time for the reference");
  PrintRow({figure + " (median of " + std::to_string(ours.size()) + " runs)", Fixed(ours_ms, 2) + " ms",
            Fixed(reference_ms, 2) + " ms (" + what + ")", RatioText(ours_ms / reference_ms),
            "<= " + Fixed(goal, goal == static_cast<int>(goal) ? 0 : 2) + " x", ours_ms <= goal * reference_ms});
}

// A command from fork to its exit, on `bytes` as trivia.dat made afresh and on the disk.
double TimeCommand(const std::string& bytes, const std::vector<std::string>& argv) {
  WriteWhole("trivia.dat", bytes.data(), bytes.size(), true);
  auto start = Clock::now();
  const ProgramRun run = RunProgram(argv);
  const double ms = MsSince(start);
  if (run.status != 0) Fail(argv[0] + " failed: " + run.err);
  return ms;
}

// The import of `text` into `bytes` as wdkedit's command, the floor's and the careful
// script's, alternated.
void ImportRows(const std::string& figure, const std::string& bytes, const std::string& text, int runs) {
  WriteWhole("import.txt", text.data(), text.size(), false);
  const std::vector<std::string> ours_argv = {WDKEDIT_PATH, "--import", "import.txt"};
  const std::vector<std::string> floor_argv = {FLOOR_IMPORT_PATH, "import.txt"};
  const std::vector<std::string> careful_argv = {CAREFUL_REPLACE_PATH};
  std::vector<double> ours, floor, careful;
  for (int i = 0; i < runs + 1; ++i) {  // the first round warms the caches and is not counted
    const double o = TimeCommand(bytes, ours_argv);
    const std::string imported = i == 0 ? ReadAll("trivia.dat") : "";
    const double f = TimeCommand(bytes, floor_argv);
    if (i == 0 && ReadAll("trivia.dat") != imported) Fail("the floor's file is not the import's: " + figure);
    const double c = TimeCommand(bytes, careful_argv);
    if (i == 0) continue;
    ours.push_back(o);
    floor.push_back(f);
    careful.push_back(c);
  }
  Report(figure + ", against the floor", ours, floor, "bench/floor_import: the protocol's work alone", 1.15);
  Report(figure + ", against the careful script", ours, careful,
         "bench/careful-replace: read, written anew, fsync, rename, fsync of the folder", 1);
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

  ImportRows("import, 32768 new questions into free slots", FreeSlots(kRecords), NewQuestions(kRecords), runs);
  WriteTriviaFile(dir, kRecords, -1);
  const std::string numbered = ReadAll("trivia.dat");
  ImportRows("import, 1000 new questions into a 32768-record file, its last 1024 records free",
             RecordsWithSlots(1024, false), NewQuestions(1000), runs);
  ImportRows("import, 1000 new questions into a 32768-record file, every 32nd record free",
             RecordsWithSlots(1024, true), NewQuestions(1000), runs);
  ImportRows("import, every record of a 32768-record file changed", numbered, EveryRecordChanged(), runs);
  ImportRows("import, one record of a 32768-record file changed (the change E makes)", numbered,
             "17\tAsked anew: which number comes after 17?\t18\n", runs);
  std::fclose(quiet);
  return 0;
}
