// The benchmarks' pseudo-terminal: the child process's terminal, a non-blocking
// master, poll and read.

#include "bench/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>

#include "tests/support/process_state.h"

namespace {

constexpr std::string_view kCursorQuery = "\x1b[6n";
// A dark background's answer, then the cursor's, as most terminals answer the two
// questions the programs ask together.
constexpr std::string_view kCursorReport = "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[1;1R";

int MsUntil(BenchClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Poll slice of the wait for a key read, a state that shows only in /proc.
constexpr int kSliceMs = 20;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (!(n < 0 && errno == EINTR)) {
      return;  // the program is gone
    }
  }
}

}  // namespace

double Milliseconds(BenchClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Microseconds(BenchClock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

PtyDriver::PtyDriver(int cols, int rows) : cols_(cols), rows_(rows) {}

void PtyDriver::Start(const std::vector<std::string>& argv, const std::string& cwd) {
  if (child_.Pid() > 0) throw std::logic_error("PtyDriver::Start called twice");
  child_.OpenTerminal(cols_, rows_);
  master_ = child_.Terminal();
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The terminal is this one alone: no locale and no background from the caller's.
  child_.Start(argv,
               {.cwd = cwd,
                .env = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=", "COLORFGBG=", "COLORTERM=", "TMUX=", "STY="}},
               ChildIo::kTerminal);
  start_ = child_.StartedAt();
}

BenchClock::time_point PtyDriver::Send(std::string_view bytes) {
  BenchClock::time_point at = BenchClock::now();
  WriteAll(master_, bytes);
  return at;
}

// The programs ask where the cursor is before they draw; a real terminal answers at
// once, and so does this one. The query may arrive split across reads.
void PtyDriver::AnswerCursorQueries(size_t from) {
  size_t at = from >= kCursorQuery.size() ? from - (kCursorQuery.size() - 1) : 0;
  at = std::max(at, scanned_);
  for (size_t found = output_.find(kCursorQuery, at); found != std::string::npos;
       found = output_.find(kCursorQuery, found + 1)) {
    if (answer_keyboard_) WriteAll(master_, "\x1b[?0u");  // its flags, none in force yet
    WriteAll(master_, kCursorReport);
    scanned_ = found + kCursorQuery.size();
  }
}

size_t PtyDriver::Pump(int wait_ms) {
  if (ended_ || master_ < 0) return 0;
  struct pollfd p = {master_, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) <= 0) return 0;
  return TakeAvailable();
}

size_t PtyDriver::TakeAvailable() {
  if (ended_ || master_ < 0) return 0;
  size_t total = 0;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      last_output_ = BenchClock::now();
      size_t before = output_.size();
      output_.append(buffer, static_cast<size_t>(n));
      AnswerCursorQueries(before);
      total += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      break;
    } else {
      ended_ = true;  // EIO: every holder of the slave side has closed it
      break;
    }
  }
  return total;
}

bool PtyDriver::ReadUntilTotal(size_t total, int timeout_ms) {
  auto deadline = BenchClock::now() + std::chrono::milliseconds(timeout_ms);
  while (output_.size() < total) {
    if (ended_ || BenchClock::now() >= deadline) return false;
    Pump(MsUntil(deadline));
  }
  return true;
}

// The output reaches the master side through the kernel's buffer in its own time; a
// read that finds nothing waits for what is on its way. So the read comes after the
// program is seen asleep: once it finds nothing, everything written before the sleep
// has been taken.
bool PtyDriver::AtKeyRead() { return WaitsForKey(child_.Pid()) && TakeAvailable() == 0 && !ended_; }

bool PtyDriver::ReadUntilKeyRead(int timeout_ms) {
  auto deadline = BenchClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (ended_ || BenchClock::now() >= deadline) return false;
    if (!output_.empty() && AtKeyRead()) return true;
    Pump(std::min(kSliceMs, MsUntil(deadline)));
  }
}

// Until the key is taken the program sleeps where it slept before, so its sleep alone
// tells nothing: the read that took the key does.
bool PtyDriver::SendAndReadScreen(std::string_view key, int timeout_ms) {
  auto deadline = BenchClock::now() + std::chrono::milliseconds(timeout_ms);
  const long reads_before = ReadCalls(child_.Pid());
  Send(key);
  for (;;) {
    if (ended_ || BenchClock::now() >= deadline || reads_before < 0) return false;
    if (ReadCalls(child_.Pid()) > reads_before && AtKeyRead()) return true;
    Pump(std::min(kSliceMs, MsUntil(deadline)));
  }
}

bool PtyDriver::ReadUntilEnd(int timeout_ms) {
  auto deadline = BenchClock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ended_) {
    if (BenchClock::now() >= deadline) return false;
    Pump(MsUntil(deadline));
  }
  return child_.WaitExit(MsUntil(deadline));
}

long PtyDriver::PeakResidentKb() const {
  if (child_.Pid() <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(child_.Pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

int PtyDriver::Stop() {
  if (child_.Pid() <= 0) return -1;
  child_.Kill();
  return child_.Status();
}
