// Child processes with a set-up, and program copies for the unprivileged user.

#include "tests/support/child_process.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

constexpr uid_t kNobody = 65534;

// In the child: the set-up asked for; false when any part of it failed.
bool SetUpChild(const ChildSetup& setup, int output_fd) {
  if (output_fd >= 0 && (::dup2(output_fd, STDOUT_FILENO) < 0 || ::dup2(output_fd, STDERR_FILENO) < 0)) return false;
  if (setup.file_size_limit >= 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
    struct rlimit r = {static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  }
  if (setup.unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
    return false;
  return true;
}

// Reads the pipe to its end into `out`, so a child that writes much never blocks.
void Collect(int fd, std::string& out) {
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n > 0) out.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
}

}  // namespace

int RunInChild(const ChildSetup& setup, const std::function<int()>& body) {
  int pipe_fds[2] = {-1, -1};
  if (setup.output && ::pipe(pipe_fds) != 0) return kChildSetupFailed;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return kChildSetupFailed;
  if (pid == 0) {
    if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
    if (!SetUpChild(setup, pipe_fds[1])) ::_exit(kChildSetupFailed);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    int status = body();
    std::fflush(nullptr);
    ::_exit(status);
  }
  if (setup.output) {
    ::close(pipe_fds[1]);
    Collect(pipe_fds[0], *setup.output);
    ::close(pipe_fds[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunAsUnprivileged(const std::function<int()>& body) { return RunInChild({.unprivileged = true}, body); }

namespace {
// The folder of program copies, removed when the test process ends.
struct ProgramCopies {
  std::string dir;
  ~ProgramCopies() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};
}  // namespace

std::string ProgramCopyForUnprivileged(const std::string& program) {
  static ProgramCopies copies;
  if (copies.dir.empty()) {
    char tmpl[] = "/tmp/wandrick-programs-XXXXXX";
    copies.dir = ::mkdtemp(tmpl);
    ::chmod(copies.dir.c_str(), 0755);
  }
  std::string copy = copies.dir + "/" + std::filesystem::path(program).filename().string();
  if (!std::filesystem::exists(copy)) {
    std::filesystem::copy_file(program, copy);
    ::chmod(copy.c_str(), 0755);
  }
  return copy;
}
