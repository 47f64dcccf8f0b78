// Writes that the disk takes only in part: the run-time error 101, and the file as
// it was, never a record half new and half old nor a line cut off at the end of a
// list that another program reads.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "console/console_services.h"
#include "console/file_services.h"
#include "console/run_time_error.h"
#include "tests/support/scripted_io.h"

namespace {

// Runs `body` in a child process whose files cannot grow past `limit` bytes, as on a
// disk that is full from there on; gives its exit status.
int WithFileSizeLimit(long limit, const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
    struct rlimit r = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(120);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RecordWriteFault, APartlyTakenWriteLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    std::string file;
    long limit;
  } cases[] = {
      {"record 2 in place, the disk full halfway through it", std::string(40, 'o'), 25},
      {"record 2 reaching past the end, full beyond the old end", std::string(25, 'o'), 27},
      {"nothing of record 2 taken", std::string(40, 'o'), 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("records", c.file);
    int status = WithFileSizeLimit(c.limit, [] {
      RecordFile f;
      OpenRecordFile(f, "records", 10);
      SeekRecord(f, 2);
      return RunUntilEnd([&] { WriteRecord(f, "NEW RECORD"); });
    });
    EXPECT_EQ(status, 101);
    EXPECT_EQ(ReadFileBytes("records"), c.file);
  }
}

TEST(TextAppendFault, APartlyTakenAppendLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    std::string file;
    std::string lines;
    long limit;  // from the start of the file
  } cases[] = {
      {"two short lines, the disk full in the first", "mod1\r\n", "c:\\vorn\\wdk\\wandrick * c:\\vorn", 12},
      {"a line longer than the buffer, full after the first buffer", "mod1\r\n", std::string(300, 'x'), 200},
      {"a Ctrl-Z cut first, then full", "mod1\r\n\x1a old tail", "line", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFileBytes("list", c.file);
    int status = WithFileSizeLimit(c.limit, [&] {
      return RunUntilEnd([&] {
        TextFile f;
        OpenTextForAppend(f, "list");
        WriteTextLine(f, c.lines);
        WriteTextLine(f, "`0T`2he `0W`2andrick");
        CloseTextFile(f);
      });
    });
    EXPECT_EQ(status, 101);
    // The Ctrl-Z and what follows it are cut at the opening, whatever comes after.
    EXPECT_EQ(ReadFileBytes("list"), c.file.substr(0, c.file.find('\x1a')));
  }
}

}  // namespace
