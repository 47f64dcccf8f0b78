// The benchmarks' pseudo-terminal: forkpty, a non-blocking master, poll and read.

#include "bench/pty_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace {

constexpr std::string_view kCursorQuery = "\x1b[6n";
constexpr std::string_view kCursorReport = "\x1b[1;1R";

int MsUntil(BenchClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string_view var(*e);
    if (var.starts_with("TERM=") || var.starts_with("LANG=") || var.starts_with("LC_ALL=")) continue;
    vars.emplace_back(var);
  }
  vars.emplace_back("TERM=xterm-256color");
  vars.emplace_back("LANG=C.UTF-8");
  return vars;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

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

PtyDriver::~PtyDriver() {
  Stop();
  if (master_ >= 0) ::close(master_);
}

void PtyDriver::Start(const std::vector<std::string>& argv, const std::string& cwd) {
  if (pid_ > 0) throw std::logic_error("PtyDriver::Start called twice");
  // Everything the child needs is made before the fork: after it, only exec.
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = ChildEnvironment();
  std::vector<char*> c_args = Pointers(args);
  std::vector<char*> c_vars = Pointers(vars);
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(cols_);
  size.ws_row = static_cast<unsigned short>(rows_);

  start_ = BenchClock::now();
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "forkpty");
  if (pid == 0) {
    if (::chdir(cwd.c_str()) == 0) ::execve(c_args[0], c_args.data(), c_vars.data());
    ::_exit(127);
  }
  master_ = master;
  pid_ = pid;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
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
    WriteAll(master_, kCursorReport);
    scanned_ = found + kCursorQuery.size();
  }
}

size_t PtyDriver::Pump(int wait_ms) {
  if (ended_ || master_ < 0) return 0;
  struct pollfd p = {master_, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) <= 0) return 0;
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

bool PtyDriver::ReadUntilQuiet(int quiet_ms, int timeout_ms) {
  auto deadline = BenchClock::now() + std::chrono::milliseconds(timeout_ms);
  auto quiet_until = BenchClock::now() + std::chrono::milliseconds(quiet_ms);
  while (!ended_) {
    auto now = BenchClock::now();
    if (now >= quiet_until) return true;
    if (now >= deadline) return false;
    if (Pump(std::min(MsUntil(quiet_until), MsUntil(deadline))) > 0)
      quiet_until = BenchClock::now() + std::chrono::milliseconds(quiet_ms);
  }
  return true;
}

long PtyDriver::PeakResidentKb() const {
  if (pid_ <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

int PtyDriver::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}
