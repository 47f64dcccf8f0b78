// The browser's empty-slot search (S) over a 32768-record file, in this process on a
// scripted terminal, against one sequential read of the same file into a buffer.
//
// The search is timed from the read that hands the browser its S to the program's
// next read: the search itself, then the one screen that shows its outcome. Files
// are in the page cache for both sides (Google Benchmark's first runs warm them).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/pty_driver.h"
#include "bench/report.h"
#include "bench/trivia_files.h"
#include "console/console_services.h"
#include "console/files/file_services.h"
#include "console/run_time_error.h"
#include "editor/colour_codes.h"
#include "editor/editor.h"
#include "tests/support/scripted_io.h"

namespace {

constexpr int kRecords = 32768;
constexpr int kRepetitions = 15;

struct SearchCase {
  std::string dir;
  std::vector<std::string> keys;  // the first is the S that is timed
};

// The browser only returns here: an end of the program is a fault of the benchmark.
struct SearchIo : ScriptedIo {
  [[noreturn]] void Exit(int status) override {
    Fail("wdkedit's browser ended the program, status " + std::to_string(status));
  }
};

// One browser run on the case's file; returns S to the next read in seconds.
double TimeOneSearch(const SearchCase& c) {
  if (::chdir(c.dir.c_str()) != 0) Fail("cannot enter " + c.dir);
  SearchIo io;
  io.keep_output = false;
  for (const std::string& key : c.keys) io.Type(key);
  SetUpConsoleWith(io, {"wdkedit", &kEditorColourCodes});
  BrowseTrivia();
  // Reads: record 0 shown (gives S), then the search's outcome shown.
  if (io.read_at.size() < 2) Fail("the browser read too little");
  return std::chrono::duration<double>(io.read_at[1] - io.read_at[0]).count();
}

void SearchBenchmark(benchmark::State& state, const SearchCase* c) {
  for (auto _ : state) state.SetIterationTime(TimeOneSearch(*c));
}

// The reference: the whole file with one read into a buffer that is already in use.
void SequentialReadBenchmark(benchmark::State& state, const std::string* path) {
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open " + *path);
  std::vector<char> buffer(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), 1);
  for (auto _ : state) {
    auto start = BenchClock::now();
    size_t done = 0;
    while (done < buffer.size()) {
      ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(done));
      if (n <= 0) Fail("short read of " + *path);
      done += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(buffer.data());
    state.SetIterationTime(std::chrono::duration<double>(BenchClock::now() - start).count());
  }
  ::close(fd);
}

// Keeps the median of each benchmark's repetitions; the usual table goes to stderr.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> median_ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.aggregate_name == "median") median_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

void Configure(benchmark::internal::Benchmark* b, bool smoke) {
  b->UseManualTime()->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
  if (smoke) b->Iterations(1)->Repetitions(2);
  else b->Repetitions(kRepetitions)->MinTime(0.1);
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = SmokeRun(argc, argv);
  // No free slot: S reports none, Return, the next pass shows record 0, Esc leaves.
  const SearchCase none{ScratchDirectory(), {"S", "\r", "\x1b"}};
  // The only free slot is the last record: S shows it, Esc leaves.
  const SearchCase last{ScratchDirectory(), {"S", "\x1b"}};
  WriteTriviaFile(none.dir, kRecords, -1);
  WriteTriviaFile(last.dir, kRecords, kRecords - 1);
  const std::string file = none.dir + "/trivia.dat";

  Configure(benchmark::RegisterBenchmark("search_no_free_slot", SearchBenchmark, &none), smoke);
  Configure(benchmark::RegisterBenchmark("search_free_slot_last", SearchBenchmark, &last), smoke);
  Configure(benchmark::RegisterBenchmark("one_sequential_read", SequentialReadBenchmark, &file), smoke);

  // Repetitions interleaved at random, so a slow spell of a shared machine falls on all three.
  std::vector<char*> args = {argv[0], const_cast<char*>("--benchmark_enable_random_interleaving=true"),
                             const_cast<char*>("--benchmark_color=false")};
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const double read_ms = reporter.median_ms["one_sequential_read"];
  if (read_ms <= 0) Fail("no time for the sequential read");
  const std::string reference = Fixed(read_ms, 2) + " ms (one read of the file into a buffer)";
  for (const auto& [name, label] : {std::pair<std::string, std::string>{"search_no_free_slot", "no \"Nada\""},
                                    {"search_free_slot_last", "\"Nada\" only in the last record"}}) {
    double ms = reporter.median_ms[name];
    PrintRow({"empty-slot search, 32768 records, " + label + " (median of " + std::to_string(smoke ? 2 : kRepetitions) +
                  " runs)",
              Fixed(ms, 2) + " ms", reference, RatioText(ms / read_ms), "<= 1.5 x", ms <= 1.5 * read_ms});
  }
  return 0;
}
