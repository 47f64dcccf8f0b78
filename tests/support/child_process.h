// The one way tests, tools and benchmarks start something in a child process: a
// program, or a body of the caller's own, after a set-up made in the child (the
// directory, the environment, a file size limit, the unprivileged user), with its
// standard streams on the parent's, on pipes or on a new pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---- What the child is given ----------------------------------------------------------

struct ChildSetup {
  std::string cwd = {};               // "": the parent's directory
  std::vector<std::string> env = {};  // "K=V" entries over the parent's environment, later ones winning
  bool unprivileged = false;          // as "nobody" with no groups (root may write anything)
  long file_size_limit = -1;          // bytes; a write past it fails as on a full disk (SIGXFSZ ignored)
  bool traced = false;                // stopped at its start, for RunToSyscall
  bool no_file_locks = false;  // as on a file system that keeps none: every lock asked of fcntl fails with ENOLCK
};

// Where the child's standard streams go.
enum class ChildIo {
  kInherited,  // the parent's
  kPipes,      // a pipe each for input, output and errors
  kOneOutput,  // output and errors into one pipe, input the parent's
  kTerminal,   // a new pseudo-terminal, the controlling terminal of a new session
};

// The statuses of a child that never reached its program or body: the set-up failed
// (a directory it could not enter, a user it could not become), or the exec did.
constexpr int kChildSetupFailed = 120;
constexpr int kChildExecFailed = 127;

// A system call the traced child is about to make.
struct SyscallEntry {
  std::uint64_t number;
  std::uint64_t args[6];
};

// A system call the traced child has made, and what it gave.
struct SyscallMade {
  SyscallEntry call;
  std::int64_t result;  // or -errno
};

// ---- A child process -------------------------------------------------------------------

class ChildProcess {
 public:
  // What Status gives while the child runs.
  static constexpr int kStillRunning = -1;

  ChildProcess() = default;
  // A child still running is killed, with its process group, and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Opens the pseudo-terminal of a kTerminal start ahead of it, so that the caller can
  // prepare it: type into it (the bytes wait in its input queue), read its settings.
  // Start opens one of 80 x 25 itself when this was not called.
  void OpenTerminal(int cols, int rows);
  // Bytes waiting in the terminal's input queue before the start; in canonical mode a
  // line counts once its end is in.
  int QueuedInput() const;

  // Starts argv[0] (a path, not searched for) with argv. An unprivileged child runs a
  // copy of the program that "nobody" can reach. Throws when the fork fails.
  void Start(const std::vector<std::string>& argv, const ChildSetup& setup, ChildIo io);
  // Runs `body` in the child; what it returns is the exit status.
  void StartBody(const std::function<int()>& body, const ChildSetup& setup, ChildIo io);

  pid_t Pid() const { return pid_; }
  // The moment just before the fork.
  std::chrono::steady_clock::time_point StartedAt() const { return started_at_; }
  // The parent's ends: the terminal's master side, the pipes; -1 when there is none.
  int Terminal() const { return terminal_; }
  int Input() const { return input_; }
  int Output() const { return output_; }
  int Errors() const { return errors_; }
  void CloseInput();
  // Closes the parent's end of the output pipe: the child's reader has left.
  void CloseOutput();
  // Closes the master side: the terminal hangs up on the program.
  void CloseTerminal();

  // Waits up to timeout_ms (0: not at all, -1: for ever) for the child to end and reaps
  // it; true once it has ended.
  bool WaitExit(int timeout_ms);
  // The exit status, 128 + the signal that ended it, or kStillRunning.
  int Status() const;
  // The signal that ended it, or 0.
  int Signal() const;
  // SIGKILL to its process group and to itself, then reaped.
  void Kill();

