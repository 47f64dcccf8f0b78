// A terminal for in-process benchmarks: keys come from a list of bursts, output is
// thrown away, waits take no time, and each read notes the moment it was reached.
#pragma once

#include <string>
#include <vector>

#include "bench/pty_driver.h"
#include "console/console_io.h"

struct ScriptIo : ConsoleIo {
  // Each burst is one read's bytes. A read that may time out (a lone Esc waiting for
  // more) does so at once: the typist has paused.
  std::vector<std::string> bursts;
  size_t next = 0;
  std::vector<BenchClock::time_point> read_at;  // the moment each read was called
  int cols = 80, rows = 25;

  int Read(unsigned char* buffer, int size, int timeout_ms) override;
  void Write(std::string_view) override {}
  void Sleep(int) override {}
  void WindowSize(int& c, int& r) override { c = cols; r = rows; }
  bool BreakSignalled() override { return false; }
  bool TakeResize() override { return false; }
  void DiscardInput() override {}
  void Restore() override {}
};
