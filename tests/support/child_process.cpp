// Child processes: the fork, the set-up in the child, the exec or the body; waiting
// for the end; runs to the end on pipes; program copies for the unprivileged user.

#include "tests/support/child_process.h"

#include "tests/support/call_forms.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// ---- Made before the fork ------------------------------------------------------------

// "K=V" replaces the entry for K, or is added.
void SetVar(std::vector<std::string>& vars, const std::string& entry) {
  std::string key = entry.substr(0, entry.find('=') + 1);
  for (auto& var : vars) {
    if (var.compare(0, key.size(), key) == 0) {
      var = entry;
      return;
    }
  }
  vars.push_back(entry);
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& over) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) vars.emplace_back(*e);
  for (const auto& entry : over) SetVar(vars, entry);
  return vars;
}

std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void MakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) Fail("pipe2");
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// ---- In the child: system calls only ------------------------------------------------------

void WriteError(const std::string& text) { (void)!::write(STDERR_FILENO, text.data(), text.size()); }

// Signals the parent blocks or ignores are the child's default again, as a program
// started from a shell finds them; handlers the parent caught go with the exec.
void DefaultSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) ::signal(sig, SIG_DFL);
  }
}

bool ConnectStreams(ChildIo io, ChildProcess::Streams& s) {
  bool ok = true;
  switch (io) {
    case ChildIo::kInherited:
      ok = ::setpgid(0, 0) == 0;
      break;
    case ChildIo::kPipes:
      ok = ::setpgid(0, 0) == 0 && ::dup2(s.input[0], 0) == 0 && ::dup2(s.output[1], 1) == 1 &&
           ::dup2(s.errors[1], 2) == 2;
      break;
    case ChildIo::kOneOutput:
      ok = ::setpgid(0, 0) == 0 && ::dup2(s.output[1], 1) == 1 && ::dup2(s.output[1], 2) == 2;
      break;
    case ChildIo::kTerminal:
      ok = ::setsid() >= 0 && ::ioctl(s.slave, TIOCSCTTY, 0) == 0 && ::dup2(s.slave, 0) == 0 &&
           ::dup2(s.slave, 1) == 1 && ::dup2(s.slave, 2) == 2;
      break;
  }
  for (int* fd :
       {&s.terminal, &s.slave, &s.input[0], &s.input[1], &s.output[0], &s.output[1], &s.errors[0], &s.errors[1]})
    if (*fd > 2) CloseFd(*fd);
  return ok;
}

