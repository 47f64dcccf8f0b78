// The scripted terminal of the in-process benchmarks.

#include "bench/script_io.h"

#include <cstring>

#include "bench/report.h"

// Hands out one burst per blocking read, while a read with a time-out returns at once and uses up
// no burst; running out of bursts ends the benchmark.
int ScriptIo::Read(unsigned char* buffer, int size, int timeout_ms) {
  read_at.push_back(BenchClock::now());
  if (timeout_ms >= 0) return kReadTimedOut;
  if (next >= bursts.size()) Fail("the program read past the end of its keys");
  const std::string& burst = bursts[next++];
  if (burst.size() > static_cast<size_t>(size)) Fail("a burst larger than a read");
  std::memcpy(buffer, burst.data(), burst.size());
  return static_cast<int>(burst.size());
}
