// The test support checked on its own: what a scripted run's end gives, the child
// processes (their set-ups, runs on pipes, a traced child stopped at a chosen call),
// and the file write watch, so that a fault here is not taken for a fault in the
// programs.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/call_forms.h"
#include "tests/support/child_process.h"
#include "tests/support/file_watch.h"
#include "tests/support/process_state.h"
#include "tests/support/root_check.h"
#include "tests/support/scripted_io.h"

namespace {

// ---- Scripted run ends ---------------------------------------------------------------

TEST(RunUntilEnd, TellsAReturnAWaitForKeysAndABreakApart) {
  const struct {
    const char* name;
    const char* keys;
    bool hangs_up;
    int status;
  } cases[] = {
      {"the line is typed whole", "abc\r", false, kReturned},
      {"the keys run out within the line", "abc", false, kWaitingForInput},
      {"no keys at all", "", false, kWaitingForInput},
      {"Ctrl-\\ typed", "ab\x1c", false, 255},
      {"the terminal hangs up", "abc", true, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedIo io;
    StartConsole(io);
    if (*c.keys) io.Type(c.keys);
    io.hangs_up = c.hangs_up;
    EXPECT_EQ(RunUntilEnd([] { ReadTypedLine(); }), c.status);
  }
}

TEST(RunUntilEnd, AnEndAfterARunThatRanOutIsAnEndAgain) {
  ScriptedIo io;
  StartConsole(io);
  ASSERT_EQ(RunUntilEnd([] { ReadKeystroke(); }), kWaitingForInput);
  EXPECT_EQ(RunUntilEnd([] { EndProgram(3); }), 3);
}

// ---- Child processes ---------------------------------------------------------------

TEST(RunInChild, GivesTheBodysStatusOrTheSignal) {
  EXPECT_EQ(RunInChild({}, [] { return 7; }), 7);
  EXPECT_EQ(RunInChild({},
                       [] {
                         ::raise(SIGTERM);
                         return 0;
                       }),
            128 + SIGTERM);
}

TEST(RunInChild, RunsAsNobodyWithoutGroups) {
  SKIP_UNLESS_ROOT();
  EXPECT_EQ(RunAsUnprivileged(
                [] { return ::geteuid() == 65534 && ::getegid() == 65534 && ::getgroups(0, nullptr) == 0 ? 0 : 1; }),
            0);
}

TEST(RunInChild, LimitsTheFileSizeAsAFullDisk) {
  ScratchDir dir;
  int status = RunInChild({.file_size_limit = 10}, [] {
    std::FILE* f = std::fopen("grown", "wb");
    if (!f) return 2;
    std::setvbuf(f, nullptr, _IONBF, 0);
    bool refused = std::fwrite("0123456789abc", 1, 13, f) < 13;
    std::fclose(f);
    return refused ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the write past the limit fails and the process lives on";
  EXPECT_EQ(ReadFileBytes("grown"), "0123456789");
}

// Every form of lock fcntl knows is refused as a file system without locks refuses it;
// the descriptor's other commands still work.
TEST(RunInChild, RefusesFileLocksAsAFileSystemThatKeepsNone) {
  ScratchDir dir;
  WriteFileBytes("locked", "x");
  const int status = RunInChild({.no_file_locks = true}, [] {
    const int fd = ::open("locked", O_RDWR);
    if (fd < 0 || ::fcntl(fd, F_GETFL) < 0) return 10;
    int refused = 0;
    for (int command : {F_SETLK, F_SETLKW, F_GETLK, F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK}) {
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      refused += ::fcntl(fd, command, &lock) == -1 && errno == ENOLCK;
    }
    // The calls as the kernel takes them, whatever form the C library makes: fcntl64
    // and the 32-bit commands beside the *64 ones on a 32-bit machine.
    int missed = 0;
    for (std::uint32_t call : FcntlCalls())
      for (std::uint32_t command : LockCommands()) {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        missed += !(::syscall(call, fd, command, &lock) == -1 && errno == ENOLCK);
      }
    return missed == 0 ? refused : 100 + missed;
  });
  EXPECT_EQ(status, 6) << "each of the six refused, and every kernel form of them (100 + those missed)";
  const int unlimited = RunInChild({}, [] {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(::open("locked", O_RDWR), F_OFD_SETLK, &lock) == 0 ? 0 : 1;
  });
  EXPECT_EQ(unlimited, 0) << "without the set-up locks are kept";
}

TEST(RunInChild, CollectsWhatTheChildWrites) {
  std::string output;
  int status = RunInChild(
      {},
      [] {
        std::printf("to stdout ");
        std::fprintf(stderr, "to stderr");
        return 0;
      },
      &output);
  EXPECT_EQ(status, 0);
  // stdout reaches the pipe at the child's end, stderr at once.
  EXPECT_EQ(output, "to stderrto stdout ");
}

// ---- Programs on pipes ------------------------------------------------------------------

std::vector<std::string> Sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(RunProgram, GivesTheStatusOrSignalAndKeepsTheStreamsApart) {
  const struct {
    const char* name;
    std::vector<std::string> argv;
    ChildSetup setup;
    std::string input;
    ProgramRun want;
  } cases[] = {
      {"input echoed, a status", Sh("cat; echo err >&2; exit 3"), {}, "typed", {3, 0, "typed", "err\n"}},
      {"ended by a signal", Sh("echo before; kill -TERM $$"), {}, "", {128 + SIGTERM, SIGTERM, "before\n", ""}},
      {"no such program",
       {"/nonexistent/program"},
       {},
       "",
       {kChildExecFailed, 0, "", "cannot run /nonexistent/program\n"}},
      {"no such directory",
       {"/bin/true"},
       {.cwd = "/nonexistent"},
       "",
       {kChildSetupFailed, 0, "", "cannot set up the child in /nonexistent\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = RunProgram(c.argv, c.setup, c.input);
    EXPECT_EQ(run.status, c.want.status);
    EXPECT_EQ(run.signal, c.want.signal);
    EXPECT_EQ(run.out, c.want.out);
    EXPECT_EQ(run.err, c.want.err);
  }
}

TEST(RunProgram, GivesTheEnvironmentAndDirectory) {
  ::setenv("SUPPORT_FROM_PARENT", "inherited", 1);
  ProgramRun run = RunProgram(Sh(R"x(printf '%s|%s|%s' "$PROBE" "$SUPPORT_FROM_PARENT" "$(pwd)")x"),
                              {.cwd = "/tmp", .env = {"PROBE=1", "PROBE=2"}});
  EXPECT_EQ(run.out, "2|inherited|/tmp") << "the later entry wins";
}

TEST(RunProgram, MuchInputAndOutputAtOnceNeverBlocks) {
  // Far more than a pipe holds, both ways: the input is written while the output is read.
  std::string input;
  for (int i = 0; input.size() < 4 << 20; ++i) input += "line " + std::to_string(i) + "\n";
  ProgramRun run = RunProgram(Sh("cat; cat /dev/null >&2"), {}, input);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, input);
  // A program that reads nothing: the input is dropped, the test process lives on.
  EXPECT_EQ(RunProgram({"/bin/true"}, {}, input).status, 0);
}

TEST(RunProgram, RunsACopyAsNobodyWithoutGroups) {
  SKIP_UNLESS_ROOT();
  ProgramRun run = RunProgram(Sh("id -u; id -G; printf '%s' \"$0\""), {.unprivileged = true});
  EXPECT_EQ(run.out.substr(0, 12), "65534\n65534\n");
  EXPECT_NE(run.out.find("/tmp/wandrick-programs-"), std::string::npos) << "a copy nobody can reach: " << run.out;
}

// ---- A traced child ----------------------------------------------------------------------

// The file a descriptor of the process is open on.
std::string FileOf(pid_t pid, std::uint64_t fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec).string();
}

TEST(TracedChild, StopsAtTheCallItIsToldOfAndGoesOnWhenLetGo) {
  ScratchDir dir;
  ChildProcess child;
  child.Start(Sh("printf one > first; printf two > second"), {.traced = true}, ChildIo::kInherited);
  ASSERT_TRUE(child.RunToSyscall([&](const SyscallEntry& call) {
    return Writes(call) && FileOf(child.Pid(), call.args[0]) == dir.path + "/second";
  }));
  EXPECT_EQ(ReadFileBytes("first"), "one") << "what came before is done";
  EXPECT_EQ(ReadFileBytes("second"), "") << "the call it stopped at is not";
  child.Detach();
  ASSERT_TRUE(child.WaitExit(-1));
  EXPECT_EQ(child.Status(), 0);
  EXPECT_EQ(ReadFileBytes("second"), "two");

  // Traced from a moment on: here, before its input comes.
  ChildProcess later;
  later.Start(Sh("read x; printf \"$x\" > third"), {}, ChildIo::kPipes);
  ASSERT_TRUE(later.Attach());
  ASSERT_EQ(::write(later.Input(), "three\n", 6), 6);
  ASSERT_TRUE(later.RunToSyscall([&](const SyscallEntry& call) {
    return Writes(call) && FileOf(later.Pid(), call.args[0]) == dir.path + "/third";
  }));
  EXPECT_EQ(ReadFileBytes("third"), "");
  later.Detach();
  EXPECT_EQ(FinishRun(later).status, 0);
  EXPECT_EQ(ReadFileBytes("third"), "three");

  ChildProcess never;
  never.Start({"/bin/true"}, {.traced = true}, ChildIo::kInherited);
  EXPECT_FALSE(never.RunToSyscall([](const SyscallEntry&) { return false; })) << "it ended first";
  EXPECT_EQ(never.Status(), 0);
}

// A call that never comes ends the wait at its deadline: the child is killed, the test
// goes on to fail instead of hanging.
TEST(TracedChild, AWaitForACallThatNeverComesEndsAtItsDeadline) {
  ChildProcess waiting;
  waiting.Start(Sh("read line"), {.traced = true}, ChildIo::kPipes);  // its input never comes
  EXPECT_FALSE(waiting.RunToSyscall([](const SyscallEntry& call) { return Writes(call); }, std::chrono::seconds(1)));
  EXPECT_EQ(waiting.Signal(), SIGKILL);
}

// ---- Programs of another build ---------------------------------------------------------

// A program of the build WANDRICK_TEST_PROGRAMS names stands in for this build's, and
// is started through the runner, directly and from a shell; any other program is not.
TEST(ProgramUnderTest, AnotherBuildsProgramRunsThroughTheRunner) {
  ScratchDir dir;
  ::setenv("WANDRICK_TEST_PROGRAMS", (dir.path + "/the other's build/").c_str(), 1);
  ::setenv("WANDRICK_TEST_RUNNER", "echo  run by", 1);
  const std::string program = ProgramUnderTest("/build/wdkedit");
  EXPECT_EQ(program, dir.path + "/the other's build/wdkedit");
  EXPECT_EQ(ProgramUnderTest("/build/wdkedit"), program) << "the same name each time";
  EXPECT_EQ(RunProgram({program, "--export"}).out, "run by " + program + " --export\n");
  EXPECT_EQ(RunProgram(Sh(ShellCommandOf(program) + " --import -")).out, "run by " + program + " --import -\n");
  EXPECT_TRUE(ProgramsRunByEmulator());
  EXPECT_EQ(RunProgram(Sh("echo plain")).out, "plain\n") << "the shell itself runs as it is";
  ::unsetenv("WANDRICK_TEST_RUNNER");
  EXPECT_FALSE(ProgramsRunByEmulator());
  ::unsetenv("WANDRICK_TEST_PROGRAMS");
  EXPECT_STREQ(ProgramUnderTest("/build/wdkedit"), "/build/wdkedit");
}

// ---- File write watch ----------------------------------------------------------------

TEST(FileWriteWatch, SeesAWriteOfTheSameBytesAndNotARead) {
  ScratchDir dir;
  WriteFileBytes("watched", "same");
  FileWriteWatch watch("watched");
  EXPECT_EQ(ReadFileBytes("watched"), "same");
  EXPECT_FALSE(watch.Written()) << "a read is no write";
  WriteFileBytes("other", "x");
  EXPECT_FALSE(watch.Written()) << "another file's write is not this one's";
  std::fstream f("watched", std::ios::in | std::ios::out | std::ios::binary);
  f.write("same", 4);
  f.close();
  EXPECT_TRUE(watch.Written());
  EXPECT_EQ(ReadFileBytes("watched"), "same");
}

}  // namespace