// Every lock request of fcntl fails with ENOLCK from now on, in this process and what it
// runs, as on a file system that keeps no locks; other calls pass. Each form of the call
// (fcntl64 on 32-bit machines) and each lock command (the *64 and OFD ones too) is caught.
bool RefuseFileLocks() {
  // The low half of fcntl's command, whichever way round the machine keeps its words.
  constexpr unsigned kCommand =
      offsetof(struct seccomp_data, args) + sizeof(std::uint64_t) + (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4);
  constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA);
  const std::span<const std::uint32_t> calls = FcntlCalls(), commands = LockCommands();
  // Load the call's number; a call of fcntl's goes on to its command, any other is
  // allowed; a lock command is refused. A fixed array: this runs between fork and exec.
  const size_t load_command = 1 + calls.size(), refuse = load_command + 1 + commands.size(), allow = refuse + 1;
  struct sock_filter filter[32];
  unsigned short size = 0;
  auto add = [&](struct sock_filter statement) { filter[size++] = statement; };
  // A jump counts the statements it skips from the next one.
  auto jump_if = [&](std::uint32_t value, size_t to_true, size_t to_false) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, static_cast<unsigned char>(to_true - size - 1),
                 static_cast<unsigned char>(to_false - size - 1)));
  };
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)));
  for (size_t i = 0; i < calls.size(); ++i) jump_if(calls[i], load_command, i + 1 < calls.size() ? size + 1u : allow);
  add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kCommand));
  for (size_t i = 0; i < commands.size(); ++i)
    jump_if(commands[i], refuse, i + 1 < commands.size() ? size + 1u : allow);
  add(BPF_STMT(BPF_RET | BPF_K, kRefuse));
  add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  struct sock_fprog program = {size, filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The file size limit, the directory and the user; false when any part failed.
bool SetUpChild(const ChildSetup& setup, pid_t parent) {
  DefaultSignals();
  if (setup.file_size_limit >= 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
    struct rlimit r = {static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  }
  if (!setup.cwd.empty() && ::chdir(setup.cwd.c_str()) != 0) return false;
  if (setup.unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
    return false;
  // Dies with the test process, whatever ends it; set after the change of user, which
  // clears it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) return false;
  if (setup.no_file_locks && !RefuseFileLocks()) return false;
  if (setup.traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) return false;
  return true;
}

// ---- The programs under test --------------------------------------------------------------

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The directory of the other build's programs, or "".
std::string OtherProgramsDir() {
  std::string dir = EnvironmentValue("WANDRICK_TEST_PROGRAMS");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// The runner's words for a program of the other build's, with the first one found on
// the PATH; none for any other program.
std::vector<std::string> RunnerFor(const std::string& program) {
  const std::string dir = OtherProgramsDir();
  std::vector<std::string> words;
  if (dir.empty() || std::filesystem::path(program).parent_path() != std::filesystem::path(dir)) return words;
  std::istringstream runner(EnvironmentValue("WANDRICK_TEST_RUNNER"));
  for (std::string word; runner >> word;) words.push_back(word);
  if (words.empty() || words[0].find('/') != std::string::npos) return words;
  std::istringstream path(EnvironmentValue("PATH"));
  for (std::string entry; std::getline(path, entry, ':');) {
    const std::string candidate = entry + "/" + words[0];
    if (::access(candidate.c_str(), X_OK) == 0) {
      words[0] = candidate;
      break;
    }
  }
  return words;
}

}  // namespace

// ---- Starting ---------------------------------------------------------------------------

void ChildProcess::OpenTerminal(int cols, int rows) {
  if (terminal_ >= 0) return;
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  if (::openpty(&terminal_, &terminal_slave_, nullptr, nullptr, &size) != 0) Fail("openpty");
  ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
  ::fcntl(terminal_slave_, F_SETFD, FD_CLOEXEC);
}

int ChildProcess::QueuedInput() const {
  int queued = 0;
  if (terminal_slave_ < 0 || ::ioctl(terminal_slave_, FIONREAD, &queued) != 0) return 0;
  return queued;
}

void ChildProcess::Start(const std::vector<std::string>& argv, const ChildSetup& setup, ChildIo io) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess::Start needs a program");
  std::vector<std::string> args = argv;
  if (setup.unprivileged) args[0] = ProgramCopyForUnprivileged(args[0]);
  const std::vector<std::string> runner = RunnerFor(argv[0]);
  args.insert(args.begin(), runner.begin(), runner.end());
  std::vector<char*> c_args = CStrings(args);
  const std::string exec_error = "cannot run " + argv[0] + "\n";
  Launch(setup, io, [&] {
    ::close_range(3, ~0U, 0);
    ::execve(c_args[0], c_args.data(), environ);
    WriteError(exec_error);
    return kChildExecFailed;
  });
}

void ChildProcess::StartBody(const std::function<int()>& body, const ChildSetup& setup, ChildIo io) {
  Launch(setup, io, [&] {
    if (setup.traced) ::raise(SIGSTOP);
    return body();
  });
}

void ChildProcess::Launch(const ChildSetup& setup, ChildIo io, const std::function<int()>& in_child) {
  if (pid_ > 0) throw std::logic_error("ChildProcess started twice");
  // Everything the child needs is made before the fork.
  std::vector<std::string> vars = ChildEnvironment(setup.env);
  std::vector<char*> envp = CStrings(vars);
  const std::string setup_error = "cannot set up the child" + (setup.cwd.empty() ? "" : " in " + setup.cwd) + "\n";
  Streams s = OpenStreams(io);

  const pid_t parent = ::getpid();
  std::fflush(nullptr);
  started_at_ = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    environ = envp.data();
    if (!ConnectStreams(io, s) || !SetUpChild(setup, parent)) {
      WriteError(setup_error);
      ::_exit(kChildSetupFailed);
    }
    int status = in_child();
    std::fflush(nullptr);
    ::_exit(status);
  }

  pid_ = pid;
  if (io != ChildIo::kTerminal) ::setpgid(pid, pid);  // also here, so a Kill at once finds the group
  TakeParentEnds(s);
  // The process descriptor lets a wait for the end have a time-out without polling.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ < 0) {
    const int err = errno;
    Kill();
    errno = err;
    Fail("pidfd_open");
  }
  if (setup.traced) AwaitTraceStart();
}

