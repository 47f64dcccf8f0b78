// A traced child stopped at a chosen system call: the test catches a moment inside
// a program (its first write to a file, say) without racing it.

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "tests/support/child_process.h"

namespace {

// Kills the child once the deadline passes, unless the wait ends first: a waitpid for
// the next stop has no time-out of its own.
class TraceDeadline {
 public:
  TraceDeadline(pid_t pid, std::chrono::seconds deadline)
      : thread_([this, pid, deadline] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, deadline, [this] { return over_; })) {
            passed_ = true;
            ::kill(pid, SIGKILL);
          }
        }) {}
  ~TraceDeadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      over_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }
  bool Passed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return passed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false, passed_ = false;
  std::thread thread_;
};

}  // namespace

bool ChildProcess::Attach() {
  if (pid_ <= 0 || reaped_ || traced_) return traced_;
  if (::ptrace(PTRACE_SEIZE, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) return false;
  if (::ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) != 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r == pid_ && (WIFEXITED(status) || WIFSIGNALED(status))) {
    reaped_ = true;
    wait_status_ = status;
    return false;
  }
  traced_ = true;
  return true;
}

bool ChildProcess::RunToSyscall(const std::function<bool(const SyscallEntry&)>& wanted, std::chrono::seconds deadline) {
  return RunThroughStops(
      [&](const __ptrace_syscall_info& info) {
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) return false;
        SyscallEntry entry{info.entry.nr, {}};
        for (int i = 0; i < 6; ++i) entry.args[i] = info.entry.args[i];
        return wanted(entry);
      },
      deadline);
}

bool ChildProcess::RunToSyscallMade(const std::function<bool(const SyscallMade&)>& seen,
                                    std::chrono::seconds deadline) {
  SyscallEntry entry{};
  return RunThroughStops(
      [&](const __ptrace_syscall_info& info) {
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
          entry.number = info.entry.nr;
          for (int i = 0; i < 6; ++i) entry.args[i] = info.entry.args[i];
          return false;
        }
        if (info.op != PTRACE_SYSCALL_INFO_EXIT) return false;
        return seen(SyscallMade{entry, info.exit.rval});
      },
      deadline);
}

bool ChildProcess::RunThroughStops(const std::function<bool(const __ptrace_syscall_info&)>& at_stop,
                                   std::chrono::seconds deadline) {
  if (!traced_ || reaped_) return false;
  TraceDeadline watch(pid_, deadline);
  int pass_signal = 0;  // a signal the child was about to receive goes on to it
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid_, nullptr, pass_signal) != 0) return false;
    pass_signal = 0;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      reaped_ = true;
      wait_status_ = status;
      traced_ = false;
      if (watch.Passed())
        std::fprintf(stderr, "RunToSyscall: no such call within %lld s: the child was killed\n",
                     static_cast<long long>(deadline.count()));
      return false;
    }
    if (!WIFSTOPPED(status)) continue;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal on its way goes on to the child; the tracer's own stops give none.
      const bool event_stop = (status >> 16) != 0;
      if (!event_stop && WSTOPSIG(status) != SIGTRAP) pass_signal = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) return false;
    if (at_stop(info)) return true;
  }
}

void ChildProcess::Detach() {
  if (!traced_ || reaped_) return;
  ::ptrace(PTRACE_DETACH, pid_, nullptr, 0);
  traced_ = false;
}
