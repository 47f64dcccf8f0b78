// The programs' command lines, run for real: an unknown option or a bad --drive gives
// one line on standard error naming it, the usage line and exit status 2, before the
// console is set up, so nothing is drawn and no file is touched.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "pty_terminal.h"
#include "tests/support/scripted_io.h"

namespace {

struct Captured {
  int status = -1;
  std::string out, err;
};

// Runs the program with standard input from /dev/null and its two output streams
// kept apart; waits for it to end.
Captured RunCaptured(const std::vector<std::string>& argv) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Captured c;
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_streams = 2;
  while (open_streams > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? c.out : c.err).append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return c;
}

struct Refusal {
  const char* program;
  std::vector<std::string> args;
  std::string message;  // the first line on standard error
};

std::string UsageLine(const char* program) {
  return std::string(program) == std::string(WDKINS_PATH)
             ? "Usage: wdkins [--install | --uninstall] [OPTION]..."
             : "Usage: wdkedit";
}

TEST(CommandLineE2e, UnknownOptionsAndBadDrivesAreRefusedBeforeTheConsole) {
  ScratchDir dir;
  WriteFileBytes("trivia.dat", std::string(615, 'r'));
  WriteFileBytes("file", "");
  const Refusal cases[] = {
      {WDKEDIT_PATH, {"--bogus"}, "wdkedit: unknown option '--bogus'"},
      {WDKEDIT_PATH, {"-x", "--help"}, "wdkedit: unknown option '-x'"},
      {WDKINS_PATH, {"--bogus=1"}, "wdkins: unknown option '--bogus'"},
      {WDKINS_PATH, {"--drive", "C=" + dir.path, "--Drive", "D=."}, "wdkins: unknown option '--Drive'"},
      {WDKINS_PATH, {"--drive"}, "wdkins: option '--drive' needs a value"},
      {WDKINS_PATH, {"--drive", "C"}, "wdkins: --drive needs LETTER=DIR, not 'C'"},
      {WDKINS_PATH, {"--drive=C:/srv"}, "wdkins: --drive needs LETTER=DIR, not 'C:/srv'"},
      {WDKINS_PATH, {"--drive", "c=" + dir.path + "/nowhere"}, "wdkins: --drive C: '" + dir.path + "/nowhere' is no directory"},
      {WDKINS_PATH, {"--drive", "C=file"}, "wdkins: --drive C: 'file' is no directory"},
      {WDKINS_PATH, {"--drive", "C=.", "--drive=c=."}, "wdkins: --drive C given twice"},
  };
  for (const Refusal& c : cases) {
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(argv));

    Captured run = RunCaptured(argv);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_NE(run.err.find('\n'), std::string::npos);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
    std::string rest = run.err.substr(run.err.find('\n') + 1);
    EXPECT_EQ(rest.rfind(UsageLine(c.program), 0), 0u) << rest;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << "the message and the usage line";

    PtyTerminal term(80, 25);
    term.Start(argv, dir.path);
    EXPECT_EQ(term.WaitExit(), 2);
    EXPECT_EQ(term.RawOutput(), run.err.substr(0, run.err.find('\n')) + "\r\n" +
                                    rest.substr(0, rest.find('\n')) + "\r\n")
        << "nothing drawn: no cursor query, no colours, no clear";
  }
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"file", "trivia.dat"}));
  EXPECT_EQ(ReadFileBytes("trivia.dat"), std::string(615, 'r'));
}

}  // namespace