ChildProcess::Streams ChildProcess::OpenStreams(ChildIo io) {
  // A test process started without its standard streams (CI may close them) would get
  // descriptors 0 to 2 for the pipes, which the child then mixes up; /dev/null takes
  // those places first.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
  Streams s;
  if (io == ChildIo::kTerminal) {
    OpenTerminal(80, 25);
    s.terminal = terminal_;
    s.slave = terminal_slave_;
  }
  if (io == ChildIo::kPipes) MakePipe(s.input);
  if (io == ChildIo::kPipes || io == ChildIo::kOneOutput) MakePipe(s.output);
  if (io == ChildIo::kPipes) MakePipe(s.errors);
  return s;
}

// The child's ends are the child's alone now.
void ChildProcess::TakeParentEnds(Streams& s) {
  CloseFd(terminal_slave_);
  for (int* fd : {&s.input[0], &s.output[1], &s.errors[1]}) CloseFd(*fd);
  input_ = s.input[1];
  output_ = s.output[0];
  errors_ = s.errors[0];
}

// A traced child stops at its exec (or before its body); the stops of its system calls
// are told apart from signals from then on, and it dies with the tracer.
void ChildProcess::AwaitTraceStart() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status) || WIFSIGNALED(status)) {
    reaped_ = true;
    wait_status_ = status;
    return;
  }
  traced_ = true;
  ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
}

// ---- The end ------------------------------------------------------------------------------

ChildProcess::~ChildProcess() {
  Kill();
  CloseParentEnds();
  CloseFd(pidfd_);
}

void ChildProcess::CloseParentEnds() {
  CloseFd(terminal_);
  CloseFd(terminal_slave_);
  CloseFd(input_);
  CloseFd(output_);
  CloseFd(errors_);
}

void ChildProcess::CloseInput() { CloseFd(input_); }

void ChildProcess::CloseOutput() { CloseFd(output_); }

void ChildProcess::CloseTerminal() { CloseFd(terminal_); }

bool ChildProcess::Reap(int options) {
  if (pid_ <= 0 || reaped_) return reaped_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, options);
  } while (r < 0 && errno == EINTR);
  if (r != pid_ || !(WIFEXITED(status) || WIFSIGNALED(status))) return false;
  reaped_ = true;
  wait_status_ = status;
  return true;
}

bool ChildProcess::WaitExit(int timeout_ms) {
  if (pid_ <= 0 || reaped_) return reaped_;
  if (timeout_ms < 0) return Reap(0);
  if (timeout_ms > 0 && pidfd_ >= 0) {
    // The process descriptor turns readable when the child ends.
    struct pollfd p = {pidfd_, POLLIN, 0};
    while (::poll(&p, 1, timeout_ms) < 0 && errno == EINTR) {}
  }
  return Reap(WNOHANG);
}

int ChildProcess::Status() const {
  if (!reaped_) return kStillRunning;
  return WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : 128 + WTERMSIG(wait_status_);
}

int ChildProcess::Signal() const { return reaped_ && WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0; }

void ChildProcess::Kill() {
  if (pid_ <= 0 || reaped_) return;
  // The child leads its own group (or session), so this also takes down what it started.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  Reap(0);
}

