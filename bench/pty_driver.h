// A lean pseudo-terminal for the timing and memory benchmarks: runs one program (it
// starts as every program under test does, see tests/support/child_process.h),
// answers its cursor query at once (a dark background's answer before it, as most
// terminals give; the keyboard protocol's too where asked to) and notes when each chunk of output arrived.
// It keeps no emulator, so the measuring side adds as little as it can to a timing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

using BenchClock = std::chrono::steady_clock;

class PtyDriver {
 public:
  PtyDriver(int cols = 80, int rows = 25);
  PtyDriver(const PtyDriver&) = delete;
  PtyDriver& operator=(const PtyDriver&) = delete;

  // Forks and execs argv[0] (a path) in cwd with TERM=xterm-256color and LANG=C.UTF-8.
  // StartTime() is taken just before the fork.
  void Start(const std::vector<std::string>& argv, const std::string& cwd = ".");
  // Before Start: it answers the progressive keyboard protocol's question as well, as
  // kitty and foot do; its keys are then the caller's to send in the protocol's form.
  void AnswerKeyboardProtocol() { answer_keyboard_ = true; }

  // Writes the bytes to the program and returns the moment the write went through.
  BenchClock::time_point Send(std::string_view bytes);

  // Reads until the output since Start holds `total` bytes; false on time-out or end.
  bool ReadUntilTotal(size_t total, int timeout_ms = 5000);
  // Reads until the program sleeps waiting for a key with all it wrote read: its
  // first screen is drawn. False on time-out or end.
  bool ReadUntilKeyRead(int timeout_ms = 5000);
  // Writes the key, then reads until the program has taken it and sleeps waiting for
  // the next one: the key's screen is drawn, also where it drew nothing new. Call it
  // while the program waits for a key. False on time-out or end.
  bool SendAndReadScreen(std::string_view key, int timeout_ms = 5000);
  // Reads until the program has ended and its output is all read; false on time-out.
  bool ReadUntilEnd(int timeout_ms = 5000);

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
  // Takes what is there without waiting; returns the byte count.
  size_t TakeAvailable();
  // True once the program sleeps waiting for a key with all it wrote taken.
  bool AtKeyRead();
  void AnswerCursorQueries(size_t from);

  int cols_, rows_;
  ChildProcess child_;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
  size_t scanned_ = 0;  // output before this was searched for cursor queries
  bool answer_keyboard_ = false;
  BenchClock::time_point start_{};
  BenchClock::time_point last_output_{};
};

// Milliseconds and microseconds between two moments, as doubles.
double Milliseconds(BenchClock::duration d);
double Microseconds(BenchClock::duration d);