  // Traces a child that runs untraced so far, from where it is now: it is stopped
  // there. False when it cannot be traced.
  bool Attach();
  // A traced child (ChildSetup::traced, or Attach) runs on until it is about to make a
  // system call for which `wanted` holds, and is left stopped there; false when it
  // ended first. One that makes no such call within `deadline` is killed (the test
  // fails, it does not hang), and that is said on standard error. Meanwhile nobody
  // reads its pipes or its terminal: a child that fills one waits until the deadline.
  // A child still traced at its end cannot run a sanitizer's leak check (it aborts):
  // let it go on untraced before.
  static constexpr std::chrono::seconds kTraceDeadline{120};
  bool RunToSyscall(const std::function<bool(const SyscallEntry&)>& wanted,
                    std::chrono::seconds deadline = kTraceDeadline);
  // The same, `seen` handed each system call once it is made, until it gives true: the
  // child is then stopped just after that call. Its memory (what a write wrote) can be
  // read meanwhile.
  bool RunToSyscallMade(const std::function<bool(const SyscallMade&)>& seen,
                        std::chrono::seconds deadline = kTraceDeadline);
  // It goes on untraced.
  void Detach();

  // The descriptors of one start: the parent's end and the child's of each stream.
  struct Streams {
    int terminal = -1, slave = -1;
    int input[2] = {-1, -1};                         // the child reads [0]
    int output[2] = {-1, -1}, errors[2] = {-1, -1};  // the child writes [1]
  };

 private:
  void Launch(const ChildSetup& setup, ChildIo io, const std::function<int()>& in_child);
  Streams OpenStreams(ChildIo io);
  void TakeParentEnds(Streams& s);
  // Each stop of the traced child at a system call, until `at_stop` gives true.
  bool RunThroughStops(const std::function<bool(const struct __ptrace_syscall_info&)>& at_stop,
                       std::chrono::seconds deadline);
  void AwaitTraceStart();
  bool Reap(int options);
  void CloseParentEnds();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::chrono::steady_clock::time_point started_at_{};
  int terminal_ = -1, terminal_slave_ = -1;
  int input_ = -1, output_ = -1, errors_ = -1;
  bool reaped_ = false;
  bool traced_ = false;
  int wait_status_ = 0;
};

// ---- The programs under test ----------------------------------------------------------------

// The tests drive this build's programs (`built`), or, where WANDRICK_TEST_PROGRAMS
// names the directory of another build's (one for another CPU), the program of the
// same name there. Start runs those through WANDRICK_TEST_RUNNER when it is set: an
// emulator and its options, split at spaces ("qemu-arm -L /usr/arm-linux-gnueabihf").
const char* ProgramUnderTest(const char* built);
// The command that runs argv as Start does (for a caller that makes its own exec):
// the runner's words first, where the program has one.
std::vector<std::string> CommandOf(const std::vector<std::string>& argv);
// The program as a shell runs it, likewise, each word quoted.
std::string ShellCommandOf(const std::string& program);
// True when the programs under test are another build's, run by an emulator.
bool ProgramsRunByEmulator();

// ---- Runs to the end ----------------------------------------------------------------------

struct ProgramRun {
  int status = ChildProcess::kStillRunning;  // exit status, or 128 + signal
  int signal = 0;                            // the signal that ended it, or 0
  std::string out, err;
};

// Runs argv on pipes to its end: `input` on its standard input, then the end of it;
// both output streams kept apart.
ProgramRun RunProgram(const std::vector<std::string>& argv, const ChildSetup& setup = {}, std::string_view input = "");
// The rest of such a run for a child started on kPipes: `input` written, the output
// read to its end, the child reaped.
ProgramRun FinishRun(ChildProcess& child, std::string_view input = "");

// Runs `body` in a child process after `setup`; gives its exit status, or 128 + the
// signal that ended it. With `output` set, what the child writes to its output and
// errors is collected there.
int RunInChild(const ChildSetup& setup, const std::function<int()>& body, std::string* output = nullptr);

// Runs `body` as the unprivileged user "nobody" and gives its exit status.
int RunAsUnprivileged(const std::function<int()>& body);

// A copy of the program that the unprivileged user can run wherever the build tree
// lies (a checkout under a private home directory is not reachable for "nobody").
std::string ProgramCopyForUnprivileged(const std::string& program);