// ---- Runs to the end ------------------------------------------------------------------------

namespace {

// Writes what the pipe takes now, with SIGPIPE held back: a reader that is gone ends
// the writing, not the test process. False once nothing more can be written.
bool WriteSome(int fd, std::string_view& rest) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  ssize_t n = ::write(fd, rest.data(), rest.size());
  int err = errno;
  if (n < 0 && err == EPIPE) {
    struct timespec now = {0, 0};
    ::sigtimedwait(&pipe_signal, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (n > 0) rest.remove_prefix(static_cast<size_t>(n));
  if (n < 0 && (err == EAGAIN || err == EINTR)) return true;
  return n >= 0 && !rest.empty();
}

// Reads what there is; false at the end of the stream.
bool ReadSome(int fd, std::string& into) {
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

ProgramRun FinishRun(ChildProcess& child, std::string_view input) {
  ProgramRun run;
  if (child.Input() >= 0) ::fcntl(child.Input(), F_SETFL, ::fcntl(child.Input(), F_GETFL) | O_NONBLOCK);
  if (input.empty()) child.CloseInput();
  struct pollfd fds[3] = {{child.Input(), POLLOUT, 0}, {child.Output(), POLLIN, 0}, {child.Errors(), POLLIN, 0}};
  std::string* into[3] = {nullptr, &run.out, &run.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].fd >= 0 && fds[0].revents && !WriteSome(fds[0].fd, input)) {
      child.CloseInput();
      fds[0].fd = -1;
    }
    for (int i = 1; i < 3; ++i)
      if (fds[i].fd >= 0 && fds[i].revents && !ReadSome(fds[i].fd, *into[i])) fds[i].fd = -1;
  }
  child.WaitExit(-1);
  run.status = child.Status();
  run.signal = child.Signal();
  return run;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const ChildSetup& setup, std::string_view input) {
  ChildProcess child;
  child.Start(argv, setup, ChildIo::kPipes);
  return FinishRun(child, input);
}

int RunInChild(const ChildSetup& setup, const std::function<int()>& body, std::string* output) {
  ChildProcess child;
  child.StartBody(body, setup, output ? ChildIo::kOneOutput : ChildIo::kInherited);
  if (output)
    while (ReadSome(child.Output(), *output)) {}
  child.WaitExit(-1);
  return child.Status();
}

int RunAsUnprivileged(const std::function<int()>& body) { return RunInChild({.unprivileged = true}, body); }

// ---- Program copies ------------------------------------------------------------------------------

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
    if (!::mkdtemp(tmpl)) Fail("mkdtemp");
    copies.dir = tmpl;
    ::chmod(copies.dir.c_str(), 0755);
  }
  std::string copy = copies.dir + "/" + std::filesystem::path(program).filename().string();
  if (!std::filesystem::exists(copy)) {
    std::filesystem::copy_file(program, copy);
    ::chmod(copy.c_str(), 0755);
  }
  return copy;
}

const char* ProgramUnderTest(const char* built) {
  static std::deque<std::string> names;  // never moved: the pointers handed out stay good
  const std::string dir = OtherProgramsDir();
  if (dir.empty()) return built;
  const std::string other = (std::filesystem::path(dir) / std::filesystem::path(built).filename()).string();
  for (const std::string& name : names)
    if (name == other) return name.c_str();
  return names.emplace_back(other).c_str();
}

std::vector<std::string> CommandOf(const std::vector<std::string>& argv) {
  if (argv.empty()) return argv;
  std::vector<std::string> command = RunnerFor(argv[0]);
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::string ShellCommandOf(const std::string& program) {
  std::string command;
  for (const std::string& word : CommandOf({program})) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += (command.empty() ? "" : " ") + quoted + "'";
  }
  return command;
}

bool ProgramsRunByEmulator() {
  return !OtherProgramsDir().empty() && !EnvironmentValue("WANDRICK_TEST_RUNNER").empty();
}
