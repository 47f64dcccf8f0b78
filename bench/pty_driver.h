// A lean pseudo-terminal for the timing and memory benchmarks: runs one program,
// answers its cursor query at once and notes when each chunk of output arrived.
// It keeps no emulator, so the measuring side adds as little as it can to a timing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

using BenchClock = std::chrono::steady_clock;

class PtyDriver {
 public:
  PtyDriver(int cols = 80, int rows = 25);
  ~PtyDriver();
  PtyDriver(const PtyDriver&) = delete;
  PtyDriver& operator=(const PtyDriver&) = delete;

  // Forks and execs argv[0] (a path) in cwd with TERM=xterm-256color and LANG=C.UTF-8.
  // StartTime() is taken just before the fork.
  void Start(const std::vector<std::string>& argv, const std::string& cwd = ".");

  // Writes the bytes to the program and returns the moment the write went through.
  BenchClock::time_point Send(std::string_view bytes);

  // Reads until the output since Start holds `total` bytes; false on time-out or end.
  bool ReadUntilTotal(size_t total, int timeout_ms = 5000);
  // Reads until no byte has come for quiet_ms; false when timeout_ms ran out first.
  bool ReadUntilQuiet(int quiet_ms, int timeout_ms = 5000);

  const std::string& Output() const { return output_; }  // everything since Start
  BenchClock::time_point StartTime() const { return start_; }
  BenchClock::time_point LastOutputTime() const { return last_output_; }

  // The child's peak resident memory in KiB (VmHWM), while it still runs; -1 if unknown.
  long PeakResidentKb() const;
  // Kills the child if it still runs and reaps it; returns its wait status.
  int Stop();

 private:
  // Waits up to wait_ms for output and takes what is there; returns the byte count.
  size_t Pump(int wait_ms);
  void AnswerCursorQueries(size_t from);

  int cols_, rows_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
  size_t scanned_ = 0;  // output before this was searched for cursor queries
  BenchClock::time_point start_{};
  BenchClock::time_point last_output_{};
};

// Milliseconds and microseconds between two moments, as doubles.
double Milliseconds(BenchClock::duration d);
double Microseconds(BenchClock::duration d);
